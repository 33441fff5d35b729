#!/bin/sh
# Makes docs/main-window.png: the main window on a virtual screen, started
# from a throw-away settings folder.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
out="$PWD/docs/main-window.png"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/videos"
cat >"$tmp/config/wxTarvion.ini" <<INI
langue=58
cmdFFMPEG=/usr/bin/ffmpeg
indPort=8765
RepertoireVideo=$tmp/videos/
largeurVideo=640
hauteurVideo=480
INI
XDG_CONFIG_HOME="$tmp/config" ./scripts/with-xvfb.sh -s 800x600x24 sh -c '
    ./build/app/tarvion & pid=$!
    for i in $(seq 50); do
        win=$(xdotool search --name "Record your screen" 2>/dev/null | head -1) && [ -n "$win" ] && break
        sleep 0.2
    done
    xdotool windowsize "$win" 420 260
    sleep 1.5
    import -window "$win" "$1"
    kill $pid
' screenshot "$out"
echo "Wrote $out"
