#include "FormScegliSocieta.h"

#include "ContattiGrid.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "RubricheNodi.h"
#include "RubricheTree.h"
#include "qt/TextQt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

// The longest grid layout read from the settings.
constexpr std::size_t MaxColsLayout = 256;

} // namespace

TFrmScegliSocieta::TFrmScegliSocieta(std::int32_t bookID, QWidget* AOwner, AnsiString& nomeSocieta,
                                     std::int32_t& idSocieta, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn ? conn : SharedMySQLClient()), m_bookID(bookID), m_nome(nomeSocieta),
      m_id(idSocieta)
{
    setObjectName(QStringLiteral("FrmScegliSocieta"));
    setWindowTitle(QStringLiteral("Scegli società"));

    edCerca = new QLineEdit(this);
    edCerca->setObjectName(QStringLiteral("edCerca"));
    edCerca->setMaxLength(static_cast<int>(MaxTestoRicerca));
    edCercaSu = new QComboBox(this);
    edCercaSu->setObjectName(QStringLiteral("edCercaSu"));
    RiempiCercaSu(edCercaSu);
    edCercaSu->setCurrentIndex(0);
    btCerca = orv::ui::namedButton(this, "btCerca", QStringLiteral("&Trova"));
    btCerca->setToolTip(QStringLiteral("Cerca"));
    const AnsiString book = NomeRubrica(m_conn, bookID);
    lbRubrica = new QLabel(QStringLiteral("Società della rubrica \"") + fromWin1252(book) + u'"', this);
    lbRubrica->setObjectName(QStringLiteral("lbRubrica"));
    grContatti = new TContattiGrid(m_conn, this);
    grContatti->setObjectName(QStringLiteral("grContatti"));
    grContatti->MultipleSelection = false;
    grContatti->KeepColumnsVisible();
    const AnsiString cols = LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "grContattiCols", "");
    if (!cols.empty() && cols.size() <= MaxColsLayout)
        grContatti->SetColsLayout(cols);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("Annulla"));

    auto* search = new QGridLayout;
    search->addWidget(orv::ui::buddyLabel(this, QStringLiteral("C&erca"), edCerca), 0, 0);
    search->addWidget(edCerca, 0, 1);
    search->addWidget(orv::ui::buddyLabel(this, QStringLiteral("&nel campo"), edCercaSu), 0, 2);
    search->addWidget(edCercaSu, 0, 3);
    search->addWidget(btCerca, 0, 4);
    search->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(lbRubrica);
    layout->addWidget(grContatti, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({edCerca, edCercaSu, btCerca, grContatti, btConferma, btAnnulla});
    resize(760, 420);

    edCerca->installEventFilter(this);
    grContatti->OnRowSelection = [this](TBXVLStringGrid*) {
        if (grContatti->RecordCount() > 0)
            btConfermaClick();
    };
    connect(btCerca, &QPushButton::clicked, this, &TFrmScegliSocieta::Cerca);
    connect(edCercaSu, &QComboBox::activated, this, [this] {
        Cerca();
        edCerca->setFocus();
    });
    connect(btConferma, &QPushButton::clicked, this, &TFrmScegliSocieta::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmScegliSocieta::reject);
    Cerca();
    edCerca->setFocus();
}

void TFrmScegliSocieta::Cerca()
{
    grContatti->Search(-1, nullptr, SocietaRubricaQuery(m_bookID), toWin1252(edCerca->text()), edCercaSu->currentIndex(), m_id);
}

void TFrmScegliSocieta::btConfermaClick()
{
    const int row = grContatti->Row();
    const std::int32_t id = grContatti->ContattoID(row);
    if (grContatti->RecordCount() == 0 || id < 0)
        return;
    m_id = id;
    m_nome = toWin1252(grContatti->GetCellID(ContattiCol::Nome, row));
    accept();
}

bool TFrmScegliSocieta::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edCerca && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Cerca();
            return true;
        }
        if (key == Qt::Key_Down) {
            grContatti->setFocus();
            return true;
        }
    }
    return TFrmGenericDialog::eventFilter(watched, event);
}
