#!/bin/sh
# The command line as a script uses it, with real runs of the program:
# - --help and --version answer on standard output without a display;
#   refused --stop-after and --format values say why on standard error;
# - --stop-after=3 writes a three-second video, prints its path and ends
#   with status 0; with imagesParSeconde=30, --stop-after=4 writes all 120
#   frames at 30 per second; the encoder's environment carries its memory
#   settings beside the user's; with decompte=2, --stop-after=2 still writes
#   a two-second video, and one stopped during its countdown ends with
#   status 1 and leaves no file; a run that cannot record ends with status 1
#   and says why on standard error (no encoder, no folder, another instance
#   on the port);
# - no prompt and no message box stop a scripted run: not on a machine where
#   the program never ran, nor for a damaged settings file or --verbose;
# - a configuration folder nothing can be written in: the run records and
#   says so once on standard error;
# - no run makes the toolkit complain on standard error (Gtk-CRITICAL), nor
#   does the window at the least size it asks a window manager for;
# - an encoder that never connects is ended with everything it started
#   after 10 s, and so is one still starting when SIGTERM comes; one stopped
#   mid-recording is ended once its time to complete the file is over; a run
#   stopped before its encoder connects ends with status 1.
#   usage: command_line_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
# A failed case may leave an encoder wrapper behind: it goes with the test.
trap 'for f in "$tmp"/*.pid; do [ -f "$f" ] && kill -9 "$(cat "$f")" 2>/dev/null; done; chattr -i "$tmp/config" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; for f in out err; do [ -f "$tmp/$f" ] && sed "s/^/$f: /" "$tmp/$f"; done; exit 1; }

# Runs the program; its status in $status, its streams in $tmp/out, $tmp/err.
run() {
    XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 60 "$program" "$@" >"$tmp/out" 2>"$tmp/err"
    status=$?
}
# The same, where no Tarvion serves the toggle channel.
run_alone() {
    mkdir -p -m 700 "$tmp/run-alone"
    XDG_RUNTIME_DIR="$tmp/run-alone" XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 60 \
        "$program" "$@" >"$tmp/out" 2>"$tmp/err"
    status=$?
}
expect() {  # status [text expected on standard error]
    [ "$status" -eq "$1" ] || fail "status $status instead of $1"
    # The toolkit's complaints about how the window is built.
    ! grep -q -- '-CRITICAL' "$tmp/err" || fail "the toolkit complained on standard error"
    [ $# -lt 2 ] || grep -qF -- "$2" "$tmp/err" || fail "no \"$2\" on standard error"
}

if [ -z "${COMMAND_LINE_TEST_SCREEN:-}" ]; then
    # Without a display: what the program answers before the toolkit starts.
    unset DISPLAY WAYLAND_DISPLAY
    run --help
    expect 0
    for option in --start-recording --stop-after --format --toggle-recording --toggle-pause --version --verbose --window; do
        grep -q -- "$option" "$tmp/out" || fail "no $option in the help"
    done
    [ ! -s "$tmp/err" ] || fail "the help wrote on standard error"
    run --version
    expect 0
    grep -q '^Tarvion [0-9]' "$tmp/out" || fail "no version"
    for value in 0 -1 4294968 2147484; do
        run --stop-after="$value"
        expect 2 "--stop-after=$value is refused"
        [ ! -s "$tmp/out" ] || fail "standard output for --stop-after=$value"
    done
    # An unknown format, whatever else is asked, names the formats there are.
    for value in avi MP4 "" "gif mp4"; do
        run --stop-after=3 --format="$value"
        expect 2 "--format=$value is refused: it takes one of mp4, mkv, webm, gif."
        [ ! -s "$tmp/out" ] || fail "standard output for --format=$value"
        [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "not one line for --format=$value"
    done
    # A window id that cannot be read needs no display to be refused.
    for value in 12abc 0x 0; do
        run --window="$value"
        expect 2 "--window=$value is refused"
        [ ! -s "$tmp/out" ] || fail "standard output for --window=$value"
    done
    # A request to the running Tarvion stands alone: beside another request
    # or an option of a run of its own it would leave that undone.
    for options in "--toggle-recording --start-recording" "--toggle-pause --toggle-recording" \
        "--save-replay --format=gif" "--toggle-recording --window=0x1" \
        "--save-replay --replay" "--toggle-pause --stop-after=5"; do
        # shellcheck disable=SC2086
        run_alone $options
        expect 2 "is refused beside"
        [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "not one line for $options"
        [ ! -s "$tmp/out" ] || fail "standard output for $options"
    done
    echo "answered without a display"
    # The rest on one virtual screen.
    COMMAND_LINE_TEST_SCREEN=1 exec "$here/scripts/with-xvfb.sh" sh "$0" "$@"
fi

settings() {  # encoder folder [more lines]
    mkdir -p "$tmp/config"
    port=$(shuf -i 20000-60000 -n 1)
    printf 'langue=58\ncmdFFMPEG=%s\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\n%s\n' \
        "$1" "$port" "$2" "${3:-}" >"$tmp/config/wxTarvion.ini"
}
videos() { ls "$1" 2>/dev/null | grep -c '\.mp4$'; }
# Whether a process has ended (a zombie waiting for its parent has).
ended() { ! ps -o stat= -p "$1" 2>/dev/null | grep -qv '^Z'; }
. "$here/tests/wait_for.sh"
listening() { grep -qi ":$(printf '%04X' "$1") 00000000:0000 0A" /proc/net/tcp; }

# Beside one of the toolkit's own options the command line is read once the
# toolkit has started, and answered the same: a request is sent and the
# program ends, starting no window; a refused combination starts nothing.
mkdir -p "$tmp/videos"
settings /usr/bin/ffmpeg "$tmp/videos"
run_alone --toggle-pause --display="$DISPLAY"
expect 1 "Tarvion is not running"
run_alone --toggle-recording --display="$DISPLAY" --stop-after=1
expect 2 "--toggle-recording is refused beside --stop-after"
[ "$(videos "$tmp/videos")" -eq 0 ] || fail "a refused command line recorded"
echo "requests answered beside the toolkit's options"

# A recording: the video lasts as asked, and its path is the only output.
mkdir -p "$tmp/videos"
settings /usr/bin/ffmpeg "$tmp/videos"
run --start-recording --stop-after=3
expect 0
[ "$(videos "$tmp/videos")" -eq 1 ] || fail "$(videos "$tmp/videos") videos"
video=$(ls "$tmp/videos"/Video*.mp4)
[ "$(cat "$tmp/out")" = "$video" ] || fail "standard output is not the video's path"
! grep -q 'Error' "$tmp/err" || fail "an error after a recording"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
awk -v d="$duration" 'BEGIN { exit !(d >= 2.9 && d <= 3.3) }' || fail "duration $duration"
echo "recorded $duration s"

# A rate from the settings: 30 frames per second for 4 s is every one of
# 120 frames, in a video that says 30 frames per second.
rm -f "$tmp/videos"/*.mp4
settings /usr/bin/ffmpeg "$tmp/videos" "imagesParSeconde=30"
run --stop-after=4
expect 0
video=$(cat "$tmp/out")
rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$video")
[ "$rate" = "30/1" ] || fail "frame rate $rate instead of 30/1"
frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
    -of csv=p=0 "$video")
awk -v n="$frames" 'BEGIN { exit !(n >= 117 && n <= 129) }' || fail "$frames frames at 30 fps"
echo "recorded $frames frames at $rate fps"

# A countdown first: --stop-after counts from the first frame, so the video
# lasts as asked and the run takes the countdown longer.
rm -f "$tmp/videos"/*.mp4
settings /usr/bin/ffmpeg "$tmp/videos" "decompte=2"
started=$(date +%s.%N)
run --stop-after=2
expect 0
took=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
video=$(cat "$tmp/out")
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
awk -v d="$duration" 'BEGIN { exit !(d >= 1.9 && d <= 2.3) }' || fail "duration $duration after a countdown"
awk -v t="$took" 'BEGIN { exit !(t >= 4) }' || fail "the run took $took s with a 2 s countdown"
echo "recorded $duration s after a countdown, in $took s"

# Stopped during its countdown (here by the toggle channel): nothing was
# launched, no file is left, and the run ends with status 1.
mkdir -p "$tmp/counting" && mkdir -m 0700 "$tmp/run-countdown"
settings /usr/bin/ffmpeg "$tmp/counting" "decompte=10"
XDG_RUNTIME_DIR="$tmp/run-countdown" XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 60 \
    "$program" --stop-after=5 >"$tmp/out" 2>"$tmp/err" &
pid=$!
counting() { [ -n "$(xdotool search --all --name '^Countdown$' 2>/dev/null)" ]; }
wait_for 30 counting || fail "no countdown on the screen"
XDG_RUNTIME_DIR="$tmp/run-countdown" "$program" --toggle-recording >/dev/null 2>&1 ||
    fail "the toggle did not reach the run"
wait "$pid"
status=$?
expect 1
[ -z "$(ls -A "$tmp/counting")" ] || fail "files left by a countdown stopped: $(ls "$tmp/counting")"
! grep -q 'Error' "$tmp/err" || fail "an error for a countdown stopped"
echo "a run stopped during its countdown ends, leaving nothing"

# The encoder is launched with the memory settings that keep its frames'
# packets in the heap, joined to the user's own GLIBC_TUNABLES, whose value
# for the same setting wins: what a wrapper finds in its environment as it
# starts, before it runs the real encoder. (Not /proc/PID/environ: the C
# library cuts the variable's original bytes apart as it reads them, and
# keeps the whole value in a copy.)
printf '#!/bin/sh\nenv >"%s/encoder.env"\nexec /usr/bin/ffmpeg "$@"\n' "$tmp" >"$tmp/env-ffmpeg"
chmod +x "$tmp/env-ffmpeg"
rm -f "$tmp/videos"/*.mp4
settings "$tmp/env-ffmpeg" "$tmp/videos"
export GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1048576:glibc.malloc.arena_max=4
run --stop-after=1
unset GLIBC_TUNABLES
expect 0
tunables=$(sed -n 's/^GLIBC_TUNABLES=//p' "$tmp/encoder.env")
[ "$tunables" = "glibc.malloc.mmap_threshold=1048576:glibc.malloc.arena_max=4:glibc.malloc.trim_threshold=134217728" ] ||
    fail "the encoder's GLIBC_TUNABLES: $tunables"
echo "the encoder's memory settings: $tunables"

# Runs that cannot record: status 1, the reason on standard error, no file.
mkdir -p "$tmp/empty"
settings "$tmp/no/ffmpeg" "$tmp/empty"
run --stop-after=1
expect 1 "The encoder $tmp/no/ffmpeg cannot be started: No such file or directory"
! grep -q "Execution of command" "$tmp/err" || fail "the toolkit's line with the whole command"
settings /usr/bin/ffmpeg "$tmp/no/folder"
run --stop-after=1
expect 1 "does not exist"
[ ! -s "$tmp/out" ] && [ "$(videos "$tmp/empty")" -eq 0 ] || fail "output without a recording"

# Another instance on the port.
settings /usr/bin/ffmpeg "$tmp/empty"
XDG_CONFIG_HOME="$tmp/config" "$program" >/dev/null 2>&1 &
first=$!
wait_for 30 listening "$port" || fail "the first instance does not listen"
run --stop-after=2
kill "$first"
wait "$first"
expect 1 "port $port cannot be opened"
[ "$(videos "$tmp/empty")" -eq 0 ] || fail "a video beside another instance"
echo "failures said"

# A machine where the program never ran: no prompt, the defaults, and no
# answer stored that nobody gave. The default port may be taken by a test
# running beside this one: then the run is tried again.
mkdir -p "$tmp/fresh"
for try in 1 2 3 4 5; do
    env -u XDG_CONFIG_HOME HOME="$tmp/fresh" LANG=C.UTF-8 timeout 60 "$program" --stop-after=1 \
        >"$tmp/out" 2>"$tmp/err"
    status=$?
    grep -q "cannot be opened" "$tmp/err" || break
    sleep 2
done
expect 0
case "$(cat "$tmp/out")" in "$tmp/fresh/"*Video*.mp4) ;; *) fail "no video in the home folder" ;; esac
if [ -f "$tmp/fresh/.config/wxTarvion.ini" ]; then
    ! grep -Eq '^(langue|cmdFFMPEG|indPort|RepertoireVideo)=' "$tmp/fresh/.config/wxTarvion.ini" ||
        fail "a first-start answer was stored"
fi

# What would show in a message box before the window goes to standard error.
settings /usr/bin/ffmpeg "$tmp/videos" "hauteurVideo=240"
run --verbose --stop-after=1
expect 0 "appears more than once"
grep -q "using catalog" "$tmp/err" || fail "no catalog line on standard error"
echo "no prompt, no message box"

# Encoders that never connect: a wrapper that ignores SIGTERM and starts a
# child, whose process ids it writes down.
never() {  # script [trap]
    printf '#!/bin/sh\n%s\necho $$ >"%s/wrapper.pid"\nsleep 300 &\necho $! >"%s/child.pid"\nwait\n' \
        "${2:-}" "$tmp" "$tmp" >"$1"
    chmod +x "$1"
    rm -f "$tmp/wrapper.pid" "$tmp/child.pid"
}
tree_ended() { ended "$(cat "$tmp/wrapper.pid")" && ended "$(cat "$tmp/child.pid")"; }

never "$tmp/stubborn" "trap '' TERM"
settings "$tmp/stubborn" "$tmp/empty"
started=$(date +%s)
run --stop-after=2
took=$(( $(date +%s) - started ))
expect 1 "did not connect to Tarvion within 10 seconds"
[ "$took" -ge 10 ] || fail "given up after $took s"
wait_for 10 tree_ended || fail "the encoder's processes still run"
echo "an encoder that never connects ended after $took s"

never "$tmp/waiting"
settings "$tmp/waiting" "$tmp/empty"
XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 "$program" --stop-after=30 >"$tmp/out" 2>"$tmp/err" &
pid=$!
wait_for 30 test -s "$tmp/child.pid" || fail "the encoder did not start"
kill -TERM "$pid"
wait "$pid"
status=$?
expect 143
wait_for 10 tree_ended || fail "the encoder's processes still run after SIGTERM"

# A --stop-after run whose recording is stopped before its encoder connects
# (here by the toggle channel; the desktop ending its share does the same)
# ends at once with status 1, rather than waiting for a recording that will
# never come.
never "$tmp/waiting"
settings "$tmp/waiting" "$tmp/empty"
mkdir -p -m 0700 "$tmp/run"
XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 60 "$program" \
    --stop-after=30 >"$tmp/out" 2>"$tmp/err" &
pid=$!
wait_for 30 test -s "$tmp/child.pid" || fail "the encoder did not start"
XDG_RUNTIME_DIR="$tmp/run" "$program" --toggle-recording >/dev/null 2>&1 || fail "the toggle did not reach the run"
wait "$pid"
status=$?
expect 1
[ ! -s "$tmp/out" ] || fail "a video's path for a recording stopped before it started"
wait_for 10 tree_ended || fail "the encoder's processes still run after the stop"
echo "a run stopped before its encoder connected ends"

# An encoder stopped (SIGSTOP) once it records never completes its file:
# after Stop it gets ten seconds and a tenth of the recording, then it is
# ended, one line says so, and the run fails.
mkdir -p "$tmp/stopped"
printf '#!/bin/sh\necho $$ >"%s/encoder.pid"\nexec /usr/bin/ffmpeg "$@"\n' "$tmp" >"$tmp/stopped-ffmpeg"
chmod +x "$tmp/stopped-ffmpeg"
settings "$tmp/stopped-ffmpeg" "$tmp/stopped"
rm -f "$tmp/encoder.pid"
XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 90 "$program" --stop-after=4 >"$tmp/out" 2>"$tmp/err" &
pid=$!
recording() { [ -n "$(find "$tmp/stopped" -name '*.mp4' -size +2k)" ]; }
wait_for 30 recording || fail "no recording before SIGSTOP"
encoder=$(cat "$tmp/encoder.pid")
kill -STOP "$encoder"
wait "$pid"
status=$?
expect 1 "within 11 seconds of Stop: it was ended"
[ "$(grep -c 'did not complete' "$tmp/err")" -eq 1 ] || fail "not one line for the stopped encoder"
[ ! -s "$tmp/out" ] || fail "a video's path after the encoder was ended"
wait_for 10 ended "$encoder" || fail "the stopped encoder still runs"
echo "a stopped encoder is ended after its bound"

# SIGTERM during a recording stops it as Stop does: the video is complete.
settings /usr/bin/ffmpeg "$tmp/term"
mkdir -p "$tmp/term"
XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 "$program" --start-recording >"$tmp/out" 2>"$tmp/err" &
pid=$!
has_frames() { [ -n "$(find "$tmp/term" -name '*.mp4' -size +2k)" ]; }
wait_for 30 has_frames || fail "no recording before SIGTERM"
kill -TERM "$pid"
wait "$pid"
status=$?
expect 143
probe() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/term"/Video*.mp4 2>/dev/null | grep -q '^[0-9]'; }
wait_for 30 probe || fail "no complete video after SIGTERM"
echo "SIGTERM ends the encoder or its recording"

# A configuration folder nothing can be written in (immutable, which holds
# for root too): the run records, and says once that its settings stay in
# memory.
settings /usr/bin/ffmpeg "$tmp/videos"
if chattr +i "$tmp/config" 2>/dev/null; then
    run --stop-after=1
    chattr -i "$tmp/config"
    expect 0 "Warning: Your settings cannot be saved in $tmp/config/wxTarvion.ini"
    [ "$(grep -c 'settings cannot be saved' "$tmp/err")" -eq 1 ] || fail "not said once"
    echo "a read-only configuration folder said once"
fi

# The window at the least size it asks a window manager for (a manager may
# give it that from the start) leaves its log pane the room its scroll bar
# needs: the toolkit does not complain.
settings /usr/bin/ffmpeg "$tmp/videos"
XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 "$program" >"$tmp/out" 2>"$tmp/err" &
pid=$!
window() { xdotool search --all --pid "$pid" --name 'Record your screen' 2>/dev/null | head -1; }
has_window() { [ -n "$(window)" ]; }
wait_for 30 has_window || fail "no window"
least=$(xprop -id "$(window)" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
[ -n "$least" ] || least="1 1"
# shellcheck disable=SC2086
xdotool windowsize "$(window)" $least
# The toolkit lays the window out at its next frame: a complaint would come
# within moments.
wait_for 5 grep -q -- '-CRITICAL' "$tmp/err" && fail "the toolkit complained about the window at $least"
kill -TERM "$pid"
wait "$pid"
status=$?
expect 143
echo "the window at its least size"
echo "ok"
