#!/bin/sh
# Starts an installed Tarvion from the root folder, on the X display given by
# $DISPLAY, with settings files of its own, and looks at its windows from the
# outside as a window manager would:
#  - with complete settings, the main window shows, carries the program's own
#    icon and the window class that the desktop entry announces;
#  - with French stored and no encoder chosen yet, the first-start encoder
#    picker shows with the French title that the installed catalog gives, so
#    the program found its catalogs from its own folder, not from the
#    working directory.
#   usage: run_installed_program.sh EXE WM_CLASS [FRENCH_CATALOG]
set -eu

exe=$1
wm_class=$2
french=${3:-}

tmp=$(mktemp -d)
pid=""
stop() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=""
    fi
}
trap 'stop; rm -rf "$tmp"' EXIT INT TERM

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$tmp/program.log" ]; then
        echo "--- what the program wrote:" >&2
        cat "$tmp/program.log" >&2
    fi
    exit 1
}

# Settings file for one start: langue=80 (French) and, unless told
# otherwise, every key so that no first-start prompt runs.
write_settings() {
    rm -rf "$tmp/config"
    mkdir -p "$tmp/config" "$tmp/videos"
    {
        echo "langue=80"
        [ "$1" = without-encoder ] || echo "cmdFFMPEG=/usr/bin/ffmpeg"
        echo "indPort=$((20000 + $$ % 20000))"  # any valid port: listening is not checked here
        echo "RepertoireVideo=$tmp/videos/"
        echo "largeurVideo=640"
        echo "hauteurVideo=480"
    } >"$tmp/config/wxTarvion.ini"
}

start() {
    # GTK keeps its own settings in memory: nothing reaches the user's dconf.
    (cd / && XDG_CONFIG_HOME="$tmp/config" GSETTINGS_BACKEND=memory exec "$exe") \
        >"$tmp/program.log" 2>&1 &
    pid=$!
}

# The title of a window in UTF-8, as the window manager reads it.
window_name() {
    LC_ALL=C.UTF-8 xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null |
        sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}

# Prints the id of a window titled exactly $1, waiting for it to show.
wait_for_window() {
    tries=0
    while [ "$tries" -lt 150 ]; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended before showing \"$1\""
        for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            if [ "$(window_name "$w")" = "$1" ]; then
                echo "$w"
                return 0
            fi
        done
        tries=$((tries + 1))
        sleep 0.2
    done
    echo "Windows shown:" >&2
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "  \"$(window_name "$w")\"" >&2
    done
    fail "no window titled \"$1\""
}

# The msgstr of msgid $2 in the compiled catalog $1.
translation() {
    msgunfmt --no-wrap "$1" | awk -v id="msgid \"$2\"" '
        $0 == id { found = 1; next }
        found && /^msgstr / { sub(/^msgstr "/, ""); sub(/"$/, ""); print; exit }'
}

write_settings complete
start
win=$(wait_for_window "Record your screen")
icons=$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
for size in 16 32 48 64; do
    case "$icons" in
        *"Icon ($size x $size)"*) ;;
        *) fail "the main window carries no ${size}x${size} icon (it has: $icons)" ;;
    esac
done
class=$(xprop -id "$win" -notype WM_CLASS | sed -n 's/^WM_CLASS = "[^"]*", "\(.*\)"$/\1/p')
[ "$class" = "$wm_class" ] ||
    fail "the window class is \"$class\" but the desktop entry expects \"$wm_class\""
stop
echo "The main window showed with its icon ($icons) and class $class."

if [ -n "$french" ]; then
    english="Path to FFMPEG"
    expected=$(translation "$french" "$english")
    [ -n "$expected" ] && [ "$expected" != "$english" ] ||
        fail "$french has no French text for \"$english\""
    write_settings without-encoder
    start
    wait_for_window "$expected" >/dev/null
    stop
    echo "Started from / with French stored, it asked \"$expected\"."
fi
