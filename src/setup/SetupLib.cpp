#include "SetupLib.h"

#include "FaxVerb.h"
#include "FolderFiles.h"
#include "KeyStore.h"
#include "Win1252.h"
#include "XdgFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace orv::setup {

fs::path systemDataRoot()
{
    return ORV_SYSTEM_DATA_DIR;
}

std::string shellWord(std::string_view text)
{
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string shellWordIfNeeded(std::string_view text)
{
    const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789/._-+:=,@%") == std::string_view::npos;
    return plain ? std::string(text) : shellWord(text);
}

namespace {

SetupMessageOutput& messageOutput()
{
    static SetupMessageOutput output = [](const std::string& utf8) {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    };
    return output;
}

} // namespace

ScopedSetupMessageOutput::ScopedSetupMessageOutput(SetupMessageOutput output)
    : m_previous(std::exchange(messageOutput(), std::move(output)))
{
}

ScopedSetupMessageOutput::~ScopedSetupMessageOutput()
{
    messageOutput() = std::move(m_previous);
}

} // namespace orv::setup

int MessaggioSetup(const AnsiString& text, const AnsiString& caption, int /*flags*/)
{
    std::string line = (caption.empty() ? std::string("Orvanto") : caption) + ": ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        line += text[i];
    }
    if (line.empty() || line.back() != '\n')
        line += '\n';
    orv::setup::messageOutput()(orv::text::win1252ToUtf8(line));
    return 1;
}

void LeggiCartellaInstallazione(AnsiString& folder)
{
    const KeyStore machine(KeyStore::Root::Machine);
    const auto path = machine.ReadString(orv::setup::ProductKey, "ExePath");
    folder = path && !path->empty() ? *path : std::string(orv::setup::DefaultProgramFolder);
}

namespace {

constexpr const char* verbName = "Invia a Orvanto fax";

std::string mimeTypeList()
{
    std::string list;
    for (const char* type : orv::fax::FaxVerbMimeTypes())
        list += std::string(type) + ";";
    return list;
}

// The Exec line of a desktop entry or service menu: the program and the one file, quoted so that
// any program folder stays one argument.
std::string execLine(const fs::path& program)
{
    return orv::xdg::escapeValue(orv::xdg::quoteExecArgument(program.string()) + " %f");
}

// The hidden entry names no document type: a desktop without defaults of its own would take it as
// the program that opens those types, so that opening a document (xdg-open, an attachment's
// "Apri") would fax it instead of showing it. The file managers offer the verb through the
// service menu and the action below, which name the types.
std::string desktopEntry(const fs::path& program)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + std::string(verbName) + "\n"
           "Icon=orvanto\n"
           "Exec=" + execLine(program) + "\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

std::string serviceMenu(const fs::path& program)
{
    return "[Desktop Entry]\n"
           "Type=Service\n"
           "MimeType=" + mimeTypeList() + "\n"
           "Actions=inviaFax;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
           "\n"
           "[Desktop Action inviaFax]\n"
           "Name=" + std::string(verbName) + "\n"
           "Icon=orvanto\n"
           "Exec=" + execLine(program) + "\n";
}

std::string nemoAction(const fs::path& program)
{
    // Nemo puts the chosen file where %F stands, between double quotes.
    return "[Nemo Action]\n"
           "Active=true\n"
           "Name=" + std::string(verbName) + "\n"
           "Icon-Name=orvanto\n"
           "Exec=" + orv::setup::shellWord(program.string()) + " %F\n"
           "Selection=s\n"
           "Mimetypes=" + mimeTypeList() + "\n"
           "Quote=double\n";
}

struct VerbFile {
    const char* relative;
    std::string bytes;
    mode_t mode;
};

// A file written beside its target under a private name, waiting to be renamed over it.
struct Pending {
    fs::path target;
    fs::path temp;
};

bool writeTemp(const fs::path& target, const VerbFile& file, Pending& pending)
{
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error)
        return false;
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    pending = {target, pattern};
    const bool written = orv::files::writeAll(fd, file.bytes) && ::fchmod(fd, file.mode) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

} // namespace

bool ScriviVerboFax(const fs::path& programFolder, const fs::path& dataRoot)
{
    const fs::path program = programFolder / "FaxVerb";
    // Dolphin runs service menus from a user's own folder only when they are executable.
    const std::vector<VerbFile> files{
        {orv::setup::VerbDesktopEntry, desktopEntry(program), 0644},
        {orv::setup::VerbServiceMenu, serviceMenu(program), 0755},
        {orv::setup::VerbNemoAction, nemoAction(program), 0644},
    };
    // Every file is complete beside its target before any replaces the old one, so a folder that
    // cannot be written leaves the verb as it was.
    std::vector<Pending> pending;
    bool ok = true;
    for (const VerbFile& file : files) {
        Pending next;
        ok = writeTemp(dataRoot / file.relative, file, next);
        if (!next.temp.empty())
            pending.push_back(next);
        if (!ok)
            break;
    }
    std::size_t renamed = 0;
    while (ok && renamed < pending.size()) {
        ok = ::rename(pending[renamed].temp.c_str(), pending[renamed].target.c_str()) == 0;
        if (ok)
            ++renamed;
    }
    std::error_code ignored;
    if (!ok) {
        for (const Pending& file : pending)
            fs::remove(file.temp, ignored);
        // A verb half replaced would start what the other half no longer names: none at all.
        if (renamed > 0)
            CancellaVerboFax(dataRoot);
    }
    return ok;
}

bool CancellaVerboFax(const fs::path& dataRoot)
{
    bool ok = true;
    for (const char* relative :
         {orv::setup::VerbDesktopEntry, orv::setup::VerbServiceMenu, orv::setup::VerbNemoAction}) {
        std::error_code error;
        fs::remove(dataRoot / relative, error);
        if (error)
            ok = false;
    }
    return ok;
}
