#!/bin/sh
# Runs a command with the tests' own tray host (tray_host.py, a
# StatusNotifierWatcher) on the session bus (run this script under
# dbus-run-session).
#   usage: with-tray-host.sh [--no-host] command [args...]
# The host's log is $TARVION_TEST_TRAY_LOG (one JSON object a line); with
# --no-host no watcher is on the bus, and $TARVION_TEST_TRAY_HOST names the
# host's script for a test that starts one itself.
set -eu
host=yes
if [ "${1:-}" = "--no-host" ]; then
    host=no
    shift
fi
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "with-tray-host.sh: run under dbus-run-session" >&2; exit 2; }

work=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
export TARVION_TEST_TRAY_LOG="${TARVION_TEST_TRAY_LOG:-$work/tray.log}"
export TARVION_TEST_TRAY_HOST="$here/tray_host.py"
: >"$TARVION_TEST_TRAY_LOG"
# The toolkit's accessibility bus would be started on this bus too.
export NO_AT_BRIDGE=1

if [ "$host" = yes ]; then
    /usr/bin/python3 "$here/tray_host.py" &
    pid=$!
    tries=0
    until grep -q '"ready"' "$TARVION_TEST_TRAY_LOG"; do
        tries=$((tries + 1))
        [ "$tries" -gt 200 ] && { echo "the tray host did not start" >&2; exit 2; }
        sleep 0.1
    done
fi

status=0
"$@" || status=$?
cleanup
trap - EXIT
exit "$status"
