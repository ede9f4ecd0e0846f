#!/usr/bin/env python3
"""Fails when a file of src/, apps/ or tools/ includes a header against the layers of the tree.

Every folder with code is one library (or program) and has its place in ORDER, a list of steps;
the folders of one step are independent of each other. A folder includes headers of its own, of
folders of earlier steps, and of nothing else. On top of the order:
  - a logic library (kind "logic") includes no window header (kind "window");
  - a window library includes no window header of another subsystem: a window of another subsystem
    is reached through the registry of services in the core (AppServices). The core's own windows
    (src/core/ui) serve every subsystem. The one exception is src/mainwin/ui, the top window
    library: each of its includes of another subsystem's window header is listed in
    MAINWIN_UI_CROSSINGS, file by file, with the reason;
  - a folder with code that ORDER does not list is an error, so a new folder gets its place.
The build already refuses most of this (a library sees only the headers of what it links); this
lists every offender at once, by file and line, before anything is compiled, and it also holds
what linking cannot tell apart, such as a window header of a library that is linked for its logic.

Usage: check-layers.py [root]   (root: the checkout; default: the one holding this script)
"""
import pathlib
import re
import sys

from checklib import AllowedList, code_files, read_code, report, root_of

# (folder, kind, subsystem) by step; a folder may include only from earlier steps and itself.
ORDER = [
    [("src/platform", "logic", "platform")],
    [("src/platform/qt", "logic", "platform")],
    [("src/core/base", "logic", "core"), ("src/core/db", "logic", "core")],
    [("src/core/settings", "logic", "core"), ("src/core/desktop", "logic", "core"),
     ("src/core/grid", "logic", "core"), ("src/core/mime", "logic", "core")],
    [("src/core/server", "logic", "core"), ("src/core/users", "logic", "core")],
    [("src/core/store", "logic", "core")],
    [("src/core/email", "logic", "core")],
    [("src/core/services", "logic", "core")],
    [("src/core/ui/widgets", "window", "core")],
    [("src/core/ui/admin", "window", "core")],
    [("src/xbase", "logic", "xbase")],
    [("src/fax", "logic", "fax")],
    [("src/fax/ui", "window", "fax")],
    [("src/addressbook", "logic", "addressbook")],
    [("src/addressbook/ui", "window", "addressbook")],
    [("src/mail", "logic", "mail")],
    [("src/mail/htmledit", "window", "mail")],
    [("src/mail/attach", "window", "mail")],
    [("src/mail/ui", "window", "mail")],
    [("src/casefile", "logic", "casefile")],
    [("src/casefile/ui", "window", "casefile")],
    [("src/setup", "logic", "setup")],
    [("src/setup/ui", "window", "setup")],
    [("src/mainwin", "logic", "mainwin")],
    [("src/mainwin/ui", "window", "mainwin")],
    [("apps/faxmon", "logic", "apps"), ("tools/orvsrv-sim", "logic", "tools")],
    [("apps/Orvanto", "program", "apps"), ("apps/OVSpooler", "program", "apps"), ("apps/BXSendFax", "program", "apps")],
    [("apps/Orvanto/program", "program", "apps"), ("apps/OVSpooler/program", "program", "apps"),
     ("apps/FaxVerb", "program", "apps"),
     ("apps/bxfax", "program", "apps"), ("apps/bxfax-agent", "program", "apps"),
     ("tools/orvsrv-sim/program", "program", "tools"), ("apps/BXSendFax/program", "program", "apps"),
     ("apps/setup", "program", "apps"), ("apps/UninstallOV", "program", "apps")],
]

# src/mainwin/ui file -> {window header of another subsystem: why the main window needs it}.
# Never a window that the registry of services offers (the editor, the fax viewer, the address
# book...): those are opened through AppServices. A window that a later change opens from the main
# window directly adds its line here.
MAINWIN_UI_CROSSINGS = {
    "FormMainPreview.cpp": {
        "HtmlDocCharsets.h": "the preview's HTML control: the charset of the shown document",
        "HtmlEditCommands.h": "the preview's HTML control: copy, select all, find",
        "WebEngineHtmlEditControl.h": "the preview's HTML control",
        "RemoteContentBar.h": "the preview's bar that loads held-back remote content",
        "PageCommand.h": "the preview's commands on its page: one that does not answer is said in the window",
        "MsgAttachments.h": "the attachment routines of the preview (open, save, save all)",
        "FaxAttachFiles.h": "the printing routines of the preview's fax attachments (print, save)",
    },
    "FormMainViews.cpp": {
        "MailPrint.h": "printing the current e-mail (\"Stampa\")",
        "FaxPrintDialog.h": "printing the current fax through the print dialog (\"Stampa\")",
    },
}
MAINWIN_UI = "src/mainwin/ui"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main() -> int:
    root = root_of(sys.argv)
    place = {}  # folder -> (step, kind, subsystem)
    for step, folders in enumerate(ORDER):
        for folder, kind, subsystem in folders:
            place[folder] = (step, kind, subsystem)

    problems = []
    folders = {}  # folder -> its code files
    for rel, f in code_files(root):
        folders.setdefault(pathlib.PurePosixPath(rel).parent.as_posix(), []).append(f)
    for folder in sorted(folders):
        if folder not in place:
            problems.append(f"{folder}: a folder with code that scripts/check-layers.py does not place "
                            f"in its order")
    for folder in sorted(set(place) - set(folders)):
        problems.append(f"{folder}: placed in the order of scripts/check-layers.py but holds no code")

    owner = {}  # header file name -> folder
    for folder, files in folders.items():
        for f in files:
            if f.suffix == ".h":
                owner[f.name] = folder

    crossings = AllowedList(MAINWIN_UI_CROSSINGS, MAINWIN_UI + "/{group}: MAINWIN_UI_CROSSINGS lists {entry}, "
                                                  "which it no longer includes (remove the line)")
    for folder, files in sorted(folders.items()):
        if folder not in place:
            continue
        step, kind, subsystem = place[folder]
        for f in files:
            for n, line in enumerate(read_code(f).splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = pathlib.PurePath(m.group(1)).name
                target = owner.get(header)
                if target is None or target == folder or target not in place:
                    continue
                t_step, t_kind, t_subsystem = place[target]
                where = f"{f.relative_to(root).as_posix()}:{n}: {folder} includes {m.group(1)} of {target}"
                if t_step >= step:
                    problems.append(f"{where}, which does not come before it")
                elif t_kind == "window" and kind == "logic":
                    problems.append(f"{where}, a window header in a library without windows")
                elif (t_kind == "window" and kind == "window" and t_subsystem != "core"
                      and t_subsystem != subsystem
                      and not (folder == MAINWIN_UI and crossings.allows(f.name, header))):
                    problems.append(f"{where}, a window of another subsystem (reach it through "
                                    f"AppServices, or list it in MAINWIN_UI_CROSSINGS with a reason "
                                    f"when it is the main window's own part)")
    return report(problems + crossings.stale(), "check-layers: {count} problem(s) against the layers of the tree",
                  "check-layers: every folder includes only what comes before it")


if __name__ == "__main__":
    sys.exit(main())
