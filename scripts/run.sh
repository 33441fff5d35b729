#!/bin/sh
# Builds Tarvion and starts it. Without a display (a server, a container, an
# SSH session) it starts on a virtual screen instead and says so.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec ./build/app/tarvion "$@"
fi
echo "No X display found: starting Tarvion on a virtual screen (Xvfb)."
echo "It records that virtual screen; stop it with Ctrl+C."
exec ./scripts/with-xvfb.sh sh -c 'echo "Virtual screen: DISPLAY=$DISPLAY"; exec ./build/app/tarvion "$@"' tarvion "$@"
