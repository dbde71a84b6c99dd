#!/usr/bin/env python3
"""Writes the seed documents of fuzz_readdocument into fuzz/seeds/readdocument/."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "readdocument")
os.makedirs(here, exist_ok=True)


def font(face=b"Helv"):
    return struct.pack("<HHi32sHHiiHH", 56, 0, 0, face.ljust(32, b"\0"), 0, 437, 16, 7, 0, 0)


def swp(fl, cy, cx, y, x):
    return struct.pack("<Iiiii", fl, cy, cx, y, x) + bytes(16)


def header(version=101, places=bytes(72)):
    return b"VOVUD" + struct.pack("<I", version) + places + font() + struct.pack("<h", 10)


def record(level, kind, flags, name, content=b"", entries=1, state=0, place=None):
    stamps = bytes([5, 6]) + struct.pack("<H", 1994) + bytes([12, 30, 45, 0]) + bytes(16)
    out = struct.pack("<iIII", level, kind, flags, 0) + stamps
    out += struct.pack("<I", len(name) + 1) + name + b"\0" + struct.pack("<I", len(content))
    if content:
        place = place if place is not None else swp(0, 200, 300, 40, 50)
        out += struct.pack("<I", entries) + content + struct.pack("<II", state, 0)
        out += place + font(b"Courier") + struct.pack("<hi", 12, 0)
    return out


seeds = {
    "new": header() + record(0, 258, 0x08, b"#0"),
    "tree": header()
    + record(0, 258, 0x0B, b"Root")
    + record(1, 260, 0x03, b"Book", b"Chapter one\nand two\n")
    + record(2, 263, 0, b"Page", b"\xfb done\ttab")
    + record(2, 264, 0, b"Addresses", b"\x01\x00\x00\x00ab\0cd\0", 1)
    + record(1, 261, 0x01, b"Chapter")
    + record(2, 262, 0x02, b"Section")
    + record(0, 266, 0, b"Beside"),
    "open_window": header(7)
    + record(0, 258, 0x09, b"R", b"root text", 1, 4)
    + record(1, 265, 0, b"ToDo", b"\x02\x00\x00\x00xyz", 2, 4),
    "damaged": (header() + record(0, 258, 0x01, b"R") + record(1, 263, 0, b"P", b"text"))[:-20],
    # Placements at the edges of the numbers: sums that overflow 32 bits, negative sizes,
    # minimized and maximized states.
    "placements": header(places=swp(0x0800, 300, 400, 20, 10) + swp(0, 140, 180, 20, 2147483647))
    + record(0, 258, 0x09, b"R", b"root", 1, 4, swp(0x0400, 2147483647, 300, 2147483647, 50))
    + record(1, 263, 0, b"P", b"page", 1, 4, swp(0, -200, -300, -2147483648, -2147483648)),
}
for name, data in seeds.items():
    with open(os.path.join(here, name + ".TVL"), "wb") as f:
        f.write(data)
