#!/usr/bin/env python3
"""Writes the seed inputs of dbx_store: small DBX files (a header cut after the fields that are
read) with sound and damaged indexes, records and block chains. Run from this folder; the output
goes to corpus/."""
import os
import struct

HEADER = 0xE8


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


class Dbx:
    def __init__(self, folders=False):
        self.b = bytearray(HEADER)
        self.put(0, 0xFE12ADCF)
        self.put(4, 0x6F74FDC6 if folders else 0x6F74FDC5)

    def put(self, pos, v):
        if len(self.b) < pos + 4:
            self.b.extend(b"\0" * (pos + 4 - len(self.b)))
        self.b[pos:pos + 4] = u32(v)

    def append(self, data):
        pos = len(self.b)
        self.b.extend(data)
        return pos

    def root(self, pos, count):
        self.put(0x30, pos)
        self.put(0xE4, pos)
        self.put(0xC4, count)

    def node(self, child, parent, entries):
        pos = self.append(b"\0" * (24 + 12 * len(entries)))
        self.set_node(pos, child, parent, entries)
        return pos

    def set_node(self, pos, child, parent, entries):
        self.put(pos, pos)
        self.put(pos + 8, child)
        self.put(pos + 12, parent)
        self.put(pos + 16, len(entries) << 8)
        for i, (rec, ch) in enumerate(entries):
            self.put(pos + 24 + 12 * i, rec)
            self.put(pos + 28 + 12 * i, ch)

    def record(self, attrs):
        """attrs: (id, int) direct for ids >= 0x80, (id, bytes) placed in the data area."""
        lst, area = b"", b""
        for aid, v in attrs:
            if isinstance(v, bytes):
                lst += u32(aid | (len(area) << 8))
                area += v
            else:
                lst += u32(aid | (v << 8))
        body = lst + area
        pos = self.append(u32(0) + u32(len(body)) + bytes([0, 0, len(attrs), 0]) + body)
        self.put(pos, pos)
        return pos

    def blocks(self, text, sizes):
        first, prev, done = 0, 0, 0
        for used in sizes:
            data = text[done:done + used]
            done += used
            pos = self.append(b"\0" * 16 + data.ljust(512, b"\0"))
            self.put(pos, pos)
            self.put(pos + 4, 0x200)
            self.put(pos + 8, used)
            if prev:
                self.put(prev + 12, pos)
            else:
                first = pos
            prev = pos
        return first


def message(n, length):
    t = b"From: a@b.it\r\nSubject: prova %d\r\n\r\n" % n
    while len(t) < length:
        t += b"abcdefghij"
    return t[:length]


def msg_record(d, index, first, size):
    return d.record([(0x80, index), (0x81, 1), (0x02, u32(0x11223344) + u32(0x01D2A3B4)),
                     (0x07, b"<id%d@b.it>\0" % index), (0x08, b"prova\0"), (0x04, u32(first)),
                     (0x91, size), (0x12, u32(5) + u32(6))])


def sound_messages():
    d = Dbx()
    recs = []
    for i, n in enumerate((100, 700, 1100)):
        t = message(i, n)
        recs.append(msg_record(d, i, d.blocks(t, [512] * (n // 512) + [n % 512]), n))
    below = d.node(0, 0, [(recs[1], 0)])
    root = d.node(0, 0, [(recs[0], below), (recs[2], 0)])
    d.put(below + 12, root)
    d.root(root, 3)
    return d.b


def folders():
    d = Dbx(folders=True)
    a = d.record([(0x80, 2), (0x81, 1), (0x02, b"Posta in arrivo\0"), (0x03, b"Posta in arrivo.dbx\0"), (0x87, 3)])
    b = d.record([(0x02, b"Cartelle locali\0"), (0x80, 1), (0x81, 0), (0x87, 0)])
    c = d.record([(0x80, 3), (0x02, b"Perch\xe9\0"), (0x03, b"..\\x.dbx\0")])
    d.root(d.node(0, 0, [(a, 0), (b, 0), (c, 0)]), 3)
    return d.b


def tree_loops():
    d = Dbx()
    r = [msg_record(d, i, 0, 0) for i in range(3)]
    root = d.node(0, 0, [(0, 0)])
    child = d.node(root, root, [(r[1], root), (r[2], 0)])
    d.set_node(root, child, child, [(r[0], child)])
    d.root(root, 3)
    return d.b


def chain_loops():
    d = Dbx()
    t = message(1, 900)
    first = d.blocks(t, [512, 388])
    d.put(first + 528 + 12, first)
    d.root(d.node(0, 0, [(msg_record(d, 1, first, 900), 0)]), 1)
    return d.b


def damaged_records():
    d = Dbx()
    good = msg_record(d, 1, 0, 0)
    neg = d.append(u32(0) + u32(4) + bytes([0, 0, 2, 0]) + u32(0x180) + u32(0x80))
    d.put(neg, neg)
    past = d.record([(0x80, 2), (0x07, b"abc")])
    d.put(past + 12 + 4, 0x07 | (200 << 8))
    nonul = d.record([(0x80, 3), (0x08, b"senza fine")])
    short = d.record([(0x80, 4), (0x01, b"\x01\x02")])
    d.root(d.node(0, 0, [(good, 0), (neg, 0), (past, 0), (nonul, 0), (short, 0)]), 5)
    return d.b


def big_counts():
    d = Dbx()
    t = message(1, 300)
    first = d.blocks(t, [300])
    d.put(first + 8, 600)
    rec = d.record([(0x80, 1), (0x84, first), (0x91, 0xFFFFFF)])
    node = d.node(0, 0, [(rec, 0)])
    d.put(node + 16, 0xFFFFFF00)   # 2^24 - 1 entries claimed
    d.root(node, 0x7FFFFFFF)
    return d.b


SEEDS = {
    "sound_messages.dbx": sound_messages,
    "folders.dbx": folders,
    "tree_loops.dbx": tree_loops,
    "chain_loops.dbx": chain_loops,
    "damaged_records.dbx": damaged_records,
    "big_counts.dbx": big_counts,
}

if __name__ == "__main__":
    os.makedirs("corpus", exist_ok=True)
    for name, make in SEEDS.items():
        with open(os.path.join("corpus", name), "wb") as f:
            f.write(bytes(make()))
