/*
 * Reads directories and files from disk for the importers and maps sub-directories to store
 * folders. A listing sorts entries by their own type first and resolves only links, comparing
 * their canonical target with the canonical chosen folder. Failures surface as EOrvanto with the
 * path converted for display, so callers need no error codes.
 */
#include "ImportFiles.h"

#include "MsgImport.h"
#include "RegularFile.h"
#include "Win1252.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <system_error>

namespace orv::mail {

namespace fs = std::filesystem;

AnsiString ShownPath(const fs::path& p)
{
    return orv::text::utf8ToWin1252(p.string());
}

namespace {

// Whether `path` (canonical) is `folder` (canonical) or lies below it.
bool liesInside(const fs::path& path, const fs::path& folder)
{
    // The comparison goes by path components, not characters: "/a/bc" is not inside "/a/b", though
    // the text begins the same.
    const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

} // namespace

TDirectoryEntries ListImportDirectory(const fs::path& directory, const fs::path& chosen)
{
    TDirectoryEntries out;
    std::error_code ec;
    const auto cannotRead = [&] {
        return EOrvanto("Impossibile leggere la cartella \"" + ShownPath(directory) + "\".");
    };
    const fs::path root = fs::canonical(chosen, ec);
    if (ec)
        throw cannotRead();
    fs::directory_iterator it(directory, ec);
    if (ec)
        throw cannotRead();
    // A failed increment turns the iterator into the end iterator and leaves the loop, so the test
    // after the loop is what reports it. A successful one clears ec, so a failure on a single
    // entry does not end the listing.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            throw cannotRead();
        // symlink_status describes the entry itself; status would follow a link and make a linked
        // directory look like a real one.
        const fs::file_status own = it->symlink_status(ec);
        if (ec)
            continue;
        if (fs::is_directory(own)) {
            out.directories.push_back(it->path());
        } else if (fs::is_regular_file(own)) {
            out.files.push_back(it->path());
        } else if (fs::is_symlink(own)) {
            const fs::path target = fs::canonical(it->path(), ec);
            if (!ec && fs::is_directory(fs::status(target, ec)))
                continue;
            // The link's own path is stored, not its target, so the extension test and the shown
            // name go by the link. A broken link fails in canonical and lands in skipped.
            if (!ec && fs::is_regular_file(fs::status(target, ec)) && !ec && liesInside(target, root))
                out.files.push_back(it->path());
            else
                out.skipped.push_back(it->path());
        } else {
            out.skipped.push_back(it->path());
        }
    }
    if (ec)
        throw cannotRead();
    // Directory iteration has no defined order; sorting makes runs repeatable.
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.directories.begin(), out.directories.end());
    std::sort(out.skipped.begin(), out.skipped.end());
    return out;
}

AnsiString ReadImportFile(const fs::path& file, std::uintmax_t maxBytes)
{
    const auto cannotRead = [&] { return EOrvanto("Impossibile leggere il file \"" + ShownPath(file) + "\"."); };
    const orv::files::RegularFileReader in(file);
    if (!in.isOpen())
        throw cannotRead();
    // The size comes from the opened descriptor, so it belongs to the very file being read.
    const auto size = static_cast<std::uintmax_t>(in.status().st_size);
    if (size > maxBytes)
        throw EOrvanto("Il file \"" + ShownPath(file) + "\" supera " + std::to_string(maxBytes >> 20) +
                       " MB: impossibile importarlo.");
    AnsiString bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    // read may deliver less than asked, or be interrupted by a signal, so it repeats until the
    // buffer is full. A result of 0 here means that the file ended before its stated size, and it
    // raises rather than return a tail of NUL bytes.
    while (done < bytes.size()) {
        const ssize_t got = ::read(in.fd(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw cannotRead();
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void CheckImportFolderDepth(const fs::path& directory, int depth)
{
    // The starting folder has depth 0; depth 64 still passes and 65 raises.
    if (depth > MaxImportFolderDepth)
        throw EOrvanto("La cartella \"" + ShownPath(directory) + "\" ha troppi livelli di sottocartelle.");
}

std::int32_t ImportChildFolder(TMySQLClient* conn, std::int32_t parentID, const fs::path& sub)
{
    const AnsiString name = ImportFolderName(sub.filename().string());
    const std::int32_t child = FindImportFolder(conn, parentID, name);
    // An ID of 0 means that no such child exists yet. Reusing a found one lets a repeated import
    // fill the same folders.
    return child != 0 ? child : CreateImportFolder(conn, parentID, name);
}

} // namespace orv::mail
