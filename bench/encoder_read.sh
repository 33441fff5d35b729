#!/bin/sh
# What the encoder spends reading the raw stream, and whether its own reading
# options lower it: the real ffmpeg launched with Tarvion's inputs (the
# frames, then the sound on a second connection, as every recording with
# sound has) and fed 1920 x 1080 I420 frames over loopback TCP in real time
# by bench/feed_frames.py, at 20 and 60 frames per second. The output is
# ffmpeg's null muxer: the frames are read and handed on, not encoded, so
# that the figure is the read side alone (ENCODER_READ_OUTPUT=x264 encodes
# them as a recording does, veryfast, crf 20, into a fragmented MP4: the
# figure is then mostly x264's, and the page faults tell the reading apart).
# Each variant adds one thing to the frame input (or to the encoder's
# environment):
#   recv_buffer_size   -recv_buffer_size 4194304 (the socket's receive buffer)
#   thread_queue_size  -thread_queue_size 64 (the queue from the reading thread)
#   probe              -probesize 32 -analyzeduration 0
#   nobuffer           -fflags nobuffer
#   malloc_tunables    GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:
#                      glibc.malloc.trim_threshold=134217728 (3 MB packets
#                      from the heap, not from mmap, and the heap kept)
#   no_sound           one input only: no reading thread
# (The rawvideo demuxer reads one packet a frame, whatever size is asked;
# -blocksize applies only to outputs.) Each run's CPU (all the encoder's
# threads, the scheduler's own count) and minor page faults are read from /proc over the
# recording's middle, from 2 s after the start to 1 s before the end, per
# frame. Rounds alternate the variants, so that a change of the machine's
# load touches them all alike; the table gives each round's figure and the
# median. Encoder and feeder run on two cores (taskset; ENCODER_READ_CPUS
# changes them, "all" for none).
#   usage: bench/encoder_read.sh   (ENCODER_READ_SECONDS: 10 s a run,
#          ENCODER_READ_ROUNDS: 3, ENCODER_READ_RATES: "20 60",
#          ENCODER_READ_VARIANTS: all of the above and "tarvion", the
#          command line as Tarvion launches it)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
. "$root/bench/recording_figures.sh"

seconds=${ENCODER_READ_SECONDS:-10}
output=${ENCODER_READ_OUTPUT:-null}
rounds=${ENCODER_READ_ROUNDS:-3}
rates=${ENCODER_READ_RATES:-20 60}
variants=${ENCODER_READ_VARIANTS:-tarvion recv_buffer_size thread_queue_size probe nobuffer malloc_tunables no_sound}
cpus=${ENCODER_READ_CPUS:-}
if [ -z "$cpus" ]; then
    if [ "$(nproc)" -gt 2 ]; then cpus=0,1; else cpus=all; fi
fi
pin=""
[ "$cpus" = all ] || pin="taskset -c $cpus"
tunables=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=134217728

tmp=$(mktemp -d)
feeder=""
trap '[ -z "$feeder" ] || kill "$feeder" 2>/dev/null || true; rm -rf "$tmp"' EXIT
port=$((30000 + $$ % 20000))
size=1920x1080

# A second of moving picture, so that the bytes are no special case.
ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=$size:rate=20" -frames:v 20 \
    -pix_fmt yuv420p -f rawvideo -y "$tmp/frames.yuv"

# CPU seconds of all the threads of process $1 so far, from the scheduler's
# nanoseconds (the ticks of /proc/PID/stat are 10 ms, too coarse for a
# fraction of a millisecond per frame over a few seconds).
process_cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.6f", s / 1e9 }'
}

# Minor page faults of process $1 so far.
process_faults() {
    sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $8 }'
}

# One run of variant $1 at rate $2: prints "cpu-ms-per-frame faults-per-frame".
run() {
    variant=$1
    rate=$2
    input=""
    sound=yes
    environment=""
    case "$variant" in
        recv_buffer_size) input="-recv_buffer_size 4194304" ;;
        thread_queue_size) input="-thread_queue_size 64" ;;
        probe) input="-probesize 32 -analyzeduration 0" ;;
        nobuffer) input="-fflags nobuffer" ;;
        malloc_tunables) environment="GLIBC_TUNABLES=$tunables" ;;
        no_sound) sound="" ;;
    esac
    $pin python3 "$root/bench/feed_frames.py" --port "$port" --frames "$tmp/frames.yuv" \
        --size "$size" --rate "$rate" --seconds "$seconds" ${sound:+--sound} >"$tmp/feeder" &
    feeder=$!
    tries=0
    until grep -q listening "$tmp/feeder" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "the feeder did not listen" >&2; exit 1; }
        sleep 0.1
    done
    listener="tcp://127.0.0.1:$port"
    set -- -f rawvideo -pixel_format yuv420p -video_size "$size" -framerate "$rate"
    # shellcheck disable=SC2086
    set -- "$@" $input -i "$listener"
    if [ -n "$sound" ]; then
        set -- "$@" -thread_queue_size 1024 -analyzeduration 0 -probesize 32 -f s16le \
            -sample_rate 48000 -channels 2 -i "$listener" -map 0:v -map 1:a
    fi
    if [ "$output" = x264 ]; then
        set -- "$@" -c:v libx264 -preset veryfast -crf 20 -g "$rate" \
            -movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 -y "$tmp/out.mp4"
    else
        set -- "$@" -f null -
    fi
    # shellcheck disable=SC2086
    env $environment $pin ffmpeg -hide_banner -loglevel error -nostats -nostdin "$@" \
        2>>"$tmp/errors" &
    encoder=$!
    sleep 2
    cpu_before=$(process_cpu_ns "$encoder")
    faults_before=$(process_faults "$encoder")
    start=$(date +%s.%N)
    sleep $((seconds - 3))
    cpu_after=$(process_cpu_ns "$encoder")
    faults_after=$(process_faults "$encoder")
    end=$(date +%s.%N)
    wait "$encoder" || echo "(the encoder failed: $(tail -1 "$tmp/errors"))" >&2
    wait "$feeder" || true
    feeder=""
    awk -v a="$cpu_before" -v b="$cpu_after" -v fa="$faults_before" -v fb="$faults_after" \
        -v s="$start" -v e="$end" -v r="$rate" 'BEGIN {
            frames = (e - s) * r
            printf "%.2f %.0f\n", 1000 * (b - a) / frames, (fb - fa) / frames }'
}

echo "Load before the run: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min); encoder and feeder on CPUs $cpus, $seconds s a run, $rounds rounds, output: $output"
for round in $(seq "$rounds"); do
    for rate in $rates; do
        for variant in $variants; do
            echo "$rate $variant $(run "$variant" "$rate")" >>"$tmp/results"
        done
    done
    echo "round $round done, load $(cut -d' ' -f1 /proc/loadavg)" >&2
done
echo
echo "| rate | variant | encoder CPU ms per frame, each round | median | minor page faults per frame (median) |"
echo "|---|---|---|---|---|"
for rate in $rates; do
    for variant in $variants; do
        awk -v r="$rate" -v v="$variant" '$1 == r && $2 == v { print $3, $4 }' "$tmp/results" >"$tmp/one"
        each=$(cut -d' ' -f1 "$tmp/one" | tr '\n' ' ' | sed 's/ $//; s/ /, /g')
        median=$(cut -d' ' -f1 "$tmp/one" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
        faults=$(cut -d' ' -f2 "$tmp/one" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
        echo "| $rate fps | $variant | $each | $median | $faults |"
    done
done
echo
echo "Load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
