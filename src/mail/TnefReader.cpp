#include "TnefReader.h"

// The library's header declares C functions without saying so.
extern "C" {
#include <ytnef.h>
}

#include <memory>

namespace orv::mail {

namespace {

struct TnefFree {
    void operator()(TNEFStruct* t) const noexcept
    {
        TNEFFree(t);
        delete t;
    }
};
using TnefPtr = std::unique_ptr<TNEFStruct, TnefFree>;

std::string_view bytesOf(const variableLength* v)
{
    if (!v || v == MAPI_UNDEFINED || !v->data || v->size <= 0)
        return {};
    return {reinterpret_cast<const char*>(v->data), static_cast<std::size_t>(v->size)};
}

// The text up to its first NUL, without control characters, after its last "/" or "\".
AnsiString innerName(std::string_view raw)
{
    raw = raw.substr(0, raw.find('\0'));
    const std::size_t slash = raw.find_last_of("/\\");
    if (slash != std::string_view::npos)
        raw.remove_prefix(slash + 1);
    AnsiString out;
    for (const char c : raw)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

AnsiString attachmentName(Attachment* a)
{
    AnsiString name = innerName(bytesOf(MAPIFindProperty(&a->MAPI, PROP_TAG(PT_STRING8, PR_ATTACH_LONG_FILENAME))));
    if (name.empty())
        name = innerName(bytesOf(&a->Title));
    return name;
}

} // namespace

std::optional<std::vector<TTnefAttachment>> ReadTnefAttachments(std::string_view tnef)
{
    if (tnef.empty() || tnef.size() > MaxTnefBytes)
        return std::nullopt;
    // The library reads through a non-const pointer; it gets a copy of its own.
    std::vector<BYTE> copy(tnef.begin(), tnef.end());
    TnefPtr t(new TNEFStruct);
    TNEFInitialize(t.get());
    t->Debug = 0;
    if (TNEFParseMemory(copy.data(), static_cast<long>(copy.size()), t.get()) < 0)
        return std::nullopt;
    std::vector<TTnefAttachment> out;
    std::size_t total = 0;
    for (Attachment* a = t->starting_attach.next; a; a = a->next) {
        const std::string_view data = bytesOf(&a->FileData);
        AnsiString name = attachmentName(a);
        if (data.empty() && name.empty())
            continue;   // an entry holding neither a file nor a name is no attachment
        if (out.size() == MaxTnefAttachments || data.size() > MaxTnefBytes - total)
            return std::nullopt;
        total += data.size();
        out.push_back(TTnefAttachment{std::move(name), AnsiString(data)});
    }
    return out;
}

} // namespace orv::mail
