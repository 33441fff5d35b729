#!/bin/sh
# `cmake --install` into a throw-away prefix, then the checks of a user's
# installation (check_install.sh) on what landed there.
#   usage: install_tree_test.sh BUILD_DIR
set -eu

build=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

prefix="$tmp/some prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log" >&2
    echo "FAIL: cmake --install into $prefix" >&2
    exit 1
fi
sh "$here/check_install.sh" "$prefix" "$build"
