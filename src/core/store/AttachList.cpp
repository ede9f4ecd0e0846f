#include "AttachList.h"

#include "SharedHelpers.h"

#include <cstdio>
#include <limits>

namespace {

// The name shown for an attachment: without folder, and with no byte that could end or break its
// line of the stored text.
AnsiString storedName(const AnsiString& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    AnsiString name = slash == AnsiString::npos ? fileName : fileName.substr(slash + 1);
    for (char& c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            c = '_';
    }
    return name;
}

} // namespace

AnsiString AttachListToText(const TAttachList& list)
{
    AnsiString out;
    for (const TAttachListEle& e : list) {
        char size[16];
        std::snprintf(size, sizeof size, "%10d", static_cast<int>(e.Size));
        out += size;
        out += storedName(e.FileName);
        out += "\r\n";
    }
    return out;
}

void AttachListFromText(std::string_view text, TAttachList& list)
{
    list.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end with CR LF as written; a lone CR or LF is a line end too.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);

        TAttachListEle e;
        std::int64_t size = 0;
        if (orv::str::toInt64(line.substr(0, 10), size) && size >= std::numeric_limits<std::int32_t>::min() &&
            size <= std::numeric_limits<std::int32_t>::max())
            e.Size = static_cast<std::int32_t>(size);
        if (line.size() > 10)
            e.FileName = AnsiString(line.substr(10));
        e.PartIndex = static_cast<std::int32_t>(list.size());
        list.push_back(std::move(e));

        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

int FindAttachment(std::string_view fileName, const TAttachList& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (orv::chars::sameText1252(list[i].FileName, fileName))
            return static_cast<int>(i);
    return -1;
}
