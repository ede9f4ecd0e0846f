/*
 * Lets the user edit one template of the caller's list on a private copy and writes it back only
 * on confirmation. The constructor loads the entry at the given index, or a default body for a new
 * one, and connects the controls. The body button may replace the held body, and two flags record
 * what the user touched. Confirming first checks the name, then stores the entry and closes;
 * cancelling asks first if either flag is set. The list and index are held by reference, so both
 * must outlive the dialog.
 */
#include "FormEdTemplate.h"

#include "AppMessageBox.h"
#include "NamedControls.h"
#include "TemplateBody.h"
#include "TemplateEditor.h"
#include "TextQt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using TemplateEditMode = orv::templates::TEditMode;
using orv::text::fromWin1252;
using orv::text::toWin1252;

} // namespace

TFrmEdTemplate::TFrmEdTemplate(QWidget* AOwner, TemplateEditMode EditMode, int& Index, TArEMailTemplate& Templates,
                               int TipoTemplate)
    : TFrmGenericDialog(AOwner), m_mode(EditMode), m_index(Index), m_templates(Templates), m_kind(TipoTemplate)
{
    setObjectName(QStringLiteral("FrmEdTemplate"));
    setWindowTitle(fromWin1252(orv::templates::TemplateDialogCaption(TipoTemplate, EditMode)));

    edNome = new QLineEdit(this);
    edNome->setObjectName(QStringLiteral("edNome"));
    edNome->setMaxLength(static_cast<int>(orv::templates::MaxNameLength));
    edTipoConcatSubject = new QComboBox(this);
    edTipoConcatSubject->setObjectName(QStringLiteral("edTipoConcatSubject"));
    for (const AnsiString& text : orv::templates::SubjectRuleTexts())
        edTipoConcatSubject->addItem(fromWin1252(text));
    lbTipoConcatSubject = new QLabel(QStringLiteral("&Oggetto"), this);
    lbTipoConcatSubject->setObjectName(QStringLiteral("lbTipoConcatSubject"));
    lbTipoConcatSubject->setBuddy(edTipoConcatSubject);
    btPersonalizza = orv::ui::namedButton(this, "btPersonalizza", QStringLiteral("&Personalizza"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* fields = new QFormLayout;
    auto* nameLabel = new QLabel(QStringLiteral("&Nome"), this);
    nameLabel->setBuddy(edNome);
    fields->addRow(nameLabel, edNome);
    fields->addRow(lbTipoConcatSubject, edTipoConcatSubject);
    auto* buttons = orv::ui::buttonRow({btPersonalizza}, {btConferma, btAnnulla});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(560, 130);

    // Edit mode needs Index to be a valid position in Templates. Insert mode does not read it, so
    // the caller may pass any value.
    if (EditMode == TemplateEditMode::Edit) {
        Q_ASSERT(Index >= 0 && static_cast<std::size_t>(Index) < Templates.size());
        const TEMailTemplate& entry = Templates[static_cast<std::size_t>(Index)];
        edNome->setText(fromWin1252(entry.Nome));
        // Stored rules 0 to 3 select the entry of the same number, while a higher one, say 7,
        // shows entry 0, which confirming then writes back. The texts must already be in the combo
        // box, or the selection would not take.
        edTipoConcatSubject->setCurrentIndex(entry.TipoConcatSubject <= 3 ? entry.TipoConcatSubject : 0);
        // A copy: changes to the body stay in the dialog until btConfermaClick stores them, so
        // cancelling leaves the list's entry as it was.
        m_body = entry.Template;
    } else {
        edTipoConcatSubject->setCurrentIndex(0);
        m_body = DefaultTemplateBody(TipoTemplate);
    }
    // Only new messages take a subject from a calling program.
    const bool subjectRule = TipoTemplate == TemplateNewMsg;
    lbTipoConcatSubject->setVisible(subjectRule);
    edTipoConcatSubject->setVisible(subjectRule);
    // The body is edited in the HTML editor, which may not be there.
    btPersonalizza->setEnabled(orv::templates::templateEditor() != nullptr);

    // textEdited and activated fire for user input only, so the values set above do not count as
    // changes and an untouched dialog closes without a question.
    connect(edNome, &QLineEdit::textEdited, this, [this] { m_nameEdited = true; });
    connect(edTipoConcatSubject, &QComboBox::activated, this, [this] { m_changed = true; });
    connect(btPersonalizza, &QPushButton::clicked, this, &TFrmEdTemplate::btPersonalizzaClick);
    connect(btConferma, &QPushButton::clicked, this, &TFrmEdTemplate::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdTemplate::reject);
}

void TFrmEdTemplate::btPersonalizzaClick()
{
    // A true result counts as a change, so that reject asks before the new body is dropped.
    if (EditTemplateBody(toWin1252(edNome->text().trimmed()), m_body, m_kind, this))
        m_changed = true;
    edNome->setFocus();
}

void TFrmEdTemplate::btConfermaClick()
{
    const QString typed = edNome->text();
    AnsiString refusal;
    // Names are stored in Windows-1252, where anything else would silently become '?'.
    if (!orv::text::fitsWin1252(typed))
        refusal = "Il nome contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto latino.";
    else
        refusal = orv::templates::CheckTemplateName(m_templates, m_mode == TemplateEditMode::Edit ? m_index : -1,
                                                    toWin1252(typed));
    // A refused name returns before anything is stored and keeps the dialog open with the cursor
    // in the name field.
    if (!refusal.empty()) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        edNome->setFocus();
        return;
    }
    // currentIndex is -1 when nothing is selected; cast straight to a byte, it would be stored as
    // 255, so it becomes 0.
    const int rule = edTipoConcatSubject->currentIndex();
    // Position -1 stands for a new entry, here as in the name check. Assigning the result to
    // m_index hands the entry's position to the caller through the reference.
    m_index = orv::templates::StoreTemplateEntry(m_templates, m_mode == TemplateEditMode::Edit ? m_index : -1,
                                                 toWin1252(typed), static_cast<std::uint8_t>(rule < 0 ? 0 : rule),
                                                 m_body);
    accept();
}

void TFrmEdTemplate::reject()
{
    // The question appears only after a change. Any answer but yes returns before the base reject,
    // which is what closes the dialog.
    if ((m_nameEdited || m_changed) &&
        AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
