#pragma once

#include "FormGeneric.h"
#include "OptionsRules.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The ordered switchboard prefixes of outgoing faxes ("Prefisso centralino"); the first is the
// default. Opened on a copy of the options dialog's list; after OK the caller takes Prefissi().
class TFrmDlFaxPrefissoCentr : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlFaxPrefissoCentr(QWidget* AOwner, const std::vector<AnsiString>& Prefissi);

    [[nodiscard]] const std::vector<AnsiString>& Prefissi() const noexcept { return m_list.Items(); }

    QLineEdit* edPrefisso = nullptr;
    QPushButton* btAggiungi = nullptr;
    QPushButton* btRimuovi = nullptr;
    QListWidget* ListBoxPrefissi = nullptr;
    QPushButton* btSu = nullptr;
    QPushButton* btGiu = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btAggiungiClick();
    void btRimuoviClick();
    void btSuClick();
    void btGiuClick();

private:
    // Shows the list with its selection.
    void Riempi();

    orv::options::TPrefixList m_list;
};
