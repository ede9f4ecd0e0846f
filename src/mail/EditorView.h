#pragma once

// What the e-mail editor window shows for the message it opens: its stored layout ("EmailEditor"
// of the settings), its caption, which header rows, toolbars, menus and items are shown or enabled
// for the mode (viewer, editing, draft, template, SMS), and the charset item of the record. The
// window applies these; nothing here touches a widget.

#include "Errors.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The seven header rows, by the Tag of their controls.
enum TEditorRow : std::size_t { RowFrom, RowReplyTo, RowOrganization, RowTo, RowCc, RowBcc, RowSubject, RowCount };

// The window's layout as the settings keep it: size (or maximised), both toolbars, the seven rows.
struct TEmailEditorLayout {
    bool Maximized = false;
    int Height = 0;   // 0: the design height
    int Width = 0;    // 0: the design width
    bool MainToolBar = true;
    bool FormatToolBar = true;
    std::array<bool, RowCount> Rows{true, false, false, true, true, false, true};
};

// The layout of the value `value` of "EmailEditor" (nothing when the key is absent) on a screen of
// `screenWidth` × `screenHeight`. Only the first 255 characters count. A value that is not a list
// of eleven items gives the defaults; a size below 1 (or not a number) keeps the design size, one
// beyond the screen is cut to it; "MAX" (any case) as height maximises.
[[nodiscard]] TEmailEditorLayout ReadEmailEditorLayout(std::optional<std::string_view> value, int screenWidth,
                                                       int screenHeight);
// The value written back: "MAX,MAX," or height "," width ",", then the eleven flags as "1" or "0".
[[nodiscard]] AnsiString WriteEmailEditorLayout(const TEmailEditorLayout& layout);

// How the window was opened.
struct TEditorMode {
    bool Opened = false;        // a given or stored message (else composing)
    bool ReadOnly = false;      // the record's ReadOnly after the rights were checked
    int TemplateMode = 0;       // 0, or 1, 2, 4, 7, 8, 9
    int EditKind = 0;           // as given; a draft opened for editing counts as 5
    char MsgTipo = ' ';
    [[nodiscard]] bool Viewer() const { return Opened && ReadOnly; }
    [[nodiscard]] bool Sms() const { return MsgTipo == 'S'; }
};

// The edit kind the window works with: an editable draft ('B') is edited as a new draft (5).
[[nodiscard]] int EffectiveEditKind(const TEditorMode& mode);

// The caption when creation is through, before the subject is shown: viewer "Visualizza messaggio",
// editing "Modifica messaggio", composing "Nuovo messaggio"; drafts "Modifica bozza" / "Nuova
// bozza"; template modes 7 "Risposta automatica", 8 "Modello ddt", 9 "Modello fattura"; an SMS
// gets " SMS" after it.
[[nodiscard]] AnsiString EditorCaption(const TEditorMode& mode);
// The caption that follows the subject outside template mode (trimmed, its first 200 characters):
// viewer the subject or "Visualizza messaggio"; editing "Modifica: " subject or "Modifica
// messaggio"; composing "Nuovo: " subject or "Nuovo messaggio". `subject` is shown text, UTF-16
// stays with the window: this works on the bytes the caller gives.
[[nodiscard]] AnsiString SubjectCaption(const TEditorMode& mode, std::string_view subject);

// The start mode of the program, as far as the editor cares.
enum class TEditorStart { Normal, ShowEml, Compose, LinkedDocument };

// What the window needs of the record and the settings to decide what it shows.
struct TEditorViewInput {
    TEditorMode Mode;
    TEditorStart Start = TEditorStart::Normal;
    TEmailEditorLayout Layout;
    bool CcBlank = true;
    bool BccBlank = true;
    bool HasHtmlBody = false;
    bool PlainText = false;           // "Testo normale" checked
    bool HasAttachments = false;
    bool HasDate = false;             // DTCreato or DTRxTx
    bool CustomerFunctions = false;
    char ConfermaLettura = ' ';
    bool HardNotification = false;    // the decoded message asked for one
};

// What the window shows and enables.
struct TEditorView {
    std::array<bool, RowCount> Rows{};         // header rows shown
    std::array<bool, RowCount> RowItems{};     // "Campi intestazione" items checked
    std::array<bool, RowCount> RowItemShown{}; // and shown
    bool MainToolBar = false;
    bool FormatToolBar = false;
    // The check marks of "Pulsanti standard" and "Barra di formattazione": the stored layout's, also
    // where the mode hides a bar (viewer, plain text, SMS), since the window writes them back on
    // closing and the next window of another kind shows its bars by them.
    bool MainToolBarItem = false;
    bool FormatToolBarItem = false;
    bool FormatToolBarItemShown = true;
    bool ToolbarsMenu = true;                  // "Barre degli strumenti"
    bool FieldsMenu = true;                    // "Campi intestazione"
    bool SendItems = true;                     // "Invia subito", "Invia in seguito", their buttons
    bool AttachItem = true;                    // "Allegato" and its button
    bool SaveItem = true;
    bool SaveAsItem = true;
    bool PrintItem = true;
    bool SaveAttachItem = true;                // "Salva allegati selezionati"
    bool SaveTemplateItem = false;             // template mode
    bool VariableMenu = false;                 // template mode
    bool ViewMenu = true;
    bool InsertMenu = true;
    bool FormatMenu = true;
    bool OptionsMenu = true;
    bool FormatItems = true;                   // the separator, "Testo in formato HTML", "Testo normale"
    bool SplitItem = true;                     // "Messaggi separati per ogni destinatario"
    bool HyperlinkItem = true;
    bool VerticalLineItems = true;
    bool RawItem = false;                      // "Formato raw"
    bool AttachList = false;
    bool DataRow = false;                      // "Data:"
    bool HardNotificationItem = false;
    bool HardNotificationChecked = false;
    bool ReadReceiptItem = true;
    // The viewer: editing commands, formats, options and charsets disabled, header edits read-only.
    bool EditingEnabled = true;
    // Plain text: "Testo HTML", "Immagine", "Linea orizzontale", "Carattere", "Paragrafo",
    // "Colore", "Sfondo" disabled.
    bool HtmlItemsEnabled = true;
    // Only the western, Unicode and Chinese charsets are offered for writing.
    bool WritingCharsetsOnly = false;
    int SubjectMaxLength = 0;                  // 0: no limit
};

[[nodiscard]] TEditorView DescribeEditorView(const TEditorViewInput& in);

// Which of the template variables the "Variabile" menu offers in `templateMode`, by name.
[[nodiscard]] bool TemplateVarOffered(int templateMode, std::string_view name);

// The charset items of "Codifica", in menu order.
struct TEditorCharsetItem {
    const char* Caption;
    const char* Charset;
    bool Writing;   // offered when writing (western, Unicode, Chinese)
    bool SecondGroup;   // after the second separator
};
[[nodiscard]] const std::vector<TEditorCharsetItem>& EditorCharsetItems();
// The item of the record's charset: an empty name is the system's (Windows-1252), an unknown one
// reads as ISO-8859-1; nothing when the charset has no item (ISO-8859-3).
[[nodiscard]] std::optional<std::size_t> EditorCharsetItem(std::string_view charset);
// The charset stored for an item: empty for the system's own.
[[nodiscard]] AnsiString EditorItemCharset(std::size_t item);

// The start mode of this process as the editor sees it; the main window sets it before it opens
// the editor for a start request. Normal until then.
void SetEditorStartMode(TEditorStart start) noexcept;
[[nodiscard]] TEditorStart EditorStartMode() noexcept;

// The value of attribute `name` (any case, followed by "=") of the first BODY tag of `html`: up to
// a blank, ">" or the closing quote, the quotes removed; empty when there is none.
[[nodiscard]] AnsiString BodyTagAttribute(std::string_view html, std::string_view name);
