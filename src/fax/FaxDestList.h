#pragma once

// The destination list of the send-fax and send-SMS dialogs without widgets: a number typed by the
// user and the recipients chosen in the address books become destinations, each with the text its
// list line shows.

#include "FaxDocs.h"

#include <vector>

namespace orv::fax {

// A number typed in the dialog (trimmed) as a destination of kind `tipo` (1 fax, 2 mobile), checked
// and looked up by AddFaxDest. True when it was appended; `listText` is then the line the list
// shows: the number as stored. An unusable number is reported by AddFaxDest, one already listed is
// ignored.
bool AddTypedFaxDest(int tipo, const AnsiString& typed, TArFaxDest& dests, AnsiString& listText);

// What taking the recipients of the picker did to one list line.
struct TFaxDestMerged {
    int Index = 0;          // the line of `dests` concerned
    bool Appended = false;  // a new line (with ListText); else an element replaced, its line kept
    AnsiString ListText;    // FormatNumberWithName of the number and the trimmed label
};

// The recipients of the picker's list as destinations of kind `tipo`: a number not listed yet is
// appended, a listed one replaces its element. One entry per destination taken, in order.
std::vector<TFaxDestMerged> MergePickedFaxDests(int tipo, const TElementi& picked, TArFaxDest& dests);

} // namespace orv::fax
