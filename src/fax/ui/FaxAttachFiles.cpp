#include "FaxAttachFiles.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXTiffLib.h"
#include "Errors.h"
#include "FaxPrintDialog.h"
#include "FolderFiles.h"
#include "HourglassCursor.h"
#include "MsgFaxPages.h"
#include "MySqlLayer.h"
#include "Win1252.h"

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
    // The stored bytes as they are: the turns stay in the row. The file the user chose (and
    // agreed to replace) is replaced as a directory entry, never written through a link.
    if (orv::files::writeFile(File, document.bytes(), orv::files::Existing::Replace) != 0) {
        AppMessageBox("Impossibile scrivere il file " + orv::text::utf8ToWin1252(File.string()), MsgBoxFlags::Error,
                      Owner);
        return false;
    }
    return true;
}
