#pragma once

#include "FormGeneric.h"

class QLineEdit;
class QPushButton;
class TMySQLClient;

// The year from which the list of addresses of sent e-mail is rebuilt ("Rigenera elenco indirizzi
// e-mail inviate"); after OK the caller takes Anno(), 0 for all.
class TFrmDlScegliAnnoStart : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlScegliAnnoStart(QWidget* AOwner, TMySQLClient* conn);

    [[nodiscard]] int Anno() const noexcept { return m_anno; }

    QLineEdit* edAnnoStart = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btOKClick();

private:
    TMySQLClient* m_conn;
    int m_anno = 0;
};
