/*
 * Builds the find, link and picture dialogs and runs them, together with Qt's font dialog, as the
 * answers to the control's prompts. Each ask method fills its dialog with the current values, runs
 * it modally and reads the fields back only after it was accepted; cancelling gives nullopt, so
 * the caller can tell it from an empty answer. The dialogs live on the stack of the ask method,
 * which reaches their widgets directly.
 */
#include "HtmlEditDialogs.h"

#include "HtmlEditCommands.h"
#include "NamedControls.h"
#include "PictureFiles.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmHtmlFind::TFrmHtmlFind(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmHtmlFind"));
    setWindowTitle(QStringLiteral("Trova"));
    edFind = orv::ui::namedLineEdit(this, "edFind");
    edFind->setMinimumWidth(260);
    lbFind = orv::ui::namedBuddyLabel(this, "lbFind", QStringLiteral("&Trova:"), edFind);
    cbMatchCase = orv::ui::namedCheckBox(this, "cbMatchCase", QStringLiteral("&Maiuscole/minuscole"));
    btTrova = orv::ui::namedButton(this, "btTrova", QStringLiteral("T&rova successivo"));
    // As the default button it also answers Enter typed in the text field.
    btTrova->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("Annulla"));

    auto* fields = new QGridLayout;
    fields->addWidget(lbFind, 0, 0);
    fields->addWidget(edFind, 0, 1);
    fields->addWidget(cbMatchCase, 1, 1);
    fields->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btTrova, btAnnulla}));
    orv::ui::tabOrder({edFind, cbMatchCase, btTrova, btAnnulla});
    edFind->setFocus();

    // With an empty text the click does nothing and the dialog stays open, so an accepted search
    // has at least one character. Blanks count as text, since nothing is trimmed here.
    connect(btTrova, &QPushButton::clicked, this, [this] {
        if (!edFind->text().isEmpty())
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmHtmlLink::TFrmHtmlLink(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmHtmlLink"));
    setWindowTitle(QStringLiteral("Collegamento ipertestuale"));
    edUrl = orv::ui::namedLineEdit(this, "edUrl");
    edUrl->setMinimumWidth(320);
    lbUrl = orv::ui::namedBuddyLabel(this, "lbUrl", QStringLiteral("&URL:"), edUrl);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* fields = new QGridLayout;
    fields->addWidget(lbUrl, 0, 0);
    fields->addWidget(edUrl, 0, 1);
    fields->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edUrl, btOK, btAnnulla});
    edUrl->setFocus();

    // OK accepts whatever is in the field, even nothing, because an empty address is a valid
    // answer for askHyperlink.
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

// The file dialog is a member, built once with this dialog as its owner and used again at each
// click on btSfoglia.
TFrmHtmlImage::TFrmHtmlImage(QWidget* AOwner) : TFrmGenericDialog(AOwner), m_openDialog(this)
{
    setObjectName(QStringLiteral("FrmHtmlImage"));
    setWindowTitle(QStringLiteral("Immagine"));
    edFile = orv::ui::namedLineEdit(this, "edFile");
    edFile->setMinimumWidth(320);
    lbFile = orv::ui::namedBuddyLabel(this, "lbFile", QStringLiteral("&File:"), edFile);
    btSfoglia = orv::ui::namedButton(this, "btSfoglia", QStringLiteral("&Sfoglia..."));
    edAlt = orv::ui::namedLineEdit(this, "edAlt");
    edAlt->setMinimumWidth(320);
    lbAlt = orv::ui::namedBuddyLabel(this, "lbAlt", QStringLiteral("&Testo alternativo:"), edAlt);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* fields = new QGridLayout;
    fields->addWidget(lbFile, 0, 0);
    fields->addWidget(edFile, 0, 1);
    fields->addWidget(btSfoglia, 0, 2);
    fields->addWidget(lbAlt, 1, 0);
    // Spans two columns so that the field reaches under the browse button of the row above.
    fields->addWidget(edAlt, 1, 1, 1, 2);
    fields->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edFile, btSfoglia, edAlt, btOK, btAnnulla});
    edFile->setFocus();

    connect(btSfoglia, &QPushButton::clicked, this, &TFrmHtmlImage::btSfogliaClick);
    // OK goes through btOKClick and not straight to accept, so that the picture is checked while
    // the dialog is still open.
    connect(btOK, &QPushButton::clicked, this, &TFrmHtmlImage::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

// Only fills the file field. The chosen file is not checked here but in btOKClick, which matters
// because the second filter offers files of every kind.
void TFrmHtmlImage::btSfogliaClick()
{
    // Pairs of description and patterns, all separated by '|'; the patterns within a pair are
    // separated by ';'.
    m_openDialog.Filter = QStringLiteral("Immagini (*.jpg;*.jpeg;*.gif;*.png;*.bmp)|*.jpg;*.jpeg;*.gif;*.png;*.bmp"
                                         "|Tutti i file (*.*)|*.*");
    // Starts from the path already in the field; if the user cancels, that text stays as it was.
    m_openDialog.FileName = edFile->text();
    if (m_openDialog.Execute())
        edFile->setText(m_openDialog.FileName);
    edFile->setFocus();
}

void TFrmHtmlImage::btOKClick()
{
    // A refused file keeps the dialog open with the focus back in the file field, so the user can
    // correct the path without losing the alternate text.
    if (!AcceptPictureFile(edFile->text().trimmed(), this)) {
        edFile->setFocus();
        return;
    }
    accept();
}

namespace orv::htmledit {

std::optional<FindChoice> DialogPrompts::askFind(QWidget* parent, const FindChoice& last)
{
    TFrmHtmlFind dialog(parent);
    dialog.edFind->setText(last.text);
    // The previous search is selected so that typing replaces it at once.
    dialog.edFind->selectAll();
    dialog.cbMatchCase->setChecked(last.matchCase);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return FindChoice{dialog.edFind->text(), dialog.cbMatchCase->isChecked()};
}

std::optional<FontChoice> DialogPrompts::askFont(QWidget* parent, const FontChoice& current)
{
    QFont initial(current.name.isEmpty() ? QStringLiteral("Arial") : current.name);
    // Size 0 means no known size, and the dialog then starts from size 3, which is 12 points.
    initial.setPointSizeF(pointsForHtmlFontSize(current.size ? current.size : 3));
    initial.setBold(current.bold);
    initial.setItalic(current.italic);
    initial.setUnderline(current.underline);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent, QStringLiteral("Carattere"));
    if (!ok)
        return std::nullopt;
    // The dialog works in points, so the choice is rounded to the nearest HTML size: 14 points
    // gives size 4 (13.5). The size returned is therefore 1 to 7, never the 0 that stands for
    // unchanged.
    return FontChoice{chosen.family(), htmlFontSizeForPoints(chosen.pointSizeF()), chosen.bold(), chosen.italic(),
                      chosen.underline()};
}

std::optional<QString> DialogPrompts::askHyperlink(QWidget* parent, const QString& current)
{
    TFrmHtmlLink dialog(parent);
    dialog.edUrl->setText(current);
    dialog.edUrl->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // A field with only blanks comes back as an empty string, which is still an answer and
    // distinct from the nullopt of a cancelled dialog.
    return dialog.edUrl->text().trimmed();
}

std::optional<ImageChoice> DialogPrompts::askImage(QWidget* parent, const ImageChoice& current)
{
    TFrmHtmlImage dialog(parent);
    dialog.edFile->setText(current.file);
    dialog.edAlt->setText(current.alternateText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The path is trimmed just as btOKClick trimmed it for its check, so the caller gets the path
    // that was accepted. The alternate text is returned as typed.
    return ImageChoice{dialog.edFile->text().trimmed(), dialog.edAlt->text()};
}

} // namespace orv::htmledit
