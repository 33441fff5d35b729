#!/bin/sh
# The replay buffer's cost at 1920 x 1080, 20 frames per second, a buffer of
# 30 s (REPLAY_SECONDS changes it), on the benchmark's scrolling window,
# everything held to two cores (taskset -c 0,1) as on a machine that has
# two, for each format of the saves (REPLAY_FORMATS, "mp4 mkv webm gif"
# unless set):
#   - the CPU of Tarvion and of its encoder while the buffer is armed, per
#     second, and for comparison the same for a recording of the same region
#     in MP4 (Tarvion with --stop-after);
#   - the buffer's folder on disk once full (du), and its pieces;
#   - a save of the last 30 s: the copy of its pieces into the video alone
#     (the save's own command line, run on the buffer's pieces, median of 5;
#     for a GIF, into the MP4 the GIF is made from), and from
#     `tarvion --save-replay` to the video's path on Tarvion's standard
#     output (the save waits for the piece that holds its moment; a GIF is
#     made before its path is printed).
#   usage: bench/replay.sh      (after ./scripts/build.sh; REPLAY_NO_BUILD=1
#          takes build/ as it is)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
if [ "${1:-}" != "--on-screen" ]; then
    [ -n "${REPLAY_NO_BUILD:-}" ] || ./scripts/build.sh >/dev/null
    exec ./scripts/with-xvfb.sh -s 2600x1200x24 "$0" --on-screen
fi
. "$root/bench/recording_figures.sh"

seconds=${REPLAY_SECONDS:-30}
formats=${REPLAY_FORMATS:-mp4 mkv webm gif}
measure=20
tmp=$(mktemp -d)
mover=""
tarvion=""
cleanup() {
    [ -z "$tarvion" ] || kill "$tarvion" 2>/dev/null || true
    [ -z "$tarvion" ] || wait "$tarvion" 2>/dev/null || true
    [ -z "$mover" ] || kill "$mover" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$tmp/config" "$tmp/videos"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
settings() {
    cat >"$tmp/config/wxTarvion.ini" <<INI
langue=58
cmdFFMPEG=/usr/bin/ffmpeg
indPort=$port
RepertoireVideo=$tmp/videos/
largeurVideo=1920
hauteurVideo=1080
dureeRelecture=$seconds
formatVideo=$1
INI
}

# The save's own copy of the last $seconds complete pieces of the folder
# into $2, for the format $1.
copy_pieces() {
    case $1 in
        webm)
            joined=$(grep -v '^#' "$folder/pieces.m3u8" | tail -n "$seconds" | paste -sd'|')
            set -- -i "concat:init.mp4|$joined" -map 0 -c copy "file:$2" ;;
        mkv)
            set -- -i "concat:$(cut -d, -f1 "$folder/pieces.csv" | tail -n "$seconds" | paste -sd'|')" \
                -map 0 -c copy -bsf:a aac_adtstoasc "file:$2" ;;
        *)
            set -- -i "concat:$(cut -d, -f1 "$folder/pieces.csv" | tail -n "$seconds" | paste -sd'|')" \
                -map 0 -c copy -movflags +faststart "file:$2" ;;
    esac
    (cd "$folder" && taskset -c 0,1 ffmpeg -hide_banner -loglevel error -nostats -nostdin -y "$@")
}

taskset -c 0,1 "$root/build/bench/capture_bench" --moving 1920x1080 2>/dev/null &
mover=$!
sleep 2

for format in $formats; do
# Figures of a still screen would say nothing of the buffer's cost.
kill -0 "$mover" 2>/dev/null || { echo "the scrolling window has gone"; exit 1; }
settings "$format"
rm -f "$tmp/out" "$tmp/videos/"*
echo "## The replay buffer in $format, 1920 x 1080 at 20 fps, $seconds s kept, two cores"
LANG=C.UTF-8 taskset -c 0,1 "$root/build/app/tarvion" --replay >"$tmp/out" 2>"$tmp/log" &
tarvion=$!
encoder=$(child_named "$tarvion" ffmpeg 30)
[ -n "$encoder" ] || { echo "no encoder"; cat "$tmp/log"; exit 1; }
# Full: the length kept and a few seconds more.
sleep $((seconds + 5))
own_before=$(process_cpu "$tarvion"); enc_before=$(process_cpu "$encoder"); t0=$(date +%s.%N)
sleep "$measure"
own_after=$(process_cpu "$tarvion"); enc_after=$(process_cpu "$encoder"); t1=$(date +%s.%N)
awk -v a="$own_before" -v b="$own_after" -v c="$enc_before" -v d="$enc_after" -v s="$t0" -v e="$t1" \
    'BEGIN { printf "armed: Tarvion %.3f s of CPU a second, its encoder %.3f, together %.0f %% of one core\n",
             (b - a) / (e - s), (d - c) / (e - s), 100 * (b - a + d - c) / (e - s) }'
folder=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'tarvion-replay-*' | head -1)
[ -n "$folder" ] || folder=$(find "$XDG_CACHE_HOME" -maxdepth 1 -name 'tarvion-replay-*' | head -1)
pieces=$(find "$folder" -name 'piece[0-9]*' ! -name '*.tmp' | wc -l)
echo "folder: $folder, $(du -sh "$folder" | cut -f1) in $pieces pieces ($(du -sk "$folder" | cut -f1) kB)"

# The copy alone: the last $seconds complete pieces, as a save joins them.
copied="$tmp/copy.$format"
[ "$format" != gif ] || copied="$tmp/copy.mp4"
times=""
for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    copy_pieces "$format" "$copied"
    end=$(date +%s.%N)
    times="$times $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')"
done
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$copied")
echo "copy of $seconds s ($length s of video, $(du -k "$copied" | cut -f1) kB): median $(echo "$times" | tr ' ' '\n' | grep . | sort -n | sed -n 3p) s (runs:$times)"
rm -f "$copied"

# From the request to the path on standard output.
start=$(date +%s.%N)
"$root/build/app/tarvion" --save-replay
until [ -s "$tmp/out" ]; do sleep 0.02; done
end=$(date +%s.%N)
video=$(head -1 "$tmp/out")
awk -v s="$start" -v e="$end" -v d="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")" \
    -v k="$(du -k "$video" | cut -f1)" \
    'BEGIN { printf "--save-replay to the path printed: %.2f s, for a video of %.2f s (%d kB)\n", e - s, d, k }'
kill "$tarvion"; wait "$tarvion" 2>/dev/null || true; tarvion=""
done

echo "## A recording of the same region in MP4, for comparison"
settings mp4
LANG=C.UTF-8 taskset -c 0,1 "$root/build/app/tarvion" --stop-after=$((measure + 15)) >/dev/null 2>"$tmp/log2" &
tarvion=$!
encoder=$(child_named "$tarvion" ffmpeg 30)
sleep 10
own_before=$(process_cpu "$tarvion"); enc_before=$(process_cpu "$encoder"); t0=$(date +%s.%N)
sleep "$measure"
own_after=$(process_cpu "$tarvion"); enc_after=$(process_cpu "$encoder"); t1=$(date +%s.%N)
awk -v a="$own_before" -v b="$own_after" -v c="$enc_before" -v d="$enc_after" -v s="$t0" -v e="$t1" \
    'BEGIN { printf "recording: Tarvion %.3f s of CPU a second, its encoder %.3f, together %.0f %% of one core\n",
             (b - a) / (e - s), (d - c) / (e - s), 100 * (b - a + d - c) / (e - s) }'
wait "$tarvion" 2>/dev/null || true; tarvion=""
