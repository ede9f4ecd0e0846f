/*
 * Edits the name of one supplier and writes it straight to the database. In edit mode the
 * constructor reads the stored name; if the row is gone, it sets the caller's ID to -1 and
 * m_vanished, and exec then returns at once. OK checks the name and updates or inserts the row,
 * and the ID member is a reference, so the caller's variable must outlive the dialog.
 */
#include "FormEdSaldoriaFornitori.h"

#include "AppMessageBox.h"
#include "Fornitori.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NameField.h"
#include "NamedControls.h"
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

TFrmEdSaldoriaFornitori::TFrmEdSaldoriaFornitori(QWidget* AOwner, TEditMode EditMode, std::int32_t& ID,
                                                 TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_mode(EditMode), m_id(ID), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmEdSaldoriaFornitori"));
    setWindowTitle(EditMode == TEditMode::Edit ? QStringLiteral("Fornitori: modifica")
                                               : QStringLiteral("Fornitori: inserimento"));
    edNome = new QLineEdit(this);
    edNome->setObjectName(QStringLiteral("edNome"));
    edNome->setMaxLength(static_cast<int>(orv::fornitori::MaxNomeLength));
    edNome->setMinimumWidth(edNome->fontMetrics().averageCharWidth() * 40);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* fields = new QFormLayout;
    fields->addRow(orv::ui::buddyLabel(this, QStringLiteral("&Nome"), edNome), edNome);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edNome, btOK, btAnnulla});

    if (EditMode == TEditMode::Edit) {
        HourglassCursor busy;
        const std::optional<AnsiString> nome = orv::fornitori::LeggiNome(m_conn, ID);
        if (!nome) {
            // The message belongs to the owner window, since this dialog has not been shown yet.
            AppMessageBox("Record eliminato da un altro utente.", MsgBoxFlags::Error, AOwner);
            m_id = -1;
            m_vanished = true;
        } else {
            edNome->setText(orv::text::fromWin1252(*nome));
        }
    }

    connect(edNome, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(btOK, &QPushButton::clicked, this, &TFrmEdSaldoriaFornitori::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdSaldoriaFornitori::reject);
    edNome->setFocus();
}

int TFrmEdSaldoriaFornitori::exec()
{
    // A constructor cannot end the dialog, so the cancelling happens here; setResult keeps
    // result() in agreement with the returned value.
    if (m_vanished) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return TFrmGenericDialog::exec();
}

void TFrmEdSaldoriaFornitori::btOKClick()
{
    // A refused name keeps the dialog open, with nothing written.
    if (!orv::ui::acceptName(edNome, this))
        return;
    const AnsiString nome = orv::chars::trim(orv::text::toWin1252(edNome->text()));
    try {
        HourglassCursor busy;
        // If the insertion throws, m_id is not assigned and the caller's variable keeps its value.
        if (m_mode == TEditMode::Edit)
            orv::fornitori::Aggiorna(m_conn, m_id, nome);
        else
            m_id = orv::fornitori::Inserisci(m_conn, nome);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        // Calls the base version directly: after a failed write the dialog closes as cancelled,
        // without asking about the changes.
        TFrmGenericDialog::reject();
        return;
    }
    accept();
}

void TFrmEdSaldoriaFornitori::reject()
{
    if (m_changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
