// The "&Strumenti" menu of the address-book window: exports of a book or of the selected contacts
// as vCard or CSV files, imports into the selected stored book from LDIF, vCard and CSV files and
// from the books of other mail programs, and the dynamic books of those programs.

#include "FormRubricheExchange.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXRadioGroup.h"
#include "BXVLStringGrid.h"
#include "ChooseDirectory.h"
#include "ContactSources.h"
#include "ContattiGrid.h"
#include "ContattoEdit.h"
#include "ExchangeProgress.h"
#include "ExtRubriche.h"
#include "FolderTreeView.h"
#include "FormDlFiltraExtRub.h"
#include "FormDlRubExportCSV.h"
#include "FormDlRubImportCSVStep1.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "RubricaExchange.h"
#include "RubricheTree.h"
#include "TextChars.h"
#include "Win1252.h"
#include "qt/TextQt.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using orv::text::toWin1252;

// The menu becomes the action's parent and deletes it, so the returned pointer is for use, not for
// ownership.
QAction* toolsAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// A submenu has two objects that need a name: the menu itself and the action that stands for it in
// the parent menu. The second takes the first's name plus "Item", so "mnvcExport" gives
// "mnvcExportItem". Showing, hiding and enabling the entry go through that action.
QMenu* toolsMenu(QMenu* parent, const char* name, const QString& text)
{
    QMenu* m = parent->addMenu(text);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
    return m;
}

// Meant for message texts: quotation marks already inside the text are left as they are.
AnsiString quoted(const AnsiString& text)
{
    return "\"" + text + "\"";
}

// A chosen file's name as the file system spells it (any bytes).
fs::path pathOf(const QString& file)
{
    // The exports and the LDIF, vCard and CSV imports open this path, while the messages show a
    // Windows-1252 copy of the name. A character that code page lacks can thus spoil the message
    // but not the file that is opened.
    return fs::path(QFile::encodeName(file).toStdString());
}

// Anything but an explicit yes counts as a refusal, so callers simply return on false.
bool confirmed(const AnsiString& question, QWidget* owner)
{
    return AppMessageBox(question, MsgBoxFlags::YesNo, owner) == MsgBoxAnswer::IDYES;
}

// The dynamic books' items: object name, caption, tag (1-4 the system address book, 5-8 the mail
// program).
struct DynamicItem {
    const char* name;
    const char* caption;
    // Also fixes the item's place in mnvcExtRub, which is tag - 1.
    int tag;
};
// The tags must run from 1 to 8 with no gap or repeat: a repeated one would overwrite a slot of
// mnvcExtRub and leave another without its action, and the later loops use the slots without
// testing them.
constexpr DynamicItem dynamicItems[] = {
    {"mnvcExtRubOExpressWhole", "c&ompleta", 1},
    {"mnvcExtRubOExpressEMail", "solo contatti con &e-mail", 2},
    {"mnvcExtRubOExpressFax", "solo contatti con &fax", 3},
    {"mnvcExtRubOExpressSMS", "solo contatti con ce&llulare", 4},
    {"mnvcExtRubMSOutlookWhole", "c&ompleta", 5},
    {"mnvcExtRubMSOutlookEMail", "solo contatti con &e-mail", 6},
    {"mnvcExtRubMSOutlookFax", "solo contatti con &fax", 7},
    {"mnvcExtRubMSOutlookSMS", "solo contatti con ce&llulare", 8},
};

// The external kind of a dynamic book's item: tags 5-8 the mail program's books 1-4, tags 1-4
// the system address book's 5-8.
int kindOfTag(int tag)
{
    // Swaps the two halves of the range, so tag 2 gives kind 6 and tag 6 gives kind 2. It expects
    // a tag from 1 to 8 and checks nothing.
    return tag > 4 ? tag - 4 : tag + 4;
}

// The login name, which stands for the Windows user name.
AnsiString loginName()
{
    // getpwuid returns null when the user has no account entry, and its record lives in storage
    // that a later call may overwrite, so the name is converted at once. Without a name the result
    // is empty, which callers test for.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return orv::text::utf8ToWin1252(pw->pw_name);
    return {};
}

// Runs a long command with the hourglass and a progress window.
template <typename Run>
auto withProgress(QWidget* owner, const QString& caption, int delayMs, Run run)
{
    // Both objects are locals, so they go away when the command returns or throws: first the
    // hourglass, then the progress window. A caller that catches the exception shows its message
    // with neither of them left on screen.
    TFrmProgressoRubrica progress(caption, delayMs, owner);
    const HourglassCursor hourglass;
    // The callback holds a reference to the local window, so the command must not keep it after
    // returning. What Step answers goes back to the running command, and the command's own result
    // goes to the caller.
    return run([&progress](int done, int total) { return progress.Step(done, total); });
}

} // namespace

// --- The menu --------------------------------------------------------------------------------------

TRubricheExchange::TRubricheExchange(IRubricheExchangeHost& host, QMenuBar* menuBar, QTreeWidget* tree,
                                     TBXVLStringGrid* grid, TMySQLClient* conn, QWidget* window)
    : QObject(window), m_host(host), m_tree(tree), m_grid(grid), m_conn(conn), m_window(window)
{
    // The pointers have to be set before this call, because building the menu ends with a first
    // refresh that reads the tree. As a child of the window, this object is deleted along with it.
    buildToolsMenu(menuBar);
}

// Creates the entries first, then connects them, and last brings their state up to date, since the
// refresh touches the submenus and the dynamic books' actions and needs them all to exist.
void TRubricheExchange::buildToolsMenu(QMenuBar* menuBar)
{
    mnTools = menuBar->addMenu(QStringLiteral("&Strumenti"));
    mnTools->setObjectName(QStringLiteral("mnTools"));
    mnvcExport = toolsMenu(mnTools, "mnvcExport", QStringLiteral("&Esporta contatti"));
    mnvcExportRub = toolsMenu(mnvcExport, "mnvcExportRub", QStringLiteral("&Intera rubrica"));
    mnvcExportRubAsVCard = toolsAction(mnvcExportRub, "mnvcExportRubAsVCard", QStringLiteral("formato &VCard"));
    mnvcExportRubAsCSV = toolsAction(mnvcExportRub, "mnvcExportRubAsCSV", QStringLiteral("formato &CSV"));
    mnvcExportCtt = toolsMenu(mnvcExport, "mnvcExportCtt", QStringLiteral("&Contatti selezionati"));
    mnvcExportCttAsVCard = toolsAction(mnvcExportCtt, "mnvcExportCttAsVCard", QStringLiteral("formato &VCard"));
    mnvcExportCttAsCSV = toolsAction(mnvcExportCtt, "mnvcExportCttAsCSV", QStringLiteral("formato &CSV"));
    mnvcImport = toolsMenu(mnTools, "mnvcImport", QStringLiteral("&Importa contatti"));
    mnvcImportBatTextFile =
        toolsAction(mnvcImport, "mnvcImportBatTextFile", QStringLiteral("Da file in formato &LDIF"));
    mnvcImportOutlookExpress = toolsMenu(mnvcImport, "mnvcImportOutlookExpress", QStringLiteral("Da Outlook &Express"));
    mnvcImportOEDefault =
        toolsAction(mnvcImportOutlookExpress, "mnvcImportOEDefault", QStringLiteral("&Rubrica predefinita"));
    mnvcImportOEBrowse = toolsAction(mnvcImportOutlookExpress, "mnvcImportOEBrowse", QStringLiteral("&Sfoglia..."));
    mnvcImportOutlook = toolsAction(mnvcImport, "mnvcImportOutlook", QStringLiteral("Da &Outlook"));
    mnvcImportVCardFile = toolsAction(mnvcImport, "mnvcImportVCardFile", QStringLiteral("Da file in formato &VCard"));
    mnvcImportCSV = toolsAction(mnvcImport, "mnvcImportCSV", QStringLiteral("Da file in formato &CSV"));
    mnvcToolsExtRub = toolsMenu(mnTools, "mnvcToolsExtRub", QStringLiteral("&Rubriche dinamiche"));
    mnvcExtRubMSOutlook = toolsMenu(mnvcToolsExtRub, "mnvcExtRubMSOutlook", QStringLiteral("&Outlook"));
    mnvcExtRubOExpress = toolsMenu(mnvcToolsExtRub, "mnvcExtRubOExpress", QStringLiteral("Outlook &Express"));
    // Tags above 4 go under Outlook, the others under Outlook Express. The item with tag 3, for
    // example, lands in the Outlook Express submenu and in slot 2 of the array.
    for (const DynamicItem& d : dynamicItems) {
        QAction* a = toolsAction(d.tag > 4 ? mnvcExtRubMSOutlook : mnvcExtRubOExpress, d.name,
                                 orv::text::fromWin1252(d.caption));
        a->setCheckable(true);
        // The tag travels with the action: the click handler and the check-mark refresh read it
        // back and turn it into a kind with kindOfTag.
        a->setData(d.tag);
        mnvcExtRub[static_cast<std::size_t>(d.tag - 1)] = a;
    }

    // Turns a member function into a slot that runs inside runGuarded. The handlers return
    // nothing, so the lambda supplies the true that marks a completed run. The handler is captured
    // by value because the slot outlives this function.
    const auto guarded = [this](auto handler) {
        return [this, handler] {
            orv::ui::runGuarded([&] {
                (this->*handler)();
                return true;
            });
        };
    };
    // aboutToShow fires before the menu is drawn, so each opening shows the sources, check marks
    // and enabled entries as they are at that moment.
    connect(mnTools, &QMenu::aboutToShow, this, [this] { mnToolsClick(); });
    connect(mnvcImportOutlookExpress, &QMenu::aboutToShow, this, [this] { mnvcImportOutlookExpressClick(); });
    connect(mnvcExportRubAsVCard, &QAction::triggered, this, guarded(&TRubricheExchange::mnvcExportRubAsVCardClick));
    connect(mnvcExportRubAsCSV, &QAction::triggered, this, guarded(&TRubricheExchange::mnvcExportRubAsCSVClick));
    connect(mnvcExportCttAsVCard, &QAction::triggered, this, guarded(&TRubricheExchange::mnvcExportCttAsVCardClick));
    connect(mnvcExportCttAsCSV, &QAction::triggered, this, guarded(&TRubricheExchange::mnvcExportCttAsCSVClick));
    connect(mnvcImportBatTextFile, &QAction::triggered, this, guarded(&TRubricheExchange::mnvcImportBatTextFileClick));
    connect(mnvcImportVCardFile, &QAction::triggered, this, guarded(&TRubricheExchange::mnvcImportVCardFileClick));
    connect(mnvcImportCSV, &QAction::triggered, this, guarded(&TRubricheExchange::mnvcImportCSVClick));
    // These three commands share one handler, which tells them apart by the action it receives.
    // The pointer is captured by copy, since the loop variable changes with each turn.
    for (QAction* a : {mnvcImportOEDefault, mnvcImportOEBrowse, mnvcImportOutlook})
        connect(a, &QAction::triggered, this, [this, a] {
            orv::ui::runGuarded([&] {
                mnvcImportOutlookClick(a);
                return true;
            });
        });
    // Connected to triggered and not to toggled: setChecked in syncDynamicBookChecks emits toggled
    // as well, and a mere refresh of the marks would then switch books on or off and reload the
    // tree.
    for (QAction* a : mnvcExtRub)
        connect(a, &QAction::triggered, this, [this, a] {
            orv::ui::runGuarded([&] {
                mnvcExtRubOutlookClick(a);
                return true;
            });
        });
    // Gives the menu a correct state before it is first opened.
    mnToolsClick();
}

void TRubricheExchange::mnToolsClick()
{
    // The other mail programs' commands and books only where their source exists.
    const bool wab = IsWABAvailable();
    const bool outlook = IsOutlookAvailable();
    // A submenu is hidden through its menuAction, the entry seen in the parent menu; the QMenu's
    // own visibility is that of the popup.
    mnvcImportOutlookExpress->menuAction()->setVisible(wab);
    mnvcImportOutlook->setVisible(outlook);
    mnvcExtRubOExpress->menuAction()->setVisible(wab);
    mnvcExtRubMSOutlook->menuAction()->setVisible(outlook);
    // With neither source present the parent entry goes too, so that no empty submenu is left.
    mnvcToolsExtRub->menuAction()->setVisible(wab || outlook);
    syncDynamicBookChecks();

    // While the window is being built nothing is selected yet.
    QTreeWidgetItem* node = m_tree->currentItem();
    // The enabled states stay as they were; the visibility and the check marks above have already
    // been refreshed.
    if (!node)
        return;
    const TDataNode* data = NodeData(node);
    // The present states go in together with the node's type, and the answer is written back to
    // the same three entries. A node without data counts as type -1.
    const TStrumentiMenu was{mnvcExport->menuAction()->isEnabled(), mnvcExportRub->menuAction()->isEnabled(),
                             mnvcImport->menuAction()->isEnabled()};
    const TStrumentiMenu now = AbilitaStrumenti(was, data ? data->Tipo : -1);
    mnvcExport->menuAction()->setEnabled(now.Esporta);
    mnvcExportRub->menuAction()->setEnabled(now.InteraRubrica);
    mnvcImport->menuAction()->setEnabled(now.Importa);
}

// Takes the marks from the books' real state and not from the last click, so a change made
// elsewhere shows too.
void TRubricheExchange::syncDynamicBookChecks()
{
    // Before the menu is built there are no actions to mark. Testing the first slot is enough,
    // because buildToolsMenu fills them all in one loop.
    if (!mnvcExtRub[0])
        return;
    for (QAction* a : mnvcExtRub)
        a->setChecked(RubricaDinamicaAttiva(kindOfTag(a->data().toInt())));
}

// A callable set in ExecFileDialog takes the place of the dialog's own Execute. It must do the
// same job: fill in the file name and return true on acceptance, because callers read the dialog's
// fields right afterwards.
bool TRubricheExchange::execFileDialog(TBXFileDialog& dialog)
{
    return ExecFileDialog ? ExecFileDialog(dialog) : dialog.Execute();
}

// --- Exports -----------------------------------------------------------------------------------------

bool TRubricheExchange::exportTaken(bool wholeBook, int& extIndex, std::vector<std::int32_t>& ids, AnsiString& name)
{
    // Fills the three outputs for exportClick. The ids have two meanings: contact IDs of the
    // database when extIndex is negative, row numbers of the grid for an external book. Whoever
    // uses the ids must therefore carry extIndex with them.
    ids.clear();
    name.clear();
    extIndex = -1;
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return false;
    // Finds the book that the selected node belongs to and sets extIndex, which stays negative for
    // a stored book.
    QTreeWidgetItem* book = m_host.ExchangeBookNode(node, extIndex);
    if (!book)
        return false;
    if (wholeBook) {
        const TDataNode* data = NodeData(book);
        // A stored book's contacts come from the database. For an external book the row numbers
        // are made from the grid's record count, so the grid must be showing that book.
        ids = extIndex < 0 ? ContattiRubricaExp(m_conn, data ? data->ID : 0)
                           : RigheRubricaEsterna(m_grid->RecordCount());
        name = orv::chars::trim(RubricaNodeCaption(book));
    } else if (m_grid->RecordCount() > 0) {
        // With no row selected, the current row counts as the selection.
        TVLArrayInteger rows = m_grid->GetSelectedRows();
        if (rows.empty())
            rows.push_back(m_grid->Row());
        // For a stored book the host supplies the contact IDs; for an external one the rows
        // themselves are the ids. Rows 2 and 5 selected there give ids 2 and 5, and an empty name.
        if (extIndex < 0) {
            ids = m_host.ExchangeSelectedContacts();
        } else {
            ids.assign(rows.begin(), rows.end());
        }
        // The name serves as the suggested file name. A single contact lends its own; several
        // leave it empty.
        if (ids.size() == 1)
            name = extIndex < 0 ? NomeContatto(m_conn, ids.front())
                                : toWin1252(m_grid->GetCellID(ContattiCol::Nome, rows.front()));
    }
    // Reached with an empty book as well as an empty grid. The returns above are silent, so this
    // is the one refusal the user is told about.
    if (ids.empty()) {
        AppMessageBox("Nessun contatto da esportare", MsgBoxFlags::Warning, m_window);
        return false;
    }
    return true;
}

// The common path of the four export commands: settle what is taken, then run the chosen format.
// Only EOrvanto is caught here; other exceptions pass on to the runGuarded wrapper around the
// handler.
void TRubricheExchange::exportClick(bool wholeBook, bool csv)
{
    int ext = -1;
    std::vector<std::int32_t> ids;
    AnsiString name;
    if (!exportTaken(wholeBook, ext, ids, name))
        return;
    try {
        if (csv)
            ExportCSV(ext, ids, name, wholeBook);
        else
            ExportVCard(ext, ids, name, wholeBook);
    } catch (const EOrvanto& e) {
        // An external book that fails while read ("Rubrica esterna ..."), or a file that cannot be
        // written, ends the export: what was written before stays.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, m_window);
    }
}

// In this handler and the three that follow, the first argument chooses the whole book over the
// selection, the second CSV over vCard.
void TRubricheExchange::mnvcExportRubAsVCardClick()
{
    exportClick(true, false);
}

void TRubricheExchange::mnvcExportRubAsCSVClick()
{
    exportClick(true, true);
}

void TRubricheExchange::mnvcExportCttAsVCardClick()
{
    exportClick(false, false);
}

void TRubricheExchange::mnvcExportCttAsCSVClick()
{
    exportClick(false, true);
}

// Asks everything before writing: one file or many, the destination, then a confirmation. Giving
// up at any of these points leaves the disk untouched.
void TRubricheExchange::ExportVCard(int extIndex, const std::vector<std::int32_t>& ids, const AnsiString& name,
                               bool wholeBook)
{
    const AnsiString description = wholeBook ? "dalla rubrica " + quoted(name) : AnsiString("selezionati");
    const MsgBoxAnswer oneFile = AppMessageBox("Esportare i contatti in un unico file?", MsgBoxFlags::YesNoCancel, m_window);
    // Cancel ends the command, whereas No goes on to the export into a folder with one file per
    // contact.
    if (oneFile == MsgBoxAnswer::IDCANCEL)
        return;
    const TContattiDaEsportare what{extIndex, m_host.ExchangeExtBooks(), ids};
    const QString caption = QStringLiteral("Esportazione contatti");

    if (oneFile == MsgBoxAnswer::IDYES) {
        TBXSaveDialog dlg(m_window);
        dlg.DefaultExt = QStringLiteral("vcf");
        dlg.Filter = QStringLiteral("*.vcf|*.vcf");
        dlg.FileName = orv::text::fromWin1252(NomeFileEsportazione(name));
        if (!execFileDialog(dlg))
            return;
        const AnsiString shown = toWin1252(dlg.FileName);
        if (!confirmed("Confermare esportazione dei contatti " + description + " nel file " + quoted(shown) + "?", m_window))
            return;
        const TExportResult r = withProgress(m_window, caption, ExchangeProgressDelayMs, [&](const TExchangeProgress& p) {
            // The leading :: is required: inside the class the plain name means this member
            // function and hides the free function that writes the file.
            return ::ExportVCard(m_conn, what, pathOf(dlg.FileName), p);
        });
        AppMessageBox(EsportazioneMessaggio(r, shown, false), MsgBoxFlags::Information, m_window);
        return;
    }

    // An empty folder name means that the choice was cancelled. ChooseExportFolder, when set,
    // replaces the dialog and must follow the same rule.
    const QString folder = ChooseExportFolder ? ChooseExportFolder() : ChooseDirectory(QString(), m_window);
    if (folder.isEmpty())
        return;
    const AnsiString shown = toWin1252(folder);
    // The numbered names are not put to the user one by one, so this is the only warning before
    // existing files are replaced.
    if (!confirmed("Confermare esportazione dei contatti " + description + " nella cartella " + quoted(shown) +
                       "?\r\n\r\nATTENZIONE: i nomi dei files sono generati automaticamente nella forma 0000x.vcf ed "
                       "eventuali files con stesso nome già presenti saranno sovrascritti.",
                   m_window))
        return;
    const TExportResult r = withProgress(m_window, caption, ExchangeProgressDelayMs, [&](const TExchangeProgress& p) {
        return ExportVCardFolder(m_conn, what, pathOf(folder), p);
    });
    // The true selects the wording for a folder; the single-file exports pass false.
    AppMessageBox(EsportazioneMessaggio(r, shown, true), MsgBoxFlags::Information, m_window);
}

// The format options come first, then the file and the confirmation; the export starts only after
// all three are accepted.
void TRubricheExchange::ExportCSV(int extIndex, const std::vector<std::int32_t>& ids, const AnsiString& name,
                             bool wholeBook)
{
    const AnsiString description = wholeBook ? "dalla rubrica " + quoted(name) : AnsiString("selezionati");
    TCsvExport options;
    {
        TFrmDlRubExportCSV dlg(m_window);
        if (dlg.exec() != QDialog::Accepted)
            return;
        // The options are copied out because the dialog is destroyed at the end of this block,
        // before the save dialog opens.
        options = dlg.Opzioni();
    }
    TBXSaveDialog save(m_window);
    save.DefaultExt = QStringLiteral("csv");
    save.Filter = QStringLiteral("*.csv|*.csv");
    save.FileName = orv::text::fromWin1252(NomeFileEsportazione(name));
    if (!execFileDialog(save))
        return;
    const AnsiString shown = toWin1252(save.FileName);
    if (!confirmed("Confermare esportazione dei contatti " + description + " nel file " + quoted(shown) + "?", m_window))
        return;
    const TContattiDaEsportare what{extIndex, m_host.ExchangeExtBooks(), ids};
    const TExportResult r =
        withProgress(m_window, QStringLiteral("Esportazione contatti"), ExchangeProgressDelayMs,
                     [&](const TExchangeProgress& p) { return ::ExportCSV(m_conn, what, options, pathOf(save.FileName), p); });
    AppMessageBox(EsportazioneMessaggio(r, shown, false), MsgBoxFlags::Information, m_window);
}

// --- Imports -----------------------------------------------------------------------------------------

QTreeWidgetItem* TRubricheExchange::importTarget()
{
    // Shared first step of the imports: a null result, for no selection or an external book, makes
    // them return without a message.
    QTreeWidgetItem* node = m_tree->currentItem();
    if (!node)
        return nullptr;
    int ext = -1;
    QTreeWidgetItem* book = m_host.ExchangeBookNode(node, ext);
    // Contacts can be stored only in a book of the database, so an external one, with ext at 0 or
    // above, is refused.
    return book && ext < 0 ? book : nullptr;
}

// The part the LDIF, vCard and CSV imports share. The caller passes the words that describe the
// source and a function that does the reading; this one confirms, runs it, refreshes the view and
// reports. The function is called before the return, so it may refer to the caller's locals.
void TRubricheExchange::importFiles(QTreeWidgetItem* book, const AnsiString& from,
                               const std::function<TImportResult(std::int32_t, const TExchangeProgress&)>& run)
{
    if (!confirmed("Confermare importazione contatti " + from + " nella rubrica " +
                       quoted(orv::chars::trim(RubricaNodeCaption(book))) + "?",
                   m_window))
        return;
    // The node's data is used without a test, so the book must be one that importTarget returned
    // and carry its data.
    const std::int32_t bookID = NodeData(book)->ID;
    TImportResult r;
    try {
        r = withProgress(m_window, QStringLiteral("Importazione contatti"), ExchangeProgressDelayMs,
                         [&](const TExchangeProgress& p) { return run(bookID, p); });
    } catch (const EOrvanto& e) {
        // A file that cannot be read: nothing of it was stored.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, m_window);
        // Leaves before the refresh and the report, since there is no result to show.
        return;
    }
    // The book shows what came in: its grid read again, or its node selected.
    if (m_tree->currentItem() == book)
        m_host.ExchangeRefreshContatti(book);
    else
        m_tree->setCurrentItem(book);
    // Comes after the refresh, so the imported contacts are already in view behind the message.
    showImportOutcome(r, true);
}

// An error takes precedence and hides any warning. Without one, a warning is looked for when
// always is set, or when the import was stopped, left out entries that were too large or shortened
// some. An empty warning text shows nothing.
void TRubricheExchange::showImportOutcome(const TImportResult& r, bool always)
{
    if (!r.Errore.empty())
        AppMessageBox(ImportazioneErrore(r), MsgBoxFlags::Error, m_window);
    else if (always || r.Interrotto || !r.TroppoGrandi.empty() || !r.Accorciati.empty())
        if (const AnsiString warning = ImportazioneAvviso(r); !warning.empty())
            AppMessageBox(warning, MsgBoxFlags::Warning, m_window);
}

void TRubricheExchange::mnvcImportBatTextFileClick()
{
    QTreeWidgetItem* book = importTarget();
    if (!book)
        return;
    TBXOpenDialog dlg(m_window);
    dlg.Title = QStringLiteral("Selezionare il file da cui importare");
    dlg.Filter = QStringLiteral("*.ldif|*.ldif|*.*|*.*");
    dlg.FileName.clear();
    if (!execFileDialog(dlg))
        return;
    const fs::path file = pathOf(dlg.FileName);
    importFiles(
        book, "dal file " + quoted(toWin1252(dlg.FileName)),
        [&](std::int32_t bookID, const TExchangeProgress& p) { return ImportLdifFile(m_conn, file, bookID, p); });
}

void TRubricheExchange::mnvcImportVCardFileClick()
{
    QTreeWidgetItem* book = importTarget();
    if (!book)
        return;
    TBXOpenDialog dlg(m_window);
    dlg.Title = QStringLiteral("Selezionare i files da cui importare");
    dlg.Filter = QStringLiteral("*.vcf|*.vcf|*.*|*.*");
    dlg.FileName.clear();
    dlg.AllowMultiSelect = true;
    if (!execFileDialog(dlg))
        return;
    // A dialog may return its choice in FileName alone, so that name is used when the list is
    // empty. With both empty there is nothing to import.
    QStringList chosen = dlg.Files;
    if (chosen.isEmpty() && !dlg.FileName.isEmpty())
        chosen << dlg.FileName;
    if (chosen.isEmpty())
        return;
    // One file is named in the confirmation; two or more are only mentioned as the selected files.
    const AnsiString from =
        chosen.size() == 1 ? "dal file " + quoted(toWin1252(chosen.front())) : AnsiString("dai files selezionati");
    std::vector<fs::path> files;
    for (const QString& f : chosen)
        files.push_back(pathOf(f));
    importFiles(book, from, [&](std::int32_t bookID, const TExchangeProgress& p) {
        return ImportVCardFiles(m_conn, files, bookID, p);
    });
}

void TRubricheExchange::mnvcImportCSVClick()
{
    QTreeWidgetItem* book = importTarget();
    if (!book)
        return;
    TBXOpenDialog dlg(m_window);
    dlg.Title = QStringLiteral("Selezionare il file da cui importare");
    dlg.Filter = QStringLiteral("*.txt; *.csv|*.txt;*.csv|*.*|*.*");
    dlg.FileName.clear();
    if (!execFileDialog(dlg))
        return;
    const fs::path file = pathOf(dlg.FileName);
    TCsvImport how;
    {
        // The wizard is given the file chosen just before, so the file dialog has to come first.
        // Its settings must be read before the block ends and destroys it.
        TFrmDlRubImportCSVStep1 wizard(file, m_window);
        if (wizard.exec() != QDialog::Accepted)
            return;
        how.Separatore = wizard.Separatore();
        how.Qualificatore = wizard.Qualificatore();
        how.Intestazione = wizard.edColNameLinePresent->isChecked();
        how.Colonne = wizard.Colonne();
    }
    importFiles(
        book, "dal file " + quoted(toWin1252(dlg.FileName)),
        [&](std::int32_t bookID, const TExchangeProgress& p) { return ImportCSVFile(m_conn, file, how, bookID, p); });
}

void TRubricheExchange::mnvcImportOutlookExpressClick()
{
    // The name is kept in a member because the import from a chosen .wab file quotes it in its
    // warning.
    UtenteWindows = loginName();
    // Without a login name the entry keeps the caption it already has.
    if (!UtenteWindows.empty()) {
        QString user = orv::text::fromWin1252(UtenteWindows);
        // Qt reads a single & in a menu caption as the mark of a shortcut letter, so a user called
        // "a&b" is written "a&&b" to appear correctly.
        user.replace(QStringLiteral("&"), QStringLiteral("&&"));
        mnvcImportOEDefault->setText(QStringLiteral("Rubrica predefinita di ") + user);
    }
}

// Settles the source, its filter and the confirmation, then gets the contacts from memory or from
// the other program, and stores them last. Refusing a dialog on the way stores nothing.
void TRubricheExchange::mnvcImportOutlookClick(QAction* item)
{
    QTreeWidgetItem* book = importTarget();
    if (!book)
        return;
    int kind = item == mnvcImportOutlook ? ExtRubTipo::Outlook : ExtRubTipo::OutlookExpress;
    // Stays empty for the default books; a name here means a .wab file chosen by the user, and the
    // later steps test for that.
    AnsiString file;
    if (item == mnvcImportOEBrowse) {
        // The name is normally set when the submenu opens; this covers a command started without
        // that.
        if (UtenteWindows.empty())
            UtenteWindows = loginName();
        if (!confirmed("ATTENZIONE: importando i contatti da un file .wab esterno non sarà possibile recuperare le "
                       "informazioni sulle eventuali cartelle contenute. Per poter fare ciò si deve annullare questa "
                       "operazione, impostare come rubrica predefinita il file da cui si desidera importare e scegliere "
                       "poi di importare i contatti dalla rubrica predefinita di Outlook Express.\r\n"
                       "(Per impostare tale file come rubrica predefinita lo si deve rinominare " +
                           quoted(UtenteWindows + ".wab") + " e copiare nella sottocartella di sistema " +
                           quoted("Dati applicazioni\\Microsoft\\Address Book") + " dell'utente " + UtenteWindows +
                           ".)\r\nProseguire comunque?",
                       m_window))
            return;
        TBXOpenDialog dlg(m_window);
        dlg.Title = QStringLiteral("Selezionare la rubrica da cui importare");
        dlg.Filter = QStringLiteral("*.wab|*.wab|*.*|*.*");
        dlg.FileName.clear();
        if (!execFileDialog(dlg))
            return;
        file = toWin1252(dlg.FileName);
    }

    {
        TFrmDlFiltraExtRub filter(m_window);
        filter.setWindowTitle(QStringLiteral("Filtra rubrica ") +
                              orv::text::fromWin1252(file.empty() ? PseudoRubricaName(kind) : file));
        if (filter.exec() != QDialog::Accepted)
            return;
        // The filter's choice is added to the base kind, so entry 2 gives the base plus 2. With
        // nothing chosen the index is negative and counts as 0, the whole book.
        kind += std::max(0, filter.edTipoExtRub->ItemIndex());
    }
    const AnsiString name = !file.empty() && kind == ExtRubTipo::OutlookExpress ? file : PseudoRubricaName(kind);
    if (!confirmed("Confermare importazione contatti dalla rubrica di " + quoted(name) + " nella rubrica " +
                       quoted(orv::chars::trim(RubricaNodeCaption(book))) + "?",
                   m_window))
        return;

    // The dynamic book the window already holds is taken as it is; otherwise the book is read.
    TArRubrica content;
    bool loaded = false;
    // A book in memory serves only for a default source, since a chosen file has contents of its
    // own. It must also match the filtered kind exactly and be loaded already; the host may have
    // no list at all.
    if (TArExtRub* books = m_host.ExchangeExtBooks(); file.empty() && books)
        for (const TExtRubEle& e : *books)
            if (e.Tipo == kind && e.Caricata) {
                content = e.Contenuto;
                loaded = true;
                break;
            }
    if (!loaded) {
        try {
            // The hourglass ends with the try block, before the handler runs, so the error message
            // appears with the normal cursor.
            const HourglassCursor hourglass;
            LoadPseudoRubrica(kind, file, content, m_window);
        } catch (const EOrvanto& e) {
            // The other program's book or file could not be read: nothing was stored.
            AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, m_window);
            return;
        }
    }
    const std::int32_t bookID = NodeData(book)->ID;
    const TImportResult r = withProgress(m_window, QStringLiteral("Importazione contatti"), ExchangeProgressDelayMs,
                                         [&](const TExchangeProgress& p) {
                                             return ImportRubricaEsterna(m_conn, content, bookID, p);
                                         });
    // Reloads the tree and asks for the target book by its ID, so that its new contents are shown.
    m_host.ExchangeRefreshTree(NodoRubrica::Rubrica, bookID);
    // A whole import of another program's book says nothing; what it left out, or its stop, it tells.
    showImportOutcome(r, false);
}

// --- Dynamic books -------------------------------------------------------------------------------

void TRubricheExchange::mnvcExtRubOutlookClick(QAction* item)
{
    // Qt flips a checkable action before it emits triggered, so isChecked already gives the state
    // the user wants.
    const int kind = kindOfTag(item->data().toInt());
    SetRubricaDinamica(kind, item->isChecked());
    // The tree is read again from the marker files, the selection kept on a stored node.
    QTreeWidgetItem* node = m_tree->currentItem();
    const TDataNode* data = NodeData(node);
    // The range test relies on the node types from Rubrica to Gruppo being consecutive and all of
    // them stored nodes. A node without data counts as not stored.
    const bool stored = data && data->Tipo >= NodoRubrica::Rubrica && data->Tipo <= NodoRubrica::Gruppo;
    m_host.ExchangeRefreshTree(stored ? data->Tipo : NodoRubrica::RubricaEsterna, stored ? data->ID : -3);
}
