#pragma once

// The administration tools of the main window's "&Strumenti": the restart of the SMS service, the
// compaction and the backup of the archives on the messaging server (one of each at a time, with a
// window that lets the user stop waiting), and the rebuild of the list of sent addresses. It owns
// nothing but the commands; it reaches the window through its public status text, server
// connection and status bar.

#include <QObject>

class TFrmMain;
namespace orv::mainwin {
struct TArchiveJob;
}

class TMainAdminTools : public QObject {
    Q_OBJECT
public:
    explicit TMainAdminTools(TFrmMain& form);

    void mnvcToolsSMSSrvRestartClick();
    void mnvcToolsCompactDBClick();
    void mnvcToolsBackupDBClick();
    void mnvcToolsRegenEMailSentAddrClick();

private:
    void runArchiveJob(const orv::mainwin::TArchiveJob& job);

    TFrmMain& m_form;
};
