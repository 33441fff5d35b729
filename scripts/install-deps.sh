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
libgtk-3-dev
libx11-dev
libxext-dev
libxcb1-dev
libxcb-shm0-dev
libxcb-xfixes0-dev
libxcb-damage0-dev
libxcb-composite0-dev
libxcb-randr0-dev
libcairo2-dev
libpango1.0-dev
libxcb-xinput-dev
libxcb-xkb-dev
libxkbcommon-dev
libxkbcommon-x11-dev
xkb-data
x11-xkb-utils
fonts-dejavu-core
gettext
wx3.2-i18n
locales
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
pulseaudio
pulseaudio-utils
libpulse-dev
libyuv-dev
libpipewire-0.3-dev
libglib2.0-dev
libglib2.0-bin
pipewire
pipewire-bin
wireplumber
xdg-desktop-portal
gstreamer1.0-pipewire
gstreamer1.0-plugins-base
gstreamer1.0-tools
dbus
python3-gi
fuse3
sway
"

# System locales the interface languages use: French, and British English.
LOCALES="fr_FR.UTF-8 en_GB.UTF-8"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

# "locale -a" lists fr_FR.UTF-8 as fr_FR.utf8.
available=$(locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | sed 's/utf-8$/utf8/')
ungenerated=""
for l in $LOCALES; do
    wanted=$(echo "$l" | tr '[:upper:]' '[:lower:]' | sed 's/utf-8$/utf8/')
    if ! echo "$available" | grep -qx "$wanted"; then
        ungenerated="$ungenerated $l"
    fi
done

if [ -n "$ungenerated" ]; then
    echo "Generating locales:$ungenerated"
    for l in $ungenerated; do
        # Enabled in /etc/locale.gen, so that they survive the next locale-gen.
        if grep -q "^# *$l UTF-8" /etc/locale.gen; then
            $SUDO sed -i "s/^# *$l UTF-8/$l UTF-8/" /etc/locale.gen
        elif ! grep -q "^$l UTF-8" /etc/locale.gen; then
            echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
        fi
    done
    $SUDO locale-gen >/dev/null
fi
