#!/usr/bin/env bash
# scripts/check-rules.py passes on the tree as it is and fails on each planted break of a house
# rule, naming the file and the rule; the same text in a comment, or outside the places a rule
# covers, passes. Each case plants one line into a copy of src/, apps/ and tools/ and takes it out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/planting.sh" "$1" check-rules.py

plant_cases \
    'src/mainwin/ui/FormMain.cpp|static const char* q = "SELECT ID FROM Messaggi";|a statement in a window' \
    'src/addressbook/ui/FormRubriche.cpp|static const char* q = " WHERE IDRubrica = ";|a statement in a window' \
    'src/mail/htmledit/HtmlEditControl.h|inline const char* q() { return "DELETE FROM Messaggi"; }|a statement in a window' \
    'src/mail/attach/MsgAttachments.cpp|static const char* q = "UPDATE Messaggi SET MsgTipo = ";|a statement in a window' \
    'apps/Orvanto/OrvantoMain.cpp|static const char* q = "INSERT INTO Cartelle (ID) VALUES (1)";|a statement in a window' \
    'src/mainwin/ui/FormMain.cpp|// SELECT ID FROM Messaggi WHERE ID = 1|' \
    'src/mainwin/ui/FormMain.cpp|static const char* q = "Seleziona i messaggi dove vuoi";|' \
    'src/mainwin/MsgCommands.cpp|static const char* q = "SELECT ID FROM Messaggi";|' \
    'src/fax/ui/FormCodaFax.cpp|static void w() { QEventLoop loop; loop.exec(); }|a nested event loop' \
    'src/core/server/ServerConnection.cpp|static void w() { QCoreApplication::processEvents(); }|docs/waiting.md says which way' \
    'apps/Orvanto/OrvantoMain.cpp|#include <QEventLoop>|a nested event loop' \
    'src/fax/ui/FormCodaFax.cpp|/* QEventLoop loop; loop.exec(); */|' \
    'src/setup/ui/FormUninstallOV.cpp|static void c() { QApplication::setOverrideCursor(Qt::WaitCursor); }|an override cursor' \
    'src/addressbook/ui/FormRubriche.cpp|static void c() { QGuiApplication::restoreOverrideCursor(); }|an override cursor' \
    'src/mail/MboxReader.cpp|static bool s(const char* f) { std::ifstream in(f); return bool(in); }|a stream opened on a file' \
    'src/fax/FaxVerb.cpp|static bool s(const char* f) { return fopen(f, "rb") != nullptr; }|a stream opened on a file' \
    'src/platform/IniFile.cpp|static bool s(const char* f) { std::ifstream in(f); return bool(in); }|'

# A file an allowed list names that no longer needs it leaves a stale line.
: >"$work/tree/src/core/base/EventWait.cpp"
expect_report "a stale line of an allowed list" \
    "src/core/base/EventWait.cpp: the wait list of scripts/check-rules.py allows it"
exit $failed
