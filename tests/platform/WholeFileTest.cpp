// The one bounded whole-file reader and the look at a file's head, and what is built on them: the
// machine id, the QString trim and the scoped flag of the platform layer.

#include "MachineId.h"
#include "ScopedFlag.h"
#include "TempHome.h"
#include "TextQt.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using orv::fileio::ReadStatus;
using orv::test::TempHome;
using orv::test::writeFile;

struct WholeFileCase {
    const char* name;
    // Makes what stands at the path; nothing made: no file.
    std::function<void(const std::filesystem::path&)> make;
    std::size_t maxBytes;
    ReadStatus status;
    std::string bytes;
    // What readFileHead gives with the same ceiling; unset: `bytes`.
    std::optional<std::string> head{};
};

class WholeFileRead : public ::testing::TestWithParam<WholeFileCase> {};

TEST_P(WholeFileRead, ReadsWithinTheCeilingOrSaysWhyNot)
{
    const WholeFileCase& c = GetParam();
    TempHome home;
    const auto file = home.root() / "dati.bin";
    if (c.make)
        c.make(file);
    std::string out = "vecchio";
    struct stat info {};
    EXPECT_EQ(orv::fileio::readWholeFile(file, c.maxBytes, out, &info), c.status);
    EXPECT_EQ(out, c.bytes);
    if (c.status == ReadStatus::Read) {
        EXPECT_EQ(static_cast<std::size_t>(info.st_size), c.bytes.size());
    }
    const std::optional<std::string> whole = orv::fileio::readWholeFile(file, c.maxBytes);
    EXPECT_EQ(whole.has_value(), c.status == ReadStatus::Read);
    EXPECT_EQ(orv::fileio::readFileHead(file, c.maxBytes), c.head.value_or(c.bytes));
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    writeFile(file, bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, WholeFileRead, ::testing::Values(
    WholeFileCase{"whole", [](const auto& f) { writeBytes(f, std::string("a\0b\r\n", 5)); }, 5, ReadStatus::Read,
             std::string("a\0b\r\n", 5)},
    WholeFileCase{"empty", [](const auto& f) { writeBytes(f, ""); }, 0, ReadStatus::Read, ""},
    // Larger than several reads of the reader's buffer.
    WholeFileCase{"large", [](const auto& f) { writeBytes(f, std::string(300000, 'x')); }, 300000, ReadStatus::Read,
             std::string(300000, 'x')},
    WholeFileCase{"one_byte_over", [](const auto& f) { writeBytes(f, "123456"); }, 5, ReadStatus::TooLarge, "",
                  "12345"},
    WholeFileCase{"missing", nullptr, 100, ReadStatus::CannotOpen, ""},
    WholeFileCase{"folder", [](const auto& f) { std::filesystem::create_directory(f); }, 100, ReadStatus::NotRegular, ""},
    // A FIFO with no writer would hold a blocking open for ever.
    WholeFileCase{"fifo", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, 100, ReadStatus::NotRegular, ""},
    WholeFileCase{"not_allowed",
             [](const auto& f) {
                 writeBytes(f, "segreto");
                 std::filesystem::permissions(f, std::filesystem::perms::none);
             },
             100, ::geteuid() == 0 ? ReadStatus::Read : ReadStatus::CannotOpen,
             ::geteuid() == 0 ? "segreto" : ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The id as systemd writes it, and the ways it can be wrong; each caller takes its own count.
struct MachineIdCase {
    const char* name;
    std::optional<std::string> content;  // unset: no file
    std::size_t count;
    std::string expected;
};

class MachineIdDigits : public ::testing::TestWithParam<MachineIdCase> {};

TEST_P(MachineIdDigits, LeadingHexadecimalDigitsOrNothing)
{
    const MachineIdCase& c = GetParam();
    TempHome home;
    const auto file = home.root() / "machine-id";
    if (c.content)
        writeFile(file, *c.content);
    EXPECT_EQ(orv::machineid::leadingDigits(file, c.count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Contents, MachineIdDigits, ::testing::Values(
    MachineIdCase{"terminal_code", "3f9a2c7be01d4a8f9c5e6b7a8d9e0f12\n", 8, "3f9a2c7b"},
    MachineIdCase{"case_kept", "ABCDEF01\n", 8, "ABCDEF01"},
    MachineIdCase{"blanks_around", " \t0123abcd9f\r\n", 8, "0123abcd"},
    MachineIdCase{"too_short", "3f9a2c7\n", 8, ""},
    MachineIdCase{"not_hexadecimal", "3f9a-c7be01d4a8f\n", 8, ""},
    MachineIdCase{"rest_not_looked_at", "0123abcdXYZ\n", 8, "0123abcd"},
    MachineIdCase{"uninitialized", "uninitialized\n", 8, ""},
    MachineIdCase{"empty", "", 8, ""},
    MachineIdCase{"missing", std::nullopt, 8, ""},
    MachineIdCase{"larger_than_an_id", std::string(5000, 'a'), 8, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScopedFlag, GivesBackTheOldValueOnEveryWayOut)
{
    bool running = false;
    {
        const orv::ScopedFlag mark(running);
        EXPECT_TRUE(running);
        {
            const orv::ScopedFlag inner(running);  // re-entered: leaving it keeps the outer mark
        }
        EXPECT_TRUE(running);
    }
    EXPECT_FALSE(running);
    try {
        const orv::ScopedFlag mark(running);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(running);
    bool enabled = true;
    {
        const orv::ScopedFlag off(enabled, false);
        EXPECT_FALSE(enabled);
    }
    EXPECT_TRUE(enabled);
}

TEST(QtTextTrim, UsesTheKindsOfTheCoreNotUnicodeSpaces)
{
    using orv::chars::Blanks;
    EXPECT_EQ(orv::text::trimBlanks(QStringLiteral("\x01\t *.txt \r\n")), QStringLiteral("*.txt"));
    // A no-break space and an ideographic space are text, unlike QString::trimmed.
    const QString wide = QString(QChar(0x3000)) + QStringLiteral("a") + QChar(0xA0);
    EXPECT_EQ(orv::text::trimBlanks(wide), wide);
    EXPECT_EQ(orv::text::trimBlanks(QStringLiteral("\t a \t"), Blanks::Spaces), QStringLiteral("\t a \t"));
    EXPECT_EQ(orv::text::trimBlanks(QStringLiteral("   ")), QString());
}

} // namespace
