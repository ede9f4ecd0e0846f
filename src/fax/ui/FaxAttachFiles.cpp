#include "FaxAttachFiles.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXTiffLib.h"
#include "Errors.h"
#include "FaxPrintDialog.h"
#include "FileHelpers.h"
#include "HourglassCursor.h"
#include "MsgFaxPages.h"
#include "MySqlLayer.h"

#include <QImage>

using namespace orv::fax;

void PrintFaxAttach(const TFaxAttach& Attach, TBXPrintDialog& Dialog)
{
    if (Attach.IDFax <= 0)
        return;
    TBXTiffImg document;
    TArFaxPages pages;
    LoadFaxRowTIFF(SharedMySQLClient(), Attach.IDFax, document, pages);
    if (pages.empty())
        return;
    QImage work;
    (void)PrintFaxWithDialog(Dialog, document, TBXTiffImg(), work, static_cast<int>(pages.size()), 0, pages);
}

bool SaveFaxAttach(const TFaxAttach& Attach, const std::filesystem::path& File, QWidget* Owner)
{
    if (Attach.IDFax <= 0)
        return false;
    HourglassCursor busy;
    TBXTiffImg document;
    TArFaxPages pages;
    LoadFaxRowTIFF(SharedMySQLClient(), Attach.IDFax, document, pages);
    if (pages.empty())
        return false;
    // The stored bytes as they are: the turns stay in the row.
    try {
        SaveStringToFile(document.bytes(), File);
    } catch (const EOrvanto& e) {
        AppMessageBox(e.message(), MsgBoxFlags::Error, Owner);
        return false;
    }
    return true;
}
