#pragma once

#include "DateTime.h"
#include "Errors.h"

#include <string_view>
#include <vector>

class TIdMessage;
struct TBFSMsg;
struct TIdEmailAddressItem;

// The text of a message the editor opens from a template: the template's variables replaced by
// their values and, for replies and forwards, the message answered quoted below its header lines.

// Where the editor puts the caret, and the quote when the template says nothing else.
inline constexpr std::string_view CursorMarker = "@@_CURSORE_@@";

// "Monday, March 05, 2007 03:04 pm": English names and a 12-hour clock whatever the locale, as the
// quote header of other mail programs reads.
[[nodiscard]] AnsiString EnglishLongDate(TDateTime value);

// Whether a quote header line is HTML or plain text, and how it writes an address.
enum class TQuoteFormat { Html, Text };
enum class TQuoteAddress { WithName, Bare };

// One address of a quote header: the display name and address (or the bare address), written as
// HTML text; in HTML a "mailto:" link showing that text.
[[nodiscard]] AnsiString QuoteAddressText(TQuoteFormat format, const TIdEmailAddressItem& item,
                                          TQuoteAddress address);
// "<DIV><B>label:</B> a ; b</DIV>" in HTML, "label: a ; b" and CR LF in plain text.
[[nodiscard]] AnsiString QuoteHeaderLine(TQuoteFormat format, std::string_view label,
                                         const std::vector<TIdEmailAddressItem>& items, TQuoteAddress address);

// Whether the prepared message is sent as plain text.
enum class TBodyFormat { Html, PlainText };

// Who sends the message prepared: the account's sender name, address and organization.
struct TTemplateSender {
    AnsiString Name;
    AnsiString Address;
    AnsiString Organization;
};

// Fills HtmlBody (or TextBody, as plain text) of the editor's message `msg` from `templateText`
// for edit kind `editKind` (1 new message, 2 reply, 3 reply to all, 4 forward, 6 from a draft, 8
// delivery note, 9 invoice): every variable written "@@<NAME>@@", "@@&lt;NAME&gt;@@" or
// "@@%3CNAME%3E@@" (any case) takes its value (in HTML written as text), the first form also in
// MsgSubject; `now` (the database server's clock) gives the times and dates. Replies and forwards
// get `source`/`sourceMsg` quoted after the caret marker, or else before "</BODY"; in UTF-8 when the
// source message has a charset. `format` is the template's own (plain text fills TextBody);
// `written` the one the editor writes the message in. Written as plain text either way, the quote
// is the original's text, every line after "> " (a forward's lines as they are): a message with
// HTML quoted as the lines its HTML quote shows, each line of a block quote after its marks (as
// HTMLToPlainText marks them), a plain-text message as its lines; a plain-text template keeps its
// lines. An HTML template's empty lines written as a block holding only "&nbsp;" become empty
// lines ("<BR>" in the block), which hold what the user types there and nothing else. Raises
// "TipoTemplate non valido in CalcolaTemplateVar" for kind 0.
void CalcolaTemplateVar(const TIdMessage& sourceMsg, const TBFSMsg& source, TBFSMsg& msg, TBodyFormat format,
                        int editKind, std::string_view templateText, const TTemplateSender& sender, TDateTime now,
                        TBodyFormat written = TBodyFormat::Html);
