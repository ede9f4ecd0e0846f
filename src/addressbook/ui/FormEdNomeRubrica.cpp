/*
 * Shows a single name field and inserts a new row or renames an existing one, for the row kind the
 * derived editor passes in. In edit mode the constructor reads the stored name straight away, exec
 * then runs the dialog, and btConfermaClick checks the name, writes it and closes. The ID is a
 * reference to the caller's variable, so that variable must outlive the dialog.
 */
#include "FormEdNomeRubrica.h"

#include "AppMessageBox.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NameField.h"
#include "NamedControls.h"
#include "SharedHelpers.h"
#include "qt/TextQt.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmEdNomeRubrica::TFrmEdNomeRubrica(TRigaRubrica kind, TEditMode mode, QWidget* AOwner, std::int32_t bookId,
                                     std::int32_t& id, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_kind(kind), m_mode(mode), m_bookId(bookId), m_id(id), m_conn(conn)
{
    const TRigaRubricaInfo& info = RigaRubricaInfo(kind);
    setWindowTitle(orv::text::fromWin1252(std::string(info.Caption) +
                                          (mode == TEditMode::Edit ? " modifica" : " inserimento")));

    lbParent = new QLabel(this);
    lbParent->setObjectName(QStringLiteral("lbParent"));
    lbParent->setStyleSheet(QStringLiteral("color: maroon"));
    // A book has no row above it to name, so the label is hidden for that kind.
    lbParent->setVisible(kind != TRigaRubrica::Rubrica);
    edNome = new QLineEdit(this);
    edNome->setObjectName(QStringLiteral("edNome"));
    edNome->setMaxLength(static_cast<int>(MaxNomeRubrica));
    orv::ui::keepCharsVisible(edNome, 30);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* fields = new QFormLayout;
    fields->addRow(orv::ui::buddyLabel(this, QStringLiteral("&Nome"), edNome), edNome);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbParent);
    layout->addLayout(fields);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({edNome, btConferma, btAnnulla});

    if (mode == TEditMode::Edit) {
        const HourglassCursor busy;
        const std::optional<AnsiString> nome = LeggiNomeRiga(conn, kind, id);
        if (!nome) {
            AppMessageBox(info.Eliminata, MsgBoxFlags::Error, AOwner);
            // A constructor cannot end the dialog as cancelled, so it sets the caller's ID and
            // leaves a flag for exec to act on.
            m_id = -1;
            m_vanished = true;
        } else {
            // setText cuts the text to the field's maximum length, so the whole name is kept here
            // for a save without edits.
            m_stored = *nome;
            edNome->setText(orv::text::fromWin1252(m_stored));
            edNome->setModified(false);
        }
    }

    connect(btConferma, &QPushButton::clicked, this, &TFrmEdNomeRubrica::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdNomeRubrica::reject);
    edNome->setFocus();
}

int TFrmEdNomeRubrica::exec()
{
    // The dialog never runs in this case, so the result is set by hand to make result() agree with
    // the returned value.
    if (m_vanished) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return TFrmGenericDialog::exec();
}

void TFrmEdNomeRubrica::btConfermaClick()
{
    btConferma->setFocus();
    if (!orv::ui::acceptName(edNome, this))
        return;
    // A longer name written by an older version stays whole unless the user edits it.
    const AnsiString nome = m_mode == TEditMode::Edit && !edNome->isModified()
                                ? orv::chars::trim(m_stored)
                                : orv::chars::trim(orv::text::toWin1252(edNome->text()));
    // The busy cursor object is destroyed before a handler below runs, so it is gone when the
    // message box opens.
    try {
        const HourglassCursor busy;
        // An insert stores the new ID only once InserisciRiga has returned; if it throws, the
        // caller's variable keeps its earlier value.
        if (m_mode == TEditMode::Edit)
            RinominaRiga(m_conn, m_kind, m_id, nome);
        else
            m_id = InserisciRiga(m_conn, m_kind, m_bookId, nome);
    } catch (const ERigaEliminata& e) {
        // The caller reads the tree again for a row gone under an edit.
        AppMessageBox(e.what(), MsgBoxFlags::Error, this);
        if (m_mode == TEditMode::Edit)
            m_id = -1;
        reject();
        return;
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        reject();
        return;
    }
    accept();
}
