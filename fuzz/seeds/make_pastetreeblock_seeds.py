#!/usr/bin/env python3
"""Writes the seed blocks of fuzz_pastetreeblock into fuzz/seeds/pastetreeblock/."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pastetreeblock")
os.makedirs(here, exist_ok=True)


def font(face=b"Helv"):
    return struct.pack("<HHi32sHHiiHH", 56, 0, 0, face.ljust(32, b"\0"), 0, 437, 16, 7, 0, 0)


def node(level, kind, flags, name, content=b"", entries=1, state=0):
    stamps = bytes([5, 6]) + struct.pack("<H", 1994) + bytes([12, 30, 45, 0]) + bytes(16)
    out = struct.pack("<iIII", level, kind, flags, 0) + stamps
    out += struct.pack("<II", len(name) + 1, len(content)) + name + b"\0"
    if content:
        swp = struct.pack("<Iiiii", 0, 200, 300, 40, 50) + bytes(16)
        out += swp + font(b"Courier") + struct.pack("<hHIII", 12, 0, state, 0, entries) + content
    return out


def end():
    return node(-1, 263, 0, b"#1")[:48]


addr = b"Ann\0030\0555\0\0Main St\0notes\0" + bytes([3, 4]) + struct.pack("<H", 2001)
todo = bytes(12) + struct.pack("<I", 1) + b"Call\0"
lst2 = b"Title 1\0Title 2\0tea\x002.50\0" + bytes(4)
seeds = {
    "page": node(0, 263, 0, b"#1") + end(),
    "branch": node(0, 260, 0x03, b"Book", b"Chapter one\nand two\n")
    + node(1, 261, 0x01, b"Chapter")
    + node(2, 263, 0, b"Page", b"\xfb done\ttab", 1, 4)
    + node(1, 264, 0, b"Addresses", addr, 1)
    + node(1, 265, 0, b"ToDo", todo, 1)
    + node(1, 266, 0x02, b"List", lst2, 1)
    + end(),
    "damaged": (node(0, 260, 0x01, b"B") + node(1, 263, 0, b"P", b"text") + end())[:-20],
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
