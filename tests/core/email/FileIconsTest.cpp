#include "FileIcons.h"

#include "TempHome.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using orv::test::writeFile;

// A small icon theme of our own in a temporary folder, so that the icons found do not depend on
// the desktop the tests run on. The previous theme comes back afterwards.
class FileIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldPaths = QIcon::themeSearchPaths();
        m_oldTheme = QIcon::themeName();
        useTheme({"text-x-generic", "application-x-executable", "application-pdf", "image-png"});
        fixed = InitFileIconList(list);
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(m_oldPaths);
        QIcon::setThemeName(m_oldTheme);
    }

    // A theme of its own name holding exactly these icons.
    void useTheme(const std::vector<std::string>& icons)
    {
        const std::string name = "orvtest" + std::to_string(++m_themes);
        const fs::path folder = home.root() / "icons" / name;
        writeFile(folder / "index.theme", "[Icon Theme]\nName=" + name +
                                              "\nDirectories=32x32/mimetypes\n\n[32x32/mimetypes]\nSize=32\nType=Fixed\n");
        fs::create_directories(folder / "32x32/mimetypes");
        for (const auto& icon : icons) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::darkBlue);
            ASSERT_TRUE(image.save(QString::fromStdString((folder / "32x32/mimetypes" / (icon + ".png")).string())));
        }
        QIcon::setThemeSearchPaths({QString::fromStdString((home.root() / "icons").string())});
        QIcon::setThemeName(QString::fromStdString(name));
    }

    // A file in the temporary home, as a Windows-1252 name.
    AnsiString existing(const std::string& name, const std::string& bytes)
    {
        writeFile(home.root() / name, bytes);
        return (home.root() / name).string();
    }

    orv::test::TempHome home;
    TImageList list;
    TVLArrayString cache;
    int fixed = 0;

private:
    QStringList m_oldPaths;
    QString m_oldTheme;
    int m_themes = 0;
};

TEST_F(FileIcons, FixedIconsComeFromTheThemeOrAreDrawn)
{
    EXPECT_EQ(fixed, 2);
    EXPECT_EQ(list.count(), 2);
    EXPECT_FALSE(list.icon(DocumentIconIndex).pixmap(32).isNull());

    useTheme({});
    EXPECT_EQ(InitFileIconList(list), 2);
    EXPECT_FALSE(list.icon(DocumentIconIndex).pixmap(32).isNull());
    EXPECT_FALSE(list.icon(ProgramIconIndex).pixmap(16).isNull());
    EXPECT_TRUE(list.icon(2).isNull());
}

struct OneFileCase {
    const char* name;
    const char* fileName;  // a name that does not exist on disk
    int expected;          // index; 2 = the first cached icon
    std::size_t cached;
};
class FileIconsOneFile : public FileIcons, public ::testing::WithParamInterface<OneFileCase> {};

TEST_P(FileIconsOneFile, GivesTheIndexAndCachesOnlyFoundIcons)
{
    const OneFileCase& c = GetParam();
    EXPECT_EQ(GetFileIconIndex(c.fileName, list, cache, fixed), c.expected);
    EXPECT_EQ(cache.size(), c.cached);
    EXPECT_EQ(list.count(), fixed + static_cast<int>(c.cached));
}

INSTANTIATE_TEST_SUITE_P(Names, FileIconsOneFile, ::testing::Values(
    OneFileCase{"no_extension", "/nessuna/cartella/LEGGIMI", 0, 0},
    OneFileCase{"dot_in_folder_only", "/nessuna/car.tella/LEGGIMI", 0, 0},
    OneFileCase{"missing_program", "/nessuna/cartella/setup.EXE", 1, 0},
    OneFileCase{"missing_icon_file", "/nessuna/cartella/logo.ico", 0, 0},
    OneFileCase{"unknown_extension", "/nessuna/cartella/dati.zqxw", 0, 0},
    OneFileCase{"type_without_theme_icon", "/nessuna/cartella/nota.odt", 0, 0},
    OneFileCase{"known_type", "/nessuna/cartella/Fattura.PDF", 2, 1},
    OneFileCase{"blanks_after_extension", "Fattura.pdf  ", 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileIcons, ExtensionsDifferingInCaseShareOneEntry)
{
    EXPECT_EQ(GetFileIconIndex("Fattura.PDF", list, cache, fixed), 2);
    EXPECT_EQ(GetFileIconIndex(existing("preventivo.pdf", "%PDF-1.4\n"), list, cache, fixed), 2);
    EXPECT_EQ(GetFileIconIndex("foto.png", list, cache, fixed), 3);
    EXPECT_EQ(GetFileIconIndex("ALTRA.Pdf", list, cache, fixed), 2);
    EXPECT_EQ(cache, (TVLArrayString{".pdf", ".png"}));
    EXPECT_EQ(list.count(), 4);
}

TEST_F(FileIcons, AnExistingProgramGetsItsOwnIconEveryTime)
{
    const AnsiString program = existing("setup.exe", "MZ\x90\x00");
    EXPECT_EQ(GetFileIconIndex(program, list, cache, fixed), 2);
    EXPECT_EQ(GetFileIconIndex(program, list, cache, fixed), 3);
    EXPECT_EQ(cache, (TVLArrayString{"*", "*"}));
    // A cache entry of a program never answers for another file.
    EXPECT_EQ(GetFileIconIndex("documento.pdf", list, cache, fixed), 4);
}

TEST_F(FileIcons, AttachmentsUseTheirFileOnDiskElseTheirName)
{
    TAttachListEle stored;
    stored.FileName = "Allegato.PDF";
    EXPECT_EQ(GetAttachIconIndex(stored, list, cache, fixed), 2);

    TAttachListEle fromDisk;
    fromDisk.FileName = "Allegato.pdf";
    fromDisk.SourcePath = "/nessuna/cartella/Allegato";   // the path decides: no extension
    EXPECT_EQ(GetAttachIconIndex(fromDisk, list, cache, fixed), 0);
}

TEST_F(FileIcons, BareExtensionsWithAndWithoutDot)
{
    EXPECT_EQ(GetExtIconIndex("PDF", list), 2);
    EXPECT_EQ(GetExtIconIndex(".png", list), 3);
    EXPECT_EQ(GetExtIconIndex(".zqxw", list), 0);
    EXPECT_EQ(list.count(), 4);
}

} // namespace

namespace {

// The pictures handed out for drawing are the icons' own at the size asked, also for icons added
// later; outside the list and for a null icon there is none.
TEST(ImageListPixmaps, AreTheIconsOwnAtTheSizeAsked)
{
    TImageList list;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    list.add(QIcon(red));
    list.add(QIcon());
    EXPECT_EQ(list.pixmap(0, 16).toImage(), list.icon(0).pixmap(QSize(16, 16)).toImage());
    EXPECT_TRUE(list.pixmap(1, 16).isNull());
    EXPECT_TRUE(list.pixmap(2, 16).isNull());
    EXPECT_TRUE(list.pixmap(-1, 16).isNull());
    EXPECT_EQ(list.pixmap(0, 8).deviceIndependentSize(), QSizeF(8, 8));
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    EXPECT_EQ(list.add(QIcon(blue)), 2);
    EXPECT_EQ(list.pixmap(2, 16).toImage().pixelColor(4, 4), QColor(Qt::blue));
    list.clear();
    EXPECT_TRUE(list.pixmap(0, 16).isNull());
}

} // namespace
