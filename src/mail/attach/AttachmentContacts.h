#pragma once

// Business cards carried by e-mail attachments (".vcf" files and the files inside "winmail.dat")
// offered to the address book, one contact editor per card.

#include "AnsiString.h"

#include <cstdint>

class QWidget;
struct TBFSMsg;

// Looks at attachment `index` of stored message `msg` for business cards; true when it dealt with
// the attachment (the caller opens it in the ordinary way otherwise). A "winmail.dat" holding files
// is always dealt with: its cards are offered, else its one file opens from a temporary file, or
// its several files are written by their names into a new temporary folder that opens. One the
// reader refuses is reported to the user and not opened.
bool ImportAttachmentContacts(TBFSMsg& msg, int index, QWidget* owner);

// Offers the cards of `text` to the address book after asking; false when the text holds none or
// the user declines. The chosen book takes the cards one at a time until the text ends, a card has
// no end, or the user stops.
bool ImportVCards(const AnsiString& text, QWidget* owner);

// One card into the contact editor of book `bookId`, group `groupId`, contact kind `kind`; false
// when the user declines a card whose name a contact has already (the series stops).
bool ImportVCardContact(std::int32_t bookId, std::int32_t groupId, char kind, QWidget* owner, const AnsiString& text);
