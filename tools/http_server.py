#!/usr/bin/env python3
"""A small local web server for the HTTP tests and for trying the soundpack updater.

    http_server.py ROOT [--modes FILE] [--record FILE] [--port PORT]

It listens on 127.0.0.1 only, on a free port that it prints on its first line (or on PORT:
the client's soundpack updater asks port 80, which only root may take), and serves the
files below ROOT to GET requests, one thread per connection, until it is killed. It reads
a request path as an ordinary web server does: the query ("?...") and the fragment
("#...") cut off, the rest percent-decoded. Every request head is appended to the record
file (when given), followed by an empty line.

The modes file (read again on every request) is JSON mapping a request path (as sent,
before percent-decoding) to the way its answer is sent:
    length     Content-Length, the default
    chunked    chunked, with a chunk extension and a trailer line
    close      neither: the body runs to the close
    lf         Content-Length, head lines ended by LF alone
    split      Content-Length, the head and the first 64 body bytes sent a byte at a time
               with a short pause, the rest at once
    truncate   Content-Length of the whole file, half of it sent, then the close
    oversize   the file and ten bytes more, Content-Length counting them
    keepopen   Content-Length, then the connection stays open for ten seconds
    stall      the head and half of the body, then nothing for thirty seconds
    reset      Content-Length of the whole file, half of it sent, then a reset (RST)
    404        "404 Not Found"
Hostile answers that never end on their own (each stops when the client goes away):
    drip       a Content-Length of 2147483647, then head and body one byte every 20 ms
    endless    a Content-Length of 2147483647, then body bytes as fast as they go
    head       header lines without end
    extensions chunked without end, each chunk one body byte behind a size line of 60 KB of
               chunk extension
    cookies    header lines without end, each a "Set-Cookie:" or a "Cookie:" line
A path not found answers 404. Nothing outside ROOT is ever served.
"""
import itertools
import json
import os
import socket
import struct
import sys
import threading
import time
import urllib.parse

root = os.path.realpath(sys.argv[1])
options = dict(zip(sys.argv[2::2], sys.argv[3::2]))
modes_file = options.get("--modes")
record_file = options.get("--record")
port = int(options.get("--port", "0"))
record_lock = threading.Lock()


def mode_of(path):
    if not modes_file or not os.path.exists(modes_file):
        return "length"
    with open(modes_file) as f:
        return json.load(f).get(path, "length")


def read_head(connection):
    data = b""
    while b"\r\n\r\n" not in data and b"\n\n" not in data:
        piece = connection.recv(4096)
        if not piece:
            return None
        data += piece
        if len(data) > 65536:
            return None
    return data


def answer(connection, head):
    if record_file:
        with record_lock, open(record_file, "ab") as f:
            f.write(head.split(b"\r\n\r\n")[0] + b"\r\n\r\n")
    request_line = head.split(b"\r\n")[0].decode("latin-1")
    parts = request_line.split(" ")
    path = parts[1] if len(parts) == 3 else "/"
    mode = mode_of(path)
    name = urllib.parse.unquote(path.split("?", 1)[0].split("#", 1)[0])
    local = os.path.realpath(os.path.join(root, name.lstrip("/")))
    inside = local == root or local.startswith(root + os.sep)
    if mode == "404" or not inside or not os.path.isfile(local):
        body = b"not here\n"
        connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: %d\r\n"
                           b"Connection: close\r\n\r\n%s" % (len(body), body))
        return
    with open(local, "rb") as f:
        body = f.read()
    ok = b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
    if mode == "chunked":
        connection.sendall(ok + b"Transfer-Encoding: chunked\r\n\r\n")
        for at in range(0, len(body), 1000):
            piece = body[at:at + 1000]
            connection.sendall(b"%x;part=%d\r\n%s\r\n" % (len(piece), at, piece))
        connection.sendall(b"0\r\nX-Checked: yes\r\n\r\n")
    elif mode == "close":
        connection.sendall(ok + b"Connection: close\r\n\r\n" + body)
    elif mode == "lf":
        connection.sendall(ok.replace(b"\r\n", b"\n") + b"Content-Length: %d\n\n" % len(body)
                           + body)
    elif mode == "split":
        head = ok + b"Content-Length: %d\r\n\r\n" % len(body)
        for byte in head + body[:64]:
            connection.sendall(bytes([byte]))
            time.sleep(0.002)
        connection.sendall(body[64:])
    elif mode == "truncate":
        connection.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body[:len(body) // 2])
    elif mode == "oversize":
        body += b"0123456789"
        connection.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body)
    elif mode == "keepopen":
        connection.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body)
        time.sleep(10)
    elif mode == "reset":
        connection.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body[:len(body) // 2])
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif mode == "drip":
        head = ok + b"Content-Length: 2147483647\r\n\r\n"
        for byte in itertools.chain(head, itertools.cycle(body or b"d")):
            connection.sendall(bytes([byte]))
            time.sleep(0.02)
    elif mode == "endless":
        connection.sendall(ok + b"Content-Length: 2147483647\r\n\r\n")
        while True:
            connection.sendall(b"e" * 65536)
            time.sleep(0.001)
    elif mode == "extensions":
        connection.sendall(ok + b"Transfer-Encoding: chunked\r\n\r\n")
        line = b"1;" + b"x" * 60000 + b"\r\n"
        for byte in itertools.cycle(body or b"c"):
            connection.sendall(line + bytes([byte]) + b"\r\n")
    elif mode in ("head", "cookies"):
        connection.sendall(ok)
        for i in itertools.count():
            if mode == "head":
                connection.sendall(b"X-Line-%d: %s\r\n" % (i, b"h" * 100))
            else:
                connection.sendall(b"Set-Cookie: s%d=v\r\nCookie: c%d=v; d%d=w\r\n" % (i, i, i))
    elif mode == "stall":
        connection.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body[:len(body) // 2])
        time.sleep(30)
    else:
        connection.sendall(ok + b"Content-Length: %d\r\n\r\n" % len(body) + body)


def serve(connection):
    try:
        connection.settimeout(30)
        head = read_head(connection)
        if head:
            answer(connection, head)
    except OSError:
        pass
    finally:
        connection.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(16)
print(listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
