#!/bin/sh
# Fails when one of the given programs links a GUI library: logic tests must
# run on a machine without a display. No GUI toolkit (GTK, GDK, wxGTK) may be
# loaded at all; X11 and xcb may not be linked by the program itself. A system
# library may bring those two along (libpulse does, to find a sound server
# announced on an X display, and runs without one).
set -eu
status=0
for program in "$@"; do
    toolkit=$(ldd "$program" | grep -E 'lib(gtk|gdk|wx_gtk)' || true)
    direct=$(readelf -d "$program" | grep NEEDED | grep -E 'lib(X11|xcb)' || true)
    if [ -n "$toolkit$direct" ]; then
        echo "$program links a GUI library:"
        echo "$toolkit$direct"
        status=1
    fi
done
exit $status
