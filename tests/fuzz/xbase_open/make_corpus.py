#!/usr/bin/env python3
"""Writes the seed inputs of xbase_open: a sound table with memos and the damaged shapes that the
open checks and memo bounds must refuse. Run from this folder; the output goes to corpus/."""
import os
import struct

FIELDS = [(b"NOME", b"C", 20, 0), (b"NUM", b"N", 6, 0), (b"IMP", b"N", 10, 2), (b"DATA", b"D", 8, 0),
          (b"NOTE", b"M", 10, 0)]
BS = 64


def table(records, version=0xF5, fields=FIELDS):
    reclen = 1 + sum(f[2] for f in fields)
    hl = 32 + 32 * len(fields) + 1
    head = bytearray(32)
    head[0] = version
    struct.pack_into("<IHH", head, 4, len(records), hl, reclen)
    head[29] = 3
    desc = b""
    for name, kind, length, dec in fields:
        d = bytearray(32)
        d[0:len(name)] = name
        d[11] = kind[0]
        d[16] = length
        d[17] = dec
        desc += bytes(d)
    fpt = bytearray(512)
    body = b""
    for name, num, imp, date, memo in records:
        ref = b" " * 10
        if memo:
            block = len(fpt) // BS
            chunk = struct.pack(">II", 1, len(memo)) + memo
            chunk += b"\0" * (-len(chunk) % BS)
            fpt += chunk
            ref = str(block).encode().rjust(10)
        body += b" " + name.ljust(20) + num.rjust(6) + imp.rjust(10) + date.ljust(8) + ref
    struct.pack_into(">I", fpt, 0, len(fpt) // BS)
    struct.pack_into(">H", fpt, 6, BS)
    return bytearray(bytes(head) + desc + b"\r" + body + b"\x1a"), fpt


def seed(name, dbf, fpt=b""):
    with open(os.path.join("corpus", name), "wb") as out:
        out.write(struct.pack("<I", len(dbf)) + bytes(dbf) + bytes(fpt))


RECORDS = [(b"Rossi", b"42", b"1234.50", b"20240229", b"prima nota"), (b"Bianchi", b"7", b"", b"", b"")]
os.makedirs("corpus", exist_ok=True)

dbf, fpt = table(RECORDS)
seed("valid", dbf, fpt)
seed("no_final_26", dbf[:-1], fpt)
d = bytearray(dbf); d[0] = 3
seed("plain_no_memo_file", d)
d = bytearray(dbf); struct.pack_into("<H", d, 10, 20)
seed("fields_past_record", d, fpt)
d = bytearray(dbf); struct.pack_into("<I", d, 4, 1000)
seed("count_past_file", d, fpt)
d = bytearray(dbf); d[32 + 5 * 32] = 0x20
seed("no_terminator", d, fpt)
d = bytearray(dbf); d[32 + 5 * 32 + 1] = ord("X")
seed("bad_deletion_flag", d, fpt)
f = bytearray(fpt); struct.pack_into(">H", f, 6, 0)
seed("block_size_0", dbf, f)
f = bytearray(fpt); struct.pack_into(">I", f, 512 + 4, 0xFFFFFFF0)
seed("memo_length_huge", dbf, f)
d = bytearray(dbf); d[32 + 5 * 32 + 1 + 45:32 + 5 * 32 + 1 + 55] = b"9999999999"
seed("memo_block_past_file", d, fpt)
d = bytearray(dbf); d[32 + 5 * 32 + 1 + 45:32 + 5 * 32 + 1 + 55] = b"         0"
seed("memo_block_in_header", d, fpt)
seed("short_header", dbf[:20])
