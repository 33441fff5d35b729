#!/bin/sh
# Builds Tarvion and runs the capture benchmark on a virtual screen large
# enough for 1920 x 1080; extra arguments go to the benchmark, e.g.
#   bench/run.sh --rounds 3 --seconds 10 --record 1920x1080
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
exec ./scripts/with-xvfb.sh -s 1920x1200x24 ./build/bench/capture_bench "$@"
