#include "DocLinkID.h"

#include "SharedHelpers.h"

bool SplitDocLinkIDLow(std::string_view linkId, AnsiString& archiveId, AnsiString& docKey)
{
    archiveId.clear();
    docKey.clear();
    if (linkId.size() != 18)
        return false;
    // Ten digits can exceed 32 bits; a damaged id is refused rather than read as document 0.
    std::int64_t number = 0;
    if (!orv::str::toInt64(linkId.substr(8), number) || number < 0)
        return false;
    archiveId = AnsiString(linkId.substr(0, 8));
    docKey = "A" + PadLeft(std::to_string(number), 9);
    return true;
}
