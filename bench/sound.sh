#!/bin/sh
# Sound against picture on the real program: a window turns white and a beep
# starts together, again and again, and the table gives where the beep
# starts in the file against the first white frame. The runs:
#   sync    60 s, an event every 3 s, a source at its announced rate
#   nosound the same recording without sound: the program's CPU beside the
#           sync run's gives what the sound costs
#   drift   ten and a half minutes, an event every 10 s, a source whose clock
#           runs 0.1 % fast (48 048 samples per second announced as 48 000)
#   tone    a steady tone played all along into the monitored sink, recorded
#           from its monitor: the silence at the start of the file's sound
#   bursty  the same tone played by paplay with a 2 s buffer, so that the
#           monitor delivers in bursts
#   busy    the steady tone again while two busy loops keep both cores busy
#   stall   6 s from a pipe source whose writer stops after 2 s: the lengths
#           of the video and of its sound
#   sinks   recordings one after another in one running program from the
#           monitor of a null sink, the beeps played into the sink each from
#           a new low-latency stream: the sink alone (steady), with a player
#           on it whose 2 s buffer makes the monitor deliver in blocks
#           (bursty), suspended when idle between recordings (suspend), and
#           the bursty sink again with both cores busy (loaded); each beep
#           against its flash in the file, silent recordings, false "sends
#           nothing" lines
# Each run also gives the program's CPU while it records (this process: the
# program and the bench's small feeding thread) and that of its sound
# capture thread.
# SOUND_RUNS picks runs (e.g. "sync nosound"; all by default);
# SOUND_SINK_RECORDINGS (4) and SOUND_SINK_SECONDS (8) shape the sinks runs;
# SOUND_SYNC_SECONDS, SOUND_DRIFT_SECONDS and SOUND_TONE_SECONDS (10 s, for
# the tone runs) change the lengths; SOUND_SHORT=1 makes the sync and drift
# runs 20 s. Each run has a sound server and a virtual screen of its own;
# the encoder's messages and the program's go to build/bench/sound_bench.log.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
log=build/bench/sound_bench.log
: >"$log"
runs=${SOUND_RUNS:-sync nosound drift tone bursty busy stall sinks}
run() {
    ./scripts/with-pulse.sh ./scripts/with-xvfb.sh ./build/bench/sound_bench "$@" 2>>"$log"
}
# Runs the bench while two busy loops keep both cores busy.
busy_run() {
    sh -c 'while :; do :; done' &
    first=$!
    sh -c 'while :; do :; done' &
    second=$!
    status=0
    run "$@" || status=$?
    kill "$first" "$second"
    return $status
}
wanted() {
    case " $runs " in *" $1 "*) return 0 ;; esac
    return 1
}
if [ "${SOUND_SHORT:-0}" = 1 ]; then
    SOUND_SYNC_SECONDS=${SOUND_SYNC_SECONDS:-20}
    SOUND_DRIFT_SECONDS=${SOUND_DRIFT_SECONDS:-20}
fi
tone_seconds=${SOUND_TONE_SECONDS:-10}
if wanted sync; then
    echo "## Sync: an event every 3 s"
    echo
    run --seconds "${SOUND_SYNC_SECONDS:-60}" --every 3 --rate 48000
fi
if wanted nosound; then
    echo "## The same without sound"
    echo
    run --seconds "${SOUND_SYNC_SECONDS:-60}" --every 3 --rate 48000 --no-sound
fi
if wanted drift; then
    echo "## Drift: a sound card 0.1 % fast, an event every 10 s"
    echo
    run --seconds "${SOUND_DRIFT_SECONDS:-630}" --every 10 --rate 48048
fi
for tone in steady bursty; do
    name=tone
    [ "$tone" = bursty ] && name=bursty
    wanted "$name" || continue
    echo "## Leading silence: a $tone tone all along"
    echo
    for n in 1 2 3; do
        run --seconds "$tone_seconds" --tone "$tone"
    done
done
if wanted busy; then
    echo "## Leading silence: a steady tone all along, both cores busy"
    echo
    for n in 1 2 3; do
        busy_run --seconds "$tone_seconds" --tone steady
    done
fi
if wanted stall; then
    echo "## A source that stops delivering after 2 s, 6 s recorded"
    echo
    for n in 1 2 3; do
        run --seconds 6 --stall-after 2
    done
fi
if wanted sinks; then
    for sink in steady bursty suspend; do
        echo "## Beeps into a null sink, recorded from its monitor: $sink"
        echo
        run --sink "$sink" --recordings "${SOUND_SINK_RECORDINGS:-4}" \
            --seconds "${SOUND_SINK_SECONDS:-8}" --every 2
    done
    echo "## Beeps into a null sink, recorded from its monitor: bursty, both cores busy"
    echo
    busy_run --sink bursty --recordings "${SOUND_SINK_RECORDINGS:-4}" \
        --seconds "${SOUND_SINK_SECONDS:-8}" --every 2
fi
# stalled: 25 s, an event every 3 s, the encoder stopped (SIGSTOP) from 7 s
# to 15 s: the frames it missed are given up, and the sound of the same
# stretch goes with them. Run by default and with SOUND_RUNS="stalled".
if wanted stalled || [ -z "${SOUND_RUNS:-}" ]; then
    echo "## An encoder stopped for 8 s mid-recording: an event every 3 s, 25 s recorded"
    echo
    for n in 1 2; do
        run --seconds 25 --every 3 --rate 48000 --encoder-stopped-at 7 --encoder-stopped-for 8
    done
fi
