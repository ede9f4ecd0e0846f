#!/usr/bin/env python3
"""Fails when code of src/, apps/ or tools/ breaks a house rule that the compiler cannot hold.

Each rule names the one home of something and lists, file by file, where else it is allowed and why:
  - sql:    no SQL statement in a string literal of a window library (any ui/ folder,
            src/mail/htmledit, src/mail/attach) or of a program (apps/): statements live in the
            logic library of their subsystem as named routines, tested against the database;
  - wait:   no nested event loop (QEventLoop) and no processEvents outside their one helper
            (src/core/base/EventWait): a routine that spins events lets any other handler run in
            its middle, and a window routine re-entered that way leaves the window out of step;
  - cursor: no setOverrideCursor/restoreOverrideCursor outside HourglassCursor, the one guard
            that puts the hourglass back on every way out;
  - files:  no std::ifstream/std::fstream/fopen outside src/platform: a file that outside hands
            may have put in place is opened through the regular-file opener (non-blocking, the
            type checked on what was opened), so that a FIFO cannot hold the program.
Comments are left out before looking. An allowed line that no longer matches anything is an error
too, so the lists shrink as the code moves home.

Usage: check-rules.py [root]   (root: the checkout; default: the one holding this script)
"""
import pathlib
import re
import sys

EVENT_WAIT = {
    "src/core/base/EventWait.h": "the one helper for nested waits and for letting events through",
    "src/core/base/EventWait.cpp": "the one helper for nested waits and for letting events through",
}
ASYNC_FACE = "asynchronous face in progress: the HTML control still turns its calls into nested loops"

# rule -> {file: reason}
ALLOWED = {
    "sql": {},
    "wait": {
        **EVENT_WAIT,
        "src/mail/htmledit/WebEngineHtmlEditControl.cpp": ASYNC_FACE,
        "src/mail/htmledit/WebEngineHtmlEditControl.h": ASYNC_FACE,
        "src/mail/ui/FormDHTMLEd.cpp": ASYNC_FACE,
        "src/mail/ui/FormDHTMLEdCommands.cpp": ASYNC_FACE,
        "src/mail/ui/FormDHTMLEdSave.cpp": ASYNC_FACE,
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
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)
CODE = (".h", ".cpp")

HINTS = {
    "sql": "a statement in a window or program (move it into a named routine of the logic library)",
    "wait": "a nested event loop or processEvents (react to the signal, or wait through orv::events)",
    "cursor": "an override cursor beside HourglassCursor (use the guard)",
    "files": "a stream opened on a file (open it with orv::files::RegularFileReader or readFileHead)",
}


def without_comments(text: str) -> str:
    """The text with comments blanked (newlines kept, so lines keep their numbers)."""
    def blank(m: re.Match) -> str:
        s = m.group(0)
        if s.startswith("//") or s.startswith("/*"):
            return re.sub(r"[^\n]", " ", s)
        return s
    return COMMENT.sub(blank, text)


def without_literals(text: str) -> str:
    return LITERAL.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def line_of(text: str, pos: int) -> int:
    return text.count("\n", 0, pos) + 1


def findings(rel: str, text: str):
    """(rule, line, what) of each break in one file."""
    code = without_comments(text)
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
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = []
    used = set()
    for top in ("src", "apps", "tools"):
        for f in sorted((root / top).rglob("*")):
            if f.suffix not in CODE or not f.is_file():
                continue
            rel = f.relative_to(root).as_posix()
            for rule, line, what in findings(rel, f.read_text(encoding="utf-8", errors="replace")):
                if rel in ALLOWED[rule]:
                    used.add((rule, rel))
                else:
                    problems.append(f"{rel}:{line}: {HINTS[rule]}: {what}")
    for rule, files in sorted(ALLOWED.items()):
        for rel in sorted(files):
            if (rule, rel) not in used:
                problems.append(f"{rel}: the {rule} list of scripts/check-rules.py allows it, but it no longer "
                                f"needs it (remove the line)")
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check-rules: {len(problems)} break(s) of the house rules", file=sys.stderr)
        return 1
    print("check-rules: statements, waits, hourglass and file opening each in their home")
    return 0


if __name__ == "__main__":
    sys.exit(main())
