#!/usr/bin/python3
"""Style sheets limited to a quote, read back by an independent CSS parser (tinycss2).

  sheet_readback.py FOLDER SCOPE

FOLDER holds pairs NAME.in.css (a received message's sheet) and NAME.out.css (what the quoting
wrote for it, limited to the element whose id is SCOPE). For each pair, as tinycss2 reads them:
- the result holds no "</" and no "<!--", only style rules and @media / @supports blocks; every
  selector of it starts with the compound "#SCOPE", followed by nothing, blanks or ">" (never
  "+" or "~"), and its blocks hold declarations only, none of them with a value a page refuses;
- the result has the same @media / @supports blocks (same keyword, same prelude), in the same
  order, with as many style rules, as the received sheet; each rule has the declarations the
  received one has (name, value token by token, !important), leaving out only those whose value
  a page refuses (a bad string or url, an unmatched bracket, a {} block, "<!--" or "-->").

Bytes are read as Latin-1, so that a byte above 0x7F is one non-ASCII character on both sides.
Prints "checked N sheets" when every pair holds; otherwise says what differs on standard error
and ends with status 1. Status 3: tinycss2 is not installed.
"""
import pathlib
import sys

try:
    import tinycss2
except ImportError:
    sys.exit(3)

KEPT_AT_RULES = {"media", "supports"}


def eof_note(n):
    """tinycss2's note that a string or url ran to the end of the text: no token of the sheet."""
    return n.type == "error" and n.kind.startswith("eof-in-")


def norm(nodes):
    """Component values as comparable tuples: comments dropped, blanks as one, trimmed."""
    out = []
    for n in nodes:
        t = n.type
        if t == "comment" or eof_note(n):
            continue
        if t == "whitespace":
            if out and out[-1] != ("ws",):
                out.append(("ws",))
            continue
        if t in ("() block", "[] block", "{} block"):
            out.append((t, norm(n.content)))
        elif t == "function":
            out.append((t, n.name, norm(n.arguments)))
        elif t in ("number", "percentage"):
            out.append((t, n.representation))
        elif t == "dimension":
            out.append((t, n.representation, n.unit))
        elif t == "hash":
            out.append((t, n.value, n.is_identifier))
        elif t == "error":
            out.append((t, n.kind))
        else:
            out.append((t, n.value))
    while out and out[-1] == ("ws",):
        out.pop()
    while out and out[0] == ("ws",):
        out.pop(0)
    return out


def refused(nodes):
    """Whether a value holds what no page accepts in it."""
    previous = None
    for n in nodes:
        if n.type == "comment" or eof_note(n):
            continue
        if n.type in ("error", "{} block"):
            return True
        if n.type == "literal" and n.value in ("<!--", "-->"):
            return True
        if previous is not None and previous.type == "literal" and previous.value == "<" and \
                n.type == "literal" and n.value in ("/", "!"):
            return True
        if n.type in ("() block", "[] block") and refused(n.content):
            return True
        if n.type == "function" and refused(n.arguments):
            return True
        previous = n
    return False


def declarations(content, keep_refused):
    out = []
    for d in tinycss2.parse_declaration_list(content, skip_comments=True, skip_whitespace=True):
        if d.type != "declaration":
            continue
        if refused(d.value) and not keep_refused:
            continue
        out.append((d.name, norm(d.value), d.important, refused(d.value)))
    return out


def tree(rules, top):
    """The rules and kept blocks of a rule list, as tinycss2 reads them."""
    out = []
    for r in rules:
        if r.type == "qualified-rule":
            out.append(("rule", r.prelude, r.content))
        elif r.type == "at-rule" and r.lower_at_keyword in KEPT_AT_RULES and r.content is not None:
            inner = tinycss2.parse_rule_list(r.content, skip_comments=True, skip_whitespace=True)
            out.append(("block", r.lower_at_keyword, norm(r.prelude), tree(inner, False)))
        elif r.type == "at-rule":
            out.append(("other at-rule", r.lower_at_keyword))
    return out


def scoped_selector(tokens, scope):
    """Why one selector of ours is not limited to the scope, or None when it is."""
    toks = [t for t in tokens if t.type != "comment"]
    while toks and toks[0].type == "whitespace":
        toks.pop(0)
    while toks and toks[-1].type == "whitespace":
        toks.pop()
    if not toks or toks[0].type != "hash" or not toks[0].is_identifier or toks[0].value != scope:
        return "does not start with the scope id"
    i = 1
    while i < len(toks):
        t = toks[i]
        if t.type == "[] block" or t.type == "hash":
            i += 1
        elif t.type == "literal" and t.value == "." and i + 1 < len(toks) and toks[i + 1].type == "ident":
            i += 2
        elif t.type == "literal" and t.value == ":":
            i += 1
        elif t.type in ("ident", "function") and toks[i - 1].type == "literal" and toks[i - 1].value == ":":
            i += 1
        else:
            break
    rest = toks[i:]
    if not rest:
        return None
    if rest[0].type != "whitespace" and not (rest[0].type == "literal" and rest[0].value == ">"):
        return "the scope compound is followed by %r" % rest[0].serialize()
    after = [t for t in rest if t.type != "whitespace"]
    if after and after[0].type == "literal" and after[0].value in ("+", "~"):
        return "a sibling of the scope"
    return None


def check_scoped(items, scope, where):
    problems = []
    for item in items:
        if item[0] == "other at-rule":
            problems.append("%s: @%s written" % (where, item[1]))
        elif item[0] == "block":
            problems += check_scoped(item[3], scope, where + " @" + item[1])
        else:
            prelude, content = item[1], item[2]
            entries = [[]]
            for t in prelude:
                if t.type == "literal" and t.value == ",":
                    entries.append([])
                else:
                    entries[-1].append(t)
            for e in entries:
                why = scoped_selector(e, scope)
                if why:
                    problems.append("%s: selector %r: %s" % (where, tinycss2.serialize(e), why))
            for r in tinycss2.parse_declaration_list(content, skip_comments=True, skip_whitespace=True):
                if r.type != "declaration":
                    problems.append("%s: %s in a rule's block" % (where, r.type))
                elif refused(r.value):
                    problems.append("%s: refused value of %s" % (where, r.name))
    return problems


def compare(received, written, where):
    problems = []
    received = [i for i in received if i[0] != "other at-rule"]
    if len(received) != len(written):
        return ["%s: %d rules and blocks read, %d written" % (where, len(received), len(written))]
    for k, (a, b) in enumerate(zip(received, written)):
        place = "%s item %d" % (where, k + 1)
        if a[0] != b[0]:
            problems.append("%s: %s read, %s written" % (place, a[0], b[0]))
        elif a[0] == "block":
            if a[1] != b[1] or a[2] != b[2]:
                problems.append("%s: @%s %r read, @%s %r written" % (place, a[1], a[2], b[1], b[2]))
            problems += compare(a[3], b[3], place + " @" + a[1])
        else:
            mine = [d[:3] for d in declarations(b[2], True)]
            theirs = [d[:3] for d in declarations(a[2], False)]
            if mine != theirs:
                problems.append("%s: declarations %r read, %r written" % (place, theirs, mine))
    return problems


def main():
    folder = pathlib.Path(sys.argv[1])
    scope = sys.argv[2]
    problems = []
    count = 0
    for source in sorted(folder.glob("*.in.css")):
        name = source.name[: -len(".in.css")]
        received_text = source.read_bytes().decode("latin-1")
        written_text = (folder / (name + ".out.css")).read_bytes().decode("latin-1")
        count += 1
        for bad in ("</", "<!--"):
            if bad in written_text:
                problems.append("%s: %r written" % (name, bad))
        received = tree(tinycss2.parse_stylesheet(received_text, skip_comments=True, skip_whitespace=True), True)
        written = tree(tinycss2.parse_stylesheet(written_text, skip_comments=True, skip_whitespace=True), True)
        problems += check_scoped(written, scope, name)
        problems += compare(received, written, name)
    for p in problems:
        print(p, file=sys.stderr)
    print("checked %d sheets" % count)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
