// The pieces beneath the message model: header lists, address lists, temporary files of parts,
// media-type extensions and the memory stream.
#include "BXMemoryStream.h"
#include "EmailAddress.h"
#include "HeaderList.h"
#include "IdMessage.h"
#include "MimeFiles.h"
#include "Paths.h"
#include "TempHome.h"
#include "Win1252.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>

using namespace orv::mime;
namespace fs = std::filesystem;

namespace {

// ---- header list

TEST(HeaderList, NamesIgnoreCaseAndDuplicatesStay)
{
    TIdHeaderList h;
    // Two spellings of one name, a subject folded with a space and then a tab, a header with no
    // value, and an empty line that ends the headers. That makes four entries, since continuation
    // lines join the one before.
    h.AddText("Received: uno\r\nreceived: due\r\nSubject: Fattura\r\n di marzo\r\n\t2024\r\nX-Vuoto:\r\n\r\nCorpo: no");
    ASSERT_EQ(h.Count(), 4u);
    // A lookup by name stops at the first match, so the second duplicate can be reached only by
    // its index.
    EXPECT_EQ(h.Values("RECEIVED"), "uno");
    EXPECT_EQ(h.ValueFromIndex(1), "due");
    // Each fold, whether made with a space or a tab, is joined as one space.
    EXPECT_EQ(h.Values("subject"), "Fattura di marzo 2024");
    EXPECT_TRUE(h.Contains("x-vuoto"));
    EXPECT_FALSE(h.Contains("Corpo"));   // after the empty line: body

    // Setting a value rewrites the first match only, and the line takes the caller's spelling of
    // the name; the later duplicate keeps both its name and its value.
    h.SetValue("RECEIVED", "tre");
    EXPECT_EQ(h[0], "RECEIVED: tre");
    EXPECT_EQ(h[1], "received: due");
    // An empty value removes the header. X-Vuoto, which was read in with no value, still stays in
    // the list and in the text below.
    h.SetValue("Subject", "");
    EXPECT_FALSE(h.Contains("Subject"));
    // A name not found is appended at the end.
    h.SetValue("Nuovo", "x");
    EXPECT_EQ(h.Text(), "RECEIVED: tre\r\nreceived: due\r\nX-Vuoto:\r\nNuovo: x\r\n");
}

TEST(HeaderList, DamagedLinesAreKeptWithoutName)
{
    TIdHeaderList h;
    // It begins with blanks like a continuation line, but there is nothing before it to continue,
    // so it becomes an entry of its own without the blanks.
    h.Add("  orfana");
    h.Add("senza due punti");
    h.Add(": valore senza nome");
    h.Add(std::string(100000, 'x') + ": lunga");
    EXPECT_EQ(h.Count(), 4u);
    EXPECT_EQ(h[0], "orfana");
    EXPECT_EQ(h.Names(1), "");
    // The third line has an empty name before its colon, yet asking for an empty name must not
    // return its value.
    EXPECT_EQ(h.Values(""), "");
    // The very long name is still compared in full and without regard to case.
    EXPECT_EQ(h.Values(std::string(100000, 'X')), "lunga");
}

// ---- address lists

struct AddressCase {
    const char* name;
    std::string text;
    std::string expected;   // items as "name|address;"
};

class AddressList : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressList, IsRead)
{
    TIdEmailAddressList list;
    list.SetEMailAddresses(GetParam().text);
    std::string got;
    // The whole list is flattened into one string, so a wrong count, order or split shows up in a
    // single comparison.
    for (const auto& item : list)
        got += item.Name + "|" + item.Address + ";";
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Headers, AddressList, ::testing::Values(
    AddressCase{"bare", "a@x.it", "|a@x.it;"},
    AddressCase{"name_and_brackets", "Mario Rossi <m@x.it>", "Mario Rossi|m@x.it;"},
    AddressCase{"quoted_name_with_comma", "\"Rossi, Mario\" <m@x.it>, b@x.it", "Rossi, Mario|m@x.it;|b@x.it;"},
    AddressCase{"escaped_quotes", "\"A \\\"B\\\"\" <m@x.it>", "A \"B\"|m@x.it;"},
    AddressCase{"comment_as_name", "m@x.it (Mario Rossi)", "Mario Rossi|m@x.it;"},
    AddressCase{"nested_comment", "m@x.it (Mario (ufficio))", "Mario (ufficio)|m@x.it;"},
    AddressCase{"brackets_only", "<m@x.it>", "|m@x.it;"},
    AddressCase{"source_route", "<@relay.it:m@x.it>", "|m@x.it;"},
    AddressCase{"group", "Ufficio: a@x.it, b@x.it;, c@x.it", "|a@x.it;|b@x.it;|c@x.it;"},
    AddressCase{"empty_group", "undisclosed-recipients:;", ""},
    AddressCase{"encoded_words_stay_encoded", "=?UTF-8?Q?A=2C_B?= <a@x.it>", "=?UTF-8?Q?A=2C_B?=|a@x.it;"},
    AddressCase{"empty", "", ""},
    AddressCase{"only_commas", " , ,, ", ""},
    AddressCase{"unterminated_quote", "\"Rossi, <m@x.it>, b@x.it", "|Rossi, <m@x.it>, b@x.it;"},
    AddressCase{"unterminated_bracket", "Mario <m@x.it", "Mario|m@x.it;"},
    AddressCase{"unterminated_comment", "m@x.it (Mario, b@x.it", "Mario, b@x.it|m@x.it;"},
    AddressCase{"stray_closing", "a@x.it>), b@x.it", "|a@x.it>);|b@x.it;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressItem, TakesTheFirstAddress)
{
    TIdEmailAddressItem item{"x", "y"};
    // Only the first address is kept; the second is dropped without an error.
    item.SetText("Segreteria <seg@x.it>, altro@x.it");
    EXPECT_EQ(item.Text(), "Segreteria <seg@x.it>");
    // Empty text must clear both fields, not leave the previous name or address in place.
    item.SetText("");
    EXPECT_EQ(item, TIdEmailAddressItem{});
}

// ---- temporary files of parts

class TempFiles : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the fixed generator is gone by the time the
    // temporary home is.
    ~TempFiles() override { SetMimeRandomForTests({}); }

    static fs::path path(const AnsiString& ansi) { return fs::path(orv::text::win1252ToUtf8(ansi)); }

    orv::test::TempHome home;
};

TEST_F(TempFiles, ATakenNameMovesToTheNumberedOnes)
{
    // A constant draw forces every name in this test to start from OV_T1073741823.
    SetMimeRandomForTests([] { return 0.5; });
    const fs::path folder = orv::paths::privateTempFolder();
    const fs::path first = path(NewTempFileForPart("image/gif", ""));
    EXPECT_EQ(first, folder / "OV_T1073741823.gif");
    EXPECT_EQ(path(NewTempFileForPart("image/png", "foto.gif")), folder / "OV_T1073741823(2).gif");
    // A link planted under the next name is never followed.
    fs::create_symlink(home.root() / "bersaglio", folder / "OV_T1073741823(3).gif");
    // The folder part of dir/foto.gif is ignored: only the extension is used, and the file still
    // lands in the private folder.
    EXPECT_EQ(path(NewTempFileForPart("", "dir/foto.gif")), folder / "OV_T1073741823(4).gif");
    EXPECT_FALSE(fs::exists(home.root() / "bersaglio"));

    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(first), 0u);
}

TEST_F(TempFiles, WithoutExtensionAUniqueTmpFile)
{
    const fs::path folder = orv::paths::privateTempFolder();
    for (const char* name : {"", "senza estensione", "strano.g\x01if", "lunga.abcdefghijklmnopq", "punto."}) {
        const fs::path file = path(NewTempFileForPart("image/image", name));
        EXPECT_EQ(file.parent_path(), folder) << name;
        const std::string leaf = file.filename().string();
        EXPECT_EQ(leaf.substr(0, 4), "OV_T") << name;
        // Four characters of prefix, eight that vary and four of ".tmp" make 16, which is why the
        // extension is read from position 12 below.
        EXPECT_EQ(leaf.size(), 4u + 8u + 4u) << name;
        EXPECT_EQ(leaf.substr(12), ".tmp") << name;
        EXPECT_TRUE(fs::is_regular_file(file));
    }
    const fs::path other = path(NewTempFileForPart("application/pdf", "x.\xE8"));
    EXPECT_EQ(other.extension(), ".pdf");
}

TEST_F(TempFiles, NewTempFileNameInAFolderAndItsFailure)
{
    const fs::path folder = home.root() / "cartella";
    fs::create_directories(folder);
    const fs::path file = path(NewTempFileName(orv::text::utf8ToWin1252(folder.string())));
    EXPECT_EQ(file.parent_path(), folder);
    EXPECT_TRUE(fs::exists(file));

    // A missing folder is reported by an exception naming the problem, and the call must not
    // create the folder to get round it.
    try {
        (void)NewTempFileName(orv::text::utf8ToWin1252((home.root() / "manca").string()));
        FAIL() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_NE(std::string(e.what()).find("Impossibile creare un file temporaneo nella cartella"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(home.root() / "manca"));

    SetMimeRandomForTests([] { return 0.25; });
    (void)NewTempFileName(orv::text::utf8ToWin1252(folder.string()));
    // The constant draw offers only the name already taken, so the retries have to end in an
    // error.
    EXPECT_THROW((void)NewTempFileName(orv::text::utf8ToWin1252(folder.string())), EOrvanto);
}

TEST_F(TempFiles, AnOwnedStoredFileGoesWithItsPart)
{
    const AnsiString owned = NewTempFileForPart("image/gif", "");
    const AnsiString kept = NewTempFileForPart("image/gif", "");
    {
        TIdMessage msg;
        msg.Parts.AddAttachment("", owned).OwnsStoredFile = true;
        msg.Parts.AddAttachment("", kept);
        // Clear deletes the file of the part marked as owner; the part without the mark goes while
        // its file stays.
        msg.Clear();
        EXPECT_FALSE(fs::exists(path(owned)));
        msg.Parts.AddAttachment("", kept).OwnsStoredFile = true;
    }
    EXPECT_FALSE(fs::exists(path(kept)));
}

// ---- media types

struct ExtCase {
    // It becomes the last part of the test's name, where gtest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* contentType;
    const char* ext;
};

class MimeExt : public ::testing::TestWithParam<ExtCase> {};

TEST_P(MimeExt, FromTheDatabase)
{
    EXPECT_EQ(MimeTypeToExt(GetParam().contentType), GetParam().ext);
}

// Case, outer blanks and parameters do not matter: " IMAGE/GIF ; name=\"a.x\"" is looked up as
// image/gif, and the a.x in the parameter has no say. Unknown or malformed types give an empty
// extension, not an error.
INSTANTIATE_TEST_SUITE_P(Types, MimeExt, ::testing::Values(
    ExtCase{"pdf", "application/pdf", ".pdf"},
    ExtCase{"parameters_and_case", " IMAGE/GIF ; name=\"a.x\"", ".gif"},
    ExtCase{"text", "text/plain", ".txt"},
    ExtCase{"image_image", "Image/Image", ""},
    ExtCase{"blank", "  ", ""},
    ExtCase{"unknown", "application/x-orvanto-sconosciuto", ""},
    ExtCase{"garbage", "\x01\xFF;", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MimeType, OfAFileName)
{
    EXPECT_EQ(FileNameToMimeType("fattura.PDF"), "application/pdf");
    EXPECT_EQ(FileNameToMimeType("foto.gif"), "image/gif");
    // An unknown extension and an empty name both fall back to the general binary type, so callers
    // get a usable type either way.
    EXPECT_EQ(FileNameToMimeType("dati.orvanto-sconosciuto"), "application/octet-stream");
    EXPECT_EQ(FileNameToMimeType(""), "application/octet-stream");
}

// ---- memory stream

TEST(MemoryStream, GrowsInSteps)
{
    TBXMemoryStream s;
    s.Write("a");
    EXPECT_EQ(s.Capacity(), 65536u);
    // Capacity grows in steps of 65536: one byte already takes a full step, and 1 + 65536 = 65537
    // bytes need a second one, 131072.
    s.Write(std::string(65536, 'b'));
    EXPECT_EQ(s.Size(), 65537u);
    EXPECT_EQ(s.Capacity(), 131072u);
    // Writing leaves the position at the end, so it must be moved back before reading.
    s.SetPosition(0);
    char buf[4] = {};
    EXPECT_EQ(s.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "ab");
    // The position was 2 after the read; shrinking to one byte pulls it back to 1, the new end,
    // where a read returns 0 bytes.
    s.SetSize(1);
    EXPECT_EQ(s.Bytes(), "a");
    EXPECT_EQ(s.Position(), 1u);
    EXPECT_EQ(s.Read(buf, 4), 0u);
    s.Clear();
    EXPECT_EQ(s.Capacity(), 0u);
    EXPECT_EQ(s.Bytes(), "");
}

TEST(MemoryStream, OutOfMemoryKeepsTheData)
{
    TBXMemoryStream s;
    s.Write("dati");
    try {
        s.SetSize(SIZE_MAX / 2);
        FAIL() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), "Out of memory while expanding memory stream");
    }
    // Rounding this size up to a multiple of 65536 does not fit in size_t; a wrapped, small
    // capacity would pass without an error. Neither failure may touch the bytes already stored.
    EXPECT_THROW(s.SetSize(SIZE_MAX), EStreamError);
    EXPECT_EQ(s.Bytes(), "dati");
}

TEST(MemoryStream, FileRoundTrip)
{
    orv::test::TempHome home;
    TBXMemoryStream s;
    // The length is given because the data starts with a zero byte. With 0xFF and a line ending
    // too, any text conversion on the way to disk would change it.
    s.Write(std::string("\0\xFF\r\n", 4));
    s.SaveToFile(home.root() / "dati.bin");
    TBXMemoryStream t;
    // Longer than the four bytes loaded next, so old content left behind after the load would be
    // seen.
    t.Write("vecchio contenuto");
    t.LoadFromFile(home.root() / "dati.bin");
    EXPECT_EQ(t.Bytes(), std::string("\0\xFF\r\n", 4));
    EXPECT_EQ(t.Position(), 0u);
    EXPECT_THROW(t.LoadFromFile(home.root() / "manca.bin"), EOrvanto);
}

} // namespace
