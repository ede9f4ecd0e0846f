#pragma once

#include "Accounts.h"
#include "IMsgEditor.h"
#include "BFSMsg.h"
#include "EditorCommands.h"
#include "EditorPrepare.h"
#include "EditorView.h"
#include "FormDHTMLEdAttach.h"
#include "FormDHTMLEdComplete.h"
#include "FormDHTMLEdInsert.h"
#include "FormDHTMLEdStore.h"
#include "FormGeneric.h"
#include "VLArrays.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QAction;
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
// two toolbars and the menus stand above the HTML body. A menu command is enabled only once its
// handler is connected (connectItem); one without a handler stays disabled. Its parts, each asking the window through
// the small interface it implements privately: the attachment panel (pnAttachment), the address
// help (AddressHelp), the commands that insert into the body (Inserts) and the store path (Store).
// Their menu commands go through the window's one guard (connectItem, runCommand).
class TFrmDHTMLEd : public TFrmGeneric,
                    private IEditorAttachHost,
                    private IAddressHelpHost,
                    private IEditorStoreHost,
                    private IEditorInsertHost {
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
    // How long the viewer waits for its HTML body before asking whether to stop and close, and
    // again after each No (10 s); tests shorten it.
    static std::chrono::milliseconds LoadQuestionInterval;

    // Shows the window modally and waits until it is closed; its modal result.
    int ShowModal();
    // Closes the window with a modal result (what the main window does with mrAbort at its end).
    void CloseWith(int result);
    // Whether closing now would ask to keep changes: an editable message changed since it was stored.
    [[nodiscard]] bool HasUnsavedChanges() const;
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
    TEditorAttachPanel* pnAttachment = nullptr;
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
    bool ExecEditorCommand(int command, int option = 0, const QVariant& input = {}) override;
    [[nodiscard]] int QueryEditorCommand(int command);
    // The control's selection or content changed.
    void DHTMLEdit1DisplayChanged();
    // The body's context menu at a point of the control.
    void DHTMLEdit1ShowContextMenu(QPoint point);
    // Undo, redo, cut, copy, paste and select all in the focused control.
    void EditCommandClick(orv::mail::TEditCommand command);
    void EditSelectAllClick();
    // The commands that put something into the body.
    TEditorInsertCommands* Inserts = nullptr;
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
    // Storing the message, "Salva con nome..." and "Stampa".
    TEditorStore* Store = nullptr;
    // Fills `msg` from the window; false when the user declines the charset question.
    bool CollectMessage(TBFSMsg& msg) override;
    void mnvcFileSendClick();
    void mnvcFileSendLaterClick();
    void mnvcFileSaveClick();

    // The texts of the subject in `charset` and in UTF-8.
    [[nodiscard]] AnsiString SubjectText(std::string_view charset) const;
    // Takes the checked charset into EditMsg.CharSet (empty for the system's own) and gives it.
    AnsiString CollectCharset();

    // --- Address completion and the recipient picker -------------------------------------------
    std::unique_ptr<TAddressCompletion> AddressHelp;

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
    void connectItem(QAction* item, std::function<void()> command) override;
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
    void showRemoteContent();
    void setFieldsReadOnly(bool readOnly);
    void showSearchButton(QWidget* row, bool shown);
    [[nodiscard]] TEditorMode mode() const;
    [[nodiscard]] bool readOnly() const { return EditMsg.ReadOnly; }
    [[nodiscard]] bool addressesReadOnly() const override { return readOnly(); }
    [[nodiscard]] bool htmlChecked() const override;
    [[nodiscard]] bool bodyLoaded() const override { return DocumentLoaded; }
    [[nodiscard]] QWidget* rowOf(QWidget* field) const;
    // Enables an item only when its command is connected: the others stay disabled.
    void enableItem(QAction* item, bool enabled) override;
    TBFSMsg& editedMsg() override { return EditMsg; }
    [[nodiscard]] TBFSMsg storedRecordForAttachments() const override;
    void postCloseReport();
    // FormCloseQuery with the modal result OK: the checks before a message is sent or stored.
    bool closeToStore();
    // Whether the row's address field passes; otherwise says why, shows the row and focuses it.
    bool checkAddressRow(std::size_t row, QWidget* field, const QString& text, const char* caption, bool internal,
                         const TArAccountInterni& internalAddresses);
    void showRow(std::size_t row);
    [[nodiscard]] TEditorStoreContext storeContext() const override;
    orv::htmledit::HtmlEditControl& bodyControl() override { return *DHTMLEdit1; }
    orv::htmledit::HtmlEditControl* makeHiddenControl() override;
    void wireSendSave();

    QPointer<QWidget> m_owner;
    TEditorView m_view;
    std::unique_ptr<TIdMessage> m_sourceIdMsg;
    std::unique_ptr<TIdMessage> m_scratchIdMsg;
    bool m_comboUpdate = false;
    bool m_closing = false;
    bool m_closeAfterWait = false;
    bool m_reported = false;
    bool m_formatBarEnabled = true;
    int m_designHeight = 0;
    int m_designWidth = 0;
    QActionGroup* m_charsetGroup = nullptr;
};
