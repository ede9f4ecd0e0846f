#include "AddressCompletion.h"

#include "ExtRubAutoComplete.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"
#include "TextChars.h"

#include <algorithm>
#include <functional>

namespace orv::mail {

namespace {

bool isCompletionChar(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
}

std::size_t lastSeparator(const AnsiString& text) noexcept
{
    return text.find_last_of(",;");
}

// A statement read in pages in its own order. Each page continues after the last row of the one
// before (its key, compared as the order sorts) instead of skipping an offset, which the server
// would sort and step over again for every page; each is twice as long as the one before, so rows
// that give no candidate (duplicates) cost a few statements, never one per hundred rows.
struct TKeysetPages {
    // The statement for `limit` rows after `after` (empty for the first page).
    std::function<AnsiString(const AnsiString& after, std::int64_t limit)> statement;
    // The condition that continues after the current row of `res`.
    std::function<AnsiString(const TMySQLResult* res)> after;
};

// Hands every row of `pages` to `row` until it answers false or the rows run out.
template <typename RowFn>
void forEachPagedRow(TMySQLClient* conn, const TKeysetPages& pages, RowFn row)
{
    AnsiString after;
    for (std::int64_t limit = CompletionPageRows;; limit *= 2) {
        const auto res = BXMySQLQuery(conn, pages.statement(after, limit), KeepResult::Yes);
        std::uint64_t n = 0;
        for (; !res->eof(); res->next(), ++n)
            if (!row(res.get()))
                return;
        if (n < static_cast<std::uint64_t>(limit))
            return;
        res->seek(n - 1);
        after = pages.after(res.get());
    }
}

// Whether the books hold fewer than CompletionProbeRows e-mail addresses, counted on the index of
// addresses by kind (at most that many entries read).
bool fewEMailAddresses(TMySQLClient* conn)
{
    const auto res = BXMySQLQuery(conn,
                                  "SELECT COUNT(*) AS Numero FROM (SELECT Recapiti.ID_AUTO FROM Recapiti"
                                  " WHERE Recapiti.Tipo = '5' AND Recapiti.Recapito <> '' LIMIT " +
                                      sqlInt(CompletionProbeRows) + ") AS Indirizzi",
                                  KeepResult::Yes);
    return FieldAsInteger(res, "Numero") < CompletionProbeRows;
}

} // namespace

std::optional<TCompletionEdit> CompletionAfterKey(const AnsiString& text, std::size_t selStart,
                                                  std::size_t selLength, TCompletionKey key)
{
    if (key.kind == TCompletionKey::Kind::Char && !isCompletionChar(key.ch))
        return std::nullopt;
    selStart = std::min(selStart, text.size());
    selLength = std::min(selLength, text.size() - selStart);
    TCompletionEdit out;
    out.text = text;
    if (selLength > 0) {
        out.text.erase(selStart, selLength);
        if (key.kind == TCompletionKey::Kind::Char)
            out.text.insert(selStart, 1, key.ch);
    } else {
        switch (key.kind) {
        case TCompletionKey::Kind::Backspace:
            if (selStart > 0)
                out.text.erase(selStart - 1, 1);
            break;
        case TCompletionKey::Kind::Delete:
            if (selStart < out.text.size())
                out.text.erase(selStart, 1);
            break;
        case TCompletionKey::Kind::Char:
            out.text.insert(selStart, 1, key.ch);
            break;
        }
    }
    AnsiString word = CompletionSearchText(out.text);
    if (word.size() >= MinCompletionWord)
        out.word = std::move(word);
    return out;
}

AnsiString CompletionSearchText(const AnsiString& text)
{
    const std::size_t sep = lastSeparator(text);
    const std::string_view tail = sep == AnsiString::npos ? std::string_view(text) : std::string_view(text).substr(sep + 1);
    return AnsiString(orv::chars::trimBlanks(tail));
}

AnsiString CompletionChosenText(const AnsiString& fieldText, const AnsiString& candidate, std::size_t* candidateStart)
{
    const std::size_t sep = lastSeparator(fieldText);
    AnsiString out;
    if (sep != AnsiString::npos) {
        out = AnsiString(orv::chars::trimBlanks(std::string_view(fieldText).substr(0, sep + 1)));
        out += ' ';
    }
    if (candidateStart)
        *candidateStart = out.size();
    out += candidate;
    return out;
}

TVLArrayString CollectCompletionCandidates(TMySQLClient* conn, const AnsiString& word, const TCompletionSources& sources,
                                           int maximum)
{
    TVLArrayString candidates;
    if (word.empty() || maximum <= 0)
        return candidates;
    const AnsiString like = "'%" + EscapeSqlLikeText(word) + "%'";
    bool more = true;
    if (sources.books) {
        if (sources.extBooks) {
            SearchExtRubAutoComplete(*sources.extBooks, word, candidates, maximum);
            more = static_cast<int>(candidates.size()) < maximum;
        }
        if (more) {
            // Only rows that can give a candidate: a contact without an e-mail address (every
            // fax-only contact has an empty one) is left to the server. The address is checked
            // again below for blanks the server does not count as such.
            // Where the books hold few addresses (a fax office's), the server starts from them and
            // reads no more rows than there are addresses; otherwise it starts from the contacts,
            // whose names the word cuts down, rather than look up a contact for every address.
            const char* from = fewEMailAddresses(conn) ? " FROM Recapiti STRAIGHT_JOIN Contatti"
                                                       : " FROM Contatti STRAIGHT_JOIN Recapiti";
            const TKeysetPages books{
                [&like, from](const AnsiString& after, std::int64_t limit) {
                    return "SELECT Contatti.ID, Contatti.Nome, Recapiti.Recapito, Recapiti.Predefinito,"
                           " Recapiti.ID_AUTO, CONCAT(Contatti.RagSoc, Contatti.Nome) AS Ordine" +
                           AnsiString(from) +
                           " WHERE Contatti.Nome LIKE " + like +
                           " AND Recapiti.IDContatto = Contatti.ID AND Recapiti.Tipo = '5'"
                           " AND Recapiti.Recapito <> ''" + after +
                           " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID, Recapiti.Predefinito,"
                           " Recapiti.ID_AUTO LIMIT " + sqlInt(limit);
                },
                [](const TMySQLResult* res) {
                    return " AND (CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID, Recapiti.Predefinito,"
                           " Recapiti.ID_AUTO) > (" + sqlText(FieldAsBytes(res, "Ordine")) + ", " +
                           sqlInt(FieldAsInteger(res, "ID")) + ", " + sqlText(FieldAsBytes(res, "Predefinito")) +
                           ", " + sqlInt(FieldAsInteger(res, "ID_AUTO")) + ")";
                }};
            forEachPagedRow(conn, books, [&](const TMySQLResult* res) {
                const AnsiString address = FieldAsString(res, "Recapito");
                if (address.empty())
                    return true;
                more = AddAutoCompleteItem(FormatEMailRecipient(FieldAsString(res, "Nome"), address), candidates,
                                           maximum);
                return more;
            });
        }
    }
    if (more && sources.sent) {
        const TKeysetPages sent{
            [&like, &sources](const AnsiString& after, std::int64_t limit) {
                return "SELECT ID_AUTO, Indirizzo FROM EMailSentAddresses WHERE IDUtente = " +
                       sqlInt(sources.userId) + " AND Indirizzo LIKE " + like + after +
                       " ORDER BY ID_AUTO DESC LIMIT " + sqlInt(limit);
            },
            [](const TMySQLResult* res) { return " AND ID_AUTO < " + sqlInt(FieldAsInteger(res, "ID_AUTO")); }};
        forEachPagedRow(conn, sent, [&](const TMySQLResult* res) {
            more = AddAutoCompleteItem(FieldAsString(res, "Indirizzo"), candidates, maximum);
            return more;
        });
    }
    return candidates;
}

} // namespace orv::mail
