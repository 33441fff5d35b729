#!/usr/bin/python3
# Toggle channel peers that misbehave, for toggle_channel_test.sh. Each
# writes the file READY once it is in place, then stays until it is killed.
#   toggle_clients.py hold PATH COUNT READY
#       COUNT clients connect and each writes the first byte of a request
#       and no more, but the first, which drips the rest of the pause's line
#       one byte every 0.9 s.
#   toggle_clients.py deaf PATH READY
#       listens at PATH and never accepts, its queue filled by clients of
#       its own: a program that holds the socket but never answers.
import socket
import sys
import time

PAUSE = b"toggle-pause\n"


def ready(path):
    with open(path, "w") as f:
        f.write("ready\n")


def hold(path, count, ready_file):
    clients = []
    for _ in range(count):
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        client.connect(path)
        client.send(PAUSE[:1])
        clients.append(client)
    ready(ready_file)
    for byte in PAUSE[1:]:
        time.sleep(0.9)
        try:
            clients[0].send(bytes([byte]))
        except OSError:
            break  # cut short by the instance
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
