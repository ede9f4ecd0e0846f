/*
 * Builds the box with the program's title, its version and the supplier's contact lines, all
 * inside the constructor. After that the dialog just waits for Chiudi, which closes it as
 * accepted.
 */
#include "FormDlAbout.h"

#include "AppInfo.h"
#include "NamedControls.h"
#include "OrvantoIcon.h"
#include "TextQt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmDlAbout::TFrmDlAbout(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlAbout"));
    setWindowTitle(QStringLiteral("Informazioni su ") + orv::text::fromWin1252(orv::app::applicationTitle()));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcona"));
    icon->setPixmap(OrvantoIcon().pixmap(48, 48));
    auto* version = new QLabel(QStringLiteral("Versione: ") + orv::text::fromWin1252(orv::app::Version), this);
    version->setObjectName(QStringLiteral("lbVersione"));
    QString lines = orv::text::fromWin1252(orv::about::SupplierLines);
    // The constant separates its lines with CR LF; each pair becomes a single LF, so two lines
    // joined by one CR LF show as two lines with one plain break between them.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* supplier = new QLabel(lines, this);
    supplier->setObjectName(QStringLiteral("lbFornitore"));
    // Lets the user select the contact lines with the mouse and copy them.
    supplier->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btChiudi = orv::ui::namedButton(this, "btChiudi", QStringLiteral("&Chiudi"));
    btChiudi->setDefault(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(supplier);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(orv::ui::buttonRow({}, {btChiudi}));
    resize(360, 140);

    connect(btChiudi, &QPushButton::clicked, this, &TFrmDlAbout::accept);
    // With the focus here and the button as default, both Enter and Space close the box.
    btChiudi->setFocus();
}
