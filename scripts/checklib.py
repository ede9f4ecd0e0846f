"""What the checks of the tree (check-layers.py, check-rules.py) share: the code files they read,
their text with comments blanked, the allowed lists whose entries carry a reason and must stay in
use, and the report at the end.
"""
import pathlib
import re
import sys
from typing import Dict, Iterator, List, Set, Tuple

CODE = (".h", ".cpp")
TOPS = ("src", "apps", "tools")

# A comment, or a literal that may hold what looks like one (kept as it is).
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)


def root_of(argv: List[str]) -> pathlib.Path:
    """The checkout named on the command line, or the one holding the scripts."""
    return pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)


def code_files(root: pathlib.Path) -> Iterator[Tuple[str, pathlib.Path]]:
    """(path relative to root, path) of every code file of src/, apps/ and tools/, in order."""
    for top in TOPS:
        for f in sorted((root / top).rglob("*")):
            if f.suffix in CODE and f.is_file():
                yield f.relative_to(root).as_posix(), f


def blank(s: str) -> str:
    """s with every character but the newlines turned into a space, so lines keep their numbers."""
    return re.sub(r"[^\n]", " ", s)


def without_comments(text: str) -> str:
    """The text with comments blanked."""
    def drop(m: re.Match) -> str:
        s = m.group(0)
        return blank(s) if s.startswith("//") or s.startswith("/*") else s
    return COMMENT.sub(drop, text)


def read_code(path: pathlib.Path) -> str:
    """A code file's text with its comments blanked."""
    return without_comments(path.read_text(encoding="utf-8", errors="replace"))


def line_of(text: str, pos: int) -> int:
    return text.count("\n", 0, pos) + 1


class AllowedList:
    """A table {group: {entry: reason}} of exceptions to a rule. An entry that no check asks for
    any more is stale, and reported by `stale_message` ({group} and {entry} replaced): the table
    shrinks as the code moves home."""

    def __init__(self, table: Dict[str, Dict[str, str]], stale_message: str):
        self.table = table
        self.stale_message = stale_message
        self.used: Set[Tuple[str, str]] = set()

    def allows(self, group: str, entry: str) -> bool:
        """Whether the table lists entry under group; a listed one counts as in use."""
        if entry not in self.table.get(group, {}):
            return False
        self.used.add((group, entry))
        return True

    def stale(self) -> List[str]:
        """The problem line of each entry not asked for, in order."""
        return [self.stale_message.format(group=group, entry=entry)
                for group, entries in sorted(self.table.items())
                for entry in sorted(entries) if (group, entry) not in self.used]


def report(problems: List[str], failed: str, passed: str) -> int:
    """Prints the problems and the line `failed` ({count} replaced by their number) to stderr and
    returns 1, or prints `passed` and returns 0 when there are none."""
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(failed.format(count=len(problems)), file=sys.stderr)
        return 1
    print(passed)
    return 0
