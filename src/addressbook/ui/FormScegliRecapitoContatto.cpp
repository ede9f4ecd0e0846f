/*
 * Lets the user pick one address of one contact from a grid. The constructor does all the loading,
 * from the stored contact or from an external book, and preselects the address passed in.
 * Confirming, by button or by choosing a row, stores the picked address and an optional note for
 * the name, then accepts the dialog. The address is emptied once the preselection is known, so it
 * stays empty unless a choice is confirmed.
 */
#include "FormScegliRecapitoContatto.h"

#include "BXVLStringGrid.h"
#include "HourglassCursor.h"
#include "NamedControls.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

TFrmScegliRecapitoContatto::TFrmScegliRecapitoContatto(int IDExtRub, QWidget* AOwner, int Tipo,
                                                       const AnsiString& NomeSocieta, std::int32_t /*IDSocieta*/,
                                                       AnsiString& Recapito, char TipoContatto,
                                                       std::int32_t IDContatto, TArExtRub* ExtRub,
                                                       TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_recapito(Recapito)
{
    setObjectName(QStringLiteral("FrmScegliRecapitoContatto"));
    const AnsiString caption = RecapitoSceltaCaption(Tipo);
    // A kind of address without a caption of its own gets the e-mail title.
    setWindowTitle(caption.empty() ? QStringLiteral("Scegli indirizzo e-mail del contatto")
                                   : orv::text::fromWin1252(caption));

    grEmail = new TBXVLStringGrid(this);
    grEmail->setObjectName(QStringLiteral("grEmail"));
    // One current row is all that btConfermaClick reads, so several selected rows would have no
    // meaning.
    grEmail->MultipleSelection = false;
    edAddNote = orv::ui::namedCheckBox(this, "edAddNote", QStringLiteral("Aggiungi le &note al nome del contatto"));
    edUseRecapPredef = orv::ui::namedCheckBox(
        this, "edUseRecapPredef", QStringLiteral("Usa il recapito predefinito per tutti gli altri contatti selezionati"));
    // Starts hidden and is not shown again in the constructor; the choice made here does not
    // depend on it.
    edUseRecapPredef->setVisible(false);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grEmail, 1);
    layout->addWidget(edAddNote);
    layout->addWidget(edUseRecapPredef);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({grEmail, edAddNote, edUseRecapPredef, btConferma, btAnnulla});
    resize(600, 260);

    {
        // The wait cursor lasts for this block only, so it covers the reading of the addresses and
        // not the set-up of the grid.
        const HourglassCursor busy;
        // A negative book index means a stored contact, for which the note box is hidden. For an
        // external book the box stays only for fax and mobile numbers.
        if (IDExtRub < 0) {
            m_scelta = LeggiRecapitiContatto(conn, IDContatto, Tipo, TipoContatto, NomeSocieta);
            edAddNote->setVisible(false);
        } else {
            // Without a registered provider no external book is open, so there is nothing to pick.
            if (ExtBookProvider* provider = GetExtBookProvider())
                m_scelta = LeggiRecapitiEsterni(*provider, ExtRub, IDExtRub, IDContatto, Tipo);
            if (Tipo != TipoRecapito::Fax && Tipo != TipoRecapito::Cellulare)
                edAddNote->setVisible(false);
        }
    }

    // Without "Appartenenza" the other columns move one place left.
    const int first = m_scelta.Appartenenza ? 1 : 0;
    // Column 0 is the narrow one at the left edge. With "Appartenenza" in column 1, the others are
    // 2, 3 and 4 and the grid has 5 columns; without it they are 1, 2 and 3 of 4.
    const int colPredef = first + 1;
    const int colRecapito = first + 2;
    const int colNote = first + 3;
    grEmail->SetColCount(colNote + 1);
    grEmail->SetColWidths(0, 12);
    if (m_scelta.Appartenenza) {
        grEmail->SetColWidths(1, 140);
        grEmail->SetCells(1, 0, "Appartenenza");
    }
    grEmail->SetColWidths(colPredef, 80);
    grEmail->SetCells(colPredef, 0, "Predefinito");
    grEmail->SetColWidths(colRecapito, 200);
    grEmail->SetCells(colRecapito, 0, RecapitoSceltaHeader(Tipo));
    grEmail->SetColWidths(colNote, 160);
    grEmail->SetCells(colNote, 0, "Note");
    grEmail->KeepColumnsVisible();

    // Grid row 1 shows Righe[0]. Row 0 would give -1, which becomes a huge unsigned index and
    // fails the range test like a row past the end. The column numbers are captured by value
    // because the callback outlives the constructor.
    grEmail->OnGetRecord = [this, colPredef, colRecapito, colNote](TBXVLStringGrid* grid, int row) {
        const auto at = static_cast<std::size_t>(row - 1);
        if (at >= m_scelta.Righe.size())
            return;
        const TRecapitoScelta& r = m_scelta.Righe[at];
        if (m_scelta.Appartenenza)
            grid->SetCells(1, row, r.Appartenenza);
        grid->SetCells(colPredef, row, PredefinitoCell(r));
        grid->SetCells(colRecapito, row, r.Recapito);
        grid->SetCells(colNote, row, r.Note);
    };
    // Choosing a row confirms at once, except while the button is disabled because there are no
    // addresses.
    grEmail->OnRowSelection = [this](TBXVLStringGrid*) {
        if (btConferma->isEnabled())
            btConfermaClick();
    };
    connect(btConferma, &QPushButton::clicked, this, &TFrmScegliRecapitoContatto::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmScegliRecapitoContatto::reject);

    const int count = static_cast<int>(m_scelta.Righe.size());
    // The lookup must come before the clear, which wipes the text it searches for. A match at
    // index 2 selects grid row 3, no match selects row 1, and an empty list gives row 0 and a
    // disabled button.
    const int found = RigaDelRecapito(m_scelta, m_recapito);
    m_recapito.clear();
    grEmail->SetRecordCount(count, count == 0 ? 0 : (found >= 0 ? found + 1 : 1), false);
    btConferma->setEnabled(count > 0);
    grEmail->setFocus();
}

// Repeats the button and range tests because it is also reached from the grid's row selection;
// with no current row, the index wraps round and nothing is accepted.
void TFrmScegliRecapitoContatto::btConfermaClick()
{
    const auto at = static_cast<std::size_t>(grEmail->Row() - 1);
    if (!btConferma->isEnabled() || at >= m_scelta.Righe.size())
        return;
    const TRecapitoScelta& r = m_scelta.Righe[at];
    m_recapito = r.Recapito;
    // isHidden tells whether the box itself was hidden, whatever the state of the dialog around
    // it. NotaNome is set on each confirmation, and is empty when the box is hidden or unchecked.
    NotaNome = !edAddNote->isHidden() && edAddNote->isChecked() ? NotaPerNome(r.Note) : AnsiString();
    accept();
}
