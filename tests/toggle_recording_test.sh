#!/bin/sh
# `tarvion --toggle-recording` and `--toggle-pause` against a real instance
# on a virtual screen: without an instance they fail at once and say so; with
# one, --toggle-pause does nothing while nothing records, --toggle-recording
# starts a recording, --toggle-pause pauses and resumes it (the paused
# stretch is not in the video), and --toggle-recording stops it, leaving a
# video; a process of another user is refused (root only, to make that user;
# otherwise that part is skipped).
#   usage: toggle_recording_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
chmod 755 "$tmp"
instance=""
cleanup() {
    # The program itself, then its screen's wrapper, which waits for it.
    [ -s "$tmp/pid" ] && kill "$(cat "$tmp/pid")" 2>/dev/null
    [ -n "$instance" ] && wait "$instance" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$tmp/instance.log" ] && cat "$tmp/instance.log"; exit 1; }
. "$here/tests/wait_for.sh"

export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$tmp/config" "$tmp/videos"
port=$(shuf -i 20000-60000 -n 1)
printf 'langue=58\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\n' \
    "$port" "$tmp/videos" >"$tmp/config/wxTarvion.ini"
export XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8

# No instance: non-zero at once, one line, no window (no display is given).
start=$(date +%s)
DISPLAY= WAYLAND_DISPLAY= "$program" --toggle-recording >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -ne 0 ] || fail "status 0 without an instance"
grep -q "not running" "$tmp/err" || fail "no reason given: $(cat "$tmp/err")"
[ $(( $(date +%s) - start )) -lt 5 ] || fail "took too long without an instance"
[ -z "$(ls "$tmp/videos")" ] || fail "a file without an instance"
DISPLAY= WAYLAND_DISPLAY= "$program" --toggle-pause >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -ne 0 ] || fail "--toggle-pause: status 0 without an instance"
grep -q "not running" "$tmp/err" || fail "--toggle-pause: no reason given: $(cat "$tmp/err")"

"$here/scripts/with-xvfb.sh" sh -c 'echo $$ >"$1"; exec "$2"' sh "$tmp/pid" "$program" \
    >"$tmp/instance.log" 2>&1 &
instance=$!
wait_for 60 test -S "$XDG_RUNTIME_DIR/tarvion-control" || fail "the instance opened no channel"

videos() { ls "$tmp/videos" | grep -c '^Video[0-9]*\.mp4$'; }
has_video() { [ "$(videos)" -eq 1 ]; }

# Another user's process reaches the socket (made reachable on purpose) and
# is refused; nothing starts.
if [ "$(id -u)" -eq 0 ]; then
    id tarvion-other >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin tarvion-other
    chmod 755 "$XDG_RUNTIME_DIR"
    chmod 777 "$XDG_RUNTIME_DIR/tarvion-control"
    runuser -u tarvion-other -- env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "$program" --toggle-recording \
        >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ "$status" -ne 0 ] || fail "another user's request was obeyed"
    grep -q "another user" "$tmp/err" || fail "no refusal given: $(cat "$tmp/err")"
    sleep 1
    [ "$(videos)" -eq 0 ] || fail "another user's request started a recording"
    chmod 700 "$XDG_RUNTIME_DIR"
    echo "another user refused"
else
    echo "not root: the other user's request is not tried"
fi

# Nothing records: a pause is taken and does nothing.
"$program" --toggle-pause 2>"$tmp/err" || fail "pause with nothing recording: $(cat "$tmp/err")"
sleep 1
[ "$(videos)" -eq 0 ] || fail "--toggle-pause started a recording"

began=$(date +%s.%N)
"$program" --toggle-recording 2>"$tmp/err" || fail "first toggle: $(cat "$tmp/err")"
wait_for 30 has_video || fail "no recording started"
sleep 2
"$program" --toggle-pause 2>"$tmp/err" || fail "pause: $(cat "$tmp/err")"
sleep 4
"$program" --toggle-pause 2>"$tmp/err" || fail "resume: $(cat "$tmp/err")"
sleep 1
"$program" --toggle-recording 2>"$tmp/err" || fail "second toggle: $(cat "$tmp/err")"
ended=$(date +%s.%N)
video=$(ls "$tmp/videos"/Video*.mp4)
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$video" 2>/dev/null; }
probe() { duration | grep -q '[0-9]'; }
wait_for 30 probe || fail "the stopped recording left no readable video"
# Over 7 s from the start to the stop, 4 s of them paused: about 3 s of
# video. On a busy machine each step takes longer than its sleep, so the
# video is held against the time the toggles really took, less the pause
# (and a second for the encoder's start and the requests' own delays).
seconds=$(duration)
awk -v d="$seconds" -v b="$began" -v e="$ended" 'BEGIN { exit !(d >= 1.5 && d <= e - b - 3) }' ||
    fail "the video lasts $seconds s: the 4 s pause is not left out"
echo "started, paused, resumed and stopped: $seconds s"

# A pause under --stop-after is no part of its length: --stop-after=4 paused
# for 2 s still gives a 4 s video.
kill "$(cat "$tmp/pid")"
wait "$instance"
instance=""
rm -f "$tmp/pid" "$tmp/videos"/*
"$here/scripts/with-xvfb.sh" sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$tmp/pid" "$program" \
    --stop-after=4 >"$tmp/out" 2>"$tmp/instance.log" &
instance=$!
wait_for 60 has_video || fail "--stop-after=4 started no recording"
has_frames() { [ -n "$(find "$tmp/videos" -name '*.mp4' -size +2k)" ]; }
wait_for 30 has_frames || fail "--stop-after=4 sent no frame"
"$program" --toggle-pause 2>"$tmp/err" || fail "pause under --stop-after: $(cat "$tmp/err")"
sleep 2
"$program" --toggle-pause 2>"$tmp/err" || fail "resume under --stop-after: $(cat "$tmp/err")"
wait "$instance"
status=$?
instance=""
[ "$status" -eq 0 ] || fail "--stop-after=4 with a pause: status $status"
video=$(cat "$tmp/out")
[ -f "$video" ] || fail "--stop-after=4 with a pause printed no video: $video"
seconds=$(duration)
awk -v d="$seconds" 'BEGIN { exit !(d >= 3.85 && d <= 4.35) }' ||
    fail "--stop-after=4 paused for 2 s lasts $seconds s"
echo "--stop-after=4 paused for 2 s: $seconds s"
echo "ok"
