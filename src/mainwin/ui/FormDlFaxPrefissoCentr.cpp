/*
 * Edits an ordered list of prefixes, in which position matters because the first is the default.
 * The entries and the selection live in m_list, and the list widget is only a picture of them.
 * Each button handler changes m_list and then calls Riempi to draw it again, while a row picked by
 * the user travels the other way through currentRowChanged. The caller's vector comes in by const
 * reference, so the edits reach it only if it reads Prefissi() afterwards.
 */
#include "FormDlFaxPrefissoCentr.h"

#include "AppMessageBox.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using orv::text::fromWin1252;
using orv::text::toWin1252;

TFrmDlFaxPrefissoCentr::TFrmDlFaxPrefissoCentr(QWidget* AOwner, const std::vector<AnsiString>& Prefissi)
    : TFrmGenericDialog(AOwner), m_list(Prefissi)
{
    setObjectName(QStringLiteral("FrmDlFaxPrefissoCentr"));
    setWindowTitle(QStringLiteral("Prefisso centralino"));

    edPrefisso = new QLineEdit(this);
    edPrefisso->setObjectName(QStringLiteral("edPrefisso"));
    edPrefisso->setMaxLength(50);
    btAggiungi = orv::ui::namedButton(this, "btAggiungi", QStringLiteral("Aggi&ungi"));
    // Enter in the field adds what was typed.
    btAggiungi->setDefault(true);
    btRimuovi = orv::ui::namedButton(this, "btRimuovi", QStringLiteral("&Rimuovi"));
    ListBoxPrefissi = new QListWidget(this);
    ListBoxPrefissi->setObjectName(QStringLiteral("ListBoxPrefissi"));
    btSu = orv::ui::namedButton(this, "btSu", QStringLiteral("\u2191"));
    btSu->setToolTip(QStringLiteral("Sposta su"));
    btSu->setAccessibleName(QStringLiteral("Sposta su"));
    btGiu = orv::ui::namedButton(this, "btGiu", QStringLiteral("\u2193"));
    btGiu->setToolTip(QStringLiteral("Sposta giu"));
    btGiu->setAccessibleName(QStringLiteral("Sposta giu"));
    btOK = orv::ui::namedButton(this, "btOK", QStringLiteral("&Conferma"));
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(orv::ui::buddyLabel(this, QStringLiteral("&Prefisso"), edPrefisso));
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(edPrefisso, 1);
    addRow->addWidget(btAggiungi);
    layout->addLayout(addRow);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(ListBoxPrefissi, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(btRimuovi);
    side->addWidget(btSu);
    side->addWidget(btGiu);
    side->addStretch();
    listRow->addLayout(side);
    layout->addLayout(listRow);
    auto* note1 = new QLabel(QStringLiteral("Il primo della lista è il predefinito"), this);
    auto* note2 = new QLabel(QStringLiteral("Con più prefissi, \"vuoto\" indica il prefisso vuoto"), this);
    layout->addWidget(note1);
    layout->addWidget(note2);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edPrefisso, btAggiungi, ListBoxPrefissi, btRimuovi, btSu, btGiu, btOK, btAnnulla});
    resize(340, 300);

    connect(btAggiungi, &QPushButton::clicked, this, &TFrmDlFaxPrefissoCentr::btAggiungiClick);
    connect(btRimuovi, &QPushButton::clicked, this, &TFrmDlFaxPrefissoCentr::btRimuoviClick);
    connect(btSu, &QPushButton::clicked, this, &TFrmDlFaxPrefissoCentr::btSuClick);
    connect(btGiu, &QPushButton::clicked, this, &TFrmDlFaxPrefissoCentr::btGiuClick);
    // Keeps m_list's selection equal to the current row, because Remove, MoveUp and MoveDown take
    // no row of their own. Qt passes -1 when no row is current.
    connect(ListBoxPrefissi, &QListWidget::currentRowChanged, this, [this](int row) { m_list.Select(row); });
    connect(btOK, &QPushButton::clicked, this, [this] {
        // The focus goes to the button first, so the widget that held it has its focus-out before
        // the dialog closes.
        btOK->setFocus();
        accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlFaxPrefissoCentr::reject);
    Riempi();
    edPrefisso->setFocus();
}

// Redraws the whole widget from m_list, reading the selection first and restoring it once the rows
// exist again.
void TFrmDlFaxPrefissoCentr::Riempi()
{
    const int selected = m_list.Selected();
    // Clearing and refilling would otherwise emit currentRowChanged, and its handler would
    // overwrite m_list's selection with passing values such as -1. The block ends with the
    // function.
    const QSignalBlocker quiet(ListBoxPrefissi);
    ListBoxPrefissi->clear();
    for (const AnsiString& p : m_list.Items())
        ListBoxPrefissi->addItem(fromWin1252(p));
    ListBoxPrefissi->setCurrentRow(selected);
}

void TFrmDlFaxPrefissoCentr::btAggiungiClick()
{
    // The list is stored in Windows-1252, where anything else would silently become '?'.
    const QString typed = edPrefisso->text();
    if (!orv::text::fitsWin1252(typed)) {
        AppMessageBox("Il prefisso contiene caratteri non consentiti: usare solo lettere, cifre e simboli "
                      "dell'alfabeto latino.",
                      MsgBoxFlags::Error, this);
        edPrefisso->setFocus();
        return;
    }
    // Draws again only when Add reports a change. The field is emptied in either case, ready for
    // the next prefix, whereas a text refused above stays in it to be corrected.
    if (m_list.Add(toWin1252(typed)))
        Riempi();
    edPrefisso->clear();
    edPrefisso->setFocus();
}

// Acts on the selection m_list already holds; what is selected after the removal is also m_list's
// decision, and Riempi shows it.
void TFrmDlFaxPrefissoCentr::btRimuoviClick()
{
    m_list.Remove();
    Riempi();
}

void TFrmDlFaxPrefissoCentr::btSuClick()
{
    // Moving the second entry up makes it the first, and so the default prefix.
    m_list.MoveUp();
    Riempi();
}

void TFrmDlFaxPrefissoCentr::btGiuClick()
{
    m_list.MoveDown();
    Riempi();
}
