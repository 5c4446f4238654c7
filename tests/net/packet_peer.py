#!/usr/bin/env python3
"""An independent packet-link peer for the framing tests, built on Python's zlib.

  packet_peer.py decode FRAMES_FILE     prints the hex of each packet the frames carry
  packet_peer.py encode SPEC_FILE OUT   writes frames; SPEC_FILE holds one frame a line:
                                        "<kind hex> <crypto> <packet hex> [<packet hex>...]"
"""
import struct
import sys
import zlib


def decode(data):
    packets = []
    pos = 0
    while pos + 3 <= len(data):
        size, crypto = struct.unpack_from("<HB", data, pos)
        body = data[pos + 3:pos + 3 + size]
        pos += 3 + size
        if crypto != 0:
            continue
        kind, content = body[0], body[1:]
        if kind & 0x01:
            content = zlib.decompress(content)
        if kind & 0x10:
            at = 0
            while at < len(content):
                (length,) = struct.unpack_from("<H", content, at)
                packets.append(content[at + 2:at + 2 + length])
                at += 2 + length
        else:
            packets.append(content)
    if pos != len(data):
        raise SystemExit("trailing bytes")
    return packets


def encode(lines):
    out = bytearray()
    for line in lines:
        fields = line.split()
        if not fields:
            continue
        kind, crypto = int(fields[0], 16), int(fields[1])
        packets = [bytes.fromhex(f) for f in fields[2:]]
        if kind & 0x10:
            content = b"".join(struct.pack("<H", len(p)) + p for p in packets)
        else:
            content = packets[0]
        if kind & 0x01:
            content = zlib.compress(content)
        body = bytes([kind]) + content
        out += struct.pack("<HB", len(body), crypto) + body
    return bytes(out)


if sys.argv[1] == "decode":
    with open(sys.argv[2], "rb") as f:
        for packet in decode(f.read()):
            print(packet.hex())
else:
    with open(sys.argv[2]) as f, open(sys.argv[3], "wb") as out:
        out.write(encode(f.read().splitlines()))
