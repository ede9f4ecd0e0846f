/*
 * Lets the user pick one company of an address book through a contact-search widget and hands the
 * choice back through two references held since construction. The constructor gives the search its
 * query, its preselected ID and a callback, then runs it once so the list is already filled at
 * opening. A choice made in the grid and the confirm button end in the same handler. That handler
 * writes the references only for a valid row, so a cancelled dialog leaves the caller's name and
 * ID as they were.
 */
#include "FormScegliSocieta.h"

#include "ContattiCerca.h"
#include "ContattiGrid.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "RubricheNodi.h"
#include "qt/TextQt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using orv::text::fromWin1252;
using orv::text::toWin1252;

TFrmScegliSocieta::TFrmScegliSocieta(std::int32_t bookID, QWidget* AOwner, AnsiString& nomeSocieta,
                                     std::int32_t& idSocieta, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn ? conn : SharedMySQLClient()), m_nome(nomeSocieta), m_id(idSocieta)
{
    setObjectName(QStringLiteral("FrmScegliSocieta"));
    setWindowTitle(QStringLiteral("Scegli società"));

    const AnsiString book = NomeRubrica(m_conn, bookID);
    lbRubrica = new QLabel(QStringLiteral("Società della rubrica \"") + fromWin1252(book) + u'"', this);
    lbRubrica->setObjectName(QStringLiteral("lbRubrica"));
    Cerca = new TContattiCerca(m_conn, this);
    edCerca = Cerca->edCerca;
    edCercaSu = Cerca->edCercaSu;
    btCerca = Cerca->btCerca;
    grContatti = Cerca->grContatti;
    // Confirming reads only the current row, so marking several would have no meaning here.
    grContatti->MultipleSelection = false;
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbRubrica);
    layout->addWidget(Cerca, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({edCerca, edCercaSu, btCerca, grContatti, btConferma, btAnnulla});
    resize(760, 420);

    // Every search makes the linked company current again.
    Cerca->SelectID = idSocieta;
    Cerca->SetQuery(SocietaRubricaQuery(bookID), nullptr);
    Cerca->OnChoose = [this] { btConfermaClick(); };
    connect(btConferma, &QPushButton::clicked, this, &TFrmScegliSocieta::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmScegliSocieta::reject);
    // Comes after the query, the selected ID and the callback are set, because this first search
    // uses them.
    Cerca->Cerca();
    edCerca->setFocus();
}

void TFrmScegliSocieta::btConfermaClick()
{
    const int row = grContatti->Row();
    const std::int32_t id = grContatti->ContattoID(row);
    // An empty grid or a negative ID leaves the dialog open and both references untouched.
    if (grContatti->RecordCount() == 0 || id < 0)
        return;
    m_id = id;
    // The grid holds Unicode text while the caller's string is Windows-1252.
    m_nome = toWin1252(grContatti->GetCellID(ContattiCol::Nome, row));
    accept();
}
