#!/bin/sh
# Runs a command with one of the tests' own services on the session bus (run
# this script under dbus-run-session). The service writes one JSON object a
# line to its log, the first {"ready"...} once it owns its name.
#   usage: with-bus-service.sh SERVICE.py LOG_VARIABLE [--none] command [args...]
# LOG_VARIABLE names the environment variable that holds the log's path (a
# fresh file is made when it is unset); with --none the service is not started.
set -eu
[ "$#" -ge 3 ] || { echo "usage: with-bus-service.sh SERVICE.py LOG_VARIABLE [--none] command..." >&2; exit 2; }
service_script=$1
log_variable=$2
shift 2
start=yes
if [ "${1:-}" = "--none" ]; then
    start=no
    shift
fi
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "$(basename "$service_script"): run under dbus-run-session" >&2; exit 2; }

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
eval "log=\${$log_variable:-$work/service.log}"
export "$log_variable=$log"
: >"$log"
# The toolkit's accessibility bus would be started on this bus too.
export NO_AT_BRIDGE=1

if [ "$start" = yes ]; then
    /usr/bin/python3 "$service_script" &
    pid=$!
    tries=0
    until grep -q '"ready"' "$log"; do
        tries=$((tries + 1))
        [ "$tries" -gt 200 ] && { echo "$(basename "$service_script") did not start" >&2; exit 2; }
        sleep 0.1
    done
fi

status=0
"$@" || status=$?
cleanup
trap - EXIT
exit "$status"
