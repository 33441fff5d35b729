#!/bin/sh
# Runs a command with the tests' own tray host (tray_host.py, a
# StatusNotifierWatcher) on the session bus (run this script under
# dbus-run-session).
#   usage: with-tray-host.sh [--no-host] command [args...]
# The host's log is $TARVION_TEST_TRAY_LOG (one JSON object a line); with
# --no-host no watcher is on the bus, and $TARVION_TEST_TRAY_HOST names the
# host's script for a test that starts one itself.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
export TARVION_TEST_TRAY_HOST="$here/tray_host.py"
if [ "${1:-}" = "--no-host" ]; then
    shift
    set -- --none "$@"
fi
exec sh "$here/with-bus-service.sh" "$here/tray_host.py" TARVION_TEST_TRAY_LOG "$@"
