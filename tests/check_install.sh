#!/bin/sh
# Checks an installed Tarvion under PREFIX against the build it came from:
# the program, the desktop entry (validated), the icon at every hicolor size,
# every catalog the build compiled; then starts the installed program from
# the root folder on a virtual screen (run_installed_program.sh).
#   usage: check_install.sh PREFIX BUILD_DIR
set -eu

prefix=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

exe="$prefix/bin/tarvion"
[ -x "$exe" ] || fail "no program at $exe"

# The desktop entry: valid, and naming the installed program and icon.
entry="$prefix/share/applications/tarvion.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
key() {
    sed -n "s/^$1=//p" "$entry"
}
[ "$(key Exec)" = tarvion ] || fail "Exec=$(key Exec) does not start bin/tarvion"
icon=$(key Icon)
[ -n "$icon" ] || fail "the desktop entry names no icon"

# The icon in the hicolor theme, each picture at its folder's size.
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$png" ] || fail "no $png"
    file -b "$png" | grep -q "^PNG image data, $size x $size," ||
        fail "$png is not a ${size}x${size} PNG: $(file -b "$png")"
done
svg="$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
[ -f "$svg" ] || fail "no $svg"

# Every catalog of the build, at the same place under share/tarvion/lang,
# which the program finds as ../share/tarvion/lang from its own folder.
catalogs=$(cd "$build/lang" && find . -path ./CMakeFiles -prune -o -name '*.mo' -print | sort)
for mo in $catalogs; do
    cmp -s "$build/lang/$mo" "$prefix/share/tarvion/lang/$mo" ||
        fail "catalog $mo of the build is not installed in $prefix/share/tarvion/lang"
done
french=$(echo "$catalogs" | grep -E '^\./fr(_FR)?/(LC_MESSAGES/)?messages\.mo$' | head -n 1 || true)
if [ -n "$french" ]; then
    french="$prefix/share/tarvion/lang/$french"
else
    echo "The build has no French catalog: the French start is not checked."
fi

echo "Installed files under $prefix are complete; starting $exe"
"$here/../scripts/with-xvfb.sh" sh "$here/run_installed_program.sh" "$exe" \
    "$(key StartupWMClass)" "$french"
