#!/bin/sh
# Recording on a Wayland session through the desktop portal, end to end:
# the real front end with the tests' backend, a real PipeWire node of one
# colour, the real program and encoder. The window runs on a virtual X
# screen (as through XWayland); WAYLAND_DISPLAY makes the session Wayland.
#   usage: wayland_portal_test.sh path/to/tarvion
# Each case runs under a private session bus of its own.
set -u
program=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; [ -f "$tmp/out.log" ] && cat "$tmp/out.log"; exit 1; }

settings() {  # folder [more lines]
    mkdir -p "$tmp/config" "$1"
    port=$(shuf -i 20000-60000 -n 1)
    printf 'langue=58\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\n%b' \
        "$port" "$1" "${2:-}" >"$tmp/config/wxTarvion.ini"
}

# Runs the program inside the portal setup; extra arguments go to with-portal.sh first.
run() {  # [--no-portal] -- program arguments
    portal_args=""
    while [ "$1" != "--" ]; do portal_args="$portal_args $1"; shift; done
    shift
    # shellcheck disable=SC2086
    XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 GDK_BACKEND=x11 WAYLAND_DISPLAY=wayland-tarvion-test \
        TARVION_TEST_BACKEND_LOG="$tmp/backend.log" timeout 180 \
        dbus-run-session -- "$here/tests/portal/with-portal.sh" $portal_args \
        "$here/scripts/with-xvfb.sh" "$@" >"$tmp/out.log" 2>&1
}

# The colour of one pixel of the video's frame at 1 s, as rrggbb.
pixel() {  # video x y
    ffmpeg -v error -ss 1 -i "$1" -frames:v 1 -vf "format=rgb24,crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - |
        od -An -tx1 | tr -d ' \n'
}
# Near a colour: each channel within 40 of it (the encoder's 4:2:0 rounding).
near() {  # rrggbb rrggbb
    [ -n "$1" ] || return 1
    for i in 1 3 5; do
        a=$(printf '%d' "0x$(echo "$1" | cut -c$i-$((i + 1)))")
        b=$(printf '%d' "0x$(echo "$2" | cut -c$i-$((i + 1)))")
        d=$((a - b)); [ "$d" -lt 0 ] && d=$((-d))
        [ "$d" -le 40 ] || return 1
    done
}

# 1. Shared: the stream's colour is recorded; the region from (1200, 600)
# holds the stream's last 80 x 120 pixels, black outside; the restore
# token is stored.
settings "$tmp/v1" "origineX=1200\norigineY=600\n"
run -- "$program" --stop-after=2
status=$?
[ "$status" -eq 0 ] || fail "status $status when shared"
video=$(ls "$tmp/v1"/Video*.mp4 2>/dev/null | head -1)
[ -n "$video" ] || fail "no video when shared"
inside=$(pixel "$video" 30 50)
near "$inside" 00ff00 || fail "inside the stream: $inside, not green"
right=$(pixel "$video" 200 50)
near "$right" 000000 || fail "right of the stream: $right, not black"
below=$(pixel "$video" 30 200)
near "$below" 000000 || fail "below the stream: $below, not black"
grep -q "persist_mode=2" "$tmp/backend.log" || fail "persist_mode 2 not asked: $(cat "$tmp/backend.log")"
grep -q "restore_data=None" "$tmp/backend.log" || fail "restore data on the first share"
token=$(sed -n 's/^jetonPortail=//p' "$tmp/config/wxTarvion.ini")
[ -n "$token" ] || fail "no restore token stored"
echo "shared: $inside inside, $right and $below outside; token stored"

# 2. The stored token is sent back: the front end finds the earlier choice
# and hands the backend its data.
settings "$tmp/v2" "jetonPortail=$token\n"
run -- "$program" --stop-after=1
status=$?
[ "$status" -eq 0 ] || fail "status $status with the token"
grep -q "restore_data=monitor-0" "$tmp/backend.log" || fail "token not sent back: $(cat "$tmp/backend.log")"
echo "token sent back"

# 3. Refused: non-zero, no file.
settings "$tmp/v3"
TARVION_TEST_REFUSE=1 run -- "$program" --stop-after=1
status=$?
[ "$status" -ne 0 ] || fail "status 0 when refused"
[ -z "$(ls "$tmp/v3")" ] || fail "a file when refused"
echo "refused: status $status, no file"

# 4. The stream ends mid-recording: a normal Stop, the video is written
# and the program ends long before the time asked.
settings "$tmp/v4"
start=$(date +%s)
run -- sh -c '("$0" --stop-after=60 & p=$!; sleep 4; kill "$TARVION_TEST_SOURCE_PID"; wait "$p")' "$program"
status=$?
elapsed=$(( $(date +%s) - start ))
[ "$status" -eq 0 ] || fail "status $status when the stream ended"
[ "$elapsed" -lt 50 ] || fail "the recording did not stop when the stream ended"
video=$(ls "$tmp/v4"/Video*.mp4 2>/dev/null | head -1)
[ -n "$video" ] && ffprobe -v error "$video" || fail "no readable video when the stream ended"
echo "stream ended: video written, program ended after $elapsed s"

# 5. No ScreenCast on the bus: the X11 screen is recorded instead.
settings "$tmp/v5"
run --no-portal -- "$program" --stop-after=1
status=$?
[ "$status" -eq 0 ] || fail "status $status without a portal"
[ -n "$(ls "$tmp/v5")" ] || fail "no video without a portal"
echo "no portal: recorded through X11"
# 6. A window picked in the desktop's dialog, closed mid-recording (its
# node goes): the recording stops as Stop does, the video is written with
# its path on standard output, the line says the window's share ended, and
# the program ends with status 0 long before the time asked.
settings "$tmp/v6"
start=$(date +%s)
TARVION_TEST_SOURCE_TYPE=2 TARVION_TEST_WIDTH=320 TARVION_TEST_HEIGHT=240 \
    run -- sh -c '"$0" --stop-after=60 >"$1/path" & p=$!
        n=0; until [ -s "$(ls "$1"/Video*.mp4 2>/dev/null | head -1)" ] || [ $n -ge 300 ]; do sleep 0.1; n=$((n + 1)); done
        kill "$TARVION_TEST_SOURCE_PID"; wait "$p"' "$program" "$tmp/v6"
status=$?
elapsed=$(( $(date +%s) - start ))
[ "$status" -eq 0 ] || fail "status $status when the window's share ended"
[ "$elapsed" -lt 50 ] || fail "the recording did not stop when the window's share ended"
video=$(ls "$tmp/v6"/Video*.mp4 2>/dev/null | head -1)
[ -n "$video" ] && ffprobe -v error "$video" || fail "no readable video when the window's share ended"
[ "$(cat "$tmp/v6/path")" = "$video" ] || fail "the path on standard output: $(cat "$tmp/v6/path")"
grep -q "The window shared ended" "$tmp/out.log" || fail "no line about the window's share"
echo "window's share ended: video written, program ended after $elapsed s"

echo "ok"
