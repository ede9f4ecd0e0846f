/*
 * Picks extensions for message parts and creates the files that hold them. The functions that
 * create a file go through createFirstFree, which gets candidate names from a callback and lets
 * the exclusive creation itself decide whether a name is free. The folder is checked by
 * targetFolder before the first attempt, and failures leave as EOrvanto. Random names draw on
 * MimeRandom, whose source is shared state behind one mutex.
 */
#include "MimeFiles.h"

#include "FileHelpers.h"
#include "Paths.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "Win1252.h"
#include "TextQt.h"

#include <QMimeDatabase>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <random>

namespace orv::mime {
namespace {

// Guards randomForTests and also the generator inside MimeRandom, which changes state with every
// draw.
std::mutex randomMutex;
std::function<double()> randomForTests;

// Longest extension taken from a received file name; anything longer is no extension of ours.
constexpr std::size_t maxExtension = 16;
// Names tried after the first one is taken: "(2)" .. "(maxCopies)".
constexpr int maxCopies = 1000;
// Fresh random names tried by NewTempFileName before giving up.
constexpr int maxAttempts = 100;

// The private temporary folder, or `folder`, as a path that a Windows-1252 text can name again.
std::filesystem::path targetFolder(std::string_view folder)
{
    const std::filesystem::path path = folder.empty() ? orv::paths::privateTempFolder() : PathFromAnsi(folder);
    // The callers get the file's path back as Windows-1252 text. A folder that does not survive
    // the round trip would come back with "?" in it and name something else, so it is refused
    // before a file exists.
    if (PathFromAnsi(AnsiFromPath(path)) != path)
        throw EOrvanto("Impossibile usare la cartella temporanea " + AnsiFromPath(path) +
                       ": il suo nome contiene caratteri non supportati.");
    return path;
}

[[noreturn]] void cannotCreate(const std::filesystem::path& folder, int error)
{
    // EEXIST here means every name tried was taken.
    AnsiString text = "Impossibile creare un file temporaneo nella cartella " + AnsiFromPath(folder) + ".";
    if (error != 0 && error != EEXIST)
        text += "\n" + orv::text::utf8ToWin1252(std::generic_category().message(error));
    throw EOrvanto(text);
}

bool isExtensionChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '+' || c == '~';
}

// The extension of the last name of `fileName` with its dot; empty when it has none that may name a
// file of ours (received names can carry anything).
AnsiString usableExtension(std::string_view fileName)
{
    // The folders go first, so that a dot in one of them is not taken for an extension: "a.b/c"
    // has none.
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string_view ext = fileName.substr(dot + 1);
    // A name ending in a dot has an empty extension, and one that is too long is refused, not cut.
    if (ext.empty() || ext.size() > maxExtension)
        return {};
    for (const char c : ext)
        if (!isExtensionChar(c))
            return {};
    return "." + AnsiString(ext);
}

// Creates the first free name of `nameOf(1)` .. `nameOf(tries)` in `folder`.
AnsiString createFirstFree(const std::filesystem::path& folder, int tries,
                           const std::function<AnsiString(int)>& nameOf)
{
    // Only EEXIST moves on to the next name; any other error ends the search at once.
    for (int n = 1; n <= tries; ++n) {
        const std::filesystem::path file = folder / PathFromAnsi(nameOf(n));
        const int error = CreateFileExclusive(file);
        if (error == 0)
            return AnsiFromPath(file);
        if (error != EEXIST)
            cannotCreate(folder, error);
    }
    cannotCreate(folder, EEXIST);
}

} // namespace

std::filesystem::path PathFromAnsi(std::string_view ansi)
{
    return std::filesystem::path(orv::text::win1252ToUtf8(ansi));
}

AnsiString AnsiFromPath(const std::filesystem::path& path)
{
    return orv::text::utf8ToWin1252(path.string());
}

std::string_view LastName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

double MimeRandom()
{
    // The lock is held while the test source runs, so that source must not call MimeRandom or
    // SetMimeRandomForTests itself: the mutex is not recursive.
    std::lock_guard lock(randomMutex);
    if (randomForTests)
        return randomForTests();
    // Seeded once, at the first draw made without a test source; later draws continue the same
    // sequence.
    static std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

void SetMimeRandomForTests(std::function<double()> source)
{
    std::lock_guard lock(randomMutex);
    randomForTests = std::move(source);
}

AnsiString MimeTypeToExt(std::string_view contentType)
{
    // Without a ";" find gives npos and substr keeps the whole text.
    const AnsiString type = orv::chars::trim(contentType.substr(0, contentType.find(';')));
    if (type.empty() || orv::chars::sameText1252(type, "image/image"))
        return {};
    const QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(orv::text::fromWin1252(type).toLower());
    if (!mime.isValid() || mime.preferredSuffix().isEmpty())
        return {};
    return "." + orv::text::toWin1252(mime.preferredSuffix());
}

AnsiString FileNameToMimeType(std::string_view fileName)
{
    const QMimeDatabase db;
    // MatchExtension looks at the name alone, so the file need not exist and is not read.
    const QMimeType mime =
        db.mimeTypeForFile(orv::text::fromWin1252(fileName), QMimeDatabase::MatchExtension);
    const AnsiString name = mime.isValid() ? orv::text::toWin1252(mime.name()) : AnsiString{};
    return name.empty() ? AnsiString("application/octet-stream") : name;
}

AnsiString NewTempFileForPart(std::string_view contentType, std::string_view fileName)
{
    // The received name wins over the media type. The database's suffix passes the same check, so
    // both sources obey the same limits.
    AnsiString ext = usableExtension(fileName);
    if (ext.empty())
        ext = usableExtension(MimeTypeToExt(contentType));
    if (ext.empty())
        return NewTempFileName({});

    // Drawn once: later tries vary only the "(n)". A draw of 0.5 gives 1073741823, hence
    // "OV_T1073741823.pdf", then "OV_T1073741823(2).pdf".
    const auto number = static_cast<long long>(std::floor(MimeRandom() * 2147483647.0));
    const AnsiString base = "OV_T" + std::to_string(number);
    return createFirstFree(targetFolder({}), maxCopies, [&](int n) {
        return n == 1 ? base + ext : base + "(" + std::to_string(n) + ")" + ext;
    });
}

AnsiString RandomTempFileName()
{
    // Draws below 1 give 0 to 4294967295, which just fits 32 bits; 0.5 gives 2147483648, written
    // "80000000". A test source must therefore stay below 1.
    const auto number = static_cast<std::uint32_t>(std::floor(MimeRandom() * 4294967296.0));
    AnsiString name = "OV_T";
    orv::chars::appendHexUpper(name, number, 8);
    return name + ".tmp";
}

AnsiString NewTempFileName(std::string_view folder)
{
    // The try number is ignored because each try draws a new name. A fixed test source repeats the
    // same name, so a taken one uses up every try.
    return createFirstFree(targetFolder(folder), maxAttempts, [](int) { return RandomTempFileName(); });
}

AnsiString NumberedFileName(std::string_view name, int n)
{
    const std::size_t dot = name.rfind('.');
    // Only the last dot counts: "a.tar.gz" with 2 becomes "a.tar(2).gz", while ".profile" becomes
    // ".profile(2)".
    const bool hasExt = dot != std::string_view::npos && dot > 0;
    const std::string_view ext = hasExt ? name.substr(dot) : std::string_view();
    return AnsiString(name.substr(0, name.size() - ext.size())) + "(" + std::to_string(n) + ")" + AnsiString(ext);
}

AnsiString NewFileForName(std::string_view folder, std::string_view name)
{
    // The name is joined to the folder as it stands, and an absolute path would replace the
    // folder, hence the need for a plain file name.
    return createFirstFree(targetFolder(folder), maxCopies,
                           [&](int n) { return n == 1 ? AnsiString(name) : NumberedFileName(name, n); });
}

} // namespace orv::mime
