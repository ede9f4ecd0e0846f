#include "LumaqLinkConversion.h"

#include "CaseFileLinkDouble.h"
#include "DataLayerFixture.h"

#include <string>
#include <vector>

namespace {

using namespace orv::mainwin;
using orv::test::CaseFileLinkDouble;

// Two archives of this computer: "ARCHA" (one office, "S01") and "ARCHB" (two offices). Their
// documents folders are the ones the archive list gives, not the archive folder + "Documenti".
class LumaqConversion : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        link.archives = {{"/srv/lq/a", "/srv/docs/a", "ARCHA"}, {"/srv/lq/b/", "/srv/docs/b", "ARCHB"}};
        link.offices["/srv/lq/a\\Dati\\"] = {"S01"};
        link.offices["/srv/lq/b/Dati\\"] = {"S01", "S02"};
    }

    // Message `id` in folder `folder`, linked to case `pra` of archive `iddb`, with document link `lq`.
    void addLinked(int id, int folder, const std::string& iddb, const std::string& lq = "",
                   const std::string& tipo = "P")
    {
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, DTRxTx, MsgTo, MsgSubject, RecvdSent, LumaqIDDB,"
                " LumaqIDPra, LumaqIDLQ) VALUES (" +
                std::to_string(id) + ", " + std::to_string(folder) + ", '" + tipo +
                "', '2021-03-04 05:06:07', 'anna@cliente.it', 'Oggetto " + std::to_string(id) + "', 'R', '" + iddb +
                "', 'PRA" + std::to_string(id) + "', '" + lq + "')");
    }

    std::vector<std::int32_t> ids(const std::vector<CaseFileLinkDouble::Call>& calls) const
    {
        std::vector<std::int32_t> out;
        for (const auto& c : calls)
            out.push_back(c.msgID);
        return out;
    }

    CaseFileLinkDouble link;
};

TEST(LumaqConversionTexts, StatusAndFailure)
{
    EXPECT_EQ(LumaqConvertStatusText(false, 3, 12), "Conversione messaggio 3 di 12 in corso...");
    EXPECT_EQ(LumaqConvertStatusText(true, 1, 2), "Verifica messaggio 1 di 2 in corso...");
    EXPECT_EQ(LumaqConvertFailedText(3, 5, "Pratica non trovata"), "Messaggio 3 di 5\r\n\r\nPratica non trovata");
}

TEST_F(LumaqConversion, NoArchiveOnThisComputerReadsAndChangesNothing)
{
    link.archives.clear();
    addLinked(1, 2, "ARCHA");
    sent.clear();
    const TLumaqConversion r = ConvertLumaqLinks(conn.get(), link, "0");
    EXPECT_TRUE(r.NoArchives);
    EXPECT_FALSE(r.Failed());
    EXPECT_TRUE(sent.empty()) << sent.front();
    EXPECT_TRUE(link.filed.empty());
    EXPECT_TRUE(link.dated.empty());
}

// Each old link is filed in its case with the caller's window value, the archive's documents folder
// and its only office; an archive of another computer is passed over; the office table is read
// again only when the archive changes; already converted messages are left alone.
TEST_F(LumaqConversion, OldLinksAreFiledArchiveByArchive)
{
    addLinked(1, 2, "archa");
    addLinked(2, 2, "ARCHA", "", "F");
    addLinked(3, 7, "ALTROPC");
    addLinked(4, 2, "ARCHB", "", "S");
    addLinked(5, 2, "ARCHA");
    addLinked(6, 2, "ARCHA", "ARCHA0000000000001");
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, LumaqIDDB) VALUES (7, 2, 'P', 'ARCHA')");
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const TLumaqConversion r =
        ConvertLumaqLinks(conn.get(), link, "4711", [&](bool verification, std::size_t i, std::size_t n) {
            EXPECT_FALSE(verification);
            progress.emplace_back(i, n);
        });
    EXPECT_FALSE(r.Failed());
    EXPECT_FALSE(r.Verification);
    EXPECT_EQ(r.Count, 5u);
    EXPECT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{5, 5}));
    EXPECT_EQ(ids(link.filed), (std::vector<std::int32_t>{1, 2, 4, 5}));
    ASSERT_EQ(link.filed.size(), 4u);
    EXPECT_EQ(link.filed[0].archivePath, "/srv/lq/a");
    EXPECT_EQ(link.filed[0].docFolder, "/srv/docs/a");
    EXPECT_EQ(link.filed[0].parentHwnd, "4711");
    EXPECT_EQ(link.filed[0].studio, "S01");
    EXPECT_EQ(link.filed[2].archivePath, "/srv/lq/b/");
    EXPECT_EQ(link.filed[2].studio, "");
    EXPECT_EQ(link.filed[3].studio, "S01");
    EXPECT_EQ(link.tablesRead,
              (std::vector<AnsiString>{"/srv/lq/a\\Dati\\", "/srv/lq/b/Dati\\", "/srv/lq/a\\Dati\\"}));
    // The message as read: its kind, date, addressee, subject, direction and case.
    const TBFSMsg& fax = link.filed[1].msg;
    EXPECT_EQ(fax.MsgTipo, "F");
    EXPECT_EQ(fax.DTRxTx, "04-03-2021 05:06:07");
    EXPECT_EQ(fax.MsgTo, "anna@cliente.it");
    EXPECT_EQ(fax.MsgSubject, "Oggetto 2");
    EXPECT_EQ(fax.RecvdSent, "R");
    EXPECT_EQ(fax.LumaqIDPra, "PRA2");
}

TEST_F(LumaqConversion, AnArchiveWhoseOfficesCannotBeReadFilesWithoutOffice)
{
    link.offices.clear();
    addLinked(1, 2, "ARCHA");
    const TLumaqConversion r = ConvertLumaqLinks(conn.get(), link, "0");
    EXPECT_FALSE(r.Failed());
    ASSERT_EQ(link.filed.size(), 1u);
    EXPECT_EQ(link.filed[0].studio, "");
}

// The first failure ends the run on that message, with its text and folder.
TEST_F(LumaqConversion, AFailureAtTheThirdOfFiveEndsTheRun)
{
    for (int id = 1; id <= 5; ++id)
        addLinked(id, id == 3 ? 9 : 2, "ARCHA");
    link.failures[3] = "Pratica \"PRA3\" non trovata";
    const TLumaqConversion r = ConvertLumaqLinks(conn.get(), link, "0");
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.FailedAt, 3u);
    EXPECT_EQ(r.Count, 5u);
    EXPECT_EQ(r.FailedMsgID, 3);
    EXPECT_EQ(r.FailedFolder, 9);
    EXPECT_EQ(r.Error, "Pratica \"PRA3\" non trovata");
    EXPECT_EQ(ids(link.filed), (std::vector<std::int32_t>{1, 2, 3}));
}

// Without old links the documents already linked get their message's date; the first failure ends
// that run too.
TEST_F(LumaqConversion, WithoutOldLinksTheLinkedDocumentsAreVerified)
{
    addLinked(1, 2, "ARCHA", "ARCHA0000000000001");
    addLinked(2, 2, "ALTROPC", "ALTROPC00000000002");
    addLinked(3, 4, "ARCHB", "ARCHB0000000000003");
    addLinked(4, 2, "ARCHA", "ARCHA0000000000004");
    link.failures[3] = "Documento non trovato";
    std::vector<bool> kinds;
    const TLumaqConversion r = ConvertLumaqLinks(
        conn.get(), link, "0", [&](bool verification, std::size_t, std::size_t) { kinds.push_back(verification); });
    EXPECT_TRUE(r.Verification);
    EXPECT_EQ(r.Count, 4u);
    EXPECT_EQ(r.FailedAt, 3u);
    EXPECT_EQ(r.FailedFolder, 4);
    EXPECT_EQ(kinds, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(link.filed.empty());
    ASSERT_EQ(ids(link.dated), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(link.dated[0].archivePath, "/srv/lq/a");
    EXPECT_EQ(link.dated[0].msg.LumaqIDLQ, "ARCHA0000000000001");
    EXPECT_EQ(link.dated[1].archivePath, "/srv/lq/b/");
}

TEST_F(LumaqConversion, NothingLinkedVerifiesNothing)
{
    const TLumaqConversion r = ConvertLumaqLinks(conn.get(), link, "0");
    EXPECT_TRUE(r.Verification);
    EXPECT_EQ(r.Count, 0u);
    EXPECT_FALSE(r.Failed());
}

} // namespace
