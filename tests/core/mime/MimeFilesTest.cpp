// Temporary files of parts and media-type extensions.

#include "MimeFiles.h"

#include "IdMessage.h"
#include "Paths.h"
#include "TempHome.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace orv::mime;
namespace fs = std::filesystem;

namespace {

class TempFiles : public ::testing::Test {
protected:
    // The generator set by SetMimeRandomForTests outlives a test, so an empty function is put back
    // here; a fixed 0.5 left behind would make later tests collide on one name.
    ~TempFiles() override { SetMimeRandomForTests({}); }

    // The functions under test return names in Windows-1252, while the file system calls take
    // UTF-8, so each name is converted before it is compared or opened.
    static fs::path path(const AnsiString& ansi) { return fs::path(orv::text::win1252ToUtf8(ansi)); }

    orv::test::TempHome home;
};

TEST_F(TempFiles, ATakenNameMovesToTheNumberedOnes)
{
    // With the draw fixed, every call starts from the same number, 1073741823, and the collisions
    // below are certain instead of rare.
    SetMimeRandomForTests([] { return 0.5; });
    const fs::path folder = orv::paths::privateTempFolder();
    const fs::path first = path(NewTempFileForPart("image/gif", ""));
    EXPECT_EQ(first, folder / "OV_T1073741823.gif");
    // The extension of the file name wins over the media type: image/png with foto.gif gives .gif,
    // which is what makes it collide with the first file.
    EXPECT_EQ(path(NewTempFileForPart("image/png", "foto.gif")), folder / "OV_T1073741823(2).gif");
    // A link planted under the next name is never followed.
    fs::create_symlink(home.root() / "bersaglio", folder / "OV_T1073741823(3).gif");
    // Name (3) is taken by a link whose target does not exist. A plain existence check follows the
    // link and would call the name free, so the call must skip to (4) and leave the target
    // uncreated.
    EXPECT_EQ(path(NewTempFileForPart("", "dir/foto.gif")), folder / "OV_T1073741823(4).gif");
    EXPECT_FALSE(fs::exists(home.root() / "bersaglio"));

    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(first), 0u);
}

TEST_F(TempFiles, WithoutExtensionAUniqueTmpFile)
{
    const fs::path folder = orv::paths::privateTempFolder();
    // No usable extension comes from these names: none at all, no dot, a control character, 17
    // letters, a bare dot. As image/image has none either, the .tmp form is used.
    for (const char* name : {"", "senza estensione", "strano.g\x01if", "lunga.abcdefghijklmnopq", "punto."}) {
        const fs::path file = path(NewTempFileForPart("image/image", name));
        EXPECT_EQ(file.parent_path(), folder) << name;
        const std::string leaf = file.filename().string();
        EXPECT_EQ(leaf.substr(0, 4), "OV_T") << name;
        EXPECT_EQ(leaf.size(), 4u + 8u + 4u) << name;
        EXPECT_EQ(leaf.substr(12), ".tmp") << name;
        EXPECT_TRUE(fs::is_regular_file(file));
    }
    // The accented extension is refused, but this media type has one of its own, so it takes over
    // before the .tmp form is reached.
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

    try {
        (void)NewTempFileName(orv::text::utf8ToWin1252((home.root() / "manca").string()));
        FAIL() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_NE(std::string(e.what()).find("Impossibile creare un file temporaneo nella cartella"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(home.root() / "manca"));

    // Every draw now yields the same name. The first call takes it, and the second must give up
    // with an error, neither looping forever nor returning a file already in use.
    SetMimeRandomForTests([] { return 0.25; });
    (void)NewTempFileName(orv::text::utf8ToWin1252(folder.string()));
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
        msg.Clear();
        EXPECT_FALSE(fs::exists(path(owned)));
        // Attached again, this time as owned: the destructor of msg at the closing brace must
        // delete it, as Clear did for the other file.
        msg.Parts.AddAttachment("", kept).OwnsStoredFile = true;
    }
    EXPECT_FALSE(fs::exists(path(kept)));
}

// ---- media types

struct ExtCase {
    const char* name;
    const char* contentType;
    const char* ext;
};

class MimeExt : public ::testing::TestWithParam<ExtCase> {};

TEST_P(MimeExt, FromTheDatabase)
{
    EXPECT_EQ(MimeTypeToExt(GetParam().contentType), GetParam().ext);
}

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
    EXPECT_EQ(FileNameToMimeType("dati.orvanto-sconosciuto"), "application/octet-stream");
    EXPECT_EQ(FileNameToMimeType(""), "application/octet-stream");
}

} // namespace
