#!/bin/sh
# Builds the Debian package with `cpack -G DEB`, checks its control fields,
# installs it on this machine with apt, runs the checks of a user's
# installation (check_install.sh) on /usr, and removes the package again.
# It changes the machine, so it needs root, and it leaves alone a tarvion
# package that someone installed here before (except in CI, where the
# machine is the test's).
#   usage: debian_package_test.sh BUILD_DIR VERSION
# Exits 77 (skipped) where it cannot run.
set -eu

build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "Skipped: installing a package needs root and apt-get."
    exit 77
fi

# One package test at a time on this machine, whichever checkout runs it.
exec 9>/var/lock/tarvion-package-test.lock
flock -w 900 9

installed() {
    dpkg-query -W -f='${Status}' tarvion 2>/dev/null | grep -q "install ok installed"
}
if installed && [ "${CI:-}" != true ]; then
    echo "Skipped: a tarvion package is already installed here; remove it (apt-get remove tarvion) to run this test."
    exit 77
fi

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"
}

tmp=$(mktemp -d)
chmod 755 "$tmp"  # apt reads the package as its own unprivileged user
cleanup() {
    if installed; then
        apt_get remove --purge tarvion >"$tmp/remove.log" 2>&1 || cat "$tmp/remove.log" >&2
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! (cd "$build" && cpack -G DEB -B "$tmp") >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack -G DEB"
fi

arch=$(dpkg --print-architecture)
deb="$tmp/tarvion_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb; cpack wrote: $(ls "$tmp")"

field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = tarvion ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# The libraries come from the program itself (dpkg-shlibdeps), the encoder
# from the package's own list; both end up in one Depends field.
depends=$(field Depends)
echo "Depends: $depends"
depended=$(echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }')
for dep in ffmpeg libyuv0 libc6 libstdc++6 libwxgtk3.2-1 libwxbase3.2-1; do
    echo "$depended" | grep -Fqx "$dep" || fail "Depends lacks $dep"
done
# On Wayland the screen is read through the desktop portal and one of its
# ScreenCast backends: apt brings them in with the program.
recommends=$(field Recommends)
echo "Recommends: $recommends"
[ "$recommends" = "xdg-desktop-portal, xdg-desktop-portal-gtk | xdg-desktop-portal-kde | xdg-desktop-portal-wlr" ] ||
    fail "Recommends: $recommends"
outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

if ! (cd "$tmp" && apt_get install --no-install-recommends "./$(basename "$deb")") >"$tmp/apt.log" 2>&1; then
    cat "$tmp/apt.log" >&2
    fail "apt-get install ./$(basename "$deb")"
fi
installed || fail "apt-get did not install tarvion"
file -b /usr/bin/tarvion | grep -q ', stripped' || fail "/usr/bin/tarvion is not stripped"

sh "$here/check_install.sh" /usr "$build"

apt_get remove --purge tarvion >"$tmp/remove.log" 2>&1 || { cat "$tmp/remove.log" >&2; fail "apt-get remove"; }
for f in /usr/bin/tarvion /usr/share/applications/tarvion.desktop \
    /usr/share/icons/hicolor/48x48/apps/tarvion.png /usr/share/tarvion; do
    [ ! -e "$f" ] || fail "$f is still there after removing the package"
done
echo "The package installed, ran and removed cleanly."
