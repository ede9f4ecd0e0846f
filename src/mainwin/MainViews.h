#pragma once

// The rules of the main window's File and View commands that need no widgets: what "Salva con
// nome" proposes for each kind of message, the zoom steps of the fax preview, and the kind words
// of the warnings shown when a folder offers no account to send from.

#include "Errors.h"

#include <optional>
#include <string_view>

namespace orv::mainwin {

// What the save dialog is opened with for the current message.
struct TSaveAsProposal {
    AnsiString Name;        // without extension; at most SaveAsNameLength characters
    AnsiString DefaultExt;  // ".eml"
    AnsiString Filter;      // "*.eml|*.eml"
};

// The proposed name is cut to this many characters before the dialog adds the extension.
inline constexpr std::size_t SaveAsNameLength = 60;

// E-mails and drafts ('P', 'B') and SMS ('S', 'U') propose their trimmed subject made safe for a
// file name; a fax ('F') proposes no name. Any other kind: nothing to save.
[[nodiscard]] std::optional<TSaveAsProposal> SaveAsProposal(char kind, std::string_view subject);

// The zoom of the fax preview moves through the steps 25 %, 50 %, 75 %, 100 %, 150 % and 200 %.
// A zoom of 0 counts as 100 %; a zoom off the steps counts as 100 % too.
[[nodiscard]] int ZoomStepIndex(double zoom) noexcept;
// The next step up / down; nothing at 200 % / 25 %.
[[nodiscard]] std::optional<double> ZoomStepUp(double zoom) noexcept;
[[nodiscard]] std::optional<double> ZoomStepDown(double zoom) noexcept;
// The percentage (the zoom items' tag) to check for `zoom`: the nearest whole percentage; the
// caller checks the item with that tag, so a zoom off the steps checks none.
[[nodiscard]] int ZoomCheckedPercent(double zoom) noexcept;

// "Impossibile visualizzare la pagina <page + 1> del fax selezionato con uno zoom del <zoom>%."
[[nodiscard]] AnsiString FaxPageZoomErrorText(int page, double zoom);

// The words that name an account kind in the two warnings: "tipo fax" ('F'), "posta elettronica"
// ('P'), "tipo SMS" ('S'); nothing for any other letter, and then no warning shows.
[[nodiscard]] std::optional<AnsiString> AccountKindWords(char kind);
// "Scegliere una cartella in cui sono presenti degli account di <words>."
[[nodiscard]] std::optional<AnsiString> ChooseAccountFolderText(char kind);
// "Nessun account di <words> rintracciabile: impossibile spedire da questa cartella."
[[nodiscard]] std::optional<AnsiString> NoAccountInFolderText(char kind);

} // namespace orv::mainwin
