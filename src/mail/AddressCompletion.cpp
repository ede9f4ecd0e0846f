#include "AddressCompletion.h"

#include "ExtRubAutoComplete.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"
#include "TextChars.h"

#include <algorithm>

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

// Runs `sql` page by page (CompletionPageRows rows each) and hands every row to `row` until it
// answers false or the rows run out.
template <typename RowFn>
void forEachPagedRow(TMySQLClient* conn, const AnsiString& sql, RowFn row)
{
    for (std::int64_t offset = 0;; offset += CompletionPageRows) {
        const auto res = BXMySQLQuery(conn, sql + " LIMIT " + sqlInt(CompletionPageRows) + " OFFSET " + sqlInt(offset),
                                      KeepResult::Yes);
        std::uint64_t n = 0;
        for (; !res->eof(); res->next(), ++n)
            if (!row(res.get()))
                return;
        if (n < static_cast<std::uint64_t>(CompletionPageRows))
            return;
    }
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
        if (more)
            forEachPagedRow(conn,
                            "SELECT Contatti.ID, Contatti.Nome, Recapiti.Recapito FROM Contatti, Recapiti"
                            " WHERE Contatti.Nome LIKE " + like +
                                " AND Recapiti.IDContatto = Contatti.ID AND Recapiti.Tipo = '5'"
                                " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID, Recapiti.Predefinito",
                            [&](const TMySQLResult* res) {
                                const AnsiString address = FieldAsString(res, "Recapito");
                                if (address.empty())
                                    return true;
                                more = AddAutoCompleteItem(FormatEMailRecipient(FieldAsString(res, "Nome"), address),
                                                           candidates, maximum);
                                return more;
                            });
    }
    if (more && sources.sent)
        forEachPagedRow(conn,
                        "SELECT Indirizzo FROM EMailSentAddresses WHERE IDUtente = " + sqlInt(sources.userId) +
                            " AND Indirizzo LIKE " + like + " ORDER BY ID_AUTO DESC",
                        [&](const TMySQLResult* res) {
                            more = AddAutoCompleteItem(FieldAsString(res, "Indirizzo"), candidates, maximum);
                            return more;
                        });
    return candidates;
}

} // namespace orv::mail
