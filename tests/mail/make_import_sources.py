#!/usr/bin/env python3
"""Writes import sources with Python's own mail library, independent of our reader: an mbox file
(mailbox.mbox, which writes the mboxo form: a body line starting "From " is written ">From ") and a
tree of ".eml" / ".EML" files (email.generator). Next to them "manifest.txt" lists every message
that an import must keep, one per line: where it is ("mbox" or the folder path below the tree),
subject, MD5 of the body text (line ends as LF, trailing line ends removed) and the MD5 of each
attachment, tab-separated. Usage: make_import_sources.py <output folder> [seed]"""
import email.generator
import email.message
import email.policy
import hashlib
import mailbox
import os
import random
import sys


def body_text(rng, n):
    lines = ["Messaggio di prova numero %d." % n, ""]
    for i in range(rng.randint(1, 6)):
        lines.append("Riga %d del testo, parola %d." % (i, rng.randint(0, 9999)))
    # Lines that an mbox writer must protect; none starts with ">From ", which mboxo cannot keep.
    lines.append("From the office: a line that starts like a separator.")
    if n % 3 == 0:
        lines.append("From ")
        lines.append(">> quoted, not a separator")
    return "\n".join(lines) + "\n"


def make_message(rng, n, tag, with_date=True):
    msg = email.message.EmailMessage()
    msg["From"] = "Mittente %d <mittente%d@esempio.it>" % (n, n)
    msg["To"] = "rossi@studio.it"
    msg["Subject"] = "%s %d" % (tag, n)
    if with_date:
        msg["Date"] = "Tue, 05 Mar 2024 14:%02d:09 +0100" % (n % 60)
    text = body_text(rng, n)
    msg.set_content(text)
    attachments = []
    for a in range(rng.randint(0, 2)):
        data = bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 3000)))
        msg.add_attachment(data, maintype="application", subtype="octet-stream",
                           filename="allegato%d_%d.bin" % (n, a))
        attachments.append(hashlib.md5(data).hexdigest())
    digest = hashlib.md5(text.replace("\r\n", "\n").rstrip("\n").encode()).hexdigest()
    return msg, digest, attachments


def main():
    out = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 55)
    os.makedirs(out, exist_ok=True)
    manifest = []

    box = mailbox.mbox(os.path.join(out, "posta.mbox"), create=True)
    for n in range(12):
        msg, digest, atts = make_message(rng, n, "Messaggio mbox", with_date=(n != 4))
        m = mailbox.mboxMessage(msg)
        if n == 7:
            m["X-Mozilla-Status"] = "0009"      # expunged: must not be imported
        elif n % 2 == 0:
            m["X-Mozilla-Status"] = "0001"
        box.add(m)
        if n != 7:
            manifest.append(["mbox", str(msg["Subject"]), digest, ",".join(atts)])
    box.flush()
    box.close()

    tree = os.path.join(out, "eml")
    places = ["", "Clienti", os.path.join("Clienti", "Archivio 2024"), "Fornitori"]
    n = 100
    for place in places:
        folder = os.path.join(tree, place)
        os.makedirs(folder, exist_ok=True)
        for k in range(3):
            msg, digest, atts = make_message(rng, n, "Messaggio eml")
            name = "msg%03d.%s" % (n, "EML" if k == 1 else "eml")
            with open(os.path.join(folder, name), "wb") as f:
                email.generator.BytesGenerator(f, policy=email.policy.SMTP).flatten(msg)
            manifest.append([place.replace(os.sep, "/") or ".", str(msg["Subject"]), digest, ",".join(atts)])
            n += 1
    with open(os.path.join(tree, "leggimi.txt"), "w") as f:
        f.write("not a message\n")

    with open(os.path.join(out, "manifest.txt"), "w") as f:
        for row in manifest:
            f.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
