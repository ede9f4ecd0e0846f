#include "ImportFiles.h"

#include "MsgImport.h"
#include "Win1252.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace orv::mail {

namespace fs = std::filesystem;

AnsiString ShownPath(const fs::path& p)
{
    return orv::text::utf8ToWin1252(p.string());
}

TDirectoryEntries ListImportDirectory(const fs::path& directory)
{
    TDirectoryEntries out;
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    const auto cannotRead = [&] {
        return EOrvanto("Impossibile leggere la cartella \"" + ShownPath(directory) + "\".");
    };
    if (ec)
        throw cannotRead();
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            throw cannotRead();
        const fs::file_status own = it->symlink_status(ec);
        if (ec)
            continue;
        if (fs::is_directory(own)) {
            out.directories.push_back(it->path());
        } else if (fs::is_regular_file(it->status(ec)) && !ec) {
            out.files.push_back(it->path());
        }
    }
    if (ec)
        throw cannotRead();
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.directories.begin(), out.directories.end());
    return out;
}

AnsiString ReadImportFile(const fs::path& file, std::uintmax_t maxBytes)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec)
        throw EOrvanto("Impossibile leggere il file \"" + ShownPath(file) + "\".");
    if (size > maxBytes)
        throw EOrvanto("Il file \"" + ShownPath(file) + "\" supera " + std::to_string(maxBytes >> 20) +
                       " MB: impossibile importarlo.");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EOrvanto("Impossibile leggere il file \"" + ShownPath(file) + "\".");
    AnsiString bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size)
        throw EOrvanto("Impossibile leggere il file \"" + ShownPath(file) + "\".");
    return bytes;
}

void CheckImportFolderDepth(const fs::path& directory, int depth)
{
    if (depth > MaxImportFolderDepth)
        throw EOrvanto("La cartella \"" + ShownPath(directory) + "\" ha troppi livelli di sottocartelle.");
}

std::int32_t ImportChildFolder(TMySQLClient* conn, std::int32_t parentID, const fs::path& sub)
{
    const AnsiString name = ImportFolderName(sub.filename().string());
    const std::int32_t child = FindImportFolder(conn, parentID, name);
    return child != 0 ? child : CreateImportFolder(conn, parentID, name);
}

} // namespace orv::mail
