#!/bin/sh
# Installs what is missing, builds, and runs every test; then builds again
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests once
# more. GUI tests start virtual X screens of their own; nothing touches the
# user's settings.
#   TARVION_SKIP_SANITIZERS=1 scripts/test.sh   skips the second pass while
#   working; CI (.ci/run) always runs both.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh

cd build
CTEST_OUTPUT_ON_FAILURE=1 ctest -j2 --timeout 900 "$@"
cd ..

if [ "${TARVION_SKIP_SANITIZERS:-0}" = 1 ]; then
    echo "TARVION_SKIP_SANITIZERS=1: the sanitizer pass is skipped"
    exit 0
fi

# Leak reports are left out: the GUI libraries keep caches until exit.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVION_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
CTEST_OUTPUT_ON_FAILURE=1 ctest -j2 --timeout 900 -E "debian_package|install_tree" "$@"
