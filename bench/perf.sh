#!/bin/sh
# Where Tarvion's own CPU goes while it records: the built program
# (build/app/tarvion --stop-after) records the benchmark's scrolling window,
# moving at the frame rate, at 1920 x 1080 on a virtual screen, at 20 and at
# 60 frames per second. Once its encoder has connected and settled, `perf
# record` samples Tarvion's process alone (all its threads, call chains
# through DWARF) for PERF_SECONDS, and the encoder's process beside it. Each
# sample goes to the first part its call chain shows, from the innermost
# frame outwards:
#   - the grab: the X11 capture and its shared memory (xcb under them);
#   - the conversion: libyuv, the pointer's blending;
#   - the socket writes: the frame writes and the kernel's TCP under them
#     (the kernel's part given apart);
#   - the event loop: glib, GTK, GDK, wx's dispatch and timers, the window
#     (wx's idle events given apart);
#   - threads of sound or other: what any thread but the main one does
#     beyond the three above;
#   - the rest: Tarvion's own code outside those (pacing, statistics, logs)
#     and what no frame tells.
# Each part is given as a share of the samples and in ms per frame: the
# share of the process's CPU time over the sampled window (from /proc,
# user + system) divided by the frames sent in it (the bytes the encoder's
# connection received then, from `ss`, over a frame's). The X server's CPU
# over the same window follows: it copies the picture for the grabs. The
# encoder's side is split the same way into reading the socket, x264, and
# the rest of the encoder.
#   usage: bench/perf.sh      (build first; PERF_SECONDS=15 the seconds
#          sampled at each rate, PERF_RATES="20 60" the rates,
#          PERF_SIZE=1920x1080 the region; PERF_STILL=1 leaves the window
#          still; PERF_KEEP=1 keeps the samples and names their folder)
# Hardware cycles are sampled where the machine has them, CPU time
# (cpu-clock) otherwise, as in most containers and virtual machines.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" != "--on-screen" ]; then
    for built in build/app/tarvion build/bench/capture_bench; do
        if [ ! -x "$built" ]; then
            echo "perf.sh: $built is missing: build Tarvion first" >&2
            exit 1
        fi
    done
    if ! perf --version >/dev/null 2>&1; then
        SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO="sudo"
        echo "Installing linux-perf" >&2
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
            linux-perf >/dev/null
    fi
    # Wide enough that Tarvion's window opens beside a 1920 x 1080 region.
    exec ./scripts/with-xvfb.sh -s 2600x1200x24 "$0" --on-screen
fi

. "$root/bench/recording_figures.sh"

seconds=${PERF_SECONDS:-15}
rates=${PERF_RATES:-20 60}
size=${PERF_SIZE:-1920x1080}
w=${size%x*}
h=${size#*x}
tmp=$(mktemp -d)
mover=""
tarvion=""
cleanup() {
    [ -n "$mover" ] && kill "$mover" 2>/dev/null || true
    [ -n "$tarvion" ] && kill "$tarvion" 2>/dev/null || true
    if [ -n "${PERF_KEEP:-}" ]; then
        echo "kept $tmp" >&2
    else
        rm -rf "$tmp"
    fi
}
trap cleanup EXIT
mkdir -p "$root/build/bench"
log="$root/build/bench/perf.log"
: >"$log"

event="cpu-clock"
if perf stat -e cycles -x ',' true 2>&1 | grep -q '^[0-9]'; then
    event=cycles
fi

# Sorts each sample of `perf script` output (standard input) into a part;
# prints "part samples" lines, then "top symbol samples" lines for the rest.
# $1 is "tarvion" or "encoder", $2 the main thread's id.
classify() {
    awk -v side="$1" -v main="$2" -v own="$root/build" '
    # The parts that a frame names wherever it is in the chain: the first
    # such frame from the innermost outwards decides. The sockets of wx
    # count as the writes even where glib works under them: they add and
    # remove their watches in the loop at every write.
    function named_part(sym, dso) {
        if (side == "encoder") {
            if (dso ~ /libx264/) return "x264"
            if (sym ~ /^(tcp_|__tcp_|sock_recvmsg|sock_read_iter|inet_recvmsg|__sys_recvfrom|skb_copy_datagram|__skb_datagram_iter)/) return "reading the socket"
            if (sym ~ /^(tcp_read|ff_network|retry_transfer_wrapper|ffurl_read|avio_read|fill_buffer|ff_raw_read|raw_read_packet|rawvideo)/) return "reading the socket"
            return ""
        }
        if (dso ~ /libyuv/ || sym ~ /^(libyuv::|ConvertToI420|BlendCursor|RgbToPicture|PictureToRgb)/) return "conversion"
        if (sym ~ /^(tcp_|__tcp_|inet_sendmsg|sock_sendmsg|__sys_sendto|__sys_sendmsg|sock_write_iter|WriteWithoutWaiting|wxSocket|CaptureSession::(WriteFrames|OnSocketEvent)|FrameWriter)/) return "socket writes"
        if (sym ~ /(Grab|X11Capture|ScreenChanges|xcb_shm|XShm|Damage)/ || dso ~ /libxcb-shm|libXdamage|libxcb-damage/) return "grab"
        return ""
    }
    # Where no frame names one of those: the loop and the window, or the
    # code of Tarvion itself, whichever is nearer the innermost frame.
    function general_part(sym, dso) {
        if (side == "encoder") {
            if (dso ~ /\/lib(avcodec|avformat|avutil|swscale|swresample|avfilter|avdevice|postproc)/ || dso ~ /\/ffmpeg$/) return "encoder, other"
            return ""
        }
        if (sym ~ /^(g_main|g_poll|g_source|g_timeout|g_idle|gtk_|_gtk|gdk_|_gdk|wxEventLoop|wxGUIEventLoop|wxApp|wxEvtHandler|wxTimer|wxGTK)/ ||
            dso ~ /lib(gtk|gdk|glib|gobject|gio|cairo|pango|harfbuzz|pixman|wx_gtk|wx_baseu)/) return "event loop"
        if (dso ~ /\/tarvion$/ || index(dso, own) == 1) return "rest"
        return ""
    }
    BEGIN { RS = ""; FS = "\n" }
    {
        # The first line: command name, pid/tid.
        n = split($1, head, " ")
        tid = ""
        for (i = 1; i <= n; i++)
            if (head[i] ~ /^[0-9]+\/[0-9]+$/) { split(head[i], ids, "/"); tid = ids[2] }
        frames = 0
        for (i = 2; i <= NF; i++) {
            line = $i
            sub(/^[ \t]*[0-9a-f]+ /, "", line)
            frames++
            if (match(line, /\([^()]*\)$/)) {
                dsos[frames] = substr(line, RSTART + 1, RLENGTH - 2)
                syms[frames] = substr(line, 1, RSTART - 2)
            } else {
                syms[frames] = line
                dsos[frames] = ""
            }
        }
        leaf = syms[1]
        part = ""
        for (i = 1; i <= frames && part == ""; i++) part = named_part(syms[i], dsos[i])
        for (i = 1; i <= frames && part == ""; i++) part = general_part(syms[i], dsos[i])
        if (side == "encoder") {
            if (part == "") part = "encoder, other"
        } else {
            if (part == "") part = "rest"
            if (tid != main && (part == "event loop" || part == "rest")) part = "threads"
            if (part == "rest") rest[leaf]++
            # Two parts split further: the writes copied in the kernel
            # against the socket classes and watches around them, and the
            # idle events that wx sends after every event it dispatches.
            if (part == "socket writes" && dsos[1] ~ /kernel/) count["writes in the kernel"]++
            if (part == "event loop") {
                for (i = 1; i <= frames; i++)
                    if (syms[i] ~ /^(wxApp::DoIdle|wxAppBase::ProcessIdle|wxAppConsoleBase::ProcessIdle)/) {
                        count["idle events"]++
                        break
                    }
            }
        }
        count[part]++
        total++
    }
    END {
        for (p in count) printf "part\t%s\t%d\n", p, count[p]
        printf "part\tall\t%d\n", total
        for (s in rest) printf "rest\t%s\t%d\n", s, rest[s]
    }'
}

# One rate: records, samples, sorts. Leaves $tmp/<rate>.parts,
# $tmp/<rate>.encoder-parts and $tmp/<rate>.figures.
measure() {
    rate=$1
    home="$tmp/home-$rate"
    port=$((20000 + $$ % 20000))
    mkdir -p "$home/videos"
    cat >"$home/wxTarvion.ini" <<EOF
langue=0
cmdFFMPEG=/usr/bin/ffmpeg
indPort=$port
RepertoireVideo=$home/videos/
largeurVideo=$w
hauteurVideo=$h
imagesParSeconde=$rate
EOF
    # The window moves at least once per frame, as a playing video would;
    # with PERF_STILL=1 it is drawn once and stays still.
    step=$((1000 / rate))
    [ -z "${PERF_STILL:-}" ] || step=0
    "$root/build/bench/capture_bench" --moving "$size" --step "$step" 2>>"$log" &
    mover=$!
    sleep 3
    # Long enough for the encoder's start, two seconds to settle, the
    # sampled window and a margin before the stop.
    stop_after=$((seconds + 8))
    XDG_CONFIG_HOME="$home" "$root/build/app/tarvion" --stop-after="$stop_after" \
        >>"$log" 2>"$tmp/$rate.err" &
    tarvion=$!
    main_thread=$tarvion
    encoder=$(child_named "$tarvion" ffmpeg 30)
    if [ -z "$encoder" ]; then
        echo "perf.sh: Tarvion's encoder did not start at $rate frames per second" >&2
        cat "$tmp/$rate.err" >&2
        exit 1
    fi
    sleep 2
    load=$(cut -d' ' -f1 /proc/loadavg)
    perf record -q -e "$event" -F 999 --call-graph dwarf -p "$tarvion" \
        -o "$tmp/$rate-tarvion.data" -- sleep "$seconds" >>"$log" 2>&1 &
    sampling=$!
    perf record -q -e "$event" -F 499 --call-graph dwarf -p "$encoder" \
        -o "$tmp/$rate-encoder.data" -- sleep "$seconds" >>"$log" 2>&1 &
    sampling_encoder=$!
    cpu_over "$tarvion" "$seconds" "$port" >"$tmp/$rate.cpu" &
    reading=$!
    # The X server copies the picture into the shared memory for Tarvion's
    # grabs: that is its CPU, not Tarvion's (the moving window's drawing
    # is in it too).
    cpu_over "$xserver" "$seconds" >"$tmp/$rate.xserver-cpu" &
    reading_xserver=$!
    cpu_over "$encoder" "$seconds" >"$tmp/$rate.encoder-cpu"
    wait "$reading" "$reading_xserver" "$sampling" "$sampling_encoder" || true
    status=0
    wait "$tarvion" || status=$?
    tarvion=""
    kill "$mover" 2>/dev/null || true
    wait "$mover" 2>/dev/null || true
    mover=""
    cat "$tmp/$rate.err" >>"$log"
    [ "$status" -eq 0 ] || echo "perf.sh: Tarvion ended with status $status at $rate frames per second" >&2

    video=$(ls "$home"/videos/*.mp4 2>/dev/null | head -1)
    frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
        -of csv=p=0 "$video" 2>/dev/null || echo 0)
    late="no"
    grep -q "could not be sent in time" "$tmp/$rate.err" && late="yes"
    echo "$load ${frames:-0} $((rate * stop_after)) $late" >"$tmp/$rate.figures"

    perf script -i "$tmp/$rate-tarvion.data" --no-inline -F comm,pid,tid,ip,sym,dso 2>>"$log" |
        classify tarvion "$main_thread" >"$tmp/$rate.parts"
    perf script -i "$tmp/$rate-encoder.data" --no-inline -F comm,pid,tid,ip,sym,dso 2>>"$log" |
        classify encoder "$encoder" >"$tmp/$rate.encoder-parts"
    rm -rf "$home"
    [ -n "${PERF_KEEP:-}" ] || rm -f "$tmp/$rate-tarvion.data" "$tmp/$rate-encoder.data"
}

# This script runs as the virtual screen's command: the screen is its
# parent's other child.
xserver=$(child_named "$PPID" Xvfb 1)
echo "Load before the run: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min), $(nproc) cores; perf samples $event"
for rate in $rates; do
    measure "$rate"
done

# The frames Tarvion sent in the sampled window at rate $1: the bytes its
# encoder received then, over the bytes of an I420 frame.
frames_sent() {
    awk -v w="$w" -v h="$h" '{ printf "%.0f", $3 / (w * h * 3 / 2) }' "$tmp/$1.cpu"
}

# A figure of one rate: $1 rate, $2 file of parts, $3 part, $4 which CPU
# file; " share | ms |", the ms per frame sent.
figure() {
    awk -F'\t' -v part="$3" -v cpu="$(cat "$tmp/$1.$4")" -v frames="$(frames_sent "$1")" '
        $1 == "part" && $2 == "all" { all = $3 }
        $1 == "part" && $2 == part { n = $3 }
        END {
            split(cpu, c, " ")
            share = all > 0 ? n / all : 0
            per_frame = frames > 0 ? 1000 * c[1] / frames : 0
            if (part == "all") printf " %d samples | %.2f ms |", all, per_frame
            else printf " %.1f %% | %.2f |", 100 * share, share * per_frame
        }' "$2"
}

table() {
    # $1: which side ("" for Tarvion, "encoder-" for the encoder), then the parts.
    side=$1
    shift
    cpu=cpu
    [ -z "$side" ] || cpu="encoder-cpu"
    printf "| part |"
    for rate in $rates; do printf " %s fps: share | %s fps: ms per frame |" "$rate" "$rate"; done
    printf "\n|---|"
    for rate in $rates; do printf -- "---|---|"; done
    printf "\n"
    for part in "$@"; do
        case "$part" in
            all) name="**all of it** (CPU per frame)" ;;
            threads) name="threads of sound or other" ;;
            "writes in the kernel") name="- of which in the kernel (TCP, the copy)" ;;
            "idle events") name="- of which wx's idle events" ;;
            *) name="$part" ;;
        esac
        printf "| %s |" "$name"
        for rate in $rates; do figure "$rate" "$tmp/$rate.${side}parts" "$part" "$cpu"; done
        printf "\n"
    done
}

echo
motion="the window moving at the frame rate"
[ -z "${PERF_STILL:-}" ] || motion="the window still"
echo "## Where Tarvion's own CPU goes, $w x $h, $motion, $seconds s sampled"
echo
table "" grab conversion "socket writes" "writes in the kernel" "event loop" "idle events" threads rest all
printf "| frames sent in the window / due in it |"
for rate in $rates; do
    awk -v r="$rate" -v sent="$(frames_sent "$rate")" '{ printf " %d / %.0f | |", sent, r * $2 }' "$tmp/$rate.cpu"
done
printf "\n| frames in the file / due in the recording |"
for rate in $rates; do awk '{ printf " %d / %d | |", $2, $3 }' "$tmp/$rate.figures"; done
printf "\n| \"could not be sent in time\" |"
for rate in $rates; do awk '{ printf " %s | |", $4 }' "$tmp/$rate.figures"; done
printf "\n| the X server's CPU per frame (not Tarvion's; the moving window's drawing in it) |"
for rate in $rates; do
    awk -v sent="$(frames_sent "$rate")" '{ printf " | %.2f |", (sent > 0 ? 1000 * $1 / sent : 0) }' "$tmp/$rate.xserver-cpu"
done
printf "\n| load at the start |"
for rate in $rates; do awk '{ printf " %s | |", $1 }' "$tmp/$rate.figures"; done
printf "\n"
echo
echo "What \"the rest\" is, its five largest innermost symbols (samples):"
echo
for rate in $rates; do
    printf -- "- %s fps: " "$rate"
    awk -F'\t' '$1 == "rest" { print $3 "\t" $2 }' "$tmp/$rate.parts" | sort -rn | head -5 |
        awk -F'\t' '{ printf "%s%s (%d)", (NR > 1 ? ", " : ""), $2, $1 }'
    printf "\n"
done
echo
echo "## The encoder's side, the same windows"
echo
table "encoder-" "reading the socket" x264 "encoder, other" all
echo
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
