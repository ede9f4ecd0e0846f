/*
 * Lets the user type or browse for a background picture and checks the name before closing with
 * OK. The line edit is the one place the result lives: btSfogliaClick copies a chosen file into
 * it, and btConfermaClick tests what stands there, whether typed or chosen.
 */
#include "FormBgImmagine.h"

#include "NamedControls.h"
#include "PictureFiles.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Caption and pattern alternate, parted by "|"; patterns of one entry are parted by ";". An odd
// number of parts would shift the pairs that follow.
const QString TFrmBgImmagine::PictureFilter = QStringLiteral(
    "All (*.jpg;*.jpeg;*.gif;*.bmp;*.emf;*.wmf;*.xbm;*.art)|*.jpg;*.jpeg;*.gif;*.bmp;*.emf;*.wmf;*.xbm;*.art"
    "|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|GIF Image File (*.gif)|*.gif"
    "|Bitmaps (*.bmp)|*.bmp|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|XBM (*.xbm)|*.xbm"
    "|ART (*.art)|*.art|All files (*.*)|*.*");

// The open dialog is a member, so its FileName outlasts a single click on "Sfoglia".
TFrmBgImmagine::TFrmBgImmagine(QWidget* AOwner) : TFrmGenericDialog(AOwner), m_openDialog(this)
{
    setObjectName(QStringLiteral("FrmBgImmagine"));
    setWindowTitle(QStringLiteral("Immagine di sfondo"));

    lbFileName = new QLabel(QStringLiteral("&File"), this);
    lbFileName->setObjectName(QStringLiteral("lbFileName"));
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setMinimumWidth(320);
    lbFileName->setBuddy(edFileName);
    btSfoglia = orv::ui::namedButton(this, "btSfoglia", QStringLiteral("&Sfoglia"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* fields = new QGridLayout;
    fields->addWidget(lbFileName, 0, 0);
    fields->addWidget(edFileName, 0, 1);
    fields->addWidget(btSfoglia, 0, 2);
    fields->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));

    setTabOrder(edFileName, btSfoglia);
    setTabOrder(btSfoglia, btConferma);
    setTabOrder(btConferma, btAnnulla);
    edFileName->setFocus();

    connect(btSfoglia, &QPushButton::clicked, this, &TFrmBgImmagine::btSfogliaClick);
    connect(btConferma, &QPushButton::clicked, this, &TFrmBgImmagine::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmBgImmagine::reject);
}

void TFrmBgImmagine::btSfogliaClick()
{
    m_openDialog.Filter = PictureFilter;
    // The typed text seeds the dialog just while it holds no file name of its own.
    if (m_openDialog.FileName.isEmpty())
        m_openDialog.FileName = edFileName->text();
    // A cancelled dialog leaves the field's text as it was.
    if (m_openDialog.Execute())
        edFileName->setText(m_openDialog.FileName);
    edFileName->setFocus();
}

void TFrmBgImmagine::btConfermaClick()
{
    const QString name = edFileName->text();
    // An empty name skips the check, because it stands for no picture. A refused name keeps the
    // dialog open with the focus back in the field.
    if (!name.isEmpty() && !AcceptPictureFile(name, this)) {
        edFileName->setFocus();
        return;
    }
    accept();
}
