/*
 * Asks for one line of text and returns it in Windows-1252, or no value when the user cancels.
 * InputBox builds the dialog, runs it modally and reads Value(). OK passes through FormCloseQuery,
 * which checks the text and stores it in m_value before the dialog may close; Annulla skips the
 * check, so Value() has a meaning only after acceptance.
 */
#include "FormDlInputBox.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "NamedControls.h"
#include "TextQt.h"
#include "TypedText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using orv::text::fromWin1252;

TFrmDlInputBox::TFrmDlInputBox(QWidget* AOwner, const AnsiString& caption, const AnsiString& prompt,
                               const AnsiString& value, int maxChars)
    : TFrmGenericDialog(AOwner), m_fieldName(fromWin1252(prompt)), m_maxChars(maxChars)
{
    setObjectName(QStringLiteral("FrmDlInputBox"));
    setWindowTitle(fromWin1252(caption));

    // No length limit on the field itself: a longer paste is refused by name, never cut unseen.
    edValue = orv::ui::typedLineEdit(this, "edValue", 0);
    // A stored value with line breaks shows its first line, the one that is kept.
    QString shown = fromWin1252(value);
    // indexOf gives -1 without a break and the text stays whole; "Rossi", CR LF, "Ufficio" is
    // shown as "Rossi".
    if (const qsizetype end = shown.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]"))); end >= 0)
        shown.truncate(end);
    edValue->setText(shown);
    orv::ui::keepCharsVisible(edValue, 40);
    QString label = m_fieldName;
    // A single & in a label marks its shortcut letter, so it is doubled to appear as typed.
    // m_fieldName keeps the plain form for the messages.
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    lbPrompt = orv::ui::buddyLabel(this, label, edValue);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    btOK = orv::ui::namedButton(this, "btOK", QStringLiteral("&OK"));
    btOK->setAutoDefault(true);
    btOK->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbPrompt);
    layout->addWidget(edValue);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edValue, btOK, btAnnulla});

    connect(btOK, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] { return FormCloseQuery(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlInputBox::reject);
    edValue->selectAll();
    edValue->setFocus();
}

bool TFrmDlInputBox::FormCloseQuery()
{
    QString line = edValue->text();
    // Cuts at the Unicode line and paragraph separators too, besides CR and LF.
    if (const qsizetype end = line.indexOf(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"))); end >= 0)
        line.truncate(end);
    AnsiString refusal;
    // Measured without outer spaces: with a limit of 5, " Mario " passes and "Marione" is refused.
    if (line.trimmed().size() > m_maxChars)
        refusal = "Il campo \"" + orv::text::toWin1252(m_fieldName) + "\" non può superare i " +
                  std::to_string(m_maxChars) + " caratteri.";
    std::optional<AnsiString> typed;
    // Skipped for a text already too long, which leaves `typed` without a value; the single test
    // below then covers both kinds of refusal.
    if (refusal.empty())
        typed = orv::ui::typedLine(line, m_fieldName, m_maxChars, refusal);
    if (!typed) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        edValue->setFocus();
        return false;
    }
    m_value = *typed;
    return true;
}

std::optional<AnsiString> InputBox(QWidget* owner, const AnsiString& caption, const AnsiString& prompt,
                                   const AnsiString& value, int maxChars)
{
    TFrmDlInputBox dialog(owner, caption, prompt, value, maxChars);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Copied into the result, since the dialog ends with this function.
    return dialog.Value();
}
