#pragma once

#include "FaxLines.h"
#include "FaxSubmit.h"
#include "FormDlInviaFax.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class TSrvConnection;

// The send-fax program's window: the printed document (a PostScript spool file) sent as a fax. It
// adds to the send-fax dialog the document's name and page count, the choice of the fax line, its
// own connection to the messaging server and the start-up of a program of its own (server,
// database, version check, login). The spool file is deleted when the window goes.
class TFrmSendFax : public TFrmDlInviaFax {
    Q_OBJECT
public:
    // `spoolFile` must already have been checked (a spool file of this user); `documentName` is
    // shown as given.
    TFrmSendFax(const QString& documentName, const std::string& spoolFile, std::int32_t numPages,
                QWidget* AOwner = nullptr);
    ~TFrmSendFax() override;

    QLabel* lblbNomeDoc = nullptr;
    QLabel* lbNomeDoc = nullptr;
    QLabel* lblbNumPages = nullptr;
    QLabel* lbNumPages = nullptr;
    QLabel* lbLineaFax = nullptr;
    QComboBox* edLineaFax = nullptr;

    orv::fax::TArIndirizziFax LineeFax;
    int LastLine = -1;           // the line whose flags were last applied
    bool LumaqActive = false;    // the user links faxes to case files

    // The start-up, once the window shows: server, database, versions, login, controls, lines.
    // A failure closes the window; a wrong database version raises.
    void InitSendFax();
    void edLineaFaxClick();
    void btAnteprimaFaxClick() override;
    bool FormCloseQuery(bool confirmed) override;
    void FormDestroy() override;

    [[nodiscard]] TSrvConnection& Connection() { return *m_srv; }
    [[nodiscard]] const std::string& SpoolFile() const { return m_spoolFile; }

private:
    // The spool file as main document, unless the document is already stored or chosen.
    void EnsureMainDoc();
    // Closes the window without the cancel question.
    void closeNow();
    void setStartControlsEnabled(bool enabled);

    std::string m_spoolFile;
    std::int32_t m_numPages = 0;
    std::unique_ptr<TSrvConnection> m_srv;
    std::unique_ptr<orv::fax::TSendingGuard> m_sending;
    bool m_destroyed = false;
};
