/*
 * Opens an Outlook .pst file through libpff and presents it as a session with folders, messages,
 * attachments and typed properties; it also recovers HTML wrapped in RTF. Logon opens the named
 * file into one PstContext, and folders, messages and attachments hold a shared reference to it,
 * so an object owned by the caller outlives Logoff. Properties are looked up by number in
 * findEntry; text arrives as UTF-8 and is converted to a code page. A message's common fields,
 * bodies, recipients and attachment list are read on first use and kept. Library failures reach
 * the caller as EOrvanto, through PstContext::fail and CheckMAPIResult.
 */
#include "sx_MAPI.h"

#include "BXConvCP.h"
#include "ContactSources.h"
#include "MimeFiles.h"
#include "TextChars.h"
#include "WholeFile.h"

#include "RegularFile.h"

#include <libbfio.h>
#include <libpff.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace orv::mail {

namespace {

constexpr std::uint32_t attachByValue = 1;
constexpr std::uint32_t utf8CodePage = 65001;

// The library's reason for a failure, from the first cause to the last, on one line; the error is freed.
std::string takeError(libpff_error_t*& error)
{
    // Some callers treat any result other than 1 as a failure, and a result of 0 can come without
    // an error object, so a null pointer gets a fixed text instead of being passed to the library.
    if (!error)
        return "errore sconosciuto della libreria";
    std::array<char, 2048> buffer{};
    std::string text;
    if (libpff_error_backtrace_sprint(error, buffer.data(), buffer.size()) > 0)
        text.assign(buffer.data());
    libpff_error_free(&error);
    // The caller's message already uses a line break between the step and the reason, so breaks
    // inside the backtrace become blanks.
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return orv::chars::trim(text);
}

// One owner per libpff handle; the library's own free function releases it.
template <typename T, int (*Free)(T**, libpff_error_t**)>
class PffHandle {
public:
    PffHandle() = default;
    ~PffHandle() { reset(); }
    // The source is left null, so the library object is freed by one owner only.
    PffHandle(PffHandle&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    PffHandle& operator=(PffHandle&& o) noexcept
    {
        // Without this test a self-assignment would free the object and then keep nothing.
        if (this != &o) {
            reset();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }
    PffHandle(const PffHandle&) = delete;
    PffHandle& operator=(const PffHandle&) = delete;

    [[nodiscard]] T* get() const noexcept { return m_p; }
    // Hands the library an empty slot to fill. Whatever the handle held is freed first, since the
    // library's write would otherwise overwrite the only pointer to it; a handle can therefore be
    // reused for one object after another.
    [[nodiscard]] T** out() noexcept
    {
        reset();
        return &m_p;
    }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    // Runs from the destructor and from noexcept moves, so an error of the free function has
    // nowhere to go and is not asked for.
    void reset() noexcept
    {
        if (m_p)
            Free(&m_p, nullptr);
        m_p = nullptr;
    }
    T* m_p = nullptr;
};

// Has the shape PffHandle needs for its Free parameter. The result of the close is ignored because
// the handle may have been initialized but not opened, as when Logon fails between the two, and
// the free must run either way.
int closeAndFreeFile(libpff_file_t** file, libpff_error_t** error)
{
    libpff_file_close(*file, nullptr);
    return libpff_file_free(file, error);
}

using PffFile = PffHandle<libpff_file_t, closeAndFreeFile>;

// The reading handle of a file, freed (with the descriptor it owns) after the file is closed.
class BfioHandle {
public:
    BfioHandle() = default;
    ~BfioHandle()
    {
        if (m_p)
            libbfio_handle_free(&m_p, nullptr);
    }
    BfioHandle(const BfioHandle&) = delete;
    BfioHandle& operator=(const BfioHandle&) = delete;
    [[nodiscard]] libbfio_handle_t* get() const noexcept { return m_p; }
    // Frees nothing, unlike PffHandle::out(), so it must be called only while the handle is still
    // empty. Logon calls it once, on a new context.
    [[nodiscard]] libbfio_handle_t** out() noexcept { return &m_p; }

private:
    libbfio_handle_t* m_p = nullptr;
};
using PffItem = PffHandle<libpff_item_t, libpff_item_free>;
using PffRecordSet = PffHandle<libpff_record_set_t, libpff_record_set_free>;
using PffRecordEntry = PffHandle<libpff_record_entry_t, libpff_record_entry_free>;
using PffMultiValue = PffHandle<libpff_multi_value_t, libpff_multi_value_free>;

} // namespace

// The opened file, shared by every folder, message and attachment read from it, so that none
// outlives it.
struct PstContext {
    AnsiString fileName;
    BfioHandle io;   // outlives the file, which reads through it
    PffFile file;
    std::string recordKey;   // 16 bytes

    // takeError frees the error and nulls the caller's pointer before the exception leaves, so a
    // caller has nothing to clean up after this call.
    [[noreturn]] void fail(std::string_view step, libpff_error_t*& error) const { fail(step, takeError(error)); }
    [[noreturn]] void fail(std::string_view step, std::string_view reason) const
    {
        CheckMAPIResult(false, "Impossibile leggere il file \"" + fileName + "\": " + std::string(step), reason);
        // CheckMAPIResult throws whenever it is given false, so this line is not reached. It keeps
        // the [[noreturn]] promise true even if that function were changed to return.
        throw std::logic_error("CheckMAPIResult returned on a failure");
    }
};

namespace {

// One property of an item, as the library keeps it.
struct FoundEntry {
    // Declared before the entry, so that the entry is destroyed first and does not outlive the
    // record set it was taken from.
    PffRecordSet set;
    PffRecordEntry entry;
    std::uint32_t valueType = 0;
};

// Looks a property up by its number in one record set of the item. Set 0 holds an item's own
// properties; in a recipient table each set is one recipient, so the index is the row. A missing
// set or a missing property gives nullopt, while a library failure throws, so callers can tell
// "not there" from "not readable".
std::optional<FoundEntry> findEntry(const PstContext& ctx, libpff_item_t* item, int setIndex, std::uint32_t entryType)
{
    libpff_error_t* error = nullptr;
    int sets = 0;
    if (libpff_item_get_number_of_record_sets(item, &sets, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    if (setIndex >= sets)
        return std::nullopt;
    FoundEntry found;
    if (libpff_item_get_record_set_by_index(item, setIndex, found.set.out(), &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    // The lookup accepts any value type, which is why the type is read below and why each caller
    // has to compare valueType before it reads the data.
    const int rc = libpff_record_set_get_entry_by_type(found.set.get(), entryType, 0, found.entry.out(),
                                                       LIBPFF_ENTRY_VALUE_FLAG_MATCH_ANY_VALUE_TYPE, &error);
    if (rc == -1)
        ctx.fail("proprietà non leggibili", error);
    if (rc == 0)
        return std::nullopt;
    if (libpff_record_entry_get_value_type(found.entry.get(), &found.valueType, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    return found;
}

std::string entryUtf8(const PstContext& ctx, libpff_record_entry_t* entry)
{
    libpff_error_t* error = nullptr;
    std::size_t size = 0;
    if (libpff_record_entry_get_data_as_utf8_string_size(entry, &size, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    // The size comes from the file, so it is bounded before it is used to allocate memory.
    if (size > MaxPstItemBytes)
        ctx.fail("proprietà non leggibili", "testo più grande di 256 MB");
    // The size counts the closing zero, so 1 is an empty text and leaves nothing to read.
    if (size <= 1)
        return {};
    std::string text(size, '\0');
    if (libpff_record_entry_get_data_as_utf8_string(entry, reinterpret_cast<std::uint8_t*>(text.data()), size, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    // Cuts at the first zero, which drops the terminator counted in the size. c_str() ends in a
    // zero of its own, so strlen stays inside the string even if the library wrote none.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Returns the value exactly as stored, zeros included, unlike entryUtf8. A value of zero bytes
// gives an empty string without asking the library to read into an empty buffer.
std::string entryBytes(const PstContext& ctx, libpff_record_entry_t* entry)
{
    libpff_error_t* error = nullptr;
    std::size_t size = 0;
    if (libpff_record_entry_get_data_size(entry, &size, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    if (size > MaxPstItemBytes)
        ctx.fail("proprietà non leggibili", "valore più grande di 256 MB");
    std::string bytes(size, '\0');
    if (size > 0
        && libpff_record_entry_get_data(entry, reinterpret_cast<std::uint8_t*>(bytes.data()), size, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    return bytes;
}

// Both stored forms of text count, because entryUtf8 has the library turn either into UTF-8 and
// callers need not know which one the file used.
bool isText(std::uint32_t type) { return type == PropType::PT_STRING8 || type == 0x001F; }

// The files keep a subject (and the name of a contact or list, which is its subject) behind a
// marker: the character 0x01, then one character giving the length of its prefix ("RE: "), which
// stays part of the text after them.
bool hasSubjectMarker(std::uint16_t id)
{
    return id == 0x0037 || id == 0x0E1D || id == 0x0070 || id == 0x3001;
}

// Removes only the marker and its length character and keeps the prefix. The bytes 01 05 followed
// by "RE: Hi" lose two bytes and give "RE: Hi". A text that does not start with 0x01, or is
// shorter than two bytes, comes back unchanged.
std::string withoutSubjectMarker(std::string text)
{
    if (text.size() < 2 || text.front() != '\x01')
        return text;
    // The length is one character, of one byte in UTF-8 unless it is above 127.
    std::size_t length = 1;
    // The lead byte tells how many bytes the length character takes. A length of 200 is stored in
    // UTF-8 as C3 88; C3 & E0 is C0, so length is 2 and three bytes are erased with the marker.
    const auto lead = static_cast<unsigned char>(text[1]);
    if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    // The minimum covers a text cut off inside the length character: two bytes with a lead of C3
    // ask for three, and only the two present are erased.
    text.erase(0, std::min(text.size(), 1 + length));
    return text;
}

// A text property as UTF-8, a subject's marker dropped.
std::string textUtf8(const PstContext& ctx, libpff_record_entry_t* entry, std::uint16_t id)
{
    std::string text = entryUtf8(ctx, entry);
    return hasSubjectMarker(id) ? withoutSubjectMarker(std::move(text)) : text;
}

// A text property in code page `codePage`; nothing when absent or not text.
std::optional<AnsiString> textProp(const PstContext& ctx, libpff_item_t* item, int set, std::uint16_t id, unsigned codePage)
{
    auto found = findEntry(ctx, item, set, id);
    if (!found || !isText(found->valueType))
        return std::nullopt;
    return orv::text::ConvertCP(utf8CodePage, codePage, textUtf8(ctx, found->entry.get(), id));
}

// A property stored under another type counts as absent, so the caller's value_or default applies
// instead of a misread number.
std::optional<std::int32_t> longProp(const PstContext& ctx, libpff_item_t* item, int set, std::uint16_t id)
{
    auto found = findEntry(ctx, item, set, id);
    if (!found || found->valueType != PropType::PT_LONG)
        return std::nullopt;
    libpff_error_t* error = nullptr;
    std::uint32_t value = 0;
    if (libpff_record_entry_get_data_as_32bit_integer(found->entry.get(), &value, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    return static_cast<std::int32_t>(value);
}

// Gives the raw FILETIME count, in units of 100 ns since 1601; localTime turns it into the date
// type used by the message fields.
std::optional<std::uint64_t> timeProp(const PstContext& ctx, libpff_item_t* item, std::uint16_t id)
{
    auto found = findEntry(ctx, item, 0, id);
    if (!found || found->valueType != PropType::PT_SYSTIME)
        return std::nullopt;
    libpff_error_t* error = nullptr;
    std::uint64_t value = 0;
    if (libpff_record_entry_get_data_as_filetime(found->entry.get(), &value, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    return value;
}

// An empty result means absent, of another type, or stored with no bytes. DefaultFolder relies on
// this when it treats an empty identifier as a missing one.
std::string binaryProp(const PstContext& ctx, libpff_item_t* item, std::uint16_t id)
{
    auto found = findEntry(ctx, item, 0, id);
    if (!found || found->valueType != PropType::PT_BINARY)
        return {};
    return entryBytes(ctx, found->entry.get());
}

// Uses 0 both for an absent time and for one that MAPITimeToDateTime cannot convert, so callers
// see a single "no date" value.
TDateTime localTime(std::optional<std::uint64_t> fileTime)
{
    if (!fileTime)
        return 0;
    return MAPITimeToDateTime(*fileTime).value_or(0);
}

std::uint32_t identifierOf(const PstContext& ctx, libpff_item_t* item)
{
    libpff_error_t* error = nullptr;
    std::uint32_t id = 0;
    if (libpff_item_get_identifier(item, &id, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    return id;
}

// Builds the 24 raw bytes of an entry ID: four zero bytes, the 16 bytes of the store's record key,
// then the item's identifier with its lowest byte first. Identifier 0x122 ends in 22 01 00 00.
// IdentifierOf takes the same layout apart, so the two must change together.
AnsiString entryIdOf(const PstContext& ctx, std::uint32_t identifier)
{
    std::string id(4, '\0');
    id += ctx.recordKey;
    for (int i = 0; i < 4; ++i)
        id.push_back(static_cast<char>((identifier >> (8 * i)) & 0xFF));
    return id;
}

// Reads a body that the library hands over whole, bounded.
template <typename SizeFn, typename ReadFn>
std::string readBody(const PstContext& ctx, libpff_item_t* item, SizeFn sizeFn, ReadFn readFn, std::string_view step)
{
    libpff_error_t* error = nullptr;
    std::size_t size = 0;
    // The size function returns 0 when the message has no such body, which gives an empty text,
    // and -1 on a failure, which throws.
    const int rc = sizeFn(item, &size, &error);
    if (rc == -1)
        ctx.fail(step, error);
    if (rc == 0 || size == 0)
        return {};
    if (size > MaxPstItemBytes)
        ctx.fail(step, "testo più grande di 256 MB");
    std::string body(size, '\0');
    if (readFn(item, reinterpret_cast<std::uint8_t*>(body.data()), size, &error) != 1)
        ctx.fail(step, error);
    // Only zeros at the end are dropped; one in the middle of a body does not cut the rest off, as
    // it would in entryUtf8.
    while (!body.empty() && body.back() == '\0')
        body.pop_back();
    return body;
}

} // namespace

// Does nothing when ok is true. On false it throws EOrvanto with the text on the first line and
// the reason on the second.
void CheckMAPIResult(bool ok, std::string_view text, std::string_view reason)
{
    if (!ok)
        throw EOrvanto(std::string(text) + "\r\n" + std::string(reason));
}

namespace {

// pread leaves the descriptor's file position where it was, so the library later starts from an
// untouched descriptor. A read interrupted by a signal is repeated, and a file shorter than four
// bytes fails the test on got.
bool startsAsPst(int fd)
{
    char magic[4] = {};
    ssize_t got = 0;
    do
        got = ::pread(fd, magic, sizeof magic, 0);
    while (got < 0 && errno == EINTR);
    return got == 4 && std::memcmp(magic, "!BDN", 4) == 0;
}

// The library reads the file through the descriptor that was checked to be a regular file, never
// through its name again: a FIFO or a device put in its place can neither hold the import nor be read.
struct FdIo {
    int fd = -1;
};

FdIo* fdIo(intptr_t* io) { return reinterpret_cast<FdIo*>(io); }

// The only place that closes the descriptor. It nulls the caller's pointer after deleting, so a
// second call on the same pointer does nothing.
int fdIoFree(intptr_t** io, libbfio_error_t**)
{
    if (io && *io) {
        FdIo* f = fdIo(*io);
        if (f->fd >= 0)
            ::close(f->fd);
        delete f;
        *io = nullptr;
    }
    return 1;
}

// The copy gets a descriptor of its own, because fdIoFree closes the one in each FdIo; sharing the
// number would close it under the other owner. F_DUPFD_CLOEXEC also keeps the copy from being
// inherited by a program started with exec.
int fdIoClone(intptr_t** destination, intptr_t* source, libbfio_error_t**)
{
    if (!destination)
        return -1;
    if (!source) {
        *destination = nullptr;
        return 1;
    }
    const int fd = ::fcntl(fdIo(source)->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    *destination = reinterpret_cast<intptr_t*>(new FdIo{fd});
    return 1;
}

// The descriptor is already open, so there is nothing to open here; a request for write access is
// refused.
int fdIoOpen(intptr_t*, int accessFlags, libbfio_error_t**)
{
    return (accessFlags & LIBBFIO_ACCESS_FLAG_WRITE) != 0 ? -1 : 1;
}

// Deliberately leaves the descriptor open, since fdIoOpen has no name from which it could open the
// file again. It is closed in fdIoFree.
int fdIoClose(intptr_t*, libbfio_error_t**) { return 0; }

// May return fewer bytes than asked for, 0 at the end of the file and -1 on an error, as read
// does. Only an interruption by a signal is retried here.
ssize_t fdIoRead(intptr_t* io, uint8_t* buffer, size_t size, libbfio_error_t**)
{
    ssize_t got = 0;
    do
        got = ::read(fdIo(io)->fd, buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

ssize_t fdIoWrite(intptr_t*, const uint8_t*, size_t, libbfio_error_t**) { return -1; }

// Passes on the new position, or -1 on failure. The 64-bit call is needed for files larger than 2
// GB where off_t has 32 bits.
off64_t fdIoSeek(intptr_t* io, off64_t offset, int whence, libbfio_error_t**)
{
    return ::lseek64(fdIo(io)->fd, offset, whence);
}

int fdIoExists(intptr_t*, libbfio_error_t**) { return 1; }
// True for the whole life of an FdIo: its descriptor is open before the library first sees it and
// stays open until fdIoFree.
int fdIoIsOpen(intptr_t*, libbfio_error_t**) { return 1; }

int fdIoSize(intptr_t* io, size64_t* size, libbfio_error_t**)
{
    struct stat st {};
    if (::fstat(fdIo(io)->fd, &st) != 0)
        return -1;
    *size = static_cast<size64_t>(st.st_size);
    return 1;
}

} // namespace

// A test that does not throw on a wrong file: anything that does not open as a regular file, or
// does not begin with the four expected bytes, gives false.
bool IsPstFile(const std::filesystem::path& file)
{
    const orv::files::RegularFileReader in(file);
    return in.isOpen() && startsAsPst(in.fd());
}

// --- Session -----------------------------------------------------------------------------------

struct TsxMAPI_Session::Impl {
    AnsiString profileName;
    std::shared_ptr<PstContext> ctx;
    // Indexed by the kind given to DefaultFolder. The session owns these folders, so pointers to
    // them end with Logoff.
    std::array<std::unique_ptr<TsxMAPI_Folder>, 5> defaults;

    // Session methods that read the file get the context through here, so a call before Logon
    // throws instead of using a null pointer.
    [[nodiscard]] const std::shared_ptr<PstContext>& open() const
    {
        if (!ctx)
            throw EOrvanto("MAPI not initialized!");
        return ctx;
    }
};

struct TsxMAPI_Folder::Impl {
    // Declared before the item, so the item is freed while the file it belongs to is still open.
    // The message and attachment structures keep the same order.
    std::shared_ptr<PstContext> ctx;
    PffItem item;
    // Levels below the folder where the walk began. The root and a folder opened by entry ID start
    // at 0, and SubFolder adds one.
    int depth = 0;
    bool messagesCounted = false;
    // One slot for each message, empty until Message() opens it. Keeping unique_ptr elements lets
    // the folder own the messages and hand out plain pointers.
    std::vector<std::unique_ptr<TsxMAPI_Message>> messages;
};

struct TsxMAPI_Message::Impl {
    std::shared_ptr<PstContext> ctx;
    PffItem item;
    bool propsLoaded = false;
    AnsiString entryID, subject, senderName, senderEmail, messageClass;
    TDateTime submit = 0, delivery = 0, modify = 0;
    int codePage = 1252, priority = 0, importance = 0, flags = 0, size = 0;
    // An unset optional means "not read yet" and an empty text means "read, and there is none", so
    // a message without a body is not read again at each call.
    std::optional<AnsiString> body, rtf;
    bool recipientsLoaded = false;
    // Index 0 takes the ordinary recipients, 1 those of type 2 and 2 those of type 3, as sorted by
    // loadRecipients.
    std::array<TVLArrayString, 3> recipients;
    bool attachmentsLoaded = false;
    std::vector<std::unique_ptr<TsxMAPI_Attachment>> attachments;
};

struct TsxMAPI_Attachment::Impl {
    std::shared_ptr<PstContext> ctx;
    PffItem item;
    int method = 0;
    std::uint64_t size = 0;
    unsigned codePage = 1252;
    AnsiString displayName, fileName, longFileName, pathName, longPathName, contentId, contentLocation, mimeTag;
};

TsxMAPI_Session::TsxMAPI_Session() : d(std::make_unique<Impl>()) {}
TsxMAPI_Session::~TsxMAPI_Session() { Logoff(); }

const AnsiString& TsxMAPI_Session::ProfileName() const noexcept { return d->profileName; }

void TsxMAPI_Session::SetProfileName(const AnsiString& file)
{
    // Setting the same name again is allowed even while a file is open; only a change of name
    // during a session is refused.
    if (file == d->profileName)
        return;
    if (IsLoggedOn())
        throw EOrvanto("Already in MAPI session!");
    d->profileName = file;
}

// Closes any earlier file, then builds the new context in a local variable and stores it in the
// session as the last step. A failure on the way throws and leaves the session logged off, not
// half open.
void TsxMAPI_Session::Logon()
{
    Logoff();
    auto ctx = std::make_shared<PstContext>();
    ctx->fileName = d->profileName;
    libpff_error_t* error = nullptr;
    // Declared after ctx, so if a later step throws, the file is closed before the reading handle
    // inside ctx is freed. After a successful open it moves into the context, whose member order
    // gives the same guarantee.
    PffFile file;
    if (libpff_file_initialize(file.out(), &error) != 1)
        ctx->fail("apertura non riuscita", error);
    // The name is Windows-1252 text; the file system's name of it is what opens, once.
    const std::filesystem::path path = orv::mime::PathFromAnsi(d->profileName);
    orv::files::RegularFileReader in(path);
    if (in.state() != orv::files::RegularFileReader::State::Open)
        throw EOrvanto("Impossibile leggere il file \"" + d->profileName + "\": non è un file regolare o non esiste.");
    if (!startsAsPst(in.fd()))
        ctx->fail("apertura non riuscita", "non è un file di dati di Outlook (.pst)");
    // release() passes the descriptor from the reader to the FdIo, so from here on fdIoFree has to
    // close it.
    auto* io = new FdIo{in.release()};
    libbfio_error_t* ioError = nullptr;
    // The managed flag makes the library free the FdIo, through fdIoFree, when its handle is
    // freed. The clone flag makes it copy the FdIo with fdIoClone.
    if (libbfio_handle_initialize(ctx->io.out(), reinterpret_cast<intptr_t*>(io), fdIoFree, fdIoClone, fdIoOpen,
                                  fdIoClose, fdIoRead, fdIoWrite, fdIoSeek, fdIoExists, fdIoIsOpen, fdIoSize,
                                  LIBBFIO_FLAG_IO_HANDLE_MANAGED | LIBBFIO_FLAG_IO_HANDLE_CLONE_BY_FUNCTION,
                                  &ioError) != 1) {
        // The library did not take the FdIo over, so it is freed here; otherwise the descriptor
        // would stay open.
        intptr_t* owned = reinterpret_cast<intptr_t*>(io);
        fdIoFree(&owned, nullptr);
        libbfio_error_free(&ioError);
        ctx->fail("apertura non riuscita", "impossibile leggere il file");
    }
    if (libpff_file_open_file_io_handle(file.get(), ctx->io.get(), LIBPFF_OPEN_READ, &error) != 1)
        ctx->fail("apertura non riuscita", error);
    ctx->file = std::move(file);
    PffItem store;
    const int rc = libpff_file_get_message_store(ctx->file.get(), store.out(), &error);
    if (rc != 1) {
        // With -1 there is an error object to report. With 0 there is no store and no reason from
        // the library, so one is supplied.
        if (rc == -1)
            ctx->fail("archivio dei messaggi non leggibile", error);
        ctx->fail("archivio dei messaggi non leggibile", "archivio dei messaggi assente");
    }
    ctx->recordKey = binaryProp(*ctx, store.get(), static_cast<std::uint16_t>(PstTags::PR_RECORD_KEY >> 16));
    // Forces the length that entry IDs depend on: 4 + 16 + 4 is the 24 bytes IdentifierOf asks
    // for, and it compares exactly 16 of them with this key.
    ctx->recordKey.resize(16, '\0');
    // The root must open, or the file is damaged where every read would fail.
    PffItem root;
    if (libpff_file_get_root_folder(ctx->file.get(), root.out(), &error) != 1)
        ctx->fail("cartella non leggibile", error);
    d->ctx = std::move(ctx);
}

void TsxMAPI_Session::Logoff() noexcept
{
    // The cached folders hold references to the context, so they go first. The file itself closes
    // when the last folder, message or attachment still held by a caller is destroyed.
    for (auto& f : d->defaults)
        f.reset();
    d->ctx.reset();
}

bool TsxMAPI_Session::IsLoggedOn() const noexcept { return d->ctx != nullptr; }

AnsiString TsxMAPI_Session::EntryIDOf(std::uint32_t identifier) { return entryIdOf(*d->open(), identifier); }

std::optional<std::uint32_t> TsxMAPI_Session::IdentifierOf(std::string_view entryID)
{
    // Accepts only an ID whose 16 bytes from position 4 equal this store's key; the first four
    // bytes are not compared.
    const auto& ctx = d->open();
    // Entry IDs of other lengths (one-off addresses, other stores) name nothing in this file.
    if (entryID.size() != 24 || entryID.substr(4, 16) != ctx->recordKey)
        return std::nullopt;
    std::uint32_t id = 0;
    // Rebuilds the number from its last byte to its first. For 22 01 00 00 the value goes 0, 0, 1,
    // 0x122.
    for (int i = 3; i >= 0; --i)
        id = (id << 8) | static_cast<unsigned char>(entryID[20 + i]);
    return id;
}

// Takes the ID as hexadecimal text, while GetMessageByEntryID takes raw bytes. A bad ID, a missing
// item or an item that is not a folder throws here, whereas the message variant answers such cases
// with null.
std::unique_ptr<TsxMAPI_Folder> TsxMAPI_Session::GetFolderByEntryID(const AnsiString& entryIDHex)
{
    const auto& ctx = d->open();
    const auto id = IdentifierOf(HexToEntryID(orv::chars::trim(entryIDHex)));
    if (!id)
        ctx->fail("cartella non leggibile", "identificativo non valido");
    auto impl = std::make_unique<TsxMAPI_Folder::Impl>();
    impl->ctx = ctx;
    libpff_error_t* error = nullptr;
    if (libpff_file_get_item_by_identifier(ctx->file.get(), *id, impl->item.out(), &error) != 1)
        ctx->fail("cartella non leggibile", error);
    std::uint8_t type = 0;
    if (libpff_item_get_type(impl->item.get(), &type, &error) != 1)
        ctx->fail("cartella non leggibile", error);
    if (type != LIBPFF_ITEM_TYPE_FOLDER)
        ctx->fail("cartella non leggibile", "l'elemento non è una cartella");
    return std::make_unique<TsxMAPI_Folder>(std::move(impl));
}

// Null means the ID belongs to another store, names no item, or names a folder. Only a read
// failure throws.
std::unique_ptr<TsxMAPI_Message> TsxMAPI_Session::GetMessageByEntryID(std::string_view entryID)
{
    const auto& ctx = d->open();
    const auto id = IdentifierOf(entryID);
    if (!id)
        return nullptr;
    auto impl = std::make_unique<TsxMAPI_Message::Impl>();
    impl->ctx = ctx;
    libpff_error_t* error = nullptr;
    const int rc = libpff_file_get_item_by_identifier(ctx->file.get(), *id, impl->item.out(), &error);
    if (rc == -1)
        ctx->fail("messaggio non leggibile", error);
    if (rc == 0)
        return nullptr;
    std::uint8_t type = 0;
    if (libpff_item_get_type(impl->item.get(), &type, &error) != 1)
        ctx->fail("messaggio non leggibile", error);
    if (type == LIBPFF_ITEM_TYPE_FOLDER)
        return nullptr;
    return std::make_unique<TsxMAPI_Message>(std::move(impl));
}

TsxMAPI_Folder* TsxMAPI_Session::DefaultFolder(int kind)
{
    // The order of the tags is the meaning of kind. Entry 0 is a filler that is not read, because
    // kind 0 takes the empty identifier below.
    static constexpr std::array<std::uint32_t, 5> tags{0, PstTags::PR_IPM_SUBTREE_ENTRYID, PstTags::PR_IPM_OUTBOX_ENTRYID,
                                                       PstTags::PR_IPM_SENTMAIL_ENTRYID, PstTags::PR_IPM_WASTEBASKET_ENTRYID};
    const auto& ctx = d->open();
    // An unknown kind gives null, but a known kind whose folder the store does not name throws.
    if (kind < 0 || kind > 4)
        return nullptr;
    auto& cached = d->defaults[static_cast<std::size_t>(kind)];
    if (cached)
        return cached.get();
    // The receive folder of a mail program's session is not kept in these files.
    const AnsiString id = kind == 0 ? AnsiString() : StoreBinaryProp(tags[static_cast<std::size_t>(kind)]);
    if (id.empty())
        ctx->fail("cartella predefinita non indicata", "proprietà assente");
    // The stored identifier is raw bytes, and GetFolderByEntryID expects hexadecimal text, so it
    // is converted first. The cache is filled only after the folder opened, so a failed call is
    // tried afresh next time.
    cached = GetFolderByEntryID(orv::chars::hexUpperOfBytes(id));
    return cached.get();
}

// Opens a new folder object at each call, owned by the caller and not kept in the session.
std::unique_ptr<TsxMAPI_Folder> TsxMAPI_Session::RootFolder()
{
    const auto& ctx = d->open();
    auto impl = std::make_unique<TsxMAPI_Folder::Impl>();
    impl->ctx = ctx;
    libpff_error_t* error = nullptr;
    if (libpff_file_get_root_folder(ctx->file.get(), impl->item.out(), &error) != 1)
        ctx->fail("cartella non leggibile", error);
    return std::make_unique<TsxMAPI_Folder>(std::move(impl));
}

AnsiString TsxMAPI_Session::StoreBinaryProp(std::uint32_t tag)
{
    const auto& ctx = d->open();
    libpff_error_t* error = nullptr;
    PffItem store;
    if (libpff_file_get_message_store(ctx->file.get(), store.out(), &error) != 1)
        ctx->fail("archivio dei messaggi non leggibile", error);
    // A MAPI tag carries the property number in its upper 16 bits and the type in its lower 16;
    // 0x35E00102 gives 0x35E0. The type is dropped because binaryProp accepts only binary values
    // anyway.
    return binaryProp(*ctx, store.get(), static_cast<std::uint16_t>(tag >> 16));
}

// --- Folder ------------------------------------------------------------------------------------

TsxMAPI_Folder::TsxMAPI_Folder(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TsxMAPI_Folder::~TsxMAPI_Folder() = default;

// Returned as hexadecimal text, the form GetFolderByEntryID accepts.
AnsiString TsxMAPI_Folder::EntryID() const { return orv::chars::hexUpperOfBytes(entryIdOf(*d->ctx, identifierOf(*d->ctx, d->item.get()))); }

AnsiString TsxMAPI_Folder::Name() const
{
    // Folder texts are converted to the program's own code page; only messages and their
    // attachments use the code page read from the message.
    return textProp(*d->ctx, d->item.get(), 0, 0x3001, orv::text::AnsiCodePage).value_or(AnsiString());
}

AnsiString TsxMAPI_Folder::ContainerClass() const
{
    return textProp(*d->ctx, d->item.get(), 0, 0x3613, orv::text::AnsiCodePage).value_or(AnsiString());
}

int TsxMAPI_Folder::Depth() const noexcept { return d->depth; }

AnsiString TsxMAPI_Folder::BinaryProp(std::uint32_t tag) const
{
    return binaryProp(*d->ctx, d->item.get(), static_cast<std::uint16_t>(tag >> 16));
}

int TsxMAPI_Folder::MessageCount()
{
    if (!d->messagesCounted) {
        libpff_error_t* error = nullptr;
        int count = 0;
        if (libpff_folder_get_number_of_sub_messages(d->item.get(), &count, &error) != 1)
            d->ctx->fail("elenco dei messaggi della cartella non leggibile", error);
        // Creates the empty slots that Message() fills. The vector is sized once, guarded by
        // messagesCounted, since sizing it again could destroy messages whose pointers were handed
        // out.
        d->messages.resize(static_cast<std::size_t>(std::max(count, 0)));
        d->messagesCounted = true;
    }
    return static_cast<int>(d->messages.size());
}

// Opens the message on first request and returns the same object afterwards. The pointer belongs
// to the folder and is valid only as long as the folder lives; an index out of range gives null.
TsxMAPI_Message* TsxMAPI_Folder::Message(int index)
{
    if (index < 0 || index >= MessageCount())
        return nullptr;
    auto& slot = d->messages[static_cast<std::size_t>(index)];
    if (!slot) {
        auto impl = std::make_unique<TsxMAPI_Message::Impl>();
        impl->ctx = d->ctx;
        libpff_error_t* error = nullptr;
        if (libpff_folder_get_sub_message(d->item.get(), index, impl->item.out(), &error) != 1)
            d->ctx->fail("messaggio non leggibile", error);
        slot = std::make_unique<TsxMAPI_Message>(std::move(impl));
    }
    return slot.get();
}

int TsxMAPI_Folder::FolderCount()
{
    // Reports no subfolders at the depth limit, which ends a recursive walk even if a damaged file
    // links folders in a circle. SubFolder checks its index against this count and so stops at the
    // same level.
    if (d->depth >= MaxPstFolderDepth)
        return 0;
    libpff_error_t* error = nullptr;
    int count = 0;
    if (libpff_folder_get_number_of_sub_folders(d->item.get(), &count, &error) != 1)
        d->ctx->fail("cartella non leggibile", error);
    return std::max(count, 0);
}

std::unique_ptr<TsxMAPI_Folder> TsxMAPI_Folder::SubFolder(int index)
{
    if (index < 0 || index >= FolderCount())
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->ctx = d->ctx;
    impl->depth = d->depth + 1;
    libpff_error_t* error = nullptr;
    if (libpff_folder_get_sub_folder(d->item.get(), index, impl->item.out(), &error) != 1)
        d->ctx->fail("cartella non leggibile", error);
    return std::make_unique<TsxMAPI_Folder>(std::move(impl));
}

// --- Message -----------------------------------------------------------------------------------

TsxMAPI_Message::TsxMAPI_Message(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TsxMAPI_Message::~TsxMAPI_Message() = default;

// Reads the common fields in one go for the getters below. The flag is set last, so if a read
// throws, the next getter starts over and does not return half-filled fields.
void TsxMAPI_Message::loadProps()
{
    if (d->propsLoaded)
        return;
    const PstContext& ctx = *d->ctx;
    libpff_item_t* item = d->item.get();
    // Read first because the text fields below are converted with it. A missing, zero or negative
    // value becomes 1252.
    d->codePage = longProp(ctx, item, 0, 0x3FDE).value_or(1252);
    if (d->codePage <= 0)
        d->codePage = 1252;
    const auto cp = static_cast<unsigned>(d->codePage);
    d->entryID = orv::chars::hexUpperOfBytes(entryIdOf(ctx, identifierOf(ctx, item)));
    d->subject = textProp(ctx, item, 0, 0x0037, cp).value_or(AnsiString());
    d->senderName = textProp(ctx, item, 0, 0x0042, cp).value_or(AnsiString());
    d->senderEmail = textProp(ctx, item, 0, 0x0065, cp).value_or(AnsiString());
    d->messageClass = textProp(ctx, item, 0, 0x001A, cp).value_or(AnsiString());
    d->submit = localTime(timeProp(ctx, item, 0x0039));
    d->delivery = localTime(timeProp(ctx, item, 0x0E06));
    d->modify = localTime(timeProp(ctx, item, 0x3008));
    d->size = longProp(ctx, item, 0, 0x0E08).value_or(0);
    d->priority = longProp(ctx, item, 0, 0x0026).value_or(0);
    d->importance = longProp(ctx, item, 0, 0x0017).value_or(0);
    d->flags = longProp(ctx, item, 0, 0x0E07).value_or(0);
    d->propsLoaded = true;
}

// The getters use the comma operator: loadProps runs first, then the field is copied out. The
// first one called can therefore throw, even for a field that would itself be readable.
AnsiString TsxMAPI_Message::EntryID() { return loadProps(), d->entryID; }
AnsiString TsxMAPI_Message::Subject() { return loadProps(), d->subject; }
AnsiString TsxMAPI_Message::SenderName() { return loadProps(), d->senderName; }
AnsiString TsxMAPI_Message::SenderEmail() { return loadProps(), d->senderEmail; }
AnsiString TsxMAPI_Message::MessageClass() { return loadProps(), d->messageClass; }
TDateTime TsxMAPI_Message::SubmitTime() { return loadProps(), d->submit; }
TDateTime TsxMAPI_Message::DeliveryTime() { return loadProps(), d->delivery; }
TDateTime TsxMAPI_Message::ModifyTime() { return loadProps(), d->modify; }
int TsxMAPI_Message::CodePage() { return loadProps(), d->codePage; }
int TsxMAPI_Message::Priority() { return loadProps(), d->priority; }
int TsxMAPI_Message::Importance() { return loadProps(), d->importance; }
int TsxMAPI_Message::Flags() { return loadProps(), d->flags; }
int TsxMAPI_Message::Size() { return loadProps(), d->size; }

AnsiString TsxMAPI_Message::Body()
{
    if (!d->body) {
        const std::string utf8 = readBody(*d->ctx, d->item.get(), libpff_message_get_plain_text_body_size,
                                          libpff_message_get_plain_text_body, "proprietà non leggibili");
        // Calling CodePage() loads the common fields if that has not happened yet. The body is
        // stored only once the conversion is done, so a failure leaves it unread.
        d->body = orv::text::ConvertCP(utf8CodePage, static_cast<unsigned>(CodePage()), utf8);
    }
    return *d->body;
}

AnsiString TsxMAPI_Message::RTFText()
{
    if (d->rtf)
        return *d->rtf;
    // A store that keeps RTF uncompressed marks it so in the value's header and gives no checksum;
    // its text is taken as it is. Any other is decompressed by the library.
    const std::string stored = binaryProp(*d->ctx, d->item.get(), 0x1009);
    // The header takes 16 bytes: the text's size at byte 4, lowest byte first, the mark at byte 8
    // and the text from byte 16.
    if (stored.size() >= 16 && stored.compare(8, 4, "MELA") == 0) {
        std::uint32_t raw = 0;
        for (int i = 3; i >= 0; --i)
            raw = (raw << 8) | static_cast<unsigned char>(stored[4 + static_cast<std::size_t>(i)]);
        // The size in the header is not relied on beyond the bytes present. With a size of 20 and
        // 30 stored bytes, min(20, 14) takes 14.
        d->rtf = stored.substr(16, std::min<std::size_t>(raw, stored.size() - 16));
    } else {
        d->rtf = readBody(*d->ctx, d->item.get(), libpff_message_get_rtf_body_size, libpff_message_get_rtf_body,
                          "testo RTF non leggibile");
    }
    return *d->rtf;
}

// Sorts the rows of the recipient table into the three lists once; GetRecipients copies from them.
// A result of 0 means there is no table, and the lists stay empty.
void TsxMAPI_Message::loadRecipients()
{
    if (d->recipientsLoaded)
        return;
    // An earlier call may have thrown after adding some names; without clearing, those would
    // appear twice.
    for (auto& list : d->recipients)
        list.clear();
    const PstContext& ctx = *d->ctx;
    libpff_error_t* error = nullptr;
    PffItem table;
    const int rc = libpff_message_get_recipients(d->item.get(), table.out(), &error);
    if (rc == -1)
        ctx.fail("elenco dei destinatari non leggibile", error);
    if (rc == 1) {
        int rows = 0;
        if (libpff_item_get_number_of_record_sets(table.get(), &rows, &error) != 1)
            ctx.fail("elenco dei destinatari non leggibile", error);
        // A message cannot sensibly carry more; the rest are not read rather than the file refused.
        rows = std::min(rows, MaxPstRecipients);
        const auto cp = static_cast<unsigned>(CodePage());
        for (int r = 0; r < rows; ++r) {
            const AnsiString name = textProp(ctx, table.get(), r, 0x3001, cp).value_or(AnsiString());
            const int type = longProp(ctx, table.get(), r, 0x0C15).value_or(1);
            // Type 2 goes to list 1, type 3 to list 2, and anything else, including a missing type
            // read as 1, to list 0.
            d->recipients[type == 2 ? 1 : type == 3 ? 2 : 0].push_back(name);
        }
    }
    d->recipientsLoaded = true;
}

void TsxMAPI_Message::GetRecipients(int kind, TVLArrayString& list)
{
    // The caller's list is emptied before kind is checked, so an unknown kind yields an empty list
    // and not the old contents.
    list.clear();
    if (kind < 0 || kind > 2)
        return;
    loadRecipients();
    list = d->recipients[static_cast<std::size_t>(kind)];
}

// Opens the message's attachments and reads their names at once; the contents wait for
// SaveToStream.
void TsxMAPI_Message::loadAttachments()
{
    if (d->attachmentsLoaded)
        return;
    const PstContext& ctx = *d->ctx;
    libpff_error_t* error = nullptr;
    int count = 0;
    if (libpff_message_get_number_of_attachments(d->item.get(), &count, &error) != 1)
        ctx.fail("elenco degli allegati non leggibile", error);
    const auto cp = static_cast<unsigned>(CodePage());
    for (int i = 0; i < count; ++i) {
        auto impl = std::make_unique<TsxMAPI_Attachment::Impl>();
        impl->ctx = d->ctx;
        impl->codePage = cp;
        if (libpff_message_get_attachment(d->item.get(), i, impl->item.out(), &error) != 1)
            ctx.fail("allegato non leggibile", error);
        libpff_item_t* a = impl->item.get();
        impl->method = longProp(ctx, a, 0, 0x3705).value_or(0);
        // Only attachments stored by value are kept, and a missing method counts as 0 and is
        // passed over. Indexes given to Attachment() therefore count the kept ones and can differ
        // from the library's numbering.
        if (static_cast<std::uint32_t>(impl->method) != attachByValue)
            continue;
        int type = 0;
        if (libpff_attachment_get_type(a, &type, &error) != 1)
            ctx.fail("allegato non leggibile", error);
        // Other kinds have no plain data to measure. Their size stays 0, which makes SaveToStream
        // return an empty result.
        if (type == LIBPFF_ATTACHMENT_TYPE_DATA) {
            size64_t size = 0;
            if (libpff_attachment_get_data_size(a, &size, &error) != 1)
                ctx.fail("contenuto dell'allegato non leggibile", error);
            impl->size = size;
        }
        auto text = [&](std::uint16_t id) { return textProp(ctx, a, 0, id, cp).value_or(AnsiString()); };
        impl->displayName = text(0x3001);
        impl->fileName = text(0x3704);
        impl->longFileName = text(0x3707);
        impl->pathName = text(0x3708);
        impl->longPathName = text(0x370D);
        impl->contentId = text(0x3712);
        impl->contentLocation = text(0x3713);
        impl->mimeTag = text(0x370E);
        d->attachments.push_back(std::make_unique<TsxMAPI_Attachment>(std::move(impl)));
    }
    d->attachmentsLoaded = true;
}

int TsxMAPI_Message::AttachmentCount()
{
    loadAttachments();
    return static_cast<int>(d->attachments.size());
}

// The returned pointer belongs to the message and ends with it; an index out of range gives null.
TsxMAPI_Attachment* TsxMAPI_Message::Attachment(int index)
{
    loadAttachments();
    if (index < 0 || index >= static_cast<int>(d->attachments.size()))
        return nullptr;
    return d->attachments[static_cast<std::size_t>(index)].get();
}

// Reads one property as the type named in the tag. The stored type must match, except that either
// form of text satisfies a request for PT_STRING8; numbers are not converted between sizes. A
// property that is absent or of another type gives MissingProp, and only a failed read throws.
// Nothing is cached, so each call goes back to the file.
TMapiProp TsxMAPI_Message::Prop(std::uint32_t tag)
{
    const PstContext& ctx = *d->ctx;
    libpff_item_t* item = d->item.get();
    const auto id = PropIdOf(tag);
    const auto type = PropTypeOf(tag);
    auto found = findEntry(ctx, item, 0, id);
    if (!found)
        return MissingProp(tag);
    const std::uint32_t stored = found->valueType;
    libpff_error_t* error = nullptr;
    switch (type) {
    case PropType::PT_STRING8:
        if (isText(stored))
            return {tag, orv::text::ConvertCP(utf8CodePage, static_cast<unsigned>(CodePage()),
                                              textUtf8(ctx, found->entry.get(), id))};
        break;
    case PropType::PT_LONG:
        if (stored == PropType::PT_LONG) {
            std::uint32_t v = 0;
            if (libpff_record_entry_get_data_as_32bit_integer(found->entry.get(), &v, &error) != 1)
                ctx.fail("proprietà non leggibili", error);
            // The library delivers the bits unsigned; the cast restores the sign, so 0xFFFFFFFF
            // becomes -1.
            return {tag, static_cast<std::int32_t>(v)};
        }
        break;
    case PropType::PT_SHORT:
        if (stored == PropType::PT_SHORT) {
            std::uint16_t v = 0;
            if (libpff_record_entry_get_data_as_16bit_integer(found->entry.get(), &v, &error) != 1)
                ctx.fail("proprietà non leggibili", error);
            return {tag, static_cast<std::int16_t>(v)};
        }
        break;
    case PropType::PT_BOOLEAN:
        if (stored == PropType::PT_BOOLEAN) {
            std::uint8_t v = 0;
            if (libpff_record_entry_get_data_as_boolean(found->entry.get(), &v, &error) != 1)
                ctx.fail("proprietà non leggibili", error);
            return {tag, v != 0};
        }
        break;
    case PropType::PT_SYSTIME:
        if (stored == PropType::PT_SYSTIME) {
            std::uint64_t v = 0;
            if (libpff_record_entry_get_data_as_filetime(found->entry.get(), &v, &error) != 1)
                ctx.fail("proprietà non leggibili", error);
            return {tag, TMapiFileTime{v}};
        }
        break;
    case PropType::PT_BINARY:
        if (stored == PropType::PT_BINARY)
            return {tag, TMapiBinary{entryBytes(ctx, found->entry.get())}};
        break;
    case PropType::PT_MV_STRING8:
        if (stored == PropType::PT_MV_STRING8 || stored == 0x101F) {
            PffMultiValue values;
            if (libpff_record_entry_get_multi_value(found->entry.get(), values.out(), &error) != 1)
                ctx.fail("proprietà non leggibili", error);
            int count = 0;
            if (libpff_multi_value_get_number_of_values(values.get(), &count, &error) != 1)
                ctx.fail("proprietà non leggibili", error);
            TVLArrayString list;
            // Values beyond the limit are left out without an error, as with recipients.
            for (int i = 0; i < std::min(count, MaxPstRecipients); ++i) {
                std::size_t size = 0;
                if (libpff_multi_value_get_value_utf8_string_size(values.get(), i, &size, &error) != 1)
                    ctx.fail("proprietà non leggibili", error);
                if (size > MaxPstItemBytes)
                    ctx.fail("proprietà non leggibili", "testo più grande di 256 MB");
                std::string text(size, '\0');
                if (size > 0
                    && libpff_multi_value_get_value_utf8_string(values.get(), i, reinterpret_cast<std::uint8_t*>(text.data()),
                                                                size, &error) != 1)
                    ctx.fail("proprietà non leggibili", error);
                // Drops the closing zero counted in the size, and for a size of 0 leaves the text
                // empty.
                text.resize(std::strlen(text.c_str()));
                list.push_back(orv::text::ConvertCP(utf8CodePage, static_cast<unsigned>(CodePage()), text));
            }
            return {tag, std::move(list)};
        }
        break;
    default:
        break;
    }
    return MissingProp(tag);
}

// Splits a stored list of binary values. A property that is absent, of another type or shorter
// than the count field gives an empty list, while a count or offset that does not fit the data
// throws.
std::vector<std::string> TsxMAPI_Message::MultiBinaryProp(std::uint16_t id)
{
    const PstContext& ctx = *d->ctx;
    std::vector<std::string> out;
    auto found = findEntry(ctx, d->item.get(), 0, id);
    if (!found || found->valueType != 0x1102)
        return out;
    // The stored layout: a count, the offset of each value, then the values one after another.
    const std::string data = entryBytes(ctx, found->entry.get());
    // Reads four bytes, lowest first, with no check of its own: the callers below have to make
    // sure that at + 4 lies within the data.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
        return v;
    };
    if (data.size() < 4)
        return out;
    const std::uint32_t count = u32(0);
    // Dividing the space after the count by 4 keeps every offset read below inside the data,
    // without a multiplication that could overflow. With 20 bytes, at most (20 - 4) / 4 = 4 values
    // are accepted.
    if (count > (data.size() - 4) / 4 || count > static_cast<std::uint32_t>(MaxPstRecipients))
        ctx.fail("proprietà non leggibili", "valori multipli danneggiati");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t begin = u32(4 + 4 * static_cast<std::size_t>(i));
        // A value ends where the next begins, and the last one ends with the data. For 20 bytes
        // with count 2 and offsets 12 and 15, the values are bytes 12 to 14 and 15 to 19.
        const std::uint32_t end = i + 1 < count ? u32(8 + 4 * static_cast<std::size_t>(i)) : static_cast<std::uint32_t>(data.size());
        if (begin > end || end > data.size())
            ctx.fail("proprietà non leggibili", "valori multipli danneggiati");
        out.push_back(data.substr(begin, end - begin));
    }
    return out;
}

// Finds a property by its text name in the item's first record set, so it cannot use findEntry,
// which searches by number. An absent property and one that is not text both give an empty string.
AnsiString TsxMAPI_Message::NamedString(std::string_view name)
{
    const PstContext& ctx = *d->ctx;
    libpff_error_t* error = nullptr;
    FoundEntry found;
    int sets = 0;
    if (libpff_item_get_number_of_record_sets(d->item.get(), &sets, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    if (sets < 1)
        return {};
    if (libpff_item_get_record_set_by_index(d->item.get(), 0, found.set.out(), &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    // The length is passed with the pointer because a string_view need not end in a zero.
    const int rc = libpff_record_set_get_entry_by_utf8_name(found.set.get(), reinterpret_cast<const std::uint8_t*>(name.data()),
                                                            name.size(), 0, found.entry.out(),
                                                            LIBPFF_ENTRY_VALUE_FLAG_MATCH_ANY_VALUE_TYPE, &error);
    if (rc == -1)
        ctx.fail("proprietà non leggibili", error);
    if (rc == 0)
        return {};
    if (libpff_record_entry_get_value_type(found.entry.get(), &found.valueType, &error) != 1)
        ctx.fail("proprietà non leggibili", error);
    if (!isText(found.valueType))
        return {};
    return orv::text::ConvertCP(utf8CodePage, static_cast<unsigned>(CodePage()), entryUtf8(ctx, found.entry.get()));
}

// --- Attachment --------------------------------------------------------------------------------

TsxMAPI_Attachment::TsxMAPI_Attachment(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
TsxMAPI_Attachment::~TsxMAPI_Attachment() = default;

AnsiString TsxMAPI_Attachment::DisplayName() const { return d->displayName; }
AnsiString TsxMAPI_Attachment::FileName() const { return d->fileName; }
AnsiString TsxMAPI_Attachment::LongFileName() const { return d->longFileName; }
AnsiString TsxMAPI_Attachment::PathName() const { return d->pathName; }
AnsiString TsxMAPI_Attachment::LongPathName() const { return d->longPathName; }
AnsiString TsxMAPI_Attachment::ContentID() const { return d->contentId; }
AnsiString TsxMAPI_Attachment::ContentLocation() const { return d->contentLocation; }
AnsiString TsxMAPI_Attachment::MimeTag() const { return d->mimeTag; }
int TsxMAPI_Attachment::Method() const { return d->method; }
std::uint64_t TsxMAPI_Attachment::Size() const { return d->size; }

// Replaces the target with the attachment's contents. An empty attachment gives an empty string,
// and one above the limit throws before any memory is taken.
void TsxMAPI_Attachment::SaveToStream(std::string& target)
{
    target.clear();
    if (d->size == 0)
        return;
    if (d->size > MaxPstItemBytes)
        d->ctx->fail("contenuto dell'allegato non leggibile", "allegato più grande di 256 MB");
    libpff_error_t* error = nullptr;
    // The read position belongs to the library's item and stays at the end after a save, so a
    // second call would read nothing without this.
    if (libpff_attachment_data_seek_offset(d->item.get(), 0, SEEK_SET, &error) == -1)
        d->ctx->fail("contenuto dell'allegato non leggibile", error);
    target.resize(d->size);
    std::size_t done = 0;
    // One read may deliver only part of the data, so reading goes on from where the last part
    // ended.
    while (done < target.size()) {
        const ssize_t n = libpff_attachment_data_read_buffer(
            d->item.get(), reinterpret_cast<std::uint8_t*>(target.data() + done), target.size() - done, &error);
        if (n < 0)
            d->ctx->fail("contenuto dell'allegato non leggibile", error);
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // If the data ended early, the string is cut to what was read, so no filler zeros are left at
    // the end.
    target.resize(done);
}

// --- Encapsulated HTML -------------------------------------------------------------------------

namespace {

// A control word at `at` ("\word" with an optional number and one optional blank after it).
struct ControlWord {
    // A view into the text given to controlWordAt, valid only as long as that text.
    std::string_view word;
    // Separates "\htmlrtf" from "\htmlrtf0": number is 0 in both, but the first starts a skipped
    // part and the second ends it.
    bool hasNumber = false;
    long number = 0;
    std::size_t end = 0;   // just after it
};

// Parses the whole word, so "\pard" is not mistaken for "\par". "\li-360 x" gives the word "li",
// the number -360 and an end at the x. Nothing is returned when no letter follows the backslash,
// as in "\{" or "\*".
std::optional<ControlWord> controlWordAt(std::string_view s, std::size_t at)
{
    if (at >= s.size() || s[at] != '\\')
        return std::nullopt;
    std::size_t p = at + 1;
    while (p < s.size() && ((s[p] >= 'a' && s[p] <= 'z') || (s[p] >= 'A' && s[p] <= 'Z')))
        ++p;
    if (p == at + 1)
        return std::nullopt;
    ControlWord w;
    w.word = s.substr(at + 1, p - at - 1);
    bool negative = false;
    // A minus sign counts only with a digit behind it; otherwise it is text that follows the word
    // and is left in place.
    if (p < s.size() && s[p] == '-' && p + 1 < s.size() && orv::chars::isDigitAscii(s[p + 1])) {
        negative = true;
        ++p;
    }
    while (p < s.size() && orv::chars::isDigitAscii(s[p])) {
        w.hasNumber = true;
        // Stops growing at nine digits, at most 999999999, which fits a 32-bit long. Further
        // digits are still consumed, so that end lies behind the whole number.
        if (w.number < 100000000)
            w.number = w.number * 10 + (s[p] - '0');
        ++p;
    }
    if (negative)
        w.number = -w.number;
    // One blank only separates the word from the text and is swallowed; a second blank is part of
    // the text.
    if (p < s.size() && s[p] == ' ')
        ++p;
    w.end = p;
    return w;
}

} // namespace

// Copies the HTML out of the RTF in a single pass. Each round either recognizes something at
// position i, moves past it and continues, or reaches the end of the loop and copies one
// character. RTF without an htmltag group holds no wrapped HTML and gives an empty string.
AnsiString ExtractHTMLFromRTF(std::string_view rtf)
{
    AnsiString out;
    // Starts at the first htmltag group, so the RTF header before it (fonts, colours) does not get
    // into the output.
    std::size_t i = rtf.find("{\\*\\htmltag");
    if (i == std::string_view::npos)
        return out;
    // The number of the last mhtmltag still waiting for its htmltag; -1 means none is waiting.
    long remembered = -1;
    while (i < rtf.size()) {
        // Group braces are not text and are stepped over. If the brace was the last character,
        // there is nothing left to look at.
        if (rtf[i] == '{' || rtf[i] == '}') {
            ++i;
            if (i >= rtf.size())
                break;
        }
        const std::string_view rest = rtf.substr(i);
        if (rest.starts_with("\\*\\")) {
            // The position is that of the second backslash, two characters on, where the control
            // word begins.
            const auto w = controlWordAt(rtf, i + 2);
            if (w && w->word == "htmltag") {
                i = w->end;
                // The text of an mhtmltag group replaces that of the htmltag with the same number,
                // which is skipped up to its closing brace. After a first tag, "{\*\htmltag1
                // X}{\*\mhtmltag64 A}{\*\htmltag64 B}C" gives "XAC". The number is then forgotten,
                // so a later htmltag64 is copied again.
                if (w->number == remembered) {
                    const std::size_t close = rtf.find('}', i);
                    i = close == std::string_view::npos ? rtf.size() : close + 1;
                    remembered = -1;
                }
                continue;
            }
            if (w && w->word == "mhtmltag") {
                remembered = w->number;
                i = w->end;
                continue;
            }
        }
        if (const auto w = controlWordAt(rtf, i)) {
            if (w->word == "par" && !w->hasNumber) {
                out += "\r\n";
                i = w->end;
                continue;
            }
            if (w->word == "tab" && !w->hasNumber) {
                out += "   ";
                i = w->end;
                continue;
            }
            if ((w->word == "li" && w->number >= 0) || (w->word == "fi" && w->hasNumber && w->number < 0)) {
                i = w->end;
                continue;
            }
            if (w->word == "pntext" && !w->hasNumber) {
                const std::size_t close = rtf.find('}', i);
                // Stops on the closing brace and not behind it; the next round steps over the
                // brace. Without a closing brace the rest of the text is skipped.
                i = close == std::string_view::npos ? rtf.size() : close;
                continue;
            }
            if (w->word == "htmlrtf") {
                // "\htmlrtf0" ends a part that is there for RTF readers only; one met here ends nothing.
                if (w->hasNumber && w->number == 0) {
                    i = w->end;
                    continue;
                }
                // Looks for the matching "\htmlrtf0" and goes on behind it, so nothing in between
                // is copied. In "\htmlrtf \par \htmlrtf0 <p>" only "<p>" is left.
                std::size_t p = w->end;
                bool ended = false;
                while ((p = rtf.find("\\htmlrtf0", p)) != std::string_view::npos) {
                    const auto end = controlWordAt(rtf, p);
                    // The search finds only a beginning: "\htmlrtf01" matches it too, but parses
                    // as the number 1 and ends nothing.
                    if (end && end->word == "htmlrtf" && end->hasNumber && end->number == 0) {
                        i = end->end;
                        ended = true;
                        break;
                    }
                    // The searched text is nine characters long, so the next search starts behind
                    // this match.
                    p += 9;
                }
                // Leaves the main loop, not just the search: a part that is not closed runs to the
                // end of the RTF, and what was collected so far is returned.
                if (!ended)
                    break;
                continue;
            }
        }
        if (rest.size() >= 4 && rest[0] == '\\' && rest[1] == '\'' && orv::chars::hexDigitValue(rest[2]) >= 0
            && orv::chars::hexDigitValue(rest[3]) >= 0) {
            // Turns a hexadecimal escape into one byte: "\'e9" is 14 * 16 + 9 = 233. The byte is
            // copied without any code page conversion.
            out.push_back(static_cast<char>(orv::chars::hexDigitValue(rest[2]) * 16 + orv::chars::hexDigitValue(rest[3])));
            i += 4;
            continue;
        }
        // Raw line breaks in RTF only lay out the source; those of the HTML come from "\par"
        // above.
        if (rest[0] == '\r' || rest[0] == '\n') {
            ++i;
            continue;
        }
        // Takes the backslash and the character together, so an escaped brace is copied as text
        // and is not seen as a group brace in the next round.
        if (rest.size() >= 2 && rest[0] == '\\' && (rest[1] == '{' || rest[1] == '}' || rest[1] == '\\')) {
            out.push_back(rest[1]);
            i += 2;
            continue;
        }
        // A brace gets here when it directly follows another one, since the top of the loop steps
        // over only the first. It is dropped as well.
        if (rest[0] != '{' && rest[0] != '}')
            out.push_back(rest[0]);
        ++i;
    }
    return out;
}

} // namespace orv::mail
