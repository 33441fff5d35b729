#!/bin/sh
# The toggle channel under strain, with real instances on virtual screens:
# - no XDG_RUNTIME_DIR: the channel lives in a private folder under TMPDIR,
#   mode 0700, which the client finds too; a folder open to others or owned
#   by another user is refused;
# - a program that holds the socket but never answers: the client gives up
#   with a line of its own, not "not running";
# - thirty clients that never finish their request, one of them dripping
#   it: another client's toggle is still carried out while they hang on;
# - a second instance (another home, the same port, a runtime folder too
#   long for a socket address) says that another Tarvion of this user runs,
#   takes the channel over once the first ends, and never listens on an
#   abstract address.
#   usage: toggle_channel_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
# A short path: the socket's must fit a socket address.
tmp=$(mktemp -d /tmp/tarvion-channel-XXXXXX)
chmod 755 "$tmp"
helpers=""
cleanup() {
    for pidfile in "$tmp/a.pid" "$tmp/b.pid"; do
        [ -s "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
    done
    for helper in $helpers; do kill "$helper" 2>/dev/null; done
    wait
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for log in "$tmp"/*.log; do [ -f "$log" ] && { echo "--- $log"; cat "$log"; }; done
    exit 1
}
. "$here/tests/wait_for.sh"

unset XDG_RUNTIME_DIR
export TMPDIR="$tmp/t" LANG=C.UTF-8
mkdir -m 755 "$TMPDIR"
folder="$TMPDIR/tarvion-$(id -u)"
socket="$folder/tarvion-control"
port=$(shuf -i 20000-60000 -n 1)
for home in a b; do
    mkdir -p "$tmp/$home/config" "$tmp/$home/videos"
    printf 'langue=58\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\n' \
        "$port" "$tmp/$home/videos" >"$tmp/$home/config/wxTarvion.ini"
done
videos() { ls "$tmp/$1/videos" | grep -c '^Video[0-9]*\.mp4$'; }
has_video() { [ "$(videos "$1")" -ge 1 ]; }
toggle() { DISPLAY= WAYLAND_DISPLAY= "$program" "$@" >"$tmp/out" 2>"$tmp/err"; }

# No instance, no folder: "not running", and no folder made by the client.
toggle --toggle-recording && fail "status 0 without an instance"
grep -q "not running" "$tmp/err" || fail "no instance: $(cat "$tmp/err")"
[ ! -e "$folder" ] || fail "the client made the folder"

# The folder as a careless or hostile machine leaves it: refused.
mkdir -m 700 "$folder"
chmod 755 "$folder"
toggle --toggle-recording && fail "status 0 with a folder open to others"
grep -q "open to other users" "$tmp/err" || fail "folder 0755: $(cat "$tmp/err")"
chmod 700 "$folder"
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$folder"
    toggle --toggle-pause && fail "status 0 with another user's folder"
    grep -q "belongs to another user" "$tmp/err" || fail "nobody's folder: $(cat "$tmp/err")"
    chown root "$folder"
    echo "another user's folder refused"
else
    echo "not root: another user's folder is not tried"
fi

# A program that holds the socket and never answers, its queue full: the
# client gives up after a few seconds and says so, exit 1, not "not running".
python3 "$here/tests/toggle_clients.py" deaf "$socket" "$tmp/deaf.ready" &
helpers="$helpers $!"
deaf=$!
wait_for 30 test -s "$tmp/deaf.ready" || fail "the deaf listener did not start"
timeout 60 sh -c 'DISPLAY= "$1" --toggle-recording 2>"$2"' sh "$program" "$tmp/err"
status=$?
[ "$status" -eq 1 ] || fail "a listener that never answers: status $status: $(cat "$tmp/err")"
grep -q "did not answer" "$tmp/err" || fail "no time-out line: $(cat "$tmp/err")"
grep -q "not running" "$tmp/err" && fail "a listener that never answers is called not running"
kill "$deaf"
wait "$deaf" 2>/dev/null
rm -f "$socket"
echo "a listener that never answers: $(cat "$tmp/err")"

# The first instance, without XDG_RUNTIME_DIR.
start() {  # start NAME RUNTIME [options]: the program on a screen of its own
    name=$1 runtime=$2; shift 2
    env ${runtime:+XDG_RUNTIME_DIR="$runtime"} XDG_CONFIG_HOME="$tmp/$name/config" \
        "$here/scripts/with-xvfb.sh" \
        sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$tmp/$name.pid" "$program" "$@" \
        >"$tmp/$name.log" 2>&1 &
}
start a ""
wait_for 60 test -S "$socket" || fail "the first instance opened no channel"
[ "$(stat -c %a "$folder")" = 700 ] || fail "the folder's mode is $(stat -c %a "$folder")"
toggle --toggle-pause || fail "pause with nothing recording: $(cat "$tmp/err")"

# Thirty clients that never finish their request, one dripping it: while
# they hang on, another client's toggle is answered and the window starts
# the recording.
python3 "$here/tests/toggle_clients.py" hold "$socket" 30 "$tmp/hold.ready" &
holder=$!
helpers="$helpers $holder"
wait_for 30 test -s "$tmp/hold.ready" || fail "the clients did not connect"
# The client gives up on its own after 4 s; the outer limit only keeps a
# client without one from waiting out the drip (about a minute).
timeout 30 sh -c 'DISPLAY= "$1" --toggle-recording 2>"$2"' sh "$program" "$tmp/err" ||
    fail "a toggle behind 30 unfinished clients: $(cat "$tmp/err")"
wait_for 30 has_video a || fail "the toggle behind 30 unfinished clients started nothing"
kill -0 "$holder" 2>/dev/null || fail "the unfinished clients were gone before the toggle was served"
toggle --toggle-recording || fail "stop: $(cat "$tmp/err")"
kill "$holder"
echo "a toggle behind 30 unfinished clients was carried out"

# The second instance: another home, the same port, a runtime folder too
# long for a socket address. It says first that another Tarvion of this
# user runs.
long="$tmp/$(printf 'r%.0s' $(seq 1 100))"
mkdir -m 700 "$long"
start b "$long" --start-recording
wait_for 60 grep -q "Another Tarvion of yours is running" "$tmp/b.log" ||
    fail "the second instance did not say another Tarvion runs"
wait_for 60 grep -q "port $port cannot be opened" "$tmp/b.log" ||
    fail "the second instance did not find the port taken"
first=$(grep -n "Another Tarvion of yours" "$tmp/b.log" | head -1 | cut -d: -f1)
port_line=$(grep -n "port $port cannot be opened" "$tmp/b.log" | head -1 | cut -d: -f1)
[ "$first" -lt "$port_line" ] || fail "the other Tarvion is named after the port"

# The first ends: the second takes the channel over.
kill "$(cat "$tmp/a.pid")"
wait_for 60 sh -c '! kill -0 "$1" 2>/dev/null' sh "$(cat "$tmp/a.pid")" || fail "the first did not end"
rm -f "$tmp/a.pid"
toggle_long() { DISPLAY= WAYLAND_DISPLAY= XDG_RUNTIME_DIR="$long" "$program" "$@" >"$tmp/out" 2>"$tmp/err"; }
# A pause with nothing recording: answered, and nothing more to load the
# machine.
served() { toggle_long --toggle-pause; }
wait_for 60 served || fail "the second instance did not take the channel over: $(cat "$tmp/err")"

# None of its listening sockets is abstract, and one is the private
# folder's.
pid_b=$(cat "$tmp/b.pid")
inodes=$(ls -l "/proc/$pid_b/fd" | sed -n 's/.*socket:\[\([0-9]*\)\].*/\1/p' | tr '\n' ' ')
awk -v inodes=" $inodes " '$6 == "01" && index(inodes, " " $7 " ") { print $8 }' /proc/net/unix \
    >"$tmp/listening"
grep -q '^@' "$tmp/listening" && fail "an abstract socket: $(cat "$tmp/listening")"
grep -qx "$socket" "$tmp/listening" || fail "not listening at $socket: $(cat "$tmp/listening")"
echo "the second instance took over at $socket"
echo "ok"
