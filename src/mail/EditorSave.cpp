/*
 * Holds the decisions behind storing, sending and exporting a mail as functions that return a
 * result or an error text and open no dialog themselves. An address field is first scanned for
 * unclosed delimiters, then parsed, then compared with the internal accounts. BuildOutgoingMessage
 * fills the MIME message, which StoreEditorMessage takes and writes as a new row or as an update,
 * depending on msg.ID.
 */
#include "EditorSave.h"

#include "BFSMsg.h"
#include "Charsets.h"
#include "EmailAddress.h"
#include "FileHelpers.h"
#include "IdMessage.h"
#include "LocalSettings.h"
#include "MailBodies.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <algorithm>

using orv::chars::trim;

const char* const CharsetWarningText =
    "Il messaggio contiene testo con un set di caratteri diverso da quello predefinito: si consiglia in questo "
    "caso di utilizzare la codifica Unicode UTF-8, altrimenti il messaggio potrebbe non venire visualizzato "
    "correttamente. Per l'utilizzo della codifica Unicode è però necessario che il programma di posta "
    "elettronica del destinatario supporti Unicode. Proseguire comunque?";
const char* const ReadOnlySaveText = "Impossibile salvare le modifiche: messaggio impostato in solo lettura\r\n"
                                     "(probabilmente messaggio già inviato da un altro utente).";
const char* const VanishedSaveText = "Messaggio eliminato da un altro utente: impossibile salvare le modifiche.";
const char* const SaveAsMailFilter = "posta elettronica (*.eml)|*.eml|solo testo html (*.html)|*.html|"
                                     "solo testo (*.txt)|*.txt|solo testo (Unicode) (*.txt)|*.txt";
const char* const NothingToSaveText = "Nessun contenuto da salvare nel file";

namespace {

constexpr std::size_t SaveAsNameLength = 60;

// What keeps an address list from being read: a quote, angle bracket or comment left open. The
// reader itself is lenient and would take the rest of the field as one address.
AnsiString addressListError(std::string_view text)
{
    bool inQuote = false;
    bool inAngle = false;
    int comment = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside a quote or comment a backslash takes the next character with it, so an escaped
        // quote mark does not end the quoted name. Outside both it is an ordinary character.
        if (c == '\\' && (inQuote || comment > 0)) {
            ++i;
            continue;
        }
        if (inQuote) {
            inQuote = c != '"';
        } else if (comment > 0) {
            // Comments nest, so their depth is counted: "(a(b)c)" goes 1, 2, 1, 0 and is closed
            // only at the last bracket.
            if (c == '(')
                ++comment;
            else if (c == ')')
                --comment;
        } else if (c == '"') {
            inQuote = true;
        } else if (c == '(') {
            comment = 1;
        } else if (inAngle) {
            // Reached after the quote and comment tests, so both are recognised inside angle
            // brackets too and a '>' within them does not close the address.
            inAngle = c != '>';
        } else if (c == '<') {
            inAngle = true;
        } else if (c == '>') {
            return "Parentesi angolare chiusa senza essere stata aperta.";
        }
    }
    // A quote and a comment cannot be open together, but either may lie inside an open angle
    // bracket; the inner one is reported, as for <"abc.
    if (inQuote)
        return "Virgolette non chiuse.";
    if (comment > 0)
        return "Parentesi tonda non chiusa.";
    if (inAngle)
        return "Parentesi angolare non chiusa.";
    return {};
}

bool isSystemCharset(std::string_view charset)
{
    // Compared by the name the charset lookup gives, not by the text as typed.
    return trim(charset).empty() || orv::mime::FindCharset(charset).Name == orv::mime::DefaultCharset().Name;
}

bool containsFind(std::string_view text, std::string_view what)
{
    return orv::chars::upperAscii(text).find(orv::chars::upperAscii(what)) != std::string::npos;
}

} // namespace

bool CheckAddressField(std::string_view text, bool internal, const TArAccountInterni& internalAddresses,
                       AnsiString& error)
{
    error.clear();
    if (orv::chars::isBlankText(text))
        return true;
    if (const AnsiString parseError = addressListError(text); !parseError.empty()) {
        error = "\r\nErrore nell'indirizzo " + AnsiString(text) + "\r\n" + parseError;
        return false;
    }
    TIdEmailAddressList list;
    list.SetEMailAddresses(text);
    if (list.IsEmpty()) {
        error = "\r\nErrore nell'indirizzo " + AnsiString(text);
        return false;
    }
    for (const TIdEmailAddressItem& item : list) {
        // The search gives an index, so 0 is a match and a negative value means the address is not
        // an internal account.
        const bool known = CercaAccountInterno(item.Address, internalAddresses) >= 0;
        bool failed = false;
        if (internal) {
            if (!known) {
                failed = true;
                error = "Impossibile inviare all'esterno da un account interno.";
            }
        } else if (!known && item.Address.find('@') == std::string::npos) {
            failed = true;
        }
        if (failed) {
            // Only the internal-account refusal has set a text by now. The CR LF put before it
            // keeps the rule that each line of `error` begins with one. The first refused address
            // ends the check, so later ones are not reported.
            if (!error.empty())
                error.insert(0, "\r\n");
            error += "\r\nErrore nell'indirizzo " + FormatEMailRecipient(item.Name, item.Address);
            return false;
        }
    }
    return true;
}

bool IsInternalEMailAccount(TMySQLClient* conn, std::int32_t accountID)
{
    return LookupString(conn, "SELECT Interno FROM IndirizziEMail WHERE ID = " + sqlInt(accountID), "Interno") == "S";
}

bool CharsetWarningNeeded(const TCharsetCheck& check)
{
    if (isSystemCharset(check.Charset) || check.ReadOnly || !check.Changed)
        return false;
    const std::string_view name = orv::mime::FindCharset(check.Charset).Name;
    if (name == "ISO-8859-1" || name == "UTF-8" || name == "UTF-7")
        return false;
    return std::any_of(check.Texts.begin(), check.Texts.end(), [](std::string_view t) {
        // Plain char may be signed: without the cast a byte such as 0xE8 would compare as -24 and
        // pass for ASCII.
        return std::any_of(t.begin(), t.end(), [](char c) { return c == '\0' || static_cast<unsigned char>(c) >= 128; });
    });
}

AnsiString SaveAsFileName(std::string_view subject)
{
    AnsiString name = MakeSafeFileName(trim(subject));
    // Cut last, so that the limit holds for the cleaned name, whatever length the cleaning gave
    // it.
    if (name.size() > SaveAsNameLength)
        name.resize(SaveAsNameLength);
    return name;
}

std::string SaveAsContents(TSaveAsKind kind, std::string_view mimeSource, std::string_view htmlBody,
                           std::string_view charset, std::string_view textBody, const QString& bodyText)
{
    switch (kind) {
    case TSaveAsKind::Mime: return std::string(mimeSource);
    case TSaveAsKind::Html: {
        std::string html(htmlBody);
        // The tag is searched without its closing bracket, so one with attributes counts as a
        // whole document too. An empty body stays empty instead of becoming a bare frame, because
        // an empty result means there is nothing to save.
        if (html.empty() || containsFind(html, "<html"))
            return html;
        const std::string given = trim(charset);
        const std::string name = given.empty() ? std::string(orv::mime::DefaultCharset().Name) : given;
        if (!containsFind(html, "http-equiv=\"content-type\""))
            html = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" + name + "\">" + html;
        return "<HTML>" + html + "</HTML>";
    }
    case TSaveAsKind::Text: return std::string(textBody);
    case TSaveAsKind::UnicodeText: {
        // Returned before the byte-order mark is written; otherwise an empty text would give two
        // bytes and pass for content.
        if (bodyText.isEmpty())
            return {};
        std::string bytes = "\xFF\xFE";
        bytes.reserve(2 + 2 * static_cast<std::size_t>(bodyText.size()));
        // Low byte first: U+20AC is written as AC 20. A character beyond U+FFFF is held as two
        // QChars, a surrogate pair, and so takes four bytes.
        for (const QChar c : bodyText) {
            bytes.push_back(static_cast<char>(c.unicode() & 0xFF));
            bytes.push_back(static_cast<char>(c.unicode() >> 8));
        }
        return bytes;
    }
    }
    return {};
}

void BuildOutgoingMessage(TIdMessage& idMsg, std::int32_t sourceID, const AnsiString& sourceMailText,
                          bool hardNotification, AnsiString& warning, TBFSMsg& msg,
                          const TOutgoingMailContext& context)
{
    warning.clear();
    // Declared outside the block because `source` may point to it until BFSMsgToIdMessage returns.
    TIdMessage inner;
    TIdMessage* source = nullptr;
    // The state PrepareEditorMessage leaves after unwrapping a certified envelope: ID 0 and the
    // inner MIME text. In other cases `source` stays null and `sourceID` is passed on as it came.
    if (sourceID < 1 && !sourceMailText.empty()) {
        TBFSMsg carrier;
        carrier.Msg = sourceMailText;
        AnsiString tidyError;
        DecodeMailBody(inner, carrier, tidyError);
        inner.Date = context.Conn ? DatabaseNow(context.Conn) : ServerNow();
        KeepOnlyAttachments(inner);
        source = &inner;
    }
    BFSMsgToIdMessage(idMsg, source, sourceID, msg, warning, hardNotification, context);
}

TMailRow StoreEditorMessage(TMySQLClient* conn, std::int32_t folderID, TIdMessage& idMsg, TBFSMsg& msg)
{
    if (msg.ID <= 0) {
        const std::int32_t id = AppendMail(conn, folderID, msg.MsgTipo, msg, idMsg);
        if (id < 0)
            throw EOrvanto("Errore in inserimento nel database: impossibile salvare l'e-mail.");
        // From here on the message counts as stored, so saving it again updates this row instead
        // of appending a second one.
        msg.ID = id;
        return TMailRow::Writable;
    }
    // A refused update comes back as the return value, not as an exception, so the caller has to
    // test for TMailRow::Writable.
    return UpdateMailGuarded(conn, msg.ID, msg.MsgTipo, msg, idMsg);
}
