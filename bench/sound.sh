#!/bin/sh
# Sound against picture on the real program: a window turns white and a beep
# starts together, again and again, and the table gives where the beep
# starts in the file against the first white frame. Two runs:
#   sync   60 s, an event every 3 s, a source at its announced rate
#   drift  ten and a half minutes, an event every 10 s, a source whose clock
#          runs 0.1 % fast (48 048 samples per second announced as 48 000)
#   tone   a steady tone played all along into the monitored sink, recorded
#          from its monitor: the silence at the start of the file's sound
#   bursty the same tone played by paplay with a 2 s buffer, so that the
#          monitor delivers in bursts
# Each run also gives the program's CPU while it records (this process: the
# program and the bench's small feeding thread).
# SOUND_SYNC_SECONDS, SOUND_DRIFT_SECONDS and SOUND_TONE_SECONDS (10 s, for
# both tone runs) change the lengths; SOUND_SHORT=1 makes every run 20 s. Each run has
# a sound server and a virtual screen of its own; the encoder's messages and
# the program's go to build/bench/sound_bench.log.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
log=build/bench/sound_bench.log
: >"$log"
run() {
    ./scripts/with-pulse.sh ./scripts/with-xvfb.sh ./build/bench/sound_bench "$@" 2>>"$log"
}
if [ "${SOUND_SHORT:-0}" = 1 ]; then
    SOUND_SYNC_SECONDS=${SOUND_SYNC_SECONDS:-20}
    SOUND_DRIFT_SECONDS=${SOUND_DRIFT_SECONDS:-20}
fi
echo "## Sync: an event every 3 s"
echo
run --seconds "${SOUND_SYNC_SECONDS:-60}" --every 3 --rate 48000
echo "## Drift: a sound card 0.1 % fast, an event every 10 s"
echo
run --seconds "${SOUND_DRIFT_SECONDS:-630}" --every 10 --rate 48048
for tone in steady bursty; do
    echo "## Leading silence: a $tone tone all along"
    echo
    for n in 1 2 3; do
        run --seconds "${SOUND_TONE_SECONDS:-10}" --tone "$tone"
    done
done
