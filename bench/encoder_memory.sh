#!/bin/sh
# The encoder's memory settings (GLIBC_TUNABLES, which Tarvion sets for every
# encoder it launches: see encoder/malloc_tunables.h) in real recordings
# with sound, where the encoder reads its two inputs on threads of their
# own: Tarvion records the benchmark's window stepping at every frame at
# 1920 x 1080, with the sound of a server of its own (scripts/with-pulse.sh),
# for ENCODER_MEMORY_SECONDS (12) at 20 and at 60 frames per second
# (ENCODER_MEMORY_RATES), its encoder once as launched and once through a
# wrapper that removes the settings before it starts the real one. Rounds
# alternate the two. Over the recording's middle (from 2 s after the
# encoder starts to 2 s before the stop) it reads the encoder's CPU (all its
# threads, the scheduler's count) and its minor page faults, per frame of
# the clock; and the frames in each file against those due.
# Everything runs on two cores (taskset; ENCODER_MEMORY_CPUS, "all" for none).
#   usage: bench/encoder_memory.sh   (ENCODER_MEMORY_ROUNDS: 3)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" != "--on-screen" ]; then
    [ -n "${ENCODER_MEMORY_NO_BUILD:-}" ] || ./scripts/build.sh >/dev/null
    cpus=${ENCODER_MEMORY_CPUS:-}
    if [ -z "$cpus" ]; then
        if [ "$(nproc)" -gt 2 ]; then cpus=0,1; else cpus=all; fi
    fi
    pin=""
    [ "$cpus" = all ] || pin="taskset -c $cpus"
    echo "Load before the run: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min); everything on CPUs $cpus"
    exec $pin ./scripts/with-pulse.sh ./scripts/with-xvfb.sh -s 2600x1200x24 "$0" --on-screen
fi
. "$root/bench/recording_figures.sh"

seconds=${ENCODER_MEMORY_SECONDS:-12}
rounds=${ENCODER_MEMORY_ROUNDS:-3}
rates=${ENCODER_MEMORY_RATES:-20 60}
tmp=$(mktemp -d)
mover=""
trap '[ -z "$mover" ] || kill "$mover" 2>/dev/null || true; rm -rf "$tmp"' EXIT

printf '#!/bin/sh\nexec /usr/bin/ffmpeg "$@"\n' >"$tmp/as-launched"
printf '#!/bin/sh\nexec env -u GLIBC_TUNABLES /usr/bin/ffmpeg "$@"\n' >"$tmp/without"
chmod +x "$tmp/as-launched" "$tmp/without"

cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.6f", s / 1e9 }'
}
faults() {
    sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $8 }'
}

# One recording with encoder $1 at rate $2: prints "cpu-ms faults frames due".
record() {
    home="$tmp/home"
    rm -rf "$home"
    mkdir -p "$home/videos"
    cat >"$home/wxTarvion.ini" <<EOF
langue=0
cmdFFMPEG=$1
indPort=$((20000 + $$ % 20000))
RepertoireVideo=$home/videos/
largeurVideo=1920
hauteurVideo=1080
imagesParSeconde=$2
enregistrerSon=1
EOF
    XDG_CONFIG_HOME="$home" "$root/build/app/tarvion" --stop-after="$seconds" >/dev/null 2>>"$tmp/log" &
    tarvion=$!
    encoder=$(child_named "$tarvion" ffmpeg 30)
    [ -n "$encoder" ] || { echo "no encoder" >&2; wait "$tarvion" || true; echo "0 0 0 0"; return; }
    sleep 2
    c0=$(cpu_ns "$encoder")
    f0=$(faults "$encoder")
    s0=$(date +%s.%N)
    sleep $((seconds - 4))
    c1=$(cpu_ns "$encoder")
    f1=$(faults "$encoder")
    s1=$(date +%s.%N)
    wait "$tarvion" || echo "(tarvion failed)" >&2
    video=$(ls "$home"/videos/*.mp4 | head -1)
    frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
        -of csv=p=0 "$video" 2>/dev/null || echo 0)
    awk -v c0="$c0" -v c1="$c1" -v f0="$f0" -v f1="$f1" -v s0="$s0" -v s1="$s1" -v r="$2" \
        -v frames="$frames" -v due=$((seconds * $2)) 'BEGIN {
            n = (s1 - s0) * r
            printf "%.2f %.0f %d %d\n", 1000 * (c1 - c0) / n, (f1 - f0) / n, frames, due }'
}

for rate in $rates; do
    "$root/build/bench/capture_bench" --moving 1920x1080 --step $((1000 / rate)) 2>/dev/null &
    mover=$!
    sleep 3
    for round in $(seq "$rounds"); do
        for encoder in as-launched without; do
            echo "$rate $encoder $(record "$tmp/$encoder" "$rate")" >>"$tmp/results"
        done
        echo "$rate fps, round $round done, load $(cut -d' ' -f1 /proc/loadavg)" >&2
    done
    kill "$mover"
    wait "$mover" 2>/dev/null || true
    mover=""
done

echo
echo "| rate | encoder | CPU ms per frame, each round | median | minor page faults per frame, each round | frames in the file / due, each round |"
echo "|---|---|---|---|---|---|"
for rate in $rates; do
    for encoder in as-launched without; do
        awk -v r="$rate" -v e="$encoder" '$1 == r && $2 == e' "$tmp/results" >"$tmp/one"
        cpu=$(cut -d' ' -f3 "$tmp/one" | tr '\n' ' ' | sed 's/ $//; s/ /, /g')
        median=$(cut -d' ' -f3 "$tmp/one" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
        pf=$(cut -d' ' -f4 "$tmp/one" | tr '\n' ' ' | sed 's/ $//; s/ /, /g')
        kept=$(awk '{ printf "%s%d / %d", (NR > 1 ? ", " : ""), $5, $6 }' "$tmp/one")
        name="with the memory settings (as launched)"
        [ "$encoder" = as-launched ] || name="without them"
        echo "| $rate fps | $name | $cpu | $median | $pf | $kept |"
    done
done
echo
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
