#pragma once

// The recipient lists that the recipient picker hands back to the e-mail editor and the fax and
// SMS composers: plain records, so that the composers (built before the address books) can keep,
// convert and release them without the address-book windows.

#include "AnsiString.h"

#include <cstdint>
#include <vector>

// One entry of a recipient tree: a book, list or group that recipients came from, or a recipient.
struct TNodoEle;
using TElementi = std::vector<TNodoEle>;

struct TNodoEle {
    std::int32_t Tipo = 0;      // 0 stored book, 1 list, 2 group, 3 recipient, 4 external book, 5 external
                                // list, 6 external group; other kinds are kept as they are
    std::int32_t ID = 0;        // book, list or group ID (index for 4-6); a recipient's contact ID or
                                // its record number in an external book
    AnsiString Descrizione;     // the caption, trimmed; a recipient's "name" <address>
    AnsiString Recapito;        // recipients: the formatted recipient (e-mail) or the bare number
    AnsiString Intestazione;    // recipients: name lines and postal address (CR LF), for fax covers
    AnsiString AllaAttenzione;  // recipients: the person the message is meant for
    AnsiString Chiave;          // recipients of external books: the record's key in its book
    TElementi Figli;

    friend bool operator==(const TNodoEle&, const TNodoEle&) = default;
};

// One recipient list as the picker returns it.
struct TArResultList {
    TElementi Elementi;   // the top-level entries (books) in order
    AnsiString Testo;     // e-mail: the distinct delivery texts joined by "; "; empty for fax and SMS

    friend bool operator==(const TArResultList&, const TArResultList&) = default;
};

// Releases the texts and children of every entry, recursively; the top-level array itself stays
// (empty entries remain, as their owner left them).
void ClearElementi(TElementi& elementi) noexcept;

// The pages of the picker's result lists, in the order of the picker's tabs and of its arguments.
enum class TResultListTab { ReplyTo = 0, To = 1, Cc = 2, BCc = 3 };
inline constexpr int ResultListCount = 4;
