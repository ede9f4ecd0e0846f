#!/usr/bin/env python3
"""Fails when code of src/, apps/ or tools/ breaks a house rule that the compiler cannot hold.

Each rule names the one home of something and lists, file by file, where else it is allowed and why:
  - sql:    no SQL statement in a string literal of a window library (any ui/ folder,
            src/mail/htmledit, src/mail/attach) or of a program (apps/): statements live in the
            logic library of their subsystem as named routines, tested against the database;
  - wait:   no nested event loop (QEventLoop) and no processEvents outside their one helper
            (src/core/base/EventWait): a routine that spins events lets any other handler run in
            its middle, and a window routine re-entered that way leaves the window out of step
            (docs/waiting.md: the ways to wait, what each holds back, the rules for reads);
  - cursor: no setOverrideCursor/restoreOverrideCursor outside HourglassCursor, the one guard
            that puts the hourglass back on every way out;
  - files:  no std::ifstream/std::fstream/fopen outside src/platform: a file that outside hands
            may have put in place is opened through the regular-file opener (non-blocking, the
            type checked on what was opened), so that a FIFO cannot hold the program.
Comments are left out before looking. An allowed line that no longer matches anything is an error
too, so the lists shrink as the code moves home.

Usage: check-rules.py [root]   (root: the checkout; default: the one holding this script)
"""
import re
import sys

from checklib import AllowedList, blank, code_files, line_of, read_code, report, root_of

EVENT_WAIT = {
    "src/core/base/EventWait.h": "the one helper for nested waits and for letting events through",
    "src/core/base/EventWait.cpp": "the one helper for nested waits and for letting events through",
}

# rule -> {file: reason}
ALLOWED = {
    "sql": {},
    "wait": {
        **EVENT_WAIT,
    },
    "cursor": {
        "src/core/base/HourglassCursor.h": "the one hourglass guard",
    },
    "files": {
        "tools/orvsrv-sim/program/main.cpp": "the stand-in server's own script file, named by the test that starts it",
    },
}

SQL_PLACES = re.compile(r"(^|/)ui/|^src/mail/htmledit/|^src/mail/attach/|^apps/")
SQL = re.compile(r"\b(SELECT\b.*\bFROM|INSERT\s+INTO|DELETE\s+FROM|REPLACE\s+INTO|UPDATE\s+\w+\s+SET|WHERE|"
                 r"ORDER\s+BY|GROUP\s+BY)\b")
WAIT = re.compile(r"\b(QEventLoop|processEvents)\b")
CURSOR = re.compile(r"\b(setOverrideCursor|restoreOverrideCursor)\b")
FILES = re.compile(r"\b(std::ifstream|std::fstream|fopen|fdopen)\b")
LITERAL = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"|\'(?:[^\'\\\n]|\\.)*\'', re.S)

HINTS = {
    "sql": "a statement in a window or program (move it into a named routine of the logic library)",
    "wait": "a nested event loop or processEvents (react to the signal, or wait through orv::events: "
            "docs/waiting.md says which way, and when)",
    "cursor": "an override cursor beside HourglassCursor (use the guard)",
    "files": "a stream opened on a file (open it with orv::files::RegularFileReader or readFileHead)",
}


def without_literals(text: str) -> str:
    return LITERAL.sub(lambda m: blank(m.group(0)), text)


def findings(rel: str, code: str):
    """(rule, line, what) of each break in one file, given its text without comments."""
    bare = without_literals(code)
    if SQL_PLACES.search(rel):
        for m in LITERAL.finditer(code):
            body = m.group(2) if m.group(2) is not None else (m.group(3) or "")
            s = SQL.search(body)
            if s:
                yield "sql", line_of(code, m.start()), s.group(0)
    for rule, pattern in (("wait", WAIT), ("cursor", CURSOR)):
        for m in pattern.finditer(bare):
            yield rule, line_of(bare, m.start()), m.group(0)
    if not rel.startswith("src/platform/"):
        for m in FILES.finditer(bare):
            yield "files", line_of(bare, m.start()), m.group(0)


def main() -> int:
    root = root_of(sys.argv)
    allowed = AllowedList(ALLOWED, "{entry}: the {group} list of scripts/check-rules.py allows it, but it no "
                                   "longer needs it (remove the line)")
    problems = []
    for rel, f in code_files(root):
        for rule, line, what in findings(rel, read_code(f)):
            if not allowed.allows(rule, rel):
                problems.append(f"{rel}:{line}: {HINTS[rule]}: {what}")
    return report(problems + allowed.stale(), "check-rules: {count} break(s) of the house rules",
                  "check-rules: statements, waits, hourglass and file opening each in their home")


if __name__ == "__main__":
    sys.exit(main())
