// Personal-folders files from other machines: whatever the bytes, the walk over folders, messages,
// recipients and attachments ends, and what it gives stays within its bounds. The bytes go to a
// private temporary file, as the library opens files by name.
#include "sx_MAPI.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace orv::mail;

// Messages and folders looked at per folder: enough to reach every kind of damage the walk meets.
constexpr int maxLooked = 50;

void walkFolder(TsxMAPI_Folder& folder, int depth)
{
    if (folder.Depth() > MaxPstFolderDepth)
        std::abort();
    (void)folder.Name();
    (void)folder.ContainerClass();
    (void)folder.EntryID();
    const int messages = folder.MessageCount();
    for (int i = 0; i < messages && i < maxLooked; ++i) {
        try {
            TsxMAPI_Message* m = folder.Message(i);
            if (!m)
                std::abort();
            (void)m->Subject();
            (void)m->SubmitTime();
            (void)m->Body();
            (void)ExtractHTMLFromRTF(m->RTFText());
            std::size_t recipients = 0;
            for (int kind = 0; kind < 3; ++kind) {
                TVLArrayString list;
                m->GetRecipients(kind, list);
                recipients += list.size();
            }
            if (recipients > static_cast<std::size_t>(MaxPstRecipients))
                std::abort();
            (void)m->NamedString("IDLQDOC");
            (void)m->MultiBinaryProp(0x8055);
            for (int a = 0; a < m->AttachmentCount() && a < maxLooked; ++a) {
                std::string data;
                m->Attachment(a)->SaveToStream(data);
                if (data.size() > MaxPstItemBytes)
                    std::abort();
            }
        } catch (const EOrvanto&) {
            // A damaged message is reported; the others are still read.
        }
    }
    const int folders = folder.FolderCount();
    for (int i = 0; i < folders && i < maxLooked; ++i) {
        try {
            if (auto sub = folder.SubFolder(i))
                walkFolder(*sub, depth + 1);
        } catch (const EOrvanto&) {
            // Likewise for a damaged folder.
        }
    }
}

const std::string& scratchFile()
{
    static const std::string name = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/pst-fuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        close(fd);
        return pattern;
    }();
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = scratchFile();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    try {
        TsxMAPI_Session session;
        session.SetProfileName(file);
        session.Logon();
        const auto root = session.RootFolder();
        walkFolder(*root, 0);
    } catch (const EOrvanto&) {
        // The file is refused with its reason.
    }
    return 0;
}
