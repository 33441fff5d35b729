#!/bin/sh
# What each video format costs, on a virtual screen, with the built program
# (build first: ./scripts/build.sh):
#   - cost: the benchmark's scrolling window (a page of text scrolling 75
#     pixels a second under a moving block) recorded at 1920 x 1080 and 20
#     frames per second in each format, Tarvion and its encoder held to two
#     cores (taskset; x264 and libvpx size their threads by the cores they
#     may use): the encoder's CPU per second and per frame over the middle
#     of the recording, Tarvion's own, the frames in the file against those
#     due, whether it said frames "could not be sent in time", and the
#     file's size per second of video; for a GIF, its intermediate's
#     encoder, then how long the GIF took to make and its size;
#   - gif: 10 s GIFs of 800 x 600 with the default caps (15 frames per
#     second; 800 pixels is below the width cap) and with a 10 frames per
#     second cap: an xterm being typed into at about six characters a
#     second (commands and their output), and the scrolling window; each
#     GIF's size, frames and colours, beside the same picture recorded as an
#     MP4 and made into a GIF straight from the encoder's own X11 grabber
#     without a palette of its own (ffmpeg -f x11grab ... out.gif). The
#     files are copied into FORMATS_KEEP when it names a folder.
# xterm is installed for the terminal if it is missing. FORMATS_RUNS picks
# among "cost gif" (both by default), FORMATS_SECONDS (20) the length of the
# cost runs, FORMATS_CORES ("0,1") the cores they are held to.
#   usage: bench/formats.sh
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${FORMATS_RUNS:-cost gif}
wanted() {
    case " $runs " in *" $1 "*) return 0 ;; esac
    return 1
}

if [ "${1:-}" != "--on-screen" ]; then
    if [ ! -x build/app/tarvion ] || [ ! -x build/bench/capture_bench ]; then
        echo "build first: ./scripts/build.sh" >&2
        exit 1
    fi
    if wanted gif && ! command -v xterm >/dev/null 2>&1; then
        SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO="sudo"
        echo "Installing xterm for the terminal's GIF" >&2
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
            xterm >/dev/null
    fi
    exec ./scripts/with-xvfb.sh -s 2600x1400x24 "$0" --on-screen
fi

. "$root/bench/recording_figures.sh"
tmp=$(mktemp -d)
window=""
cleanup() {
    if [ -n "$window" ]; then kill "$window" 2>/dev/null || true; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
log="$root/build/bench/formats.log"
mkdir -p "$root/build/bench"
: >"$log"
cores=${FORMATS_CORES:-0,1}
seconds=${FORMATS_SECONDS:-20}
echo "Load before the run: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min), $(nproc) cores"

settings() {  # width height format
    home="$tmp/home"
    rm -rf "$home"
    mkdir -p "$home/videos"
    port=$((20000 + $$ % 20000))
    cat >"$home/wxTarvion.ini" <<EOF
langue=0
cmdFFMPEG=/usr/bin/ffmpeg
indPort=$port
RepertoireVideo=$home/videos/
largeurVideo=$1
hauteurVideo=$2
formatVideo=$3
EOF
}

start_window() {  # size
    "$root/build/bench/capture_bench" --moving "$1" 2>>"$log" &
    window=$!
    sleep 3
}

stop_window() {
    [ -z "$window" ] || kill "$window" 2>/dev/null || true
    [ -z "$window" ] || wait "$window" 2>/dev/null || true
    window=""
}

frames_in() {
    ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
        -of csv=p=0 "$1" 2>/dev/null || echo 0
}

duration() {
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null || echo 0
}

colours() {
    ffmpeg -v error -nostdin -i "$1" -f rawvideo -pix_fmt rgb24 - | od -An -v -tx1 -w3 |
        sort -u | wc -l
}

if wanted cost; then
    echo
    echo "1920 x 1080 at 20 frames per second, $seconds s, Tarvion and its encoder on cores $cores:"
    echo
    echo "| format | encoder's CPU, cores | encoder's CPU per frame | Tarvion's own CPU, cores | frames in the file / due | \"could not be sent in time\" | file per second of video | after the stop |"
    echo "|---|---|---|---|---|---|---|---|"
    start_window 1920x1080
    for format in mp4 mkv webm gif; do
        settings 1920 1080 "$format"
        XDG_CONFIG_HOME="$home" taskset -c "$cores" "$root/build/app/tarvion" \
            --stop-after="$seconds" >"$tmp/out" 2>"$tmp/err" &
        tarvion=$!
        encoder=$(child_named "$tarvion" ffmpeg 30)
        sleep 2
        middle=$((seconds - 4))
        # Both over the same stretch: the encoder's in the background.
        cpu_over "$encoder" "$middle" >"$tmp/encoder-cpu" &
        own=$(cpu_over "$tarvion" "$middle")
        wait $!
        enc=$(cat "$tmp/encoder-cpu")
        # The recording's end: the encoder's file, and for a GIF its making.
        while kill -0 "$encoder" 2>/dev/null; do sleep 0.1; done
        stopped=$(date +%s.%N)
        wait "$tarvion" || echo "($format: status $?)" >>"$log"
        ended=$(date +%s.%N)
        cat "$tmp/err" >>"$log"
        video=$(cat "$tmp/out")
        late=no
        grep -q "could not be sent in time" "$tmp/err" && late=yes
        frames=$(frames_in "$video")
        [ "$format" = gif ] && due=$((seconds * 15)) || due=$((seconds * 20))
        d=$(duration "$video")
        awk -v f="$format" -v enc="$enc" -v own="$own" -v frames="$frames" -v due="$due" \
            -v late="$late" -v bytes="$(stat -c %s "$video")" -v d="$d" \
            -v after="$(echo "$stopped $ended" | awk '{ printf "%.1f", $2 - $1 }')" 'BEGIN {
            split(enc, e, " "); split(own, o, " ");
            printf "| %s | %.3f | %.1f ms | %.3f | %d / %d | %s | %.2f MB | %s |\n", f,
                e[1] / e[2], 1000 * e[1] / (e[2] * 20), o[1] / o[2], frames, due, late,
                bytes / (d > 0 ? d : 1) / 1e6,
                (f == "gif" ? "the GIF made in " after " s" : "-") }'
    done
    stop_window
    echo
    echo "(For the GIF, the encoder's CPU is its lossless intermediate's, and the frames those of the GIF at 15 per second.)"
fi

# A terminal at the corner, 800 x 600, typed into while $1 s pass.
type_into_terminal() {
    xterm -geometry 98x36+0+0 -fa Monospace -fs 10 -bg black -fg grey90 -e bash --norc -i \
        2>>"$log" &
    window=$!
    sleep 2
    id=$(xdotool search --sync --pid "$window" 2>/dev/null | head -1)
    xdotool windowmove "$id" 0 0 windowsize "$id" 800 600
    sleep 1
}

# Keys go to the window under the pointer, there being no window manager.
focus_terminal() {
    xdotool mousemove 400 300
    xdotool windowfocus "$id" 2>/dev/null || true
}

type_commands() {  # seconds
    end=$(( $(date +%s) + $1 ))
    for command in "cd /usr/share/doc && ls | head -20" "echo The quick brown fox jumps over the lazy dog" \
        "df -h / | tail -1" "seq 1 5 | paste -sd+ | bc" "uname -sr" "ls -l /etc | head -12"; do
        [ "$(date +%s)" -lt "$end" ] || break
        xdotool type --delay 160 "$command"
        xdotool key Return
        sleep 0.5
    done
}

# The encoder's own X11 grabber straight into a GIF, without a palette made
# for the clip, as a plain ffmpeg command makes one: $1 s into file $2.
x11grab_gif() {
    ffmpeg -v error -nostdin -y -f x11grab -draw_mouse 0 -framerate 15 -video_size 800x600 \
        -i "$DISPLAY+0,0" -t "$1" "$2" 2>>"$log"
}

if wanted gif; then
    echo
    echo "10 s at 800 x 600; Tarvion records at 20 frames per second, its GIF at the default caps unless said:"
    echo
    echo "| picture | recorder, format | size | frames | colours | size per second |"
    echo "|---|---|---|---|---|---|"
    for picture in terminal page; do
        for arm in gif gif10 mp4 x11grab; do
            case $arm in
                gif10) settings 800 600 gif; echo "imagesParSecondeGif=10" >>"$home/wxTarvion.ini" ;;
                x11grab) settings 800 600 gif ;;
                *) settings 800 600 "$arm" ;;
            esac
            if [ "$picture" = terminal ]; then
                type_into_terminal
            else
                start_window 800x600
            fi
            if [ "$arm" = x11grab ]; then
                video="$home/videos/x11grab.gif"
                x11grab_gif 10 "$video" &
                recorder=$!
            else
                XDG_CONFIG_HOME="$home" "$root/build/app/tarvion" --stop-after=10 >"$tmp/out" \
                    2>"$tmp/err" &
                recorder=$!
            fi
            [ "$picture" = page ] || { sleep 1; focus_terminal; type_commands 11; }
            wait "$recorder" || echo "($picture $arm: status $?)" >>"$log"
            stop_window
            if [ "$arm" != x11grab ]; then
                cat "$tmp/err" >>"$log"
                video=$(cat "$tmp/out")
            fi
            [ -z "${FORMATS_KEEP:-}" ] || cp "$video" "$FORMATS_KEEP/$picture-$arm.${video##*.}"
            bytes=$(stat -c %s "$video")
            d=$(duration "$video")
            case $arm in
                gif) what="Tarvion, GIF" ;;
                gif10) what="Tarvion, GIF at 10 fps (imagesParSecondeGif=10)" ;;
                mp4) what="Tarvion, MP4" ;;
                x11grab) what="ffmpeg -f x11grab straight to GIF, 15 fps" ;;
            esac
            awk -v p="$picture" -v w="$what" -v b="$bytes" -v n="$(frames_in "$video")" \
                -v c="$(colours "$video")" -v d="$d" \
                'BEGIN { size = (b < 1e6 ? sprintf("%.0f kB", b / 1e3) : sprintf("%.2f MB", b / 1e6));
                         printf "| %s | %s | %s | %d | %d | %.0f kB |\n", (p == "page" ? "scrolling page" : "terminal typed into"), w, size, n, c, b / (d > 0 ? d : 1) / 1e3 }'
        done
    done
fi
echo
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
