#!/usr/bin/env python3
"""Writes the stored sources of the text-search tests with Python's own mail library, independent of
our writer: each short text of TEXTS as one message per form of FORMS (8-bit Windows-1252 and UTF-8,
quoted-printable of ISO-8859-1 and UTF-8, with capital and small hexadecimal digits, and HTML in
ASCII with character references by name, in decimal and in hexadecimal). Every message is one
part, so the form under test is the only place its words stand; subjects are plain ASCII.
Next to the messages "manifest.txt" lists, tab-separated, file name, text key and form, and
"texts.txt" the key and the text (UTF-8) of each text.
Usage: make_search_sources.py <output folder>"""
import email.message
import email.policy
import html
import html.entities
import os
import re
import sys

TEXTS = {
    "citta": "La città di Roma.",
    "perche": "Non so perché tu sia partito.",
    "lunedi": "Ci vediamo lunedì a Roma.",
    "debacle": "Fu una débâcle totale.",
    "e_capitale": "È arrivato il pacco.",
    "citta_maiuscolo": "CITTÀ DI MILANO",
    # The words above without their accents: a different word each, never found for them.
    "senza_accenti": "Il papa vive in una citta lontana, perche no.",
    "paragrafo": "Paragrafo primo.",
    # Signs that forms of a word begin with: "&" is "&amp;" in HTML, "=" is "=3D" in quoted-printable.
    "ditta": "Rossi & Figli S.r.l.",
    "entita": "In HTML si scrive &amp; per la e commerciale.",
    "formula": "Poni x=3 nella formula.",
}


def plain(text, charset, cte):
    msg = email.message.EmailMessage()
    msg.set_content(text + "\n", charset=charset, cte=cte)
    return msg


def references(text, numbered):
    out = []
    for ch in text:
        code = ord(ch)
        if code < 128:
            out.append(html.escape(ch, quote=False))
        else:
            out.append(numbered(code) if numbered else "&%s;" % html.entities.codepoint2name[code])
    return "<html><body><p>%s</p></body></html>\n" % "".join(out)


def html_part(text, numbered):
    msg = email.message.EmailMessage()
    msg.set_content(references(text, numbered), subtype="html", charset="us-ascii", cte="7bit")
    return msg


def small_hex_digits(msg):
    # Python writes "=C3=A0"; other writers write the digits small.
    raw = msg.get_payload()
    msg.set_payload(re.sub(r"=([0-9A-F]{2})", lambda m: "=" + m.group(1).lower(), raw))
    return msg


FORMS = {
    "cp1252_8bit": lambda t: plain(t, "windows-1252", "8bit"),
    "utf8_8bit": lambda t: plain(t, "utf-8", "8bit"),
    "latin1_qp": lambda t: plain(t, "iso-8859-1", "quoted-printable"),
    "latin1_qp_small_hex": lambda t: small_hex_digits(plain(t, "iso-8859-1", "quoted-printable")),
    "utf8_qp": lambda t: plain(t, "utf-8", "quoted-printable"),
    "utf8_qp_small_hex": lambda t: small_hex_digits(plain(t, "utf-8", "quoted-printable")),
    "html_named": lambda t: html_part(t, None),
    "html_decimal": lambda t: html_part(t, lambda c: "&#%d;" % c),
    "html_hex_small": lambda t: html_part(t, lambda c: "&#x%x;" % c),
    "html_hex_capital": lambda t: html_part(t, lambda c: "&#X%X;" % c),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    manifest = []
    n = 0
    for key, text in TEXTS.items():
        for form, make in FORMS.items():
            n += 1
            msg = make(text)
            msg["From"] = "Mittente <mittente@esempio.it>"
            msg["To"] = "rossi@studio.it"
            msg["Subject"] = "Prova %d" % n
            msg["Date"] = "Tue, 05 Mar 2024 14:%02d:09 +0100" % (n % 60)
            name = "%03d.eml" % n
            with open(os.path.join(out, name), "wb") as f:
                f.write(msg.as_bytes(policy=email.policy.SMTP))
            manifest.append("%s\t%s\t%s\n" % (name, key, form))
    with open(os.path.join(out, "manifest.txt"), "w", encoding="ascii") as f:
        f.writelines(manifest)
    with open(os.path.join(out, "texts.txt"), "w", encoding="utf-8") as f:
        f.writelines("%s\t%s\n" % item for item in TEXTS.items())


if __name__ == "__main__":
    main()
