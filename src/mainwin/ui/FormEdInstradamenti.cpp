/*
 * Edits one routing rule in a list the caller owns. The constructor builds and connects the
 * widgets, then FormCreate loads the row or the request's defaults and fills the folder tree. The
 * chosen destination and the printer text live in m_destination and m_params, because no widget
 * holds them; the other values are read from their widgets on OK. FormCloseQuery checks the texts
 * first and the rule second, and writes to the list as its last step, so a refusal or a cancel
 * leaves the caller's list untouched. Two flags record the user's changes, and reject asks its
 * question when either is set.
 */
#include "FormEdInstradamenti.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "BXRadioGroup.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "IPrinterChoice.h"
#include "ListViewItems.h"
#include "NamedControls.h"
#include "PrinterParams.h"
#include "RoutingEditors.h"
#include "SharedHelpers.h"
#include "TextQt.h"
#include "TypedText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

using orv::text::fromWin1252;
using orv::text::toWin1252;

// Shared by the edit fields and by the check in FormCloseQuery, so both work to the same limit.
constexpr int maxFilter = 100;
// The column that keeps it holds 50 characters.
constexpr int maxComputer = 50;
} // namespace

// The request is copied, but the rule list and the row index are kept as references: both must
// outlive the dialog.
TFrmEdInstradamenti::TFrmEdInstradamenti(QWidget* AOwner, const TInstradamentoEditRequest& request,
                                         TArInstradamenti& rules, int& rowIndex, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_request(request), m_rules(rules), m_rowIndex(rowIndex)
{
    setObjectName(QStringLiteral("FrmEdInstradamenti"));

    edMsgFrom = orv::ui::typedLineEdit(this, "edMsgFrom", maxFilter);
    lbMsgFrom = orv::ui::buddyLabel(this, QStringLiteral("M&ittente"), edMsgFrom);
    lbMsgFrom->setObjectName(QStringLiteral("lbMsgFrom"));
    edMsgSubject = orv::ui::typedLineEdit(this, "edMsgSubject", maxFilter);
    // An exact comparison: "Contenuto" gives the content label, and whatever else the request
    // holds gives the subject label.
    lbMsgSubject = orv::ui::buddyLabel(this,
                                       request.SubjectLabel == "Contenuto" ? QStringLiteral("Co&ntenuto")
                                                                           : QStringLiteral("O&ggetto"),
                                       edMsgSubject);
    lbMsgSubject->setObjectName(QStringLiteral("lbMsgSubject"));
    treeCartelle = new QTreeWidget(this);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->setHeaderHidden(true);
    treeCartelle->setMinimumSize(260, 220);
    SetTreeImages(treeCartelle, TTreeImages::Choice);
    auto* lbCartelle = orv::ui::buddyLabel(this, QStringLiteral("Ca&rtella di instradamento"), treeCartelle);
    btAssegnaCartella = orv::ui::namedButton(this, "btAssegnaCartella", QStringLiteral("A&ssegna cartella"));
    // The order of the two choices is part of the rule's meaning: index 0 is a move and index 1 a
    // copy, both when FormCreate loads Copia and when FormCloseQuery stores it.
    rgTipoInstrada = new TBXRadioGroup(QStringLiteral(" Tipo "),
                                       {QStringLiteral("spostam&ento"), QStringLiteral("c&opia")}, this);
    rgTipoInstrada->setObjectName(QStringLiteral("rgTipoInstrada"));
    edStampa = orv::ui::namedCheckBox(this, "edStampa", QStringLiteral("Sta&mpa automaticamente"));
    edComputerSpooler = orv::ui::typedLineEdit(this, "edComputerSpooler", maxComputer);
    lbComputerSpooler =
        orv::ui::buddyLabel(this, QStringLiteral("Nome computer dello s&pooler di stampa"), edComputerSpooler);
    lbComputerSpooler->setObjectName(QStringLiteral("lbComputerSpooler"));
    orv::ui::keepCharsVisible(edComputerSpooler, 16);
    btScegliStampante = orv::ui::namedButton(this, "btScegliStampante", QStringLiteral("Scegli s&tampante"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setAutoDefault(true);
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* filters = new QFormLayout;
    filters->addRow(lbMsgFrom, edMsgFrom);
    filters->addRow(lbMsgSubject, edMsgSubject);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addWidget(btAssegnaCartella);
    folderButtons->addStretch();
    auto* print = new QHBoxLayout;
    print->addWidget(edStampa);
    print->addStretch();
    print->addWidget(btScegliStampante);
    auto* spooler = new QHBoxLayout;
    spooler->addWidget(lbComputerSpooler);
    spooler->addWidget(edComputerSpooler, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(lbCartelle);
    layout->addWidget(treeCartelle, 1);
    layout->addLayout(folderButtons);
    layout->addWidget(rgTipoInstrada);
    layout->addLayout(print);
    layout->addLayout(spooler);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({edMsgFrom, edMsgSubject, treeCartelle, btAssegnaCartella, rgTipoInstrada->Button(0),
                       rgTipoInstrada->Button(1), edStampa, btScegliStampante, edComputerSpooler, btConferma,
                       btAnnulla});

    // Hidden fields still exist and can be read; FormCloseQuery replaces their values with empty
    // ones when it builds the rule.
    lbMsgSubject->setVisible(request.ShowSubject);
    edMsgSubject->setVisible(request.ShowSubject);
    for (QWidget* w : std::initializer_list<QWidget*>{edStampa, lbComputerSpooler, edComputerSpooler, btScegliStampante})
        w->setVisible(request.ShowPrint);

    // A folder's children are read when it is expanded. The constant true merely gives runGuarded
    // a result, which is not used here.
    connect(treeCartelle, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        orv::ui::runGuarded([&] {
            treeCartelleExpanding(node);
            return true;
        });
    });
    connect(treeCartelle, &QTreeWidget::itemDoubleClicked, this,
            orv::ui::guarded([this] { btAssegnaCartellaClick(); }));
    connect(btAssegnaCartella, &QPushButton::clicked, this, orv::ui::guarded([this] { btAssegnaCartellaClick(); }));
    // The clicked signal comes from the user, not from setChecked, so loading a rule does not
    // count as a change. For the same reason FormCreate has to call edStampaClick itself.
    connect(edStampa, &QCheckBox::clicked, this, [this] {
        m_modified = true;
        edStampaClick();
    });
    connect(rgTipoInstrada->Button(0), &QAbstractButton::clicked, this, [this] { m_modified = true; });
    connect(rgTipoInstrada->Button(1), &QAbstractButton::clicked, this, [this] { m_modified = true; });
    connect(btScegliStampante, &QPushButton::clicked, this, orv::ui::guarded([this] { btScegliStampanteClick(); }));
    // textEdited reports typing but not setText, so the texts loaded by FormCreate leave the flag
    // alone.
    for (QLineEdit* edit : {edMsgFrom, edMsgSubject, edComputerSpooler})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_textEdited = true; });
    connect(btConferma, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] { return FormCloseQuery(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdInstradamenti::reject);

    // Comes last because it fills the widgets made above and ends by clearing the change flags.
    FormCreate();
}

TFrmEdInstradamenti::~TFrmEdInstradamenti()
{
    // No handler may see the nodes go.
    const QSignalBlocker quiet(treeCartelle);
    // Runs while the tree and its nodes still exist, before the base class deletes the child
    // widgets. Hidden first, the tree is not repainted while it empties.
    treeCartelle->hide();
    ClearTreeNodes(treeCartelle, nullptr);
}

void TFrmEdInstradamenti::FormCreate()
{
    // The index is tested for being negative before the cast to unsigned, then against the size.
    // With three rules an index of 3 fails 3 < 3, and the dialog opens as an insertion even though
    // the request says edit.
    const bool editing = m_request.Edit && m_rowIndex >= 0 && static_cast<std::size_t>(m_rowIndex) < m_rules.size();
    setWindowTitle(editing ? QStringLiteral("Instradamenti: modifica") : QStringLiteral("Instradamenti: inserimento"));
    if (editing) {
        const TInstradamento& rule = m_rules[static_cast<std::size_t>(m_rowIndex)];
        edMsgFrom->setText(fromWin1252(rule.MsgFrom));
        edMsgSubject->setText(fromWin1252(rule.MsgSubject));
        // A stored folder ID of zero or below becomes 0, the one value that means no destination
        // in the rest of the class.
        m_destination = rule.IDCartella > 0 ? rule.IDCartella : 0;
        rgTipoInstrada->SetItemIndex(rule.Copia ? 1 : 0);
        edStampa->setChecked(rule.Stampa);
        edComputerSpooler->setText(fromWin1252(rule.ComputerSpooler));
        m_params = rule.ParamsStampante;
    } else {
        // A new rule starts as a move. The request's caption, when there is one, replaces the
        // standard title, and its sender is offered as the first filter.
        rgTipoInstrada->SetItemIndex(0);
        if (!m_request.Caption.empty())
            setWindowTitle(fromWin1252(m_request.Caption));
        edMsgFrom->setText(fromWin1252(m_request.MsgFrom));
    }
    // Brings the enabled state of the print fields into line with the box just loaded.
    edStampaClick();

    {
        const HourglassCursor busy;
        // The rule's own destination comes first, then the folder the caller suggests. The
        // suggestion is selected but not assigned: with no destination and SelectFolder 12 the
        // tree opens on folder 12 while m_destination stays 0, until the user assigns it. With
        // neither, -1 is passed.
        const std::int32_t shown = m_destination > 0 ? m_destination : m_request.SelectFolder;
        FillFolderTree(m_conn, treeCartelle, nullptr, {.SelectID = shown > 0 ? shown : -1});
    }
    markDestination();
    btAssegnaCartella->setEnabled(treeCartelle->topLevelItemCount() > 0);
    // Filling scrolls to the selection; two nodes above it stay in sight for orientation.
    if (QTreeWidgetItem* current = treeCartelle->currentItem()) {
        // itemAbove steps through the visible rows, not through the parents, and gives null at the
        // first row, where the loop ends early.
        QTreeWidgetItem* top = current;
        for (int i = 0; i < 2 && treeCartelle->itemAbove(top); ++i)
            top = treeCartelle->itemAbove(top);
        treeCartelle->scrollToItem(top, QAbstractItemView::PositionAtTop);
        // Needed after the first scroll: in a low tree, putting the upper node at the top could
        // push the selected one out of view.
        treeCartelle->scrollToItem(current);
    }
    edMsgFrom->setFocus();
    // Cleared after all the loading, so that an untouched dialog can be cancelled without a
    // question.
    m_modified = false;
    m_textEdited = false;
}

// Fills the opened node, then marks again, because the destination may be among the nodes just
// added.
void TFrmEdInstradamenti::treeCartelleExpanding(QTreeWidgetItem* node)
{
    const HourglassCursor busy;
    FillFolderTree(m_conn, treeCartelle, node, {});
    markDestination();
}

// Goes over all the loaded nodes, not just the new destination, so that the mark of an earlier
// choice is taken away. The test for a positive destination keeps a node with ID 0 from being
// marked while nothing is chosen.
void TFrmEdInstradamenti::markDestination()
{
    for (QTreeWidgetItemIterator it(treeCartelle); *it; ++it) {
        const TDataNode* data = NodeData(*it);
        const int image = data && m_destination > 0 && data->ID == m_destination ? 0 : 8;
        SetNodeImages(*it, {image, image});
    }
}

// Reached by the button and by a double click. Selecting a node does not change the rule; this
// step turns the selection into the destination.
void TFrmEdInstradamenti::btAssegnaCartellaClick()
{
    QTreeWidgetItem* node = treeCartelle->currentItem();
    const TDataNode* data = node ? NodeData(node) : nullptr;
    if (!data)
        return;
    // An account's node is refused as a destination; the user has to pick a folder below it, and
    // the earlier destination stays.
    if (data->Tipo == FolderKindAccount) {
        AppMessageBox("Selezionare una sottocartella di \"" + TreeItemCaption(node) + "\".",
                      MsgBoxFlags::Error, this);
        return;
    }
    // Assigning the same folder again also counts as a change, as the old value is not compared.
    m_destination = data->ID;
    m_modified = true;
    markDestination();
}

// Switching printing off disables the fields but keeps their contents, and FormCloseQuery stores
// the computer and printer along with Stampa false. Ticking the box again brings them back into
// use.
void TFrmEdInstradamenti::edStampaClick()
{
    const bool on = edStampa->isChecked();
    lbComputerSpooler->setEnabled(on);
    edComputerSpooler->setEnabled(on);
    btScegliStampante->setEnabled(on && orv::services::hasService(orv::services::TService::PrinterChoice));
}

void TFrmEdInstradamenti::btScegliStampanteClick()
{
    auto* printers = orv::services::appServices().PrinterChoice;
    // The stored text is turned into parameters for the chooser and back into text afterwards. A
    // missing service and a cancelled choice both give no value, and m_params then stays as it
    // was.
    const auto chosen = printers ? printers->ChoosePrinter(StrToParamsStampante({}, m_params), true, this) : std::nullopt;
    if (!chosen)
        return;
    m_params = ParamsStampanteToStr(*chosen);
    m_modified = true;
}

bool TFrmEdInstradamenti::FormCloseQuery()
{
    AnsiString refusal;
    // Each text is checked only if the one before it passed, so refusal holds the message of the
    // first failure and a missing computer means that one of the three failed. With a good sender
    // and a bad subject, subject and computer are both empty, and the focus goes to the subject.
    const auto from = orv::ui::typedLine(edMsgFrom->text(), QStringLiteral("Mittente"), maxFilter, refusal);
    const auto subject = from ? orv::ui::typedLine(edMsgSubject->text(), fromWin1252(m_request.SubjectLabel),
                                                   maxFilter, refusal)
                              : std::nullopt;
    const auto computer = subject ? orv::ui::typedLine(edComputerSpooler->text(),
                                                       QStringLiteral("Nome computer dello spooler di stampa"),
                                                       maxComputer, refusal)
                                  : std::nullopt;
    if (!computer) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        (!from ? edMsgFrom : !subject ? edMsgSubject : edComputerSpooler)->setFocus();
        return false;
    }

    orv::routing::TInstradamentoInput input;
    input.MsgFrom = *from;
    input.MsgSubject = m_request.ShowSubject ? *subject : AnsiString();
    // Here the case of the label does not matter: "Oggetto" in capitals or not means a subject,
    // and another label means content.
    input.SubjectIsContent = orv::chars::upper1252(m_request.SubjectLabel) != "OGGETTO";
    input.SourceFolder = m_request.SourceFolder;
    input.Kind = m_request.Kind;
    input.AccountID = m_request.AccountID;
    input.Destination = m_destination;
    // The highlighted node need not be the assigned destination, so the check is given the name of
    // the one and the ID of the other.
    if (QTreeWidgetItem* node = treeCartelle->currentItem())
        input.SelectedNodeName = TreeItemCaption(node);
    const orv::routing::TEditorRefusal check = orv::routing::CheckInstradamento(m_conn, input);
    if (!check.Message.empty()) {
        // The focus goes to the sender when the check names that field, and to the folder tree for
        // the rest.
        AppMessageBox(check.Message, MsgBoxFlags::Error, this);
        (check.Field == orv::routing::TInstradamentoField::Sender ? static_cast<QWidget*>(edMsgFrom) : treeCartelle)
            ->setFocus();
        return false;
    }

    // Built afresh rather than changed in place, so each field must be set here. The path is
    // looked up from the assigned ID, not taken from the highlighted node.
    TInstradamento rule;
    rule.MsgFrom = input.MsgFrom;
    rule.MsgSubject = input.MsgSubject;
    rule.IDCartella = m_destination;
    rule.CartellaPath = GetFolderPath(m_conn, m_destination);
    rule.Copia = rgTipoInstrada->ItemIndex() == 1;
    rule.Stampa = m_request.ShowPrint && edStampa->isChecked();
    rule.ComputerSpooler = m_request.ShowPrint ? *computer : AnsiString();
    rule.ParamsStampante = m_request.ShowPrint ? m_params : AnsiString();
    // Whatever index the caller passed in, a new rule must not overwrite an existing row.
    if (!m_request.Edit)
        m_rowIndex = -1;
    orv::routing::StoreInstradamento(m_rules, m_rowIndex, rule);
    return true;
}

// The flags record that something was touched, not that it differs: text typed and then deleted
// again still brings up the question. Any answer but yes keeps the dialog open.
void TFrmEdInstradamenti::reject()
{
    if ((m_textEdited || m_modified) &&
        AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
