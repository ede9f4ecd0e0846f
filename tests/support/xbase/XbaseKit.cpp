/*
 * Lays out DBF and FPT files in memory from a table definition and writes them whole. The byte
 * helpers come in two orders because DBF numbers are stored low byte first and FPT numbers high
 * byte first. For lock tests, a forked child trades single bytes with its parent over two pipes,
 * and a temporary folder holds the files while its object lives. Ready-made tables and a small
 * index file give tests a starting point.
 */
#include "XbaseKit.h"

#include "CdxKit.h"
#include "Errors.h"
#include "WholeFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace xbtest {

namespace {

constexpr std::size_t fptHeaderSize = 512;

// Blanks the whole column first, then copies the cut text over it. "42" in a right-justified
// column of 6 starts 4 places in. The record must already reach at + length.
void putText(Bytes& rec, std::size_t at, const std::string& text, int length, bool rightJustify)
{
    const std::size_t len = static_cast<std::size_t>(length);
    const std::string cut = text.substr(0, len);
    const std::size_t pad = len - cut.size();
    std::memset(rec.data() + at, ' ', len);
    std::memcpy(rec.data() + at + (rightJustify ? pad : 0), cut.data(), cut.size());
}

} // namespace

// at() throws when the number would run past the end. Each byte is widened before shifting, since
// a high byte shifted by 24 would not fit a signed int.
std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16
        | std::uint32_t{b.at(at + 3)} << 24;
}

std::uint16_t le16(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

std::uint32_t be32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8
        | std::uint32_t{b.at(at + 3)};
}

// Overwrites bytes that must already exist; the buffer does not grow. 0x01020304 is stored as 04
// 03 02 01.
void putLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<unsigned char>(v >> (8 * i));
}

void putLe16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b.at(at) = static_cast<unsigned char>(v);
    b.at(at + 1) = static_cast<unsigned char>(v >> 8);
}

void putBe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

void putBe16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b.at(at) = static_cast<unsigned char>(v >> 8);
    b.at(at + 1) = static_cast<unsigned char>(v);
}

TableFiles buildTable(const TableDef& def)
{
    TableFiles out;
    const std::size_t fieldCount = def.fields.size();
    // Starts at 1 for the deletion byte in front of each record's fields.
    std::size_t recordLength = 1;
    for (const FieldDef& f : def.fields)
        recordLength += static_cast<std::size_t>(f.length);
    // A fixed part of 32 bytes, 32 for each field and the terminator: 193 bytes for five fields.
    const std::size_t headerLength = 32 + 32 * fieldCount + 1;

    Bytes& dbf = out.dbf;
    dbf.assign(headerLength, 0);
    dbf[0] = def.version;
    dbf[1] = 124; // 2024-01-01, never read
    dbf[2] = 1;
    dbf[3] = 1;
    putLe32(dbf, 4, static_cast<std::uint32_t>(def.records.size()));
    putLe16(dbf, 8, static_cast<std::uint16_t>(headerLength));
    putLe16(dbf, 10, static_cast<std::uint16_t>(recordLength));
    dbf[29] = def.codePage;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const FieldDef& f = def.fields[i];
        unsigned char* d = dbf.data() + 32 + 32 * i;
        // At most ten characters, so the eleventh byte of the name area stays zero and ends the
        // name.
        std::memcpy(d, f.name.data(), std::min<std::size_t>(f.name.size(), 10));
        d[11] = static_cast<unsigned char>(f.type);
        d[16] = static_cast<unsigned char>(f.length);
        d[17] = static_cast<unsigned char>(f.decimals);
    }
    dbf[headerLength - 1] = 13;

    const bool memo = def.version == 245;
    // The first memo block follows the header, rounded up to whole blocks: block 8 for a block
    // size of 64, block 1 for 1024. The block size must not be zero, even for a table without
    // memos.
    std::uint32_t nextFree = static_cast<std::uint32_t>((fptHeaderSize + def.blockSize - 1) / def.blockSize);
    Bytes blocks;
    for (std::size_t r = 0; r < def.records.size(); ++r) {
        Bytes rec(recordLength, ' ');
        if (r < def.deleted.size() && def.deleted[r])
            rec[0] = '*';
        std::size_t at = 1;
        for (std::size_t i = 0; i < fieldCount; ++i) {
            const FieldDef& f = def.fields[i];
            // A row may be shorter than the field list; its missing values count as empty.
            const std::string value = i < def.records[r].size() ? def.records[r][i] : std::string();
            if ((f.type == 'M' || f.type == 'G') && memo) {
                if (!value.empty()) {
                    // The column holds the block number as right-justified text. For an empty memo
                    // it stays blank and no block is used.
                    putText(rec, at, std::to_string(nextFree), f.length, true);
                    Bytes block(8 + value.size(), 0);
                    putBe32(block, 0, 1);
                    putBe32(block, 4, static_cast<std::uint32_t>(value.size()));
                    std::memcpy(block.data() + 8, value.data(), value.size());
                    // Rounds up to whole blocks, counting the 8-byte block header: 10 characters
                    // need 18 bytes and fill one block of 64, while 60 need 68 and fill two.
                    block.resize((block.size() + def.blockSize - 1) / def.blockSize * def.blockSize, 0);
                    nextFree += static_cast<std::uint32_t>(block.size() / def.blockSize);
                    blocks.insert(blocks.end(), block.begin(), block.end());
                }
            } else {
                putText(rec, at, value, f.length, f.type == 'N');
            }
            at += static_cast<std::size_t>(f.length);
        }
        dbf.insert(dbf.end(), rec.begin(), rec.end());
    }
    dbf.push_back(26);

    if (memo) {
        Bytes& fpt = out.fpt;
        // Taking the memo blocks off nextFree gives back the blocks reserved for the header, so
        // block numbers match file offsets: (9 - 1) * 64 = 512 with one small memo.
        fpt.assign(static_cast<std::size_t>(nextFree - blocks.size() / def.blockSize) * def.blockSize, 0);
        putBe32(fpt, 0, nextFree);
        putBe16(fpt, 6, def.blockSize);
        fpt.insert(fpt.end(), blocks.begin(), blocks.end());
    }
    return out;
}

void writeTable(const std::filesystem::path& base, const TableDef& def)
{
    const TableFiles files = buildTable(def);
    writeBytes(base.string() + ".DBF", files.dbf);
    if (def.version == 245)
        writeBytes(base.string() + ".FPT", files.fpt);
}

Bytes readBytes(const std::filesystem::path& file)
{
    // When the read yields no value the result is empty, the same as for an empty file.
    const std::string bytes = orv::fileio::readWholeFile(file, std::size_t{1} << 30).value_or(std::string());
    return Bytes(bytes.begin(), bytes.end());
}

void writeBytes(const std::filesystem::path& file, const Bytes& bytes)
{
    // An existing file is replaced. A failed open leaves the stream in error, so the check after
    // the write catches that too.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

TempDir::TempDir()
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
    // holds the real path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xbase-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void ChildProcess::Channel::send(char c)
{
    while (::write(m_out, &c, 1) < 0 && errno == EINTR) {
    }
}

char ChildProcess::Channel::receive()
{
    char c = 0;
    ssize_t n;
    do {
        n = ::read(m_in, &c, 1);
    } while (n < 0 && errno == EINTR);
    // End of file and errors give 0, so a zero byte is no use as a message.
    return n == 1 ? c : 0;
}

ChildProcess::ChildProcess(const std::function<int(Channel&)>& body)
{
    int down[2];
    int up[2];
    if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // Each side closes the pipe ends it does not use. If the child kept its copy of the parent's
    // write end, its receive() would never see that the parent has gone.
    if (pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        Channel channel(down[0], up[1]);
        int code = 99;
        // No exception may leave the child, which would otherwise go on running the parent's test
        // code. One that escapes the body becomes exit code 98, and _exit skips the exit handlers
        // copied from the parent.
        try {
            code = body(channel);
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    ::close(down[0]);
    ::close(up[1]);
    m_pid = pid;
    m_toChild = down[1];
    m_fromChild = up[0];
    m_channel = Channel(m_fromChild, m_toChild);
}

// A child not yet waited for is killed and then reaped, so no zombie remains. A test that needs
// the exit code must call wait() first.
ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        wait();
    }
    if (m_toChild >= 0)
        ::close(m_toChild);
    if (m_fromChild >= 0)
        ::close(m_fromChild);
}

int ChildProcess::wait()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped: a later wait() returns -1, and the destructor does not signal a
    // process number that may have been reused.
    m_pid = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGKILL, signal 9, gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace xbtest

namespace xbtest {

TableDef sampleTable()
{
    TableDef def;
    def.fields = {{"NOME", 'C', 20}, {"NUM", 'N', 6}, {"IMPORTO", 'N', 10, 2}, {"DATA", 'D', 8}, {"NOTE", 'M', 10}};
    def.records = {{"Rossi Perché", "42", "1234.50", "20240229", "prima nota"},
                    {"Bianchi", "7", "", "", ""}};
    return def;
}

} // namespace xbtest

namespace xbtest {

void writeIndexFile(const std::filesystem::path& base, unsigned char mark, std::uint32_t freeList)
{
    CdxDef def;
    def.tags.push_back(tagDef("NOME", "NOME", 20));
    def.mark = mark;
    Bytes cdx = buildCdx(def).bytes;
    // Patched in after building, because the definition takes only a number of free nodes, not an
    // arbitrary list start.
    putLe32(cdx, 4, freeList);
    writeBytes(base.string() + ".CDX", cdx);
}

// Fields are named F0, F1 and so on. The 16-bit header length has room for at most 2046 of them.
TableDef manyFields(int count)
{
    TableDef def;
    def.version = 3;
    for (int i = 0; i < count; ++i)
        def.fields.push_back({"F" + std::to_string(i), 'C', 1});
    return def;
}

// Other exception types pass through to the caller.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EOrvanto& e) {
        return e.message();
    }
    return {};
}

} // namespace xbtest
