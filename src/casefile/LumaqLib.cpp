/*
 * Finds and opens Lumaq archives, then reads and changes their case and document rows and the
 * document files that go with them. The start INI gives the archive folders, which are checked
 * once and kept in a list behind a mutex until a refresh; other calls open a database for their
 * own duration and find rows by exact id. A write follows a fixed order: open the tables, lock
 * them under a WriteGuard, seek, start an append or update, set the fields, end it, finish the
 * guard. The append/update state, the last lock result and the lock clock are process-wide, so one
 * write must end before another starts.
 */
#include "LumaqLib.h"

#include "BXLib.h"
#include "BXLibFolders.h"
#include "BXQuery.h"
#include "DateTime.h"
#include "DocLinkID.h"
#include "IniFile.h"
#include "KTCdx.h"
#include "KTClock.h"
#include "KTExpr.h"
#include "KTTable.h"
#include "OutlookPst.h"
#include "Paths.h"
#include "TextChars.h"
#include "Win1252.h"
#include "WindowsPaths.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* lockFailure = "Errore durante blocco tabelle";
constexpr const char* notLinked = "<non collegata a Lumaq>";
constexpr const char* documentMissing = "<documento di Lumaq non ritrovato o pratica non più presente>";
constexpr std::int32_t maxCounter = 999999999; // the id has 9 places for it

using orv::chars::Blanks;
using orv::chars::isBlankText;
// Archive fields are padded with spaces; names and folders from settings and lists also lose tabs
// and line ends, as the archive engine's TRIM does.
constexpr auto fieldBlanks = Blanks::Spaces;
constexpr auto nameBlanks = Blanks::LineBlanks;

// The first match wins, so an archive id listed twice resolves to the earlier folder. Empty text
// would match an empty entry, and a rejected archive may have an empty id; the callers therefore
// deal with a blank id before they look here.
int indexOfNoCase(const TStringList& list, const AnsiString& text)
{
    const AnsiString wanted = orv::chars::trim(text, nameBlanks);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (orv::chars::sameTextAscii(orv::chars::trim(list[i], nameBlanks), wanted))
            return static_cast<int>(i);
    return -1;
}

AnsiString archivesNotFound(const AnsiString& iddb)
{
    return "<archivi di Lumaq con ID=" + iddb + " non ritrovati>";
}

AnsiString archivesMissingForChange(const AnsiString& iddb)
{
    return "Archivi di Lumaq con ID=" + iddb + " non ritrovati: impossibile completare l'operazione";
}

// The tables a change of a document row locks together: the counters and the documents. False,
// with the reason in `error`, when one of them cannot be opened.
bool openDocumentTables(TKTDatabase* db, const AnsiString& dataFolder, TKTTable*& counters, TKTTable*& document,
                        AnsiString& error)
{
    // OpenLQTable clears the error text on entry, so the second table is tried only when the first
    // one opened. Otherwise the reason for the first failure would be lost.
    counters = OpenLQTable(db, dataFolder + "ULTPRGS", error);
    document = counters ? OpenLQTable(db, dataFolder + "DOCUMENT", error) : nullptr;
    return document != nullptr;
}

// The archive folder of `iddb` among `paths` (in the order of `iddbs`); null, with the reason in
// `error`, when the archive is not among them.
const AnsiString* archiveToChange(const AnsiString& iddb, const TStringList& paths, const TStringList& iddbs,
                                  AnsiString& error)
{
    // The size test covers a caller whose two lists differ in length. The pointer returned points
    // into the caller's own list, so it holds only while that list is left unchanged.
    const int i = indexOfNoCase(iddbs, iddb);
    if (i < 0 || static_cast<std::size_t>(i) >= paths.size()) {
        error = archivesMissingForChange(iddb);
        return nullptr;
    }
    return &paths[static_cast<std::size_t>(i)];
}

AnsiString today()
{
    return DateTimeToDBFDate(orv::dt::Today());
}

// Seeks `value` in `tag` (live rows) and accepts only a row whose `field` holds exactly that value:
// the engine's seek takes any key that begins with the text sought.
bool seekExact(TKTTable* table, const AnsiString& tag, const AnsiString& field, const AnsiString& value)
{
    // The value is padded to the field's full width, so the comparison at the end covers the whole
    // field and a longer id with the same beginning is not taken. On true the table stands on the
    // row found, and callers read its fields straight away; on false the current row must not be
    // used.
    const int n = KTFieldNumber(table, field);
    if (n < 1)
        throw EOrvanto("Campo " + field + " non trovato.");
    const AnsiString key = LJust(value, KTFieldLen(table, n));
    if (!SeekTag(table, tag, key))
        return false;
    return KTFieldStr(table, n) == key;
}

// ---- process-wide state ------------------------------------------------------------------------

struct ArchiveList {
    // Set as soon as a read begins, also when there is no start INI. An empty list is thus a valid
    // result and is not read again until RefreshArchiviList.
    bool read = false;
    fs::path startIni;
    // Two groups of parallel lists: the first three share one index for each accepted archive, the
    // last two share one for each rejected archive. Entries must be added to a whole group at a
    // time.
    TStringList paths, docFolders, iddbs, rejIddbs, rejReasons;
};

// Guards g_list alone; the lock clock, the notify hook and the append flag below are outside it.
std::mutex g_listMutex;
ArchiveList g_list;

// Not owned. Null stands for the system clock.
KTClock* g_lockClock = nullptr;
TLumaqNotifyHook g_notifyHook;
// Set by AppendStart and read by AppendEnd: true when the append in progress overwrites a deleted
// row instead of adding one at the end of the table.
bool g_appendReusesRow = false;

KTClock& lockClock()
{
    return g_lockClock ? *g_lockClock : systemKTClock();
}

// The StartIni setting in machine.ini wins when it is not blank; otherwise LQStart.INI in the user
// data folder is used. The result is an empty path when that folder is unknown too, and
// readArchiveList then leaves the list empty.
fs::path startIniNow()
{
    const IniFile machine(orv::paths::machineSettingsFolder() / "machine.ini");
    const std::string configured(
        orv::chars::trimBlanks(machine.ReadString("Lumaq", "StartIni", ""), Blanks::SpacesAndTabs));
    if (!configured.empty())
        return fs::path(orv::text::win1252ToUtf8(configured));
    const fs::path folder = GetUserDataFolder();
    return folder.empty() ? fs::path() : folder / "LQStart.INI";
}

// The caller must hold g_listMutex. CheckArchivio runs under that lock, so nothing it calls may go
// through GetArchiviList or GetLQStartIni: the mutex is not recursive and the thread would wait
// for itself.
void readArchiveList(ArchiveList& list)
{
    list = ArchiveList{};
    list.read = true;
    list.startIni = startIniNow();
    std::error_code ec;
    if (list.startIni.empty() || !fs::is_regular_file(list.startIni, ec))
        return;
    const IniDocument ini = orv::ini::loadForReading(list.startIni);
    // Only the values count, each being one archive folder; the key names play no part.
    for (const auto& [key, value] : ini.entries("DBPaths")) {
        (void)key;
        const AnsiString folder = orv::chars::trim(value, nameBlanks);
        AnsiString docFolder, iddb, error;
        try {
            CheckArchivio(folder, docFolder, iddb, error);
        } catch (const EOrvanto& e) {
            // A damaged table of one archive rejects that archive, not the whole list.
            error = folder + ": " + e.what();
        }
        // An archive can have an id and still be refused, for instance for its version. The id is
        // kept with the reason, so that a lookup by id can show why the archive is not available
        // instead of saying that it was not found.
        if (!iddb.empty() && error.empty()) {
            list.paths.push_back(folder);
            list.docFolders.push_back(docFolder);
            list.iddbs.push_back(iddb);
        } else {
            list.rejIddbs.push_back(iddb);
            list.rejReasons.push_back(error);
        }
    }
}

// Undoes what a write left half-done when an exception passes: the record's changes are dropped,
// the append/update state closed and the tables unlocked (in the reverse order of locking).
class WriteGuard {
public:
    WriteGuard() = default;
    ~WriteGuard()
    {
        if (m_done)
            return;
        // Without this reset the state would stay open after a failed write, and every later
        // AppendStart or UpdateStart in the process would raise "non chiuso".
        AppendUpdateState = 0;
        g_appendReusesRow = false;
        for (auto it = m_locked.rbegin(); it != m_locked.rend(); ++it) {
            TKTTable* t = *it;
            // The changed marks go before the unlock, so the half-filled record no longer counts
            // as something to write. Memo fields carry marks of their own and need the same.
            KTSetChanged(t, false);
            for (TKTMemoField& m : t->Memos)
                m.Changed = false;
            // The destructor may run while another exception is passing, and one that left it
            // would end the process.
            try {
                KTUnlock(t);
            } catch (const EOrvanto&) {
                // The descriptors close with the database right after, which drops the lock anyway.
            }
        }
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

    void locked(TKTTable* t) { m_locked.push_back(t); }
    // The normal way out: unlocks with errors reported.
    void finish()
    {
        // Set before the unlocking starts. If an UnlockTable raises, the destructor then does
        // nothing, and the tables that were written are not treated as a write to be undone.
        m_done = true;
        for (auto it = m_locked.rbegin(); it != m_locked.rend(); ++it)
            UnlockTable(*it);
    }

private:
    std::vector<TKTTable*> m_locked;
    bool m_done = false;
};

AnsiString lockError(TKTTable* table, int lastResult)
{
    // Only the writer-mark result has a detail to show; the other failures give the general text
    // alone.
    if (lastResult == ktWriterMarked)
        return AnsiString(lockFailure) + ": " + writerMarkText(table);
    return lockFailure;
}

// The result of the last KTLock made by LockTableRetry, whose own result is just a bool. lockAll
// reads it right after a failure, before another lock attempt can replace it.
int g_lastLockResult = 0;

// Locks each table in order; false with the lock error when one is not had in time.
bool lockAll(WriteGuard& guard, std::initializer_list<TKTTable*> tables, AnsiString& error)
{
    for (TKTTable* t : tables) {
        // A table is handed to the guard only once its lock is held. When the second of two locks
        // fails, the guard releases the first one as the caller returns.
        if (!LockTableRetry(t)) {
            error = lockError(t, g_lastLockResult);
            return false;
        }
        guard.locked(t);
    }
    return true;
}

AnsiString documentWindowsPath(const AnsiString& docFolder, const AnsiString& folder, const AnsiString& name)
{
    // Used for the texts shown to the user only. Files are reached through ResolveDocumentPath,
    // which checks the parts this function merely joins.
    return docFolder + folder + "\\" + name;
}

// Copies a document's file to its new place. Another file already there is never replaced, and the
// copy is written under a temporary name in the destination folder and renamed only once whole: a
// copy that fails half-way (full disk, lost share) leaves both places as they were.
bool copyDocumentFile(const fs::path& from, const fs::path& to, AnsiString& reason)
{
    std::error_code ec;
    // An error here is not looked at, because a folder that could not be made causes the copy
    // below to fail, and that reason is reported.
    fs::create_directories(to.parent_path(), ec);
    // symlink_status does not follow links, so a link whose target is gone also counts as a file
    // in the way.
    if (fs::exists(fs::symlink_status(to, ec))) {
        reason = "Esiste già un file con questo nome.";
        return false;
    }
    // The process id and the counter together keep two copies running at once from sharing a
    // temporary name: process 4711 uses ".orv-4711-0.tmp", then ".orv-4711-1.tmp".
    static std::atomic<unsigned> serial{0};
    const fs::path temporary = to.parent_path()
        / (".orv-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp");
    if (!fs::copy_file(from, temporary, fs::copy_options::none, ec)) {
        reason = orv::text::utf8ToWin1252(ec.message());
        fs::remove(temporary, ec);
        return false;
    }
    // The temporary file lies in the destination folder, so this rename stays within one file
    // system and never has to copy the data again.
    fs::rename(temporary, to, ec);
    if (ec) {
        reason = orv::text::utf8ToWin1252(ec.message());
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

bool hasControlChars(std::string_view s)
{
    // The cast matters where char is signed: the byte 0xE0 (an accented a) would be -32 there and
    // would pass for a control character.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

} // namespace

bool IsLumaqPathSeparator(char c) noexcept
{
    return c == '\\' || c == '/';
}

AnsiString LumaqWithDelimiter(const AnsiString& path)
{
    // An empty path stays empty. With a backslash added it would turn into the root of a drive.
    if (path.empty() || IsLumaqPathSeparator(path.back()))
        return path;
    return path + "\\";
}

AnsiString LumaqWithoutDelimiter(AnsiString path)
{
    // Removes all trailing separators, not just one, so "X:\LQ\\" becomes "X:\LQ" and a path made
    // of separators alone becomes empty.
    while (!path.empty() && IsLumaqPathSeparator(path.back()))
        path.pop_back();
    return path;
}

// Brings a code to the padded form in which a three-place field stores it: "R" becomes "R" and two
// spaces. A blank code gives an empty string rather than three spaces, and a longer code is
// returned uncut.
AnsiString LumaqTableCode(const AnsiString& code)
{
    constexpr std::size_t codePlaces = 3;
    if (isBlankText(code))
        return {};
    AnsiString padded = code;
    if (padded.size() < codePlaces)
        padded.append(codePlaces - padded.size(), ' ');
    return padded;
}

// ---- archive list and opening --------------------------------------------------------------------

fs::path GetLQStartIni()
{
    std::lock_guard lock(g_listMutex);
    // Once the list has been read, this is the path it was read from, even if the setting has
    // changed since. The path and the list therefore change together, at the next refresh.
    return g_list.read ? g_list.startIni : startIniNow();
}

void GetArchiviList(TStringList& Paths, TStringList& DocFolders, TStringList& IDDBs, TStringList& RejIDDBs,
                    TStringList& RejReasons)
{
    // The lock is held during the first read as well, so a second thread waits for the finished
    // list instead of reading the archives again. The callers receive copies and may keep them
    // across a refresh.
    std::lock_guard lock(g_listMutex);
    if (!g_list.read)
        readArchiveList(g_list);
    Paths = g_list.paths;
    DocFolders = g_list.docFolders;
    IDDBs = g_list.iddbs;
    RejIDDBs = g_list.rejIddbs;
    RejReasons = g_list.rejReasons;
}

void RefreshArchiviList()
{
    std::lock_guard lock(g_listMutex);
    readArchiveList(g_list);
}

// Accepts an archive only when its SISTEMA table has the version this code works with. The id is
// read first and is given back even when the version is refused; a blank id leaves the version
// empty, which is refused like any wrong version.
void CheckArchivio(const AnsiString& Path, AnsiString& DocFolder, AnsiString& IDDB, AnsiString& Error)
{
    IDDB.clear();
    Error.clear();
    AnsiString dataFolder;
    TLQDatabase db = OpenArchivio(Path, dataFolder, DocFolder, Error);
    if (!db)
        return;
    // OpenArchivio may return a database together with an error about PARMSGEN. That concerns only
    // where the documents lie, so it does not count against the archive here.
    Error.clear();
    TKTTable* sistema = OpenLQTable(db.get(), dataFolder + "SISTEMA", Error);
    if (!sistema)
        return;
    AnsiString version;
    try {
        if (KTFieldNumber(sistema, "IDDB") > 0) {
            // SISTEMA and PARMSGEN are read as tables of settings: their values are taken from
            // record 1.
            KTGo(sistema, 1);
            IDDB = KTFieldStrTrim(sistema, "IDDB");
            if (!IDDB.empty() && KTFieldNumber(sistema, "LQMAILVER") > 0)
                version = KTFieldStrTrim(sistema, "LQMAILVER");
        }
    } catch (const EOrvanto&) {
        // A SISTEMA that cannot be read gives no version, and the archive is refused below.
    }
    CloseLQTable(sistema);
    if (version != lumaqArchiveVersion)
        Error = Path + ": versione archivi \"" + version + "\" non compatibile con questa funzionalità (\""
            + lumaqArchiveVersion + "\")";
}

// There are three outcomes: no database, with the reason in Error; a database with Error set, when
// PARMSGEN could not be read and DocFolder may be wrong; a database with no error. Callers that
// write or delete files must stop at the second, while those that only read rows may go on.
TLQDatabase OpenArchivio(const AnsiString& Path, AnsiString& DataFolder, AnsiString& DocFolder, AnsiString& Error)
{
    Error.clear();
    DataFolder = GetDataFolder(Path);
    // The default place, kept when PARMSGEN names no other. With Path "X:\LQ" it is
    // "X:\LQ\Documenti"; a PRMXPATHS of "Z:\Studio" changes it to "Z:\Studio\Documenti".
    DocFolder = LumaqWithDelimiter(Path) + "Documenti";
    TLQDatabase db = OpenLQDatabase(DataFolder, Error);
    if (!db)
        return db;
    TKTTable* parm = OpenLQTable(db.get(), DataFolder + "PARMSGEN", Error);
    if (!parm)
        return db;
    try {
        if (KTFieldNumber(parm, "PRMXPATHS") > 0) {
            KTGo(parm, 1);
            const AnsiString root = KTFieldStrTrim(parm, "PRMXPATHS");
            if (!root.empty())
                DocFolder = LumaqWithDelimiter(root) + "Documenti";
        }
    } catch (const EOrvanto& e) {
        Error = e.what();
    }
    CloseLQTable(parm);
    return db;
}

TLQDatabase OpenArchivioDati(const AnsiString& Path, AnsiString& DataFolder, AnsiString& Error)
{
    AnsiString docFolder;
    TLQDatabase db = OpenArchivio(Path, DataFolder, docFolder, Error);
    // Drops the error about the documents folder, which does not matter to callers that use the
    // tables alone. An error that comes without a database is kept.
    if (db)
        Error.clear();
    return db;
}

AnsiString GetDataFolder(const AnsiString& Path)
{
    // The trailing backslash is part of the result, because callers append a table name directly:
    // "X:\LQ" gives "X:\LQ\Dati\", then "X:\LQ\Dati\PRATICHE".
    return LumaqWithDelimiter(Path) + "Dati\\";
}

// Opens no table yet: the folder is accepted when it holds a SISTEMA.DBF, and the tables are
// opened later in the database returned. A null result always comes with a text in Error.
TLQDatabase OpenLQDatabase(const AnsiString& DataFolder, AnsiString& Error)
{
    Error.clear();
    const auto local = LumaqLocalPath(DataFolder);
    const AnsiString folder = orv::chars::trim(DataFolder, nameBlanks);
    // A drive letter or a share name that has no local path calls for an entry in the machine
    // settings, so it gets a message of its own. Any other folder without a local path is reported
    // as invalid.
    const bool windowsRoot = (folder.size() >= 2 && folder[1] == ':')
        || (folder.size() >= 2 && IsLumaqPathSeparator(folder[0]) && IsLumaqPathSeparator(folder[1]));
    std::error_code ec;
    if (!local && windowsRoot)
        Error = "Cartella archivi \"" + DataFolder
            + "\" di Lumaq non raggiungibile da questo computer: la sezione [PathMap] delle impostazioni "
              "della macchina non indica dove si trova.";
    else if (!local || !fs::is_regular_file(orv::winpath::childNoCase(*local, "SISTEMA.DBF"), ec))
        Error = "Cartella archivi \"" + DataFolder + "\" di Lumaq non valida.";
    if (!Error.empty())
        return nullptr;
    return std::make_unique<TKTDatabase>();
}

void CloseLQDatabase(TLQDatabase& Database) noexcept
{
    Database.reset();
}

TKTTable* OpenLQTable(TKTDatabase* Database, const AnsiString& PathWithoutExtension, AnsiString& Error)
{
    // Clears what the caller had in Error, even when the table then opens. A caller that needs an
    // earlier message must pass a different string.
    Error.clear();
    TKTTable* table = nullptr;
    // A missing table is worded like a busy one; a table that is there but damaged raises.
    if (const auto local = LumaqLocalPath(PathWithoutExtension)) {
        std::error_code ec;
        // The local file name is UTF-8 here, while childNoCase takes names in Windows-1252, hence
        // the conversion back.
        const fs::path dbf = orv::winpath::childNoCase(
            local->parent_path(), orv::text::utf8ToWin1252(local->filename().string()) + ".DBF");
        if (fs::is_regular_file(dbf, ec))
            table = KTOpen(Database, local->string(), true);
    }
    if (!table)
        Error = "Errore di apertura del file \"" + PathWithoutExtension + ".DBF\".";
    return table;
}

void CloseLQTable(TKTTable*& Table)
{
    if (!Table)
        return;
    // The caller's pointer is cleared before the close, so it does not dangle if closeTable
    // raises. A second call then finds null and does nothing.
    TKTTable* t = Table;
    Table = nullptr;
    closeTable(t);
}

std::optional<fs::path> LumaqLocalPath(const AnsiString& windowsPath)
{
    return orv::winpath::toLocalPath(windowsPath);
}

bool ResolveDocumentPath(const AnsiString& DocFolder, const AnsiString& Folder, const AnsiString& Name,
                         fs::path& Local, AnsiString& Error)
{
    // Error shows the path as stored, before any trimming. Local is assigned only on success, so
    // after a refusal it still holds what the caller had in it.
    const AnsiString shown = documentWindowsPath(DocFolder, Folder, Name);
    const auto refuse = [&] {
        Error = "Percorso del documento non valido: " + shown + ".";
        return false;
    };
    const AnsiString name = orv::chars::trim(Name, nameBlanks);
    // A name must be one plain path component. A separator would move the file to another folder,
    // and a colon could name a drive.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != AnsiString::npos
        || hasControlChars(name))
        return refuse();
    // The folder is a relative path below the documents folder: no drive, no share, no climbing.
    const AnsiString folder = orv::chars::trim(Folder, nameBlanks);
    if (folder.find(':') != AnsiString::npos || hasControlChars(folder)
        || (folder.size() >= 2 && IsLumaqPathSeparator(folder[0]) && IsLumaqPathSeparator(folder[1])))
        return refuse();
    const auto root = LumaqLocalPath(DocFolder);
    if (!root)
        return refuse();
    fs::path path = *root;
    std::size_t pos = 0;
    // With "<=" an empty folder still makes one pass, and the last part needs no separator after
    // it. "\Lettere\2024" yields an empty part, "Lettere" and "2024"; empty parts are skipped, so
    // a leading separator makes no difference.
    while (pos <= folder.size()) {
        std::size_t end = folder.find_first_of("\\/", pos);
        if (end == AnsiString::npos)
            end = folder.size();
        const AnsiString part = orv::chars::trim(folder.substr(pos, end - pos), nameBlanks);
        // Tested after the trim, so that ".." with blanks around it is refused as well.
        if (part == "..")
            return refuse();
        if (!part.empty() && part != ".")
            path = orv::winpath::childNoCase(path, part);
        pos = end + 1;
    }
    path = orv::winpath::childNoCase(path, name);
    // Links are followed: a folder or file that is a link to elsewhere is refused.
    std::error_code ec;
    // weakly_canonical resolves links in the part of a path that exists and accepts a remainder
    // that does not. A document about to be created can therefore be checked in the same way as an
    // existing one.
    const fs::path realRoot = fs::weakly_canonical(*root, ec);
    if (ec)
        return refuse();
    const fs::path realPath = fs::weakly_canonical(path, ec);
    if (ec)
        return refuse();
    // The paths are compared component by component, not as text: a folder "Documenti2" next to
    // "Documenti" does not pass as lying inside it. The second test below refuses a path that
    // comes out as the root itself.
    const auto [rootEnd, pathAt] = std::mismatch(realRoot.begin(), realRoot.end(), realPath.begin(), realPath.end());
    if (rootEnd != realRoot.end() || pathAt == realPath.end())
        return refuse();
    Local = path;
    return true;
}

// ---- writing rows --------------------------------------------------------------------------------

bool LockTableRetry(TKTTable* Table)
{
    // Tries at least once, and looks at the time only after a failed try. The wait can exceed the
    // limit by about one pause, since the last sleep is followed by one more attempt.
    KTClock& clock = lockClock();
    const auto start = clock.now();
    for (;;) {
        g_lastLockResult = KTLock(Table);
        if (g_lastLockResult == 0)
            return true;
        if (clock.now() - start > lumaqLockLimit)
            return false;
        clock.sleepFor(lumaqLockPause);
    }
}

void UnlockTable(TKTTable* Table)
{
    // The flush comes first, while the lock still keeps others out, so that whoever locks the
    // table next finds the finished rows.
    KTFlush(Table);
    KTUnlock(Table);
}

// Begins a new row and gives it its id and posting time; the caller sets the other fields and then
// calls AppendEnd. Both tables must be locked by then, because the counter is read and written
// here and a deleted row may be taken over.
void AppendStart(TKTTable* CounterTable, TKTTable* Table, const AnsiString& Prefix)
{
    if (AppendUpdateState != 0)
        throw EOrvanto("Append/UpdateStart non chiuso");
    AppendUpdateState = 1;
    // MarkDeleted puts "*" in the first field, and this seek looks for such a row to use again.
    // The selected tag must exist, and the row found must really be deleted; otherwise a new row
    // is started.
    g_appendReusesRow = KTSelectedTag(Table) != nullptr && KTSeek(Table, "*") == 0 && KTDeleted(Table);
    if (g_appendReusesRow)
        KTRecall(Table);
    else
        KTAppendStart(Table);
    KTBlankChanged(Table);
    // Set after KTBlankChanged, so that the blanking cannot touch the new id or the time.
    SetFieldStr(Table, Prefix + "ID", GetNewID(CounterTable, "A", Prefix));
    SetFieldDateTime(Table, Prefix + "TPOST", orv::dt::Now());
}

void AppendEnd(TKTTable* Table)
{
    if (AppendUpdateState != 1)
        throw EOrvanto("Append/UpdateStart non aperto");
    // A recalled row already has its place in the table and is written back there; only a new one
    // is appended. The state is closed after the write, so if the write raises it is WriteGuard
    // that closes it.
    if (g_appendReusesRow)
        KTWriteBuffer(Table);
    else
        KTAppend(Table);
    AppendUpdateState = 0;
    g_appendReusesRow = false;
}

void UpdateStart(TKTTable* Table, const AnsiString& Prefix, bool Reread)
{
    if (AppendUpdateState != 0)
        throw EOrvanto("Append/UpdateStart non chiuso");
    // Reads the row again from the table, which must come before any field is set because it
    // replaces the record in memory. The callers here pass false, having sought the row after
    // taking the lock.
    if (Reread)
        KTGo(Table, KTRecNo(Table));
    AppendUpdateState = 2;
    SetFieldDateTime(Table, Prefix + "TPOST", orv::dt::Now());
}

void UpdateEnd(TKTTable* Table)
{
    if (AppendUpdateState != 2)
        throw EOrvanto("Append/UpdateStart non aperto");
    KTWriteBuffer(Table);
    AppendUpdateState = 0;
}

void MarkDeleted(TKTTable* Table)
{
    // The first field must be named with three characters and then DELE, such as "DCMDELE". The
    // test keeps the "*" from overwriting real data in a table laid out differently.
    const AnsiString first = KTFieldCount(Table) > 0 ? KTFieldName(Table, 1) : AnsiString();
    if (first.size() < 7 || first.compare(3, 4, "DELE") != 0)
        throw EOrvanto("Il primo campo non è il campo DELE");
    // Both marks are needed: AppendStart seeks the "*" and then requires the engine's own deleted
    // mark before it uses the row again. The table must be locked by the caller.
    KTPutStr(Table, 1, "*");
    KTDelete(Table);
    KTWriteBuffer(Table);
}

// Draws the next number of the counter for Group and Prefix. The caller must hold the lock on the
// counter table, or two writers could read the same last number and hand out one id twice.
AnsiString GetNewID(TKTTable* CounterTable, const AnsiString& Group, const AnsiString& Prefix)
{
    const int groupField = KTFieldNumber(CounterTable, "GRUPPO");
    const int prefixField = KTFieldNumber(CounterTable, "PREFISSO");
    if (groupField < 1 || prefixField < 1)
        throw EOrvanto("Campo " + AnsiString(groupField < 1 ? "GRUPPO" : "PREFISSO") + " non trovato.");
    const AnsiString key = LJust(Group, KTFieldLen(CounterTable, groupField))
        + LJust(Prefix, KTFieldLen(CounterTable, prefixField));
    std::int64_t next = 1;
    if (SeekTag(CounterTable, "ULTPRGS", key)
        && KTFieldStr(CounterTable, groupField) + KTFieldStr(CounterTable, prefixField) == key) {
        // Widened to 64 bits before adding one, so a counter at the top of its range cannot
        // overflow. A stored 41 gives 42; a stored 999999999 gives 1000000000, which is refused
        // before anything is written.
        next = std::int64_t{KTFieldInt(CounterTable, "ID")} + 1;
        if (next < 1 || next > maxCounter)
            throw EOrvanto("Il contatore " + Group + Prefix + " della tabella ULTPRGS non può superare "
                           + std::to_string(maxCounter) + ": impossibile assegnare un nuovo codice.");
        // The counter moves on before the caller's row is written. A row that then fails costs a
        // number, but the number is not given out again.
        KTPutInt(CounterTable, "ID", static_cast<std::int32_t>(next));
        KTWriteBuffer(CounterTable);
    } else {
        // The first id for this group and prefix: the counter row is created holding 1, which is
        // also the number returned.
        KTAppendStart(CounterTable);
        KTPutStr(CounterTable, groupField, Group);
        KTPutStr(CounterTable, prefixField, Prefix);
        KTPutInt(CounterTable, "ID", 1);
        KTAppend(CounterTable);
        KTFlush(CounterTable);
    }
    // The number is set to the right in nine places after the group, so with a one-letter group
    // the id has ten characters.
    return Group + RJust(std::to_string(next), 9);
}

void SetLumaqLockClock(KTClock* clock) noexcept
{
    // The clock is not owned and must outlive every lock attempt made with it; null goes back to
    // the system clock.
    g_lockClock = clock;
}

// ---- cases ---------------------------------------------------------------------------------------

AnsiString JoinPraNumFields(const TKTTable* PRATICHE, const char* first, std::initializer_list<const char*> others)
{
    // The first part is taken even when it is empty, the others only when they hold something.
    // "12", "B" and "2024" give "12/B/2024", and without the "B" the result is "12/2024".
    AnsiString text = KTFieldStrTrim(PRATICHE, first);
    for (const char* field : others) {
        const AnsiString part = KTFieldStrTrim(PRATICHE, field);
        if (!part.empty())
            text += "/" + part;
    }
    return text;
}

AnsiString GetPraNumText(const TKTTable* PRATICHE)
{
    return JoinPraNumFields(PRATICHE, "PRANUMA", {"PRANUMB", "PRANUMY"});
}

AnsiString GetPraticaRecText(const TKTTable* PRATICHE)
{
    AnsiString text = GetPraNumText(PRATICHE);
    // The separator is added only after a number, so a case without one shows its name alone.
    if (!text.empty())
        text += " - ";
    return text + KTFieldStrTrim(PRATICHE, "PRANOME");
}

// Looks among the accepted archives first, then among the rejected ones, whose reason becomes the
// text. An empty result means a blank id, a table that did not open or a case that is not there.
AnsiString TLumaqCaseTextSource::GetPraticaText(const AnsiString& IDDB, const AnsiString& PRAID)
{
    if (isBlankText(IDDB, fieldBlanks) || isBlankText(PRAID, fieldBlanks))
        return {};
    TStringList paths, docFolders, iddbs, rejIddbs, rejReasons;
    GetArchiviList(paths, docFolders, iddbs, rejIddbs, rejReasons);
    if (const int i = indexOfNoCase(iddbs, IDDB); i >= 0) {
        AnsiString dataFolder, docFolder, error;
        TLQDatabase db = OpenArchivio(paths[static_cast<std::size_t>(i)], dataFolder, docFolder, error);
        if (!db)
            return {};
        TKTTable* pratiche = OpenLQTable(db.get(), dataFolder + "PRATICHE", error);
        if (!pratiche)
            return {};
        return seekExact(pratiche, "PRAID", "PRAID", PRAID) ? GetPraticaRecText(pratiche) : AnsiString();
    }
    if (const int i = indexOfNoCase(rejIddbs, IDDB); i >= 0)
        return rejReasons[static_cast<std::size_t>(i)];
    return archivesNotFound(IDDB);
}

// False with an empty Error means that the case id is blank or not in the table; a folder or table
// that does not open leaves its message. DataFolder is the "Dati" folder itself, not the archive's
// path.
bool GetPraStudio(const AnsiString& DataFolder, const AnsiString& PRAID, AnsiString& Studio, AnsiString& Error)
{
    Studio.clear();
    Error.clear();
    if (isBlankText(PRAID, fieldBlanks))
        return false;
    TLQDatabase db = OpenLQDatabase(DataFolder, Error);
    if (!db)
        return false;
    TKTTable* pratiche = OpenLQTable(db.get(), DataFolder + "PRATICHE", Error);
    if (!pratiche || !seekExact(pratiche, "PRAID", "PRAID", PRAID))
        return false;
    // Not trimmed, unlike the display texts: the code keeps the padding of its field.
    Studio = KTFieldStr(pratiche, "PRASTUDIO");
    return true;
}

TLumaqCaseTextSource& lumaqCaseTextSource()
{
    static TLumaqCaseTextSource source;
    return source;
}

// ---- code tables ---------------------------------------------------------------------------------

bool LoadArchivioTabs(const AnsiString& DataFolder, bool& RespRequired, AnsiString& Error, TArTabLQ& Tables)
{
    RespRequired = false;
    TLQDatabase db = OpenLQDatabase(DataFolder, Error);
    if (!db)
        return false;
    // A PARMSGEN that does not open does not stop the load. RespRequired stays false and the
    // message stays in Error although the result may be true, so callers must go by the result.
    if (TKTTable* parm = OpenLQTable(db.get(), DataFolder + "PARMSGEN", Error)) {
        KTGo(parm, 1);
        (void)KTFieldInt(parm, "PRMEMLSIZE"); // raises unless the field is an integer one
        RespRequired = KTFieldStrTrim(parm, "PRMMSGDVST") == "S";
        CloseLQTable(parm);
    }
    for (TTabLQ& tab : Tables) {
        // A string of its own, because LoadTabLQ clears the one it is given and would erase a
        // message left by PARMSGEN.
        AnsiString tableError;
        if (!LoadTabLQ(db.get(), DataFolder, tab, tableError)) {
            Error = tableError;
            return false;
        }
    }
    return true;
}

bool LoadTabLQ(TKTDatabase* Database, const AnsiString& DataFolder, TTabLQ& Tab, AnsiString& Error)
{
    // Emptied first, so a table that does not open leaves no codes from an earlier load. The two
    // lists are filled together and share an index; codes keep their padding while descriptions
    // are trimmed.
    Tab.Codes.clear();
    Tab.Descrs.clear();
    TKTTable* table = OpenLQTable(Database, DataFolder + Tab.TableName, Error);
    if (!table)
        return false;
    std::vector<std::int32_t> recnos;
    try {
        // For this prefix only the rows with MTATIPO "R" are wanted. The condition goes into a
        // list shared with other queries, which is why the handler below empties it when something
        // raises: left there, it would filter the next query.
        if (orv::chars::sameTextAscii(Tab.Prefix, "MTA"))
            AddSelectCond("MTATIPO", opEqual, AnsiString("R"));
        (void)RunQueryDBF(table, Tab.Prefix + "DES", recnos);
        for (const std::int32_t n : recnos) {
            KTGo(table, n);
            Tab.Codes.push_back(KTFieldStr(table, Tab.Prefix + "COD"));
            Tab.Descrs.push_back(KTFieldStrTrim(table, Tab.Prefix + "DES"));
        }
    } catch (...) {
        SelectConds().clear();
        throw;
    }
    CloseLQTable(table);
    return true;
}

// ---- documents -----------------------------------------------------------------------------------

void GetDocumentoText(const AnsiString& ArchivePath, const AnsiString& DCMID, bool& Found, AnsiString& Text)
{
    // Text is filled on each way out, with either the description or the reason there is none, so
    // it can be shown without looking at Found.
    Found = false;
    Text.clear();
    AnsiString dataFolder, docFolder, error;
    TLQDatabase db = OpenArchivio(ArchivePath, dataFolder, docFolder, error);
    if (!db) {
        Text = error;
        return;
    }
    TKTTable* document = OpenLQTable(db.get(), dataFolder + "DOCUMENT", error);
    if (!document) {
        Text = error;
        return;
    }
    Found = !isBlankText(DCMID, fieldBlanks) && seekExact(document, "DCMID", "DCMID", DCMID);
    if (!Found) {
        Text = isBlankText(DCMID, fieldBlanks) ? notLinked : documentMissing;
        return;
    }
    // The case part is optional: when PRATICHE does not open or lacks the case, only folder and
    // description are shown. A full text reads "12/B/2024 - Locazione - Lettere - Diffida".
    const AnsiString praId = KTFieldStr(document, "DCMIDPRA");
    if (!isBlankText(praId, fieldBlanks)) {
        AnsiString praError;
        if (TKTTable* pratiche = OpenLQTable(db.get(), dataFolder + "PRATICHE", praError);
            pratiche && seekExact(pratiche, "PRAID", "PRAID", praId))
            Text = GetPraticaRecText(pratiche) + " - ";
    }
    Text += KTFieldStrTrim(document, "DCMFOLDER") + " - " + KTFieldStrTrim(document, "DCMDESCR");
}

void GetMsgLinkText(const AnsiString& IDDB, const AnsiString& DCMID, AnsiString& Text)
{
    // A link needs both ids, so either one being blank counts as not linked and no archive is
    // opened.
    if (isBlankText(IDDB, fieldBlanks) || isBlankText(DCMID, fieldBlanks)) {
        Text = notLinked;
        return;
    }
    TStringList paths, docFolders, iddbs, rejIddbs, rejReasons;
    GetArchiviList(paths, docFolders, iddbs, rejIddbs, rejReasons);
    if (const int i = indexOfNoCase(iddbs, IDDB); i >= 0) {
        bool found = false;
        GetDocumentoText(paths[static_cast<std::size_t>(i)], DCMID, found, Text);
    } else if (const int j = indexOfNoCase(rejIddbs, IDDB); j >= 0) {
        Text = rejReasons[static_cast<std::size_t>(j)];
    } else {
        Text = archivesNotFound(IDDB);
    }
}

bool LoadDCMRec(const AnsiString& IDDB, const AnsiString& DCMID, AnsiString& Error, TDCMRec& Rec,
                const TStringList& IDDBs, const TStringList& Paths)
{
    // Every outcome returns true, including an archive not in the lists and a row that is gone.
    // Callers tell a loaded record by a DCMID that is not empty.
    Rec = TDCMRec{};
    if (isBlankText(IDDB, fieldBlanks) || isBlankText(DCMID, fieldBlanks))
        return true;
    const int i = indexOfNoCase(IDDBs, IDDB);
    if (i < 0 || static_cast<std::size_t>(i) >= Paths.size())
        return true;
    AnsiString dataFolder, docFolder;
    TLQDatabase db = OpenArchivio(Paths[static_cast<std::size_t>(i)], dataFolder, docFolder, Error);
    if (!db)
        return true;
    TKTTable* document = OpenLQTable(db.get(), dataFolder + "DOCUMENT", Error);
    if (document && seekExact(document, "DCMID", "DCMID", DCMID))
        FillDCMRec(IDDB, dataFolder, docFolder, Error, Rec, document, db.get());
    return true;
}

// DOCUMENT must already stand on the wanted row. Rec should come in fresh, because PraText is
// assigned only when the case is found.
void FillDCMRec(const AnsiString& IDDB, const AnsiString& DataFolder, const AnsiString& DocFolder, AnsiString& Error,
                TDCMRec& Rec, TKTTable* DOCUMENT, TKTDatabase* Database)
{
    Rec.IDDB = IDDB;
    Rec.DCMID = KTFieldStr(DOCUMENT, "DCMID");
    Rec.DCMIDPRA = KTFieldStr(DOCUMENT, "DCMIDPRA");
    Rec.DCMMOT = KTFieldStr(DOCUMENT, "DCMMOT");
    Rec.DCMORIGINE = KTFieldStr(DOCUMENT, "DCMORIGINE");
    Rec.DCMDATACR = KTFieldStr(DOCUMENT, "DCMDATACR");
    // Only the first three places are used as the code. substr from position 0 is valid on an
    // empty string too.
    Rec.DCMSTUDIO = KTFieldStr(DOCUMENT, "DCMSTUDIO").substr(0, 3);
    Rec.DCMRESP = KTFieldStr(DOCUMENT, "DCMRESP").substr(0, 3);
    Rec.DCMFOLDER = KTFieldStrTrim(DOCUMENT, "DCMFOLDER");
    Rec.DCMNOME = KTFieldStrTrim(DOCUMENT, "DCMNOME");
    Rec.DCMDESCR = KTFieldStrTrim(DOCUMENT, "DCMDESCR");
    if (!isBlankText(Rec.DCMIDPRA, fieldBlanks)) {
        AnsiString praError;
        if (TKTTable* pratiche = OpenLQTable(Database, DataFolder + "PRATICHE", praError)) {
            if (seekExact(pratiche, "PRAID", "PRAID", Rec.DCMIDPRA))
                Rec.PraText = GetPraticaRecText(pratiche);
            CloseLQTable(pratiche);
        }
    }
    fs::path local;
    AnsiString pathError;
    std::error_code ec;
    // A stored path that ResolveDocumentPath refuses counts here as a file that does not exist;
    // its message is dropped so that the row can still be shown.
    Rec.FileExists = ResolveDocumentPath(DocFolder, Rec.DCMFOLDER, Rec.DCMNOME, local, pathError)
        && fs::is_regular_file(local, ec);
    (void)Error;
}

// Writes Rec over the row with its DCMID, or as a new row when that id is blank or not found. On a
// new row Rec receives the id and, if it was blank, the creation date.
bool SaveDCMRec(const AnsiString& ArchivePath, const AnsiString& Kind, const AnsiString& Parent, TDCMRec& Rec,
                const AnsiString& Stato, const AnsiString& WindowText, AnsiString& Error)
{
    Error.clear();
    AnsiString dataFolder, docFolder;
    TLQDatabase db = OpenArchivio(ArchivePath, dataFolder, docFolder, Error);
    // The documents folder is uncertain when PARMSGEN could not be read: no file is written then.
    if (!db || !Error.empty())
        return false;
    TKTTable* counters = nullptr;
    TKTTable* document = nullptr;
    if (!openDocumentTables(db.get(), dataFolder, counters, document, Error))
        return false;
    // A row may have no file (blank name); a named one must stay inside the documents folder.
    fs::path newFile;
    const bool named = !isBlankText(Rec.DCMNOME, fieldBlanks);
    if (named && !ResolveDocumentPath(docFolder, Rec.DCMFOLDER, Rec.DCMNOME, newFile, Error))
        return false;

    // Declared after the database, so on an early return it is destroyed first and still finds the
    // tables open when it unlocks them.
    WriteGuard guard;
    // Counters before documents, the order used by SetDocDataCreazione too. Writers that took them
    // the other way round could hold one table each and wait for the other until the time limit.
    if (!lockAll(guard, {counters, document}, Error))
        return false;

    // Sought after the lock is held, so the row cannot change between this answer and the write.
    const bool update = !isBlankText(Rec.DCMID, fieldBlanks) && seekExact(document, "DCMID", "DCMID", Rec.DCMID);
    if (update) {
        const AnsiString oldName = KTFieldStrTrim(document, "DCMNOME");
        // Only these two kinds move the file when folder or name has changed. The file goes first
        // and the row after it: a copy that fails returns before any field is set, with the row
        // still naming the old place.
        if (!oldName.empty() && named && (Kind == "2" || Kind == "3")) {
            fs::path oldFile;
            std::error_code ec;
            if (!ResolveDocumentPath(docFolder, KTFieldStrTrim(document, "DCMFOLDER"), oldName, oldFile, Error))
                return false;
            if (oldFile != newFile && fs::is_regular_file(oldFile, ec)) {
                AnsiString reason;
                if (!copyDocumentFile(oldFile, newFile, reason)) {
                    Error = "Impossibile copiare il documento \"" + documentWindowsPath(docFolder, KTFieldStrTrim(document, "DCMFOLDER"), oldName)
                        + "\" in \"" + documentWindowsPath(docFolder, Rec.DCMFOLDER, Rec.DCMNOME) + "\".\n" + reason;
                    return false;
                }
                fs::remove(oldFile, ec); // the row points at the copy from now on; a leftover is harmless
            }
        }
        UpdateStart(document, "DCM", false);
    } else {
        if (isBlankText(Rec.DCMDATACR, fieldBlanks))
            Rec.DCMDATACR = today();
        AppendStart(counters, document, "DCM");
    }
    SetFieldStr(document, "DCMSTUDIO", Rec.DCMSTUDIO.substr(0, 3));
    SetFieldStr(document, "DCMRESP", Rec.DCMRESP.substr(0, 3));
    SetFieldStr(document, "DCMMOT", Rec.DCMMOT.substr(0, 3));
    SetFieldStr(document, "DCMDMS", "D");
    SetFieldStr(document, "DCMORIGINE", isBlankText(Rec.DCMORIGINE, fieldBlanks) ? AnsiString("S") : Rec.DCMORIGINE);
    SetFieldStr(document, "DCMTIPO", Kind);
    // On an update a blank date leaves the stored one as it is; on a new row the date has been
    // filled with today's above.
    if (!isBlankText(Rec.DCMDATACR, fieldBlanks))
        SetFieldStr(document, "DCMDATACR", Rec.DCMDATACR);
    SetFieldStr(document, "DCMDATAAG", today());
    SetFieldStr(document, "DCMDESCR", Rec.DCMDESCR);
    SetFieldStr(document, "DCMFOLDER", Rec.DCMFOLDER);
    SetFieldStr(document, "DCMNOME", Rec.DCMNOME);
    SetFieldStr(document, "DCMIDPRA", Rec.DCMIDPRA);
    SetFieldStr(document, "DCMSTATO", Stato);
    SetFieldStr(document, "DCMPRIOR", "0");
    if (update) {
        UpdateEnd(document);
    } else {
        // The parent is set only when the row is created; an update keeps the stored one.
        SetFieldStr(document, "DCMPARENT", Parent);
        AppendEnd(document);
        // Read back from the row, since the id was drawn inside AppendStart and the caller's
        // record does not have it yet.
        Rec.DCMID = KTFieldStr(document, "DCMID");
    }
    // The locks go before the notice is sent, so a window that reads the tables in answer to it
    // does not meet them still locked by this call.
    guard.finish();
    NotifyLumaqWindow(WindowText);
    return true;
}

bool DeleteDCMRec(const AnsiString& IDDB, const AnsiString& DCMID, const TStringList& Paths, const TStringList& IDDBs,
                  bool UnlinkOnly, const AnsiString& WindowText, AnsiString& Error)
{
    assert(!UnlinkOnly && "no caller unlinks only");
    (void)UnlinkOnly;
    Error.clear();
    if (isBlankText(IDDB, fieldBlanks) || isBlankText(DCMID, fieldBlanks))
        return true;
    const AnsiString* path = archiveToChange(IDDB, Paths, IDDBs, Error);
    if (!path)
        return false;
    // A function of its own so that its database and locks are gone before the notice is sent
    // below, and so that its failures all pass through the one place that completes the error
    // text.
    const auto remove = [&]() -> bool {
        AnsiString dataFolder, docFolder;
        TLQDatabase db = OpenArchivio(*path, dataFolder, docFolder, Error);
        if (!db || !Error.empty())
            return false;
        TKTTable* document = OpenLQTable(db.get(), dataFolder + "DOCUMENT", Error);
        if (!document)
            return false;
        // A row that is already gone counts as deleted, so repeating a deletion succeeds.
        if (!seekExact(document, "DCMID", "DCMID", DCMID))
            return true;
        WriteGuard guard;
        if (!lockAll(guard, {document}, Error))
            return false;
        // The row as it is now that nobody else can change it: gone or reused meanwhile, nothing to do.
        const AnsiString storedId = KTFieldStr(document, "DCMID");
        KTGo(document, KTRecNo(document));
        if (KTDeleted(document) || KTFieldStr(document, "DCMID") != storedId) {
            guard.finish();
            return true;
        }
        const AnsiString name = KTFieldStrTrim(document, "DCMNOME");
        if (!name.empty()) {
            fs::path file;
            // A path that is refused stops the deletion before the row is marked, so the row and
            // its file both stay.
            if (!ResolveDocumentPath(docFolder, KTFieldStrTrim(document, "DCMFOLDER"), name, file, Error))
                return false;
            std::error_code ec;
            fs::remove(file, ec); // a file that will not go is left; the row goes all the same
        }
        // The file has been dealt with by now: once the row is marked, AppendStart may use it
        // again and its folder and name are lost.
        MarkDeleted(document);
        guard.finish();
        return true;
    };
    if (remove()) {
        NotifyLumaqWindow(WindowText);
        return true;
    }
    if (!Error.empty())
        Error += ": impossibile completare l'operazione";
    return false;
}

bool SetDocDataCreazione(const AnsiString& ArchivePath, const TDCMRec& Rec, AnsiString& Error)
{
    AnsiString dataFolder;
    TLQDatabase db = OpenArchivioDati(ArchivePath, dataFolder, Error);
    if (!db)
        return false;
    TKTTable* counters = nullptr;
    TKTTable* document = nullptr;
    if (!openDocumentTables(db.get(), dataFolder, counters, document, Error))
        return false;
    WriteGuard guard;
    if (!lockAll(guard, {counters, document}, Error))
        return false;
    if (isBlankText(Rec.DCMID, fieldBlanks) || !seekExact(document, "DCMID", "DCMID", Rec.DCMID)) {
        Error = "Record documento con ID=" + Rec.DCMID + " non ritrovato";
        guard.finish();
        return false;
    }
    // A blank date changes nothing and still returns true; the posting time is not touched either.
    if (!isBlankText(Rec.DCMDATACR, fieldBlanks)) {
        UpdateStart(document, "DCM", false);
        SetFieldStr(document, "DCMDATACR", Rec.DCMDATACR);
        UpdateEnd(document);
    }
    guard.finish();
    return true;
}

// False with an empty Error means there are none, or that the document is gone. False with a text
// in Error means the question could not be answered.
bool HasPrestazioni(const AnsiString& IDDB, const AnsiString& DCMID, const TStringList& Paths, AnsiString& Error,
                    const TStringList& IDDBs)
{
    Error.clear();
    if (isBlankText(IDDB, fieldBlanks) || isBlankText(DCMID, fieldBlanks))
        return false;
    const AnsiString* path = archiveToChange(IDDB, Paths, IDDBs, Error);
    if (!path)
        return false;
    AnsiString dataFolder;
    TLQDatabase db = OpenArchivioDati(*path, dataFolder, Error);
    if (!db)
        return false;
    TKTTable* document = OpenLQTable(db.get(), dataFolder + "DOCUMENT", Error);
    if (!document || !seekExact(document, "DCMID", "DCMID", DCMID))
        return false;
    const AnsiString storedId = KTFieldStr(document, "DCMID");
    TKTTable* services = OpenLQTable(db.get(), dataFolder + "PRESTGEN", Error);
    // Links in PRESTGEN are stored as "D" followed by the document's id. The id is taken from the
    // row rather than from the argument, so it has exactly the stored form.
    return services && seekExact(services, "PSGIDGEN", "PSGIDGEN", "D" + storedId);
}

// ---- Lumaq's window and link ids -----------------------------------------------------------------

std::optional<std::uint32_t> LumaqWindowHandle(std::string_view WindowText)
{
    const AnsiString text = orv::chars::trim(WindowText, nameBlanks);
    // Exactly 16 hexadecimal digits are accepted, which fill the 64-bit value without overflowing
    // it.
    if (text.size() != 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = orv::chars::hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    // Window handles carry 32 significant bits, so the upper half is dropped: "00000000000A01F4"
    // gives 0x000A01F4, or 655860. Zero is no window and gives no handle.
    const auto handle = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
    if (handle == 0)
        return std::nullopt;
    return handle;
}

void NotifyLumaqWindow(const AnsiString& WindowText)
{
    // A text that gives no handle, or no hook installed, means that nothing is sent. This is how
    // RelinkEMailDocument saves without a notice: it passes an empty text.
    const auto handle = LumaqWindowHandle(WindowText);
    if (handle && g_notifyHook)
        g_notifyHook(*handle, lumaqRegisterChanged);
}

void SetLumaqNotifyHook(TLumaqNotifyHook hook)
{
    g_notifyHook = std::move(hook);
}

AnsiString JoinDocLinkID(const AnsiString& IDDB, const AnsiString& DCMID)
{
    return MakeDocKey(IDDB, DCMID);
}

// Reads the document through the lists but saves it to ArchivePath. Both must mean the same
// archive, since SaveDCMRec adds a new row when it does not find the id where it writes.
bool RelinkEMailDocument(const AnsiString& IDDB, const AnsiString& DCMID, const AnsiString& ArchivePath,
                         const TStringList& Paths, const TStringList& IDDBs, AnsiString& Error)
{
    TDCMRec rec;
    if (!LoadDCMRec(IDDB, DCMID, Error, rec, IDDBs, Paths))
        return false;
    // A document that is gone is not written again as a new one.
    if (rec.DCMID.empty()) {
        Error = "Documento " + DCMID + " non trovato nell'archivio " + IDDB + ".";
        return false;
    }
    // The description becomes the file name, so SaveDCMRec checks it as one: a description with a
    // slash or a colon is refused with an error, and a blank one leaves the row without a file.
    rec.DCMNOME = rec.DCMDESCR;
    // Kind "1" is not among those for which SaveDCMRec moves a file, so only the row changes here.
    return SaveDCMRec(ArchivePath, "1", {}, rec, "P", {}, Error);
}

AnsiString GetOutlookDocID(const TOutlookItem* Item)
{
    return Item ? Item->DocID() : AnsiString();
}
