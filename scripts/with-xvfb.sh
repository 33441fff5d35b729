#!/bin/sh
# Runs a command on a virtual X screen of its own, started for it and stopped
# after it. The screen number is picked by Xvfb itself, so several of these
# can run side by side.
#   usage: with-xvfb.sh [-s WxHxD] [-x "more Xvfb arguments"] command [args...]
# e.g. -x "-extension MIT-SHM" starts a screen without shared memory. The
# screen is not reset when its last client goes, so that a program started
# right after another finds it.
set -eu

screen="1600x1200x24"
extra=""
while [ $# -gt 1 ]; do
    case "$1" in
        -s) screen="$2"; shift 2 ;;
        -x) extra="$extra $2"; shift 2 ;;
        *) break ;;
    esac
done

tmp=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$tmp"' EXIT INT TERM

# shellcheck disable=SC2086
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset $extra 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!

tries=0
while [ ! -s "$tmp/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "with-xvfb: the virtual screen did not start" >&2
        cat "$tmp/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done

DISPLAY=":$(cat "$tmp/display")"
export DISPLAY
status=0
"$@" || status=$?
exit "$status"
