/*
 * Edits one user's rights to folders and accounts and the privacy of the user's address books,
 * keeping the changes in memory until OK. The constructor loads the folder tree and adds one model
 * folder per node, whose index the node keeps in RefData; handlers go from the current node
 * through that index to m_model, and changed() then redraws the page. Book nodes likewise lead to
 * entries of m_books. SaveChanges writes both sets together, while Cancel drops them, after a
 * question if anything changed. For the administrator the folder page is built but not shown, and
 * its model stays empty.
 */
#include "FormDlPermessiCartelle.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "HourglassCursor.h"
#include "FolderTreeView.h"
#include "FormEdPermesso.h"
#include "ListViewItems.h"
#include "MySqlLayer.h"
#include "NamedControls.h"

#include <tuple>
#include "SharedHelpers.h"
#include "TextQt.h"
#include "Users.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using orv::text::fromWin1252;

// Row 0 of the grid holds these columns' headings, so the account record at index n stands in row
// n + 1.
constexpr int colAccount = 1;
constexpr int colLettura = 2;
constexpr int colCreazione = 3;
constexpr int colModifica = 4;
constexpr int colEliminazione = 5;
constexpr int colEredita = 6;
constexpr int bookRole = Qt::UserRole + 10;


const char* yes(bool on)
{
    return on ? "   Sì" : "";
}

// Folder kinds whose name alone does not say which folder is meant; folderPath adds the parent's
// name for them.
bool isStandardSubFolder(int kind)
{
    return kind == FolderKindInbox || kind == FolderKindOutbox || kind == FolderKindSent || kind == FolderKindTrash;
}

} // namespace

TFrmDlPermessiCartelle::TFrmDlPermessiCartelle(QWidget* AOwner, int UserID, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_userId(UserID), m_administrator(UserID == AdministratorID)
{
    setObjectName(QStringLiteral("FrmDlPermessiCartelle"));
    setWindowTitle(QStringLiteral("Permessi utente"));

    pcPermessi = new QTabWidget(this);
    pcPermessi->setObjectName(QStringLiteral("pcPermessi"));
    tsCartelle = new QWidget(pcPermessi);
    tsCartelle->setObjectName(QStringLiteral("tsCartelle"));
    tsRubriche = new QWidget(pcPermessi);
    tsRubriche->setObjectName(QStringLiteral("tsRubriche"));
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* buttons = orv::ui::buttonRow({}, {btOK, btAnnulla});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcPermessi);
    layout->addLayout(buttons);
    resize(720, 520);

    buildFolderPage();
    buildBookPage();
    // The pages were built after the buttons: Tab reaches the buttons last, after both pages.
    orv::ui::tabOrder({cbRubricaPrivata, btOK, btAnnulla});
    // The page is a child of pcPermessi even when it is not added as a tab, so it has to be hidden
    // or it would show on top of the tabs.
    if (!m_administrator)
        pcPermessi->addTab(tsCartelle, QStringLiteral("&Permessi cartelle"));
    else
        tsCartelle->hide();
    pcPermessi->addTab(tsRubriche, QStringLiteral("Permessi r&ubriche"));

    // The dialog closes only if saving got through; when SaveChanges throws, accept() is not
    // reached and the edits stay on screen.
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] {
                SaveChanges();
                return true;
            }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlPermessiCartelle::reject);

    HourglassCursor busy;
    if (!m_administrator) {
        FillFolderTree(m_conn, treeCartelle, nullptr, {.ShowVirtual = true, .WholeTree = true});
        treeCartelle->expandAll();
        const AnsiString user = std::to_string(m_userId);
        // The iterator visits a parent before its children, so the parent's RefData is already set
        // when a child asks for it. With a root stored at index 0, its child is added with parent
        // 0; a top-level node gets parent -1.
        for (QTreeWidgetItemIterator it(treeCartelle); *it; ++it) {
            TDataNode* data = NodeData(*it);
            if (data == nullptr)
                continue;
            TArPermessiCartelleEle record;
            LeggiPermessiCartella(m_conn, user, data->ID, WithDescriptions::Yes, record);
            data->RefData = m_model.AddFolder(data->ID, folderIndex((*it)->parent()), std::move(record));
        }
        m_accounts = LeggiAccount(m_conn, user, "", {});
        refreshNodeImages();
        connect(treeCartelle, &QTreeWidget::currentItemChanged, this, &TFrmDlPermessiCartelle::treeCartelleChange);
        if (treeCartelle->topLevelItemCount() > 0)
            treeCartelle->setCurrentItem(treeCartelle->topLevelItem(0));
        // FillFolderTree has already selected a node, and setCurrentItem sends no signal for a
        // node that is current, so the controls are filled by a direct call. It also covers an
        // empty tree.
        showFolder();
    }

    m_books = LeggiPermessiRubriche(m_conn, m_userId);
    for (std::size_t i = 0; i < m_books.size(); ++i) {
        auto* item = new QTreeWidgetItem(treeRubriche);
        item->setText(0, fromWin1252(" " + m_books[i].Nome + " "));
        item->setData(0, bookRole, static_cast<int>(i));
        const int image = RubricaImage(m_books[i]);
        SetNodeImages(item, {image, image});
    }
    connect(treeRubriche, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { treeRubricheChange(current); });
    if (treeRubriche->topLevelItemCount() > 0)
        treeRubriche->setCurrentItem(treeRubriche->topLevelItem(0));
    // With no books no signal comes, and this call passes null, which disables the check box.
    treeRubricheChange(treeRubriche->currentItem());
    // The first page's tree, not the tab bar, has the focus when the dialog opens.
    (m_administrator ? treeRubriche : treeCartelle)->setFocus();
}

// Deleting nodes moves the tree's current node; blocked signals keep treeCartelleChange from
// running on a tree that is being taken down.
TFrmDlPermessiCartelle::~TFrmDlPermessiCartelle()
{
    treeCartelle->blockSignals(true);
    ClearTreeNodes(treeCartelle, nullptr);
}

void TFrmDlPermessiCartelle::buildFolderPage()
{
    treeCartelle = new QTreeWidget(tsCartelle);
    SetTreeImages(treeCartelle, TTreeImages::Rights);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->setHeaderHidden(true);
    treeCartelle->installEventFilter(this);
    // Keys reach the tree itself, but mouse presses go to its viewport, so both are watched.
    treeCartelle->viewport()->installEventFilter(this);
    cbLettura = orv::ui::namedCheckBox(tsCartelle, "cbLettura", QStringLiteral("Lettura"));
    cbCreazione = orv::ui::namedCheckBox(tsCartelle, "cbCreazione", QStringLiteral("Creazione"));
    cbModifica = orv::ui::namedCheckBox(tsCartelle, "cbModifica", QStringLiteral("Modifica"));
    cbEliminazione = orv::ui::namedCheckBox(tsCartelle, "cbEliminazione", QStringLiteral("Eliminazione"));
    // These boxes only display the current folder's rights; changes go through btVaria and its
    // editor.
    for (QCheckBox* box : {cbLettura, cbCreazione, cbModifica, cbEliminazione})
        box->setEnabled(false);
    btVaria = orv::ui::namedButton(tsCartelle, "btVaria", QStringLiteral("&Varia"));
    rgAccount = new QGroupBox(tsCartelle);
    rgAccount->setObjectName(QStringLiteral("rgAccount"));
    rbTuttiAccount = new QRadioButton(QStringLiteral("per &tutti gli account"), rgAccount);
    rbTuttiAccount->setObjectName(QStringLiteral("rbTuttiAccount"));
    rbSeguentiAccount = new QRadioButton(QStringLiteral("per i &seguenti account"), rgAccount);
    rbSeguentiAccount->setObjectName(QStringLiteral("rbSeguentiAccount"));
    grAccount = new TBXVLStringGrid(tsCartelle);
    grAccount->setObjectName(QStringLiteral("grAccount"));
    grAccount->SetColCount(7);
    grAccount->SetColWidths(0, 11);
    grAccount->SetColWidths(colAccount, 260);
    for (int col = colLettura; col <= colEliminazione; ++col)
        grAccount->SetColWidths(col, 70);
    grAccount->SetColWidths(colEredita, 150);
    grAccount->SetCells(colAccount, 0, "Account");
    grAccount->SetCells(colLettura, 0, "Lettura");
    grAccount->SetCells(colCreazione, 0, "Creazione");
    grAccount->SetCells(colModifica, 0, "Modifica");
    grAccount->SetCells(colEliminazione, 0, "Eliminazione");
    grAccount->SetCells(colEredita, 0, "Eredita permessi cartella");
    grAccount->KeepColumnsVisible();
    btNuovoAccount = orv::ui::namedButton(tsCartelle, "btNuovoAccount", QStringLiteral("&Nuovo"));
    btVariaAccount = orv::ui::namedButton(tsCartelle, "btVariaAccount", QStringLiteral("Va&ria"));
    btEliminaAccount = orv::ui::namedButton(tsCartelle, "btEliminaAccount", QStringLiteral("&Elimina"));

    auto* rights = new QVBoxLayout;
    for (QCheckBox* box : {cbLettura, cbCreazione, cbModifica, cbEliminazione})
        rights->addWidget(box);
    rights->addWidget(btVaria);
    rights->addStretch();
    auto* radios = new QVBoxLayout(rgAccount);
    radios->addWidget(rbTuttiAccount);
    radios->addWidget(rbSeguentiAccount);
    auto* accountButtons = new QHBoxLayout;
    accountButtons->addWidget(btNuovoAccount);
    accountButtons->addWidget(btVariaAccount);
    accountButtons->addWidget(btEliminaAccount);
    accountButtons->addStretch();
    auto* right = new QVBoxLayout;
    right->addLayout(rights);
    right->addWidget(rgAccount);
    auto* top = new QHBoxLayout;
    top->addWidget(treeCartelle, 1);
    top->addLayout(right);
    auto* page = new QVBoxLayout(tsCartelle);
    page->addLayout(top, 1);
    page->addWidget(grAccount, 1);
    page->addLayout(accountButtons);

    // Supplies the cells of one grid row from the model: row 1 reads rows[0]. Row 0 would give -1,
    // which becomes a huge unsigned value and is stopped by the size test.
    grAccount->OnGetRecord = [this](TBXVLStringGrid* grid, int row) {
        const int folder = currentFolder();
        if (folder < 0)
            return;
        const TArPermessiAccount& rows = m_model.ShownRows(folder);
        const auto at = static_cast<std::size_t>(row - 1);
        if (at >= rows.size())
            return;
        const TArPermessiAccountEle& r = rows[at];
        grid->SetCells(colAccount, row, r.Descrizione);
        grid->SetCells(colLettura, row, yes(r.Lettura));
        grid->SetCells(colCreazione, row, yes(r.Creazione));
        grid->SetCells(colModifica, row, yes(r.Modifica));
        grid->SetCells(colEliminazione, row, yes(r.Eliminazione));
        grid->SetCells(colEredita, row, yes(r.EreditaPermessi));
    };
    grAccount->OnRowSelection = [run = orv::ui::guarded([this] { btVariaAccountClick(); })](TBXVLStringGrid*) { run(); };
    auto* del = new QShortcut(QKeySequence(Qt::Key_Delete), grAccount);
    // Delete acts only while the grid itself has the focus, so pressing it in the tree removes no
    // account row.
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, orv::ui::guarded([this] { btEliminaAccountClick(); }));
    connect(treeCartelle, &QTreeWidget::itemActivated, this, orv::ui::guarded([this] { btVariaClick(); }));
    connect(btVaria, &QPushButton::clicked, this, orv::ui::guarded([this] { btVariaClick(); }));
    connect(btNuovoAccount, &QPushButton::clicked, this, orv::ui::guarded([this] { btNuovoAccountClick(); }));
    connect(btVariaAccount, &QPushButton::clicked, this, orv::ui::guarded([this] { btVariaAccountClick(); }));
    connect(btEliminaAccount, &QPushButton::clicked, this, orv::ui::guarded([this] { btEliminaAccountClick(); }));
    // The clicked signal is not sent by setChecked, so showFolder does not set this off. It merely
    // unlocks the grid and btNuovoAccount; the model changes only when a row is stored.
    connect(rbSeguentiAccount, &QRadioButton::clicked, this, [this] {
        btNuovoAccount->setEnabled(currentFolder() >= 0);
        grAccount->setEnabled(true);
    });
    connect(rbTuttiAccount, &QRadioButton::clicked, this, [this] { showFolder(); });
}

void TFrmDlPermessiCartelle::buildBookPage()
{
    treeRubriche = new QTreeWidget(tsRubriche);
    SetTreeImages(treeRubriche, TTreeImages::Rights);
    treeRubriche->setObjectName(QStringLiteral("treeRubriche"));
    treeRubriche->setHeaderHidden(true);
    treeRubriche->setRootIsDecorated(false);
    cbRubricaPrivata = orv::ui::namedCheckBox(tsRubriche, "cbRubricaPrivata", QStringLiteral("&Rubrica privata"));
    auto* page = new QVBoxLayout(tsRubriche);
    page->addWidget(treeRubriche, 1);
    page->addWidget(cbRubricaPrivata);
    // Connected to clicked rather than toggled, so that showing another book's state does not
    // count as a change.
    connect(cbRubricaPrivata, &QCheckBox::clicked, this, &TFrmDlPermessiCartelle::cbRubricaPrivataClick);
}

bool TFrmDlPermessiCartelle::eventFilter(QObject* watched, QEvent* event)
{
    // The tree moves its current node after the key or click that asked for it: the modifiers of
    // that input decide whether the move adds to the multiple selection.
    if (event->type() == QEvent::KeyPress)
        m_lastModifiers = static_cast<QKeyEvent*>(event)->modifiers();
    else if (event->type() == QEvent::MouseButtonPress)
        m_lastModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    return TFrmGenericDialog::eventFilter(watched, event);
}

int TFrmDlPermessiCartelle::folderIndex(const QTreeWidgetItem* node) const
{
    const TDataNode* data = node ? NodeData(node) : nullptr;
    return data ? data->RefData : -1;
}

// The administrator gets -1 here, so the folder handlers return early instead of indexing the
// empty model.
int TFrmDlPermessiCartelle::currentFolder() const
{
    return m_administrator ? -1 : folderIndex(treeCartelle->currentItem());
}

// An inbox below "Ufficio" gives "Ufficio\" followed by its own name; an ordinary folder in the
// same place gives only its own name.
AnsiString TFrmDlPermessiCartelle::folderPath(const QTreeWidgetItem* node) const
{
    const TDataNode* data = NodeData(node);
    AnsiString path = TreeItemCaption(node);
    if (data && isStandardSubFolder(data->Tipo) && node->parent())
        path = TreeItemCaption(node->parent()) + "\\" + path;
    return path;
}

// Shift extends the multiple selection by both ends of the move: going from A to B adds A and B,
// then going on to C passes B again along with C. A move without Shift empties the selection.
void TFrmDlPermessiCartelle::treeCartelleChange(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (current == nullptr)
        return;
    if (m_lastModifiers.testFlag(Qt::ShiftModifier) && previous != nullptr) {
        m_model.AddToSelection(folderIndex(previous));
        m_model.AddToSelection(folderIndex(current));
    } else {
        m_model.ClearSelection();
    }
    // Used up, so a later move made by code is not taken for a Shift move.
    m_lastModifiers = {};
    refreshNodeImages();
    showFolder();
}

void TFrmDlPermessiCartelle::refreshNodeImages()
{
    const auto& selection = m_model.Selection();
    for (QTreeWidgetItemIterator it(treeCartelle); *it; ++it) {
        const int index = folderIndex(*it);
        if (index < 0)
            continue;
        const bool grants = GrantsAnything(m_model.Folder(index).Permessi);
        const bool selected = std::find(selection.begin(), selection.end(), index) != selection.end();
        // The base is 0 for a folder with some right and 8 for one with none, and 1 is added for a
        // member of the multiple selection: a selected folder without rights gets 9.
        const int image = (grants ? 0 : 8) + (selected ? 1 : 0);
        SetNodeImages(*it, {image, image});
    }
}

void TFrmDlPermessiCartelle::showFolder()
{
    const int folder = currentFolder();
    const TArPermessiCartelleEle empty;
    const TArPermessiCartelleEle& record = folder >= 0 ? m_model.Folder(folder).Permessi : empty;
    cbLettura->setChecked(record.Lettura);
    cbCreazione->setChecked(record.Creazione);
    cbModifica->setChecked(record.Modifica);
    cbEliminazione->setChecked(record.Eliminazione);
    btVaria->setEnabled(folder >= 0);

    const int rows = folder >= 0 ? static_cast<int>(m_model.ShownRows(folder).size()) : 0;
    grAccount->SetRecordCount(rows, rows > 0 ? 1 : 0, false);
    const bool any = rows > 0;
    (any ? rbSeguentiAccount : rbTuttiAccount)->setChecked(true);
    // The radio buttons follow from the rows: with rows present, the account controls are open and
    // the group is locked; with none, the group is open and the controls stay locked until
    // rbSeguentiAccount is clicked.
    rgAccount->setEnabled(!any && folder >= 0);
    btNuovoAccount->setEnabled(any);
    btVariaAccount->setEnabled(any);
    btEliminaAccount->setEnabled(any);
    grAccount->setEnabled(any);
}

// Edits of folder rights end here, after the model has been changed. m_changed makes reject() ask
// before they are dropped.
void TFrmDlPermessiCartelle::changed()
{
    m_changed = true;
    refreshNodeImages();
    showFolder();
}

void TFrmDlPermessiCartelle::btVariaClick()
{
    const int folder = currentFolder();
    if (folder < 0)
        return;
    const int selected = static_cast<int>(m_model.Selection().size());
    TFrmEdPermesso editor(this, selected);
    // Only a single folder has starting values to show; the folders of a multiple selection may
    // differ in their rights.
    if (selected == 0) {
        const TArPermessiCartelleEle& r = m_model.Folder(folder).Permessi;
        editor.SetupFolder(folderPath(treeCartelle->currentItem()), {r.Lettura, r.Creazione, r.Modifica, r.Eliminazione});
    }
    if (editor.exec() != QDialog::Accepted)
        return;
    m_model.SetRights(folder, editor.Diritti(), editor.SubFolders());
    changed();
}

// Serves both the new and the edit button; a null row tells the editor to start a new record. With
// no accounts to choose from it does not open.
void TFrmDlPermessiCartelle::openAccountEditor(bool newRow)
{
    const int folder = currentFolder();
    if (folder < 0 || m_accounts.empty())
        return;
    const TArPermessiAccount& shown = m_model.ShownRows(folder);
    // Grid row 3 is record 2; -1 marks a new row, for the duplicate test below as well as for
    // StoreAccountRow.
    const int editRow = newRow ? -1 : grAccount->Row() - 1;
    if (!newRow && (editRow < 0 || static_cast<std::size_t>(editRow) >= shown.size()))
        return;
    const int selected = static_cast<int>(m_model.Selection().size());
    TFrmEdPermesso editor(this, selected);
    editor.SetupAccount(folderPath(treeCartelle->currentItem()), m_accounts,
                        newRow ? nullptr : &shown[static_cast<std::size_t>(editRow)],
                        [&shown, editRow](const TArPermessiAccountEle& row, AnsiString& error) {
                            const int at = FindAccountRow(shown, row.TipoAccount, row.IDAccount);
                            // An edited row that keeps its account finds itself at editRow and
                            // passes. A new one has editRow -1, so any match is a duplicate.
                            if (at >= 0 && at != editRow) {
                                error = "Account \"" + row.Descrizione + "\" già presente.";
                                return false;
                            }
                            return true;
                        });
    if (editor.exec() != QDialog::Accepted)
        return;
    AnsiString error;
    if (!m_model.StoreAccountRow(folder, editRow, editor.AccountRow(), editor.SubFolders(), error)) {
        AppMessageBox(error, MsgBoxFlags::Error, this);
        return;
    }
    changed();
}

void TFrmDlPermessiCartelle::btNuovoAccountClick()
{
    openAccountEditor(true);
}

void TFrmDlPermessiCartelle::btVariaAccountClick()
{
    openAccountEditor(false);
}

void TFrmDlPermessiCartelle::btEliminaAccountClick()
{
    const int folder = currentFolder();
    if (folder < 0 || m_model.ShownRows(folder).empty())
        return;
    // Grid rows become record indexes: selected rows 2 and 3 give 1 and 2. Without a selection the
    // current row is taken.
    std::vector<int> rows;
    for (const int row : grAccount->GetSelectedRows())
        rows.push_back(row - 1);
    if (rows.empty())
        rows.push_back(grAccount->Row() - 1);
    const int selected = static_cast<int>(m_model.Selection().size());
    AnsiString question = selected > 0
                              ? "ATTENZIONE: selezione multipla di " + std::to_string(selected) + " cartelle.\r\n\r\n"
                              : AnsiString();
    question += orv::grid::DeleteRowsQuestion(rows.size());
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    m_model.DeleteAccountRows(folder, rows);
    // The selected row numbers belong to the old list and would point at other records after the
    // deletion.
    grAccount->ClearSelection();
    // Asked after the deletion, so the subfolders receive the rights as they now stand. Answering
    // no keeps the deletion; with a multiple selection the question is skipped.
    if (selected == 0 &&
        AppMessageBox("Assegnare gli stessi permessi anche alle eventuali sottocartelle di \"" +
                          folderPath(treeCartelle->currentItem()) + "\"?",
                      MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES)
        m_model.CopyToDescendants(folder);
    changed();
}

// A null current clears and locks the check box; otherwise the node's index leads to its book, and
// "S" in Stato shows as private.
void TFrmDlPermessiCartelle::treeRubricheChange(QTreeWidgetItem* current)
{
    cbRubricaPrivata->setEnabled(current != nullptr);
    if (current == nullptr) {
        cbRubricaPrivata->setChecked(false);
        return;
    }
    const auto at = static_cast<std::size_t>(current->data(0, bookRole).toInt());
    cbRubricaPrivata->setChecked(m_books.at(at).Stato == "S");
}

void TFrmDlPermessiCartelle::cbRubricaPrivataClick(bool checked)
{
    QTreeWidgetItem* current = treeRubriche->currentItem();
    if (current == nullptr)
        return;
    // A reference, so the change lands in m_books, which SaveChanges writes.
    TRubricaPermesso& book = m_books.at(static_cast<std::size_t>(current->data(0, bookRole).toInt()));
    SetRubricaPrivata(book, checked, m_administrator);
    const int image = RubricaImage(book);
    SetNodeImages(current, {image, image});
    m_changed = true;
}

// Passes all folders and books, changed or not. m_changed is cleared only after the write returns,
// so after an exception Cancel still asks.
void TFrmDlPermessiCartelle::SaveChanges()
{
    HourglassCursor busy;
    SalvaPermessiUtente(m_conn, m_userId, m_model.Folders(), m_books);
    m_changed = false;
}

// In Qt, Escape arrives here as well as the Cancel button. Any answer but yes keeps the dialog
// open with its edits.
void TFrmDlPermessiCartelle::reject()
{
    if (m_changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
