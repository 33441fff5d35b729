#!/bin/sh
# Each video format as a script records it, on a virtual screen painted one
# colour, with a private sound server playing a tone into its sink:
# - --stop-after=3 --format=F, with sound asked for, writes Video<time>.F,
#   prints its path and ends with status 0: the codecs ffprobe reads, about
#   3 s of it, the screen's colour in its picture and the tone in its sound
#   (a GIF has none, and no recording of it is left behind);
# - formatVideo=F in the settings file does the same without the option,
#   and --format leaves the file's key as it is;
# - an unknown formatVideo records an MP4, with one line on standard error;
# - the program killed (SIGKILL) mid-recording: its encoder still completes
#   what it was writing, so an MP4 and an MKV play up to the moment of the
#   kill, and a GIF's recording stays, playable, in its private folder.
#   usage: formats_test.sh path/to/tarvion
set -u
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${FORMATS_TEST_SERVERS:-}" ]; then
    FORMATS_TEST_SERVERS=1 exec "$here/scripts/with-pulse.sh" "$here/scripts/with-xvfb.sh" \
        sh "$0" "$@"
fi
tmp=$(mktemp -d)
tone=""
cleanup() {
    [ -n "$tone" ] && kill "$tone" 2>/dev/null
    # An encoder left by a killed run goes with the test.
    [ -f "$tmp/encoder.pid" ] && kill -KILL "$(cat "$tmp/encoder.pid")" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in out err; do [ -f "$tmp/$f" ] && sed "s/^/$f: /" "$tmp/$f"; done; exit 1; }
. "$here/tests/wait_for.sh"

# The screen's colour where the program records: nothing but the root window
# lies there.
xsetroot -solid '#3070c0'
red=48 green=112 blue=192

settings() {  # folder [more lines]
    mkdir -p "$tmp/config" "$1"
    port=$(shuf -i 20000-60000 -n 1)
    printf 'langue=58\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=%s\nRepertoireVideo=%s/\nlargeurVideo=320\nhauteurVideo=240\nenregistrerSon=1\nsourceSon=\n%s\n' \
        "$port" "$1" "${2:-}" >"$tmp/config/wxTarvion.ini"
}
run() {
    XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 timeout 90 "$program" "$@" >"$tmp/out" 2>"$tmp/err"
    status=$?
}
probe() {  # file stream entry
    ffprobe -v error -select_streams "$2" -show_entries "$3" -of csv=p=0 "$1" | head -1
}
# The middle pixel of the frame at 1.5 s, as "r g b".
pixel() {
    ffmpeg -v error -nostdin -ss 1.5 -i "$1" -frames:v 1 -vf 'format=rgb24,crop=1:1:160:120' -f rawvideo \
        -pix_fmt rgb24 - | od -An -tu1 | tr -s ' ' | sed 's/^ //'
}
near_colour() {  # "r g b"
    echo "$1" | awk -v r="$red" -v g="$green" -v b="$blue" \
        '{ d = 0; split(r " " g " " b, e, " "); for (i = 1; i <= 3; i++) { x = $i - e[i]; if (x < 0) x = -x; if (x > d) d = x } exit !(NF == 3 && d <= 24) }'
}
between() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }
mean_volume() {
    ffmpeg -nostdin -v info -ss 0.5 -i "$1" -map 0:a:0 -af volumedetect -f null - 2>&1 |
        sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB.*/\1/p'
}

ffmpeg -nostdin -v error -f lavfi -i 'aevalsrc=0.3*sin(2*PI*440*t):s=48000:c=stereo' \
    -f pulse -device tarvion_test -buffer_duration 50 tone &
tone=$!

# Each format through --stop-after, and the same format from the file.
for case in "mp4 h264 aac" "mkv h264 aac" "webm vp9 opus" "gif gif -"; do
    # shellcheck disable=SC2086 # the case's words
    set -- $case
    format=$1 video=$2 sound=$3
    for how in option file; do
        folder="$tmp/$format-$how"
        if [ "$how" = option ]; then
            settings "$folder" "formatVideo=mp4"
            run --stop-after=3 --format="$format"
        else
            settings "$folder" "formatVideo=$format"
            run --stop-after=3
        fi
        [ "$status" -eq 0 ] || fail "$format ($how): status $status"
        path=$(cat "$tmp/out")
        case "$path" in "$folder"/Video*."$format") ;; *) fail "$format ($how): the path \"$path\"" ;; esac
        [ -f "$path" ] || fail "$format ($how): no file at $path"
        [ "$(ls -A "$folder")" = "$(basename "$path")" ] || fail "$format ($how): more in the folder: $(ls -A "$folder")"
        [ "$(probe "$path" v:0 stream=codec_name)" = "$video" ] || fail "$format ($how): the picture is $(probe "$path" v:0 stream=codec_name)"
        got=$(probe "$path" a:0 stream=codec_name)
        [ "${got:--}" = "$sound" ] || fail "$format ($how): the sound is \"$got\""
        duration=$(probe "$path" v:0 format=duration)
        between "$duration" 2.85 3.3 || fail "$format ($how): $duration s"
        colour=$(pixel "$path")
        near_colour "$colour" || fail "$format ($how): the screen's colour comes back as $colour"
        if [ "$sound" != - ]; then
            volume=$(mean_volume "$path")
            between "$volume" -30 0 || fail "$format ($how): the tone at $volume dB"
        fi
        [ "$how" = file ] || grep -q '^formatVideo=mp4$' "$tmp/config/wxTarvion.ini" ||
            fail "--format=$format changed the settings file"
        ! grep -q 'Error' "$tmp/err" || fail "$format ($how): an error"
        streams=$video
        [ "$sound" = - ] || streams="$video and $sound"
        echo "$format ($how): $streams, $duration s, colour $colour${volume:+, the tone at $volume dB}"
        volume=""
    done
done

# An unknown format in the file: an MP4, and one line that says so.
settings "$tmp/unknown" "formatVideo=avi"
run --stop-after=2
[ "$status" -eq 0 ] || fail "unknown format: status $status"
case "$(cat "$tmp/out")" in *.mp4) ;; *) fail "unknown format: $(cat "$tmp/out")" ;; esac
[ "$(grep -c 'formatVideo' "$tmp/err")" -eq 1 ] || fail "not one line for the unknown format"
grep -qF 'The value "avi" of formatVideo' "$tmp/err" || fail "the line does not name the value"
echo "an unknown format in the file records an MP4"

# The program killed mid-recording: its encoder, in a process group of its
# own, sees its connections close and completes the file. The encoder is
# the real one behind a script that tells its process.
printf '#!/bin/sh\necho $$ >"%s/encoder.pid"\nexec /usr/bin/ffmpeg "$@"\n' "$tmp" >"$tmp/ffmpeg"
chmod +x "$tmp/ffmpeg"
# Whether a process has ended (a zombie waiting for its parent has).
ended() { ! ps -o stat= -p "$1" 2>/dev/null | grep -qv '^Z'; }
for format in mp4 mkv gif; do
    folder="$tmp/killed-$format"
    settings "$folder" "formatVideo=$format"
    sed -i "s|^cmdFFMPEG=.*|cmdFFMPEG=$tmp/ffmpeg|" "$tmp/config/wxTarvion.ini"
    rm -f "$tmp/encoder.pid"
    XDG_CONFIG_HOME="$tmp/config" LANG=C.UTF-8 "$program" --start-recording >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    recording() { [ -n "$(find "$folder" -name 'Video*' -size +4k)" ]; }
    wait_for 30 recording || fail "$format: nothing recorded before the kill"
    started=$(date +%s.%N)
    sleep 3
    killed=$(date +%s.%N)
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    wait_for 30 ended "$(cat "$tmp/encoder.pid")" || fail "$format: the encoder did not end"
    rm -f "$tmp/encoder.pid"
    file=$(find "$folder" -name 'Video*' -size +4k | head -1)
    frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
        -of csv=p=0 "$file")
    # What was streamed before the kill: from when the file first held
    # frames (a second or so in) to the kill.
    least=$(echo "$killed $started" | awk '{ print int(($1 - $2) * 20) }')
    if [ "$format" = gif ]; then
        case "$file" in "$folder"/.tarvion-*/Video*.mp4) ;; *) fail "gif: the recording is at $file" ;; esac
        [ "$(stat -c %a "$(dirname "$file")")" = 700 ] || fail "gif: its folder is open to others"
    fi
    [ "$frames" -ge "$least" ] || fail "$format: $frames frames after the kill, at least $least streamed"
    echo "$format killed after $least frames or more: $frames frames in $file"
done
echo "ok"
