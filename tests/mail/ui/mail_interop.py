#!/usr/bin/python3
"""Messages of another producer and our stored messages read back by Python's email module.

  received FOLDER          writes received-html.eml, received-plain.eml, received-styled.eml (HTML
                           whose head styles its paragraphs and its page) and received-nested.eml
                           (HTML alone, an answer that quotes a message quoting another) as a mail
                           server delivers them (made by the email module)
  hostile FOLDER NAME HTML  writes FOLDER/NAME, a message whose only part is the HTML given
  quote MESSAGE            reads the HTML part of the message (an answer) as a browser does with
                           html5lib: no STYLE, LINK or SCRIPT in its body, and the quote frame (the
                           element whose style contains "contain: paint") holds the quoted "Testo
                           originale" and none of "Scritto ora" and "Studio Rossi" written around
                           it; prints "ok"
  forwarded OUTER ORIGINAL checks that OUTER carries ORIGINAL whole as an attached message;
                           prints the attachment's file name and the outer message's parts
  texts MESSAGE            prints the Subject as decoded and the charsets of its encoded words, then
                           for every text part of the message itself (not of an attached one): its
                           type, its charset and its text
  html MESSAGE             parses every HTML part of the message itself with html5lib in strict
                           mode; prints "ok" or what is wrong
  structure MESSAGE        reads the message in the strict policy and prints the parts of the
                           message itself as a tree, a line each, its content type indented by its
                           depth and followed by its file name when it has one (an attached message
                           is one part); fails on a defect of the message or of a header, on a
                           boundary that begins another one, on a line that begins with a delimiter
                           without being one (a reader may take it for that delimiter) and on a
                           no-break space in a text/plain part

Texts are printed as UTF-8. A failed check ends with status 1 and says why on standard error.
"""
import email
import email.header
import email.policy
import re
import sys
from email.message import EmailMessage
from email.parser import BytesParser

HEAD_ONLY = {"title", "meta", "base", "link", "style"}


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def parse(path):
    with open(path, "rb") as f:
        return BytesParser(policy=email.policy.compat32).parse(f)


def own_parts(msg):
    """The parts of the message itself, not those inside an attached message."""
    yield msg
    if msg.get_content_maintype() == "message":
        return
    if msg.is_multipart():
        for part in msg.get_payload():
            yield from own_parts(part)


def all_defects(msg):
    return [(part.get_content_type(), str(d)) for part in msg.walk() for d in part.defects]


def delivered(sender, subject, date, message_id):
    """A message to rossi@studio.it with the headers a mail server delivers."""
    msg = EmailMessage(policy=email.policy.SMTP)
    msg["From"] = sender
    msg["To"] = "rossi@studio.it"
    msg["Subject"] = subject
    msg["Date"] = date
    msg["Message-ID"] = message_id
    return msg


def received(folder):
    html = delivered("Edilnord S.p.A. <ufficio@edilnord.example>", "Offerta ristrutturazione uffici: è pronta",
                     "Tue, 05 Mar 2024 10:20:00 +0100", "<offerta.1@edilnord.example>")
    html.set_content("Gentile cliente,\nl'offerta è pronta.\n--\nEdilnord\n", charset="utf-8")
    html.add_alternative("<!DOCTYPE html><html><head><title>Offerta</title></head><body><p>Gentile cliente,</p>"
                         "<p>l'offerta <b>è</b> pronta.</p></body></html>\n", subtype="html", charset="utf-8")
    plain = delivered("Anna Neri <anna@esempio.example>", "Documenti per la pratica",
                      "Wed, 06 Mar 2024 09:00:00 +0100", "<pratica.2@esempio.example>")
    plain.set_content("Buongiorno,\nin allegato i documenti. Perché no?\n.\n--\nAnna\n", charset="iso-8859-1",
                      cte="quoted-printable")
    styled = delivered("Studio Verdi <info@verdi.example>", "Verbale della riunione",
                       "Thu, 07 Mar 2024 15:30:00 +0100", "<verbale.3@verdi.example>")
    styled.set_content("Il verbale è pronto.\nCordiali saluti\n", charset="utf-8")
    styled.add_alternative("<!DOCTYPE html><html><head><title>Verbale</title><style>p{margin:0} "
                           "body{color:#c00000;font-size:20px}</style></head><body><p>Il verbale è pronto.</p>"
                           "<p>Cordiali saluti</p></body></html>\n", subtype="html", charset="utf-8")
    nested = delivered("Carla Blu <carla@cliente.example>", "Re: Richiesta di preventivo",
                       "Fri, 08 Mar 2024 11:00:00 +0100", "<risposta.4@cliente.example>")
    nested.set_content("<!DOCTYPE html><html><body><div>Grazie, confermo l'ordine.</div><div><br></div>"
                       "<blockquote type=\"cite\"><div>Il preventivo è pronto.</div><div><br></div>"
                       "<blockquote type=\"cite\"><div>Vorrei un preventivo.</div></blockquote>"
                       "<div>Cordiali saluti</div></blockquote><div>Carla</div></body></html>\n",
                       subtype="html", charset="utf-8")
    for name, msg in (("received-html.eml", html), ("received-plain.eml", plain), ("received-styled.eml", styled),
                      ("received-nested.eml", nested)):
        with open(f"{folder}/{name}", "wb") as f:
            f.write(msg.as_bytes())


def forwarded(outer_path, original_path):
    outer = parse(outer_path)
    original = parse(original_path)
    defects = all_defects(outer)
    if defects:
        fail(f"defects in the forwarding message: {defects}")
    if outer.get_content_type() != "multipart/mixed":
        fail(f"the forwarding message is {outer.get_content_type()}, not multipart/mixed")
    attached = [p for p in outer.get_payload() if p.get_content_type() == "message/rfc822"]
    if len(attached) != 1:
        fail(f"{len(attached)} attached messages, parts: {[p.get_content_type() for p in outer.get_payload()]}")
    part = attached[0]
    inner = part.get_payload()
    if not isinstance(inner, list) or len(inner) != 1:
        fail("the attached message is not read as one message")
    if inner[0].as_bytes() != original.as_bytes():
        fail("the attached message differs from the original:\n"
             + inner[0].as_bytes().decode("latin-1")[:3000] + "\n---- original ----\n"
             + original.as_bytes().decode("latin-1")[:3000])
    print(part.get_filename())
    for p in outer.get_payload():
        print(p.get_content_type())


def texts(path):
    msg = parse(path)
    words = email.header.decode_header(msg.get("Subject", ""))
    print(f"Subject: {email.header.make_header(words)}")
    print("Subject charsets: " + ",".join(sorted({charset for _, charset in words if charset})))
    for part in own_parts(msg):
        if part.get_content_maintype() != "text":
            continue
        charset = part.get_content_charset() or "us-ascii"
        text = part.get_payload(decode=True).decode(charset)
        print(f"{part.get_content_type()} {charset}")
        print(text.replace("\r\n", "\n"))


def html(path):
    import html5lib
    msg = parse(path)
    shown = 0
    for part in own_parts(msg):
        if part.get_content_type() != "text/html":
            continue
        shown += 1
        text = part.get_payload(decode=True).decode(part.get_content_charset() or "us-ascii")
        parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
        try:
            doc = parser.parse(text)
        except html5lib.html5parser.ParseError as e:
            fail(f"parse error: {e}\n{text}")
        for meta in doc.iter("meta"):
            if (meta.get("name") or "").lower() == "generator":
                fail(f"generator mark: {meta.get('content')}")
        body = doc.find("body")
        misplaced = sorted({e.tag for e in body.iter() if e.tag in HEAD_ONLY}) if body is not None else []
        if misplaced:
            fail(f"head elements in the body: {misplaced}\n{text}")
    if shown == 0:
        fail("no HTML part")
    print("ok")


# What the module notes on a name given as encoded words in quotes: readers older than the
# extended form of the disposition's filename look for the name there, and only in that form.
QUOTED_WORDS = {"encoded word inside quoted string", "missing trailing whitespace after encoded-word"}


def header_defects(msg):
    found = []
    for part in msg.walk():
        for name, raw in part.raw_items():
            value = part.policy.header_fetch_parse(name, raw)
            for d in getattr(value, "defects", ()):
                if name.lower() == "content-type" and str(d) in QUOTED_WORDS and re.search(r'name="[^"]*=\?', raw):
                    continue
                found.append((part.get_content_type(), name, str(d)))
    return found


def hostile(folder, name, text):
    msg = delivered("Sconosciuto <chiunque@esterno.example>", "Proposta", "Thu, 07 Mar 2024 15:30:00 +0100",
                    "<ostile.1@esterno.example>")
    msg.set_content(text, subtype="html", charset="utf-8")
    with open(f"{folder}/{name}", "wb") as f:
        f.write(msg.as_bytes())


def quote(path):
    import html5lib
    msg = parse(path)
    for part in own_parts(msg):
        if part.get_content_type() != "text/html":
            continue
        text = part.get_payload(decode=True).decode(part.get_content_charset() or "us-ascii")
        doc = html5lib.parse(text, namespaceHTMLElements=False)
        body = doc.find("body")
        if body is None:
            fail(f"no body\n{text}")
        found = sorted({e.tag for e in body.iter() if e.tag in ("style", "link", "script")})
        if found:
            fail(f"in the body: {found}\n{text}")
        frames = [e for e in body.iter("div") if "contain: paint" in (e.get("style") or "")]
        if len(frames) != 1:
            fail(f"{len(frames)} quote frames\n{text}")
        inside = "".join(frames[0].itertext())
        if "Testo originale" not in inside:
            fail(f"the quote lost the quoted text\n{text}")
        for own in ("Scritto ora", "Studio Rossi"):
            if own in inside:
                fail(f"{own} inside the quote\n{text}")
            if own not in "".join(body.itertext()):
                fail(f"{own} missing\n{text}")
        print("ok")
        return
    fail("no HTML part")


def structure(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        msg = BytesParser(policy=email.policy.strict).parsebytes(raw)
    except Exception as e:
        fail(f"refused in the strict policy: {e!r}")
    defects = all_defects(msg) + header_defects(msg)
    if defects:
        fail(f"defects: {defects}")
    for part in own_parts(msg):
        if part.get_content_type() == "text/plain" and "\u00a0" in part.get_content():
            fail(f"a no-break space in the plain text:\n{part.get_content()}")
    boundaries = [p.get_boundary() for p in own_parts(msg) if p.get_content_maintype() == "multipart"]
    for i, a in enumerate(boundaries):
        for j, b in enumerate(boundaries):
            if i != j and b.startswith(a):
                fail(f"boundary {a} begins boundary {b}")
    lines = raw.split(b"\r\n")
    for b in boundaries:
        delimiter = b"--" + b.encode("ascii")
        for line in lines:
            if line.startswith(delimiter) and line not in (delimiter, delimiter + b"--"):
                fail(f"a line begins with the delimiter of {b}: {line!r}")

    def show(part, depth):
        name = part.get_filename()
        print(" " * depth + part.get_content_type() + (f" {name}" if name else ""))
        if part.get_content_maintype() == "multipart":
            for inner in part.get_payload():
                show(inner, depth + 1)

    show(msg, 0)


if __name__ == "__main__":
    commands = {"received": received, "hostile": hostile, "quote": quote, "forwarded": forwarded, "texts": texts, "html": html, "structure": structure}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        fail(__doc__)
    commands[sys.argv[1]](*sys.argv[2:])
