#pragma once

#include "ArchiveImport.h"
#include "FormGeneric.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TMySQLClient;

// "Importa archivi": the whole archive of another installation (named by its messaging server's
// address and port and its database's name) copied under one folder. "Avvia" checks the source,
// asks, opens a second connection and runs; during the run "Annulla" (or Esc) asks whether to stop.
// Errors of the run reach the program's error handler after the window is put back and the second
// connection closed.
class TFrmDlImportDB : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlImportDB(std::int32_t folderID, QWidget* AOwner, const AnsiString& targetPath, TMySQLClient* conn);
    ~TFrmDlImportDB() override;

    [[nodiscard]] bool Running() const { return m_running; }

    QLabel* lbCartellaDestRoot = nullptr;
    QLineEdit* edSrvAddressSrc = nullptr;
    QLineEdit* edSrvPortSrc = nullptr;
    QLineEdit* edNomeDBSrc = nullptr;
    QPushButton* btAvviaImport = nullptr;
    QPushButton* btAnnullaImport = nullptr;
    QLabel* lbProgress = nullptr;
    QPushButton* btAnnulla = nullptr;
    QPushButton* btConferma = nullptr;

public slots:
    void reject() override;

private:
    void FormCreate();
    void btAvviaImportClick();
    void btAnnullaImportClick();
    // Steps after the second connection is open; false when the run did not complete.
    [[nodiscard]] bool runImport(const AnsiString& address, int port);
    void showProgress(const AnsiString& text);

    std::int32_t m_folderID;
    AnsiString m_targetPath;
    TMySQLClient* m_conn;
    std::unique_ptr<TMySQLClient> m_src;
    bool m_running = false;
    bool m_cancel = false;
};
