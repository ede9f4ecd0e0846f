/*
 * Copies folders, messages, shared texts and fax documents from a source installation to a
 * destination and checks what arrives. New rows get new IDs, and three maps from source ID to new
 * ID carry that knowledge from one call to the next. Folders are mapped before the messages that
 * lie in them; texts and faxes are mapped as messages bring them along, which is how shared ones
 * are copied once. References with no counterpart in the destination end up as 0 or, for folders,
 * as the target folder.
 */
#include "ImportMail.h"

#include "FaxAttach.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TwoInstallations.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// In the tests below, src and srcDb are the source, while dst and db are the destination.
class Import : public TwoInstallations {
protected:
    void SetUp() override
    {
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo) VALUES (50, 'Importati', 0, ' ')");
        // New IDs continue from these counters, so the first folder is 101, the first message 201,
        // the first text 301 and the first fax 401. The separate ranges make a mixed-up or
        // uncopied ID show at once.
        db.exec("UPDATE Sistema SET LastID_Cartelle = 100, LastID_Msg = 200, LastID_MsgBlob = 300, LastID_Fax = 400");
    }

    // Successive calls within a test share the same maps, as one import run would. Folder 50
    // receives messages whose own folder isn't in the map.
    [[nodiscard]] std::int32_t importMail(std::int32_t id)
    {
        return ImportMail(src.get(), dst.get(), id, folders, blobs, faxes, 50, srcServer, dstServer);
    }

    // Reads the destination; source rows are queried through srcDb where a test needs them.
    [[nodiscard]] Strings rows(const std::string& sql)
    {
        Strings out;
        for (const auto& v : db.column(sql))
            out.push_back(v.value_or("NULL"));
        return out;
    }

    // Pairs of source ID and destination ID. The maps are empty at the start of each test because
    // the fixture object is new.
    TArConvID folders;
    TArConvID blobs;
    TArConvID faxes;
};

// Document blocks naming `ids`, with names and page counts, as a fax keeps them.
std::string blocksOf(std::initializer_list<std::int32_t> ids)
{
    // File names and page counts depend on the position, not on the ID: the first block is
    // documento 1.pdf with 3 pages, the second documento 2.pdf with 6. Two lists of equal length
    // therefore give blocks that differ in nothing but their IDs.
    TArFaxAttach documents;
    int n = 0;
    for (const std::int32_t id : ids) {
        TFaxAttach d;
        d.IDFax = id;
        d.FileName = "documento " + std::to_string(++n) + ".pdf";
        d.NumPages = n * 3;
        documents.push_back(d);
    }
    return FaxAttachToText(documents);
}

TEST_F(Import, FoldersKeepTheirTreeUnderTheTarget)
{
    // Folder 4 names a parent, 77, that doesn't exist in the source. The name of folder 3 holds a
    // quote and a backslash, which must be escaped again on the way into the destination.
    srcDb.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES "
               "(1, 'Ufficio', 0, 'C', '9'), (2, 'In entrata', 1, 'I', '1'), (3, 'L''archivio \\\\ vecchio', 2, ' ', '9'), "
               "(4, 'Orfana', 77, ' ', '9'), (5, 'Progetti', 0, 'V', 'V')");
    ImportFolders(src.get(), dst.get(), folders, 50);
    // Parents are translated through the map: 3 was under 2, so 103 is under 102. Top-level
    // folders and the orphan are attached to folder 50.
    EXPECT_EQ(rows("SELECT CONCAT(ID, '|', Nome, '|', IDParent, '|', Tipo, '|', Ordine) FROM Cartelle WHERE ID > 100 "
                   "ORDER BY ID"),
              (Strings{"101|Ufficio|50|C|9", "102|In entrata|101|I|1", "103|L'archivio \\ vecchio|102||9",
                       "104|Orfana|50||9", "105|Progetti|50|V|V"}));
    EXPECT_EQ(GetConvID(folders, 3), 103);
    // A source folder that doesn't exist is reported by 0, not by an exception.
    EXPECT_EQ(CopyFolderRow(src.get(), dst.get(), 99, 50, folders), 0);
}

TEST_F(Import, SharedTextIsCopiedOnceThroughBothServers)
{
    srcDb.exec("INSERT INTO Cartelle (ID, Nome) VALUES (1, 'Posta')");
    // Stands in for ImportFolders: messages of source folder 1 go to folder 50.
    folders = {{1, 50}};
    // A text from the size that only the server transfers, shared by two received e-mails.
    srcDb.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (7, '', 'corpo')");
    // Builds a text of exactly BlobSqlLimit bytes by repeating five bytes and cutting the end.
    // With a limit of 12, 12 / 5 + 1 gives 3 repeats, or 15 bytes, cut to 12; the extra repeat
    // covers the remainder of the division. The 0 and 255 bytes would expose a copy that treats
    // the text as a C string or converts its characters.
    srcDb.exec("UPDATE MsgBlob SET Msg = LEFT(REPEAT(CONCAT('ab', CHAR(0), CHAR(255), 'c'), " +
               std::to_string(BlobSqlLimit / 5 + 1) + "), " + std::to_string(BlobSqlLimit) + ") WHERE ID = 7");
    srcDb.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob, ReadOnly, Attachments, IdContattoFrom, JobID) "
               "VALUES (10, 1, 'P', 7, 'S', '         5a.txt\\r\\n', 3, 9), (11, 1, 'P', 7, 'S', '', 0, 0)");

    const std::int32_t first = importMail(10);
    const std::int32_t second = importMail(11);
    EXPECT_EQ(first, 201);
    EXPECT_EQ(second, 202);
    // Both messages point to the one copy, 301. The contact and job numbers of the first become 0,
    // since they name rows of the source.
    EXPECT_EQ(rows("SELECT CONCAT(IDCartella, '|', IDMsgBlob, '|', IdContattoFrom, '|', JobID) FROM Messaggi ORDER BY ID"),
              (Strings{"50|301|0|0", "50|301|0|0"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM MsgBlob"), "1");
    // Comparing digests checks the large text without fetching it from either server.
    EXPECT_EQ(db.scalar("SELECT CONCAT(MD5(Msg), MsgRawBody) FROM MsgBlob WHERE ID = 301"),
              srcDb.scalar("SELECT CONCAT(MD5(Msg), MsgRawBody) FROM MsgBlob WHERE ID = 7"));
    // One download from the source and one upload to the destination for two messages: the second
    // finds text 7 in the map.
    EXPECT_EQ(srcSim.requests("DOWNLOAD_FILE").size(), 1u);
    EXPECT_TRUE(srcSim.requests("UPLOAD_FILE").empty());
    EXPECT_EQ(sim.requests("UPLOAD_FILE").size(), 1u);
    EXPECT_EQ(GetConvID(blobs, 7), 301);
}

TEST_F(Import, FaxDocumentsAreCopiedOnceAndTheBlocksRenamed)
{
    // The destination holds rows of its own under the same IDs as the source's.
    db.exec("INSERT INTO Fax (ID, FaxTIFF) VALUES (30, 'nostro 30'), (31, 'nostro 31'), (32, 'nostro 32')");
    db.exec("INSERT INTO IndirizziFax (ID, Organization, Fax) VALUES (4, 'Sede', '02 1234')");
    // The length of 10 is needed because the literal contains a zero byte; without it the string
    // would end after three characters.
    srcDb.exec(std::string("INSERT INTO Fax (ID, FaxPS, FaxTIFF, RotateTIFFInfo) VALUES (30, NULL, '") +
               EscapeSqlText(std::string("II*\0pagine", 10)) + "', '1 2  '), (31, 'copertina', '', ''), " +
               "(32, 'allegato', '', '')");
    // Message 20 names page image 30, cover 31 and documents 32 and 33, of which 33 doesn't exist.
    // Message 21 shares 30 and 32 with it.
    srcDb.exec("INSERT INTO Messaggi (ID, MsgTipo, IDFax, IDFaxCover, IDAccount, JobStatus, IDMsgBlob, Attachments) "
               "VALUES (20, 'F', 30, 31, 4, 'R', 8, '" + EscapeSqlText(blocksOf({32, 33})) + "'), "
               "(21, 'F', 30, 0, 4, ' ', 0, '" + EscapeSqlText(blocksOf({32})) + "')");

    const std::int32_t first = importMail(20);
    const std::int32_t second = importMail(21);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Three rows arrive for the two messages: 30 becomes 401, 31 becomes 402 and 32 becomes 403.
    // The NULL in FaxPS arrives as an empty value.
    EXPECT_EQ(rows("SELECT CONCAT(ID, '|', IFNULL(HEX(FaxPS), 'NULL'), '|', HEX(FaxTIFF), '|', RotateTIFFInfo, '|') "
                   "FROM Fax WHERE ID > 400 ORDER BY ID"),
              (Strings{"401||49492A00706167696E65|1 2|", "402|636F70657274696E61|||", "403|616C6C656761746F|||"}));
    // A missing cover stays 0, and the job status R isn't carried over.
    EXPECT_EQ(rows("SELECT CONCAT(IDFax, '|', IDFaxCover, '|', IDAccount, '|', IDMsgBlob, '|', JobStatus) FROM Messaggi "
                   "ORDER BY ID"),
              (Strings{"401|402|4|0|", "401|0|4|0|"}));
    // Only the ID of each block changes; the document missing from the source is named 0.
    EXPECT_EQ(db.scalar("SELECT HEX(Attachments) FROM Messaggi WHERE ID = " + std::to_string(first)),
              db.scalar("SELECT HEX('" + EscapeSqlText(blocksOf({403, 0})) + "')"));
    EXPECT_EQ(db.scalar("SELECT HEX(Attachments) FROM Messaggi WHERE ID = " + std::to_string(second)),
              db.scalar("SELECT HEX('" + EscapeSqlText(blocksOf({403})) + "')"));

    DeleteMail(dst.get(), first);
    DeleteMail(dst.get(), second);
    // Deleting the imported messages removes 401 to 403 and spares the destination's own 30 to 32.
    // A message that had kept its source fax IDs would have pointed at those instead.
    EXPECT_EQ(rows("SELECT ID FROM Fax ORDER BY ID"), (Strings{"30", "31", "32"}));
}

struct AccountCase {
    const char* name;
    const char* kind;
    int account;
    // The IDAccount expected in the imported row: the source number if kept, otherwise 0.
    int kept;
};

class ImportAccount : public Import, public ::testing::WithParamInterface<AccountCase> {};

// The destination has fax line 4 and SMS line 5, and no e-mail account.
TEST_P(ImportAccount, StaysOnlyWhenTheDestinationHasIt)
{
    const AccountCase& c = GetParam();
    db.exec("INSERT INTO IndirizziFax (ID, Organization, Fax) VALUES (4, 'Sede', '02 1234'); "
            "INSERT INTO IndirizziSMS (ID, Organization, SMS) VALUES (5, 'Sede', '333 1234')");
    // Folder 12 isn't in the map and the test adds no fax rows, so the expected row has folder 50
    // and fax IDs 0. The attachment field contains a zero byte, which is why it's compared in
    // hexadecimal.
    srcDb.exec(std::string("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, IDFax, IDFaxCover, IDMsgBlob, "
                           "Attachments, MsgSubject) VALUES (9, 12, '") +
               c.kind + "', " + std::to_string(c.account) + ", 30, 31, 0, 'testo\\0SMS', 'l''oggetto')");
    const std::int32_t id = importMail(9);
    ASSERT_EQ(id, 201);
    EXPECT_EQ(db.scalar("SELECT CONCAT(IDCartella, '|', IDAccount, '|', IDFax, '|', IDFaxCover, '|', IDMsgBlob, '|', "
                        "MsgSubject, '|', HEX(Attachments)) FROM Messaggi WHERE ID = 201"),
              "50|" + std::to_string(c.kept) + "|0|0|0|l'oggetto|" + db.scalar("SELECT HEX('testo\\0SMS')"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImportAccount, ::testing::Values(
    AccountCase{"sms_line_known",           "S", 5, 5},
    AccountCase{"sms_draft_as_sms",         "U", 5, 5},
    AccountCase{"email_unknown",            "P", 4, 0},
    AccountCase{"email_draft_unknown",      "B", 5, 0},
    AccountCase{"sms_unknown",              "S", 4, 0},
    AccountCase{"no_account",               "S", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A source row that is gone, or a fax ID of 0, gives 0 and must leave no half-made row behind.
TEST_F(Import, MissingSourceRowGivesZero)
{
    EXPECT_EQ(importMail(404), 0);
    EXPECT_EQ(CopyFaxRow(src.get(), dst.get(), 404), 0);
    EXPECT_EQ(CopyFaxRow(src.get(), dst.get(), 0), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Fax"), "0");
}

} // namespace
