#pragma once

#include "Errors.h"

#include <string_view>

// A message's link to a case-file document (Messaggi.LumaqIDLQ): 18 characters, the archive ID
// (8) followed by the document number (10 digits, zero-padded).

// Archive ID = characters 1-8; document key = "A" + the number of characters 9-18 right-justified
// with blanks in 9 characters. False and both results empty when the text is not 18 characters
// long or its last 10 are not a number.
bool SplitDocLinkIDLow(std::string_view linkId, AnsiString& archiveId, AnsiString& docKey);
// The same, under the name the case-file link uses.
inline bool SplitDocLinkID(std::string_view linkId, AnsiString& archiveId, AnsiString& docKey)
{
    return SplitDocLinkIDLow(linkId, archiveId, docKey);
}
