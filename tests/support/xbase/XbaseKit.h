#pragma once

// Test kit of the xBase engine: a writer of .DBF/.FPT files built from the format tables alone
// (nothing of the engine), a temporary folder, a child process made by fork that opens its own files,
// and a clock for the lock retry loops.

#include "KTClock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace xbtest {

using Bytes = std::vector<unsigned char>;

struct FieldDef {
    std::string name;
    char type;
    int length;
    int decimals = 0;
};

// A table as its files should hold it. Values are given per field as texts: C left-justified, N
// right-justified, D "yyyymmdd", M the memo text (empty: no memo).
struct TableDef {
    unsigned char version = 245;
    std::vector<FieldDef> fields;
    std::vector<std::vector<std::string>> records;
    std::vector<bool> deleted;         // per record; missing entries are live
    std::uint16_t blockSize = 64;
    unsigned char codePage = 3;
};

struct TableFiles {
    Bytes dbf;
    Bytes fpt;                         // empty unless version 245
};

[[nodiscard]] TableFiles buildTable(const TableDef& def);
// Writes <base>.DBF and, for version 245, <base>.FPT.
void writeTable(const std::filesystem::path& base, const TableDef& def);

[[nodiscard]] Bytes readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const Bytes& bytes);
[[nodiscard]] std::uint32_t le32(const Bytes& b, std::size_t at);
[[nodiscard]] std::uint16_t le16(const Bytes& b, std::size_t at);
[[nodiscard]] std::uint32_t be32(const Bytes& b, std::size_t at);
void putLe32(Bytes& b, std::size_t at, std::uint32_t v);
void putLe16(Bytes& b, std::size_t at, std::uint16_t v);
void putBe32(Bytes& b, std::size_t at, std::uint32_t v);
void putBe16(Bytes& b, std::size_t at, std::uint16_t v);

// A fresh folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A second process for the lock tests. The body runs in a forked child and must open its own files
// there: descriptors inherited across fork share their locks with the parent. Parent and child step
// each other through one-byte messages; the body's return value is the child's exit code.
class ChildProcess {
public:
    class Channel {
    public:
        Channel(int in, int out) : m_in(in), m_out(out) {}
        void send(char c);
        // The next byte from the other side; 0 when it has gone.
        [[nodiscard]] char receive();

    private:
        int m_in;
        int m_out;
    };

    explicit ChildProcess(const std::function<int(Channel&)>& body);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] Channel& channel() { return m_channel; }
    // Waits for the child; its exit code (128 + signal when it was killed).
    int wait();

private:
    int m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    Channel m_channel{-1, -1};
};

// A clock that moves only when slept on or advanced; onSleep runs at each pause (another
// workstation at work meanwhile).
class FakeClock final : public KTClock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override { return m_now; }
    void sleepFor(std::chrono::milliseconds pause) override
    {
        m_now += pause;
        ++m_sleeps;
        if (onSleep)
            onSleep();
    }
    std::function<void()> onSleep;
    void advance(std::chrono::milliseconds by) { m_now += by; }
    [[nodiscard]] int sleeps() const { return m_sleeps; }

private:
    std::chrono::steady_clock::time_point m_now{};
    int m_sleeps = 0;
};

} // namespace xbtest

namespace xbtest {

// The table most tests start from: NOME C(20), NUM N(6), IMPORTO N(10,2), DATA D, NOTE M and two
// records, the first with a memo.
[[nodiscard]] TableDef sampleTable();
// A table of `count` one-character fields and no records.
[[nodiscard]] TableDef manyFields(int count);
// The text of the EOrvanto `action` raises; empty when it succeeds.
[[nodiscard]] std::string failureOf(const std::function<void()>& action);

} // namespace xbtest

namespace xbtest {

// Writes <base>.CDX with `mark` in the writer-mark byte 20 and `freeList` in bytes 4-7, and one empty
// tag NOME; the lock protocol reads nothing else.
void writeIndexFile(const std::filesystem::path& base, unsigned char mark, std::uint32_t freeList);

} // namespace xbtest
