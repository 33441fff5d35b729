#!/bin/sh
# Whether x264 keeps up, at each of the speeds Tarvion can ask of it, at the
# sizes and rates users pick: the encoder is launched with Tarvion's own
# command line (crf 20, a key frame every second, the fragmented MP4) and
# fed raw yuv420p frames over loopback TCP at the frame rate, in real time,
# by bench/feed_frames.py (frames sent whole at their time, given up beyond
# two seconds behind, as Tarvion's stream does). Both run on two cores only
# (taskset), whatever the machine has, so that the figures are those of a
# 2-core machine; ENCODER_SPEED_CPUS="0-3" gives them other cores, or "all".
# Two pictures, each changing at every frame:
#   - scrolling: the benchmark's window (text, coloured blocks, a moving
#     rectangle) scrolling 3 pixels a frame, grabbed from a virtual screen:
#     what bench/pipeline.sh's busy arm records;
#   - zoom: a Mandelbrot set zooming in (ffmpeg's lavfi source), fine detail
#     moving everywhere, as a playing video.
# Prints, per picture, size and rate, and speed: the pixels per second per
# core, the frames in the file against those due, the frames given up, how
# late the last frame went out, the encoder's CPU (all its threads, from
# /usr/bin/time) per second of video and per frame, and the file's size per
# second.
#   usage: bench/encoder_speed.sh   (ENCODER_SPEED_SECONDS changes the 8 s
#          of each run, ENCODER_SPEED_CASES="1920x1080@60 3840x2160@30" the
#          sizes and rates, ENCODER_SPEED_PRESETS the speeds, ENCODER_SPEED_PICTURES
#          "scrolling zoom" the pictures)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" != "--on-screen" ]; then
    ./scripts/build.sh >/dev/null
    # Room for a 3840 x 2160 window.
    exec ./scripts/with-xvfb.sh -s 3900x2200x24 "$0" --on-screen
fi

seconds=${ENCODER_SPEED_SECONDS:-8}
cases=${ENCODER_SPEED_CASES:-1920x1080@20 1920x1080@30 1920x1080@50 1920x1080@60 2560x1440@30 3840x2160@30}
presets=${ENCODER_SPEED_PRESETS:-veryfast superfast ultrafast}
pictures=${ENCODER_SPEED_PICTURES:-scrolling zoom}
cpus=${ENCODER_SPEED_CPUS:-}
if [ -z "$cpus" ]; then
    if [ "$(nproc)" -gt 2 ]; then cpus=0,1; else cpus=all; fi
fi
pin=""
[ "$cpus" = all ] || pin="taskset -c $cpus"
cores=$(${pin:+$pin} nproc)

tmp=$(mktemp -d)
mover=""
feeder=""
cleanup() {
    [ -z "$mover" ] || kill "$mover" 2>/dev/null || true
    [ -z "$feeder" ] || kill "$feeder" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
port=$((30000 + $$ % 20000))

# $1 frames of picture $2 at size $3 into $4.
make_frames() {
    case "$2" in
        scrolling)
            "$root/build/bench/capture_bench" --moving "$3" --step 100 2>/dev/null &
            mover=$!
            sleep 3
            ffmpeg -v error -nostdin -f x11grab -draw_mouse 0 -framerate 10 -video_size "$3" \
                -i "$DISPLAY+0,0" -frames:v "$1" -pix_fmt yuv420p -f rawvideo -y "$4"
            kill "$mover"
            wait "$mover" 2>/dev/null || true
            mover=""
            ;;
        zoom)
            ffmpeg -v error -nostdin -f lavfi -i "mandelbrot=size=$3:rate=25" -frames:v "$1" \
                -pix_fmt yuv420p -f rawvideo -y "$4"
            ;;
    esac
}

echo "Load before the run: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min); the encoder and the feeder on CPUs $cpus ($cores cores), $seconds s each"
echo
echo "| picture | size, rate | M pixels/s per core | preset | frames in the file / due | given up | last frame late by | encoder CPU s per video s | CPU ms per frame | kB per video s |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for picture in $pictures; do
    made=""
    for case in $cases; do
        size=${case%@*}
        rate=${case#*@}
        w=${size%x*}
        h=${size#*x}
        frames="$tmp/$picture-$size.yuv"
        if [ "$made" != "$size" ]; then
            rm -f "$tmp"/*.yuv
            count=60
            [ $((w * h)) -le 3000000 ] || count=30
            make_frames "$count" "$picture" "$size" "$frames"
            made=$size
        fi
        for preset in $presets; do
            out="$tmp/out.mp4"
            rm -f "$out"
            $pin python3 "$root/bench/feed_frames.py" --port "$port" --frames "$frames" \
                --size "$size" --rate "$rate" --seconds "$seconds" >"$tmp/feeder" &
            feeder=$!
            tries=0
            until grep -q listening "$tmp/feeder" 2>/dev/null; do
                tries=$((tries + 1))
                [ "$tries" -lt 100 ] || { echo "the feeder did not listen" >&2; exit 1; }
                sleep 0.1
            done
            # shellcheck disable=SC2086
            /usr/bin/time -f "%U %S" -o "$tmp/time" $pin ffmpeg -hide_banner -loglevel error \
                -nostats -nostdin -y -f rawvideo -pixel_format yuv420p -video_size "$size" \
                -framerate "$rate" -i "tcp://127.0.0.1:$port" \
                -colorspace smpte170m -color_range tv -color_primaries bt709 \
                -color_trc iec61966-2-1 -c:v libx264 -preset "$preset" -crf 20 -g "$rate" \
                -movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 \
                "file:$out" 2>>"$tmp/errors" || echo "(the encoder failed: $(tail -1 "$tmp/errors"))" >&2
            wait "$feeder" || true
            feeder=""
            in_file=$(ffprobe -v error -select_streams v:0 -count_packets \
                -show_entries stream=nb_read_packets -of csv=p=0 "$out" 2>/dev/null || echo 0)
            bytes=$(stat -c %s "$out" 2>/dev/null || echo 0)
            awk -v p="$picture" -v size="$w x $h" -v r="$rate" -v preset="$preset" \
                -v cores="$cores" -v cpu="$(awk '{ print $1 + $2 }' "$tmp/time")" \
                -v kept="${in_file:-0}" -v bytes="$bytes" -v w="$w" -v h="$h" \
                -v fed="$(tail -1 "$tmp/feeder")" 'BEGIN {
                    split(fed, f, " ")
                    video = f[4] / r
                    printf "| %s | %s, %d fps | %.0f | %s | %d / %d | %d | %.2f s | %.2f | %.1f | %.0f |\n",
                        p, size, r, w * h * r / cores / 1e6, preset, kept, f[4], f[6], f[8],
                        (video > 0 ? cpu / video : 0), (kept > 0 ? 1000 * cpu / kept : 0),
                        (video > 0 ? bytes / 1024 / video : 0) }'
        done
    done
done
echo
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
