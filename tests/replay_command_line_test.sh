#!/bin/sh
# `tarvion --replay` and `tarvion --save-replay` as a script and a desktop's
# key run them: without an instance, and with one that runs no replay buffer,
# --save-replay fails at once with a line and writes nothing; with an
# instance started with --replay it saves, the instance printing the video's
# path on its standard output, and SIGTERM ends it leaving no buffer behind;
# --replay beside --stop-after is refused before the toolkit starts.
#   usage: replay_command_line_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
instance=""
cleanup() {
    [ -s "$tmp/pid" ] && kill "$(cat "$tmp/pid")" 2>/dev/null
    [ -n "$instance" ] && wait "$instance" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$tmp/instance.log" ] && cat "$tmp/instance.log"; exit 1; }
. "$here/tests/wait_for.sh"

export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CACHE_HOME="$tmp/cache"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$tmp/config" "$tmp/videos"
port=$(shuf -i 20000-60000 -n 1)
printf 'langue=58\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\ndureeRelecture=5\n' \
    "$port" "$tmp/videos" >"$tmp/config/wxTarvion.ini"
export XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8
videos() { find "$tmp/videos" -name 'Video*.mp4' | wc -l; }
buffers() { find "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME" -maxdepth 1 -name 'tarvion-replay-*' 2>/dev/null | wc -l; }

# No instance: non-zero at once, one line, nothing written.
DISPLAY='' WAYLAND_DISPLAY='' "$program" --save-replay >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -ne 0 ] || fail "status 0 without an instance"
grep -q "not running" "$tmp/err" || fail "no reason given: $(cat "$tmp/err")"
[ "$(videos)" -eq 0 ] || fail "a file without an instance"
echo "no instance: $(cat "$tmp/err")"

# Refused before the toolkit starts: one capture at a time.
DISPLAY='' "$program" --replay --stop-after=3 >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 2 ] || fail "--replay --stop-after=3: status $status"
grep -q "replay" "$tmp/err" || fail "--replay --stop-after=3: no reason: $(cat "$tmp/err")"

# An instance that runs no replay buffer: non-zero, why, nothing written.
"$here/scripts/with-xvfb.sh" sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$tmp/pid" "$program" \
    >"$tmp/out" 2>"$tmp/instance.log" &
instance=$!
wait_for 60 test -S "$XDG_RUNTIME_DIR/tarvion-control" || fail "the instance opened no channel"
"$program" --save-replay >/dev/null 2>"$tmp/err"
status=$?
[ "$status" -ne 0 ] || fail "status 0 from an instance without a replay buffer"
grep -q "no replay buffer" "$tmp/err" || fail "no reason given: $(cat "$tmp/err")"
sleep 1
[ "$(videos)" -eq 0 ] || fail "a file from an instance without a replay buffer"
[ "$(buffers)" -eq 0 ] || fail "a replay buffer from an instance that runs none"
echo "instance without a buffer: $(cat "$tmp/err")"
kill "$(cat "$tmp/pid")"
wait "$instance"
instance=""
rm -f "$tmp/pid"

# An instance started with --replay: a save through the channel, its path on
# the instance's standard output.
"$here/scripts/with-xvfb.sh" sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$tmp/pid" "$program" \
    --replay >"$tmp/out" 2>"$tmp/instance.log" &
instance=$!
pieces() { [ "$(find "$XDG_RUNTIME_DIR" -path '*tarvion-replay-*/piece*.ts' | wc -l)" -ge 4 ]; }
wait_for 60 pieces || fail "--replay made no pieces"
"$program" --save-replay 2>"$tmp/err" || fail "--save-replay: $(cat "$tmp/err")"
printed() { [ -s "$tmp/out" ]; }
wait_for 30 printed || fail "no path printed for the save"
video=$(head -1 "$tmp/out")
[ -f "$video" ] || fail "the path printed is no file: $video"
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
awk -v d="$seconds" 'BEGIN { exit !(d >= 3 && d <= 6) }' || fail "the save lasts $seconds s"
echo "saved through the channel: $video, $seconds s"

# SIGTERM ends the program as closing its window does: no buffer is left.
kill -TERM "$(cat "$tmp/pid")"
wait "$instance"
instance=""
[ "$(buffers)" -eq 0 ] || fail "a replay buffer left after SIGTERM: $(find "$XDG_RUNTIME_DIR")"
echo "ok"
