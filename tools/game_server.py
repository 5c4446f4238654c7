#!/usr/bin/env python3
"""A small local game server for tests and for trying the client without the real one.

It listens on 127.0.0.1 only, speaks the TLS text link (telnet-style text inside TLS),
sends a scripted greeting with ANSI colours and telnet echo commands, answers each line
it receives and records every received byte in a file.

    game_server.py --port 3020 --cert server.pem --key server.key [--record FILE]
                   [--script FILE] [--handshakes FILE]

--handshakes appends a line "handshake" to its file each time a connection's TLS
handshake completes (the client's end is connected by then), for tests to wait on.

A script file holds the text sent on connect; "\\e" stands for ESC, "\\xNN" for a byte,
"\\n" for a line feed. Without one a built-in greeting is sent.

With --packet it speaks the packet link instead (built here on Python's ssl, zlib and
hashlib alone): frames of a 3-byte header and a kind byte, the three-way login as the
server in stored-hash mode, game text as type-0x1100 packets with ";"-escaped tags, and
transaction replies. The link's user and password are "_ovrelin" and "trosqel" unless
QUENDRIS_LINK_USER / QUENDRIS_LINK_PASSWORD (or --link-user / --link-password) say
otherwise. --record then writes one line per received frame: "frame" and the hex of each
packet it held. --behaviour picks a test scenario (see BEHAVIOURS). After the login the
scene answers "look", the movement words (a map tag, or a "walkfail" tag for a diagonal),
"sound NAME ...", which sends a "sound" tag with the rest of the line, "gossip", a line of
chat in the channel "gossip", and "gossip N", N numbered lines of it at once.

With --flood (either link) the server skips the name and password dialogue and answers two
more commands, for measuring the client (bench/flood_bench.py):
    flood N        N lines of 80 characters with four colour changes each, as fast as the
                   socket takes them (on the packet link in compressed packets of 16 KiB
                   of text, their frames one stream cut into full 16 KiB TLS records)
    trickle R S    R such lines per second for S seconds
Each prints "flood start" when it begins and "flood sent LINES BYTES" on standard output
once the last byte is handed to the socket.
With --small-records "flood N" sends each line in a TLS record of its own instead (on the
packet link as a frame of its own), as fast as the socket takes them, as a server does that
writes every line as soon as it is made; --small-records byte sends every byte in a record
of its own. --events FILE appends the two lines to FILE instead, "flood sent" only once
the client has acknowledged every byte, for tests to wait on.
"""
import argparse
import fcntl
import hashlib
import os
import random
import secrets
import socket
import ssl
import struct
import sys
import termios
import threading
import time
import zlib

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


# The flood: a fixed deck of 20-character pieces of game text, so the lines compress about
# as well as real game output (about 15 bytes of zlib per line).
FLOOD_WORDS = ("the a you see an old oak road north south east west dusty signpost leans to "
               "of and is in river bridge guard stands here sword shield gold coins lie on "
               "ground").split()
# The colours are the game's own codes, one parameter each (bright white is bold, then
# white), as the client's panes read them.
FLOOD_COLOURS = [b"\x1b[31m", b"\x1b[32m", b"\x1b[33m", b"\x1b[36m", b"\x1b[1m\x1b[37m",
                 b"\x1b[0m"]
FLOOD_PACKET_TEXT = 16384


def flood_lines(count, seed=7):
    """count lines of 80 characters, each in four coloured pieces, from a fixed seed."""
    r = random.Random(seed)
    pieces = []
    for _ in range(128):
        text = ""
        while len(text) < 20:
            text += r.choice(FLOOD_WORDS) + " "
        pieces.append(text[:20].encode())
    return [b"".join(r.choice(FLOOD_COLOURS) + r.choice(pieces) for _ in range(4)) + b"\r\n"
            for _ in range(count)]


def flood_command(line, send_text, batch, flush=None, report=None):
    """Runs "flood N" or "trickle R S"; False when the line is neither. send_text takes
    bytes; while flooding each call gets batch bytes (the last one less), lines cut where
    they fall, as a server's output buffer would (one line per call when batch is None),
    and flush (when given) runs at the end. report (print by default) gets "flood start"
    and "flood sent LINES BYTES"."""
    if report is None:
        report = lambda text: print(text, flush=True)
    words = line.split()
    if not words or words[0] not in ("flood", "trickle"):
        return False
    try:
        numbers = [int(w) for w in words[1:]]
    except ValueError:
        numbers = []
    if words[0] == "flood" and len(numbers) == 1 and numbers[0] > 0:
        # The lines are made before the start is announced: the client's time is measured
        # from it.
        lines = flood_lines(numbers[0])
        report("flood start")
        sent = 0
        pending = b""
        for text in lines:
            if batch is None:
                send_text(text)
                sent += len(text)
                continue
            pending += text
            if len(pending) >= batch:
                send_text(pending[:batch])
                sent += batch
                pending = pending[batch:]
        if pending:
            send_text(pending)
            sent += len(pending)
        if flush:
            flush()
        report(f"flood sent {numbers[0]} {sent}")
        return True
    if words[0] == "trickle" and len(numbers) == 2 and numbers[0] > 0 and numbers[1] > 0:
        rate, seconds = numbers
        lines = flood_lines(rate * seconds)
        report("flood start")
        start = time.monotonic()
        sent = 0
        for i, text in enumerate(lines):
            delay = start + i / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            send_text(text)
            sent += len(text)
        report(f"flood sent {len(lines)} {sent}")
        return True
    return False


def send_bytewise(conn, data):
    """Every byte of data in a TLS record of its own."""
    for at in range(len(data)):
        conn.sendall(data[at:at + 1])


def report_flood(conn, events, text):
    """A flood's start or end line: to standard output, or appended to the events file,
    where "flood sent" waits until the peer has acknowledged every byte."""
    if not events:
        print(text, flush=True)
        return
    if text.startswith("flood sent"):
        wait_acknowledged(conn)
    with open(events, "a") as f:
        f.write(text + "\n")


def wait_acknowledged(conn, limit=30.0):
    """Waits until the peer has acknowledged every byte sent on conn (its TCP send queue
    is empty), at most limit seconds."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        queued = fcntl.ioctl(conn.fileno(), termios.TIOCOUTQ, struct.pack("i", 0))
        if struct.unpack("i", queued)[0] == 0:
            return
        time.sleep(0.001)


class session:
    def __init__(self, conn, record, greeting, flood=False, keep_open=False,
                 small_records=None, events=None):
        self.conn = conn
        self.record = record
        self.greeting = greeting
        self.flood = flood
        self.keep_open = keep_open
        self.small_records = small_records
        self.events = events
        # A flood server asks for no name or password.
        self.name = "Flooder" if flood else None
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
            return self.keep_open
        if self.flood and flood_command(line.strip().lower(), *self.flood_sender(),
                                        report=self.report):
            return True
        self.send(b"You said: \x1b[1m" + line.encode("latin-1") + b"\x1b[0m\r\n> ")
        return True

    def flood_sender(self):
        """How a flood goes out: in records of 4096 bytes, lines cut where they fall, or
        a line or a byte per record."""
        if self.small_records == "byte":
            return lambda text: send_bytewise(self.conn, text), None
        if self.small_records == "line":
            return self.send, None
        return self.send, 4096

    def report(self, text):
        report_flood(self.conn, self.events, text)


# The packet link.

TEXT, TOKEN = 0x1100, 0x1101
AUTH_NONCE, AUTH_RESPONSE, AUTH_FINISH = 2, 3, 4
REQUEST, ACKNOWLEDGED, REFUSED = 16, 17, 18
BASE32 = "0123456789abcdefghijklmnopqrstuv"

BEHAVIOURS = {
    "normal": "the login, then the scene; answers commands",
    "bad-proof": "sends a server proof with one digit changed",
    "silent": "completes TLS and never answers the login",
    "transaction": "after the login sends a transaction request (type 0x42, 'ping')",
    "token": "after the login sends a web-login token of three lines",
    "short-token": "after the login sends a web-login token with two lines only, and text in the same frame",
    "hostile-ffff": "after the login sends a frame header announcing 0xFFFF bytes",
    "hostile-zero": "after the login sends a frame header announcing 0 bytes",
    "hostile-short": "after the login sends a 1-byte packet, then text",
    "hostile-subframe": "after the login sends a multi-frame whose sub-frame runs past its end, then text",
    "popups": "after the scene defines the popup window 'Notes' (its command 'notes')",
    "vitals": "after the scene sends the character's state (what \"score\" answers)",
    "config": "sends \"config direction_buttons enable\" in the login's own packet, so a client "
              "that shows the login has switched the direction buttons on",
    "zero-width": "as 'popups', and answers \"zeroflood TARGET KIB\": KIB KiB of the zero-width "
                  "byte 0x1C without a newline into the main display, the hidden popup (popup) "
                  "or the channel 'gossip' (channel), between a line before and a line after",
}

# The popup of the "popups" behaviour, and what its command and "gossip" send back: the
# notes diverted into the popup, a line of chat diverted to the channel "gossip".
POPUP_DEFINITION = b";swindow_create;Notes\nYour Notes\n60 12\nnotes\n\n;ewindow_create;"
NOTES_REPLY = (b";sdivert;Notes;edivert;\x1b[32mBuy bread. Feed the cat.\x1b[0m\r\n"
               b";tundivert;")
GOSSIP_REPLY = (b";schdiv;gossip;echdiv;\x1b[35mAldric gossips: fair winds!\x1b[0m\r\n"
                b";tchudiv;> ")

# Around the zero-width flood of the "zero-width" behaviour, by target.
ZERO_WIDTH_AROUND = {
    "main": (b"", b""),
    "popup": (b";sappend;Notes;eappend;", b";tunappend;"),
    "channel": (b";schdiv;gossip;echdiv;", b";tchudiv;"),
}

SCENE = [
    b"\x1b[1m\x1b[33mWelcome to Quendris (local test server)\x1b[0m\r\n",
    b";slogin;Wanderer;elogin;",
    b"\x1b[1m\x1b[36mThe Crossroads\x1b[0m\r\n"
    b"Four dusty roads meet beneath an old oak. A signpost leans to the north.\r\n"
    b"\x1b[32mObvious exits: north, east, south, west.\x1b[0m\r\n> ",
]


def demo_map(slide="X"):
    """The payload of a "map" tag for the scene: the crossroads (a grey room with a star)
    in the middle, roads to a room on each side, a green door to the north, a closed wall
    to the south-east and woods around. Values are characters from "@" (0) upward."""
    ns = [["@"] * 11 for _ in range(12)]   # north-south edges, cell (2i+1, 2k)
    ew = [["@"] * 12 for _ in range(11)]   # east-west edges, cell (2i, 2k+1)
    rooms = [["@@@@"] * 11 for _ in range(11)]

    def room(x, y, sector, flags, seed):
        rooms[y // 2][x // 2] = chr(64 + sector) + chr(64 + flags) + chr(64 + seed) + "@"

    for x in range(7, 16, 2):
        for y in range(7, 16, 2):
            room(x, y, 4 if (x + y) % 4 else 15, 0, x * 3 + y)
    room(11, 11, 1, 2 | 1, 5)
    room(11, 9, 10, 2, 7)
    room(13, 11, 2, 2, 9)
    room(11, 13, 28, 2, 11)
    room(9, 11, 7, 4, 13)
    for x in range(7, 16, 2):
        ns[3][x // 2] = "A"    # the woods' northern edge
        ns[8][x // 2] = "A"
    ns[5][5] = "B"             # green door north of the crossroads
    ns[6][6] = "D"             # closed wall south of the east room
    ew[5][5] = "A"             # opening to the west
    lines = ["".join(r) for r in ns] + ["".join(r) for r in ew]
    lines += ["D" * 12] * 24   # no diagonal passages
    lines += ["".join(r) for r in rooms]
    return (slide + "\n".join(lines) + "\n").encode("latin-1")


def map_tag(slide="X"):
    return b";smap;" + demo_map(slide) + b";emap;"


# The scene ends with the map; "look" sends both again.
SCENE[-1] += map_tag()

def tag(name, data):
    return b";s" + name + b";" + data + b";e" + name + b";"


# The character's state, sent by "score": hit points 150 of 200, mana 30 of 120, movement
# 90 of 90, half way to the next level, a wolf at 40 per cent, a clear noon outdoors, the
# first status icon, and a group of two.
STATUS = (b"You take stock of yourself.\r\n> "
          + tag(b"hp", b"150 200 30 120 90 90")
          + tag(b"xpp", b"500")
          + tag(b"enemyhp", b"40 a grey wolf")
          + tag(b"skystate", b"110 3 720 12:00 pm")
          + tag(b"icons", b"10")
          + tag(b"group", b"150 200 30 120 90 90 Wanderer\n50 100 60 120 10 90 Brannoc\n"))

# Movement words of the scene: a walk slides the map in from that side, a blocked
# direction bumps it.
WALKS = {"north": "A", "east": "B", "south": "C", "west": "D"}
BUMPS = {"northeast": "4", "southeast": "5", "southwest": "6", "northwest": "7"}


def random_text(count):
    return "".join(secrets.choice(BASE32) for _ in range(count))


def sha_hex(text):
    return hashlib.sha256(text.encode("latin-1")).hexdigest()


def stored_hash(password, salt):
    return "00:20:" + salt + ":" + sha_hex("20:" + salt + ":" + password)[:32]


def packet(kind, payload=b""):
    return struct.pack("<H", kind) + payload


def frame(packets, compress=False):
    """One frame of one packet, or a multi-frame of several."""
    if len(packets) == 1:
        kind, content = 0, packets[0]
    else:
        kind, content = 0x10, b"".join(struct.pack("<H", len(p)) + p for p in packets)
    if compress:
        kind |= 0x01
        content = zlib.compress(content)
    body = bytes([kind]) + content
    return struct.pack("<HB", len(body), 0) + body


def text_frames(text):
    """Text as 0x1100 packets of at most 60000 bytes, compressed when long."""
    out = b""
    for at in range(0, len(text), 60000):
        piece = packet(TEXT, text[at:at + 60000])
        out += frame([piece], compress=len(piece) > 64)
    return out


class unframer:
    def __init__(self):
        self.pending = b""

    def feed(self, data):
        """The frames that are complete, each as the list of its packets."""
        self.pending += data
        frames = []
        while len(self.pending) >= 3:
            size, crypto = struct.unpack_from("<HB", self.pending)
            if len(self.pending) < 3 + size:
                break
            body, self.pending = self.pending[3:3 + size], self.pending[3 + size:]
            if crypto != 0 or size == 0:
                raise ValueError("bad frame header")
            kind, content = body[0], body[1:]
            if kind & 0x01:
                content = zlib.decompress(content)
            if kind & 0x10:
                packets, at = [], 0
                while at + 2 <= len(content):
                    (length,) = struct.unpack_from("<H", content, at)
                    packets.append(content[at + 2:at + 2 + length])
                    at += 2 + length
                frames.append(packets)
            else:
                frames.append([content])
        return frames


class packet_session:
    def __init__(self, conn, record, user, password, behaviour, scene, flood=False,
                 small_records=None, events=None):
        self.flood = flood
        self.small_records = small_records
        self.events = events
        self.queued = b""
        self.conn = conn
        self.record = record
        self.user = user
        self.behaviour = behaviour
        self.scene = scene
        self.salt = random_text(16)
        self.secret = stored_hash(password, self.salt).rsplit(":", 1)[1]
        self.server_nonce = random_text(16)
        self.state = "nonce"
        self.unframer = unframer()

    def send(self, data):
        self.conn.sendall(data)

    def send_text(self, text):
        self.send(text_frames(text))

    def queue_text(self, text):
        # A busy server's output is one stream of frames that TLS cuts into full records;
        # a frame may end in the next record.
        self.queued += text_frames(text)
        while len(self.queued) >= 16384:
            self.send(self.queued[:16384])
            self.queued = self.queued[16384:]

    def flush_queue(self):
        if self.queued:
            self.send(self.queued)
            self.queued = b""

    def report(self, text):
        report_flood(self.conn, self.events, text)

    def log_frame(self, packets):
        if self.record:
            with open(self.record, "a") as f:
                f.write("frame " + " ".join(p.hex() for p in packets) + "\n")

    def run(self):
        try:
            while True:
                data = self.conn.recv(65536)
                if not data:
                    break
                for packets in self.unframer.feed(data):
                    self.log_frame(packets)
                    for p in packets:
                        if not self.handle(p):
                            return
        except (ssl.SSLError, OSError, ValueError, zlib.error) as e:
            print(f"packet link ended: {e}", file=sys.stderr, flush=True)
        finally:
            self.conn.close()

    def handle(self, p):
        if len(p) < 2:
            return False
        (kind,) = struct.unpack_from("<H", p)
        payload = p[2:]
        if self.state == "nonce":
            if kind != AUTH_NONCE:
                return False
            lines = payload.decode("latin-1").split("\n")
            if len(lines) < 2 or lines[1] != self.user:
                return False
            self.client_nonce = lines[0]
            if self.behaviour == "silent":
                self.state = "silent"
                return True
            proof = sha_hex("srv:" + self.client_nonce + ":" + self.user + ":" + self.secret)
            if self.behaviour == "bad-proof":
                proof = ("1" if proof[0] == "0" else "0") + proof[1:]
            response = "\n".join([self.server_nonce, "00:20:" + self.salt, proof])
            self.send(frame([packet(AUTH_RESPONSE, response.encode("latin-1"))]))
            self.state = "finish"
            return True
        if self.state == "silent":
            return True
        if self.state == "finish":
            expected = sha_hex("clnt:" + self.server_nonce + ":" + self.user + ":" + self.secret)
            if kind != AUTH_FINISH or payload.decode("latin-1").strip() != expected:
                return False
            self.state = "playing"
            self.after_login()
            return True
        if kind == TEXT:
            for line in payload.decode("latin-1").split("\n")[:-1]:
                if not self.answer(line.rstrip("\r")):
                    return False
        # Replies to our transaction and anything else are only recorded.
        return True

    def after_login(self):
        b = self.behaviour
        if b == "transaction":
            self.send(frame([packet(REQUEST, struct.pack("<HH", 1, 0x42) + b"ping")]))
        elif b == "token":
            self.send(frame([packet(TOKEN, b"Wanderer\npublic-key\nprivate-key\n")]))
        elif b == "short-token":
            self.send(frame([packet(TOKEN, b"Wanderer\npublic-key\n"),
                             packet(TEXT, b"after the bad token\r\n"),
                             packet(TEXT, b"and more\r\n")]))
        elif b == "hostile-ffff":
            self.send(b"\xff\xff\x00" + b"x" * 64)
        elif b == "hostile-zero":
            self.send(b"\x00\x00\x00")
        elif b == "hostile-short":
            self.send(struct.pack("<HB", 2, 0) + b"\x00\x41")
            self.send_text(b"after the short packet\r\n")
        elif b == "hostile-subframe":
            content = struct.pack("<H", 40) + packet(TEXT, b"cut")
            body = bytes([0x10]) + content
            self.send(struct.pack("<HB", len(body), 0) + body)
            self.send_text(b"after the broken multi-frame\r\n")
        for piece in self.scene:
            if b == "config" and piece.startswith(b";slogin;"):
                piece += tag(b"config", b"direction_buttons enable")
            self.send_text(piece)
        if b in ("popups", "zero-width"):
            self.send_text(POPUP_DEFINITION)
        if b == "vitals":
            self.send_text(STATUS)

    def answer(self, line):
        word = line.strip().lower()
        if word.startswith(("_ovrelin ", "qvlstatus ", "qvlwindow ")):
            return True  # the client's identification line, status report and popup news
        if word == "notes":
            self.send_text(NOTES_REPLY)
            return True
        if word == "gossip":
            self.send_text(GOSSIP_REPLY)
            return True
        if word.startswith("gossip ") and word[7:].isdigit():
            count = int(word[7:])
            self.send_text(b";schdiv;gossip;echdiv;"
                           + b"".join(b"Aldric gossips: %d of %d\r\n" % (i, count)
                                      for i in range(1, count + 1))
                           + b";tchudiv;> ")
            return True
        if self.behaviour == "zero-width" and word.startswith("zeroflood "):
            self.zero_width_flood(word.split()[1:])
            return True
        if word in ("quit", "quit -f"):
            self.send_text(b"\x1b[33mFarewell.\x1b[0m\r\n")
            time.sleep(0.2)
            return False
        if word == "qvping":
            self.send_text(b";sevent;qvpong;eevent;")
            return True
        # A flood fills TLS records of 16 KiB with frames, as a busy server would, or sends
        # each line in a frame and a record of its own, or each byte of those in a record.
        burst = word.startswith("flood ")
        if burst and self.small_records == "byte":
            send, batch = (lambda text: send_bytewise(self.conn, text_frames(text))), None
        elif burst and self.small_records:
            send, batch = self.send_text, None
        else:
            send, batch = (self.queue_text if burst else self.send_text), FLOOD_PACKET_TEXT
        if self.flood and flood_command(word, send, batch, self.flush_queue, self.report):
            return True
        if word in ("l", "look"):
            self.send_text(self.scene[-1])
            return True
        if word == "score":
            self.send_text(STATUS)
            return True
        if word in WALKS:
            self.send_text(b"You walk " + word.encode() + b" and return.\r\n> " + map_tag(WALKS[word]))
            return True
        if word in BUMPS:
            self.send_text(b"Alas, you cannot go that way.\r\n> ;swalkfail;"
                           + BUMPS[word].encode() + b";ewalkfail;")
            return True
        if word.startswith("sound "):
            # The rest of the line, as typed, is the tag's data: an effect's name first.
            self.send_text(b"You hear something.\r\n> ;ssound;"
                           + line.strip()[6:].encode("latin-1") + b";esound;")
            return True
        self.send_text(b"You said: \x1b[1m" + line.encode("latin-1") + b"\x1b[0m\r\n> ")
        return True


    def zero_width_flood(self, words):
        """One line of zero-width bytes as long as asked, sent as a busy server would (16 KiB
        TLS records full of compressed frames), then "zeroflood done" in the main display."""
        if len(words) != 2 or words[0] not in ZERO_WIDTH_AROUND or not words[1].isdigit():
            self.send_text(b"zeroflood main|popup|channel KIB\r\n> ")
            return
        before, after = ZERO_WIDTH_AROUND[words[0]]
        left = int(words[1]) * 1024
        whole = text_frames(b"\x1c" * 60000)
        self.queue_text(before + b"Before the flood.\r\n")
        while left > 0:
            if left >= 60000:
                self.queued += whole
                self.queue_text(b"")
            else:
                self.queue_text(b"\x1c" * left)
            left -= 60000
        self.queue_text(b"End of the flood.\r\n" + after)
        self.queue_text(b"zeroflood done\r\n> ")
        self.flush_queue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=3020)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--record")
    parser.add_argument("--script")
    parser.add_argument("--handshakes", help="append a line here for each completed handshake")
    parser.add_argument("--once", action="store_true", help="serve one connection, then exit")
    parser.add_argument("--packet", action="store_true", help="speak the packet link")
    parser.add_argument("--link-user",
                        default=os.environ.get("QUENDRIS_LINK_USER") or "_ovrelin")
    parser.add_argument("--link-password",
                        default=os.environ.get("QUENDRIS_LINK_PASSWORD") or "trosqel")
    parser.add_argument("--behaviour", choices=sorted(BEHAVIOURS), default="normal")
    parser.add_argument("--flood", action="store_true",
                        help="no login dialogue; answer the flood and trickle commands")
    parser.add_argument("--small-records", nargs="?", const="line", choices=["line", "byte"],
                        help="a flood sends each line (or each byte) in a TLS record of its own")
    parser.add_argument("--events", help="append the flood's start and end lines here, not to "
                        "standard output")
    parser.add_argument("--keep-open", action="store_true",
                        help="text link: answer \"quit\" but keep the connection open")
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
        if args.handshakes:
            with open(args.handshakes, "a") as f:
                f.write("handshake\n")
        if args.packet:
            scene = [greeting] if args.script else SCENE
            s = packet_session(conn, args.record, args.link_user, args.link_password,
                               args.behaviour, scene, args.flood, args.small_records,
                               args.events)
        else:
            s = session(conn, args.record, greeting, args.flood, args.keep_open,
                        args.small_records, args.events)
        if args.once:
            s.run()
            return
        threading.Thread(target=s.run, daemon=True).start()


if __name__ == "__main__":
    main()
