#!/usr/bin/env python3
"""Writes the seed inputs of cover_file: sound ".fcv" layouts (empty, every element kind over two
pages, a picture) and the damaged shapes the reader must refuse. Run from this folder; the output
goes to corpus/."""
import os
import struct


def i32(v):
    return struct.pack("<i", v)


def text(b):
    return i32(len(b)) + b


def element(tipo, top, left, height, width, font=b"", size=0, style=0, color=0, align=b" ", wrap=b" ",
            value=b""):
    return (tipo + i32(top) + i32(left) + i32(height) + i32(width) + text(font) + bytes([size & 0xFF, style])
            + i32(color) + align + wrap + text(value))


def layout(pages):
    out = i32(len(pages)) + i32(0) + i32(0)
    for page in pages:
        out += i32(len(page))
    for page in pages:
        for e in page:
            out += e
    return out


PICTURE = b"BM" + bytes(range(256))
TWO_PAGES = layout([
    [element(b"T", 100, 200, 50, 1800, b"Arial", 44, 15, 0x112233, b"L", b"S",
             b"Alla c.a. @@<DESTINATARIO>@@\r\nperch\xe9"),
     element(b"R", 0, 0, 2970, 2100, size=5, color=0xFF),
     element(b"O", 500, 100, 0, 1900, size=3),
     element(b"V", -5, 1000, 400, 0, size=2, color=0xFF0000),
     element(b"G", 2500, 100, 300, 400, align=b"S", value=PICTURE),
     element(b"F", 2600, 1500, 200, 500)],
    []])

SEEDS = {
    "empty_layout.fcv": layout([]),
    "two_pages.fcv": TWO_PAGES,
    "three_pages_middle_empty.fcv": layout([[element(b"T", 1, 2, 3, 4, b"Courier New", 10, 1, 0, b"C", b" ",
                                                     b"@@<OGGETTO>@@")], [],
                                            [element(b"F", 5, 6, 7, 8)]]),
    "cut_last_element.fcv": TWO_PAGES[:-3],
    "count_beyond_data.fcv": i32(1) + i32(0) + i32(0) + i32(1000) + element(b"R", 0, 0, 1, 1),
    "negative_name_length.fcv": i32(1) + i32(0) + i32(0) + i32(1) + b"T" + i32(0) * 4 + i32(-1) + b"x" * 40,
}

os.makedirs("corpus", exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join("corpus", name), "wb") as f:
        f.write(data)
