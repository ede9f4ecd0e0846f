#!/usr/bin/env python3
"""Fails when a core library includes a header of a library that comes later in the order.

The core's libraries depend in this order, never back:
    base, db -> settings, desktop, grid, mime -> server, users -> store -> email
    -> ui/widgets -> ui/admin
Libraries of one step are independent of each other. The build already refuses such an include
(a library sees only the headers of what it links); this lists every offender at once, by file and
line, before anything is compiled.
"""
import pathlib
import re
import sys

STEPS = [["base", "db"], ["settings", "desktop", "grid", "mime"], ["server", "users"],
         ["store"], ["email"], ["ui/widgets"], ["ui/admin"]]
RANK = {lib: i for i, step in enumerate(STEPS) for lib in step}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main() -> int:
    core = pathlib.Path(__file__).resolve().parent.parent / "src" / "core"
    owner = {}
    for lib in RANK:
        for f in (core / lib).glob("*.h"):
            owner[f.name] = lib
    problems = []
    for lib in RANK:
        for f in sorted((core / lib).iterdir()):
            if f.suffix not in (".h", ".cpp"):
                continue
            for n, line in enumerate(f.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = owner.get(pathlib.PurePath(m.group(1)).name)
                if target is None or target == lib:
                    continue
                if RANK[target] >= RANK[lib]:
                    problems.append(f"{f.relative_to(core.parent.parent)}:{n}: {lib} includes "
                                    f"{m.group(1)} of {target}, which does not come before it")
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the order of the core libraries",
              file=sys.stderr)
        return 1
    print("check-layers: the core libraries include only what comes before them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
