#!/bin/sh
# `tarvion --stop-after` tells the desktop too, although the program ends
# right after the video is written: the notification reaches the service
# (run inside tests/dbus/with-notifications.sh), names the file and its
# length (a GIF's once it is made), and offers no button, since nothing
# would be left to answer it. A
# start that fails at once is told as well, and so is an encoder ended
# because it did not complete its file after Stop. A session bus that takes
# connections and never answers holds up neither the end of a run nor a
# SIGTERM.
#   usage: notification_command_line_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
log=${TARVION_TEST_NOTIFY_LOG:?run inside tests/dbus/with-notifications.sh}
tmp=$(mktemp -d)
silent=""
# An encoder left stopped by a failed case goes with the test.
trap '[ -n "$silent" ] && kill "$silent"; [ -f "$tmp/encoder.pid" ] && kill -9 "$(cat "$tmp/encoder.pid")" 2>/dev/null; [ -s "$tmp/pid" ] && kill -9 "$(cat "$tmp/pid")" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; cat "$log"; [ -f "$tmp/err" ] && cat "$tmp/err"; exit 1; }
notices() { grep -c '"call": "Notify"' "$log"; }
. "$here/tests/wait_for.sh"

settings() {  # encoder
    mkdir -p "$tmp/config" "$tmp/videos"
    port=$(shuf -i 20000-60000 -n 1)
    printf 'langue=58\ncmdFFMPEG=%s\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=160\nhauteurVideo=120\n' \
        "$1" "$port" "$tmp/videos" >"$tmp/config/wxTarvion.ini"
}
run() {
    XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp" LANG=C.UTF-8 timeout 120 \
        "$here/scripts/with-xvfb.sh" "$program" "$@" >"$tmp/out" 2>"$tmp/err"
}

settings /usr/bin/ffmpeg
run --stop-after=2
status=$?
[ "$status" -eq 0 ] || fail "status $status"
video=$(cat "$tmp/out")
[ -f "$video" ] || fail "no video printed: $video"
[ "$(notices)" -eq 1 ] || fail "not one notification"
notice=$(grep '"call": "Notify"' "$log")
name=$(basename "$video")
printf "%s\n" "$notice" | grep -q "\"summary\": \"Video written\", \"body\": \"$name, 2\.[0-9] s long\\\\nin $tmp/videos\"" ||
    fail "not the video and its length: $notice"
printf "%s\n" "$notice" | grep -q '"actions": \[\]' || fail "a button nothing would answer: $notice"
printf "written: %s\n" "$notice"

settings "$tmp/nowhere/ffmpeg"
run --stop-after=2
status=$?
[ "$status" -ne 0 ] || fail "status 0 without an encoder"
wait_for 10 test "$(notices)" -eq 2 || fail "the failure was not told"
notice=$(grep '"call": "Notify"' "$log" | tail -1)
printf "%s\n" "$notice" | grep -q '"summary": "Recording failed", "body": "The encoder [^"]*/nowhere/ffmpeg cannot be started: No such file or directory"' ||
    fail "not the failure: $notice"
printf "failed: %s\n" "$notice"

# An encoder stopped (SIGSTOP) once it records: ended after its time to
# complete the file, and the recording told as failed, with the reason.
printf '#!/bin/sh\necho $$ >"%s/encoder.pid"\nexec /usr/bin/ffmpeg "$@"\n' "$tmp" >"$tmp/stopped-ffmpeg"
chmod +x "$tmp/stopped-ffmpeg"
settings "$tmp/stopped-ffmpeg"
run --stop-after=3 &
pid=$!
recording() { [ -n "$(find "$tmp/videos" -name '*.mp4' ! -name "$name" -size +0c)" ]; }
wait_for 30 recording || fail "no recording before SIGSTOP"
kill -STOP "$(cat "$tmp/encoder.pid")"
wait "$pid"
status=$?
[ "$status" -eq 1 ] || fail "status $status after the encoder was ended"
wait_for 10 test "$(notices)" -eq 3 || fail "the ended encoder was not told"
notice=$(grep '"call": "Notify"' "$log" | tail -1)
printf "%s\n" "$notice" | grep -q '"summary": "Recording failed", "body": "The encoder did not complete [^"]* within 11 seconds of Stop' ||
    fail "not the ended encoder: $notice"
printf "ended: %s\n" "$notice"

# A GIF is told once it is made, by its own name and the recording's length.
settings /usr/bin/ffmpeg
run --stop-after=2 --format=gif
status=$?
[ "$status" -eq 0 ] || fail "status $status for a GIF"
video=$(cat "$tmp/out")
case "$video" in *.gif) ;; *) fail "not a GIF's path: $video" ;; esac
wait_for 10 test "$(notices)" -eq 4 || fail "the GIF was not told"
notice=$(grep '"call": "Notify"' "$log" | tail -1)
printf "%s\n" "$notice" | grep -q "\"summary\": \"Video written\", \"body\": \"$(basename "$video"), 2\.[0-9] s long\\\\nin $tmp/videos\"" ||
    fail "not the GIF and its length: $notice"
printf "a GIF: %s\n" "$notice"

# A bus that never answers: the program starts (the toolkit's accessibility
# bridge on, as on a desktop), the run ends by itself with its video, and a
# recording ends on SIGTERM. The time-out only catches a run that never would.
/usr/bin/python3 "$here/tests/dbus/silent_bus.py" "$tmp/silent-bus" >"$tmp/silent-ready" &
silent=$!
wait_for 20 grep -q ready "$tmp/silent-ready" || fail "the silent bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/silent-bus"
# The toolkit's accessibility bridge as on a desktop: it asks the bus too.
unset NO_AT_BRIDGE
rm -rf "$tmp/videos"
settings /usr/bin/ffmpeg
# The time limit is the program's own: the screen's script would wait for a
# program that does not end.
XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp" LANG=C.UTF-8 "$here/scripts/with-xvfb.sh" \
    timeout -k 5 120 "$program" --stop-after=2 >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -ne 124 ] && [ "$status" -ne 137 ] || fail "a silent bus held the end of the run"
[ "$status" -eq 0 ] || fail "status $status with a silent bus"
video=$(cat "$tmp/out")
[ -f "$video" ] || fail "no video printed with a silent bus: $video"
echo "a silent bus holds up no run"

# The program's own id, not the one of the script that runs its screen.
rm -rf "$tmp/videos"
settings /usr/bin/ffmpeg
XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp" LANG=C.UTF-8 "$here/scripts/with-xvfb.sh" \
    sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$tmp/pid" "$program" --start-recording \
    >"$tmp/out" 2>"$tmp/err" &
screen=$!
has_frames() { [ -n "$(find "$tmp/videos" -name '*.mp4' -size +2k)" ]; }
wait_for 60 has_frames || fail "no recording before SIGTERM"
[ -s "$tmp/pid" ] || fail "no program"
kill -TERM "$(cat "$tmp/pid")"
ended() { ! kill -0 "$screen" 2>/dev/null; }
wait_for 60 ended || fail "SIGTERM did not end a recording with a silent bus"
wait "$screen"
status=$?
rm -f "$tmp/pid"
[ "$status" -eq 143 ] || fail "status $status after SIGTERM with a silent bus"
echo "a silent bus holds up no SIGTERM"
echo "ok"
