#!/bin/sh
# Installs the Debian packages that building, running and testing Tarvion need.
# Packages already present are skipped, so a second run costs almost nothing.
set -eu

PACKAGES="
build-essential
cmake
librsvg2-bin
pkg-config
libwxgtk3.2-dev
libx11-dev
libxext-dev
libcairo2-dev
gettext
googletest
libgtest-dev
ffmpeg
xvfb
xauth
xdotool
x11-utils
x11-xserver-utils
imagemagick
desktop-file-utils
dpkg-dev
file
procps
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
