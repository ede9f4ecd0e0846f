/*
 * Edits the text, alignment, font, colour, size and vertical growth of a text element, and inserts
 * cover variables into its text. The font and colour are working copies, changed by their own
 * dialogs and written with the fields by btOKClick; cancelling drops them. A font passes through
 * two forms: qtFont converts the stored one faithfully, and shownFont adapts it to what this
 * machine can display. btFontClick compares the dialog's result with the shown form and hands the
 * stored form, with just the user's changes, to TakeFont. The element is held by reference and
 * must outlive the dialog.
 */
#include "FormDlRprPropText.h"

#include "AppMessageBox.h"
#include "CoverPropFields.h"
#include "CoverRender.h"
#include "CoverVars.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <tuple>

using orv::text::fromWin1252;
using orv::text::toWin1252;
using orv::ui::buddyLabel;
using orv::ui::namedButton;

namespace {

// Converts the stored font without replacing a missing family, so btFontClick can start from it
// and keep the stored name. The size is clamped because Qt refuses point sizes of zero or less: a
// stored 0 becomes 1.
QFont qtFont(const orv::fax::TRprFont& f)
{
    QFont font(fromWin1252(f.Name));
    font.setPointSize(std::clamp(f.Size, 1, 999));
    font.setBold((f.Style & orv::fax::fsBold) != 0);
    font.setItalic((f.Style & orv::fax::fsItalic) != 0);
    font.setUnderline((f.Style & orv::fax::fsUnderline) != 0);
    font.setStrikeOut((f.Style & orv::fax::fsStrikeOut) != 0);
    return font;
}

// The stored font as the font dialog can show it: a family the machine lacks becomes the one that
// draws it, with the stored size and style.
QFont shownFont(const orv::fax::TRprFont& f)
{
    // QFontInfo reports the family really used for drawing, while QFont keeps repeating the one
    // requested.
    QFont font = qtFont(f);
    const QString drawnWith = QFontInfo(font).family();
    if (!drawnWith.isEmpty())
        font.setFamily(drawnWith);
    // The dialog finds its style entry by name, and a font without one is named in the user's
    // language ("Grassetto"), which no entry matches: it fell on whatever came first. Name the
    // family's own style of that weight and slant.
    const int weight = font.bold() ? QFont::Bold : QFont::Normal;
    // -1 means that no style with the wanted slant has been found yet. For an upright bold font in
    // a family with Regular (400) and Bold (700), the distances are 300 and then 0, so Bold wins.
    // On a tie the earlier style stays, and with no style of that slant the font keeps no style
    // name.
    int nearest = -1;
    for (const QString& style : QFontDatabase::styles(font.family())) {
        if (QFontDatabase::italic(font.family(), style) != font.italic())
            continue;
        const int off = std::abs(QFontDatabase::weight(font.family(), style) - weight);
        if (nearest < 0 || off < nearest) {
            nearest = off;
            font.setStyleName(style);
        }
    }
    return font;
}

} // namespace

TFrmDlRprPropText::TFrmDlRprPropText(orv::fax::TCampoMF& Element, QWidget* AOwner)
    : TFrmGenericDialog(AOwner), m_element(Element), m_font(Element.Font), m_colour(orv::fax::CoverQColor(Element.Color))
{
    setObjectName(QStringLiteral("FrmDlRprPropText"));
    setWindowTitle(QStringLiteral("Proprietà"));

    edTesto = new QLineEdit(this);
    edTesto->setObjectName(QStringLiteral("edTesto"));
    edTesto->setText(fromWin1252(Element.Valore));
    edTesto->setMinimumWidth(edTesto->fontMetrics().horizontalAdvance(QLatin1Char('X')) * 40);
    edAllineamento = new QComboBox(this);
    edAllineamento->setObjectName(QStringLiteral("edAllineamento"));
    edAllineamento->addItems({QStringLiteral("a sinistra"), QStringLiteral("centrato"), QStringLiteral("a destra")});
    // An Align other than 'C' or 'R' shows as left, and OK then stores it as 'L'. The item order
    // here is what btOKClick maps back to letters.
    edAllineamento->setCurrentIndex(Element.Align == 'C' ? 1 : Element.Align == 'R' ? 2 : 0);
    btFont = namedButton(this, "btFont", QStringLiteral("&Font"));
    btColore = namedButton(this, "btColore", QStringLiteral("C&olore"));
    shColore = orv::fax::ui::colourSample(this, "shColore");
    edLarghezza = orv::fax::ui::numberField(this, "edLarghezza", Element.Width);
    edAltezza = orv::fax::ui::numberField(this, "edAltezza", Element.Height);
    edEspandi = orv::ui::namedCheckBox(this, "edEspandi", QStringLiteral("&Espandi verticalmente"));
    edEspandi->setChecked(Element.WordWrap == 'S');
    edVariabili = new QComboBox(this);
    edVariabili->setObjectName(QStringLiteral("edVariabili"));
    for (const TGlobVar& v : orv::fax::InitCoverGlobVars())
        edVariabili->addItem(fromWin1252(v.Name));
    // With no variables the index is -1 and the button below is disabled; btAggiungiVariabileClick
    // checks the index as well.
    edVariabili->setCurrentIndex(edVariabili->count() > 0 ? 0 : -1);
    btAggiungiVariabile = namedButton(this, "btAggiungiVariabile", QStringLiteral("Aggiungi var&iabile"));
    btAggiungiVariabile->setEnabled(edVariabili->count() > 0);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* grid = new QGridLayout;
    grid->addWidget(buddyLabel(this, QStringLiteral("&Testo"), edTesto), 0, 0);
    grid->addWidget(edTesto, 0, 1, 1, 4);
    grid->addWidget(buddyLabel(this, QStringLiteral("&Allineamento"), edAllineamento), 1, 0);
    grid->addWidget(edAllineamento, 1, 1);
    auto* looks = new QHBoxLayout;
    looks->addWidget(btFont);
    looks->addWidget(btColore);
    looks->addWidget(shColore);
    looks->addStretch();
    grid->addLayout(looks, 1, 2, 1, 3);
    grid->addWidget(buddyLabel(this, QStringLiteral("&Larghezza (0.1 mm)"), edLarghezza), 2, 0);
    grid->addWidget(edLarghezza, 2, 1);
    grid->addWidget(buddyLabel(this, QStringLiteral("Alte&zza (0.1 mm)"), edAltezza), 2, 2);
    grid->addWidget(edAltezza, 2, 3);
    grid->addWidget(edEspandi, 3, 1, 1, 4);
    grid->addWidget(buddyLabel(this, QStringLiteral("&Variabili"), edVariabili), 4, 0);
    grid->addWidget(edVariabili, 4, 1, 1, 2);
    grid->addWidget(btAggiungiVariabile, 4, 3, 1, 2);
    grid->setColumnStretch(4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));

    connect(btFont, &QPushButton::clicked, this, &TFrmDlRprPropText::btFontClick);
    connect(btColore, &QPushButton::clicked, this, &TFrmDlRprPropText::btColoreClick);
    connect(btAggiungiVariabile, &QPushButton::clicked, this, &TFrmDlRprPropText::btAggiungiVariabileClick);
    connect(btOK, &QPushButton::clicked, this, &TFrmDlRprPropText::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlRprPropText::reject);

    orv::fax::ui::showColour(shColore, m_colour);
    adjustSize();
    edTesto->setFocus();
}

// Takes a Qt font into the working copy m_font; the element itself changes on OK. The name is
// tested before anything is assigned, so a refused font leaves m_font whole: toWin1252 could not
// carry a name outside that code page.
bool TFrmDlRprPropText::TakeFont(const QFont& font)
{
    const QString family = font.family();
    if (!orv::text::fitsWin1252(family)) {
        AppMessageBox("Il nome del carattere contiene caratteri non consentiti: scegliere un carattere con un nome "
                      "dell'alfabeto latino.",
                      MsgBoxFlags::Error, this);
        return false;
    }
    m_font.Name = toWin1252(family);
    // pointSize() is -1 for a font sized in pixels, and the size held so far is then kept.
    if (font.pointSize() > 0)
        m_font.Size = font.pointSize();
    // Rebuilds the whole style from the four flags that qtFont reads, so a new flag has to be
    // added in both places.
    m_font.Style = static_cast<std::uint8_t>((font.bold() ? orv::fax::fsBold : 0) | (font.italic() ? orv::fax::fsItalic : 0)
                                             | (font.underline() ? orv::fax::fsUnderline : 0)
                                             | (font.strikeOut() ? orv::fax::fsStrikeOut : 0));
    return true;
}

void TFrmDlRprPropText::btFontClick()
{
    // The font dialog has no colour: the colour is chosen with "C&olore" alone.
    QFontDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Carattere"));
    dialog.setCurrentFont(shownFont(m_font));
    // What the dialog shows may differ from what is stored (a family the machine lacks opens on
    // the one that draws it): only what the user changes there is taken.
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont chosen = dialog.selectedFont();
    if (chosen.family() == shown.family() && chosen.pointSize() == shown.pointSize() && chosen.bold() == shown.bold()
        && chosen.italic() == shown.italic() && chosen.underline() == shown.underline()
        && chosen.strikeOut() == shown.strikeOut())
        return;
    // Starts from the stored font, not the shown one, and copies just the attributes that differ
    // from what was shown. If a missing family is shown as another and the user changes only the
    // size from 10 to 12, the stored family name stays and the size becomes 12.
    QFont taken = qtFont(m_font);
    if (chosen.family() != shown.family())
        taken.setFamily(chosen.family());
    if (chosen.pointSize() != shown.pointSize())
        taken.setPointSize(chosen.pointSize());
    if (chosen.bold() != shown.bold())
        taken.setBold(chosen.bold());
    if (chosen.italic() != shown.italic())
        taken.setItalic(chosen.italic());
    if (chosen.underline() != shown.underline())
        taken.setUnderline(chosen.underline());
    if (chosen.strikeOut() != shown.strikeOut())
        taken.setStrikeOut(chosen.strikeOut());
    // The result needs no handling: on refusal TakeFont has already shown the reason and kept the
    // former font.
    TakeFont(taken);
}

void TFrmDlRprPropText::btColoreClick()
{
    if (orv::fax::ui::chooseColour(this, m_colour))
        orv::fax::ui::showColour(shColore, m_colour);
}

void TFrmDlRprPropText::btAggiungiVariabileClick()
{
    if (edVariabili->currentIndex() < 0)
        return;
    // Read before setText, which moves the cursor to the end. The variable goes in at this
    // position and selected text is not replaced. With the caret at 5 and a variable named Nome,
    // the ten characters @@<Nome>@@ are inserted and the caret ends at 15, just after them.
    const int caret = edTesto->cursorPosition();
    const QString variable = QStringLiteral("@@<") + edVariabili->currentText() + QStringLiteral(">@@");
    QString text = edTesto->text();
    text.insert(caret, variable);
    edTesto->setText(text);
    // setText clears the modified flag, although this insertion is an edit by the user.
    edTesto->setModified(true);
    edTesto->setFocus();
    edTesto->setCursorPosition(caret + static_cast<int>(variable.size()));
}

void TFrmDlRprPropText::btOKClick()
{
    orv::fax::TCampoMF& e = m_element;
    // Spaces at both ends are dropped, while those inside the text stay.
    e.Valore = toWin1252(edTesto->text().trimmed());
    e.Align = edAllineamento->currentIndex() == 1 ? 'C' : edAllineamento->currentIndex() == 2 ? 'R' : 'L';
    e.Font = m_font;
    e.Color = orv::fax::CoverColorValue(m_colour);
    orv::fax::ui::readNumber(edLarghezza, e.Width);
    orv::fax::ui::readNumber(edAltezza, e.Height);
    // 'S' is the value the constructor tests for; a blank stands for off.
    e.WordWrap = edEspandi->isChecked() ? 'S' : ' ';
    accept();
}
