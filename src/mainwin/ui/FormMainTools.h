#pragma once

// The commands of the main window's "&Strumenti" menu and the message files of "&File": the
// search windows, the address book, the covers, the options, the fax print queue, the restart of
// the server, the sender recalculation, the conversion of old Lumaq links, the imports into the
// selected folder and the export of the selected messages as files. It owns only the commands; the
// items are the window's, and the administration tools of the same menu are TMainAdminTools.

#include <QObject>

#include <functional>

class IMainCommandHost;
class TFrmMain;
namespace orv::mainwin {
enum class TExportKind;
}

class TMainTools : public QObject {
    Q_OBJECT
public:
    TMainTools(TFrmMain& form, IMainCommandHost& host);

    // The modifier keys held down now ("Importa archivi" shows with Ctrl and Shift); tests install
    // their own. The default asks the window system.
    std::function<Qt::KeyboardModifiers()> KeyboardModifiers;

    // "&Strumenti" opening: "Importa archivi" shown to an administrator holding Ctrl and Shift.
    void mnToolsClick();
    void mnvcToolsSearchMsgClick();
    // Opens the search by virtual folders modally.
    void mnvcToolsSearchMsgVirtualFoldersClick();
    void mnvcToolsRubricheClick();
    void mnvcToolsCoversClick();
    // Opens the fax print queue window modally.
    void mnvcToolsCodaFaxClick();
    void mnvcToolsOptionsClick();
    void mnvcToolsOVKillClick();
    void mnvcToolsImportDBClick();
    void mnvcToolsSetMsgFromExClick();
    // "Aggiorna collegamenti pratiche LQ", shown while the Lumaq link is active.
    void mnvcToolsSetLumaqIDLQClick();
    // "Importa e-mail" and "Importa fax" into the selected folder.
    void mnvcFileImportEMailClick();
    void mnvcFileImportFaxClick();
    void mnvcFileExportEMailClick();
    void mnvcFileExportFaxClick();
    void mnvcFileExportSMSClick();

private:
    void importIntoFolder(bool fax);
    void exportMessages(orv::mainwin::TExportKind kind);

    TFrmMain& m_form;
    IMainCommandHost& m_host;
};
