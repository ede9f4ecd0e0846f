#pragma once

// What must hold for any bytes read as a DBX file, folder list or message file: the walk ends,
// each record is listed once, what is kept never exceeds the file, and every message's block chain
// gives at most the file's size. Shared by the fuzz target and the test that replays its corpus.
#include "OExpressLib.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace dbxcheck {

// False when an invariant is broken.
inline bool checkDbxStore(const std::string& bytes)
{
    using namespace orv::mail;
    const TDbxFile file(bytes);
    (void)ReadDbxFileHeader(file);
    for (const TDbxRecordKind kind : {TDbxRecordKind::Folders, TDbxRecordKind::Messages}) {
        TDbxIndex list;
        ReadDbxIndexFromFile(file, kind, list);
        if (list.Folders.size() + list.Messages.size() > bytes.size() / 12)
            return false;
        std::uint64_t held = 0;
        for (const Toe5_FolderInfo& f : list.Folders)
            held += f.Name.size() + f.FileName.size();
        std::unordered_set<std::uint32_t> positions;
        for (const Toe5_MessageInfo& m : list.Messages) {
            if (!positions.insert(m.Position).second)
                return false;
            for (const AnsiString& t : m.Texts)
                held += t.size();
            if (ReadDbxBlockChain(file, m.FirstBlock, m.Size).size() > bytes.size())
                return false;
        }
        if (held > bytes.size())
            return false;
    }
    return true;
}

} // namespace dbxcheck
