/*
 * Edits three lists of e-mail templates, each on its own tab, and stores them under account 0. The
 * constructor builds the window and loads the lists; after that each panel keeps its own edits in
 * memory. btOKClick collects the panels that report a change and saves them in one call, while
 * reject asks before dropping them. All three steps go through panels(), so loading, saving and
 * the question on Cancel cover the same lists.
 */
#include "FormEdGlobalTemplates.h"

#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "EMailTemplates.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "OptionsRules.h"
#include "TemplateListPanel.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using orv::templates::TListMode;

TFrmEdGlobalTemplates::TFrmEdGlobalTemplates(QWidget* AOwner, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmEdGlobalTemplates"));
    setWindowTitle(QStringLiteral("Modelli globali e-mail"));

    pcTemplates = new QTabWidget(this);
    pcTemplates->setObjectName(QStringLiteral("pcTemplates"));
    pnTemplateNewMsg = new TTemplateListPanel(pcTemplates, TemplateNewMsg, TListMode::Global);
    pnTemplateRisposta = new TTemplateListPanel(pcTemplates, TemplateReply, TListMode::Global);
    pnTemplateInoltro = new TTemplateListPanel(pcTemplates, TemplateForward, TListMode::Global);
    pcTemplates->addTab(pnTemplateNewMsg, QStringLiteral("N&uovo messaggio"));
    pcTemplates->addTab(pnTemplateRisposta, QStringLiteral("&Risposta"));
    pcTemplates->addTab(pnTemplateInoltro, QStringLiteral("In&oltro"));
    btOK = orv::ui::namedButton(this, "btOK", QStringLiteral("&Conferma"));
    btOK->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcTemplates);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    resize(520, 360);

    {
        // The inner block ends the hourglass once the lists are read, before the window takes any
        // input.
        HourglassCursor busy;
        for (TTemplateListPanel* panel : panels()) {
            TArEMailTemplate templates;
            // The kind comes from the panel itself, so a tab cannot receive the templates of
            // another kind.
            LeggiEMailTemplates(m_conn, 0, panel->TipoTemplate(), templates);
            panel->SetTemplates(std::move(templates));
            panel->SetDialogDefaultButton(btOK);
        }
    }
    pcTemplates->setCurrentIndex(0);
    // The tabs have the focus first, so that Enter confirms; on a list Enter opens its template.
    pcTemplates->tabBar()->setFocus();

    connect(btOK, &QPushButton::clicked, this, &TFrmEdGlobalTemplates::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdGlobalTemplates::reject);
}

std::array<TTemplateListPanel*, 3> TFrmEdGlobalTemplates::panels() const
{
    return {pnTemplateNewMsg, pnTemplateRisposta, pnTemplateInoltro};
}

void TFrmEdGlobalTemplates::btOKClick()
{
    // Takes the focus off the lists before they are read, so whatever reacts to losing it runs
    // first.
    btOK->setFocus();
    std::vector<TTemplateKindSave> changed;
    for (const TTemplateListPanel* panel : panels())
        if (panel->Changed())
            changed.push_back({panel->TipoTemplate(), panel->Templates()});
    try {
        // With no change there is no rights check and no database call, and the window simply
        // closes as accepted.
        if (!changed.empty()) {
            // The global templates are offered to every user: only the administrator changes them.
            orv::options::RequireAdmin();
            HourglassCursor busy;
            SalvaEMailTemplateKinds(m_conn, 0, changed);
        }
    } catch (const EOrvanto& e) {
        // Every kind is written in one transaction: nothing was saved, and the window stays open
        // with the changes to try again or cancel.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return;
    }
    accept();
}

void TFrmEdGlobalTemplates::reject()
{
    const auto all = panels();
    // The array is kept in a variable because panels() returns a new one at each call, and begin
    // and end must belong to the same array.
    const bool changed = std::any_of(all.begin(), all.end(), [](TTemplateListPanel* p) { return p->Changed(); });
    if (changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
