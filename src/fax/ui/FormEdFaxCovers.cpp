/*
 * Edits the name and layout of one fax cover, for a new cover, an existing one or a duplicate. The
 * designer and the file import only change the layout held in memory; OK checks the name and then
 * writes name and layout together. The constructor's Edit flag and a later SetDuplicateOf decide
 * which kind of write is made. The id is a reference to the caller's variable, so that variable
 * must outlive the dialog and receives the result.
 */
#include "FormEdFaxCovers.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "CoverDesigner.h"
#include "CoverList.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

using orv::text::fitsWin1252;
using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

// A pasted line break or tab would be stored in the name and break the list's one-line rows.
bool hasControlCharacters(const QString& text)
{
    // Covers the codes below 0x20, which include tab (0x09) and line feed (0x0A), and delete
    // (0x7F).
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

} // namespace

TFrmEdFaxCovers::TFrmEdFaxCovers(QWidget* AOwner, bool Edit, int& ID, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_id(ID), m_edit(Edit)
{
    setObjectName(QStringLiteral("FrmEdFaxCovers"));
    setWindowTitle(Edit ? QStringLiteral("Copertina fax: modifica") : QStringLiteral("Copertina fax: inserimento"));

    edNome = new QLineEdit(this);
    edNome->setObjectName(QStringLiteral("edNome"));
    edNome->setMaxLength(maxNameLength);
    auto* lbNome = new QLabel(QStringLiteral("&Nome"), this);
    lbNome->setBuddy(edNome);
    btImporta = orv::ui::namedButton(this, "btImporta", QStringLiteral("&Importa"));
    btPersonalizza = orv::ui::namedButton(this, "btPersonalizza", QStringLiteral("&Personalizza"));
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(lbNome);
    nameRow->addWidget(edNome, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(orv::ui::buttonRow({btImporta, btPersonalizza}, {btOK, btAnnulla}));
    resize(420, 110);

    btImporta->setVisible(!Edit);
    btPersonalizza->setEnabled(orv::fax::HasCoverDesigner());
    m_importFolder = QCoreApplication::applicationDirPath();

    connect(btImporta, &QPushButton::clicked, this, &TFrmEdFaxCovers::btImportaClick);
    connect(btPersonalizza, &QPushButton::clicked, this, &TFrmEdFaxCovers::btPersonalizzaClick);
    connect(btOK, &QPushButton::clicked, this, &TFrmEdFaxCovers::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdFaxCovers::reject);

    try {
        if (Edit) {
            const auto name = orv::fax::ReadCoverName(m_conn, ID);
            if (!name) {
                AppMessageBox("Record eliminato da un altro utente.", MsgBoxFlags::Error, AOwner);
                m_id = -1;
                // A constructor cannot refuse to open the dialog, so this flag makes exec return
                // Rejected without showing it. The caller learns that the cover is gone from the
                // id of -1.
                m_opened = false;
                return;
            }
            edNome->setText(fromWin1252(*name));
            (void)orv::fax::LoadCoverLayout(m_conn, ID, m_layout);
        }
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, AOwner);
        m_opened = false;
        return;
    }
    // Read back from the field and not from the database, so a name cut to maxNameLength on entry
    // does not count as a change by the user.
    m_initialName = edNome->text();
    edNome->setFocus();
}

// Call it before exec and only on a dialog built with Edit false, since save tests the edit flag
// before the source id. The layout is copied from the source when saving, which is why the import
// and designer buttons are hidden.
void TFrmEdFaxCovers::SetDuplicateOf(int sourceID, const AnsiString& sourceName)
{
    m_sourceID = sourceID;
    setWindowTitle(QStringLiteral("Copertina fax: duplica"));
    edNome->setText(fromWin1252(sourceName));
    // The copied name becomes the starting point, so cancelling an untouched duplicate asks
    // nothing.
    m_initialName = edNome->text();
    btImporta->setVisible(false);
    btPersonalizza->setVisible(false);
}

int TFrmEdFaxCovers::exec()
{
    if (!m_opened) {
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return TFrmGenericDialog::exec();
}

void TFrmEdFaxCovers::btPersonalizzaClick()
{
    // A designer run that returns false leaves the flag as it was, so an earlier change or import
    // still counts.
    if (orv::fax::RunCoverDesigner(this, toWin1252(edNome->text().trimmed()), m_layout))
        m_layoutChanged = true;
}

void TFrmEdFaxCovers::btImportaClick()
{
    TBXOpenDialog dialog(this);
    dialog.Filter = QStringLiteral("Copertine fax (*.fcv)|*.fcv|*.*|*.*");
    dialog.InitialDir = m_importFolder;
    if (dialog.Execute()) {
        // Remembered before the file is read, so the next import starts in this folder even if
        // this file is refused.
        m_importFolder = QFileInfo(dialog.FileName).absolutePath();
        ImportFile(dialog.FileName);
    }
    edNome->setFocus();
}

bool TFrmEdFaxCovers::ImportFile(const QString& path)
{
    bool read = false;
    {
        HourglassCursor busy;
        // Read into a local layout and moved over only on success, so a bad file cannot damage the
        // current one. The block ends before the message so that the busy cursor is not kept under
        // it.
        orv::fax::TRprMetaFile layout;
        read = orv::fax::LoadCoverFile(path.toStdString(), layout);
        if (read)
            m_layout = std::move(layout);
    }
    if (!read) {
        AppMessageBox(toWin1252(path) + ": formato copertina fax non valido.", MsgBoxFlags::Error, this);
        return false;
    }
    // A name already typed is kept. Otherwise "Ferie.FCV" proposes "Ferie", cut to maxNameLength,
    // while a file with another extension proposes its full name.
    if (edNome->text().trimmed().isEmpty()) {
        QString name = QFileInfo(path).fileName();
        if (name.endsWith(QStringLiteral(".fcv"), Qt::CaseInsensitive))
            name.chop(4);
        edNome->setText(name.left(maxNameLength));
    }
    m_layoutChanged = true;
    return true;
}

// Checks run from cheap to costly: empty, then characters, then the database. The character check
// must precede the conversion to Windows-1252, which could not represent every typed character.
bool TFrmEdFaxCovers::nameAcceptable(const QString& typed, AnsiString& name)
{
    const QString trimmed = typed.trimmed();
    const char* refusal = nullptr;
    if (trimmed.isEmpty())
        refusal = "Il nome è un campo obbligatorio.";
    else if (!fitsWin1252(trimmed) || hasControlCharacters(trimmed))
        refusal = "Il nome contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto "
                  "latino.";
    if (refusal) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        edNome->setFocus();
        return false;
    }
    name = toWin1252(trimmed);
    // Names are unique as the table compares them; a rename must not take another cover's name either.
    if (orv::fax::CoverNameTaken(m_conn, name, m_edit ? m_id : -1)) {
        AppMessageBox("La copertina fax '" + name + "' risulta già presente.", MsgBoxFlags::Error, this);
        edNome->setFocus();
        return false;
    }
    return true;
}

// An edit passes a null layout when only the name changed. The two inserting branches store the
// new id through the reference, which is how the caller learns it.
void TFrmEdFaxCovers::save(const AnsiString& name)
{
    HourglassCursor busy;
    if (m_edit)
        orv::fax::UpdateCover(m_conn, m_id, name, m_layoutChanged ? &m_layout : nullptr);
    else if (m_sourceID >= 0)
        m_id = orv::fax::DuplicateCover(m_conn, m_sourceID, name);
    else
        m_id = orv::fax::InsertCover(m_conn, name, m_layout);
}

void TFrmEdFaxCovers::btOKClick()
{
    try {
        AnsiString name;
        if (!nameAcceptable(edNome->text(), name))
            return;
        save(name);
    } catch (const EOrvanto& e) {
        // Nothing was written (each save is one transaction): say so and leave as cancelled, so the
        // list does not act as if the cover were saved.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        // Calls the base class directly, because this class's reject would ask whether to discard
        // the changes.
        QDialog::reject();
        return;
    }
    accept();
}

void TFrmEdFaxCovers::reject()
{
    // Compares the text, so typing a change and then undoing it does not count, whereas a layout
    // change counts once made.
    const bool changed = m_layoutChanged || edNome->text() != m_initialName;
    if (changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    QDialog::reject();
}
