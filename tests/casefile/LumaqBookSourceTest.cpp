/*
 * Opens an external address book whose descriptor points at a Lumaq data folder, then checks the
 * records it serves and the message shown when the folder holds no archive. The fixture writes a
 * path map and an archive into a temporary home, so that C:\Lumaq leads to real files there. A
 * test calls open with a database path and works on the one entry of the list through its
 * connection: first a query, then a record number, then field values.
 */
#include "LumaqBookSource.h"

#include "ExtRubriche.h"
#include "LocalSettings.h"
#include "LumaqArchive.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace {

using orv::test::LumaqArchive;
using orv::test::MessageBoxRecorder;
using orv::test::TempHome;
using orv::test::writeFile;

// A descriptor book over the persons of a Lumaq data folder, reached through the machine's path map.
class LumaqExtBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(home.etc() / "machine.ini", "[PathMap]\r\nC:\\Lumaq=" + (home.root() / "lumaq").string() + "\r\n");
        archive.persons = {{"A001", "Rossi Mario"}, {"A002", "Bianchi Anna"}, {"A003", "Verdi Luca"}};
        archive.write();
        RegisterLumaqExtRub();
    }
    void TearDown() override { SetExtRubXBaseFactory(nullptr); }

    bool open(const std::string& dbPath)
    {
        writeFile(GetAppDataFolder() / "lumaq.rub",
                  "[ParametriGenerali]\r\nNomeRubrica=Clienti dello studio\r\nProviderADO=Brennix Software Tilvaro\r\n"
                  "DBPath=" + dbPath + "\r\n[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\n"
                  "NomeTag=ANANOME\r\nCampoIDMaster=ANAID\r\n");
        list.clear();
        list.emplace_back().FileName = GetAppDataFolder() / "lumaq.rub";
        return OpenExtRub(0, list, nullptr);
    }

    TempHome home;
    // Must stay below home, because members are built in order of declaration and this path is
    // taken from home.
    LumaqArchive archive{home.root() / "lumaq" / "Studio"};
    MessageBoxRecorder boxes;
    TArExtRub list;
};

TEST_F(LumaqExtBook, DescriptorOverTheArchiveOpensAndReadsItsPersons)
{
    ASSERT_TRUE(open("C:\\Lumaq\\Studio\\Dati")) << ::testing::PrintToString(boxes.textsUtf8());
    TExtRubEle& e = list.front();
    EXPECT_EQ(e.Tipo, ExtRubTipo::XBase);
    ASSERT_NE(e.XBase(), nullptr);
    ExtRubXBaseConn& conn = *e.XBase();
    conn.RunQuery("", "", {});
    ASSERT_EQ(conn.RecordCount(), 3);
    std::vector<std::string> names;
    // Record numbers start at 1. The names come back sorted by name, so A002 precedes A001
    // although it is stored second.
    for (int n = 1; n <= conn.RecordCount(); ++n) {
        conn.GotoRecord(n);
        names.push_back(conn.FieldValue(0, "ANANOME"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bianchi Anna", "Rossi Mario", "Verdi Luca"}));
    conn.RunQuery("", "ROSSI", {"ANANOME"});
    ASSERT_EQ(conn.RecordCount(), 1);
    conn.GotoRecord(1);
    EXPECT_EQ(conn.FieldValue(0, "ANAID"), "A001");
    EXPECT_THROW((void)conn.FieldValue(5, "ANANOME"), EOrvanto);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(LumaqExtBook, FolderWithoutArchiveIsTheConnectionError)
{
    // This path stops one level above Dati, where the tables are.
    EXPECT_FALSE(open("C:\\Lumaq\\Studio"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(),
              "Rubrica esterna \"Clienti dello studio\":\r\n"
              "Cartella archivi \"C:\\Lumaq\\Studio\\\" di Lumaq non valida.");
    EXPECT_EQ(list.front().Conn, nullptr);
}

} // namespace
