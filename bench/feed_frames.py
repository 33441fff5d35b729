#!/usr/bin/env python3
"""Feeds an encoder raw frames over loopback TCP as Tarvion does: it listens,
the encoder connects (and connects again for the sound when there is any),
and every frame is sent whole at its due time, one frame period after the
last, from a file of raw frames played forwards then backwards (no cut where
it loops). A frame that cannot go out at its time is sent late, and frames
more than two seconds behind are given up, as Tarvion's stream does; sending
ends after the recording's seconds, with the frames still owed given up to
two seconds more, as a Stop does.

With --sound, the second connection (taken while the frames flow) gets 48 kHz stereo s16le (a quiet tone)
in 20 ms pieces paced by the clock, on a thread of its own.

Prints one line when listening ("listening"), and one at the end:
  sent N due D given_up G lag_end L lag_max M
(L and M in seconds: how late the last frame went out and the worst).
  usage: feed_frames.py --port P --frames FILE --size WxH --rate R
                        --seconds S [--sound]
"""
import argparse
import math
import mmap
import socket
import struct
import sys
import threading
import time


def sound_loop(listener, stop):
    # The encoder opens its sound input only once it has studied the first
    # frames: the frames flow meanwhile.
    try:
        conn, _ = listener.accept()
    except OSError:
        return
    rate = 48000
    piece = rate // 50
    # One piece of a 440 Hz tone at a low level; 48000 / 440 is not whole,
    # which does not matter to an encoder's read side.
    samples = [int(3000 * math.sin(2 * math.pi * 440 * n / rate)) for n in range(piece)]
    data = b"".join(struct.pack("<hh", s, s) for s in samples)
    start = time.monotonic()
    sent = 0
    try:
        while not stop.is_set():
            due = start + sent / 50
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            conn.sendall(data)
            sent += 1
    except OSError:
        pass
    conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--frames", required=True)
    parser.add_argument("--size", required=True)
    parser.add_argument("--rate", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--sound", action="store_true")
    args = parser.parse_args()

    width, height = (int(v) for v in args.size.split("x"))
    frame_bytes = width * height * 3 // 2
    with open(args.frames, "rb") as f:
        pictures = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    count = len(pictures) // frame_bytes
    if count < 1:
        sys.exit("feed_frames: no whole frame in " + args.frames)
    view = memoryview(pictures)
    # Forwards, then backwards without repeating the ends.
    order = list(range(count)) + list(range(count - 2, 0, -1))

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(2)
    print("listening", flush=True)
    listener.settimeout(30)
    frames, _ = listener.accept()
    # A whole frame in the send buffer where the system allows it.
    frames.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, frame_bytes)
    stop = threading.Event()
    sound_thread = None
    if args.sound:
        sound_thread = threading.Thread(target=sound_loop, args=(listener, stop), daemon=True)
        sound_thread.start()

    rate = args.rate
    due_total = int(round(args.seconds * rate))
    start = time.monotonic()
    sent = given_up = 0
    lag = lag_max = 0.0
    index = 0
    while index < due_total:
        now = time.monotonic()
        if now > start + args.seconds + 2:
            given_up += due_total - index
            break
        owed = int((now - start) * rate)
        if index < owed - 2 * rate:
            skipped = owed - 2 * rate - index
            given_up += skipped
            index += skipped
            continue
        due = start + index / rate
        if now < due:
            time.sleep(due - now)
        lag = max(0.0, now - due)
        lag_max = max(lag_max, lag)
        number = order[index % len(order)]
        try:
            frames.sendall(view[number * frame_bytes:(number + 1) * frame_bytes])
        except OSError:
            given_up += due_total - index
            break
        sent += 1
        index += 1
    stop.set()
    if sound_thread:
        sound_thread.join()
    frames.close()
    print("sent %d due %d given_up %d lag_end %.2f lag_max %.2f"
          % (sent, due_total, given_up, lag, lag_max), flush=True)


if __name__ == "__main__":
    main()
