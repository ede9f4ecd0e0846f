#include "SearchMsg.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "FaxNumbers.h"
#include "FolderTree.h"
#include "HtmlHelpers.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "SqlLiterals.h"
#include "StatementSize.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::mainwin {

using orv::chars::trim;

namespace {

void addCondition(AnsiString& where, std::string_view condition)
{
    if (!where.empty())
        where += " AND";
    where += condition;
}

// A typed text as a LIKE pattern that finds it anywhere: "%", "_" and "\" match themselves.
AnsiString likeAnywhere(std::string_view field, std::string_view typed)
{
    return "(" + AnsiString(field) + " LIKE '%" + EscapeSqlLikeText(typed) + "%')";
}

// The stored MIME source as text that LIKE compares without regard to case but with accents kept
// apart ("papa" is not "papà"). The column holds bytes, which LIKE would compare one by one; read as
// latin1 (the server's name for Windows-1252, which keeps every byte) the letters of the typed word,
// the hexadecimal digits of its escapes and the names of its references match in either case.
constexpr std::string_view storedSource = "CONVERT(Msg USING latin1) COLLATE latin1_general_ci";

AnsiString sourceLike(std::string_view form)
{
    return AnsiString(storedSource) + " LIKE '%" + EscapeSqlLikeText(form) + "%'";
}

// The word with the letters outside ASCII put in one case; ASCII letters match in either case anyway.
AnsiString withAccentsCased(std::string_view word, char (*toCase)(char) noexcept)
{
    AnsiString out(word);
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = toCase(c);
    return out;
}

// Quoted-printable as mail writers write a word: every byte but printable ASCII as "=" and two
// hexadecimal digits, "=" itself too. Blanks inside a phrase stay, as they do inside a line.
AnsiString quotedPrintableWord(std::string_view bytes)
{
    AnsiString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 33 && b <= 126 && c != '=') || c == ' ' || c == '\t') {
            out += c;
        } else {
            out += '=';
            out += orv::chars::hexDigitUpper(b >> 4u);
            out += orv::chars::hexDigitUpper(b);
        }
    }
    return out;
}

enum class HtmlReference { Named, Decimal, Hex };

// The word as HTML written in ASCII: every character outside ASCII as a character reference (the
// named ones by name where HTML has one, else by number), and "&", "<" and ">" by name, as every
// writer escapes them.
AnsiString htmlReferencesWord(std::string_view word, HtmlReference kind)
{
    AnsiString out;
    for (const char c : word) {
        const auto b = static_cast<unsigned char>(c);
        const bool markup = c == '&' || c == '<' || c == '>';
        if (b < 0x80 && !markup) {
            out += c;
            continue;
        }
        const char32_t code = orv::text::win1252ToUnicode(b);
        if (markup || kind == HtmlReference::Named) {
            const auto refs = HtmlNamedReferences();
            const auto named = std::find_if(refs.begin(), refs.end(),
                                            [code](const THtmlNamedReference& r) { return r.Value == code; });
            if (named != refs.end()) {
                out += '&';
                for (const char16_t n : named->Name)
                    out += static_cast<char>(n);
                out += ';';
                continue;
            }
        }
        if (kind == HtmlReference::Hex) {
            out += "&#x";
            std::string digits;
            for (std::uint32_t v = code; v != 0; v >>= 4u)
                digits.insert(digits.begin(), orv::chars::hexDigitUpper(v));
            out += digits;
        } else {
            out += "&#" + std::to_string(static_cast<std::uint32_t>(code));
        }
        out += ';';
    }
    return out;
}

// The ways a typed word (Windows-1252) stands in a stored MIME source, each a whole encoding of the
// word: Windows-1252 or ISO-8859-1 bytes and UTF-8, quoted-printable of either, HTML character
// references by name, in decimal and in hexadecimal. Case is left to the comparison, except where
// a capital letter is encoded apart (UTF-8, escapes, numbers): those forms come twice, with the
// accented letters all small and all capital. So a word has at most twelve forms, however many
// accents it holds. A soft line break of quoted-printable inside the word, and text encoded in
// base64, are not found.
std::vector<AnsiString> storedSourceForms(std::string_view word)
{
    std::vector<AnsiString> forms;
    const auto add = [&forms](AnsiString form) {
        if (std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(std::move(form));
    };
    const AnsiString small = withAccentsCased(word, orv::chars::lower1252);
    const AnsiString capital = withAccentsCased(word, orv::chars::upper1252);
    add(AnsiString(word));
    add(htmlReferencesWord(small, HtmlReference::Named));
    for (const AnsiString& cased : {small, capital}) {
        const std::string utf8 = orv::text::win1252ToUtf8(cased);
        add(utf8);
        add(quotedPrintableWord(cased));
        add(quotedPrintableWord(utf8));
        add(htmlReferencesWord(cased, HtmlReference::Decimal));
        add(htmlReferencesWord(cased, HtmlReference::Hex));
    }
    return forms;
}

// The byte that latin1_general_ci takes for the same letter in the other case: ASCII letters and
// the Latin-1 letters from 0xC0 to 0xFE but for the signs 0xD7 and 0xF7. No other two bytes compare
// equal there ("ß", "ÿ", and the letters Windows-1252 adds from 0x80 to 0x9F stand alone), so a
// pattern that takes these pairs for one another finds what a LIKE of that collation finds.
unsigned char latin1OtherCase(unsigned char b) noexcept
{
    const bool capital = (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7);
    const bool small = (b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7);
    return capital ? static_cast<unsigned char>(b + 0x20) : small ? static_cast<unsigned char>(b - 0x20) : b;
}

// One byte of the text as the pattern writes it: letters and digits as themselves, every other
// byte by its code, so that nothing typed is read as pattern syntax, whatever regex flags the
// server sets by default (blanks and "#" under "x" included).
void appendPatternByte(AnsiString& out, unsigned char b)
{
    if (orv::chars::isDigitAscii(static_cast<char>(b)) || (b < 0x80 && latin1OtherCase(b) != b)) {
        out += static_cast<char>(b);
        return;
    }
    out += "\\x";
    out += orv::chars::hexDigitUpper(b >> 4u);
    out += orv::chars::hexDigitUpper(b);
}

// A byte and the other case of its letter, if it has one.
void appendPatternLetter(AnsiString& out, unsigned char b)
{
    const unsigned char other = latin1OtherCase(b);
    if (other == b) {
        appendPatternByte(out, b);
        return;
    }
    out += '[';
    appendPatternByte(out, b);
    appendPatternByte(out, other);
    out += ']';
}

void appendPatternText(AnsiString& out, std::string_view text)
{
    for (const char c : text)
        appendPatternLetter(out, static_cast<unsigned char>(c));
}

// The alternation of `tails` (sorted, distinct, in one case). Tails that begin alike share their
// beginning, so the engine compares it once rather than once per form; an empty tail is an empty
// alternative.
AnsiString patternAlternation(std::span<const std::string> tails, std::size_t from)
{
    std::vector<AnsiString> alternatives;
    for (std::size_t i = 0; i < tails.size();) {
        if (tails[i].size() == from) {
            alternatives.emplace_back();
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < tails.size() && tails[j].size() > from && tails[j][from] == tails[i][from])
            ++j;
        const std::span<const std::string> group = tails.subspan(i, j - i);
        // The bytes every tail of the group shares, then what follows them.
        std::size_t shared = from;
        while (std::all_of(group.begin(), group.end(), [&](const std::string& t) {
            return t.size() > shared && t[shared] == group.front()[shared];
        }))
            ++shared;
        AnsiString alternative;
        appendPatternText(alternative, std::string_view(group.front()).substr(from, shared - from));
        if (group.size() > 1)
            alternative += patternAlternation(group, shared);
        alternatives.push_back(std::move(alternative));
        i = j;
    }
    if (alternatives.size() == 1)
        return alternatives.front();
    AnsiString out = "(?:";
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        if (i > 0)
            out += '|';
        out += alternatives[i];
    }
    return out + ")";
}

// The engine bounds the length of a lookbehind.
constexpr std::size_t longestLookbehind = 255;

// The engine refuses a pattern that compiles to more than 64 K units ("regular expression is too
// large"); a pattern of this many characters stays below that even where every byte is an accented
// letter (a class of ten characters compiles to 33 units). Only a long phrase searched "esattamente"
// comes near it.
constexpr std::size_t longestPattern = 16'000;

} // namespace

// The beginning that every form shares (the letters before the first accent) is asked for behind
// the match rather than as its start: the engine then stops only at the bytes where the forms part
// (an accented byte, "=", "&"), which are rarer in mail than the letters of a word. A shared
// beginning too long for a lookbehind is matched as it stands. When one form is that beginning
// itself ("&" of "&amp;", "x=" of "x=3D"), every form holds it, so it alone finds the same
// sources; asked for behind an empty alternative it would leave the engine no byte to look for,
// and the lookbehind would be tried at every byte of every message.
AnsiString StoredSourcePattern(const std::vector<AnsiString>& forms)
{
    std::vector<std::string> cased;
    for (const AnsiString& form : forms) {
        std::string small;
        for (const char c : form) {
            const auto b = static_cast<unsigned char>(c);
            small += static_cast<char>(std::max(b, latin1OtherCase(b)));
        }
        cased.push_back(std::move(small));
    }
    std::sort(cased.begin(), cased.end());
    cased.erase(std::unique(cased.begin(), cased.end()), cased.end());
    if (cased.empty())
        return {};
    std::size_t shared = 0;
    while (std::all_of(cased.begin(), cased.end(), [&](const std::string& t) {
        return t.size() > shared && t[shared] == cased.front()[shared];
    }))
        ++shared;
    AnsiString out;
    const std::string_view beginning = std::string_view(cased.front()).substr(0, shared);
    // Sorted, a form that is the shared beginning comes first.
    if (cased.front().size() == shared) {
        appendPatternText(out, beginning);
        return out;
    }
    if (shared > longestLookbehind) {
        appendPatternText(out, beginning);
    } else if (shared > 0) {
        out += "(?<=";
        appendPatternText(out, beginning);
        out += ")";
    }
    return out + patternAlternation(cased, shared);
}

namespace {

// The condition that finds a word in the stored source. A word written one way only is one LIKE;
// one with several forms is one regular expression over the bytes, so each message is read once
// whatever the number of forms. REGEXP over a binary column compares bytes; the pattern gives each
// letter its other case as the LIKE's collation does. A phrase too long for the engine is one LIKE
// per form.
AnsiString storedSourceCondition(std::string_view word)
{
    const std::vector<AnsiString> forms = storedSourceForms(word);
    if (forms.size() == 1)
        return "(" + sourceLike(forms.front()) + ")";
    const AnsiString pattern = StoredSourcePattern(forms);
    if (pattern.size() <= longestPattern)
        return "(Msg REGEXP '" + EscapeSqlText(pattern) + "')";
    AnsiString any;
    for (const AnsiString& form : forms) {
        if (!any.empty())
            any += " OR ";
        any += sourceLike(form);
    }
    return "(" + any + ")";
}

bool isNumberKind(TSearchKind kind) noexcept
{
    return kind == TSearchKind::Fax || kind == TSearchKind::SMS;
}

// The condition of a date range: "dal" from midnight to midnight after "al", both included. An "al"
// before "dal" asks for nothing.
void addDateRange(AnsiString& where, std::string_view column, TDateTime from, TDateTime to)
{
    const double fromDay = std::floor(from);
    const double toDay = std::floor(to) + 1;
    if (!(toDay > fromDay))
        return;
    const AnsiString col(column);
    addCondition(where, " ((" + col + " >= '" + FormatSqlDate(fromDay) + "') AND (" + col + " <= '" +
                            FormatSqlDate(toDay) + "'))");
}

// " (Messaggi.IDCartella = a OR Messaggi.IDCartella = b ...)"
AnsiString folderList(std::string_view column, std::int32_t folderID, const TVLArrayInteger& subFolders,
                      bool withSubFolders)
{
    AnsiString text = " (" + AnsiString(column) + " = " + sqlInt(folderID);
    if (withSubFolders) {
        for (const std::int32_t id : subFolders) {
            text += " OR ";
            text += column;
            text += " = ";
            appendSqlInt(text, id);
        }
    }
    text += ")";
    return text;
}

} // namespace

TVLArrayString SearchWords(std::string_view text)
{
    TVLArrayString words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool cut = i == text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n';
        if (!cut)
            continue;
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return words;
}

std::optional<TSearchStatements> BuildSearchWhere(const TSearchCriteria& c, const TVLArrayInteger& subFolders,
                                                  std::string_view orderText, bool emptyStart,
                                                  bool folderOrderReady)
{
    AnsiString where;
    AnsiString from = "Messaggi";

    if (c.Account == TSearchAccount::Undefined) {
        addCondition(where, " (Messaggi.IDAccount <= 0)");
    } else if (c.Account == TSearchAccount::One) {
        addCondition(where, " (Messaggi.MsgTipo = " + sqlLetter(c.AccountKind) + ") AND (Messaggi.IDAccount = " +
                                sqlInt(c.AccountID) + ")");
    }

    const AnsiString fromText = trim(c.From);
    if (!fromText.empty()) {
        const AnsiString field =
            isNumberKind(c.Kind) && IsAllDigits(fromText) ? SqlStripSeparators("MsgFrom") : AnsiString("MsgFrom");
        addCondition(where, " (" + likeAnywhere(field, fromText) + " OR " + likeAnywhere("MsgFromEx", fromText) + ")");
    }

    const AnsiString toText = trim(c.To);
    if (!toText.empty()) {
        const AnsiString field =
            isNumberKind(c.Kind) && IsAllDigits(toText) ? SqlStripSeparators("MsgTo") : AnsiString("MsgTo");
        if (c.Kind == TSearchKind::EMail) {
            addCondition(where, " " + likeAnywhere(field, toText));
        } else {
            // Fax and SMS keep the recipient's name in MsgBCc.
            addCondition(where, " (" + likeAnywhere(field, toText) + " OR (MsgBCc LIKE '%" +
                                    EscapeSqlLikeText(toText) + "%' AND Messaggi.MsgTipo IN ('F', 'S')))");
        }
    }

    const AnsiString ccText = trim(c.Cc);
    if (!ccText.empty())
        addCondition(where, " " + likeAnywhere("MsgCc", ccText));
    const AnsiString subjectText = trim(c.Subject);
    if (!subjectText.empty())
        addCondition(where, " " + likeAnywhere("MsgSubject", subjectText));

    if (c.ByCreated)
        addDateRange(where, "DTCreato", c.CreatedFrom, c.CreatedTo);
    if (c.ByRxTx)
        addDateRange(where, "DTRxTx", c.RxTxFrom, c.RxTxTo);

    if (c.Unread)
        addCondition(where, " (InElaborazione = 'S')");
    if (c.WithAttachments)
        addCondition(where, " (LENGTH(Attachments) > 0)");
    if (c.LumaqLinked)
        addCondition(where, " (LumaqIDLQ <> '')");

    if (c.Account != TSearchAccount::One && c.Kind != TSearchKind::All && !emptyStart) {
        const char* kinds = c.Kind == TSearchKind::EMail ? "IN ('P', 'B')"
                            : c.Kind == TSearchKind::Fax ? "= 'F'"
                                                         : "IN ('S', 'U')";
        addCondition(where, AnsiString(" (Messaggi.MsgTipo ") + kinds + ")");
    }

    if (c.State != TSearchState::All && !emptyStart) {
        const char letter = c.State == TSearchState::Sent       ? 'S'
                            : c.State == TSearchState::Failed   ? 'F'
                            : c.State == TSearchState::Received ? 'R'
                                                                : ' ';
        addCondition(where, " (Messaggi.RecvdSent = " + sqlLetter(letter) + ")");
    }

    const AnsiString text = trim(c.Text);
    if (!text.empty() && c.Kind != TSearchKind::All) {
        // The stored MIME source of the message, or the text an SMS keeps in its attachment list.
        const bool inSource = c.Kind != TSearchKind::SMS && !c.TextInAttachList;
        if (inSource)
            from = "Messaggi INNER JOIN MsgBlob ON Messaggi.IDMsgBlob = MsgBlob.ID";
        const auto wordCondition = [inSource](std::string_view word) {
            return inSource ? storedSourceCondition(word) : likeAnywhere("Attachments", word);
        };
        if (c.TextMode == TSearchTextMode::Exact) {
            addCondition(where, " " + wordCondition(text));
        } else {
            const char* joiner = c.TextMode == TSearchTextMode::AllWords ? " AND " : " OR ";
            AnsiString joined;
            for (const std::string& word : SearchWords(text)) {
                if (!joined.empty())
                    joined += joiner;
                joined += wordCondition(word);
            }
            if (!joined.empty())
                addCondition(where, " (" + joined + ")");
        }
    }

    if (c.ExcludeTrash && !where.empty()) {
        from = "Cartelle INNER JOIN (" + from + ") ON Cartelle.ID = Messaggi.IDCartella";
        addCondition(where, " (Cartelle.Tipo <> 'T')");
    }

    if (where.empty())
        return std::nullopt;

    AnsiString vWhere = where;
    const AnsiString vFrom = from;
    AnsiString vJoin;

    if (c.AllFolders || c.FolderID < 0) {
        vWhere = " (MsgVirtualFolders.IDCartella > 0) AND" + vWhere;
    } else {
        where = folderList("Messaggi.IDCartella", c.FolderID, subFolders, c.IncludeSubFolders) + " AND" + where;
        vWhere = folderList("MsgVirtualFolders.IDCartella", c.FolderID, subFolders, c.IncludeSubFolders) + " AND" +
                 vWhere;
    }

    AnsiString order(orderText);
    // A message filed in several virtual folders ties on the list's keys: its rows follow their
    // folders, so the result and its pages come out the same on every run.
    AnsiString vOrder = AnsiString(orderText) + ", MsgVirtualFolders.IDCartella";
    if (c.SortByFolders) {
        order = "Messaggi.IDCartella, " + order;
        vOrder = "MsgVirtualFolders.IDCartella, " + vOrder;
        if (folderOrderReady) {
            from = "(" + from + ") LEFT JOIN OrdineCartelle ON OrdineCartelle.IDCartella = Messaggi.IDCartella";
            order = "OrdineCartelle.Ordine, " + order;
            vJoin = " LEFT JOIN OrdineCartelle ON OrdineCartelle.IDCartella = MsgVirtualFolders.IDCartella";
            vOrder = "OrdineCartelle.Ordine, " + vOrder;
        }
    }

    TSearchStatements out;
    out.MainTail = " FROM " + from + " WHERE" + where + " ORDER BY " + order;
    out.VirtualTail = " FROM (MsgVirtualFolders LEFT JOIN (" + vFrom + ") ON MsgVirtualFolders.IDMsg = Messaggi.ID)" +
                      vJoin + " WHERE" + vWhere + " ORDER BY " + vOrder;
    return out;
}

bool SearchStatementsFit(TMySQLClient* conn, const TSearchStatements& statements)
{
    // The columns the reader adds with folder permissions in force are counted too.
    constexpr std::size_t columnRoom = 200;
    return FitsOneStatement(conn, statements.MainTail.size() + columnRoom) &&
           FitsOneStatement(conn, statements.VirtualTail.size() + columnRoom);
}

bool FillFolderOrder(TMySQLClient* conn)
{
    TVLArrayInteger ids;
    GetSubFolderIDsInOrder(conn, 0, ids);
    try {
        BXMySQLQuery(conn, "CREATE TEMPORARY TABLE IF NOT EXISTS OrdineCartelle (IDCartella INT NOT NULL,"
                           " Ordine INT NOT NULL, INDEX IDCartella (IDCartella), INDEX Ordine (Ordine))");
        BXMySQLQuery(conn, "DELETE FROM OrdineCartelle");
        // One statement for a whole tree can pass the server's packet limit, and then fails; rows go
        // in chunks that the limit allows.
        std::size_t chunkBytes = 256 * 1024;
        while (chunkBytes > 1024 && !FitsOneStatement(conn, chunkBytes + 64))
            chunkBytes /= 2;
        const AnsiString head = "INSERT INTO OrdineCartelle VALUES ";
        AnsiString sql;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (sql.empty())
                sql = head;
            else
                sql += ", ";
            sql += "(";
            appendSqlInt(sql, ids[i]);
            sql += ", ";
            appendSqlInt(sql, static_cast<std::int64_t>(i));
            sql += ")";
            if (sql.size() >= chunkBytes || i + 1 == ids.size()) {
                BXMySQLQuery(conn, sql);
                sql.clear();
            }
        }
    } catch (const EMySqlError&) {
        return false;
    }
    return true;
}

TSearchResult ReadSearchResult(TMySQLClient* conn, const TSearchStatements& statements, TSearchVirtual scope,
                               std::int32_t msgToSelect)
{
    TSearchResult out;
    const bool rights = CurrUserHasPermRows;
    TMsgFolderCache cache;
    // Decides on the folder (and the kind and account of the message) whether the user may read it.
    auto readable = [&](std::int32_t folderID, char kind, std::int32_t accountID) {
        TArIDMsgEle probe;
        probe.MsgTipo = kind;
        SetIDMsgPermissions(conn, folderID, accountID, probe, &cache);
        return !probe.ReadDenied;
    };
    static constexpr const char* rightsColumns = ", Messaggi.IDCartella, Messaggi.MsgTipo, Messaggi.IDAccount";

    if (scope != TSearchVirtual::Only) {
        const AnsiString sql = rights ? "SELECT Messaggi.ID" + AnsiString(rightsColumns) + statements.MainTail
                                      : statements.Main();
        const auto res = BXMySQLRead(conn, sql, SearchReadRefused);
        out.Rows.reserve(static_cast<std::size_t>(res->rowCount()));
        for (; !res->eof(); res->next()) {
            if (rights && !readable(FieldIntegerAt(res.get(), 1), FieldCharAt(res.get(), 2), FieldIntegerAt(res.get(), 3)))
                continue;
            InitIDMsgEle(out.Rows.emplace_back(), FieldIntegerAt(res.get(), 0));
        }
    }
    if (scope != TSearchVirtual::Exclude) {
        const AnsiString sql =
            rights ? "SELECT Messaggi.ID, MsgVirtualFolders.IDCartella AS IDCartellaMsg" + AnsiString(rightsColumns) +
                         statements.VirtualTail
                   : statements.Virtual();
        const auto res = BXMySQLRead(conn, sql, SearchReadRefused);
        for (; !res->eof(); res->next()) {
            out.HasVirtualRows = true;
            const std::int32_t virtualFolder = FieldIntegerAt(res.get(), 1);
            if (rights) {
                const char kind = FieldCharAt(res.get(), 3);
                const std::int32_t account = FieldIntegerAt(res.get(), 4);
                if (!readable(FieldIntegerAt(res.get(), 2), kind, account) ||
                    !readable(virtualFolder, kind, account))
                    continue;
            }
            TArIDMsgEle& e = out.Rows.emplace_back();
            InitIDMsgEle(e, FieldIntegerAt(res.get(), 0));
            e.IDCartellaMsg = virtualFolder;
        }
    }
    for (std::size_t i = 0; i < out.Rows.size(); ++i) {
        if (out.Rows[i].ID == msgToSelect) {
            out.CurrentRow = static_cast<int>(i) + 1;
            break;
        }
    }
    return out;
}

TSearchKindStates SearchKindStates(TSearchKind kind) noexcept
{
    switch (kind) {
    case TSearchKind::EMail:
        return {true, true, true, false, true, true};
    case TSearchKind::Fax:
        return {false, true, false, true, true, true};
    case TSearchKind::SMS:
        return {false, true, false, false, true, false};
    case TSearchKind::All:
        break;
    }
    return {false, false, false, false, false, false};
}

TSearchKind SearchKindOfAccount(char accountKind) noexcept
{
    switch (accountKind) {
    case 'F':
        return TSearchKind::Fax;
    case 'S':
        return TSearchKind::SMS;
    default:
        return TSearchKind::EMail;
    }
}

TSearchRowStates SearchRowStates(const TArIDMsgEle& row, bool rightsInForce) noexcept
{
    TSearchRowStates s;
    if (rightsInForce) {
        s.Move = !row.ModifyDenied;
        s.Copy = !row.ReadDenied;
        s.Delete = !row.DeleteDenied;
        if (row.ReadDenied) {
            s.Open = false;
            s.ShowLabels = false;
            return s;
        }
    }
    // A reference through a virtual folder is not the message: it is neither moved nor deleted here.
    if (row.IDCartellaMsg > 0) {
        s.Move = false;
        s.Copy = false;
        s.Delete = false;
    }
    return s;
}

AnsiString SearchRowFolderText(TMySQLClient* conn, const TArIDMsgEle& row)
{
    if (row.IDCartellaMsg > 0)
        return GetFolderPath(conn, row.IDCartellaMsg) + " (virtuale)";
    const auto place = orv::store::messagePlace(conn, row.ID);
    if (!place)
        return {};
    return GetFolderPath(conn, place->IDCartella);
}

bool SearchButtonResultOK(TSearchButton button) noexcept
{
    switch (button) {
    case TSearchButton::Vai:
    case TSearchButton::Sposta:
    case TSearchButton::Copia:
    case TSearchButton::Elimina:
        return true;
    default:
        return false;
    }
}

TSearchCloseTarget SearchCloseTarget(TMySQLClient* conn, bool resultOK, const TArIDMsg& rows, int currentRow)
{
    if (!resultOK || currentRow < 1 || currentRow > static_cast<int>(rows.size()))
        return {};
    const TArIDMsgEle& row = rows[static_cast<std::size_t>(currentRow - 1)];
    const auto folder = orv::store::messageFolderWithKind(conn, row.ID);
    if (!folder)
        return {};
    if (row.IDCartellaMsg > 0 && folder->Tipo != 'T')
        return {row.ID, row.IDCartellaMsg};
    return {row.ID, folder->IDCartella};
}

bool VirtualFoldersExist(TMySQLClient* conn)
{
    return CountRows(conn, "SELECT ID FROM Cartelle WHERE (Tipo = 'V')") > 0;
}

} // namespace orv::mainwin
