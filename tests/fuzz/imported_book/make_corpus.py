#!/usr/bin/env python3
"""Writes the seed corpus of the imported-book fuzz target: byte strings of several lengths, from a
fixed seed, so that the first run already builds books with groups, lists and folders."""
import os
import random

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)
rng = random.Random(62)
for name, size in [("empty", 0), ("short", 16), ("book", 300), ("folders", 1200), ("large", 4000)]:
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(size)))
# Every byte the same: all links at one extreme, all rows alike.
with open(os.path.join(out, "ones"), "wb") as f:
    f.write(b"\x01" * 800)
with open(os.path.join(out, "high"), "wb") as f:
    f.write(b"\xff" * 800)
