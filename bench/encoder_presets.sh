#!/bin/sh
# Compares H.264 encoder settings on what a recording feeds the encoder: four
# seconds of the benchmark's scrolling window at 1920 x 1080, grabbed as raw
# yuv420p frames (the format Tarvion sends), then encoded with each setting
# as fast as it goes, x264's thread count left to it (3 on 2 cores) but in
# the row that sets it. Prints CPU
# seconds per second of video, speed against real time (the encoder alone,
# with whatever else the machine runs), size per second of video and the
# picture's fidelity (PSNR of the luma against the grabbed frames, in dB).
# Each setting gets the key frame every second that recordings have (-g 20).
# With "quality", only the settings of the three quality levels a user can
# choose (Settings > Quality), each named.
#   usage: bench/encoder_presets.sh [quality]
set -eu
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--on-screen" ]; then
    ./scripts/build.sh
    exec ./scripts/with-xvfb.sh -s 1920x1200x24 "$0" --on-screen "${1:-}"
fi
levels=${2:-}

tmp=$(mktemp -d)
./build/bench/capture_bench --moving 1920x1080 &
mover=$!
trap 'kill "$mover" 2>/dev/null || true; rm -rf "$tmp"' EXIT
sleep 2
ffmpeg -v error -nostdin -f x11grab -draw_mouse 0 -framerate 20 -video_size 1920x1080 \
    -i "$DISPLAY+0,0" -frames:v 80 -pix_fmt yuv420p -f rawvideo "$tmp/moving.yuv"
kill "$mover"

# The encoder's defaults first (medium, crf 23), then faster presets; or the
# quality levels, in the order the Settings dialog lists them (Tarvion's
# constant rate factors: encoder/launcher.cpp).
if [ "$levels" = "quality" ]; then
    set -- "-preset veryfast -crf 26" "-preset veryfast -crf 20" "-preset veryfast -crf 16"
else
    set -- "-preset medium -crf 23" "-preset faster -crf 23" "-preset veryfast -crf 23" \
        "-preset veryfast -crf 20" "-preset veryfast -crf 20 -threads 2" "-preset veryfast -crf 18" \
        "-preset veryfast -tune zerolatency -crf 20" "-preset superfast -crf 20" \
        "-preset ultrafast -crf 20"
fi
level_of() {
    case "$1" in
        *"-crf 26") echo "Standard" ;;
        *"-crf 20") echo "High" ;;
        *"-crf 16") echo "Very high" ;;
    esac
}
echo "| settings | CPU s per video s | speed (x real time) | kB per video s | PSNR Y (dB) |"
echo "|---|---|---|---|---|"
for settings in "$@"; do
    label=$settings
    [ "$levels" = "quality" ] && label="$(level_of "$settings") ($settings)"
    # shellcheck disable=SC2086
    bench=$(ffmpeg -hide_banner -nostdin -nostats -loglevel info -benchmark \
        -f rawvideo -pixel_format yuv420p -video_size 1920x1080 -framerate 20 -i "$tmp/moving.yuv" \
        -c:v libx264 $settings -g 20 -y "$tmp/out.mp4" 2>&1 | grep "bench: utime")
    psnr=$(ffmpeg -hide_banner -nostdin -nostats -i "$tmp/out.mp4" \
        -f rawvideo -pixel_format yuv420p -video_size 1920x1080 -framerate 20 -i "$tmp/moving.yuv" \
        -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p')
    bytes=$(stat -c %s "$tmp/out.mp4")
    echo "$bench" | sed 's/[a-z]*=//g; s/s / /g; s/s$//' | {
        read -r _ user system real
        awk -v s="$label" -v u="$user" -v st="$system" -v r="$real" -v b="$bytes" -v p="$psnr" \
            'BEGIN { printf "| %s | %.2f | %.1f | %.0f | %.1f |\n", s, (u + st) / 4, 4 / r, b / 1024 / 4, p }'
    }
done
