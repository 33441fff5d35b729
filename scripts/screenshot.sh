#!/bin/sh
# Makes docs/main-window.png (English) and docs/main-window-fr.png (French):
# the main window during a recording, on a virtual screen, started from a
# throw-away settings folder.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

shoot() {  # language-code output
    rm -rf "$tmp/config" "$tmp/videos"
    mkdir -p "$tmp/config" "$tmp/videos"
    cat >"$tmp/config/wxTarvion.ini" <<INI
langue=$1
cmdFFMPEG=/usr/bin/ffmpeg
indPort=$(shuf -i 20000-60000 -n 1)
RepertoireVideo=$tmp/videos/
largeurVideo=640
hauteurVideo=480
INI
    XDG_CONFIG_HOME="$tmp/config" ./scripts/with-xvfb.sh -s 1024x768x24 sh -c '
        ./build/app/tarvion --start-recording --stop-after=8 & pid=$!
        for i in $(seq 50); do
            win=$(xdotool search --name "Record your screen" 2>/dev/null | head -1) && [ -n "$win" ] && break
            sleep 0.2
        done
        sleep 4.5
        import -window "$win" "$1"
        wait $pid
    ' screenshot "$2"
    echo "Wrote $2"
}

shoot 58 "$PWD/docs/main-window.png"
shoot 80 "$PWD/docs/main-window-fr.png"
