// Faxes printed while the user's session agent is not running: they wait with their mark and are
// offered once, when the agent starts or when it is handed the job, whichever removes the mark.
#include "FaxJobMessage.h"
#include "FaxPrinterFixture.h"
#include "FaxSocket.h"
#include "PendingFaxes.h"

#include <cups/backend.h>

namespace orv::test {
namespace {

namespace fm = orv::faxmon;

// The two pages declared here come back as the "2" in the stub's third argument in the first test.
const std::string postScript2Pages = "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%Page: 1 1\nshowpage\n"
                                     "%%Page: 2 2\nshowpage\n%%EOF\n";

// Each test puts spool files and marks in the user's folder, through the real backend or by hand,
// then starts the agent and judges it by the stub's recorded calls (title, spool path, page count
// as text), the marks left over and the agent's error log.
class PendingFax : public FaxPrinterFixture {
protected:
    void SetUp() override
    {
        FaxPrinterFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check the folder would be made on a half-built fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        makeUserSpoolFolder();
    }

    fs::path spool(const char* name) const { return userSpoolFolder() / name; }

    void userFile(const fs::path& path, const std::string& bytes) const
    {
        writeFile(path, bytes);
        giveToUser(path, 0600);
    }

    // A spool file with the mark the backend leaves for it.
    void waiting(const char* name, const std::string& title, std::uint32_t pages) const
    {
        userFile(spool(name), "%!PS\n");
        // The mark holds the same encoded request that a direct hand-off sends, as the racing test
        // does over the socket.
        userFile(userSpoolFolder() / fm::pendingMarkName(name),
                 fm::encodeFaxJobRequest({title, spool(name).string(), pages}));
    }

    [[nodiscard]] bool marksGone() const
    {
        const auto names = spoolFiles();
        // Only marks count: the .PSD files stay after a fax is offered, and an empty folder also
        // passes.
        return std::none_of(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".SPI"); });
    }

    // The stub's calls, in no particular order.
    [[nodiscard]] std::multiset<std::vector<std::string>> callSet(std::size_t count) const
    {
        // A multiset keeps duplicates, so a fax started twice still makes the comparison fail.
        const auto calls = waitForStubCalls(count);
        return {calls.begin(), calls.end()};
    }
};

TEST_F(PendingFax, WithoutAgentTheJobCompletesAndWaitsThenStartsOnceWithTheAgent)
{
    const BackendRun run = runBackend(postScript2Pages);
    ASSERT_EQ(run.exitCode, CUPS_BACKEND_OK) << run.errors;
    EXPECT_NE(run.errors.find("INFO: Fax in attesa"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("ERROR"), std::string::npos) << run.errors;
    EXPECT_EQ(spoolFiles(), (std::vector<std::string>{"FAX0000.PSD", "FAX0000.SPI"}));
    struct stat st {};
    // lstat looks at the mark itself, so a symbolic link could not pass with its target's owner
    // and mode.
    ASSERT_EQ(::lstat(spool("FAX0000.SPI").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    // The mask covers setuid, setgid and sticky too, so any extra bit fails.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(stubCalls().empty());

    startAgent();
    const auto calls = waitForStubCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"Offerta Rossi", spool("FAX0000.PSD").string(), "2"}));
    EXPECT_TRUE(waitUntil([&] { return marksGone(); }));
    // Offering the fax uses up the mark only; the spool file must remain byte for byte.
    EXPECT_EQ(readFile(spool("FAX0000.PSD")), postScript2Pages);
    EXPECT_EQ(readFile(home->root() / "agent-errors.txt"), "");

    // A job printed now goes straight to the running agent, under the next free number.
    const BackendRun next = runBackend(postScript2Pages);
    ASSERT_EQ(next.exitCode, CUPS_BACKEND_OK) << next.errors;
    // The count is cumulative: the waiting fax plus this one.
    EXPECT_EQ(waitForStubCalls(2).size(), 2u);
}

TEST_F(PendingFax, AtStartEveryMarkIsTakenAndBrokenOnesOfferTheirFileBare)
{
    waiting("FAX0000.PSD", "Preventivo", 4);
    // Truncated.
    userFile(spool("FAX0001.PSD"), "%!PS\n");
    userFile(spool("FAX0001.SPI"), fm::encodeFaxJobRequest({"Ordine", spool("FAX0001.PSD").string(), 1})
                                       .substr(0, 9));
    // Oversized.
    userFile(spool("FAX0002.PSD"), "%!PS\n");
    userFile(spool("FAX0002.SPI"), std::string(20000, 'x'));
    // A link to something else.
    userFile(spool("FAX0003.PSD"), "%!PS\n");
    // The target is a well-formed request, so following the link would show up as a call titled
    // "Altro" instead of a bare one.
    writeFile(home->root() / "elsewhere", fm::encodeFaxJobRequest({"Altro", "/etc/passwd", 1}));
    fs::create_symlink(home->root() / "elsewhere", spool("FAX0003.SPI"));
    // lchown changes the link; chown would follow it and change "elsewhere" instead.
    ASSERT_EQ(::lchown(spool("FAX0003.SPI").c_str(), uid, gid), 0);
    // Naming another file.
    userFile(spool("FAX0004.PSD"), "%!PS\n");
    // The expected call is bare for FAX0004.PSD: the file offered follows from the mark's own
    // name, not from the path inside it.
    userFile(spool("FAX0004.SPI"), fm::encodeFaxJobRequest({"Altro", spool("FAX0000.PSD").string(), 9}));
    // Without its spool file.
    userFile(spool("FAX0005.SPI"), fm::encodeFaxJobRequest({"Perso", spool("FAX0005.PSD").string(), 1}));
    // Its spool file is root's: refused, both removed.
    waiting("FAX0006.PSD", "Di root", 1);
    // This must come after waiting(), which gives the file to the user.
    ASSERT_EQ(::chown(spool("FAX0006.PSD").c_str(), 0, 0), 0);

    startAgent();
    // Bare means an empty title and zero pages, with only the path known.
    const auto bare = [&](const char* name) { return std::vector<std::string>{"", spool(name).string(), "0"}; };
    // Seven marks give five calls: FAX0005 has no file to offer and FAX0006 is refused.
    EXPECT_EQ(callSet(5), (std::multiset<std::vector<std::string>>{
                              {"Preventivo", spool("FAX0000.PSD").string(), "4"}, bare("FAX0001.PSD"),
                              bare("FAX0002.PSD"), bare("FAX0003.PSD"), bare("FAX0004.PSD")}));
    EXPECT_TRUE(waitUntil([&] { return marksGone(); })) << ::testing::PrintToString(spoolFiles());
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(spool("FAX0006.PSD")); }));
    // Removing the mark must delete the link and leave its target's content.
    EXPECT_EQ(readFile(home->root() / "elsewhere").empty(), false);
    const std::string log = readFile(home->root() / "agent-errors.txt");
    EXPECT_NE(log.find("FAX0005.SPI"), std::string::npos) << log;
    EXPECT_NE(log.find("FAX0006.PSD"), std::string::npos) << log;
}

TEST_F(PendingFax, HandOffAndStartUpRacingOnOneMarkStartTheFaxOnce)
{
    waiting("FAX0000.PSD", "Fattura", 1);
    agent = startAgentProcess();
    int fd = -1;
    // Polling for the connection here gets the request in as soon as the agent accepts one, close
    // to its own look at the folder.
    ASSERT_TRUE(waitUntil([&] { return (fd = connectAgent()) >= 0; })) << "the agent did not start";
    const auto deadline = std::chrono::steady_clock::now() + patience();
    ASSERT_TRUE(fm::sendAll(fd, fm::encodeFaxJobRequest({"Fattura", spool("FAX0000.PSD").string(), 1}), deadline));
    const auto body = fm::receiveFrame(fd, deadline);
    ::close(fd);
    ASSERT_TRUE(body.has_value());
    const auto reply = fm::decodeFaxJobReply(*body);
    ASSERT_TRUE(reply.has_value());
    // The hand-off is accepted even if start-up took the mark first; the sender need not know who
    // won.
    EXPECT_TRUE(reply->accepted) << reply->reason;
    EXPECT_EQ(waitForStubCalls(1).size(), 1u);
    // No polling is needed: once the reply and the call are in, one side has already removed the
    // mark.
    EXPECT_TRUE(marksGone());
    // Served after the look at the folder: whatever it started has been started by now.
    EXPECT_EQ(stubCalls().size(), 1u);
}

} // namespace
} // namespace orv::test
