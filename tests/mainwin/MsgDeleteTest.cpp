/*
 * Checks how messages are deleted: the confirmation text, the mark that lets one operation run at
 * a time, and what happens to a case-file document linked to the message. Deletion runs either
 * through a simulated server or directly on the database. Both ways hand back notices instead of
 * showing them, and the tests show these through a recorder to check the wording. The linked
 * document is removed once the last message holding its link is gone for good; a double of the
 * case-file service records those removals.
 */
#include "MsgDelete.h"

#include "AppServices.h"
#include "ICaseFileLink.h"
#include "DocLinkID.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::mainwin;

namespace {

// --- The question -----------------------------------------------------------------------------------

struct QuestionCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    char kind;
    std::size_t count;
    bool definitive;
    bool noTrash;
    // With 0 the deletion counts as final even when it was not asked for as such: see
    // from_the_trash, where definitive is false and the text still says so.
    std::int32_t trashID;
    const char* text;
};

class DeleteQuestion : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(DeleteQuestion, SaysWhatTheDeletionDoes)
{
    const QuestionCase& c = GetParam();
    // Compares the whole text, so line breaks and the order of prefix, question and note are fixed
    // too.
    EXPECT_EQ(DeleteQuestionText(c.kind, c.count, c.definitive, c.noTrash, c.trashID), AnsiString(c.text));
}

// The rows also fix which wording wins. Kind 'V' overrides the other flags: virtual_one asks for a
// definitive deletion and still gets the note that just the reference is removed. The count
// chooses between singular and plural, and above 1 it adds the multiple-selection warning.
INSTANTIATE_TEST_SUITE_P(
    Folders, DeleteQuestion,
    ::testing::Values(
        QuestionCase{"into_the_trash", 'I', 1, false, false, 5, "Confermare eliminazione del messaggio selezionato?"},
        QuestionCase{"several_into_the_trash", 'I', 3, false, false, 5,
                     "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei 3 messaggi selezionati?"},
        QuestionCase{"definitive_with_a_trash", 'I', 1, true, false, 5,
                     "Confermare eliminazione del messaggio selezionato?\r\n(ATTENZIONE: ELIMINAZIONE DEFINITIVA)"},
        QuestionCase{"from_the_trash", 'T', 2, false, false, 0,
                     "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei 2 messaggi selezionati?\r\n"
                     "(Eliminazione definitiva)"},
        QuestionCase{"outside_every_account", 'T', 1, false, true, 0,
                     "ATTENZIONE: Il cestino non è presente per questa cartella e quindi l'eliminazione è "
                     "definitiva.\r\nConfermare eliminazione del messaggio selezionato?"},
        // Asked for definitive, the no-trash prefix is not added as well.
        QuestionCase{"definitive_outside_every_account", 'T', 1, true, true, 0,
                     "Confermare eliminazione del messaggio selezionato?\r\n(ATTENZIONE: ELIMINAZIONE DEFINITIVA)"},
        QuestionCase{"virtual_one", 'V', 1, true, false, 0,
                     "Confermare eliminazione del messaggio selezionato dalla cartella virtuale?\r\n"
                     "(Verrà comunque rimosso solo il riferimento al messaggio)"},
        QuestionCase{"virtual_several", 'V', 3, false, false, 0,
                     "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei 3 messaggi selezionati dalla "
                     "cartella virtuale?\r\n(Verranno comunque rimossi solo i riferimenti ai messaggi)"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The operation mark -------------------------------------------------------------------------------

TEST(MsgOperationGuard, OneAtATimeAndFreedOnEveryWayOut)
{
    {
        const TMsgOperationGuard first;
        EXPECT_TRUE(first.taken());
        // A second guard neither waits nor throws; it reports through taken() that it did not get
        // the mark, so the caller has to ask. The inner block ends both guards before the next
        // check.
        const TMsgOperationGuard second;
        EXPECT_FALSE(second.taken());
        EXPECT_TRUE(TMsgOperationGuard::running());
    }
    EXPECT_FALSE(TMsgOperationGuard::running());
    try {
        // The exception leaves the block without any explicit release. The guard's destructor runs
        // during unwinding and frees the mark.
        const TMsgOperationGuard failing;
        throw EOrvanto("interrotta");
    } catch (const EOrvanto&) {
    }
    EXPECT_FALSE(TMsgOperationGuard::running());
}

// --- The case-file register ---------------------------------------------------------------------------

struct LumaqDouble : orv::services::ICaseFileLink {
    // The arguments of one DeleteDCMRec call, kept so that a test can check what was asked of the
    // register.
    struct Removed {
        AnsiString iddb, dcmid, hwnd;
        std::vector<AnsiString> paths, iddbs;
    };
    std::vector<Removed> removed;
    AnsiString failure;  // when set, DeleteDCMRec fails with it

    bool CollegaMsgPratica(TBFSMsg&, const std::vector<AnsiString>&, const AnsiString&, AnsiString&,
                           std::vector<AnsiString>&, QWidget*) override
    {
        return false;
    }
    bool ArchiviaMsgInPratica(const TBFSMsg&, const AnsiString&, const AnsiString&, AnsiString&, const AnsiString&,
                              const AnsiString&) override
    {
        return false;
    }
    bool AggiornaDataDocPratica(const TBFSMsg&, const AnsiString&, AnsiString&) override { return false; }
    void GetArchiviList(std::vector<AnsiString>& paths, std::vector<AnsiString>& docFolders,
                        std::vector<AnsiString>& iddbs, std::vector<AnsiString>&, std::vector<AnsiString>&) override
    {
        // Describes one archive, spread over parallel lists by index. Its ARCH0001 matches the
        // first eight characters of the links used below.
        paths = {"/srv/lumaq/studio"};
        docFolders = {"/srv/lumaq/studio/doc"};
        iddbs = {"ARCH0001"};
    }
    bool LoadArchivioTabs(const AnsiString&, bool&, AnsiString&, std::vector<orv::services::TCaseCodeTable>&) override
    {
        return false;
    }
    bool DeleteDCMRec(const AnsiString& iddb, const AnsiString& dcmid, const std::vector<AnsiString>& paths,
                      const std::vector<AnsiString>& iddbs, const AnsiString& hwnd, AnsiString& errorText) override
    {
        // Recorded before the outcome is decided, so a call that fails is counted in removed as
        // well.
        removed.push_back({iddb, dcmid, hwnd, paths, iddbs});
        // Overwritten on each call: an empty failure means success and clears the caller's error
        // text.
        errorText = failure;
        return failure.empty();
    }
    AnsiString GetMsgLinkText(const AnsiString&, const AnsiString&) override { return {}; }
    bool SplitDocLinkID(const AnsiString& link, AnsiString& iddb, AnsiString& dcmid) override
    {
        // The leading :: calls the free function. Without it the name would find this member and
        // recurse endlessly.
        return ::SplitDocLinkID(link, iddb, dcmid);
    }
};

class CaseDocuments : public ServerFixture {
protected:
    CaseDocuments()
    {
        // This only fills the struct. The service becomes reachable when a test registers services
        // with ScopedAppServices; one test leaves that out on purpose.
        services.CaseFileLink = &lumaq;
        conn = orv::test::connectClient(db);
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo) VALUES (1, 'Posta', 0, 'C'), (2, 'In entrata', 1, "
                "'I'), (5, 'Cestino', 1, 'T')");
    }
    // Adds a fax to folder 2, 'In entrata'. The link is what ties it to a document, and several
    // messages may carry the same one.
    void addMsg(int id, const std::string& link)
    {
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, LumaqIDLQ) VALUES (" +
                std::to_string(id) + ", 2, 'F', '0612345', '2026-12-01', '2026-12-01', '" + link + "')");
    }
    [[nodiscard]] bool exists(int id)
    {
        return db.scalar("SELECT COUNT(*) FROM Messaggi WHERE ID = " + std::to_string(id)) == "1";
    }
    // Shows what the deletion tells, as the windows do.
    static void show(const TUserNotices& notices)
    {
        for (const TUserPrompt& notice : notices)
            (void)AppMessageBox(notice.Text, notice.Flags);
    }
    // Deletes through the server and shows the notices at once. receiving is the folder the
    // message goes to: 5 for the trash, 0 when it is deleted for good. The archives are read again
    // for each call, so they reflect whether the service is registered.
    bool viaServer(int id, bool definitive, int receiving)
    {
        const TToldResult deleted = DeleteMsgViaServer(conn.get(), srv, id, 'I', ReadLumaqArchives(), definitive,
                                                       receiving, "4711", orv::test::patienceMs());
        show(deleted.Notices);
        return deleted.Done;
    }

    // Declared before services, which points to it, so it is destroyed after it.
    LumaqDouble lumaq;
    orv::services::AppServices services;
    std::unique_ptr<TMySQLClient> conn;
    TSrvConnection srv;
    orv::test::MessageBoxRecorder boxes;
};

// 18 characters: the first 8 name the archive, ARCH0001, and the other 10 name the document.
const std::string sharedLink = "ARCH00010000000042";

TEST_F(CaseDocuments, TheDocumentGoesWithTheLastMessageHoldingItsLink)
{
    // Must live until the end of the test, since the deletions below look the service up through
    // it.
    const orv::services::ScopedAppServices registered(services);
    ASSERT_TRUE(connectPersistent(srv, sim));
    addMsg(10, sharedLink);
    addMsg(11, sharedLink);
    addMsg(12, "ARCH00010000000043");
    addMsg(13, "CORTO12345");

    // Another message keeps the link.
    EXPECT_TRUE(viaServer(10, true, 0));
    EXPECT_FALSE(exists(10));
    EXPECT_TRUE(lumaq.removed.empty());
    // Into the trash the message still holds it.
    EXPECT_TRUE(viaServer(11, false, 5));
    // The row is moved to folder 5 and not removed. Message 11 is by now the last holder of the
    // link, which is why the document must survive this step.
    EXPECT_EQ(db.scalar("SELECT IDCartella FROM Messaggi WHERE ID = 11"), "5");
    EXPECT_TRUE(lumaq.removed.empty());
    // Out of the trash for good: the last holder takes the document with it.
    EXPECT_TRUE(viaServer(11, false, 0));
    ASSERT_EQ(lumaq.removed.size(), 1u);
    EXPECT_EQ(lumaq.removed[0].iddb, "ARCH0001");
    // The link's last ten characters, 0000000042, come out as a letter and the number padded with
    // blanks to the same width of ten.
    EXPECT_EQ(lumaq.removed[0].dcmid, "A       42");
    EXPECT_EQ(lumaq.removed[0].hwnd, "4711");
    EXPECT_EQ(lumaq.removed[0].paths, std::vector<AnsiString>{"/srv/lumaq/studio"});
    EXPECT_EQ(lumaq.removed[0].iddbs, std::vector<AnsiString>{"ARCH0001"});

    // The register's failure is shown; the message is gone all the same.
    lumaq.failure = "Documento bloccato da un altro utente.";
    // This way takes no server connection, so it adds nothing to the MSGDELETE requests counted at
    // the end.
    show(DeleteMsgLocally(conn.get(), 12, true, "4711"));
    EXPECT_FALSE(exists(12));
    // The second entry is the attempt that failed.
    EXPECT_EQ(lumaq.removed.size(), 2u);
    EXPECT_EQ(boxes.lastText(), "Documento bloccato da un altro utente.");

    // A link that is not 18 characters long names no document.
    show(DeleteMsgLocally(conn.get(), 13, true, "4711"));
    EXPECT_FALSE(exists(13));
    EXPECT_EQ(lumaq.removed.size(), 2u);

    const auto requests = sim.requests("MSGDELETE");
    // One request for message 10 and two for message 11: into the trash, then out of it.
    ASSERT_EQ(requests.size(), 3u);
    // The parameters are the message, the folder kind as a character code, the receiving folder 0
    // and 1 for definitive.
    EXPECT_EQ((std::vector<std::int32_t>{requests[0].param(1), requests[0].param(2), requests[0].param(3),
                                         requests[0].param(4)}),
              (std::vector<std::int32_t>{10, 'I', 0, 1}));
}

TEST_F(CaseDocuments, WithoutTheCaseFileLinkNothingIsUnlinked)
{
    ASSERT_TRUE(connectPersistent(srv, sim));
    addMsg(10, sharedLink);
    // The double exists but is not registered here, so no archives are found. The message can
    // still be deleted, though its link has no other holder.
    EXPECT_TRUE(ReadLumaqArchives().empty());
    EXPECT_TRUE(viaServer(10, true, 0));
    EXPECT_FALSE(exists(10));
    EXPECT_TRUE(lumaq.removed.empty());
}

TEST_F(CaseDocuments, ARefusalIsShownAsTheServerWroteIt)
{
    const orv::services::ScopedAppServices registered(services);
    ASSERT_TRUE(connectPersistent(srv, sim));
    addMsg(10, sharedLink);
    orv::sim::SimScript refused;
    refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
    refused.answer.text = "Messaggio in uso dal server: riprovare più tardi.";
    // Applies to the next MSGDELETE alone, which lets the same test script a different answer
    // afterwards.
    sim.scriptOnce("MSGDELETE", refused);
    // A refusal is an ordinary result: Done is false, the server's text arrives as a notice, and
    // neither message nor document is touched.
    EXPECT_FALSE(viaServer(10, true, 0));
    EXPECT_TRUE(exists(10));
    EXPECT_TRUE(lumaq.removed.empty());
    EXPECT_EQ(boxes.lastText(), "Messaggio in uso dal server: riprovare più tardi.");

    // Silence ends at the time-out.
    orv::sim::SimScript silent;
    silent.answer.kind = orv::sim::SimAnswer::Kind::Silence;
    sim.scriptOnce("MSGDELETE", silent);
    // Unlike a refusal, a missing answer raises an exception. The wait is set to 200 ms because
    // the time-out is certain here and a longer one would just slow the test.
    expectRaises([&] { (void)DeleteMsgViaServer(conn.get(), srv, 10, 'I', {}, false, 5, {}, 200); },
                 "Errore di timeout: il server non risponde.");
    EXPECT_TRUE(exists(10));
}

} // namespace
