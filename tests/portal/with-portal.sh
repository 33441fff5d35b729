#!/bin/sh
# Runs a command in a screen-sharing setup of its own, on a private session
# bus (run this script under dbus-run-session): a PipeWire daemon with its
# session manager, a video node of a solid colour made by GStreamer, the
# real desktop portal front end, and the tests' own ScreenCast backend.
#   usage: with-portal.sh [--no-portal] command [args...]
# The command sees XDG_CURRENT_DESKTOP=tarviontest, XDG_RUNTIME_DIR of its
# own, $TARVION_TEST_SOURCE_PID (the video node's process, to end the
# stream), and the backend's log in $TARVION_TEST_BACKEND_LOG. The colour
# is $TARVION_TEST_COLOUR (ARGB, default green), the size 1280x720.
# With --no-portal no portal runs: the bus has no ScreenCast.
set -eu
portal=yes
if [ "${1:-}" = "--no-portal" ]; then
    portal=no
    shift
fi
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "with-portal.sh: run under dbus-run-session" >&2; exit 2; }

work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
    # The front end mounts the document portal's files in the runtime folder.
    fusermount3 -u "$work/runtime/doc" 2>/dev/null || fusermount -u "$work/runtime/doc" 2>/dev/null ||
        umount -l "$work/runtime/doc" 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_CURRENT_DESKTOP=tarviontest
export TARVION_TEST_BACKEND_LOG="${TARVION_TEST_BACKEND_LOG:-$work/backend.log}"
: >"$TARVION_TEST_BACKEND_LOG"
# No configuration of the user's: the daemons' own defaults.
export XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$work/config}"
. "$here/../wait_for.sh"
# The conditions below are asked quietly: their output is no news.
quietly() { "$@" >/dev/null 2>&1; }

pipewire >"$work/pipewire.log" 2>&1 &
pids="$pids $!"
wait_for 20 quietly pw-cli info 0 || { echo "PipeWire did not start" >&2; cat "$work/pipewire.log" >&2; exit 2; }
wireplumber >"$work/wireplumber.log" 2>&1 &
pids="$pids $!"

colour=${TARVION_TEST_COLOUR:-0xff00ff00}
gst-launch-1.0 -q videotestsrc is-live=true pattern=solid-color foreground-color="$colour" \
    ! video/x-raw,format=BGRx,width=1280,height=720,framerate=30/1 \
    ! pipewiresink mode=provide \
      stream-properties="p,media.class=Video/Source,node.name=tarvion-test-source" \
    >"$work/gst.log" 2>&1 &
export TARVION_TEST_SOURCE_PID=$!
pids="$pids $!"
node_id() { pw-cli ls Node | awk '/^[ \t]*id [0-9]+,/ { id = $2 } /node.name = "tarvion-test-source"/ { sub(",", "", id); print id; exit }'; }
has_node() { [ -n "$(node_id)" ]; }
wait_for 20 quietly has_node || { echo "no video node" >&2; cat "$work/gst.log" >&2; exit 2; }
export TARVION_TEST_NODE="$(node_id)"

if [ "$portal" = yes ]; then
    /usr/bin/python3 "$here/screencast_backend.py" &
    pids="$pids $!"
    wait_for 20 quietly grep -q ready "$TARVION_TEST_BACKEND_LOG" || { echo "the backend did not start" >&2; exit 2; }
    export XDG_DESKTOP_PORTAL_DIR="$here"
    # A front end the bus starts on demand sees the same backends.
    dbus-update-activation-environment XDG_DESKTOP_PORTAL_DIR XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR
    /usr/libexec/xdg-desktop-portal -r >"$work/portal.log" 2>&1 &
    pids="$pids $!"
    has_portal() {
        gdbus call --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop \
            -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.ScreenCast version
    }
    wait_for 20 quietly has_portal || { echo "the portal did not start" >&2; cat "$work/portal.log" >&2; exit 2; }
fi

status=0
"$@" || status=$?
cleanup
trap - EXIT
exit "$status"
