#pragma once

// The rules behind the commands of the e-mail editor window: vertical lines on quoted text, the
// link under a selection, the image references of inserted HTML, which items and buttons the
// control's state enables or presses, the edit commands for the focused control, the context menu,
// where a header row is placed when it is shown again, and the paragraph dialog. Nothing here
// touches a widget; the window applies the answers.

#include "EditorView.h"
#include "Errors.h"

#include <QString>

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::mail {

// --- Vertical lines ------------------------------------------------------------------------------

// `html` between the opening BLOCKQUOTE of a vertical line and its closing tag; empty when `html`
// is blank (nothing to wrap).
[[nodiscard]] AnsiString WrapInVerticalLine(std::string_view html);

// The body without any BLOCKQUOTE level: while both an opening and a closing tag are left the first
// of each goes, with the blanks beside it; where a quote began after a DIV, or ended before one, an
// empty line ("<DIV>&nbsp;</DIV>") keeps the paragraphs apart. Tags are those a page's parser reads:
// the same letters in an attribute value or a comment are text, never cut or counted. Nothing when
// no pair was removed.
[[nodiscard]] std::optional<AnsiString> RemoveVerticalLines(std::string_view body);

// --- Links -----------------------------------------------------------------------------------------

// The link target in the HTML of a selection or an element: "=3D" and "&amp;" decoded (any case),
// then the text between the double quotes after the first href= (any case), trimmed. Empty when
// there is none. Only text is read: nothing is followed. Qt text in and out: a link may hold any
// letter, and a copy of it must keep every one.
[[nodiscard]] QString HrefOfHtml(const QString& html);

// What "Copia url" copies of a link whose href attribute the page holds as `value`: "=3D" decoded
// (any case), trimmed. The page's parser decoded the character references, so an "&amp;" left in
// the value is the address's own and stays. It dropped the quotes around the value, except when a
// writer left the attribute quoted-printable (href=3D"..."): then "3D" and both quotes are still
// part of the value.
[[nodiscard]] QString HrefOfAttribute(const QString& value);

// --- Inserted HTML ---------------------------------------------------------------------------------

struct TInsertedHtml {
    AnsiString Html;
    // The files inside the folder that the references now name, in order, each once.
    std::vector<std::filesystem::path> Files;
};

// The relative image references of HTML read from a file in `folder` made absolute "file://" URLs
// against that folder (entities and URL escapes decoded first); a reference put in double quotes
// unless a quote already stands before it. Absolute references (a scheme or a leading '/') stay as
// written, and so do references that lead out of the folder: an inserted file may name any local
// file, and only what lies beside it is shown and may be attached.
[[nodiscard]] TInsertedHtml MakeImageRefsAbsolute(std::string_view html, const std::filesystem::path& folder);

// A local path as a "file://" URL: bytes outside letters, digits and "-._~/" percent-encoded.
[[nodiscard]] AnsiString FileUrlOfPath(std::string_view path);

// --- What the control's state enables and presses ----------------------------------------------------

// A command's status flags: enabled when status & 3 is 3, on at the selection when status & 7 is 7.
[[nodiscard]] constexpr bool StatusEnabled(int status) noexcept { return (status & 3) == 3; }
[[nodiscard]] constexpr bool StatusLatched(int status) noexcept { return (status & 7) == 7; }

// The eight speed buttons that follow a latched command, in toolbar order.
enum TLatchButton : std::size_t {
    LatchBold, LatchItalic, LatchUnderline, LatchOrderList, LatchUnorderList, LatchLeft, LatchCenter, LatchRight,
    LatchCount
};

// The five edit commands in menu order.
enum TEditCommand : std::size_t { EditUndo, EditRedo, EditCut, EditCopy, EditPaste, EditCommandCount };
using TEditStates = std::array<std::optional<bool>, EditCommandCount>;   // nothing: left as it is

// Where the focus moves the first time the styles list is filled.
enum class TFirstFocus { Stay, From, To };

struct TDisplayInput {
    bool ReadOnly = false;
    bool FormatBarEnabled = false;      // the body has the focus
    bool BodyFocused = false;
    bool HtmlChecked = true;
    bool StylesEmpty = false;           // the styles list has not been filled yet
    int TemplateMode = 0;
    bool FromEmpty = false, FromShown = false, ToEmpty = false, ToShown = false;
    std::array<int, EditCommandCount> EditStatus{};   // the statuses of the five commands
    int HyperlinkStatus = 0;
    std::array<int, LatchCount> LatchStatus{};
    std::optional<std::string> FontName;    // the font-name command's value when it is text
    std::optional<int> FontSize;            // the font-size command's value when it is an integer
    std::optional<std::string> BlockFormat; // the block-format command's value when it is text
};

struct TDisplayState {
    TEditStates Edit{};
    std::optional<bool> Hyperlink;
    std::array<std::optional<bool>, LatchCount> Pressed{};
    std::optional<std::string> FontName;
    std::optional<int> FontSizeIndex;       // 0-6
    bool FillStyles = false;
    TFirstFocus Focus = TFirstFocus::Stay;
    std::optional<std::string> Style;
};

// What a change of the body's display changes in the window (only called while a document is
// loaded).
[[nodiscard]] TDisplayState DescribeDisplayChange(const TDisplayInput& in);

// The control that has the focus, as the edit commands see it.
enum class TFocusedControl { Body, HeaderEdit, AttachList, Other };

// The edit commands for a focused header edit or anything else (nothing for the body, which the
// display changes keep up to date).
[[nodiscard]] std::optional<TEditStates> EditCommandStates(TFocusedControl focused, bool viewer, bool canUndo,
                                                           bool hasSelection);

struct TContextMenuInput {
    int CutStatus = 0, CopyStatus = 0, PasteStatus = 0;
    bool SelectAllItem = false, FontItem = false, ParagraphItem = false;   // the main menu's items
    bool Editable = false;
    bool FormatBarEnabled = false;
    bool ControlSelected = false;
    bool Viewer = false;
    // The href attribute of the link under the mouse, as the page told it with the menu request.
    QString MenuLink;
};

struct TContextMenuState {
    bool Cut = false, Copy = false, Paste = false, SelectAll = false, Font = false, Paragraph = false;
    bool Outdent = false, Indent = false, Properties = false;
    QString Url;   // "Copia url" is enabled when not empty
};

// The body's context menu: in the viewer, "Copia url" offers the link under the mouse.
[[nodiscard]] TContextMenuState DescribeContextMenu(const TContextMenuInput& in);

// --- Header rows -----------------------------------------------------------------------------------

// What a header row shown again is placed above.
struct TRowPlace {
    enum Kind { Row, AttachList, FormatBar, Body } Where = Body;
    std::size_t RowIndex = 0;   // with Row
};
[[nodiscard]] TRowPlace PlaceHeaderRow(std::size_t row, const std::array<bool, RowCount>& shown, bool attachShown,
                                       bool formatBarShown);

// --- Paragraph -----------------------------------------------------------------------------------

// The dialog's starting choices from the pressed buttons: alignment 0 left, 1 centred, 2 right, -1
// none; list 0 numbered, 1 bulleted, 2 none.
struct TParagraphChoice {
    int Align = -1;
    int List = 2;
};
[[nodiscard]] TParagraphChoice ParagraphFromButtons(const std::array<bool, LatchCount>& pressed);
// The buttons whose commands run on OK, in order: the alignment's, then the list's (the third item
// runs again the command of the pressed list button, which switches it off).
[[nodiscard]] std::vector<TLatchButton> ParagraphCommands(const TParagraphChoice& chosen,
                                                 const std::array<bool, LatchCount>& pressed);

// --- Colours ---------------------------------------------------------------------------------------

// "#RRGGBB" (any case) as "RRGGBB" upper-case; nothing for any other form (the command is skipped).
[[nodiscard]] std::optional<std::string> ColorOfPage(std::string_view value);

} // namespace orv::mail
