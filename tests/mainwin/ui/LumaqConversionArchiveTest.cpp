// The conversion of old Lumaq links against a real archive through the program's own case-file
// link: documents filed with the archive's office, links written back, dates verified.

#include "LumaqLinkConversion.h"

#include "BXLibFolders.h"
#include "DocLinkID.h"
#include "FormDlLumaqEditDoc.h"
#include "KTTable.h"
#include "LumaqArchive.h"
#include "LumaqLib.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "ScopedClock.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The archive "AB12CD34" of this computer with one case and one office, "001"; messages linked to
// it the old way, and one linked to an archive of another computer.
class LumaqConversionArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        orv::test::writeFile(home.etc() / "machine.ini",
                             "[PathMap]\r\nC:\\Lumaq=" + (home.root() / "lumaq").string() + "\r\n");
        studio.cases = {{"P1", "12", "", "2024", "Rossi contro Bianchi", "001"}};
        studio.studi = {{"001", "Studio Alfa", ""}};
        studio.counters = {{"ADCM", 42}};
        studio.write();
        orv::test::writeFile(GetUserDataFolder() / "LQStart.INI",
                             std::string("[DBPaths]\r\nStudio=") + orv::test::lumaqArchivePath + "\r\n");
        RefreshArchiviList();
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgTo, MsgSubject, DTRxTx, RecvdSent, LumaqIDDB, "
                "LumaqIDPra) VALUES (7, 2, 'F', '0611', 'Ricorso', '2025-04-07 09:15:00', 'S', 'ab12cd34', 'P1'),"
                " (8, 2, 'S', '333', 'Promemoria', '2024-12-31 23:59:59', 'S', 'AB12CD34', 'P1'),"
                " (9, 2, 'P', 'anna@cliente.it', 'Offerta', '2025-03-05 10:20:30', 'R', 'ALTROPC1', 'P1')");
    }
    void TearDown() override
    {
        DisconnectDatabase(SharedMySQLClientSlot());
        RefreshArchiviList();
    }

    [[nodiscard]] std::string column(int id, const char* name)
    {
        return db.scalar(std::string("SELECT ") + name + " FROM Messaggi WHERE ID = " + std::to_string(id));
    }
    [[nodiscard]] std::string documentField(std::int32_t n, const char* field) const
    {
        TKTDatabase kt;
        TKTTable* t = KTOpen(&kt, studio.table("DOCUMENT").string(), true);
        KTGo(t, n);
        return KTFieldStrTrim(t, field);
    }

    orv::test::TempHome home;
    orv::test::ScopedClock clock{orv::test::lumaqTestNow};
    orv::test::TestDatabase db;
    orv::test::LumaqArchive studio{home.root() / "lumaq" / "Studio"};
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(LumaqConversionArchive, OldLinksBecomeDocumentsOfTheirCaseThenTheyAreVerified)
{
    using namespace orv::mainwin;
    const TLumaqConversion r = ConvertLumaqLinks(SharedMySQLClient(), lumaqCaseFileLinkService(), "4711");
    EXPECT_FALSE(r.Failed()) << r.Error;
    EXPECT_FALSE(r.Verification);
    EXPECT_EQ(r.Count, 3u);
    // The archive is found whatever the case of the id; the link keeps the message's own.
    EXPECT_EQ(column(7, "LumaqIDLQ"), JoinDocLinkID("ab12cd34", orv::test::lumaqId(43)));
    EXPECT_EQ(column(8, "LumaqIDLQ"), JoinDocLinkID("AB12CD34", orv::test::lumaqId(44)));
    // An archive this computer does not have is passed over.
    EXPECT_EQ(column(9, "LumaqIDLQ"), "");
    EXPECT_EQ(documentField(1, "DCMSTUDIO"), "001");
    EXPECT_EQ(documentField(1, "DCMFOLDER"), "\\Fax\\2025");
    EXPECT_EQ(documentField(1, "DCMIDPRA"), "P1");
    EXPECT_EQ(documentField(2, "DCMFOLDER"), "\\SMS\\2024");
    EXPECT_TRUE(std::filesystem::is_directory(studio.docFolder() / "SMS" / "2024"));

    // The message of the other computer's archive keeps the run a conversion: nothing more is done.
    const TLumaqConversion again = ConvertLumaqLinks(SharedMySQLClient(), lumaqCaseFileLinkService(), "4711");
    EXPECT_FALSE(again.Verification);
    EXPECT_EQ(again.Count, 1u);

    // Without it the linked documents are verified: each gets its message's date again.
    db.exec("DELETE FROM Messaggi WHERE ID = 9; UPDATE Messaggi SET DTRxTx = '2025-05-06 07:00:00' WHERE ID = 7");
    const TLumaqConversion verified = ConvertLumaqLinks(SharedMySQLClient(), lumaqCaseFileLinkService(), "4711");
    EXPECT_TRUE(verified.Verification);
    EXPECT_FALSE(verified.Failed()) << verified.Error;
    EXPECT_EQ(verified.Count, 2u);
    EXPECT_EQ(documentField(1, "DCMDATACR"), "20250506");
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
}

} // namespace
