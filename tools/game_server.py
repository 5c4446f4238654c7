#!/usr/bin/env python3
"""A small local game server for tests and for trying the client without the real one.

It listens on 127.0.0.1 only, speaks the TLS text link (telnet-style text inside TLS),
sends a scripted greeting with ANSI colours and telnet echo commands, answers each line
it receives and records every received byte in a file.

    game_server.py --port 3020 --cert server.pem --key server.key [--record FILE]
                   [--script FILE]

A script file holds the text sent on connect; "\\e" stands for ESC, "\\xNN" for a byte,
"\\n" for a line feed. Without one a built-in greeting is sent.
"""
import argparse
import socket
import ssl
import sys
import threading

IAC, DONT, DO, WILL, ECHO = 255, 254, 253, 251, 1

GREETING = (
    b"\x1b[1m\x1b[33mWelcome to Quendris (local test server)\x1b[0m\r\n"
    b"\x1b[36mThe realm is quiet tonight.\x1b[0m\r\n"
    b"By what name do you wish to be known? "
)


def decode_script(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "e":
                out.append(27)
                i += 2
                continue
            if n == "n":
                out.append(10)
                i += 2
                continue
            if n == "x" and i + 3 < len(text):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
        out.extend(c.encode("latin-1"))
        i += 1
    return bytes(out)


class session:
    def __init__(self, conn, record, greeting):
        self.conn = conn
        self.record = record
        self.greeting = greeting
        self.name = None
        self.awaiting_password = False

    def send(self, data):
        self.conn.sendall(data)

    def run(self):
        self.send(self.greeting)
        pending = b""
        while True:
            try:
                data = self.conn.recv(4096)
            except (ssl.SSLError, OSError):
                break
            if not data:
                break
            if self.record:
                with open(self.record, "ab") as f:
                    f.write(data)
            pending += data
            pending = self.strip_telnet(pending)
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                if not self.answer(line.rstrip(b"\r").decode("latin-1")):
                    self.conn.close()
                    return
        self.conn.close()

    @staticmethod
    def strip_telnet(data):
        out = bytearray()
        i = 0
        while i < len(data):
            if data[i] == IAC:
                if i + 1 >= len(data):
                    break
                if data[i + 1] in (DO, DONT, WILL, 252):
                    if i + 2 >= len(data):
                        break
                    i += 3
                    continue
                i += 2
                continue
            out.append(data[i])
            i += 1
        rest = data[i:]
        return bytes(out) + rest

    def answer(self, line):
        if self.name is None:
            self.name = line.strip() or "Stranger"
            # Ask for a password with the client's echo off, then back on.
            self.send(b"Password: " + bytes([IAC, DONT, ECHO]))
            self.awaiting_password = True
            return True
        if self.awaiting_password:
            self.awaiting_password = False
            self.send(bytes([IAC, DO, ECHO]) + b"\r\n\x1b[32mYou enter the realm as "
                      + self.name.encode("latin-1") + b".\x1b[0m\r\n> ")
            return True
        if line.strip().lower() in ("quit", "quit -f"):
            self.send(b"\x1b[33mFarewell.\x1b[0m\r\n")
            return False
        self.send(b"You said: \x1b[1m" + line.encode("latin-1") + b"\x1b[0m\r\n> ")
        return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=3020)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--record")
    parser.add_argument("--script")
    parser.add_argument("--once", action="store_true", help="serve one connection, then exit")
    args = parser.parse_args()

    greeting = GREETING
    if args.script:
        with open(args.script, encoding="latin-1") as f:
            greeting = decode_script(f.read())

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(8)
    print(f"listening on 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    while True:
        raw, _ = listener.accept()
        try:
            conn = context.wrap_socket(raw, server_side=True)
        except (ssl.SSLError, OSError) as e:
            print(f"handshake failed: {e}", file=sys.stderr, flush=True)
            raw.close()
            continue
        s = session(conn, args.record, greeting)
        if args.once:
            s.run()
            return
        threading.Thread(target=s.run, daemon=True).start()


if __name__ == "__main__":
    main()
