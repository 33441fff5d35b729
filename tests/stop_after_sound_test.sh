#!/bin/sh
# --stop-after with sound, as a script runs it, on a virtual screen with a
# private sound server:
# - the video lasts the time asked for within a frame, and the sound as long
#   as the picture (frame 0 comes before the encoder connects, and the
#   frames since are sent at once: the time still counts from frame 0);
# - an encoder that stops reading before the end leaves frames out: standard
#   error says how many, the run still prints the path and ends with 0, and
#   the sound ends with the last frame written.
#   usage: stop_after_sound_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${STOP_AFTER_SOUND_SERVERS:-}" ]; then
    STOP_AFTER_SOUND_SERVERS=1 exec "$here/scripts/with-pulse.sh" "$here/scripts/with-xvfb.sh" \
        sh "$0" "$@"
fi
tmp=$(mktemp -d)
trap '[ -f "$tmp/encoder.pid" ] && kill -CONT "$(cat "$tmp/encoder.pid")" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; for f in out err; do [ -f "$tmp/$f" ] && sed "s/^/$f: /" "$tmp/$f"; done; exit 1; }
. "$here/tests/wait_for.sh"

settings() {  # encoder folder
    mkdir -p "$tmp/config" "$2"
    port=$(shuf -i 20000-60000 -n 1)
    printf 'langue=58\ncmdFFMPEG=%s\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\nenregistrerSon=1\nsourceSon=\n' \
        "$1" "$port" "$2" >"$tmp/config/wxTarvion.ini"
}
duration() {  # file stream
    ffprobe -v error -select_streams "$2" -show_entries stream=duration -of csv=p=0 "$1"
}
# Where a stream ends as a player reads the file: the picture starts two
# frames late (the encoder's B-frames), the sound does not.
end_of() {  # file stream
    ffprobe -v error -select_streams "$2" -show_entries stream=start_time,duration -of csv=p=0 "$1" |
        awk -F, '{ print $1 + $2 }'
}
near() {  # value expected tolerance
    awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit !(d <= t) }'
}

# The length asked for: within a frame (50 ms), and a little more for a
# timer that fires late on a busy machine.
settings /usr/bin/ffmpeg "$tmp/videos"
XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 60 "$program" --stop-after=4 >"$tmp/out" 2>"$tmp/err"
status=$?
[ "$status" -eq 0 ] || fail "status $status"
video=$(cat "$tmp/out")
[ -f "$video" ] || fail "no video at \"$video\""
picture=$(duration "$video" v:0)
picture_end=$(end_of "$video" v:0)
sound_end=$(end_of "$video" a:0)
echo "--stop-after=4 with sound: picture $picture s; the picture ends at $picture_end s, the sound at $sound_end s"
near "$picture" 4 0.08 || fail "the picture lasts $picture s"
near "$sound_end" "$picture_end" 0.06 || fail "the sound ends at $sound_end s, the picture at $picture_end s"

# An encoder that stops reading after a second or two and is let go only
# once the stream gave up on it: the frames it missed are told on standard
# error, with the video's path on standard output and status 0.
cat >"$tmp/stalling" <<SH
#!/bin/sh
echo \$\$ >"$tmp/encoder.pid"
exec /usr/bin/ffmpeg "\$@"
SH
chmod +x "$tmp/stalling"
settings "$tmp/stalling" "$tmp/stalled"
XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 60 "$program" --stop-after=8 >"$tmp/out" 2>"$tmp/err" &
pid=$!
has_frames() { [ -n "$(find "$tmp/stalled" -name '*.mp4' -size +2k)" ]; }
wait_for 30 has_frames || fail "no recording"
encoder=$(cat "$tmp/encoder.pid")
kill -STOP "$encoder"
# The program closes its end of a connection once what it owes could not be
# sent in time: its end then waits for the stopped encoder (FIN_WAIT1 with
# data still queued, FIN_WAIT2 without), or the encoder's end has seen the
# close (CLOSE_WAIT).
port_hex=$(printf '%04X' "$port")
closed() { grep -Eq ":$port_hex [0-9A-F]{8}:[0-9A-F]{4} 0[45] |:$port_hex 08 " /proc/net/tcp; }
wait_for 30 closed || fail "the stream was not closed"
kill -CONT "$encoder"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "status $status"
video=$(cat "$tmp/out")
[ -f "$video" ] || fail "no video at \"$video\""
frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
    -of csv=p=0 "$video")
told=$(sed -n 's/.* \([0-9][0-9]*\) frames could not be sent in time: the video is .*/\1/p' "$tmp/err")
echo "stalled encoder: $frames frames in the file, $told told as left out"
[ -n "$told" ] || fail "no count of the frames left out on standard error"
# Eight seconds at 20 frames per second were asked for; a timer late on a
# busy machine may ask for one or two more.
near "$((frames + told))" 161 2 || fail "$frames in the file and $told left out make no 160"
# The sound ends where the last frame written does, not where the frames
# owed at the stop would have.
picture_end=$(end_of "$video" v:0)
sound_end=$(end_of "$video" a:0)
echo "stalled encoder: the picture ends at $picture_end s, the sound at $sound_end s"
near "$sound_end" "$picture_end" 0.06 || fail "the sound ends at $sound_end s, the picture at $picture_end s"
echo "ok"
