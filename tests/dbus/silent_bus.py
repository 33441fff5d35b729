#!/usr/bin/env python3
# A session bus that accepts connections and never says a word, as a stopped
# bus daemon or a stale socket does: clients wait for its greeting forever.
#   usage: silent_bus.py SOCKET_PATH
# Prints "ready" once the socket listens; runs until it is killed.
import signal
import socket
import sys

server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(64)
held = []
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
print("ready", flush=True)
while True:
    # Accepted and kept open, never read nor written.
    connection, _ = server.accept()
    held.append(connection)
