/*
 * Imports fax TIFF files into a mail folder, either from a disk folder or from one chosen file.
 * The radio choice sets the layout: the folder way shows a directory tree with its files, the
 * other hides them and opens a file dialog on continue. Continue finds the source, asks for
 * confirmation, runs TFaxImport in the same thread and shows its counters. The kind of the
 * destination folder, read once at creation, decides the proposed received or sent choice, whether
 * subfolders are offered, and how the faxes are marked.
 */
#include "FormDlImportFax.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXRadioGroup.h"
#include "DirectoryTree.h"
#include "EventWait.h"
#include "Folders.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ScreenFit.h"
#include "TextQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

using orv::mail::ui::toPath;

// Returns an empty string when the user cancels. Qt matches the patterns inside the parentheses,
// and both letter cases are listed because file names can be case-sensitive.
QString chooseTiffFile(QWidget* owner)
{
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Selezionare il file da cui importare"), DocumentsFolder(),
                                        QStringLiteral("*.tiff; *.tif (*.tiff *.tif *.TIFF *.TIF)"));
}

// What a run changed on the window, put back however the run ends.
class RunState {
public:
    // The buttons are disabled because ShowFaxImportProgress lets events through, and a second
    // click on continue would otherwise start another import inside this one.
    explicit RunState(TFrmDlImportFax* w) : m_w(w)
    {
        m_w->lbImportProgress->setVisible(true);
        m_w->btContinua->setEnabled(false);
        m_w->btAnnulla->setEnabled(false);
    }
    ~RunState()
    {
        m_w->lbImportProgress->setVisible(false);
        m_w->btContinua->setEnabled(true);
        m_w->btAnnulla->setEnabled(true);
    }
    // A copy would put the window back when it is destroyed, while the run is still going.
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

private:
    TFrmDlImportFax* m_w;
    HourglassCursor m_hourglass;
};

} // namespace

// The file dialog is held in m_chooser as a replaceable function, and the tree starts at the home
// directory until SetStartDirectory changes it.
TFrmDlImportFax::TFrmDlImportFax(std::int32_t folderID, QWidget* AOwner, TArAccount accounts,
                                 const AnsiString& targetPath, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_folderID(folderID), m_accounts(std::move(accounts)), m_targetPath(targetPath),
      m_conn(conn), m_startDirectory(QDir::homePath()), m_chooser(chooseTiffFile)
{
    setObjectName(QStringLiteral("FrmDlImportFax"));
    setWindowTitle(QStringLiteral("Importazione fax"));

    edTipoImporta = new TBXRadioGroup(QStringLiteral(" Importa da "),
                                      {QStringLiteral("cartella del disco contenente files *.t&iff"),
                                       QStringLiteral("singolo file &tiff")},
                                      this);
    edTipoImporta->setObjectName(QStringLiteral("edTipoImporta"));
    // Selected before the signals are connected, so the click handler does not run on a half-built
    // form. FormCreate calls it once everything is in place.
    edTipoImporta->SetItemIndex(0);
    // The shared helper creates these controls, and the members below are further pointers to the
    // same widgets.
    const orv::mail::ui::TImportControls controls =
        orv::mail::ui::NewImportControls(this, QStringLiteral("Selezionare la cartella da cui importare"));
    lblbSrcPath = controls.sourceCaption;
    DirectoryListBox1 = controls.picker.tree;
    FileListBox1 = controls.picker.files;
    lbSrcPath = controls.picker.path;
    // The list shows what the folder holds and is not for choosing, as the import takes the folder
    // as a whole.
    FileListBox1->setEnabled(false);
    edIncludiSubDir = controls.subFolders;
    edRecvdSent = controls.recvdSent;
    lblbDestPath = controls.destinationCaption;
    lbDestPath = controls.destination;
    lbImportProgress = controls.progress;
    btContinua = controls.continua;
    btConferma = controls.conferma;
    btConferma->setVisible(false);
    btAnnulla = controls.annulla;

    // On a small screen the choices scroll and the buttons stay in sight.
    auto* choices = m_choices = new QWidget(this);
    choices->setObjectName(QStringLiteral("pnScelte"));
    auto* column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(edTipoImporta);
    column->addWidget(lblbSrcPath);
    column->addLayout(controls.lists, 1);
    column->addWidget(lbSrcPath);
    column->addWidget(edIncludiSubDir);
    column->addWidget(edRecvdSent);
    column->addLayout(controls.destinationRow);
    column->addWidget(lbImportProgress);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(orv::ui::scrollingPart(choices), 1);
    layout->addLayout(orv::ui::buttonRow({}, {btContinua, btConferma, btAnnulla}));

    orv::ui::tabOrder({edTipoImporta->Button(0), edTipoImporta->Button(1), DirectoryListBox1, FileListBox1,
                       edIncludiSubDir, edRecvdSent->Button(0), edRecvdSent->Button(1), edRecvdSent->Button(2),
                       btContinua, btConferma, btAnnulla});

    connect(btContinua, &QPushButton::clicked, this, [this] { btContinuaClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlImportFax::reject);
    connect(DirectoryListBox1, &QTreeWidget::currentItemChanged, this, [this] { refreshFiles(); });
    // One change toggles two buttons, the old one off and the new one on. Testing `on` makes the
    // handler run once per change.
    for (int i = 0; i < 2; ++i)
        connect(edTipoImporta->Button(i), &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                edTipoImportaClick();
        });
    FormCreate();
}

void TFrmDlImportFax::FormCreate()
{
    lbDestPath->setText(orv::text::fromWin1252(m_targetPath));
    std::int32_t parentID = 0;
    // The kind has to be known before edTipoImportaClick is called below, since that decides by it
    // whether to offer the subfolder box.
    m_kind = GetFolderKind(m_conn, m_folderID, parentID);
    edRecvdSent->SetItemIndex(orv::mail::DescribeImportTarget(m_kind).RecvdSentIndex);
    lbImportProgress->setVisible(false);
    edTipoImportaClick();
    // The folder is what the user chooses first; the kind above it is one Shift+Tab away.
    DirectoryListBox1->setFocus();
}

void TFrmDlImportFax::SetStartDirectory(const QString& directory)
{
    // The path is also remembered because edTipoImportaClick fills an empty tree from it.
    m_startDirectory = directory;
    orv::mail::ui::SelectDirectory(DirectoryListBox1, m_startDirectory);
    refreshFiles();
}

// Switches between the two layouts and fits the dialog's height to each. Going to the single file,
// a dialog 600 high whose size hint drops to 320 is fixed at 320, while one held to 300 by a short
// screen stays at 300. Going back restores the size remembered in m_folderSize.
void TFrmDlImportFax::edTipoImportaClick()
{
    // Everything except index 1 counts as the folder way, including no selection at all.
    const bool folderKind = edTipoImporta->ItemIndex() != 1;
    // Read before the controls are hidden, because hiding a focused widget moves the focus
    // elsewhere.
    const bool treeHadFocus = DirectoryListBox1->hasFocus() || edIncludiSubDir->hasFocus();
    // isHidden reports an explicit hide, whereas isVisible would also be false before the dialog
    // is first shown, when FormCreate calls this.
    const bool listsShown = !DirectoryListBox1->isHidden();
    // The size is taken only on the way out of the folder layout, while the lists still occupy
    // their space.
    if (listsShown && !folderKind)
        m_folderSize = size();
    for (QWidget* w : std::initializer_list<QWidget*>{lblbSrcPath, DirectoryListBox1, FileListBox1, lbSrcPath})
        w->setVisible(folderKind);
    edIncludiSubDir->setVisible(folderKind && orv::mail::DescribeImportTarget(m_kind).SubFoldersAllowed);
    // Without the lists the dialog closes up around what is left; with them it takes back its size.
    // The dialog's size is fixed once shown, so the new one is fixed in turn.
    // The choices' part asks for its new size at once, not on the events Qt posts for it.
    m_choices->layout()->activate();
    // Inside a scroll area the content's parent is the viewport and the viewport's parent is the
    // area itself, hence the two steps up.
    if (QWidget* part = m_choices->parentWidget() ? m_choices->parentWidget()->parentWidget() : nullptr)
        part->updateGeometry();
    if (layout())
        layout()->activate();
    // (never taller than it was: on a screen too short for it, it is smaller than it would like)
    if (!folderKind && listsShown)
        setFixedSize(width(), std::min(height(), sizeHint().height()));
    else if (folderKind && !listsShown && m_folderSize.isValid())
        setFixedSize(m_folderSize);
    // The focus stays on the choice rather than falling to whatever follows a hidden control.
    if (!folderKind && treeHadFocus)
        edTipoImporta->Button(1)->setFocus();
    // The tree is filled only while it is empty, so going to the single file and back keeps the
    // directory that the user had selected.
    if (folderKind && DirectoryListBox1->topLevelItemCount() == 0) {
        orv::mail::ui::SelectDirectory(DirectoryListBox1, m_startDirectory);
        refreshFiles();
    }
}

void TFrmDlImportFax::refreshFiles()
{
    FileListBox1->clear();
    // With nothing selected the path is empty, and both the list and the label end up blank.
    const QString directory = orv::mail::ui::SelectedDirectory(DirectoryListBox1);
    lbSrcPath->setText(directory);
    if (directory.isEmpty())
        return;
    // Lists only names with a fax extension.
    FileListBox1->addItems(orv::mail::ui::DirectoryFiles(
        directory, [](const QString& name) { return orv::mail::HasFaxExtension(toPath(name)); }));
}

void TFrmDlImportFax::btContinuaClick()
{
    const bool folderKind = edTipoImporta->ItemIndex() != 1;
    // A tick can remain on a hidden box, so the box must also be visible to count.
    const bool withSubFolders = folderKind && edIncludiSubDir->isVisible() && edIncludiSubDir->isChecked();
    QString source;
    if (folderKind) {
        source = orv::mail::ui::SelectedDirectory(DirectoryListBox1);
    } else {
        // The file dialog opens only now. Cancelling it returns to the form with the choices
        // intact.
        source = m_chooser(this);
        if (source.isEmpty())
            return;
    }
    // With no folder selected there is nothing to import, and the form closes as if cancelled.
    if (source.trimmed().isEmpty()) {
        reject();
        return;
    }
    // This converted form is for the texts on screen. The import gets its path from `source`, so
    // characters outside Windows-1252 do not alter the file that is opened.
    const AnsiString shown = orv::text::toWin1252(source);
    if (AppMessageBox(orv::mail::FaxImportConfirmText(shown, m_targetPath, withSubFolders), MsgBoxFlags::YesNo,
                      this) != MsgBoxAnswer::IDYES)
        return;

    // Declared outside the try block, so its counters can still be read after a failure.
    orv::mail::TFaxImport run(m_conn, m_accounts,
                              orv::mail::FaxImportMarks(m_kind, edRecvdSent->ItemIndex()),
                              [this](int index, int) { ShowFaxImportProgress(index); });
    try {
        // Lives inside the try block, so the buttons and cursor are back to normal before either
        // result box opens, also when an exception is on its way to the handler.
        const RunState state(this);
        if (folderKind)
            run.ImportFaxTree(m_folderID, toPath(source), withSubFolders);
        else
            run.ImportFaxFile(m_folderID, toPath(source));
    } catch (const EOrvanto& e) {
        // A file or the database failed: the run stops there, what it imported stays, and the
        // dialog stays open for another try.
        m_counters = run.counters();
        // The error is followed by the usual summary, so the user sees how far the import got
        // before it stopped.
        AppMessageBox(ShownErrorText(e) + "\r\n\r\n" +
                          orv::mail::FaxImportSummaryText(m_counters, m_targetPath, withSubFolders),
                      MsgBoxFlags::Error, this);
        return;
    }
    m_counters = run.counters();
    AppMessageBox(orv::mail::FaxImportSummaryText(m_counters, m_targetPath, withSubFolders),
                  MsgBoxFlags::Information, this);
    // Reached whenever the run ends without an error, whatever the counters say.
    accept();
}

void TFrmDlImportFax::ShowFaxImportProgress(int index)
{
    lbImportProgress->setText(orv::text::fromWin1252(orv::mail::ImportProgressText(index, -1)));
    // Painted at once, then pending events are handled, so the window keeps responding between
    // files although the import occupies this thread.
    lbImportProgress->repaint();
    orv::events::letEventsThrough();
}
