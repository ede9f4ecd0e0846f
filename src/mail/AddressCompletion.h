#pragma once

// Address completion under the To, Cc and Bcc fields of the e-mail editor: which text a key leaves
// in the field and which word it searches, the candidates gathered from the external books, the
// shared address books and the addresses the user has written to, and the field text after a
// candidate is chosen.

#include "AnsiString.h"
#include "ExtRubriche.h"
#include "VLArrays.h"

#include <cstddef>
#include <optional>

class TMySQLClient;

namespace orv::mail {

// At most this many candidates are offered, from all sources together.
inline constexpr int MaxCompletionCandidates = 20;
// Fewer characters than this search nothing.
inline constexpr std::size_t MinCompletionWord = 3;

// A key as the completion sees it. A typed full stop is a character of the address, not a Delete.
struct TCompletionKey {
    enum class Kind { Backspace, Delete, Char };
    Kind kind = Kind::Char;
    char ch = 0;
};

struct TCompletionEdit {
    AnsiString text;   // the field's text once the key has acted
    AnsiString word;   // what is searched; empty when nothing is
};

// The field's text after `key` acts on `text` with the selection [selStart, selStart + selLength)
// (the caret at selStart when nothing is selected), and the word to search: the text after the
// last ',' or ';', trimmed, when it has at least MinCompletionWord characters. Nothing for a key
// that does not reach the completion: only Backspace, Delete, digits and the letters A-Z, a-z do.
// Out-of-range positions are clamped to the text.
[[nodiscard]] std::optional<TCompletionEdit> CompletionAfterKey(const AnsiString& text, std::size_t selStart,
                                                                std::size_t selLength, TCompletionKey key);

// The part of `text` after its last ',' or ';', trimmed.
[[nodiscard]] AnsiString CompletionSearchText(const AnsiString& text);

// The field text once `candidate` is chosen: what stands up to and including the last ',' or ';',
// trimmed, a blank and the candidate; the candidate alone without a separator. `candidateStart`
// gets where the candidate begins, so that the window can leave it selected.
[[nodiscard]] AnsiString CompletionChosenText(const AnsiString& fieldText, const AnsiString& candidate,
                                              std::size_t* candidateStart = nullptr);

// Where candidates come from.
struct TCompletionSources {
    bool books = true;      // the external books connected for completion and the shared books
    bool sent = true;       // the addresses the current user has written to
    TArExtRub* extBooks = nullptr;   // the editor's completion books; none: no external search
    std::int32_t userId = 0;
};

// Rows the first statement of a source reads while gathering candidates; a further statement, needed
// only when rows gave duplicates, reads twice as many as the one before.
inline constexpr int CompletionPageRows = 100;
// Books with fewer e-mail addresses than this are searched from their addresses, others from their
// contacts: reading this many addresses costs about what reading the contacts of a large book does.
inline constexpr int CompletionProbeRows = 10'000;

// The candidates for `word`, in order: the external books, the contacts of the shared books whose
// display name holds the word (their e-mail addresses as "name <address>"), then the user's sent
// addresses holding it, newest first. Duplicates (any case) are skipped and the search stops at
// `maximum`. The word is matched literally ("%" and "_" are no wildcards). Errors of the database
// are raised; a failing external book is skipped.
[[nodiscard]] TVLArrayString CollectCompletionCandidates(TMySQLClient* conn, const AnsiString& word,
                                                         const TCompletionSources& sources,
                                                         int maximum = MaxCompletionCandidates);

} // namespace orv::mail
