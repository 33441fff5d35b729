#!/bin/sh
# Soak: records 640x480 for ten minutes (SOAK_SECONDS to change it) while the
# screen keeps changing, then prints the program's resident memory after one
# minute and at the end, its CPU time, and the video's duration against the
# clock. Runs the built program on a virtual screen of its own.
#   usage: bench/soak.sh            (after ./scripts/build.sh)
set -eu
cd "$(dirname "$0")/.."
seconds=${SOAK_SECONDS:-600}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/videos"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$tmp/config/wxTarvion.ini" <<INI
langue=58
cmdFFMPEG=/usr/bin/ffmpeg
indPort=$port
RepertoireVideo=$tmp/videos/
largeurVideo=640
hauteurVideo=480
INI

cat >"$tmp/soak-inner.sh" <<'INNER'
#!/bin/sh
set -eu
seconds=$1; tmp=$2
XDG_CONFIG_HOME="$tmp/config" ./build/app/tarvion >"$tmp/program.log" 2>&1 &
pid=$!
for i in $(seq 100); do
    win=$(xdotool search --name "Record your screen" 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.1
done
# Keep the program's own window out of the recorded region.
xdotool windowmove "$win" 800 0
sleep 1

# The screen changes ten times a second.
( while :; do xsetroot -solid "#$(od -An -N3 -tx1 /dev/urandom | tr -d ' ')"; sleep 0.1; done ) &
painter=$!

rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
ticks=$(getconf CLK_TCK)

xdotool windowfocus "$win" 2>/dev/null; xdotool key --window "$win" ctrl+g
start=$(date +%s.%N)
cpu0=$(cpu)
sleep 60
rss1=$(rss)
remaining=$(echo "$seconds - 60" | bc)
[ "$(echo "$remaining > 0" | bc)" = 1 ] && sleep "$remaining"
rss2=$(rss)
xdotool windowfocus "$win" 2>/dev/null; xdotool key --window "$win" ctrl+s
stop=$(date +%s.%N)
cpu1=$(cpu)
kill "$painter"

# Wait for the encoder to complete the file.
for i in $(seq 300); do
    pgrep -P "$pid" ffmpeg >/dev/null || break
    sleep 0.1
done
kill "$pid"
wait "$pid" 2>/dev/null || true

file=$(ls "$tmp"/videos/*.mp4)
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
clock=$(echo "$stop - $start" | bc)
echo "recorded              : $(printf %.1f "$clock") s of 640x480 at 20 frames/s"
echo "resident memory       : $rss1 kB after 1 min, $rss2 kB at the end ($((rss2 - rss1)) kB)"
echo "program CPU           : $(echo "scale=3; ($cpu1 - $cpu0) / $ticks / $clock" | bc) s per recorded second"
echo "video duration        : $duration s (clock $(printf %.2f "$clock") s, $(echo "scale=3; 100 * ($duration - $clock) / $clock" | bc) %)"
echo "file size             : $(du -h "$file" | cut -f1)"
INNER
chmod +x "$tmp/soak-inner.sh"
./scripts/with-xvfb.sh -s 1280x1024x24 "$tmp/soak-inner.sh" "$seconds" "$tmp"
