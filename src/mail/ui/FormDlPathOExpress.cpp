/*
 * Lets the user pick the folder of an Outlook Express store and hands it back in a normalised
 * form. The folder comes from an injectable chooser callback, which btSfogliaClick runs and whose
 * answer lands in a read-only line edit. rgTipoPathClick keeps the path controls in step with the
 * radio choice, and btConfermaClick validates the text and fills m_path before it accepts, so the
 * path is meaningful only after an accepted dialog.
 */
#include "FormDlPathOExpress.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXRadioGroup.h"
#include "NamedControls.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmDlPathOExpress::TFrmDlPathOExpress(QWidget* AOwner, FolderChooser chooser)
    : TFrmGenericDialog(AOwner), m_chooser(std::move(chooser))
{
    setObjectName(QStringLiteral("FrmDlPathOExpress"));
    setWindowTitle(QStringLiteral("Percorso archivi di Outlook Express"));
    // Without a caller's chooser the system folder dialog is used. It opens at the current path,
    // or at the documents folder while no path has been set.
    if (!m_chooser) {
        m_chooser = [](QWidget* owner, const QString& start) {
            return QFileDialog::getExistingDirectory(owner, QStringLiteral("Percorso archivi di Outlook Express"),
                                                     start.isEmpty() ? DocumentsFolder() : start);
        };
    }

    rgTipoPath = new TBXRadioGroup(QString(), {QStringLiteral("p&ercorso archivi predefinito"),
                                               QStringLiteral("&utilizza il seguente percorso")},
                                   this);
    rgTipoPath->setObjectName(QStringLiteral("rgTipoPath"));
    // No registered store exists here: the folder is always the user's choice.
    rgTipoPath->Button(0)->setEnabled(false);
    // Selected before the toggled signals are connected, so no handler runs here; the explicit
    // rgTipoPathClick() at the end of the constructor sets the initial enabled state instead.
    rgTipoPath->SetItemIndex(1);
    edOE_Directory = new QLineEdit(this);
    edOE_Directory->setObjectName(QStringLiteral("edOE_Directory"));
    // Read-only, so the text can come only from the chooser or from code, not from typing.
    edOE_Directory->setReadOnly(true);
    edOE_Directory->setMinimumWidth(320);
    btSfoglia = orv::ui::namedButton(this, "btSfoglia", QStringLiteral("&Sfoglia"));
    lbNota = new QLabel(QStringLiteral("ATTENZIONE: prima di effettuare l'importazione dei messaggi è consigliato "
                                       "eseguire in Outlook Express l'operazione \"Comprimi tutte le cartelle\" "
                                       "(menu File Cartella)"),
                        this);
    lbNota->setObjectName(QStringLiteral("lbNota"));
    lbNota->setWordWrap(true);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edOE_Directory, 1);
    pathRow->addWidget(btSfoglia);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgTipoPath);
    layout->addLayout(pathRow);
    layout->addWidget(lbNota);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));

    orv::ui::tabOrder({rgTipoPath->Button(0), rgTipoPath->Button(1), edOE_Directory, btSfoglia, btConferma, btAnnulla});
    rgTipoPath->Button(1)->setFocus();

    // One change of choice toggles two buttons, the one released and the one checked, so the
    // handler can run twice. That is harmless because it recomputes everything from ItemIndex().
    for (int i = 0; i < rgTipoPath->Count(); ++i)
        connect(rgTipoPath->Button(i), &QRadioButton::toggled, this, [this] { rgTipoPathClick(); });
    connect(btSfoglia, &QPushButton::clicked, this, [this] { btSfogliaClick(); });
    connect(btConferma, &QPushButton::clicked, this, [this] { btConfermaClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlPathOExpress::reject);
    rgTipoPathClick();
}

void TFrmDlPathOExpress::rgTipoPathClick()
{
    const bool own = rgTipoPath->ItemIndex() == 1;
    edOE_Directory->setEnabled(own);
    btSfoglia->setEnabled(own);
}

void TFrmDlPathOExpress::btSfogliaClick()
{
    const QString chosen = m_chooser(this, edOE_Directory->text());
    // An empty answer means the choice was cancelled; the folder picked earlier stays.
    if (!chosen.isEmpty())
        edOE_Directory->setText(chosen);
}

void TFrmDlPathOExpress::btConfermaClick()
{
    // With any choice but the user's own folder, the dialog accepts with an empty path, so the
    // caller must be ready for an empty Path().
    if (rgTipoPath->ItemIndex() != 1) {
        m_path.clear();
        accept();
        return;
    }
    QString path = edOE_Directory->text().trimmed();
    // A missing path keeps the dialog open, and m_path is not touched.
    if (path.isEmpty()) {
        AppMessageBox("E' necessario specificare un percorso valido.", MsgBoxFlags::Error, this);
        edOE_Directory->setFocus();
        return;
    }
    // Callers can append a file name directly: "/dati/oe" becomes "/dati/oe/", while "/dati/oe/"
    // is left alone and gets no second slash.
    if (!path.endsWith(u'/'))
        path += u'/';
    m_path = path;
    accept();
}
