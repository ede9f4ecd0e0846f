#pragma once

// The command set of the HTML edit control: the identifiers its callers use (the editing commands
// 5000-5051 and the four commands of the document's own command group), what a status says, and
// the small conversions between the page's forms and the callers' forms of colours, block formats
// and font sizes.

#include <QString>
#include <QStringList>

#include <optional>

namespace orv::htmledit {

// Editing commands.
inline constexpr int cmdBold = 5000;
inline constexpr int cmdCopy = 5002;
inline constexpr int cmdCut = 5003;
inline constexpr int cmdFind = 5008;
inline constexpr int cmdFont = 5009;
inline constexpr int cmdGetForeColor = 5015;
inline constexpr int cmdHyperlink = 5016;
inline constexpr int cmdImage = 5017;
inline constexpr int cmdIndent = 5018;
inline constexpr int cmdItalic = 5023;
inline constexpr int cmdJustifyCenter = 5024;
inline constexpr int cmdJustifyLeft = 5025;
inline constexpr int cmdJustifyRight = 5026;
inline constexpr int cmdOrderList = 5030;
inline constexpr int cmdOutdent = 5031;
inline constexpr int cmdPaste = 5032;
inline constexpr int cmdRedo = 5033;
inline constexpr int cmdSelectAll = 5035;
inline constexpr int cmdSetForeColor = 5046;
inline constexpr int cmdUnderline = 5048;
inline constexpr int cmdUndo = 5049;
inline constexpr int cmdUnorderList = 5051;
// The document's command group: font name, font size 1-7, the list of block formats, the block
// format of the selection (by its Italian name).
inline constexpr int docFontName = 18;
inline constexpr int docFontSize = 19;
inline constexpr int docBlockFormats = 2233;
inline constexpr int docBlockFormat = 2234;

// How a command runs: as it likes, asking the user (the prompting commands show our dialogs), or
// with the value given and no question.
inline constexpr int execDefault = 0;
inline constexpr int execPrompt = 1;
inline constexpr int execDontPrompt = 2;

// Status flags: 0 an unknown command; supported; supported and enabled (status & 3 == 3); and on
// at the selection (status & 7 == 7). The document group's commands read "enabled" from flag 2.
inline constexpr int statusSupported = 1;
inline constexpr int statusEnabled = 3;
inline constexpr int statusLatched = 7;

// Whether `command` is one the control knows (either group).
[[nodiscard]] bool isKnownCommand(int command);

// "rgb(r, g, b)" or "rgba(...)" (the page's form) or "#rgb"/"#rrggbb" as "RRGGBB"; nothing for
// anything else (a transparent colour included).
[[nodiscard]] std::optional<QString> colorToHex(const QString& pageColor);
// "RRGGBB" or "#RRGGBB" (any case) as "#RRGGBB"; nothing when it is not six hexadecimal digits.
[[nodiscard]] std::optional<QString> hexToPageColor(const QString& hex);

// The block formats offered, by Italian name, in menu order.
[[nodiscard]] QStringList blockFormatNames();
// The tag of a block format name (case-blind), or nothing.
[[nodiscard]] std::optional<QString> blockFormatTag(const QString& name);
// The name of a block format tag (case-blind), or nothing for a tag without one.
[[nodiscard]] std::optional<QString> blockFormatName(const QString& tag);

// A font family as the page reports it ("\"Courier New\", monospace") as one unquoted name.
[[nodiscard]] QString unquotedFontName(const QString& family);

// The HTML font size (1-7) nearest to a size in points, and back.
[[nodiscard]] int htmlFontSizeForPoints(double points);
[[nodiscard]] double pointsForHtmlFontSize(int size);

} // namespace orv::htmledit
