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
#   usage: bench/pipeline.sh      (PIPELINE_SECONDS changes the 20 s per arm,
#          PIPELINE_SIZES="1920x1080" the sizes, PIPELINE_RATE=60 the frame
#          rate; PIPELINE_TARVION_ONLY=1 prints only the table of Tarvion's
#          own recordings, without the other recorders)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" != "--on-screen" ]; then
    ./scripts/build.sh >/dev/null
    if [ -z "${PIPELINE_TARVION_ONLY:-}" ] && ! command -v simplescreenrecorder >/dev/null 2>&1; then
        SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO="sudo"
        echo "Installing simplescreenrecorder for the comparison" >&2
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
            simplescreenrecorder >/dev/null
    fi
    # Wide enough that Tarvion's window opens beside a 1920 x 1080 region.
    exec ./scripts/with-xvfb.sh -s 2600x1200x24 "$0" --on-screen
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
"$root/build/bench/capture_bench" --tables "$tables" --rounds 3 \
    --sizes "$(echo $sizes | tr ' ' ',')" --record "$(echo $sizes | tr ' ' ',')" \
    --seconds "$seconds" --rate "$rate" 2>>"$log"
[ -z "${PIPELINE_TARVION_ONLY:-}" ] || exit 0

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

summary=""
for size in $sizes; do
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
    cat >"$tmp/ssr.conf" <<EOF
[input]
audio_enabled=false
video_area=fixed
video_frame_rate=$rate
video_x=0
video_y=0
video_w=$w
video_h=$h
video_record_cursor=false
video_scale=false

[output]
container=mp4
file=$out
add_timestamp=false
separate_files=false
video_codec=h264
video_h264_crf=20
video_h264_preset=2
video_options=
video_allow_frame_skipping=true

[welcome]
skip_page=true
EOF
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

echo
echo "## Tarvion against the others, CPU per video second"
echo
echo "| size | Tarvion / SimpleScreenRecorder | Tarvion / x11grab | Tarvion -threads 2 / SimpleScreenRecorder | Tarvion -threads 2 / x11grab | -threads 2 / default |"
echo "|---|---|---|---|---|---|"
printf "%s" "$summary"
echo
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
