#!/usr/bin/env bash
# scripts/check-layers.py passes on the tree as it is and fails on each planted include against the
# layers, naming the file that holds it. Each case plants one line (or one folder) into a copy of
# src/, apps/ and tools/ and takes it out again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/planting.sh" "$1" check-layers.py

plant_cases \
    'src/core/base/AppInfo.cpp|#include "MessageStore.h"|does not come before it' \
    'src/core/base/AppInfo.cpp|#include "MySqlLayer.h"|does not come before it' \
    'src/fax/FaxDocs.cpp|#include "BXDialogs.h"|a window header in a library without windows' \
    'src/fax/FaxDocs.cpp|#include "MsgListModel.h"|does not come before it' \
    'src/mainwin/MsgListModel.cpp|#include "FormViewFax.h"|a window header in a library without windows' \
    'src/xbase/KTTable.cpp|#include "CaseLink.h"|does not come before it' \
    'src/platform/IniFile.cpp|#include "TextQt.h"|does not come before it' \
    'src/addressbook/ui/FormRubriche.cpp|#include "FormViewFax.h"|a window of another subsystem' \
    'src/mail/ui/ImportWindows.cpp|#include "FormViewFax.h"|a window of another subsystem' \
    'src/mainwin/ui/FormMain.cpp|#include "FormViewFax.h"|a window of another subsystem' \
    'src/mainwin/ui/FormEdInstradamenti.cpp|#include "FormFaxCovers.h"|a window of another subsystem' \
    'src/mainwin/ui/FormMainFaxSms.cpp|#include "FormDlInviaFileFax.h"|a window of another subsystem' \
    'apps/faxmon/DscPages.cpp|#include "FormMain.h"|a window header in a library without windows'

# A folder with code that the order does not place.
mkdir "$work/tree/src/newpart"
printf '#pragma once\n' >"$work/tree/src/newpart/NewPart.h"
expect_report "a folder the order does not place" "src/newpart: a folder with code"
rm -r "$work/tree/src/newpart"

# A crossing of the main window that is no longer there leaves a stale line in the table.
sed -i '/#include "MailPrint.h"/d' "$work/tree/src/mainwin/ui/FormMainViews.cpp"
expect_report "a stale line of the main window's crossings" "lists MailPrint.h, which it no longer includes"
exit $failed
