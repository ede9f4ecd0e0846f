/*
 * Edits one terminal row of the caller's list together with its spooler computer name, which sits
 * at the same index of a second list. The constructor fills the fields in edit mode and leaves
 * them empty for a new row. Typing in the code field turns letters into capitals, and a button can
 * enter this terminal's own code. OK first tests that every field fits the code page, then checks
 * the row, and only then stores it and closes. Lists and index are references to the caller's
 * variables, so they must outlive the dialog.
 */
#include "FormEdTerminali.h"

#include "AppMessageBox.h"
#include "NamedControls.h"

#include <tuple>
#include "TextQt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using TerminalEditMode = orv::terminals::TEditMode;
using orv::text::fitsWin1252;
using orv::text::fromWin1252;
using orv::text::toWin1252;

} // namespace

TFrmEdTerminali::TFrmEdTerminali(QWidget* AOwner, TerminalEditMode EditMode, TArComputerSpooler& ComputerSpooler,
                                 TArTerminali& Terminali, int& Index)
    : TFrmGenericDialog(AOwner), m_mode(EditMode), m_spoolers(ComputerSpooler), m_list(Terminali), m_index(Index)
{
    setObjectName(QStringLiteral("FrmEdTerminali"));
    setWindowTitle(EditMode == TerminalEditMode::Edit ? QStringLiteral("Terminali: modifica")
                                               : QStringLiteral("Terminali: inserimento"));

    edCodice = orv::ui::namedLineEdit(this, "edCodice", static_cast<int>(orv::terminals::CodeLength));
    edDescr = orv::ui::namedLineEdit(this, "edDescr", static_cast<int>(orv::terminals::MaxDescrLength));
    edComputerSpooler = orv::ui::namedLineEdit(this, "edComputerSpooler", static_cast<int>(orv::terminals::MaxComputerLength));
    btAssegnaCodice = orv::ui::namedButton(this, "btAssegnaCodice", QStringLiteral("A&ssegna il codice di questo terminale"));
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* fields = new QFormLayout;
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(edCodice);
    codeRow->addWidget(btAssegnaCodice);
    orv::ui::keepCharsVisible(edCodice, static_cast<int>(orv::terminals::CodeLength));
    fields->addRow(orv::ui::buddyLabel(this, QStringLiteral("&Codice"), edCodice), codeRow);
    fields->addRow(QStringLiteral("&Descrizione"), edDescr);
    auto* spoolerLabel = new QLabel(QStringLiteral("Nome computer spooler assegnato a questo terminale"), this);
    spoolerLabel->setBuddy(edComputerSpooler);
    fields->addRow(spoolerLabel);
    fields->addRow(edComputerSpooler);
    orv::ui::tabOrder({edCodice, btAssegnaCodice, edDescr, edComputerSpooler, btOK, btAnnulla});
    auto* buttons = orv::ui::buttonRow({}, {btOK, btAnnulla});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(460, 170);

    if (EditMode == TerminalEditMode::Edit) {
        // The two lists run in parallel: the one index reads the terminal and its spooler name, so
        // ComputerSpooler needs an entry at Index as well.
        Q_ASSERT(Index >= 0 && static_cast<std::size_t>(Index) < Terminali.size());
        const auto at = static_cast<std::size_t>(Index);
        edCodice->setText(fromWin1252(orv::terminals::codeText(Terminali[at])));
        edDescr->setText(fromWin1252(Terminali[at].descrizione()));
        edComputerSpooler->setText(fromWin1252(ComputerSpooler[at]));
    }

    // Connected after the fields are filled, and textEdited reports typing only, so loading a row
    // does not mark it as changed.
    connect(edCodice, &QLineEdit::textEdited, this, &TFrmEdTerminali::edCodiceEdited);
    connect(edDescr, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(btAssegnaCodice, &QPushButton::clicked, this, &TFrmEdTerminali::btAssegnaCodiceClick);
    connect(btOK, &QPushButton::clicked, this, &TFrmEdTerminali::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdTerminali::reject);
}

void TFrmEdTerminali::edCodiceEdited(const QString& text)
{
    // Set before the capitals are handled, so typing that is already upper case counts as a change
    // too.
    m_changed = true;
    // Codes are upper case: letters become capitals as they are typed (one character each, so the
    // field never grows past its limit).
    QString upper = text;
    for (QChar& c : upper)
        c = c.toUpper();
    // Writes the field back only when a letter changed. setText does not emit textEdited, so this
    // handler does not call itself again.
    if (upper != text) {
        // setText moves the caret to the end. After typing "b" between the letters of "AC" the
        // caret stands at 2; without restoring it, it would jump to 3 and the next letter would
        // land behind the C.
        const int caret = edCodice->cursorPosition();
        edCodice->setText(upper);
        edCodice->setCursorPosition(caret);
    }
}

void TFrmEdTerminali::btAssegnaCodiceClick()
{
    // Setting the text from code does not run edCodiceEdited: the code is entered without the
    // change to capitals, and m_changed has to be set by hand.
    edCodice->setText(fromWin1252(TerminalCode));
    m_changed = true;
    edDescr->setFocus();
}

void TFrmEdTerminali::btOKClick()
{
    struct Field {
        QLineEdit* edit;
        const char* message;
    };
    // Ties each field to its own message. The loop takes them in this order and stops at the first
    // that does not fit, so one OK click shows one message at most.
    const Field fields[] = {
        {edCodice, "Il codice contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto "
                   "latino."},
        {edDescr, "La descrizione contiene caratteri non consentiti: usare solo lettere, cifre e simboli "
                  "dell'alfabeto latino."},
        {edComputerSpooler, "Il nome del computer spooler contiene caratteri non consentiti: usare solo lettere, "
                            "cifre e simboli dell'alfabeto latino."},
    };
    for (const Field& f : fields) {
        // The list travels and is stored in Windows-1252, where anything else would silently become '?'.
        if (!fitsWin1252(f.edit->text())) {
            AppMessageBox(f.message, MsgBoxFlags::Error, this);
            f.edit->setFocus();
            return;
        }
    }

    // Converted only after the loop above has passed, so the row check and the store work on
    // exactly what the user sees.
    const AnsiString code = toWin1252(edCodice->text());
    const AnsiString descr = toWin1252(edDescr->text());
    // Mode and index go along so that the check knows which row is being edited. Its result names
    // the field to correct, and the cursor goes to the code field for Codice and to the
    // description for anything else.
    const orv::terminals::TTerminalCheck check = orv::terminals::CheckTerminalRow(m_list, m_mode, m_index, code, descr);
    if (check.field != orv::terminals::TTerminalCheck::Field::None) {
        AppMessageBox(check.message, MsgBoxFlags::Error, this);
        (check.field == orv::terminals::TTerminalCheck::Field::Codice ? edCodice : edDescr)->setFocus();
        return;
    }
    // Both lists are passed in one call so that the row and its spooler name keep the same index.
    // The returned position reaches the caller through m_index.
    m_index = orv::terminals::StoreTerminalRow(m_list, m_spoolers, m_mode, m_index, code, descr,
                                               toWin1252(edComputerSpooler->text()));
    accept();
}

void TFrmEdTerminali::reject()
{
    // Only a yes, or an unchanged dialog, gets as far as the base reject that closes it; the lists
    // are untouched either way, since btOKClick alone stores.
    if (m_changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
