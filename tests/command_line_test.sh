#!/bin/sh
# The command line as a script uses it: --start-recording --stop-after=3
# writes a three-second video and ends with status 0; a recording that
# cannot be made ends with another status; --help lists the options.
#   usage: command_line_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

settings() {  # encoder folder
    mkdir -p "$tmp/config" "$2"
    port=$(shuf -i 20000-60000 -n 1)
    printf 'langue=58\ncmdFFMPEG=%s\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\n' \
        "$1" "$port" "$2" >"$tmp/config/wxTarvion.ini"
}

run() {
    XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 120 \
        "$here/scripts/with-xvfb.sh" "$program" "$@" >"$tmp/out.log" 2>&1
}

settings /usr/bin/ffmpeg "$tmp/videos"
run --start-recording --stop-after=3
status=$?
[ "$status" -eq 0 ] || { cat "$tmp/out.log"; fail "status $status after a recording"; }
count=$(ls "$tmp/videos" | grep -c '^Video[0-9]*\.mp4$')
[ "$count" -eq 1 ] || fail "$count videos"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/videos"/Video*.mp4)
awk -v d="$duration" 'BEGIN { exit !(d >= 2.9 && d <= 3.3) }' || fail "duration $duration"
echo "recorded $duration s"

settings "$tmp/no/ffmpeg" "$tmp/videos2"
run --stop-after=1
status=$?
[ "$status" -ne 0 ] || fail "status 0 without an encoder"
[ -z "$(ls "$tmp/videos2")" ] || fail "a file without an encoder"

run --help
grep -q -- "--start-recording" "$tmp/out.log" || { cat "$tmp/out.log"; fail "no --start-recording in the help"; }
grep -q -- "--stop-after" "$tmp/out.log" || fail "no --stop-after in the help"
echo "ok"
