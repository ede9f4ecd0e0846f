#include "FormAddContattiToLista.h"

#include "AppExceptionHandler.h"
#include "ContattiCerca.h"
#include "ListaFiller.h"
#include "NamedControls.h"
#include "RubricaEditing.h"
#include "RubricheNodi.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmAddContattiToLista::TFrmAddContattiToLista(std::int32_t IDRubrica, QWidget* AOwner, std::int32_t IDLista,
                                               TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_listId(IDLista), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmAddContattiToLista"));
    setWindowTitle(QStringLiteral("Inserimento contatti nella lista"));

    lbRubrica = new QLabel(this);
    lbRubrica->setObjectName(QStringLiteral("lbRubrica"));
    lbRubrica->setStyleSheet(QStringLiteral("color: maroon"));
    Cerca = new TContattiCerca(conn, this);
    grContatti = Cerca->grContatti;
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbRubrica);
    layout->addWidget(Cerca, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({Cerca->edCerca, Cerca->edCercaSu, Cerca->btCerca, grContatti, btConferma, btAnnulla});
    resize(760, 420);

    Cerca->SetQuery(ContattiPerListaQuery(IDRubrica), btConferma);
    Cerca->OnChoose = [this] { btConfermaClick(); };
    connect(btConferma, &QPushButton::clicked, this, [this] { btConfermaClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmAddContattiToLista::reject);
    Cerca->Cerca();
    Cerca->edCerca->setFocus();
}

void TFrmAddContattiToLista::btConfermaClick()
{
    std::vector<std::int32_t> ids;
    for (const int row : RigheScelte(*grContatti))
        if (const std::int32_t id = grContatti->ContattoID(row); id > 0)
            ids.push_back(id);
    ConfermaLista(*this, m_conn, m_listId, EleContatto, ids);
}
