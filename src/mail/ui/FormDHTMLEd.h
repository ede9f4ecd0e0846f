#pragma once

#include "Accounts.h"
#include "AppServices.h"
#include "BFSMsg.h"
#include "AddressCompletion.h"
#include "EditorCommands.h"
#include "ExtRubriche.h"
#include "EditorPrepare.h"
#include "EditorView.h"
#include "FileIcons.h"
#include "FormGeneric.h"
#include "GlobVar.h"
#include "MessageStore.h"
#include "OutgoingMail.h"
#include "ResultLists.h"
#include "VLArrays.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QAction;
class TBXPrintDialog;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QToolButton;
class TBXOVEdit;
class TBXTntEdit;
class TIdMessage;

namespace orv::htmledit {
class HtmlEditControl;
}

// The window in which e-mail is written, edited and read, and stored SMS are shown; it also edits
// the texts of message templates and of the automatic reply. The header rows, the attachment list,
// two toolbars and the menus stand above the HTML body. The commands of the menus are connected
// as their work arrives; until then they stay disabled.
class TFrmDHTMLEd : public TFrmGeneric {
    Q_OBJECT
public:
    // How the window ended: none yet, OK, cancel, abort (the main window ends).
    enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

    // `EditMsg` is copied; `SourceMsg` (may be null) is the caller's record of the stored message,
    // read and, for an opened message, updated in place (it must outlive creation). A window with
    // `OwnTaskbarButton` is a top-level window of its own; otherwise it is a dialog of `owner`.
    TFrmDHTMLEd(int Opened, std::int32_t IDCartella, const TBFSMsg& EditMsg, int TemplateMode,
                std::int32_t SourceIDMsg, TBFSMsg* SourceMsg, int EditKind, bool OwnTaskbarButton, QWidget* owner);
    ~TFrmDHTMLEd() override;

    // The HTML control the window builds; tests install a fake.
    static std::function<orv::htmledit::HtmlEditControl*(QWidget* parent)> MakeHtmlControl;

    // Shows the window modally and waits until it is closed; its modal result.
    int ShowModal();
    // Closes the window with a modal result (what the main window does with mrAbort at its end).
    void CloseWith(int result);
    // What the owner is told as the window closes (posted when modeless, returned when modal).
    [[nodiscard]] orv::services::TEditorCloseReport CloseReport() const;

    // The arguments and state the owner reads on the close report.
    int Opened = 0;
    std::int32_t IDCartella = 0;
    TBFSMsg EditMsg;
    int TemplateMode = 0;
    std::int32_t SourceIDMsg = 0;
    int EditKind = 0;
    bool OwnTaskbarButton = false;
    int ModalResult = mrNone;
    bool Modified = false;
    bool Initialised = false;
    bool DocumentLoaded = false;
    bool Aborted = false;
    bool Saved = false;
    AnsiString BackgroundImage;
    AnsiString SourceMailText;
    AnsiString LinkIDDB;
    AnsiString LinkIDPra;
    AnsiString LinkIDLQ;
    // The decoded message asked for a read receipt that cannot be refused.
    bool HardNotification = false;

    // Controls.
    orv::htmledit::HtmlEditControl* DHTMLEdit1 = nullptr;
    QWidget* pnData = nullptr;
    QLabel* lbData = nullptr;
    std::array<QWidget*, RowCount> pnRows{};
    QWidget* pnFrom = nullptr;
    QWidget* pnReplyTo = nullptr;
    QWidget* pnOrganization = nullptr;
    QWidget* pnTo = nullptr;
    QWidget* pnCc = nullptr;
    QWidget* pnBCc = nullptr;
    QWidget* pnSubject = nullptr;
    QLineEdit* edFrom = nullptr;
    QLineEdit* edReplyTo = nullptr;
    QLineEdit* edOrganization = nullptr;
    TBXOVEdit* edTo = nullptr;
    TBXOVEdit* edCc = nullptr;
    TBXOVEdit* edBCc = nullptr;
    TBXTntEdit* edSubject = nullptr;
    QPushButton* btReplyTo = nullptr;
    QPushButton* btTo = nullptr;
    QPushButton* btCc = nullptr;
    QPushButton* btBCc = nullptr;
    QWidget* pnAttachment = nullptr;
    QListWidget* lvAttach = nullptr;
    QSplitter* SplitterAttach = nullptr;
    QWidget* pnRemoteContent = nullptr;
    QPushButton* btRemoteContent = nullptr;
    QToolBar* MainToolBar = nullptr;
    QToolBar* DHTMLEdToolBar = nullptr;
    QComboBox* edFontNameBox = nullptr;
    QComboBox* edFontSizeBox = nullptr;
    QComboBox* edStylesBox = nullptr;
    QToolButton* BoldBtn = nullptr;
    QToolButton* ItalicBtn = nullptr;
    QToolButton* UnderlineBtn = nullptr;
    QToolButton* OrderListBtn = nullptr;
    QToolButton* UnorderListBtn = nullptr;
    QToolButton* OutdentBtn = nullptr;
    QToolButton* IndentBtn = nullptr;
    QToolButton* JustifyLeftBtn = nullptr;
    QToolButton* JustifyCenterBtn = nullptr;
    QToolButton* JustifyRightBtn = nullptr;

    // Menus and items.
    QMenu* mnFile = nullptr;
    QMenu* mnEdit = nullptr;
    QMenu* mnView = nullptr;
    QMenu* mnInsert = nullptr;
    QMenu* mnFormat = nullptr;
    QMenu* mnOptions = nullptr;
    QMenu* mnViewToolbars = nullptr;
    QMenu* mnViewFields = nullptr;
    QMenu* mnInsertVariable = nullptr;
    QMenu* mnFormatBackground = nullptr;
    QMenu* mnFormatCharset = nullptr;
    QMenu* mnOptionsPriority = nullptr;
    QAction* mnvcFileSend = nullptr;
    QAction* mnvcFileSendLater = nullptr;
    QAction* mnvcFileSave = nullptr;
    QAction* mnvcFileSaveAs = nullptr;
    QAction* mnvcFileSaveAttach = nullptr;
    QAction* mnvcFileSaveTemplate = nullptr;
    QAction* mnvcFilePrint = nullptr;
    QAction* mnvcFileExit = nullptr;
    QAction* mnvcEditUndo = nullptr;
    QAction* mnvcEditRedo = nullptr;
    QAction* mnvcEditCut = nullptr;
    QAction* mnvcEditCopy = nullptr;
    QAction* mnvcEditPaste = nullptr;
    QAction* mnvcEditSelectAll = nullptr;
    QAction* mnvcEditFind = nullptr;
    QAction* mnvcEditHyperlink = nullptr;
    QAction* mnvcEditAddVLine = nullptr;
    QAction* mnvcEditRemoveVLines = nullptr;
    QAction* mnvcViewStdButtons = nullptr;
    QAction* mnvcViewFormatBar = nullptr;
    std::array<QAction*, RowCount> mnvcViewFields{};
    QAction* mnvcViewRawEMail = nullptr;
    QAction* mnvcInsertAttachment = nullptr;
    QAction* mnvcInsertTextFile = nullptr;
    QAction* mnvcInsertTextHTML = nullptr;
    QAction* mnvcInsertImage = nullptr;
    QAction* mnvcInsertHLine = nullptr;
    QAction* mnvcFormatFont = nullptr;
    QAction* mnvcFormatParagraph = nullptr;
    QAction* mnvcFormatColor = nullptr;
    QAction* mnvcFormatBgColor = nullptr;
    QAction* mnvcFormatBgImage = nullptr;
    std::vector<QAction*> mnvcCharsets;
    QAction* mnvcFormatHTML = nullptr;
    QAction* mnvcFormatText = nullptr;
    QAction* mnvcFormatSplitMsg = nullptr;
    QAction* mnvcPriorityHigh = nullptr;
    QAction* mnvcPriorityNormal = nullptr;
    QAction* mnvcPriorityLow = nullptr;
    QAction* mnvcReadReceipt = nullptr;
    QAction* mnvcHardNotification = nullptr;
    QAction* btTBSend = nullptr;
    QAction* btTBSendLater = nullptr;
    QAction* btTBCut = nullptr;
    QAction* btTBCopy = nullptr;
    QAction* btTBPaste = nullptr;
    QAction* btTBUndo = nullptr;
    QAction* btTBRedo = nullptr;
    QAction* btTBFind = nullptr;
    QAction* btTBAttach = nullptr;

    // Events of the form.
    void FormShow();
    void DHTMLEdit1DocumentComplete();
    void DHTMLEditingEnter();
    void DHTMLEditingExit(QWidget* entered);
    void edSubjectChange();
    void edEditChange();
    void edEditKeyUp();
    void edEditMouseUp();
    void DHTMLEdit1onclick();
    // True when the key was used here (the document does not get it).
    bool DHTMLEdit1onkeydown(int key, Qt::KeyboardModifiers modifiers);
    void mnvcFileExitClick();
    void mnvcFileSaveTemplateClick();
    void mnvcViewFieldClick(std::size_t row);
    void mnvcViewToolbarClick(bool formatBar);
    void mnvcCharsetClick(std::size_t item);
    // Decides whether the window may close now (the template part; send and save add theirs).
    bool FormCloseQuery();
    // Brings the edit commands up to date for the focused control.
    void UpdateEditCommands();

    // Commands of the HTML control: nothing runs while a document loads or when the control reports
    // the command as not enabled. The status flags of a command.
    bool ExecEditorCommand(int command, int option = 0, const QVariant& input = {});
    [[nodiscard]] int QueryEditorCommand(int command);
    // The control's selection or content changed.
    void DHTMLEdit1DisplayChanged();
    // The body's context menu at a point of the control.
    void DHTMLEdit1ShowContextMenu(QPoint point);
    // Undo, redo, cut, copy, paste and select all in the focused control.
    void EditCommandClick(orv::mail::TEditCommand command);
    void EditSelectAllClick();
    void mnvcTemplateVarItemClick(std::size_t index);
    void mnvcEditHyperlinkClick();
    void mnvcEditAddVLineClick();
    void mnvcEditRemoveVLinesClick();
    void mnvcInsertTextFileClick();
    // The text of a file inserted at the selection (what "Testo da file" does after its dialog).
    void InsertTextFile(const std::filesystem::path& file);
    void mnvcInsertTextHTMLClick();
    // HTML typed by the user inserted at the selection, cleaned of scripts when asked.
    void InsertTextHTML(const AnsiString& html, bool removeScripts);
    void mnvcInsertHLineClick();
    void mnvcFormatParagraphClick();
    void mnvcFormatColorClick();
    void mnvcFormatBgColorClick();
    void mnvcFormatBgImageClick();
    // The background picture of the body (empty: none), recorded as an inserted file.
    void SetBackgroundImage(const AnsiString& path);
    // Asks and switches the body to HTML or plain text.
    void mnvcFormatTextFormatClick(bool html);
    void ApplyTextFormat(bool html, bool saveAsDefault);
    void mnvcFormatSplitMsgClick();
    void mnvcPriorityClick();
    void mnvcReadReceiptClick(bool hard);
    void mnvcViewRawEMailClick();
    void mnFileOpening();
    void mnEditOpening();

    // The body's context menu and the link it found (one text per process, copied by "Copia url").
    QMenu* PopupMenuDHTMLEd = nullptr;
    QAction* pmCut = nullptr;
    QAction* pmCopy = nullptr;
    QAction* pmCopyUrl = nullptr;
    QAction* pmPaste = nullptr;
    QAction* pmSelectAll = nullptr;
    QAction* pmFont = nullptr;
    QAction* pmParagraph = nullptr;
    QAction* pmOutdent = nullptr;
    QAction* pmIndent = nullptr;
    QAction* pmProperties = nullptr;
    static QString ContextUrl;

    // --- Sending and saving -------------------------------------------------------------------
    // How long closing to send waits for a document still loading (tests shorten it).
    static int LoadTimeoutMs;
    // The print dialog of "Stampa" for an SMS; tests answer it.
    static std::function<std::unique_ptr<TBXPrintDialog>(QWidget* owner)> MakePrintDialog;
    // Fills `msg` from the window; false when the user declines the charset question.
    bool CollectMessage(TBFSMsg& msg);
    // Collects and stores `msg` (a new one gets its ID); false when nothing was stored.
    bool SaveEditorMessage(TBFSMsg& msg);
    void mnvcFileSendClick();
    void mnvcFileSendLaterClick();
    void mnvcFileSaveClick();
    void mnvcFileSaveAsClick();
    // What "Salva con nome..." does once its dialog chose `file` with filter `filterIndex` (1-based).
    void SaveMessageAs(const std::filesystem::path& file, int filterIndex);
    void mnvcFilePrintClick();
    // The hidden control that lays out a printed e-mail (made on first use).
    orv::htmledit::HtmlEditControl* DHTMLEditPrint = nullptr;

    // The texts of the subject in `charset` and in UTF-8.
    [[nodiscard]] AnsiString SubjectText(std::string_view charset) const;
    // Takes the checked charset into EditMsg.CharSet (empty for the system's own) and gives it.
    AnsiString CollectCharset();

    // --- Attachments -------------------------------------------------------------------------
    // The files "Inserisci allegato" chose and the file an attachment is saved to (proposed name
    // in, empty when cancelled); tests answer them.
    static std::function<QStringList(QWidget* owner)> ChooseAttachFiles;
    static std::function<QString(QWidget* owner, const QString& proposed)> ChooseAttachSaveFile;
    // Appends a file from disk to the attachments and shows it.
    void AddAttachmentFile(const std::filesystem::path& path);
    void mnvcInsertAttachmentClick();
    // Brings the attachment list's pop-up menu up to date with the selection.
    void PopupMenuAttachPopup();
    void popmnAttachOpenClick();
    void popmnAttachSaveClick();
    void popmnAttachSaveAllClick();
    void popmnAttachEliminaClick();
    void lvAttachDblClick();
    // True when the key was used here.
    bool lvAttachKeyDown(int key);
    QMenu* PopupMenuAttach = nullptr;
    QAction* popmnAttachOpen = nullptr;
    QAction* popmnAttachSave = nullptr;
    QAction* popmnAttachSaveAll = nullptr;
    QAction* popmnAttachElimina = nullptr;

    // --- Address completion and the recipient picker -------------------------------------------
    // Completion runs in To, Cc and Bcc: on when a completion setting is and the message can be
    // changed.
    bool AutoComplete = false;
    QListWidget* cbTo = nullptr;
    QListWidget* cbCc = nullptr;
    QListWidget* cbCcn = nullptr;
    // A key in an address field: searches and shows the candidates; never uses the key.
    void edEditKeyPress(TBXOVEdit* field, orv::mail::TCompletionKey key);
    // Down in an address field with candidates moves into the list; true when the key was used.
    bool edEditKeyDown(TBXOVEdit* field, int key);
    // The candidate chosen in `list` becomes the end of its field's text.
    void edComboClick(QListWidget* list);
    // Enter, Escape, F4 and Up in a completion list; true when the key was used.
    bool edComboKeyDown(QListWidget* list, int key);
    // The recipient picker on the four header lists, with the tab of `field` (a field or its button).
    void btCercaInRubricheClick(QWidget* field);
    void actCercaInRubricheExecute();
    // The recipient lists the picker fills (Reply-To, To, Cc, Bcc).
    std::array<TArResultList, ResultListCount> ResultLists;

    // A command of this window: a page that does not answer in time is said and the window stays
    // open with its text; every other exception goes to the global handler. runCommand gives
    // false when the command failed.
    [[nodiscard]] std::function<void()> guardedCommand(std::function<void()> command);
    bool runCommand(const std::function<bool()>& command);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildContextMenu();
    void wireCommands();
    // Connects an item to its command and marks it connected (only such items are ever enabled).
    void connectItem(QAction* item, std::function<void()> command);
    void insertHtmlAtSelection(AnsiString html);
    [[nodiscard]] std::array<bool, orv::mail::LatchCount> pressedButtons() const;
    [[nodiscard]] std::array<QToolButton*, orv::mail::LatchCount> latchButtons() const;
    [[nodiscard]] std::array<QAction*, orv::mail::EditCommandCount> editItems() const;
    [[nodiscard]] std::array<QAction*, orv::mail::EditCommandCount> editButtons() const;
    void applyEditStates(const orv::mail::TEditStates& states);
    [[nodiscard]] std::optional<QColor> askColor(const QString& current);
    void buildToolbars();
    void buildBody();
    void wire();
    void FormCreate(TBFSMsg* SourceMsg);
    void FormDestroy();
    void applyView(const TEditorView& view);
    void loadBody();
    void placeCaret();
    void saveTempFile();
    void fillAttachList();
    void fillTemplateVars();
    void showRemoteContent();
    void setFieldsReadOnly(bool readOnly);
    void showSearchButton(QWidget* row, bool shown);
    [[nodiscard]] TEditorMode mode() const;
    [[nodiscard]] bool readOnly() const { return EditMsg.ReadOnly; }
    [[nodiscard]] bool htmlChecked() const;
    [[nodiscard]] QWidget* rowOf(QWidget* field) const;
    // Enables an item only when its command is connected: the others stay disabled.
    void enableItem(QAction* item, bool enabled);
    void postCloseReport();
    // FormCloseQuery with the modal result OK: the checks before a message is sent or stored.
    bool closeToStore();
    // Whether the row's address field passes; otherwise says why, shows the row and focuses it.
    bool checkAddressRow(std::size_t row, QWidget* field, const QString& text, const char* caption, bool internal,
                         const TArAccountInterni& internalAddresses);
    void showRow(std::size_t row);
    // Waits (pumping events) for the document; false after LoadTimeoutMs.
    bool waitDocumentLoaded();
    // A save found the stored message read-only or deleted: says so, and nothing more is saved here.
    void refuseSave(TMailRow state);
    [[nodiscard]] TOutgoingMailContext outgoingContext() const;
    void wireSendSave();
    void wireAttachments();
    void addAttachItem(const TAttachListEle& e);
    void buildCompletion();
    void dropCompletion();
    [[nodiscard]] QListWidget* completionListOf(QObject* field) const;
    [[nodiscard]] TBXOVEdit* fieldOfList(QListWidget* list) const;
    void closeCompletion(QListWidget* list);
    [[nodiscard]] std::vector<int> selectedAttachments() const;
    void showAttachPanel();
    // The record an attachment of a stored message is read from.
    [[nodiscard]] TBFSMsg storedRecordForAttachments() const;
    TArExtRub m_completionBooks;
    class TCompletionFilter;
    TCompletionFilter* m_completionFilter = nullptr;

    QPointer<QWidget> m_owner;
    TEditorView m_view;
    std::unique_ptr<TIdMessage> m_sourceIdMsg;
    std::unique_ptr<TIdMessage> m_scratchIdMsg;
    // The message last built for storing; its files stay while the window lives.
    std::unique_ptr<TIdMessage> m_outIdMsg;
    TImageList m_iconList;
    TVLArrayString m_iconCache;
    int m_fixedIcons = 0;
    TArGlobVar m_templateVars;
    bool m_comboUpdate = false;
    bool m_closing = false;
    bool m_closeAfterWait = false;
    bool m_reported = false;
    bool m_formatBarEnabled = true;
    int m_designHeight = 0;
    int m_designWidth = 0;
    QActionGroup* m_charsetGroup = nullptr;
};
