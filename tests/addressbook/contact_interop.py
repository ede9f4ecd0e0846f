#!/usr/bin/python3
"""Contact files written and read by programs other than ours.

  make <folder>   writes there, with python3-vobject and Python's csv module:
                  vobject30.vcf  two vCards 3.0 as vobject writes them
                  lunghi.vcf     a vCard 3.0 with a note of 70,000 characters and a home address whose
                                 street has 8,200, folded as vobject folds them
                  excel.csv      a comma-separated file of the csv module's "excel" dialect
                  unicode.txt    tab-separated UTF-16 with its byte-order mark ("Unicode text")
                  utf8.csv       semicolon-separated UTF-8 without a byte-order mark
  read <file>     reads the cards of a .vcf file with vobject and prints, one line per property,
                  NAME|types|value (values joined by "/" for compound ones; backslash, CR and LF
                  written as \\\\, \\r and \\n), "--" between cards. Exits 3 when vobject refuses it.
                  vobject reads every value by the escapes of version 3.0; in a card of version 2.1
                  its values (folding, parameters, quoted-printable and charset undone by vobject)
                  are taken as 2.1 says: the only escape is "\\;" in a compound value (N, ADR, ORG).
"""

import csv
import io
import sys

import vobject

NOTE = "Prima riga, con virgola; e punto e virgola\n\nDopo una riga vuota \\ fine"


def make(folder):
    first = vobject.vCard()
    first.add("fn").value = "Rossi, Anna"
    first.add("n").value = vobject.vcard.Name(family="Rossi", given="Anna", additional="Maria", prefix="Dott.ssa")
    for value, types in (("02 1234", ["WORK", "VOICE"]), ("333 1234", ["CELL"]), ("06 5678", ["HOME", "VOICE"]),
                         ("02 9999", ["WORK", "FAX"])):
        tel = first.add("tel")
        tel.value = value
        tel.type_param = types
    for value, types in (("anna@esempio.it", ["INTERNET", "PREF"]), ("anna.rossi@lavoro.it", ["INTERNET", "WORK"])):
        mail = first.add("email")
        mail.value = value
        mail.type_param = types
    home = first.add("adr")
    home.value = vobject.vcard.Address(street="Corso della Repubblica 12", city="Forlì", region="FC", code="47121",
                                       country="Italia")
    home.type_param = "HOME"
    work = first.add("adr")
    work.value = vobject.vcard.Address(extended="Stanza 4", street="Via Po 2", city="Milano", region="MI",
                                       code="20100", country="Italia")
    work.type_param = "WORK"
    first.add("org").value = ["Acme S.p.A.", "Vendite", "Nord-Est"]
    first.add("title").value = "Direttrice"
    first.add("note").value = NOTE + " " + "è lunga " * 12
    first.add("url").value = "http://www.esempio.it/anna"
    first.add("bday").value = "1970-01-31"
    first.add("photo").value = "AAAA"

    second = vobject.vCard()
    second.add("fn").value = "Jürgen Groß"
    second.add("n").value = vobject.vcard.Name(family="Groß", given="Jürgen")
    tel = second.add("tel")
    tel.value = "+49 30 1234"
    tel.type_param = "WORK"

    with open(f"{folder}/vobject30.vcf", "w", encoding="utf-8", newline="") as out:
        out.write(first.serialize())
        out.write(second.serialize())

    long = vobject.vCard()
    long.add("fn").value = "Lia Lunghi"
    long.add("note").value = "nota; lunga " * 5833 + "fine"
    home = long.add("adr")
    home.value = vobject.vcard.Address(street="Via " + "lunga " * 1366 + "fine", city="Forlì", region="FC",
                                       code="47121", country="Italia")
    home.type_param = "HOME"
    with open(f"{folder}/lunghi.vcf", "w", encoding="utf-8", newline="") as out:
        out.write(long.serialize())

    rows = [
        ["Nome", "Cognome", "Telefono ufficio", "Posta elettronica", "Note"],
        ["Anna", "Rossi", "02 1234", "anna@esempio.it", 'Disse "sì"; poi, andò via'],
        ["Bruno", "Bianchi", "", "bruno@esempio.it", "Riga uno\n\nRiga tre dopo una vuota"],
        ["Carla", 'Verdi "la rossa"', "06 1", "", 'fine con virgolette ""'],
        ["Dario", "Neri", "", "", ""],
    ]
    with open(f"{folder}/excel.csv", "w", encoding="cp1252", newline="") as out:
        csv.writer(out, dialect="excel").writerows(rows)
    with open(f"{folder}/unicode.txt", "w", encoding="utf-16", newline="") as out:
        csv.writer(out, dialect="excel-tab").writerows([["Nome", "Cognome", "Città (ab.)"],
                                                        ["Jürgen", "Groß", "Forlì"]])
    with open(f"{folder}/utf8.csv", "w", encoding="utf-8", newline="") as out:
        csv.writer(out, delimiter=";").writerows([["Nome", "Cognome", "Città (ab.)"], ["Jürgen", "Groß", "Forlì"]])


def shown(value):
    if isinstance(value, (list, tuple)):
        return "/".join(shown(v) for v in value)
    text = str(value)
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


def fields21(value, count=None):
    """The components of a compound value of version 2.1: split at ";", "\\;" being a ";" of the text."""
    fields, current, i = [], "", 0
    while i < len(value):
        if value[i] == "\\" and value[i + 1:i + 2] == ";":
            current += ";"
            i += 2
            continue
        if value[i] == ";":
            fields.append(current)
            current = ""
        else:
            current += value[i]
        i += 1
    fields.append(current)
    if count is not None:
        fields = (fields + [""] * count)[:count]
    return fields


class Line21:
    """One property of a card of version 2.1, as vobject's line reader gives it, decoded by no behaviour."""

    def __init__(self, line, number):
        name, params, value, group = vobject.base.parseLine(line, number)
        content = vobject.base.ContentLine(name, params, value, group)
        self.name = content.name
        self.singletonparams = content.singletonparams
        self.params = content.params
        self.value = content.value


def cards21(text):
    """The cards of a file whose cards are all of version 2.1, each a list of Line21; None otherwise."""
    cards, current, versions = [], None, []
    for line, number in vobject.base.getLogicalLines(io.StringIO(text), allowQP=True):
        prop = Line21(line, number)
        if prop.name == "BEGIN":
            current = []
            versions.append(None)
        elif prop.name == "END":
            cards.append(current)
            current = None
        elif current is not None:
            if prop.name == "VERSION":
                versions[-1] = prop.value
            current.append(prop)
    return cards if versions and all(v == "2.1" for v in versions) else None


def read(path):
    with open(path, encoding="ascii", newline="") as f:
        text = f.read()
    try:
        raw = cards21(text)
        cards = raw if raw is not None else [card.getChildren() for card in
                                             vobject.readComponents(text, allowQP=True)]
    except Exception as error:  # noqa: BLE001 - any refusal is the finding
        print(error, file=sys.stderr)
        sys.exit(3)
    lines = []
    for card in cards:
        if lines:
            lines.append("--")
        for child in card:
            if child.name == "VERSION":
                continue
            types = sorted(set(t.upper() for t in child.singletonparams + child.params.get("TYPE", [])))
            value = child.value
            if raw is not None:
                if child.name in ("N", "ADR", "ORG"):
                    value = fields21(value, {"N": 5, "ADR": 7}.get(child.name))
            elif child.name == "N":
                value = [value.family, value.given, value.additional, value.prefix, value.suffix]
            elif child.name == "ADR":
                value = [value.box, value.extended, value.street, value.city, value.region, value.code,
                         value.country]
            lines.append(f"{child.name}|{','.join(types)}|{shown(value)}")
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("make", "read"):
        sys.exit(__doc__)
    make(sys.argv[2]) if sys.argv[1] == "make" else read(sys.argv[2])
