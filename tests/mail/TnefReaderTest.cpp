#include "TnefReader.h"

#include "CaseName.h"
#include "MissingTool.h"
#include "TnefWriter.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using orv::mail::ReadTnefAttachments;
using orv::test::TnefFile;
using orv::test::TnefWriter;

const std::string pdfBytes = std::string("%PDF-1.4\n") + std::string("\x00\x01\x02\xFF binary", 12) + "\n%%EOF\n";

TEST(TnefReader, GivesTheInnerFileByNameAndBytes)
{
    const auto files = ReadTnefAttachments(TnefWriter().file({"Offerta 2024.pdf", pdfBytes}).bytes());
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1U);
    EXPECT_EQ((*files)[0].name, "Offerta 2024.pdf");
    EXPECT_EQ((*files)[0].data, pdfBytes);
}

TEST(TnefReader, KeepsTheOrderOfSeveralFiles)
{
    const auto files = ReadTnefAttachments(
        TnefWriter().file({"a.txt", "uno"}).file({"b.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n"}).bytes());
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2U);
    EXPECT_EQ((*files)[0].name, "a.txt");
    EXPECT_EQ((*files)[1].name, "b.vcf");
    EXPECT_EQ((*files)[1].data, "BEGIN:VCARD\r\nEND:VCARD\r\n");
}

// What Debian's own TNEF reader extracts from the stream our writer makes: the same name and bytes,
// so the writer follows the format and not only our reader.
TEST(TnefReader, WriterAgreesWithDebiansTnef)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tnef"));
    if (tool.isEmpty())
        ORV_SKIP_WITHOUT_TOOL("tnef");
    QTemporaryDir dir;
    const std::filesystem::path in = std::filesystem::path(dir.path().toStdString()) / "winmail.dat";
    std::ofstream(in, std::ios::binary) << TnefWriter().file({"Offerta.pdf", pdfBytes}).bytes();
    const QString out = dir.path() + QStringLiteral("/out");
    std::filesystem::create_directory(out.toStdString());
    QProcess p;
    p.start(tool, {QStringLiteral("-C"), out, QStringLiteral("-f"), QString::fromStdString(in.string())});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::ifstream f(out.toStdString() + "/Offerta.pdf", std::ios::binary);
    ASSERT_TRUE(f);
    std::ostringstream got;
    got << f.rdbuf();
    EXPECT_EQ(got.str(), pdfBytes);
}

struct TnefNameCase {
    const char* name;
    std::string inner;
    std::string expected;
};
class TnefInnerName : public ::testing::TestWithParam<TnefNameCase> {};

TEST_P(TnefInnerName, IsALastNameWithoutControls)
{
    const auto files = ReadTnefAttachments(TnefWriter().file({GetParam().inner, "x"}).bytes());
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1U);
    EXPECT_EQ((*files)[0].name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, TnefInnerName, ::testing::Values(
    TnefNameCase{"plain", "nota.txt", "nota.txt"},
    TnefNameCase{"slash_path", "../../etc/passwd", "passwd"},
    TnefNameCase{"backslash_path", "C:\\dati\\x.doc", "x.doc"},
    TnefNameCase{"control_characters", std::string("a\x01\x1F\nb.txt"), "ab.txt"},
    TnefNameCase{"dots_only", "..", ".."},   // the temporary file's name is made safe where it is made
    TnefNameCase{"nul_inside", std::string("vero.txt\0falso.exe", 18), "vero.txt"}),
    orv::test::caseName);

TEST(TnefReader, AFileWithoutNameKeepsItsBytes)
{
    const auto files = ReadTnefAttachments(TnefWriter().file({"", "dati"}).bytes());
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1U);
    EXPECT_EQ((*files)[0].name, "");
    EXPECT_EQ((*files)[0].data, "dati");
}

TEST(TnefReader, TooManyFilesAreRefused)
{
    TnefWriter w;
    for (std::size_t i = 0; i <= orv::mail::MaxTnefAttachments; ++i)
        w.file({"f.txt", "x"});
    EXPECT_FALSE(ReadTnefAttachments(w.bytes()));
}

struct TnefDamageCase {
    const char* name;
    std::string bytes;
};
class TnefDamaged : public ::testing::TestWithParam<TnefDamageCase> {};

// Damaged streams never crash: they are refused, or give what could be read.
TEST_P(TnefDamaged, IsRefusedOrReadSafely)
{
    const auto files = ReadTnefAttachments(GetParam().bytes);
    if (!files)
        return;
    for (const auto& f : *files)
        EXPECT_LE(f.data.size(), GetParam().bytes.size());
}

std::string truncatedTnef(std::size_t cut)
{
    const std::string full = TnefWriter().file({"a.pdf", pdfBytes}).bytes();
    return full.substr(0, full.size() - cut);
}

INSTANTIATE_TEST_SUITE_P(Streams, TnefDamaged, ::testing::Values(
    TnefDamageCase{"empty", ""},
    TnefDamageCase{"not_tnef", "Questo non è un file TNEF"},
    TnefDamageCase{"signature_only", std::string("\x78\x9F\x3E\x22", 4)},
    TnefDamageCase{"truncated_checksum", truncatedTnef(1)},
    TnefDamageCase{"truncated_data", truncatedTnef(8)},
    TnefDamageCase{"huge_declared_length",
                   TnefWriter().attribute(2, 0x00069002, std::string(14, '\0')).raw(2, 0x0006800F, 0x7FFFFFF0U, "abc").bytes()},
    TnefDamageCase{"wrong_checksum", [] {
                       std::string s = TnefWriter().file({"a.txt", "abc"}).bytes();
                       s.back() = '\x7F';
                       return s;
                   }()},
    TnefDamageCase{"data_before_any_attachment", TnefWriter().attribute(2, 0x0006800F, "senza allegato").bytes()}),
    orv::test::caseName);

} // namespace
