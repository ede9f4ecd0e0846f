/*
 * Runs an import dialog in two steps inside one window. The constructor builds the controls of
 * both steps and hides the second step's; btContinuaClick fixes the source kind in m_kind and
 * fills the matching list; btConfermaClick works out the chosen source, asks for confirmation and
 * calls runImport. The run calls back into ShowImportProgress, which lets events through so that
 * reject() can set m_stopAsked, and the next check turns that flag into an exception that ends the
 * run. For the two store kinds, a row of ListBoxFolders is also the index into m_storeFolders or
 * m_outlookFolders, so list and vector must be filled together and in the same order.
 */
#include "FormDlImportMsg.h"

#include "AppMessageBox.h"
#include "AppServices.h"
#include "ICaseFileLink.h"
#include "DirectoryTree.h"
#include "BXRadioGroup.h"
#include "EventWait.h"
#include "Folders.h"
#include "FormDlPathOExpress.h"
#include "HourglassCursor.h"
#include "MboxReader.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "OutlookPst.h"
#include "ScreenFit.h"
#include "TextChars.h"
#include "TextQt.h"
#include "sx_MAPI.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using orv::mail::TImportSourceKind;

using orv::mail::ui::toPath;

} // namespace

TFrmDlImportMsg::TFrmDlImportMsg(std::int32_t folderID, QWidget* AOwner, TArAccount accounts,
                                 const AnsiString& targetPath, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_folderID(folderID), m_accounts(std::move(accounts)), m_targetPath(targetPath),
      m_conn(conn), m_startDirectory(QDir::homePath())
{
    setObjectName(QStringLiteral("FrmDlImportMsg"));
    setWindowTitle(QStringLiteral("Importazione messaggi"));

    // The mail program's folders come from its ".pst" file: the choice is there when that source is.
    edTipoImporta = new TBXRadioGroup(QStringLiteral(" Importa da "),
                                      {QStringLiteral("cartella del disco contenente files *.e&ml"),
                                       QStringLiteral("Outlook &Express"), QStringLiteral("&Outlook"),
                                       QStringLiteral("file in formato Netscape Mail&Box")},
                                      this);
    edTipoImporta->setObjectName(QStringLiteral("edTipoImporta"));
    // The button is hidden rather than left out, so the mbox choice keeps index 3 whether or not
    // the source exists; btContinuaClick casts that index straight to TImportSourceKind.
    edTipoImporta->Button(2)->setVisible(orv::mail::GetPstOutlookSource() != nullptr);
    edTipoImporta->SetItemIndex(0);

    const orv::mail::ui::TImportControls controls =
        orv::mail::ui::NewImportControls(this, QStringLiteral("Selezionare la cartella"));
    lblbSrcPath = controls.sourceCaption;
    DirectoryListBox1 = controls.picker.tree;
    FileListBox1 = controls.picker.files;
    lbSrcPath = controls.picker.path;
    ListBoxFolders = new QListWidget(this);
    ListBoxFolders->setObjectName(QStringLiteral("ListBoxFolders"));
    ListBoxFolders->setMinimumSize(300, 200);
    // The store list shares the row of the folder tree and file list; btContinuaClick shows either
    // this one or those two.
    controls.lists->addWidget(ListBoxFolders, 1);
    edIncludiSubDir = controls.subFolders;
    edRecvdSent = controls.recvdSent;
    edInElaborazione = new TBXRadioGroup(QStringLiteral(" Segna messaggi importati come "),
                                         {QStringLiteral("in elabo&razione"), QStringLiteral("pronti per l'in&vio")},
                                         this);
    edInElaborazione->setObjectName(QStringLiteral("edInElaborazione"));
    edInElaborazione->SetItemIndex(0);
    lblbDestPath = controls.destinationCaption;
    lbDestPath = controls.destination;
    lbDestPath->setText(orv::text::fromWin1252(m_targetPath));
    lbImportProgress = controls.progress;
    btContinua = controls.continua;
    btConferma = controls.conferma;
    btAnnulla = controls.annulla;

    // On a small screen the choices scroll and the buttons stay in sight.
    auto* choices = new QWidget(this);
    choices->setObjectName(QStringLiteral("pnScelte"));
    auto* column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(edTipoImporta);
    column->addLayout(controls.destinationRow);
    column->addWidget(lblbSrcPath);
    column->addLayout(controls.lists, 1);
    column->addWidget(lbSrcPath);
    column->addWidget(edIncludiSubDir);
    column->addWidget(edRecvdSent);
    column->addWidget(edInElaborazione);
    column->addWidget(lbImportProgress);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(orv::ui::scrollingPart(choices), 1);
    layout->addLayout(orv::ui::buttonRow({}, {btContinua, btConferma, btAnnulla}));

    std::int32_t parentID = 0;
    // m_view decides the second step: whether sub-folders may be offered, which marking group
    // appears and which received/sent button starts selected. The parent ID is filled by the call
    // but plays no part here.
    m_view = orv::mail::DescribeImportTarget(GetFolderKind(m_conn, m_folderID, parentID));
    edRecvdSent->SetItemIndex(m_view.RecvdSentIndex);

    // The dialog opens at the size its second step needs and keeps it, whichever source is chosen:
    // nothing under the pointer moves when the lists appear.
    const std::initializer_list<QWidget*> secondStep{lblbSrcPath, DirectoryListBox1, FileListBox1, lbSrcPath,
                                                     ListBoxFolders, edIncludiSubDir, edRecvdSent, edInElaborazione,
                                                     lbImportProgress, btConferma};
    // The size must be taken before the loop below hides the controls, because a layout leaves
    // hidden widgets out of its size hint and the dialog would open too small for the second step.
    resize(layout->sizeHint());
    for (QWidget* w : secondStep)
        w->setVisible(false);

    orv::ui::tabOrder({edTipoImporta->Button(0), edTipoImporta->Button(1), edTipoImporta->Button(3), DirectoryListBox1,
                       FileListBox1, ListBoxFolders, edIncludiSubDir, edRecvdSent->Button(0), edRecvdSent->Button(1),
                       edRecvdSent->Button(2), edInElaborazione->Button(0), edInElaborazione->Button(1), btContinua,
                       btConferma, btAnnulla});
    edTipoImporta->Button(0)->setFocus();

    connect(btContinua, &QPushButton::clicked, this, [this] { btContinuaClick(); });
    connect(btConferma, &QPushButton::clicked, this, [this] { btConfermaClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlImportMsg::reject);
    // Each move in the tree refills the file list and the path label, so both follow the selection
    // made by mouse or keyboard.
    connect(DirectoryListBox1, &QTreeWidget::currentItemChanged, this, [this] { refreshFiles(); });
}

void TFrmDlImportMsg::SetStartDirectory(const QString& directory)
{
    // The value is read when btContinuaClick opens the tree, so it has to be set before that
    // click; a later call moves nothing.
    m_startDirectory = directory;
}

// --- Folder tree and file list ----------------------------------------------------------------

void TFrmDlImportMsg::selectDirectory(const QString& directory)
{
    // The explicit refresh covers the case where the directory is already the current item: the
    // tree then sends no currentItemChanged, and the list would stay as it was.
    orv::mail::ui::SelectDirectory(DirectoryListBox1, directory);
    refreshFiles();
}

QString TFrmDlImportMsg::selectedDirectory() const
{
    return orv::mail::ui::SelectedDirectory(DirectoryListBox1);
}

// Rebuilds the file list for the selected directory with a filter that depends on m_kind, so
// m_kind must be set before the first selection. With no directory selected, the list and the path
// label end up empty.
void TFrmDlImportMsg::refreshFiles()
{
    FileListBox1->clear();
    const QString directory = selectedDirectory();
    lbSrcPath->setText(directory);
    if (directory.isEmpty())
        return;
    const fs::path folder = toPath(directory);
    const QStringList names = orv::mail::ui::DirectoryFiles(directory, [&](const QString& name) {
        if (m_kind == TImportSourceKind::Mbox)
            return orv::mail::LooksLikeMbox(folder / toPath(name));
        // extension() keeps its dot, hence ".eml" and not "eml". A file called just ".eml" has no
        // extension for std::filesystem and is not listed.
        return orv::chars::sameTextAscii(toPath(name).extension().string(), ".eml");
    });
    FileListBox1->addItems(names);
}

// --- Steps -----------------------------------------------------------------------------------------

void TFrmDlImportMsg::btContinuaClick()
{
    const HourglassCursor hourglass;
    // With no button checked the index is -1, and max() turns it into 0, the first kind. The cast
    // relies on the radio buttons standing in the order of the enum's values.
    m_kind = static_cast<TImportSourceKind>(std::max(0, edTipoImporta->ItemIndex()));
    // A cancelled store dialog leaves the first step open, so this code can run again; clearing
    // the list and both vectors together keeps rows and indices matched.
    ListBoxFolders->clear();
    m_storeFolders.clear();
    m_outlookFolders.clear();
    // The caption is built in a local copy and set only near the end, so a return on the way
    // leaves the label unchanged and a second try does not append the store name twice. For
    // Outlook Express the pieces added are " di Outlook Express" and then " da cui importare".
    QString label = lblbSrcPath->text();
    switch (m_kind) {
    case TImportSourceKind::EmlFolder:
    case TImportSourceKind::Mbox:
        DirectoryListBox1->setVisible(true);
        FileListBox1->setVisible(true);
        lbSrcPath->setVisible(true);
        // For ".eml" files the whole folder is the source and the list is for looking only; for
        // mbox the user has to pick one file in it.
        FileListBox1->setEnabled(m_kind == TImportSourceKind::Mbox);
        edIncludiSubDir->setVisible(m_kind == TImportSourceKind::EmlFolder && m_view.SubFoldersAllowed);
        // Comes after m_kind is set and the lists are shown, since selecting the directory also
        // filters its files by kind.
        selectDirectory(m_startDirectory);
        if (m_kind == TImportSourceKind::Mbox)
            label = QStringLiteral("Selezionare il file");
        break;
    case TImportSourceKind::OutlookExpress: {
        label += QStringLiteral(" di Outlook Express");
        TFrmDlPathOExpress paths(this, m_chooser);
        // Cancelling here returns before any control has changed, so the user is still at the
        // first step and may choose another source.
        if (paths.exec() != QDialog::Accepted)
            return;
        m_storeFolder = paths.Path();
        AnsiString store = orv::text::toWin1252(m_storeFolder);
        orv::mail::TDbxIndex index;
        try {
            orv::mail::ReadDbxIndex(store, "FOLDERS.DBX", index);
        } catch (const EOrvanto& e) {
            // After an error the code carries on with whatever folders the index holds; if there
            // are none, the list is empty and btConferma is disabled further down.
            AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        }
        m_storeFolders = index.Folders;
        // One row per folder, in vector order, since btConfermaClick and runImport use the row
        // number as index. A folder "Posta" with 12 messages reads "Posta - 12 msg. presenti".
        for (const orv::mail::Toe5_FolderInfo& f : m_storeFolders)
            ListBoxFolders->addItem(orv::text::fromWin1252(f.Name + " - " + std::to_string(f.MessageCount) + " msg. presenti"));
        ListBoxFolders->setVisible(true);
        break;
    }
    case TImportSourceKind::Outlook: {
        label += QStringLiteral(" di Outlook");
        orv::mail::TPstOutlookSource* source = orv::mail::GetPstOutlookSource();
        if (!source)
            return;
        try {
            const HourglassCursor hourglass;
            const std::shared_ptr<TOutlookObject> root = source->RootFolder(this);
            const int count = root->FoldersCount();
            // Folder() counts from 1, so the loop runs from 1 to count inclusive; the folders
            // found under each top folder are gathered in the same vector.
            for (int i = 1; i <= count; ++i)
                GetOutlookFolders(true, m_outlookFolders, root->Folder(i));
        } catch (const EOrvanto& e) {
            AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        }
        for (const TOutlookFolder& f : m_outlookFolders)
            ListBoxFolders->addItem(orv::text::fromWin1252(f.Name + " - " + std::to_string(f.ItemCount) + " msg. presenti"));
        ListBoxFolders->setVisible(true);
        break;
    }
    }
    const bool folderList = m_kind == TImportSourceKind::OutlookExpress || m_kind == TImportSourceKind::Outlook;
    lblbSrcPath->setText(label + QStringLiteral(" da cui importare"));
    lblbSrcPath->setVisible(true);
    // The caption's buddy has to be the list that is actually visible, so it is chosen by kind.
    lblbSrcPath->setBuddy(folderList ? static_cast<QWidget*>(ListBoxFolders) : DirectoryListBox1);
    // From here the source kind is fixed: the group is disabled and btContinua disappears, so
    // m_kind and the filled lists cannot drift apart.
    edTipoImporta->setEnabled(false);
    btContinua->setVisible(false);
    btContinua->setDefault(false);
    btConferma->setVisible(true);
    // The default role moves along with the visible button, so Enter confirms the second step
    // instead of addressing the hidden button.
    btConferma->setDefault(true);
    // Just one of the two marking groups is shown. runImport looks at their visibility to decide
    // which marks to set.
    edRecvdSent->setVisible(!m_view.Outbox);
    edInElaborazione->setVisible(m_view.Outbox);
    if (folderList) {
        // An empty store list leaves nothing to confirm. Otherwise the first row is preselected,
        // so that currentRow() is a valid index from the start.
        btConferma->setEnabled(ListBoxFolders->count() > 0);
        if (ListBoxFolders->count() > 0)
            ListBoxFolders->setCurrentRow(0);
        ListBoxFolders->setFocus();
    } else {
        DirectoryListBox1->setFocus();
    }
}

void TFrmDlImportMsg::btConfermaClick()
{
    // The check box counts only while it is shown: for a kind or target without sub-folders it is
    // hidden, and its state must not reach the question or the run.
    const bool withSubFolders = edIncludiSubDir->isVisible() && edIncludiSubDir->isChecked();
    // The source is held in two forms: the Windows-1252 text serves the questions, while the
    // QString path goes to the run and keeps characters that code page cannot hold. The two store
    // kinds leave the path empty, because the run finds its folder by row.
    AnsiString source;
    QString sourcePath;
    switch (m_kind) {
    case TImportSourceKind::EmlFolder:
        sourcePath = selectedDirectory();
        source = orv::text::toWin1252(sourcePath);
        break;
    case TImportSourceKind::OutlookExpress:
        if (ListBoxFolders->currentRow() >= 0)
            source = m_storeFolders[static_cast<std::size_t>(ListBoxFolders->currentRow())].Name;
        break;
    case TImportSourceKind::Mbox:
        if (FileListBox1->currentItem()) {
            sourcePath = QDir(selectedDirectory()).filePath(FileListBox1->currentItem()->text());
            source = orv::text::toWin1252(sourcePath);
        }
        break;
    case TImportSourceKind::Outlook:
        if (ListBoxFolders->currentRow() >= 0)
            source = m_outlookFolders[static_cast<std::size_t>(ListBoxFolders->currentRow())].Name;
        break;
    }
    // An empty source means that no directory, file or row is selected; the dialog stays open so
    // the user can choose.
    if (source.empty()) {
        AppMessageBox(m_kind == TImportSourceKind::Mbox ? "Nessun file da importare selezionato."
                                                        : "Nessuna cartella da importare selezionata.",
                      MsgBoxFlags::Error, this);
        return;
    }
    AnsiString question = orv::mail::ImportConfirmText(source, m_targetPath, withSubFolders);
    if (m_kind == TImportSourceKind::Outlook)
        question += "\r\n\r\nATTENZIONE: se sono presenti in Outlook e-mail collegate a Lumaq si consiglia vivamente, "
                    "prima di procedere, di fare una copia completa, inclusi i documenti, degli archivi di Lumaq";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // Index 1 is "pronti per l'invio". Those messages go out at the next send, so an outbox target
    // asks a second time; with index 0 this test stops before showing the box.
    if (m_view.Outbox && edInElaborazione->ItemIndex() == 1 &&
        AppMessageBox("Importando i messaggi come già elaborati questi verranno spediti al prossimo \"Invia e "
                      "Ricevi\": accertarsi eventualmente che i campi mittente, destinatario e oggetto siano "
                      "correttamente compilati.\r\nProseguire comunque?",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // A stopped or failed run has already shown its message, so there is no summary and the dialog
    // stays at the second step.
    if (!runImport(sourcePath))
        return;

    if (m_counters.NoDate)
        AppMessageBox("Trovati uno o più messaggi con data nulla: sono stati impostati con la data e ora corrente.",
                      MsgBoxFlags::Warning, this);
    AnsiString summary = orv::mail::ImportSummaryText(m_counters, m_targetPath, withSubFolders);
    if (m_kind == TImportSourceKind::Outlook)
        summary += "\r\n\r\nATTENZIONE: se presente, ricordarsi di disinstallare da Outlook il plugin per collegare le "
                   "e-mail a Lumaq";
    AppMessageBox(summary, MsgBoxFlags::Information, this);
    // Closing comes after the summary, and the counters remain readable through Counters() and
    // Imported().
    accept();
}

bool TFrmDlImportMsg::runImport(const QString& sourcePath)
{
    orv::mail::TImportMarks marks;
    marks.Outbox = m_view.Outbox;
    // A mark is set only if its group is visible, otherwise it keeps its default. isVisible() is
    // also false for a child of a window that is not shown, so these marks need the dialog on
    // screen.
    if (edRecvdSent->isVisible())
        marks.RecvdSent = orv::mail::RecvdSentLetter(edRecvdSent->ItemIndex());
    if (edInElaborazione->isVisible())
        marks.InElaborazione = edInElaborazione->ItemIndex() == 0;

    // Both flags are set before the run starts, because its progress callback lets events in:
    // m_running makes reject() ask for a stop, and clearing m_stopAsked keeps an earlier stop from
    // ending this run at its first check.
    m_running = true;
    m_stopAsked = false;
    // Clicks are handled during the run as well, so the button is disabled to prevent a second run
    // from starting inside the first.
    btConferma->setEnabled(false);
    lbImportProgress->setVisible(true);
    orv::mail::TMsgImport run(m_conn, m_accounts, marks, [this](int index, int total) { ShowImportProgress(index, total); });
    bool done = false;
    try {
        // The cursor object lives inside the try block, so unwinding restores the cursor before
        // the handler opens its message box.
        const HourglassCursor hourglass;
        switch (m_kind) {
        case TImportSourceKind::EmlFolder:
            run.ImportEmlTree(m_folderID, toPath(sourcePath), edIncludiSubDir->isVisible() &&
                                                                            edIncludiSubDir->isChecked());
            break;
        case TImportSourceKind::OutlookExpress:
            run.ImportOutlookExpress(m_folderID, toPath(m_storeFolder),
                                     m_storeFolders[static_cast<std::size_t>(ListBoxFolders->currentRow())]);
            break;
        case TImportSourceKind::Mbox:
            run.ImportMbox(m_folderID, toPath(sourcePath));
            break;
        case TImportSourceKind::Outlook:
            importOutlook(run);
            break;
        }
        done = true;
    } catch (const EOrvanto& e) {
        // The counters are copied on failure too, since what was imported before the error or the
        // stop remains and Imported() must report it. A stop asked by the user arrives here as
        // well, as an EOrvanto with its own text.
        m_counters = run.counters();
        m_running = false;
        btConferma->setEnabled(true);
        lbImportProgress->setVisible(false);
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return false;
    }
    m_counters = run.counters();
    m_running = false;
    lbImportProgress->setVisible(false);
    return done;
}

void TFrmDlImportMsg::ShowImportProgress(int index, int total)
{
    lbImportProgress->setText(orv::text::fromWin1252(orv::mail::ImportProgressText(index, total)));
    // repaint() draws the label at once; the import occupies this thread, so an ordinary update
    // would wait for the event loop.
    lbImportProgress->repaint();
    orv::events::letEventsThrough();
    // The check has to follow letEventsThrough(), because that is where a click on "Annulla" is
    // handled and sets the flag. The exception leaves through the import code to the handler in
    // runImport.
    if (m_stopAsked)
        throw EOrvanto(orv::mail::ImportStoppedText());
}

void TFrmDlImportMsg::reject()
{
    // During a run, leaving means stopping it: the run ends after the current message.
    if (m_running) {
        // Only the flag is set, since runImport is still on the stack below this call; the base
        // reject() would close the dialog in the middle of its own run.
        m_stopAsked = true;
        return;
    }
    TFrmGenericDialog::reject();
}

// Runs inside runImport's try block, so an EOrvanto thrown here is shown there and leaves the
// dialog open.
void TFrmDlImportMsg::importOutlook(orv::mail::TMsgImport& run)
{
    orv::mail::TPstOutlookSource* source = orv::mail::GetPstOutlookSource();
    if (!source)
        throw EOrvanto(OutlookNonDisponibile);
    orv::mail::TCaseArchives archives;
    if (orv::services::ICaseFileLink* link = orv::services::appServices().CaseFileLink) {
        // Rejected archives are reported one by one but do not stop the import. Without the link
        // service the lists simply stay empty.
        link->GetArchiviList(archives.Paths, archives.DocFolders, archives.IDDBs, archives.RejIDDBs, archives.RejReasons);
        for (const AnsiString& reason : archives.RejReasons)
            AppMessageBox(reason, MsgBoxFlags::Error, this);
    }
    // The file stays open for the run only.
    struct Close {
        // The destructor logs off on every way out, exceptions included. It is declared before the
        // session and the folder, so the folder object is released first and the logoff comes
        // last.
        orv::mail::TPstOutlookSource& source;
        ~Close() { source.Logoff(); }
    } close{*source};
    orv::mail::TsxMAPI_Session& session = source->Session(this);
    // The folder is looked up by entry ID rather than by the name shown in the question, because
    // folders in different branches can share a name.
    const auto folder =
        session.GetFolderByEntryID(m_outlookFolders[static_cast<std::size_t>(ListBoxFolders->currentRow())].EntryID);
    // The first callback tries to relink each item to the archives and hands back the link ID and
    // an error text; the second shows an error and returns whether the user wants to go on. Both
    // use locals of this method, so they must not be kept after the call.
    run.ImportOutlook(
        m_folderID, *folder,
        [&](orv::mail::TsxMAPI_Message& item, AnsiString& linkID, AnsiString& errorText) {
            return orv::mail::RelinkOutlookItem(session, item.EntryID(), archives, errorText, linkID);
        },
        [this](const AnsiString& errorText) {
            AppMessageBox(errorText, MsgBoxFlags::Error, this);
            return AppMessageBox("Proseguire comunque?", MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
        });
}
