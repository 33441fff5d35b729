#!/bin/sh
# The whole recording pipeline against the recorders users pick instead, in
# one run on the same moving picture (the benchmark's scrolling window) at
# 1280 x 720 and 1920 x 1080, 20 frames per second (PIPELINE_RATE changes
# it), x264 -preset veryfast -crf 20 everywhere:
#   - Tarvion with its encoder (tarvion --stop-after), as it ships, and with
#     x264 told -threads 2 (an encoder wrapper adds it);
#   - the encoder's own X11 grabber: ffmpeg -f x11grab with the same x264
#     settings;
#   - SimpleScreenRecorder (Debian's simplescreenrecorder, installed here for
#     the comparison only), set to the same area, rate, preset and crf.
# SimpleScreenRecorder cannot be given a key-frame interval, so every arm
# gets its 250 (Tarvion's through the wrapper). Each arm's CPU is that of its
# whole process tree, start-up included (/usr/bin/time), divided by the
# seconds of video it wrote and by the frames in it (SimpleScreenRecorder
# leaves frames out when it falls behind); the x264 settings are read back
# from each file. A fourth arm gives Tarvion an encoder that reads the
# frames and encodes none: what Tarvion and the loopback cost without x264.
# It first prints the grab, loopback-write and recording tables of
# bench/run.sh at the two sizes (grab and conversion per frame, bytes per
# frame, write cost, Tarvion's own CPU, frames sent against frames due, the
# video's length against the clock).
# Three more arms follow, 10 s each (PIPELINE_SECONDS changes it too):
#   - busy: a picture that changes at every frame, as a playing video does
#     (the scrolling window stepping at the frame rate), at 1920 x 1080 and
#     60 frames per second and at 3840 x 2160 and 30, Tarvion beside
#     SimpleScreenRecorder at the x264 speed Tarvion chose for it: the
#     frames in each file against the frames due, the CPU per frame, and
#     whether Tarvion said that frames "could not be sent in time"
#     (PIPELINE_SPEED=N forces Tarvion's speed, as vitesseEncodage=N does);
#   - still: nothing moving in the region (the same window, never
#     scrolled) at 1920 x 1080 and 20 frames per second, for the three
#     recorders, and Tarvion's own CPU per frame there against the scrolling
#     window's;
#   - own: Tarvion's own CPU per 1920 x 1080 frame beside x11grab's grab
#     and conversion to yuv420p per frame, and their ratio.
# Tarvion's own CPU is that of its process alone (all its threads, not its
# encoder), read from /proc over the recording's middle, start and stop
# left out, per frame sent meanwhile (the bytes its encoder's connection
# received, from `ss`, over a frame's).
#   usage: bench/pipeline.sh      (PIPELINE_SECONDS changes the 20 s per arm,
#          PIPELINE_SIZES="1920x1080" the sizes, PIPELINE_RATE=60 the frame
#          rate; PIPELINE_TARVION_ONLY=1 prints only the table of Tarvion's
#          own recordings, without the other recorders;
#          PIPELINE_ARMS="busy still" runs only those of: tables (bench/run.sh's),
#          recorders (the comparison at PIPELINE_SIZES), busy, still, own;
#          all by default; PIPELINE_NO_BUILD=1 takes build/ as it is)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

arms=${PIPELINE_ARMS:-tables recorders busy still own}
[ -n "${PIPELINE_ARMS:-}" ] || [ -z "${PIPELINE_TARVION_ONLY:-}" ] || arms=tables
has() {
    case " $arms " in *" $1 "*) return 0 ;; esac
    return 1
}

if [ "${1:-}" != "--on-screen" ]; then
    [ -n "${PIPELINE_NO_BUILD:-}" ] || ./scripts/build.sh >/dev/null
    others=""
    if has recorders || has busy || has still; then others=yes; fi
    if [ -n "$others" ] && ! command -v simplescreenrecorder >/dev/null 2>&1; then
        SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO="sudo"
        echo "Installing simplescreenrecorder for the comparison" >&2
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
            simplescreenrecorder >/dev/null
    fi
    # Wide enough that Tarvion's window opens beside a 1920 x 1080 region,
    # or beside a 3840 x 2160 one for the busy arm.
    screen=2600x1200x24
    ! has busy || screen=4600x2400x24
    exec ./scripts/with-xvfb.sh -s "$screen" "$0" --on-screen
fi

gop=250
tmp=$(mktemp -d)
mover=""
cleanup() {
    [ -n "$mover" ] && kill "$mover" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
log="$root/build/bench/pipeline.log"
: >"$log"

seconds=${PIPELINE_SECONDS:-20}
sizes=${PIPELINE_SIZES:-1280x720 1920x1080}
rate=${PIPELINE_RATE:-20}
echo "Load before the run: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min), $(nproc) cores"
echo
tables=grab,write,record
[ -z "${PIPELINE_TARVION_ONLY:-}" ] || tables=record
if has tables; then
    "$root/build/bench/capture_bench" --tables "$tables" --rounds 3 \
        --sizes "$(echo $sizes | tr ' ' ',')" --record "$(echo $sizes | tr ' ' ',')" \
        --seconds "$seconds" --rate "$rate" 2>>"$log"
fi
[ -z "${PIPELINE_TARVION_ONLY:-}" ] || [ -n "${PIPELINE_ARMS:-}" ] || exit 0

# The encoder as Tarvion launches it, with the key-frame interval of the
# comparison and, when THREADS is set, x264's thread count.
wrapper="$tmp/ffmpeg-wrapper"
cat >"$wrapper" <<EOF
#!/bin/sh
last=""
for arg in "\$@"; do last="\$arg"; done
n=0
for arg in "\$@"; do
    n=\$((n + 1))
    if [ "\$n" -eq 1 ]; then set --; fi
    if [ "\$arg" = "\$last" ] && [ -n "\${THREADS:-}" ]; then set -- "\$@" -threads "\$THREADS"; fi
    # Reading the frames without encoding them: what the transport costs.
    if [ "\$arg" = "-colorspace" ] && [ -n "\${NO_ENCODING:-}" ]; then exec /usr/bin/ffmpeg "\$@" -f null -; fi
    if [ "\${previous:-}" = "-g" ]; then arg=$gop; fi
    previous="\$arg"
    set -- "\$@" "\$arg"
done
exec /usr/bin/ffmpeg "\$@"
EOF
chmod +x "$wrapper"

# CPU seconds (user + system) of a command and everything it waited for.
timed() {
    /usr/bin/time -f "%U %S" -o "$tmp/time" "$@" >>"$log" 2>&1 || echo "($1 failed)" >&2
    awk '{ printf "%.2f", $1 + $2 }' "$tmp/time"
}

duration() {
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null || echo 0
}

# The x264 thread count written into a file's stream, and its settings
# without it, to compare them between arms.
x264_options() {
    grep -ao 'x264 - core [ -~]*' "$1" | head -1 | sed 's/.*options: //'
}

# One row: arm, CPU seconds, file.
row() {
    d=$(duration "$3")
    picture=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$3" 2>/dev/null)
    frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$3" 2>/dev/null)
    options=$(x264_options "$3")
    threads=$(echo "$options" | tr ' ' '\n' | sed -n 's/^threads=//p')
    echo "$options" | tr ' ' '\n' | grep -v '^threads=\|^lookahead_threads=' >"$tmp/settings-$4"
    same="yes"
    cmp -s "$tmp/settings-$4" "$tmp/settings-ref" 2>/dev/null || same="no"
    [ -f "$tmp/settings-ref" ] || { cp "$tmp/settings-$4" "$tmp/settings-ref"; same="yes"; }
    awk -v arm="$1" -v cpu="$2" -v d="$d" -v t="$threads" -v same="$same" -v size="$5" \
        -v bytes="$(stat -c %s "$3" 2>/dev/null || echo 0)" \
        -v picture="$picture" -v frames="${frames:-0}" \
        'BEGIN { printf "| %s | %s | %.2f s, %s | %d | %.3f | %.1f | %s | %s | %.0f |\n", size, arm, d, picture, frames, (d > 0 ? cpu / d : 0), (frames > 0 ? 1000 * cpu / frames : 0), t, same, bytes / 1024 / (d > 0 ? d : 1) }'
    echo "$2 $d" >"$tmp/cpu-$4"
}

ratio() {
    awk -v a="$(cat "$tmp/cpu-$1")" -v b="$(cat "$tmp/cpu-$2")" 'BEGIN {
        split(a, x, " "); split(b, y, " ");
        if (x[2] > 0 && y[2] > 0 && y[1] > 0) printf "%.2f", (x[1] / x[2]) / (y[1] / y[2]); else printf "-" }'
}

# SimpleScreenRecorder's settings file: the area $2 x $3 at the top-left,
# $4 frames per second, veryfast (or its preset number $5: 0 ultrafast,
# 1 superfast, 2 veryfast) and crf 20 as the others, into file $1.
ssr_settings() {
    cat <<EOF
[input]
audio_enabled=false
video_area=fixed
video_frame_rate=$4
video_x=0
video_y=0
video_w=$2
video_h=$3
video_record_cursor=false
video_scale=false

[output]
container=mp4
file=$1
add_timestamp=false
separate_files=false
video_codec=h264
video_h264_crf=20
video_h264_preset=${5:-2}
video_options=
video_allow_frame_skipping=true

[welcome]
skip_page=true
EOF
}

summary=""
recorder_sizes=""
! has recorders || recorder_sizes=$sizes
for size in $recorder_sizes; do
    w=${size%x*}
    h=${size#*x}
    "$root/build/bench/capture_bench" --moving "$size" 2>>"$log" &
    mover=$!
    sleep 3
    echo
    echo "## Recording $w x $h of the scrolling window for $seconds s: CPU of each recorder"
    echo
    echo "Load at the start: $(cut -d' ' -f1 /proc/loadavg)"
    echo
    echo "| size | recorder | video | frames | CPU s per video s | CPU ms per frame | x264 threads | other x264 settings as the first row | kB per video s |"
    echo "|---|---|---|---|---|---|---|---|---|"
    rm -f "$tmp/settings-ref"

    for threads in "" 2; do
        home="$tmp/tarvion-$threads"
        mkdir -p "$home/videos"
        port=$((20000 + $$ % 20000))
        cat >"$home/wxTarvion.ini" <<EOF
langue=0
cmdFFMPEG=$wrapper
indPort=$port
RepertoireVideo=$home/videos/
largeurVideo=$w
hauteurVideo=$h
imagesParSeconde=$rate
EOF
        cp "$home/wxTarvion.ini" "$tmp/tarvion.ini"
        cpu=$(XDG_CONFIG_HOME="$home" THREADS="$threads" timed "$root/build/app/tarvion" --stop-after="$seconds")
        name="Tarvion + encoder${threads:+ (-threads $threads)}"
        row "$name" "$cpu" "$(ls "$home"/videos/*.mp4 | head -1)" "tarvion$threads" "$w x $h"
        rm -rf "$home"
    done

    # The same recording with an encoder that reads every frame and encodes
    # none: Tarvion's part and the loopback's, without x264.
    home="$tmp/tarvion-reading"
    mkdir -p "$home/videos"
    sed "s|^RepertoireVideo=.*|RepertoireVideo=$home/videos/|" "$tmp/tarvion.ini" >"$home/wxTarvion.ini"
    cpu=$(XDG_CONFIG_HOME="$home" NO_ENCODING=1 timed "$root/build/app/tarvion" --stop-after="$seconds")
    awk -v cpu="$cpu" -v s="$seconds" -v r="$rate" -v size="$w x $h" \
        'BEGIN { printf "| %s | Tarvion + an encoder reading without encoding | %d s of clock | - | %.3f | %.1f | - | - | - |\n", size, s, cpu / s, 1000 * cpu / (s * r) }'
    rm -rf "$home"

    out="$tmp/x11grab.mp4"
    cpu=$(timed ffmpeg -hide_banner -nostdin -loglevel error -f x11grab -draw_mouse 0 -framerate "$rate" \
        -video_size "$size" -i "$DISPLAY+0,0" -t "$seconds" -pix_fmt yuv420p -c:v libx264 \
        -preset veryfast -crf 20 -g "$gop" -y "$out")
    row "x11grab + x264" "$cpu" "$out" x11grab "$w x $h"

    # SimpleScreenRecorder: its settings file, the recording started at once
    # and saved through its standard input.
    # It never overwrites a file: it would write ssr-(2).mp4 beside one.
    out="$tmp/ssr-$size.mp4"
    rm -f "$out"
    ssr_settings "$out" "$w" "$h" "$rate" >"$tmp/ssr.conf"
    # Hidden: its window would otherwise open over the recorded corner and be
    # recorded instead of the moving picture.
    cpu=$( (sleep "$seconds"; echo record-save; sleep 3; echo quit) |
        timed simplescreenrecorder --settingsfile="$tmp/ssr.conf" --no-systray --start-hidden \
            --start-recording)
    row "SimpleScreenRecorder" "$cpu" "$out" ssr "$w x $h"

    kill "$mover" 2>/dev/null || true
    wait "$mover" 2>/dev/null || true
    mover=""
    summary="$summary| $w x $h | $(ratio tarvion ssr) | $(ratio tarvion x11grab) | $(ratio tarvion2 ssr) | $(ratio tarvion2 x11grab) | $(ratio tarvion2 tarvion) |
"
done

if [ -n "$summary" ]; then
    echo
    echo "## Tarvion against the others, CPU per video second"
    echo
    echo "| size | Tarvion / SimpleScreenRecorder | Tarvion / x11grab | Tarvion -threads 2 / SimpleScreenRecorder | Tarvion -threads 2 / x11grab | -threads 2 / default |"
    echo "|---|---|---|---|---|---|"
    printf "%s" "$summary"
fi

# ---------------------------------------------------------------------------
# The busy, still and own arms.

. "$root/bench/recording_figures.sh"
arm_seconds=${PIPELINE_SECONDS:-10}

# The benchmark's window at the top-left of the screen, $1 in size, taking a
# step every $2 ms (0: still), in a process of its own so that its drawing
# is nobody's CPU here.
start_window() {
    "$root/build/bench/capture_bench" --moving "$1" --step "$2" 2>>"$log" &
    mover=$!
    sleep 3
}

stop_window() {
    kill "$mover" 2>/dev/null || true
    wait "$mover" 2>/dev/null || true
    mover=""
}

# The frames in a file, decoded and counted.
frames_in() {
    ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
        -of csv=p=0 "$1" 2>/dev/null || echo 0
}

# Tarvion with its encoder (through the wrapper, for the key-frame interval
# of the comparison): $1 x $2 at $3 frames per second for $4 s. Sets
# run_cpu (the whole tree's CPU seconds), run_own (Tarvion's own CPU
# seconds, the wall seconds and the frames' bytes sent over the middle of
# the recording, from the encoder's start plus 1.5 s to 1.5 s before the
# stop), run_late (whether it said frames "could not be sent in time") and
# run_video.
tarvion_record() {
    home="$tmp/tarvion-arm"
    port=$((20000 + $$ % 20000))
    rm -rf "$home"
    mkdir -p "$home/videos"
    cat >"$home/wxTarvion.ini" <<EOF
langue=0
cmdFFMPEG=$wrapper
indPort=$port
RepertoireVideo=$home/videos/
largeurVideo=$1
hauteurVideo=$2
imagesParSeconde=$3
${PIPELINE_SPEED:+vitesseEncodage=$PIPELINE_SPEED}
EOF
    XDG_CONFIG_HOME="$home" /usr/bin/time -f "%U %S" -o "$tmp/time" \
        "$root/build/app/tarvion" --stop-after="$4" >>"$log" 2>"$tmp/tarvion.err" &
    timer=$!
    tarvion=$(child_named "$timer" tarvion 10)
    encoder=""
    [ -z "$tarvion" ] || encoder=$(child_named "$tarvion" ffmpeg 30)
    run_own="0 0 0"
    if [ -n "$encoder" ]; then
        sleep 1.5
        window=$(($4 - 3))
        [ "$window" -ge 1 ] || window=1
        run_own=$(cpu_over "$tarvion" "$window" "$port")
    fi
    wait "$timer" || echo "(tarvion failed at $1 x $2, $3 frames per second)" >&2
    cat "$tmp/tarvion.err" >>"$log"
    run_late=no
    ! grep -q "could not be sent in time" "$tmp/tarvion.err" || run_late=yes
    run_cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$tmp/time")
    run_video=$(ls "$home"/videos/*.mp4 2>/dev/null | head -1)
}

# Tarvion's own CPU per frame sent, in ms, from run_own and the frame's
# size $1 x $2 (an I420 frame).
own_ms() {
    echo "$run_own" | awk -v w="$1" -v h="$2" '{
        frames = $3 / (w * h * 3 / 2)
        if (frames >= 1) printf "%.2f", 1000 * $1 / frames; else printf "-" }'
}

# SimpleScreenRecorder into $1: $2 x $3 at $4 frames per second for $5 s,
# at preset number $6 (veryfast without it); prints its CPU seconds.
ssr_record() {
    rm -f "$1"
    ssr_settings "$1" "$2" "$3" "$4" "${6:-2}" >"$tmp/ssr.conf"
    (sleep "$5"; echo record-save; sleep 3; echo quit) |
        timed simplescreenrecorder --settingsfile="$tmp/ssr.conf" --no-systray --start-hidden \
            --start-recording
}

# One row of the busy and still tables: size, rate, recorder, CPU seconds,
# file, frames due ("" for the file's duration times the rate), Tarvion's
# own ms per frame, said late, x264 settings as the reference file's.
arm_row() {
    d=$(duration "$5")
    frames=$(frames_in "$5")
    awk -v size="$1" -v r="$2" -v arm="$3" -v cpu="$4" -v d="$d" -v frames="${frames:-0}" \
        -v due="$6" -v own="$7" -v late="$8" -v same="$9" \
        'BEGIN {
            if (due == "") due = sprintf("%.0f", d * r)
            printf "| %s, %d fps | %s | %.2f s | %d / %d | %.3f | %.1f | %s | %s | %s |\n",
                size, r, arm, d, frames, due, (d > 0 ? cpu / d : 0),
                (frames > 0 ? 1000 * cpu / frames : 0), own, late, same }'
}

# Whether file $1 has the x264 settings of file $2 (thread counts aside).
same_x264() {
    x264_options "$1" | tr ' ' '\n' | grep -v '^threads=\|^lookahead_threads=' >"$tmp/x264-a" || true
    x264_options "$2" | tr ' ' '\n' | grep -v '^threads=\|^lookahead_threads=' >"$tmp/x264-b" || true
    if [ -s "$tmp/x264-a" ] && cmp -s "$tmp/x264-a" "$tmp/x264-b"; then echo yes; else echo no; fi
}

# SimpleScreenRecorder's number for the x264 preset of file $1, told by
# its subme (0 ultrafast, 1 superfast, 2 veryfast, the speeds Tarvion
# chooses among).
ssr_preset() {
    case "$(x264_options "$1" | tr ' ' '\n' | sed -n 's/^subme=//p')" in
        0) echo 0 ;;
        1) echo 1 ;;
        *) echo 2 ;;
    esac
}

arm_header() {
    echo "| size, rate | recorder | video | frames in the file / due | CPU s per video s | CPU ms per frame in the file | Tarvion's own CPU ms per frame sent | \"could not be sent in time\" | x264 settings as Tarvion's |"
    echo "|---|---|---|---|---|---|---|---|---|"
}

if has busy; then
    echo
    echo "## A picture that changes at every frame, $arm_seconds s: Tarvion beside SimpleScreenRecorder"
    echo
    echo "Load at the start: $(cut -d' ' -f1 /proc/loadavg)"
    echo
    arm_header
    for busy in ${PIPELINE_BUSY:-1920x1080@60 3840x2160@30}; do
        size=${busy%@*}
        r=${busy#*@}
        w=${size%x*}
        h=${size#*x}
        # A step at least as often as a frame: every frame differs.
        start_window "$size" $((1000 / r))
        tarvion_record "$w" "$h" "$r" "$arm_seconds"
        cp "$run_video" "$tmp/busy-tarvion.mp4" 2>/dev/null || : >"$tmp/busy-tarvion.mp4"
        arm_row "$w x $h" "$r" "Tarvion + encoder" "$run_cpu" "$tmp/busy-tarvion.mp4" \
            $((r * arm_seconds)) "$(own_ms "$w" "$h")" "$run_late" "-"
        # The speed Tarvion chose, for SimpleScreenRecorder too.
        cpu=$(ssr_record "$tmp/busy-ssr.mp4" "$w" "$h" "$r" "$arm_seconds" \
            "$(ssr_preset "$tmp/busy-tarvion.mp4")")
        arm_row "$w x $h" "$r" "SimpleScreenRecorder" "$cpu" "$tmp/busy-ssr.mp4" "" "-" "-" \
            "$(same_x264 "$tmp/busy-ssr.mp4" "$tmp/busy-tarvion.mp4")"
        stop_window
        rm -f "$tmp/busy-tarvion.mp4" "$tmp/busy-ssr.mp4"
    done
fi

# Tarvion's own CPU per 1920 x 1080 frame at 20 frames per second while the
# window scrolls as in the comparison, measured once for the still and own
# arms.
scrolling_own=""
scrolling_own_ms() {
    if [ -z "$scrolling_own" ]; then
        start_window 1920x1080 40
        tarvion_record 1920 1080 20 "$arm_seconds"
        stop_window
        scrolling_own=$(own_ms 1920 1080)
    fi
}

if has still; then
    echo
    echo "## Nothing moving in the region, 1920 x 1080 at 20 frames per second, $arm_seconds s"
    echo
    echo "Load at the start: $(cut -d' ' -f1 /proc/loadavg)"
    echo
    arm_header
    start_window 1920x1080 0
    tarvion_record 1920 1080 20 "$arm_seconds"
    still_own=$(own_ms 1920 1080)
    cp "$run_video" "$tmp/still-tarvion.mp4" 2>/dev/null || : >"$tmp/still-tarvion.mp4"
    arm_row "1920 x 1080" 20 "Tarvion + encoder" "$run_cpu" "$tmp/still-tarvion.mp4" \
        $((20 * arm_seconds)) "$still_own" "$run_late" "-"
    out="$tmp/still-x11grab.mp4"
    cpu=$(timed ffmpeg -hide_banner -nostdin -loglevel error -f x11grab -draw_mouse 0 -framerate 20 \
        -video_size 1920x1080 -i "$DISPLAY+0,0" -t "$arm_seconds" -pix_fmt yuv420p -c:v libx264 \
        -preset veryfast -crf 20 -g "$gop" -y "$out")
    arm_row "1920 x 1080" 20 "x11grab + x264" "$cpu" "$out" "" "-" "-" \
        "$(same_x264 "$out" "$tmp/still-tarvion.mp4")"
    cpu=$(ssr_record "$tmp/still-ssr.mp4" 1920 1080 20 "$arm_seconds")
    arm_row "1920 x 1080" 20 "SimpleScreenRecorder" "$cpu" "$tmp/still-ssr.mp4" "" "-" "-" \
        "$(same_x264 "$tmp/still-ssr.mp4" "$tmp/still-tarvion.mp4")"
    stop_window
    scrolling_own_ms
    echo
    awk -v still="$still_own" -v moving="$scrolling_own" 'BEGIN {
        printf "Tarvion'"'"'s own CPU per frame: %s ms on the still screen, %s ms with the window scrolling", still, moving
        if (still + 0 > 0 && moving + 0 > 0) printf " (still / scrolling %.2f)", still / moving
        printf "\n" }'
fi

# x11grab's grab and conversion to yuv420p per frame, as bench/run.sh's grab
# table measures it: ffmpeg's transcoding loop (-benchmark) for 410 frames
# less that for 10, over 400; "rtime cpu" in ms, the median of three rounds.
x11grab_run() {
    ffmpeg -hide_banner -nostdin -nostats -loglevel info -benchmark -f x11grab -draw_mouse 0 \
        -framerate 10000 -video_size 1920x1080 -i "$DISPLAY+0,0" -frames:v "$1" -pix_fmt yuv420p \
        -f null - 2>&1 | sed -n 's/.*bench: utime=\([0-9.]*\)s stime=\([0-9.]*\)s rtime=\([0-9.]*\)s.*/\3 \1 \2/p'
}
x11grab_yuv_ms() {
    for _ in 1 2 3; do
        short=$(x11grab_run 10)
        long=$(x11grab_run 410)
        echo "$short $long" | awk '{ printf "%.3f %.3f\n", ($4 - $1) * 1000 / 400, ($5 + $6 - $2 - $3) * 1000 / 400 }'
    done | sort -n | sed -n 2p
}

if has own; then
    scrolling_own_ms
    x11grab=$(x11grab_yuv_ms)
    echo
    echo "## Tarvion's own CPU per 1920 x 1080 frame against x11grab's grab and conversion to yuv420p"
    echo
    echo "Load: $(cut -d' ' -f1 /proc/loadavg)"
    echo
    echo "| Tarvion's own CPU per frame (20 fps, the window scrolling) | x11grab -pix_fmt yuv420p per frame (rtime, as bench/run.sh) | its CPU per frame | Tarvion / x11grab rtime | Tarvion / x11grab CPU |"
    echo "|---|---|---|---|---|"
    echo "$x11grab" | awk -v own="$scrolling_own" '{
        printf "| %s ms | %.2f ms | %.2f ms | ", own, $1, $2
        if (own + 0 > 0 && $1 > 0) printf "%.2f | ", own / $1; else printf "- | "
        if (own + 0 > 0 && $2 > 0) printf "%.2f |\n", own / $2; else printf "- |\n" }'
fi
echo
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
