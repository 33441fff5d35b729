#!/bin/sh
# Installs what is missing, builds, and runs every test. GUI tests start
# virtual X screens of their own; nothing touches the user's settings.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
cd build
CTEST_OUTPUT_ON_FAILURE=1 ctest -j2 --timeout 900 "$@"
