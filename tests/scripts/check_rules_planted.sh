#!/usr/bin/env bash
# scripts/check-rules.py passes on the tree as it is and fails on each planted break of a house
# rule, naming the file and the rule; the same text in a comment, or outside the places a rule
# covers, passes. Each case plants one line into a copy of src/, apps/ and tools/ and takes it out.
set -euo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/tree"
cp -r "$repo/src" "$repo/apps" "$repo/tools" "$work/tree/"
check() { python3 "$repo/scripts/check-rules.py" "$work/tree" >"$work/out" 2>&1; }
if ! check; then
    echo "FAIL: the tree as it is does not pass"
    cat "$work/out"
    exit 1
fi

# file that gets the line | the line | a text the report must hold ("" when the line must pass)
cases=(
    'src/mainwin/ui/FormMain.cpp|static const char* q = "SELECT ID FROM Messaggi";|a statement in a window'
    'src/addressbook/ui/FormRubriche.cpp|static const char* q = " WHERE IDRubrica = ";|a statement in a window'
    'src/mail/htmledit/HtmlEditControl.h|inline const char* q() { return "DELETE FROM Messaggi"; }|a statement in a window'
    'src/mail/attach/MsgAttachments.cpp|static const char* q = "UPDATE Messaggi SET MsgTipo = ";|a statement in a window'
    'apps/Orvanto/StoredMsgOpener.cpp|static const char* q = "INSERT INTO Cartelle (ID) VALUES (1)";|a statement in a window'
    'src/mainwin/ui/FormMain.cpp|// SELECT ID FROM Messaggi WHERE ID = 1|'
    'src/mainwin/ui/FormMain.cpp|static const char* q = "Seleziona i messaggi dove vuoi";|'
    'src/mainwin/MsgCommands.cpp|static const char* q = "SELECT ID FROM Messaggi";|'
    'src/fax/ui/FormCodaFax.cpp|static void w() { QEventLoop loop; loop.exec(); }|a nested event loop'
    'src/core/server/ServerConnection.cpp|static void w() { QCoreApplication::processEvents(); }|a nested event loop'
    'apps/Orvanto/StoredMsgOpener.cpp|#include <QEventLoop>|a nested event loop'
    'src/fax/ui/FormCodaFax.cpp|/* QEventLoop loop; loop.exec(); */|'
    'src/setup/ui/FormUninstallOV.cpp|static void c() { QApplication::setOverrideCursor(Qt::WaitCursor); }|an override cursor'
    'src/addressbook/ui/FormRubriche.cpp|static void c() { QGuiApplication::restoreOverrideCursor(); }|an override cursor'
    'src/mail/MboxReader.cpp|static bool s(const char* f) { std::ifstream in(f); return bool(in); }|a stream opened on a file'
    'src/fax/FaxVerb.cpp|static bool s(const char* f) { return fopen(f, "rb") != nullptr; }|a stream opened on a file'
    'src/platform/IniFile.cpp|static bool s(const char* f) { std::ifstream in(f); return bool(in); }|'
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r file line expected <<<"$c"
    [ -f "$work/tree/$file" ] || { echo "FAIL: no $file to plant into"; failed=1; continue; }
    printf '%s\n' "$line" >>"$work/tree/$file"
    if [ -z "$expected" ]; then
        if ! check; then
            echo "FAIL: $file with \"$line\" did not pass:"
            cat "$work/out"
            failed=1
        fi
    elif check; then
        echo "FAIL: $file with \"$line\" passed"
        failed=1
    elif ! grep -F "$file:" "$work/out" | grep -qF "$expected"; then
        echo "FAIL: $file with \"$line\": the report does not say \"$expected\" of that file:"
        cat "$work/out"
        failed=1
    fi
    cp "$repo/$file" "$work/tree/$file"
done

# A file an allowed list names that no longer needs it leaves a stale line.
: >"$work/tree/src/core/base/EventWait.cpp"
if check || ! grep -qF "src/core/base/EventWait.cpp: the wait list of scripts/check-rules.py allows it" "$work/out"; then
    echo "FAIL: a stale line of an allowed list passed, or was not named:"
    cat "$work/out"
    failed=1
fi
exit $failed
