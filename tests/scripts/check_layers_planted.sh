#!/usr/bin/env bash
# scripts/check-layers.py passes on the tree as it is and fails on each planted include against the
# layers, naming the file that holds it. Each case plants one line (or one folder) into a copy of
# src/, apps/ and tools/ and takes it out again.
set -euo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/tree"
cp -r "$repo/src" "$repo/apps" "$repo/tools" "$work/tree/"
if ! python3 "$repo/scripts/check-layers.py" "$work/tree" >"$work/out" 2>&1; then
    echo "FAIL: the tree as it is does not pass"
    cat "$work/out"
    exit 1
fi

# file that gets the include | header | a text the report must hold
cases=(
    "src/core/base/AppInfo.cpp|MessageStore.h|does not come before it"
    "src/core/base/AppInfo.cpp|MySqlLayer.h|does not come before it"
    "src/fax/FaxDocs.cpp|BXDialogs.h|a window header in a library without windows"
    "src/fax/FaxDocs.cpp|MsgListModel.h|does not come before it"
    "src/mainwin/MsgListModel.cpp|FormViewFax.h|a window header in a library without windows"
    "src/xbase/KTTable.cpp|CaseLink.h|does not come before it"
    "src/platform/IniFile.cpp|TextQt.h|does not come before it"
    "src/addressbook/ui/FormRubriche.cpp|FormViewFax.h|a window of another subsystem"
    "src/mail/ui/ImportWindows.cpp|FormViewFax.h|a window of another subsystem"
    "src/mainwin/ui/FormMain.cpp|FormViewFax.h|a window of another subsystem"
    "src/mainwin/ui/FormEdInstradamenti.cpp|FormFaxCovers.h|a window of another subsystem"
    "apps/faxmon/DscPages.cpp|FormMain.h|a window header in a library without windows"
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r file header expected <<<"$c"
    [ -f "$work/tree/$file" ] || { echo "FAIL: no $file to plant into"; failed=1; continue; }
    printf '#include "%s"\n' "$header" >>"$work/tree/$file"
    if python3 "$repo/scripts/check-layers.py" "$work/tree" >"$work/out" 2>&1; then
        echo "FAIL: $file including $header passed"
        failed=1
    elif ! grep -F "$file:" "$work/out" | grep -qF "$expected"; then
        echo "FAIL: $file including $header: the report does not say \"$expected\" of that file:"
        cat "$work/out"
        failed=1
    fi
    cp "$repo/$file" "$work/tree/$file"
done

# A folder with code that the order does not place.
mkdir "$work/tree/src/newpart"
printf '#pragma once\n' >"$work/tree/src/newpart/NewPart.h"
if python3 "$repo/scripts/check-layers.py" "$work/tree" >"$work/out" 2>&1 \
        || ! grep -qF "src/newpart: a folder with code" "$work/out"; then
    echo "FAIL: a folder the order does not place passed, or was not named:"
    cat "$work/out"
    failed=1
fi
rm -r "$work/tree/src/newpart"

# A crossing of the main window that is no longer there leaves a stale line in the table.
sed -i '/#include "FormDlScegliStampanteSpoolerLow.h"/d' "$work/tree/src/mainwin/ui/FormEdInstradamenti.cpp"
if python3 "$repo/scripts/check-layers.py" "$work/tree" >"$work/out" 2>&1 \
        || ! grep -qF "lists FormDlScegliStampanteSpoolerLow.h, which it no longer includes" "$work/out"; then
    echo "FAIL: a stale line of the main window's crossings passed, or was not named:"
    cat "$work/out"
    failed=1
fi
exit $failed
