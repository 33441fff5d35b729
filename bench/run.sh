#!/bin/sh
# Builds Tarvion and runs the capture benchmark on a virtual screen large
# enough for 1920 x 1080; extra arguments go to the benchmark, e.g.
#   bench/run.sh --rounds 3 --seconds 10 --record 1920x1080
#   bench/run.sh --tables pointer --rounds 5   (only the pointer table)
# The tables go to the standard output; progress and the encoder's own
# messages to build/bench/capture_bench.log.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
log=build/bench/capture_bench.log
./scripts/with-xvfb.sh -s 1920x1200x24 ./build/bench/capture_bench "$@" 2>"$log"
