#!/bin/sh
# Runs a command with a sound server of its own, started for it and stopped
# after it: a private pulseaudio in a folder of its own, with one silent
# output ("tarvion_test", a null sink) whose monitor is the default source.
# What is played into the null sink can be recorded from its monitor, as a
# recorder records what a computer plays.
#   usage: with-pulse.sh command [args...]
# The command finds the server through PULSE_SERVER, and the server's folder
# (for pipe sources, say) in TARVION_PULSE_DIR, and its process (for a test
# that stops it) in TARVION_PULSE_PID. Nothing reaches the user's own
# sound server, and none is started behind the command's back: the server's
# own socket is named explicitly, and libpulse never spawns a server for a
# client that names one. Works as root, as CI runs.
set -eu

tmp=$(mktemp -d)
pulse=""
keeper=""
cleanup() {
    if [ -n "$keeper" ]; then
        kill "$keeper" 2>/dev/null || true
        wait "$keeper" 2>/dev/null || true
    fi
    if [ -n "$pulse" ]; then
        # A test that stopped it and then failed must not leave it unable
        # to end.
        kill -CONT "$pulse" 2>/dev/null || true
        kill "$pulse" 2>/dev/null || true
        wait "$pulse" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

mkdir -m 700 "$tmp/runtime" "$tmp/state" "$tmp/config"
cat >"$tmp/server.pa" <<PA
load-module module-native-protocol-unix socket=$tmp/native auth-anonymous=1
load-module module-null-sink sink_name=tarvion_test rate=48000 channels=2 sink_properties=device.description=Test-Output
set-default-sink tarvion_test
set-default-source tarvion_test.monitor
PA

# The server's own files stay in the folder; -n skips the system's
# default.pa, so no hardware, D-Bus or desktop module is loaded.
XDG_RUNTIME_DIR="$tmp/runtime" PULSE_RUNTIME_PATH="$tmp/runtime" PULSE_STATE_PATH="$tmp/state" \
XDG_CONFIG_HOME="$tmp/config" HOME="$tmp" \
    pulseaudio -n -F "$tmp/server.pa" --daemonize=no --system=no --use-pid-file=no \
    --exit-idle-time=-1 --realtime=no --high-priority=no --disallow-exit=yes \
    --log-target=stderr --log-level=error 2>"$tmp/pulseaudio.log" &
pulse=$!

PULSE_SERVER="unix:$tmp/native"
# The client's cookie would otherwise be made in the user's home folder.
PULSE_COOKIE="$tmp/cookie"
TARVION_PULSE_DIR="$tmp"
# Its process, for tests of a server that hangs.
TARVION_PULSE_PID="$pulse"
export PULSE_SERVER PULSE_COOKIE TARVION_PULSE_DIR TARVION_PULSE_PID

tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$pulse" 2>/dev/null; then
        echo "with-pulse: the sound server did not start" >&2
        cat "$tmp/pulseaudio.log" >&2
        exit 1
    fi
    sleep 0.05
done

# A null sink works in blocks as long as the shortest latency any of its
# clients asks for, 2 s when none asks, and its monitor hands out nothing
# before the block in progress is through: a recording of the monitor would
# begin with up to 2 s of nothing. A sound card plays in small periods all
# the time; a quiet low-latency listener on the monitor, and a restart of
# the sink so that its next block is already a small one, make the null sink
# do the same.
parec --latency-msec=20 -d tarvion_test.monitor >/dev/null 2>&1 &
keeper=$!
tries=0
until pactl list short source-outputs | grep -q .; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then
        echo "with-pulse: the monitor's listener did not start" >&2
        exit 1
    fi
    sleep 0.05
done
pactl suspend-sink tarvion_test 1
pactl suspend-sink tarvion_test 0

status=0
"$@" || status=$?
exit "$status"
