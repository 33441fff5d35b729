#!/bin/sh
# Runs a command with the tests' own notification service on the session
# bus (run this script under dbus-run-session).
#   usage: with-notifications.sh [--no-service] command [args...]
# The service's log is $TARVION_TEST_NOTIFY_LOG (one JSON object a line);
# with --no-service nothing owns org.freedesktop.Notifications.
set -eu
service=yes
if [ "${1:-}" = "--no-service" ]; then
    service=no
    shift
fi
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "with-notifications.sh: run under dbus-run-session" >&2; exit 2; }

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
export TARVION_TEST_NOTIFY_LOG="${TARVION_TEST_NOTIFY_LOG:-$work/notifications.log}"
: >"$TARVION_TEST_NOTIFY_LOG"
# The toolkit's accessibility bus would be started on this bus too.
export NO_AT_BRIDGE=1

if [ "$service" = yes ]; then
    /usr/bin/python3 "$here/notification_service.py" &
    pid=$!
    tries=0
    until grep -q '"ready"' "$TARVION_TEST_NOTIFY_LOG"; do
        tries=$((tries + 1))
        [ "$tries" -gt 200 ] && { echo "the notification service did not start" >&2; exit 2; }
        sleep 0.1
    done
fi

status=0
"$@" || status=$?
cleanup
trap - EXIT
exit "$status"
