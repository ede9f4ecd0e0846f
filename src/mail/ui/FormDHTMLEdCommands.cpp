// The commands of the e-mail editor's menus, toolbars and context menu.

#include "FormDHTMLEd.h"

#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "EditorHtml.h"
#include "FileHelpers.h"
#include "FormBgImmagine.h"
#include "FormChangeTextFormat.h"
#include "FormDlParagraph.h"
#include "FormViewRawEMail.h"
#include "HourglassCursor.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditCommands.h"
#include "HtmlEditControl.h"
#include "HtmlHelpers.h"
#include "LocalSettings.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "TextQt.h"
#include "BXDialogs.h"
#include "BXRadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using orv::text::fromWin1252;
using orv::text::toWin1252;
namespace he = orv::htmledit;
namespace om = orv::mail;

// The link under the last right-click, written by DHTMLEdit1ShowContextMenu and copied by
// pmCopyUrl. Being static, it is shared by all editor windows, and each opening of the context
// menu replaces it.
QString TFrmDHTMLEd::ContextUrl;

namespace {

// Slot i must belong to the same button as slot i of latchButtons: wiring, status queries and
// pressed states all pair the two arrays by index alone.
constexpr std::array<int, om::LatchCount> LatchCommandIds{he::cmdBold,      he::cmdItalic,      he::cmdUnderline,
                                                          he::cmdOrderList, he::cmdUnorderList, he::cmdJustifyLeft,
                                                          he::cmdJustifyCenter, he::cmdJustifyRight};
// Indexed by om::TEditCommand, and in the same order as editItems and editButtons.
constexpr std::array<int, om::EditCommandCount> EditCommandIds{he::cmdUndo, he::cmdRedo, he::cmdCut, he::cmdCopy,
                                                               he::cmdPaste};

// The document group's commands say "enabled" with flag 2.
bool isDocumentCommand(int command)
{
    return command == he::docFontName || command == he::docFontSize || command == he::docBlockFormats ||
           command == he::docBlockFormat;
}

} // namespace

// --- The control's commands ----------------------------------------------------------------------

int TFrmDHTMLEd::QueryEditorCommand(int command) { return DHTMLEdit1->queryStatus(command); }

// The gate for commands sent to the body: it runs one only when the document is loaded and reports
// it as enabled. False means not loaded, disabled or refused by the control; EditCommandClick uses
// the result to decide whether the message has changed.
bool TFrmDHTMLEd::ExecEditorCommand(int command, int option, const QVariant& input)
{
    if (!DocumentLoaded)
        return false;
    const int status = QueryEditorCommand(command);
    // Two status conventions meet here. For a document command only flag 2 counts, so 3 is enabled
    // and 1 is not; the others are judged by StatusEnabled.
    const bool enabled = isDocumentCommand(command) ? (status & 2) != 0 : om::StatusEnabled(status);
    if (!enabled)
        return false;
    return DHTMLEdit1->exec(command, option, input);
}

// The order follows LatchCommandIds: OrderListBtn is slot 3, as cmdOrderList is. A button added to
// or moved in one list must be treated alike in the other.
std::array<QToolButton*, om::LatchCount> TFrmDHTMLEd::latchButtons() const
{
    return {BoldBtn, ItalicBtn, UnderlineBtn, OrderListBtn, UnorderListBtn, JustifyLeftBtn, JustifyCenterBtn,
            JustifyRightBtn};
}

// A snapshot of the check marks, which are kept current by DHTMLEdit1DisplayChanged; the page
// itself is not asked.
std::array<bool, om::LatchCount> TFrmDHTMLEd::pressedButtons() const
{
    std::array<bool, om::LatchCount> pressed{};
    const auto buttons = latchButtons();
    for (std::size_t i = 0; i < om::LatchCount; ++i)
        pressed[i] = buttons[i]->isChecked();
    return pressed;
}

// Undo, redo, cut, copy, paste: the order of om::TEditCommand, on which the cast in wireCommands
// depends.
std::array<QAction*, om::EditCommandCount> TFrmDHTMLEd::editItems() const
{
    return {mnvcEditUndo, mnvcEditRedo, mnvcEditCut, mnvcEditCopy, mnvcEditPaste};
}

std::array<QAction*, om::EditCommandCount> TFrmDHTMLEd::editButtons() const
{
    return {btTBUndo, btTBRedo, btTBCut, btTBCopy, btTBPaste};
}

void TFrmDHTMLEd::applyEditStates(const om::TEditStates& states)
{
    const auto items = editItems();
    const auto buttons = editButtons();
    // A state without a value means no opinion: the menu item and its toolbar twin stay as they
    // are. Both are set together so they cannot disagree.
    for (std::size_t i = 0; i < om::EditCommandCount; ++i)
        if (states[i]) {
            enableItem(items[i], *states[i]);
            enableItem(buttons[i], *states[i]);
        }
}

// --- Building and wiring -------------------------------------------------------------------------

void TFrmDHTMLEd::buildContextMenu()
{
    PopupMenuDHTMLEd = new QMenu(this);
    PopupMenuDHTMLEd->setObjectName(QStringLiteral("PopupMenuDHTMLEd"));
    const auto add = [this](const char* name, const QString& text) {
        auto* a = PopupMenuDHTMLEd->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    pmCut = add("pmCut", QStringLiteral("&Taglia"));
    pmCopy = add("pmCopy", QStringLiteral("&Copia"));
    pmCopyUrl = add("pmCopyUrl", QStringLiteral("Copia ur&l"));
    pmPaste = add("pmPaste", QStringLiteral("I&ncolla"));
    PopupMenuDHTMLEd->addSeparator();
    pmSelectAll = add("pmSelectAll", QStringLiteral("Seleziona t&utto"));
    PopupMenuDHTMLEd->addSeparator();
    pmFont = add("pmFont", QStringLiteral("C&arattere"));
    pmParagraph = add("pmParagraph", QStringLiteral("&Paragrafo"));
    pmOutdent = add("pmOutdent", QStringLiteral("&Riduci rientro"));
    pmIndent = add("pmIndent", QStringLiteral("Aumenta r&ientro"));
    PopupMenuDHTMLEd->addSeparator();
    pmProperties = add("pmProperties", QStringLiteral("Pr&oprietà"));
}

void TFrmDHTMLEd::wireCommands()
{
    // Must come first: the connections at the end of this method use the pm actions that it
    // creates.
    buildContextMenu();
    const auto on = [this](QAction* a, std::function<void()> f) { connectItem(a, std::move(f)); };
    const auto items = editItems();
    const auto buttons = editButtons();
    // The loop index becomes the command, and the menu item and toolbar button of a slot share it.
    // It is captured by value because the handlers outlive the loop.
    for (std::size_t i = 0; i < om::EditCommandCount; ++i) {
        const auto command = static_cast<om::TEditCommand>(i);
        on(items[i], [this, command] { EditCommandClick(command); });
        on(buttons[i], [this, command] { EditCommandClick(command); });
    }
    on(mnvcEditSelectAll, [this] { EditSelectAllClick(); });
    on(mnvcEditFind, [this] { ExecEditorCommand(he::cmdFind, he::execPrompt); });
    on(btTBFind, [this] { ExecEditorCommand(he::cmdFind, he::execPrompt); });
    on(mnvcEditHyperlink, [this] { Inserts->mnvcEditHyperlinkClick(); });
    on(mnvcEditAddVLine, [this] { Inserts->mnvcEditAddVLineClick(); });
    on(mnvcEditRemoveVLines, [this] { Inserts->mnvcEditRemoveVLinesClick(); });
    on(mnvcViewRawEMail, [this] { mnvcViewRawEMailClick(); });
    on(mnvcInsertTextFile, [this] { Inserts->mnvcInsertTextFileClick(); });
    on(mnvcInsertTextHTML, [this] { Inserts->mnvcInsertTextHTMLClick(); });
    on(mnvcInsertImage, [this] { ExecEditorCommand(he::cmdImage, he::execPrompt); });
    on(mnvcInsertHLine, [this] { Inserts->mnvcInsertHLineClick(); });
    on(mnvcFormatFont, [this] { ExecEditorCommand(he::cmdFont, he::execPrompt); });
    on(mnvcFormatParagraph, [this] { mnvcFormatParagraphClick(); });
    on(mnvcFormatColor, [this] { mnvcFormatColorClick(); });
    on(mnvcFormatBgColor, [this] { mnvcFormatBgColorClick(); });
    on(mnvcFormatBgImage, [this] { mnvcFormatBgImageClick(); });
    on(mnvcFormatHTML, [this] { mnvcFormatTextFormatClick(true); });
    on(mnvcFormatText, [this] { mnvcFormatTextFormatClick(false); });
    on(mnvcFormatSplitMsg, [this] { mnvcFormatSplitMsgClick(); });
    // The insert commands edit the body from their own object, so their signal is what marks the
    // message as modified.
    connect(Inserts, &TEditorInsertCommands::changed, this, [this] { Modified = true; });
    // One handler serves the three items; it reads the check marks to learn which was chosen.
    for (QAction* a : {mnvcPriorityHigh, mnvcPriorityNormal, mnvcPriorityLow})
        on(a, [this] { mnvcPriorityClick(); });
    on(mnvcReadReceipt, [this] { mnvcReadReceiptClick(false); });
    on(mnvcHardNotification, [this] { mnvcReadReceiptClick(true); });

    // The speed buttons run their command without asking.
    const auto latch = latchButtons();
    for (std::size_t i = 0; i < om::LatchCount; ++i) {
        const int command = LatchCommandIds[i];
        connect(latch[i], &QToolButton::clicked, this, guardedCommand([this, command] {
                    ExecEditorCommand(command, he::execDontPrompt);
                }));
        latch[i]->setEnabled(true);
    }
    // Indent and outdent are single steps with no pressed state, so they stay out of the latch
    // arrays and are wired here.
    for (const auto& [button, command] : {std::pair{OutdentBtn, he::cmdOutdent}, std::pair{IndentBtn, he::cmdIndent}}) {
        connect(button, &QToolButton::clicked, this, guardedCommand([this, command] {
                    ExecEditorCommand(command, he::execDontPrompt);
                }));
        button->setEnabled(true);
    }
    // The combos answer the user only: the window mutes them while it sets them itself.
    connect(edFontNameBox, &QComboBox::activated, this, guardedCommand([this] {
                if (!m_comboUpdate)
                    ExecEditorCommand(he::docFontName, he::execDontPrompt, edFontNameBox->currentText());
            }));
    // The document counts font sizes from 1 and the combo from 0: the third entry, index 2, is
    // sent as size 3.
    connect(edFontSizeBox, &QComboBox::activated, this, guardedCommand([this] {
                if (!m_comboUpdate)
                    ExecEditorCommand(he::docFontSize, he::execDontPrompt, edFontSizeBox->currentIndex() + 1);
            }));
    // The style is sent by its shown name, which is the text the document itself supplied when
    // DHTMLEdit1DisplayChanged filled the combo.
    connect(edStylesBox, &QComboBox::activated, this, guardedCommand([this] {
                if (!m_comboUpdate)
                    ExecEditorCommand(he::docBlockFormat, he::execDontPrompt, edStylesBox->currentText());
            }));
    for (QComboBox* box : {edFontNameBox, edFontSizeBox, edStylesBox})
        box->setEnabled(true);

    connect(DHTMLEdit1, &he::HtmlEditControl::displayChanged, this, guardedCommand([this] {
                DHTMLEdit1DisplayChanged();
            }));
    // This handler needs the point of the click, so it calls runCommand itself. The inner lambda
    // holds the point by reference and must therefore have run before runCommand returns.
    connect(DHTMLEdit1, &he::HtmlEditControl::contextMenuRequested, this,
            [this](QPoint point) { runCommand([&] { DHTMLEdit1ShowContextMenu(point); return true; }); });
    // Items that depend on the selection are worked out as the menu opens, not on every change of
    // selection.
    connect(mnFile, &QMenu::aboutToShow, this, guardedCommand([this] { mnFileOpening(); }));
    connect(mnEdit, &QMenu::aboutToShow, this, guardedCommand([this] { mnEditOpening(); }));

    // The context menu leads to the same handlers as the main menu, but its items are enabled one
    // by one in DHTMLEdit1ShowContextMenu just before it shows.
    connect(pmCut, &QAction::triggered, this, guardedCommand([this] { EditCommandClick(om::EditCut); }));
    connect(pmCopy, &QAction::triggered, this, guardedCommand([this] { EditCommandClick(om::EditCopy); }));
    connect(pmPaste, &QAction::triggered, this, guardedCommand([this] { EditCommandClick(om::EditPaste); }));
    connect(pmSelectAll, &QAction::triggered, this, guardedCommand([this] { EditSelectAllClick(); }));
    connect(pmFont, &QAction::triggered, this,
            guardedCommand([this] { ExecEditorCommand(he::cmdFont, he::execPrompt); }));
    connect(pmParagraph, &QAction::triggered, this, guardedCommand([this] { mnvcFormatParagraphClick(); }));
    connect(pmOutdent, &QAction::triggered, this,
            guardedCommand([this] { ExecEditorCommand(he::cmdOutdent, he::execDontPrompt); }));
    connect(pmIndent, &QAction::triggered, this,
            guardedCommand([this] { ExecEditorCommand(he::cmdIndent, he::execDontPrompt); }));
    // The properties item runs the image command with its prompt, exactly as mnvcInsertImage does.
    connect(pmProperties, &QAction::triggered, this,
            guardedCommand([this] { ExecEditorCommand(he::cmdImage, he::execPrompt); }));
    // ContextUrl is read when the item is clicked, not when it is wired, so the link of the latest
    // right-click is the one copied.
    connect(pmCopyUrl, &QAction::triggered, this,
            guardedCommand([] { QApplication::clipboard()->setText(ContextUrl); }));
}

// --- Edit commands -------------------------------------------------------------------------------

void TFrmDHTMLEd::EditCommandClick(om::TEditCommand command)
{
    // The command goes to whatever has the focus: the body through its control, a header field
    // through its own Qt methods. With the focus elsewhere, the attachment list included, nothing
    // happens.
    QWidget* focused = QApplication::focusWidget();
    // The focus may sit on a child widget inside the control, so both cases count as the body.
    if (focused == DHTMLEdit1 || DHTMLEdit1->isAncestorOf(focused)) {
        if (command == om::EditRedo) {
            ExecEditorCommand(he::cmdRedo);
            return;
        }
        const bool ran = ExecEditorCommand(EditCommandIds[command]);
        // Cut and paste change the text even when the control does not report itself dirty, so
        // Modified is set here. Copy changes nothing and undo is left to the control's own flag.
        if (ran && (command == om::EditCut || command == om::EditPaste) && !readOnly() && !DHTMLEdit1->isDirty())
            Modified = true;
        return;
    }
    // rowOf keeps this to the line edits that belong to a header row; another line edit with the
    // focus is left alone.
    if (auto* line = qobject_cast<QLineEdit*>(focused); line && rowOf(line)) {
        switch (command) {
        case om::EditUndo: line->undo(); break;
        case om::EditCut: line->cut(); break;
        case om::EditCopy: line->copy(); break;
        case om::EditPaste: line->paste(); break;
        default: break;
        }
        // The command may have changed the selection and what can be undone, so the items are
        // refreshed at once.
        UpdateEditCommands();
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(focused); text && rowOf(text)) {
        switch (command) {
        case om::EditUndo: text->undo(); break;
        case om::EditCut: text->cut(); break;
        case om::EditCopy: text->copy(); break;
        case om::EditPaste: text->paste(); break;
        default: break;
        }
        UpdateEditCommands();
    }
}

void TFrmDHTMLEd::EditSelectAllClick()
{
    // Unlike the other edit commands, this one also works on the attachment list.
    QWidget* focused = QApplication::focusWidget();
    if (focused == DHTMLEdit1 || DHTMLEdit1->isAncestorOf(focused))
        ExecEditorCommand(he::cmdSelectAll);
    else if (auto* line = qobject_cast<QLineEdit*>(focused); line && rowOf(line))
        line->selectAll();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(focused); text && rowOf(text))
        text->selectAll();
    else if (focused == pnAttachment->lvAttach)
        pnAttachment->lvAttach->selectAll();
}

void TFrmDHTMLEd::UpdateEditCommands()
{
    QWidget* focused = QApplication::focusWidget();
    // Stays Other when the focus is on nothing known here, the case of no focused widget included.
    om::TFocusedControl kind = om::TFocusedControl::Other;
    bool canUndo = false;
    bool hasSelection = false;
    // For the body both flags stay false: its undo and selection states are asked of the control
    // in DHTMLEdit1DisplayChanged.
    if (focused && (focused == DHTMLEdit1 || DHTMLEdit1->isAncestorOf(focused))) {
        kind = om::TFocusedControl::Body;
    } else if (auto* line = qobject_cast<QLineEdit*>(focused); line && rowOf(line)) {
        kind = om::TFocusedControl::HeaderEdit;
        canUndo = line->isUndoAvailable();
        hasSelection = line->hasSelectedText();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(focused); text && rowOf(text)) {
        kind = om::TFocusedControl::HeaderEdit;
        canUndo = text->document()->isUndoAvailable();
        hasSelection = text->textCursor().hasSelection();
    } else if (focused == pnAttachment->lvAttach) {
        kind = om::TFocusedControl::AttachList;
    }
    // Without a result the items keep their present state.
    if (const auto states = om::EditCommandStates(kind, readOnly(), canUndo, hasSelection))
        applyEditStates(*states);
}

// --- The display -----------------------------------------------------------------------------------

void TFrmDHTMLEd::DHTMLEdit1DisplayChanged()
{
    // Besides the time before the first load, this covers ApplyTextFormat, which lowers the flag
    // while it replaces the text.
    if (!DocumentLoaded)
        return;
    // The method works in three steps: it gathers the state of window and page, lets
    // DescribeDisplayChange decide, then applies the answer. Keep new rules in the middle step and
    // only reading or setting widgets here.
    om::TDisplayInput in;
    in.ReadOnly = readOnly();
    in.FormatBarEnabled = m_formatBarEnabled;
    QWidget* focused = QApplication::focusWidget();
    in.BodyFocused = focused && (focused == DHTMLEdit1 || DHTMLEdit1->isAncestorOf(focused));
    in.HtmlChecked = htmlChecked();
    in.StylesEmpty = edStylesBox->count() == 0;
    in.TemplateMode = TemplateMode;
    in.FromEmpty = edFrom->text().isEmpty();
    in.FromShown = pnFrom->isVisible();
    in.ToEmpty = edTo->Text().isEmpty();
    in.ToShown = pnTo->isVisible();
    for (std::size_t i = 0; i < om::EditCommandCount; ++i)
        in.EditStatus[i] = QueryEditorCommand(EditCommandIds[i]);
    in.HyperlinkStatus = QueryEditorCommand(he::cmdHyperlink);
    for (std::size_t i = 0; i < om::LatchCount; ++i)
        in.LatchStatus[i] = QueryEditorCommand(LatchCommandIds[i]);
    // A command without flag 2 yields an invalid QVariant. The type checks below then fail and
    // leave the matching input field unset, so no value is made up.
    const auto documentValue = [this](int command) {
        return (QueryEditorCommand(command) & 2) ? DHTMLEdit1->queryValue(command) : QVariant();
    };
    // The font name and size are only asked for when the message can be edited; the block format
    // is read in either case.
    if (!readOnly()) {
        if (const QVariant name = documentValue(he::docFontName); name.typeId() == QMetaType::QString)
            in.FontName = toWin1252(name.toString());
        if (const QVariant size = documentValue(he::docFontSize); size.typeId() == QMetaType::Int)
            in.FontSize = size.toInt();
    }
    if (const QVariant style = documentValue(he::docBlockFormat); style.typeId() == QMetaType::QString)
        in.BlockFormat = toWin1252(style.toString());

    const om::TDisplayState out = om::DescribeDisplayChange(in);
    applyEditStates(out.Edit);
    if (out.Hyperlink)
        enableItem(mnvcEditHyperlink, *out.Hyperlink);
    const auto latch = latchButtons();
    // setChecked does not emit clicked, the signal the buttons are wired to, so showing a state
    // never runs its command. An empty entry leaves the button as it is.
    for (std::size_t i = 0; i < om::LatchCount; ++i)
        if (out.Pressed[i])
            latch[i]->setChecked(*out.Pressed[i]);
    // While this is set the three combo handlers do nothing, so values taken from the page are not
    // sent back to it as commands. It has to be cleared again before leaving, or the combos would
    // stop answering the user.
    m_comboUpdate = true;
    // Qt::MatchFixedString ignores case, so "arial" finds "Arial". A font that is not in the list
    // gives -1 and the combo keeps its entry.
    if (out.FontName)
        if (const int at = edFontNameBox->findText(fromWin1252(*out.FontName), Qt::MatchFixedString); at >= 0)
            edFontNameBox->setCurrentIndex(at);
    if (out.FontSizeIndex)
        edFontSizeBox->setCurrentIndex(*out.FontSizeIndex);
    // The styles must be added before the current one is looked up below; in an empty combo it
    // could not be found.
    if (out.FillStyles) {
        const QVariant names = DHTMLEdit1->queryValue(he::docBlockFormats);
        edStylesBox->addItems(names.toStringList());
    }
    if (out.Style)
        if (const int at = edStylesBox->findText(fromWin1252(*out.Style)); at >= 0)
            edStylesBox->setCurrentIndex(at);
    m_comboUpdate = false;
    // Done last, since moving the focus can change which control the edit states describe.
    if (out.Focus == om::TFirstFocus::From)
        edFrom->setFocus(Qt::OtherFocusReason);
    else if (out.Focus == om::TFirstFocus::To)
        edTo->setFocus(Qt::OtherFocusReason);
}

// --- Menus opening -----------------------------------------------------------------------------------

void TFrmDHTMLEd::mnFileOpening()
{
    // Saving attachments from this menu is for reading a message; a template never shows the item.
    const bool viewer = mode().Viewer() && TemplateMode == 0;
    mnvcFileSaveAttach->setVisible(viewer);
    if (viewer)
        enableItem(mnvcFileSaveAttach, pnAttachment->lvAttach->count() > 0
                                           && !pnAttachment->lvAttach->selectedItems().isEmpty());
}

void TFrmDHTMLEd::mnEditOpening()
{
    bool addLine = false;
    // The cheap tests come first, so the selection's HTML is fetched only from a loaded, editable
    // document with no control element selected. A blank selection leaves the item disabled.
    if (!readOnly() && DocumentLoaded && !DHTMLEdit1->controlElementSelected())
        addLine = !orv::chars::isBlankText(GetRangeHTML(*DHTMLEdit1, EditMsg.CharSet));
    enableItem(mnvcEditAddVLine, addLine);
    enableItem(mnvcEditRemoveVLines, !readOnly());
}

// --- Paragraph and colours -------------------------------------------------------------------------

void TFrmDHTMLEd::mnvcFormatParagraphClick()
{
    // The dialog starts from the buttons' state, and the same snapshot is passed to
    // ParagraphCommands along with the choice. Do not read the buttons again in between: the
    // commands are worked out against this starting point.
    const auto pressed = pressedButtons();
    const om::TParagraphChoice start = om::ParagraphFromButtons(pressed);
    TFrmDlParagraph dialog(this);
    dialog.edAlign->SetItemIndex(start.Align);
    dialog.edElenchi->SetItemIndex(start.List);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const om::TParagraphChoice chosen{dialog.edAlign->ItemIndex(), dialog.edElenchi->ItemIndex()};
    for (const om::TLatchButton button : om::ParagraphCommands(chosen, pressed))
        ExecEditorCommand(LatchCommandIds[button], he::execDontPrompt);
}

std::optional<QColor> TFrmDHTMLEd::askColor(const QString& current)
{
    // Returns no value when the user cancels, which callers must keep apart from black, a valid
    // choice.
    TBXColorDialog dialog(this);
    // If the page's colour text cannot be turned into a hex value, the dialog opens with its own
    // initial colour.
    if (const auto hex = om::ColorOfPage(toWin1252(current)))
        dialog.Color = QColor(QStringLiteral("#") + fromWin1252(*hex));
    if (!dialog.Execute())
        return std::nullopt;
    return dialog.Color;
}

void TFrmDHTMLEd::mnvcFormatColorClick()
{
    const QVariant current = DocumentLoaded ? DHTMLEdit1->queryValue(he::cmdGetForeColor) : QVariant();
    // QColor::name gives "#ff8000"; the command is sent "FF8000", without the mark and in
    // capitals.
    if (const auto color = askColor(current.toString()))
        ExecEditorCommand(he::cmdSetForeColor, he::execDontPrompt, color->name().mid(1).toUpper());
}

void TFrmDHTMLEd::mnvcFormatBgColorClick()
{
    if (!DocumentLoaded)
        return;
    if (const auto color = askColor(DHTMLEdit1->backgroundColor())) {
        // This goes straight to the control and not through ExecEditorCommand, so the method
        // checks DocumentLoaded itself and sets Modified by hand.
        DHTMLEdit1->setBackgroundColor(color->name().mid(1).toUpper());
        Modified = true;
    }
}

void TFrmDHTMLEd::mnvcFormatBgImageClick()
{
    TFrmBgImmagine dialog(this);
    dialog.edFileName->setText(fromWin1252(BackgroundImage));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An emptied or all-blank field gives an empty path, which removes the background image.
    SetBackgroundImage(orv::chars::trim(toWin1252(dialog.edFileName->text())));
}

void TFrmDHTMLEd::SetBackgroundImage(const AnsiString& path)
{
    // The plain path is kept for showing in the dialog next time, while the page is given it as a
    // file URL.
    BackgroundImage = path;
    // The image is also registered with the control as an inserted file; with an empty path there
    // is none, and the body's background is just cleared.
    if (!path.empty())
        DHTMLEdit1->addInsertedFile(std::filesystem::path(path));
    DHTMLEdit1->setBodyBackground(path.empty() ? QString() : fromWin1252(om::FileUrlOfPath(path)));
    Modified = true;
}

// --- Format, options --------------------------------------------------------------------------------

void TFrmDHTMLEd::mnvcFormatTextFormatClick(bool html)
{
    // The item's own check mark follows the choice only when confirmed.
    (html ? mnvcFormatText : mnvcFormatHTML)->setChecked(true);
    TFrmChangeTextFormat dialog(this);
    if (html) {
        dialog.lbMsg1->setText(QStringLiteral("Si è scelto il testo del messaggio in formato HTML."));
        dialog.lbMsg2->setText(QString());
    } else {
        dialog.lbMsg1->setText(QStringLiteral("Si è scelto il testo del messaggio in formato normale."));
        dialog.lbMsg2->setText(
            QStringLiteral("In questo caso però si perderanno tutte le eventuali formattazioni presenti nel messaggio."));
    }
    // A template's format must not become the user's default: the box is hidden and also
    // unchecked, because its state is still read after the dialog closes.
    if (TemplateMode != 0) {
        dialog.edSaveAsDefault->setChecked(false);
        dialog.edSaveAsDefault->setVisible(false);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    ApplyTextFormat(html, dialog.edSaveAsDefault->isChecked());
}

void TFrmDHTMLEd::ApplyTextFormat(bool html, bool saveAsDefault)
{
    (html ? mnvcFormatHTML : mnvcFormatText)->setChecked(true);
    // The items for formatting and vertical lines make sense only in HTML, so they follow the
    // format from here on, before the text itself is converted below.
    mnvcEditAddVLine->setVisible(html);
    mnvcEditRemoveVLines->setVisible(html);
    // Plain text only hides the bar: its check mark is the HTML layout's, kept for the next window.
    mnvcViewFormatBar->setVisible(html);
    if (html)
        mnvcViewFormatBar->setChecked(true);
    for (QAction* a : {mnvcInsertTextHTML, mnvcInsertImage, mnvcInsertHLine, mnvcFormatFont, mnvcFormatParagraph,
                       mnvcFormatColor, mnvcFormatBgColor, mnvcFormatBgImage})
        enableItem(a, html);
    mnFormatBackground->setEnabled(html);
    DHTMLEdToolBar->setVisible(html);
    if (saveAsDefault) {
        // The setting in memory serves this run and the ini file the next one, so the two are
        // written together: "H" for HTML, "T" for plain text.
        ParametriLocali.EmailTextFormatPlain = !html;
        LocalIniFile().WriteString(TLocalIniFile::SectionParametri, "EmailTextFormat", html ? "H" : "T");
    }
    // Read before the text is replaced below: the new content may no longer count as dirty, and
    // the user's edits so far would go unnoticed.
    if (DHTMLEdit1->isDirty())
        Modified = true;
    // Either way every formatting goes: the text is shown again in the plain-text font, a quote's
    // lines after their "> " marks.
    const AnsiString text = GetBodyAsPlainText(*DHTMLEdit1, EditMsg.CharSet);
    // With the flag down, display changes raised during the replacement are ignored and
    // ExecEditorCommand refuses to run. The text has to be taken from the page before this point.
    DocumentLoaded = false;
    SetPlainTextAsHTML(*DHTMLEdit1, text, EditMsg.CharSet);
    DocumentLoaded = true;
}

void TFrmDHTMLEd::mnvcFormatSplitMsgClick()
{
    // The field is the source and the check mark follows it, so the two agree whatever the item
    // did to its own mark when clicked.
    EditMsg.SplitMsg = !EditMsg.SplitMsg;
    mnvcFormatSplitMsg->setChecked(EditMsg.SplitMsg);
    Modified = true;
    // The notice appears only when the option is switched on.
    if (EditMsg.SplitMsg)
        AppMessageBox("Nel caso fallisca l'invio ad uno o più destinatari questi rimarranno presenti nel campo \"A\" "
                      "del messaggio contenuto nella cartella \"In uscita\".",
                      MsgBoxFlags::Warning, this);
}

void TFrmDHTMLEd::mnvcPriorityClick()
{
    // The group checked the item: 'A' high, 'B' low, blank normal.
    EditMsg.Priority = mnvcPriorityHigh->isChecked() ? "A" : mnvcPriorityLow->isChecked() ? "B" : "";
    Modified = true;
}

void TFrmDHTMLEd::mnvcReadReceiptClick(bool hard)
{
    QAction* item = hard ? mnvcHardNotification : mnvcReadReceipt;
    QAction* other = hard ? mnvcReadReceipt : mnvcHardNotification;
    const bool on = item->isChecked();
    // The two kinds of receipt exclude each other: checking one clears the other, while unchecking
    // leaves the other alone.
    if (on)
        other->setChecked(false);
    // Both items write the same field, so it holds "C" when the clicked one is now on and is blank
    // otherwise.
    EditMsg.ConfermaLettura = on ? "C" : "";
    Modified = true;
    if (hard && on)
        AppMessageBox("ATTENZIONE:\r\nquesta impostazione è valida solo se i destinatari sono account interni a " +
                          orv::app::applicationTitle(),
                      MsgBoxFlags::Warning, this);
}

// --- Raw view, context menu ---------------------------------------------------------------------------

void TFrmDHTMLEd::mnvcViewRawEMailClick()
{
    AnsiString source;
    // An id below 1 means there is no stored message to read, so the source held in the record is
    // shown. Otherwise the text is fetched from the database.
    if (SourceIDMsg < 1) {
        source = EditMsg.Msg;
    } else {
        // The block ends the hourglass once the text is read, before the viewer opens.
        HourglassCursor hourglass;
        source = ReadMailText(SharedMySQLClient(), SourceIDMsg);
    }
    // Nothing comes back from the viewer: it is shown and left to the user.
    auto* raw = new TFrmViewRawEMail(source, this, TFrmViewRawEMail::TTaskbar::AppWindow);
    // The pointer is not kept: the viewer deletes itself when closed.
    raw->setAttribute(Qt::WA_DeleteOnClose);
    // If the editor goes first, the viewer is deleted after it. Qt drops this connection when the
    // viewer is already gone, so neither order touches a dead object.
    connect(this, &QObject::destroyed, raw, &QObject::deleteLater);
    raw->OpenModal();
}

void TFrmDHTMLEd::DHTMLEdit1ShowContextMenu(QPoint point)
{
    om::TContextMenuInput in;
    in.CutStatus = QueryEditorCommand(he::cmdCut);
    in.CopyStatus = QueryEditorCommand(he::cmdCopy);
    in.PasteStatus = QueryEditorCommand(he::cmdPaste);
    // These three repeat the enabled state of their main menu items, so a rule set there, such as
    // no fonts in plain text, holds here as well.
    in.SelectAllItem = mnvcEditSelectAll->isEnabled();
    in.FontItem = mnvcFormatFont->isEnabled();
    in.ParagraphItem = mnvcFormatParagraph->isEnabled();
    in.Editable = !readOnly();
    // The format bar flag alone is not enough: in a message being read the formatting items must
    // stay off.
    in.FormatBarEnabled = m_formatBarEnabled && !readOnly();
    in.ControlSelected = DHTMLEdit1->controlElementSelected();
    in.Viewer = readOnly();
    // Taken from the page's report of the right-click: the menu asks the page nothing.
    in.MenuLink = DHTMLEdit1->menuLink();
    const om::TContextMenuState state = om::DescribeContextMenu(in);
    pmCut->setEnabled(state.Cut);
    pmCopy->setEnabled(state.Copy);
    pmPaste->setEnabled(state.Paste);
    pmSelectAll->setEnabled(state.SelectAll);
    pmFont->setEnabled(state.Font);
    pmParagraph->setEnabled(state.Paragraph);
    pmOutdent->setEnabled(state.Outdent);
    pmIndent->setEnabled(state.Indent);
    pmProperties->setEnabled(state.Properties);
    // Stored before the menu shows, because the copy item reads it on click. A right-click away
    // from any link stores an empty address, which clears the earlier one and disables the item.
    ContextUrl = state.Url;
    pmCopyUrl->setEnabled(!state.Url.isEmpty());
    // popup returns at once, without waiting for a choice, so nothing after it may count on the
    // user's answer. The point is relative to the control and is mapped to the screen.
    PopupMenuDHTMLEd->popup(DHTMLEdit1->mapToGlobal(point));
}
