/*
 * Checks how toLocalPath turns a Windows path, given as Windows-1252 bytes, into a path of the
 * local file system. The fixture builds a small tree with mixed-case names under a temporary home
 * and writes the [PathMap] section that ties Windows roots to its folders. Each table row names a
 * path and the place it must reach. Two further tests cover paths that are already local, with and
 * without settings.
 */
#include "WindowsPaths.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

// A mounted copy of a Windows tree whose names came with their own case.
class WindowsPathMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two names that differ only in case need a case-sensitive file system; with both present,
        // a request for sistema.dbf must reach that one and not SISTEMA.DBF.
        writeFile(mount() / "Studio" / "Dati" / "SISTEMA.DBF", "x");
        writeFile(mount() / "Studio" / "Dati" / "sistema.dbf", "y");
        writeFile(mount() / "Studio" / "Documenti" / "Perch\xC3\xA9.tif", "z"); // UTF-8 on disk
        writeFile(other() / "Archivio" / "Dati" / "X.DBF", "x");
        // The second root lies below the first and differs in case and by its closing backslash.
        // The last two targets, one empty and one relative, must map nothing.
        writeFile(home.etc() / "machine.ini",
                  "[PathMap]\r\n"
                  "C:\\Lumaq=" + mount().string() + "\r\n"
                  "c:\\lumaq\\Studio2\\=" + other().string() + "\r\n"
                  "\\\\server\\archivi=" + other().string() + "\r\n"
                  "D:\\Vuoto=\r\n"
                  "E:\\Relativo=relativo\r\n");
    }
    [[nodiscard]] fs::path mount() const { return home.root() / "srv" / "lumaq"; }
    [[nodiscard]] fs::path other() const { return home.root() / "mnt" / "altro"; }

    TempHome home;
};

struct MapCase {
    const char* name;
    const char* windowsPath;          // Windows-1252
    const char* expected;             // below the root of the test, "" when nothing maps
};

class WindowsPathMapCases : public WindowsPathMap, public ::testing::WithParamInterface<MapCase> {};

TEST_P(WindowsPathMapCases, MapsAsConfigured)
{
    const MapCase& c = GetParam();
    const auto local = orv::winpath::toLocalPath(c.windowsPath);
    if (*c.expected == '\0') {
        // The streamed text is evaluated only on failure, when local holds a value, so an empty
        // optional is not dereferenced.
        EXPECT_FALSE(local.has_value()) << local->string();
        return;
    }
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->lexically_normal(), (home.root() / c.expected).lexically_normal());
}

// In longest_root_first both C:\Lumaq and C:\Lumaq\Studio2 match; the longer wins, and
// Archivio\dati is found below mnt/altro as Archivio/Dati.
INSTANTIATE_TEST_SUITE_P(Paths, WindowsPathMapCases, ::testing::Values(
    MapCase{"root_itself", "C:\\Lumaq", "srv/lumaq"},
    MapCase{"names_case_blind", "c:\\LUMAQ\\studio\\dati", "srv/lumaq/Studio/Dati"},
    MapCase{"exact_name_first", "C:\\Lumaq\\Studio\\Dati\\sistema.dbf", "srv/lumaq/Studio/Dati/sistema.dbf"},
    MapCase{"missing_name_as_given", "C:\\Lumaq\\Studio\\Nuova\\doc.TIF", "srv/lumaq/Studio/Nuova/doc.TIF"},
    MapCase{"win1252_name", "C:\\Lumaq\\Studio\\Documenti\\PERCH\xC9.TIF", "srv/lumaq/Studio/Documenti/Perch\xC3\xA9.tif"},
    MapCase{"longest_root_first", "C:\\Lumaq\\Studio2\\Archivio\\dati", "mnt/altro/Archivio/Dati"},
    MapCase{"whole_names_only", "C:\\Lumaq2\\Studio", ""},
    MapCase{"forward_slashes", "C:/Lumaq/Studio/Dati/", "srv/lumaq/Studio/Dati"},
    MapCase{"share", "\\\\SERVER\\Archivi\\archivio", "mnt/altro/Archivio"},
    MapCase{"unmapped_drive", "F:\\Lumaq\\Studio", ""},
    MapCase{"empty_target_ignored", "D:\\Vuoto\\x", ""},
    MapCase{"relative_target_ignored", "E:\\Relativo\\x", ""},
    MapCase{"relative_path", "Studio\\Dati", ""},
    MapCase{"unmapped_share", "\\\\altro\\x", ""},
    MapCase{"drive_relative_root", "\\Lumaq\\Studio", ""},
    MapCase{"empty", "   ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsPathMap, LocalAbsolutePathsStandAsTheyAre)
{
    const auto local = orv::winpath::toLocalPath(mount().string() + "\\studio\\DATI\\");
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(*local, mount() / "Studio" / "Dati");
}

TEST(WindowsPathMapSettings, NoSettingsMapsOnlyLocalPaths)
{
    TempHome home;
    EXPECT_FALSE(orv::winpath::toLocalPath("C:\\Lumaq").has_value());
    EXPECT_EQ(orv::winpath::toLocalPath("/srv/lumaq\\Dati"), fs::path("/srv/lumaq/Dati"));
}

} // namespace
