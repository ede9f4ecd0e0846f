/*
 * Shows the template names in a combo box and turns the user's pick into an index into the
 * caller's list. TScegliTemplateChooser wraps the dialog for the editor: it runs it modally and
 * returns the index, or nothing when the user cancels. The combo box holds only names, so its row
 * number is the sole link back to the templates.
 */
#include "FormDlScegliTemplate.h"

#include "AppMessageBox.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmDlScegliTemplate::TFrmDlScegliTemplate(int EditKind, QWidget* AOwner, const TArEMailTemplate& Templates)
    : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlScegliTemplate"));
    setWindowTitle(QStringLiteral("Selezionare il modello"));

    lbTemplate = new QLabel(TemplateLabel(EditKind), this);
    lbTemplate->setObjectName(QStringLiteral("lbTemplate"));
    lbTemplate->setTextFormat(Qt::PlainText);
    edTemplate = new QComboBox(this);
    edTemplate->setObjectName(QStringLiteral("edTemplate"));
    edTemplate->setEditable(false);
    edTemplate->setMinimumWidth(280);
    // Keeps a long template name from widening the dialog; the minimum width above sets the size
    // instead.
    edTemplate->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lbTemplate->setBuddy(edTemplate);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    edTemplate->clear();
    // Rows are added in list order and must stay unsorted and unfiltered, because choose() returns
    // the row number as the position in Templates.
    for (const TEMailTemplate& t : Templates)
        edTemplate->addItem(orv::text::fromWin1252(t.Nome));
    // An empty list leaves the index at -1, which btConfermaClick refuses, so such a dialog can
    // only be cancelled.
    edTemplate->setCurrentIndex(edTemplate->count() > 0 ? 0 : -1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbTemplate);
    layout->addWidget(edTemplate);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));

    setTabOrder(edTemplate, btConferma);
    setTabOrder(btConferma, btAnnulla);
    edTemplate->setFocus();

    connect(btConferma, &QPushButton::clicked, this, &TFrmDlScegliTemplate::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlScegliTemplate::reject);
}

// Reply and reply to all share one wording: both give Modello per "Rispondi". An unknown kind
// returns early, without the quoted part.
QString TFrmDlScegliTemplate::TemplateLabel(int EditKind)
{
    QString kind;
    switch (EditKind) {
    case TemplateNewMsg: kind = QStringLiteral("Nuovo messaggio"); break;
    case TemplateReply:
    case TemplateReplyAll: kind = QStringLiteral("Rispondi"); break;
    case TemplateForward: kind = QStringLiteral("Inoltra"); break;
    default: return QStringLiteral("Modello");
    }
    return QStringLiteral("Modello per \"") + kind + QLatin1Char('"');
}

void TFrmDlScegliTemplate::btConfermaClick()
{
    if (edTemplate->currentIndex() < 0) {
        AppMessageBox("Il modello è un campo obbligatorio.", MsgBoxFlags::Error, this);
        edTemplate->setFocus();
        return;
    }
    accept();
}

std::optional<std::size_t> TScegliTemplateChooser::choose(int editKind, const TArEMailTemplate& templates)
{
    TFrmDlScegliTemplate dialog(editKind, m_owner, templates);
    // The index is tested again after acceptance because -1 cast to std::size_t would become a
    // huge position.
    if (dialog.exec() != QDialog::Accepted || dialog.edTemplate->currentIndex() < 0)
        return std::nullopt;
    return static_cast<std::size_t>(dialog.edTemplate->currentIndex());
}
