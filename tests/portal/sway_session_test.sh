#!/bin/sh
# The program running natively on a Wayland compositor (headless sway, as a
# user this test makes: sway refuses to run as root), recording through the
# desktop portal: `tarvion --stop-after=3` exits 0 and the video holds the
# shared stream's colour, not black. Without a portal (and without XWayland)
# nothing can be read: exit 1, one line says why, no file. Root only;
# otherwise skipped (77).
#   usage: sway_session_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
command -v sway >/dev/null || { echo "no sway: skipped"; exit 77; }
user=tarvion-wayland
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$user"
tmp=$(mktemp -d)
chmod 755 "$tmp"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; cat "$tmp/out.log" 2>/dev/null; exit 1; }

settings() {  # folder
    mkdir -p "$tmp/config" "$1"
    printf 'langue=58\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\n' \
        "$(shuf -i 20000-60000 -n 1)" "$1" >"$tmp/config/wxTarvion.ini"
    chown -R "$user" "$tmp/config" "$1"
}
settings "$tmp/videos"
mkdir -p "$tmp/logs"
chown -R "$user" "$tmp/logs"

cat >"$tmp/session.sh" <<'INNER'
# Inside the portal setup: a headless sway, then the program on it.
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c /dev/null >"$1/logs/sway.log" 2>&1 &
sway=$!
tries=0
until [ -S "$XDG_RUNTIME_DIR/wayland-1" ]; do
    tries=$((tries + 1)); [ "$tries" -gt 200 ] && { echo "sway did not start"; cat "$1/logs/sway.log"; kill $sway; exit 2; }
    sleep 0.1
done
status=0
env -u DISPLAY WAYLAND_DISPLAY=wayland-1 GDK_BACKEND=wayland XDG_SESSION_TYPE=wayland timeout 120 "$2" --stop-after=3 || status=$?
kill $sway 2>/dev/null
wait $sway 2>/dev/null
exit $status
INNER
# The sanitizers' settings go along: the sanitizer build's run keeps its
# leak reports off, as for every other test.
on_sway() {  # [--no-portal]
    runuser -u "$user" -- env -i PATH="$PATH" HOME="/home/$user" LANG=C.UTF-8 XDG_CONFIG_HOME="$tmp/config" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        dbus-run-session -- sh "$here/tests/portal/with-portal.sh" "$@" sh "$tmp/session.sh" "$tmp" "$program" \
        >"$tmp/out.log" 2>&1
}
on_sway
status=$?
[ "$status" -eq 0 ] || fail "status $status on sway"
video=$(ls "$tmp/videos"/Video*.mp4 2>/dev/null | head -1)
[ -n "$video" ] || fail "no video on sway"
colour=$(ffmpeg -v error -ss 1 -i "$video" -frames:v 1 -vf "format=rgb24,crop=1:1:100:100" -f rawvideo -pix_fmt rgb24 - | od -An -tx1 | tr -d ' \n')
case "$colour" in
    0[0-3]f[a-f]0[0-3]|0[0-3]e[a-f]0[0-3]) ;;
    *) fail "the video shows $colour, not the stream's green" ;;
esac
echo "sway: recorded $colour"

# No ScreenCast on the bus, and no X11 screen to read instead: the toolkit
# would record black pictures. Nothing is recorded, and one line says why.
settings "$tmp/none"
on_sway --no-portal
status=$?
[ "$status" -eq 1 ] || fail "status $status on sway without a portal"
[ "$(grep -c 'Nothing can be recorded: the desktop portal cannot share the screen' "$tmp/out.log")" -eq 1 ] ||
    fail "not one line saying why nothing is recorded"
! grep -q 'reads the X11 screen instead' "$tmp/out.log" || fail "the X11 screen promised on sway"
[ -z "$(ls "$tmp/none")" ] || fail "a file without a screen to read: $(ls "$tmp/none")"
echo "sway without a portal: nothing recorded, said why"
echo "ok"
