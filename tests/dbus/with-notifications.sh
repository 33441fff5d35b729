#!/bin/sh
# Runs a command with the tests' own notification service on the session
# bus (run this script under dbus-run-session).
#   usage: with-notifications.sh [--no-service] command [args...]
# The service's log is $TARVION_TEST_NOTIFY_LOG (one JSON object a line);
# with --no-service nothing owns org.freedesktop.Notifications.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--no-service" ]; then
    shift
    set -- --none "$@"
fi
exec sh "$here/with-bus-service.sh" "$here/notification_service.py" TARVION_TEST_NOTIFY_LOG "$@"
