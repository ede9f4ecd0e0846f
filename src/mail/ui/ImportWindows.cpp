/*
 * Opens the three import dialogs on the shared database connection and reports whether something
 * was imported. The message and fax imports first look up the accounts of the matching type in the
 * folder's account folder, and ask whether to go on when there are none. The archive import needs
 * no accounts and opens its dialog directly.
 */
#include "ImportWindows.h"

#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "Folders.h"
#include "FormDlImportDB.h"
#include "FormDlImportFax.h"
#include "FormDlImportMsg.h"
#include "MySqlLayer.h"
#include "Permissions.h"

bool TMailImportWindows::ImportMsg(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner)
{
    TMySQLClient* conn = SharedMySQLClient();
    const std::int32_t accountFolder = GetAccountFolder(conn, folderID);
    TArAccount accounts;
    // Without an account folder the list stays empty, which leads to the same question as a folder
    // that has no accounts.
    if (accountFolder > 0)
        accounts = LeggiAccountTipo(conn, accountFolder, CurrUserID, 'P', {});
    // The question appears only for an empty list; any answer but yes returns false before the
    // dialog is created.
    if (accounts.empty() &&
        AppMessageBox("ATTENZIONE: nessun account di posta elettronica presente nella cartella \"" + folderPath +
                          "\". Proseguire comunque?",
                      MsgBoxFlags::YesNo, owner) != MsgBoxAnswer::IDYES)
        return false;
    TFrmDlImportMsg dialog(folderID, owner, accounts, folderPath, conn);
    dialog.exec();
    // The result comes from the dialog's own record and not from exec(), so how the window was
    // closed does not decide it.
    return dialog.Imported();
}

bool TMailImportWindows::ImportFax(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner)
{
    TMySQLClient* conn = SharedMySQLClient();
    const std::int32_t accountFolder = GetAccountFolder(conn, folderID);
    TArAccount accounts;
    // Same steps as ImportMsg, with account type 'F' in place of 'P'.
    if (accountFolder > 0)
        accounts = LeggiAccountTipo(conn, accountFolder, CurrUserID, 'F', {});
    if (accounts.empty() &&
        AppMessageBox("ATTENZIONE: nessun account di tipo fax presente nella cartella \"" + folderPath +
                          "\". Proseguire comunque?",
                      MsgBoxFlags::YesNo, owner) != MsgBoxAnswer::IDYES)
        return false;
    TFrmDlImportFax dialog(folderID, owner, accounts, folderPath, conn);
    dialog.exec();
    return dialog.Imported();
}

bool TMailImportWindows::ImportDB(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner)
{
    TFrmDlImportDB dialog(folderID, owner, folderPath, SharedMySQLClient());
    // Unlike the other two imports, acceptance of the dialog is what counts as success here.
    return dialog.exec() == QDialog::Accepted;
}
