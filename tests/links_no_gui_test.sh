#!/bin/sh
# Fails when one of the given programs links a GUI library (GTK, GDK, X11):
# logic tests must run on a machine without a display.
set -eu
status=0
for program in "$@"; do
    found=$(ldd "$program" | grep -E 'lib(gtk|gdk|X11|xcb|wx_gtk)' || true)
    if [ -n "$found" ]; then
        echo "$program links a GUI library:"
        echo "$found"
        status=1
    fi
done
exit $status
