/*
 * Offers the groups of one book in a grid and hands the marked ones to ConfermaLista as members of
 * a list. The constructor reads the group IDs once into m_ids, while names are fetched row by row
 * when the grid asks through OnGetRecord. Grid rows and m_ids are tied by position, so the vector
 * must not be reordered once the rows are shown. The button and the grid's row selection both end
 * in btConfermaClick.
 */
#include "FormAddGruppiToLista.h"

#include "BXVLStringGrid.h"
#include "HourglassCursor.h"
#include "ListaFiller.h"
#include "NamedControls.h"
#include "Recapiti.h"
#include "RubricaEditing.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int colNome = 1;
}

TFrmAddGruppiToLista::TFrmAddGruppiToLista(std::int32_t IDRubrica, QWidget* AOwner, std::int32_t IDLista,
                                           TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_listId(IDLista), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmAddGruppiToLista"));
    setWindowTitle(QStringLiteral("Inserimento gruppi nella lista"));

    lbRubrica = new QLabel(this);
    lbRubrica->setObjectName(QStringLiteral("lbRubrica"));
    lbRubrica->setStyleSheet(QStringLiteral("color: maroon"));
    grGruppi = new TBXVLStringGrid(this);
    grGruppi->setObjectName(QStringLiteral("grGruppi"));
    grGruppi->SetColCount(2);
    grGruppi->SetColWidths(0, 12);
    grGruppi->SetColWidths(colNome, 300);
    grGruppi->SetCells(colNome, 0, "Nome");
    grGruppi->KeepColumnsVisible();
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbRubrica);
    layout->addWidget(grGruppi, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({grGruppi, btConferma, btAnnulla});
    resize(380, 360);

    // Row 0 is the header, so row 3 reads m_ids[2]. A row of 0 would wrap to a huge unsigned
    // index, which the size check also turns away.
    grGruppi->OnGetRecord = [this](TBXVLStringGrid* grid, int row) {
        const auto at = static_cast<std::size_t>(row - 1);
        if (at >= m_ids.size())
            return;
        const std::optional<AnsiString> nome = LeggiNomeRiga(m_conn, TRigaRubrica::Gruppo, m_ids[at]);
        grid->SetCells(colNome, row, nome ? *nome : AnsiString(ContattoEliminato));
    };
    grGruppi->OnRowSelection = [this](TBXVLStringGrid* grid) {
        if (grid->RecordCount() > 0)
            btConfermaClick();
    };
    connect(btConferma, &QPushButton::clicked, this, [this] { btConfermaClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmAddGruppiToLista::reject);

    {
        const HourglassCursor busy;
        for (const TRubricaEle& g : LeggiGruppiRubrica(conn, IDRubrica))
            m_ids.push_back(g.ID);
    }
    // The IDs and OnGetRecord must be in place before this call, since the rows it announces are
    // filled from them.
    grGruppi->SetRecordCount(static_cast<int>(m_ids.size()), m_ids.empty() ? 0 : 1, false);
    btConferma->setEnabled(!m_ids.empty());
    grGruppi->setFocus();
}

void TFrmAddGruppiToLista::btConfermaClick()
{
    // Row selection calls this method directly, bypassing the button, so the enabled state has to
    // be tested here too.
    if (!btConferma->isEnabled())
        return;
    std::vector<std::int32_t> ids;
    // Rows outside 1 to m_ids.size() are dropped: with four groups, row 4 gives m_ids[3] and row 5
    // gives nothing.
    for (const int row : RigheScelte(*grGruppi))
        if (row >= 1 && static_cast<std::size_t>(row) <= m_ids.size())
            ids.push_back(m_ids[static_cast<std::size_t>(row - 1)]);
    ConfermaLista(*this, m_conn, m_listId, EleGruppo, ids);
}
