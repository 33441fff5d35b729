#!/usr/bin/python3
# Toggle channel peers that misbehave, for toggle_channel_test.sh. Each
# writes the file READY once it is in place, then stays until it is killed.
#   toggle_clients.py hold PATH COUNT READY
#       COUNT clients connect and each writes the first byte of a request
#       and no more, but the first, which drips 62 more bytes of a line
#       too long to be a request, one every 0.9 s: nearly a minute.
#   toggle_clients.py deaf PATH READY
#       listens at PATH and never accepts, its queue filled by clients of
#       its own: a program that holds the socket but never answers.
import socket
import sys
import threading
import time

DRIP = b"toggle-pause" + b" " * 51


def ready(path):
    with open(path, "w") as f:
        f.write("ready\n")


def hold(path, count, ready_file):
    def connect():
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.connect(path)
        client.send(DRIP[:1])
        clients.append(client)

    def drip(client):
        for byte in DRIP[1:]:
            time.sleep(0.9)
            try:
                client.send(bytes([byte]))
            except OSError:
                break  # cut short by the instance

    clients = []
    connect()
    threading.Thread(target=drip, args=(clients[0],), daemon=True).start()
    # The others connect side by side: a listener with a short queue that
    # reads one client at a time keeps them waiting, and ready is written
    # all the same after a while.
    others = [threading.Thread(target=connect, daemon=True) for _ in range(count - 1)]
    for thread in others:
        thread.start()
    for thread in others:
        thread.join(timeout=0.1)
    ready(ready_file)
    while True:
        time.sleep(60)


def deaf(path, ready_file):
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(0)
    queued = []
    while True:
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.setblocking(False)
        try:
            client.connect(path)
        except BlockingIOError:
            client.close()
            break
        queued.append(client)
    ready(ready_file)
    while True:
        time.sleep(60)


if __name__ == "__main__":
    if sys.argv[1] == "hold":
        hold(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        deaf(sys.argv[2], sys.argv[3])
