// The session agent, spoken to directly on its socket as the backend (root) or as someone else.
#include "FaxJobMessage.h"
#include "FaxPrinterFixture.h"
#include "FaxSocket.h"
#include "PendingFaxes.h"
#include "SpoolFiles.h"

namespace orv::test {
namespace {

namespace fm = orv::faxmon;

// Starts an agent for each test beside one spool file it should accept. exchange() works with raw
// bytes, ask() with a whole request and its decoded reply.
class FaxAgent : public FaxPrinterFixture {
protected:
    void SetUp() override
    {
        FaxPrinterFixture::SetUp();
        // A skip or fatal failure in the base SetUp leaves just that function, so it has to be
        // checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        makeUserSpoolFolder();
        goodFile = userSpoolFolder() / "FAX0000.PSD";
        writeFile(goodFile, "%!PS\n");
        // The file is written by root and must belong to the user with mode 0600 before the agent
        // is asked for it.
        giveToUser(goodFile, 0600);
        startAgent();
    }

    // Sends `bytes` as root and returns the answer's body; nothing when the agent closed the
    // connection without one.
    [[nodiscard]] std::optional<std::string> exchange(const std::string& bytes, bool closeWriting = false) const
    {
        const int fd = connectAgent();
        EXPECT_GE(fd, 0) << "cannot connect to the agent";
        // ASSERT cannot be used in a function that returns a value, hence the EXPECT above and
        // this return.
        if (fd < 0)
            return std::nullopt;
        // One deadline covers sending and receiving together.
        const auto deadline = std::chrono::steady_clock::now() + patience();
        EXPECT_TRUE(fm::sendAll(fd, bytes, deadline));
        // Ends the sending direction while the answer can still be read. The agent then sees the
        // end of a cut-off message instead of waiting for the rest.
        if (closeWriting)
            ::shutdown(fd, SHUT_WR);
        auto body = fm::receiveFrame(fd, deadline);
        ::close(fd);
        return body;
    }

    // The mark the backend writes before it hands a job on, the user's.
    void markPending(const fm::FaxJobRequest& request) const
    {
        // The mark lies beside the spool file under a name derived from it, and holds the same
        // encoded request that is sent to the agent.
        const fs::path spool = request.spoolPath;
        const fs::path mark = spool.parent_path() / fm::pendingMarkName(spool.filename().string());
        writeFile(mark, fm::encodeFaxJobRequest(request));
        giveToUser(mark, 0600);
    }

    // Hands the job on as the backend does: its mark first when it names a spool file of the user.
    [[nodiscard]] std::optional<fm::FaxJobReply> ask(const fm::FaxJobRequest& request) const
    {
        const fs::path spool = request.spoolPath;
        std::error_code ec;
        // The folder is compared as text, so a path through ".." gets no mark. symlink_status
        // looks at the link itself, so a link does get one, as do a folder or a foreign file with
        // a valid name: their refusal cannot be put down to a missing mark.
        if (spool.parent_path() == userSpoolFolder() && fm::isSpoolFileName(spool.filename().string())
            && fs::exists(fs::symlink_status(spool, ec)))
            markPending(request);
        const auto body = exchange(fm::encodeFaxJobRequest(request));
        return body ? fm::decodeFaxJobReply(*body) : std::nullopt;
    }

    fs::path goodFile;
};

TEST_F(FaxAgent, StartsTheProgramWithTheThreeArguments)
{
    const auto reply = ask({"Preventivo n. 12", goodFile.string(), 7});
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->accepted) << reply->reason;
    const auto calls = waitForStubCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // The job's title, the path and the number 7 as text arrive as separate arguments; the blanks
    // in the title do not split it.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"Preventivo n. 12", goodFile.string(), "7"}));
}

// prepare is a plain function pointer, so the lambdas below capture nothing and get the fixture
// and folders as arguments. It takes a FaxAgent because FaxAgentRefusal is declared later; the
// lambdas cast back to it, which holds as the tests run on that class.
struct RefusedFileCase {
    const char* name;
    // Prepares the case in the fixture and gives the path to ask for.
    std::string (*prepare)(FaxAgent& self, const fs::path& folder, const fs::path& root);
};

class FaxAgentRefusal : public FaxAgent, public ::testing::WithParamInterface<RefusedFileCase> {
public:
    // Public, unlike the fixture's other helpers, because the lambdas call it from outside the
    // class.
    void giveFile(const fs::path& path, uid_t owner) const
    {
        // lchown changes a link itself and not the file it points to.
        ASSERT_EQ(::lchown(path.c_str(), owner, owner == 0 ? 0 : gid), 0) << path;
    }
};

TEST_P(FaxAgentRefusal, StartsNothing)
{
    const std::string path = GetParam().prepare(*this, userSpoolFolder(), home->root());
    const auto reply = ask({"Documento", path, 1});
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->accepted);
    EXPECT_FALSE(reply->reason.empty());
    // Read right after the refusal; the count of exactly one call at the end also rules out that
    // the refused job started late.
    EXPECT_TRUE(stubCalls().empty());
    // The agent still serves the next job.
    const auto good = ask({"Documento", goodFile.string(), 1});
    ASSERT_TRUE(good.has_value());
    EXPECT_TRUE(good->accepted) << good->reason;
    EXPECT_EQ(waitForStubCalls(1).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Requests, FaxAgentRefusal, ::testing::Values(
    RefusedFileCase{"outside_the_folder", [](FaxAgent&, const fs::path&, const fs::path& root) {
        // A valid spool name and an existing file, but in a folder that is not the user's.
        writeFile(root / "out" / "FAX0001.PSD", "x");
        return (root / "out" / "FAX0001.PSD").string();
    }},
    RefusedFileCase{"dot_dot", [](FaxAgent&, const fs::path& folder, const fs::path&) {
        // Ends in the name of the good file, but the way there leads through "..".
        return (folder / ".." / std::to_string(::getpwnam("nobody")->pw_uid) / "FAX0000.PSD").string();
    }},
    RefusedFileCase{"not_a_spool_name", [](FaxAgent&, const fs::path& folder, const fs::path&) {
        writeFile(folder / "notes.txt", "x");
        return (folder / "notes.txt").string();
    }},
    RefusedFileCase{"missing", [](FaxAgent&, const fs::path& folder, const fs::path&) {
        // A valid name in the right folder that is never created.
        return (folder / "FAX0005.PSD").string();
    }},
    RefusedFileCase{"link", [](FaxAgent& self, const fs::path& folder, const fs::path& root) {
        writeFile(root / "secret.txt", "root only");
        fs::create_symlink(root / "secret.txt", folder / "FAX0002.PSD");
        // The link changes owner while the file it points to stays root's.
        static_cast<FaxAgentRefusal&>(self).giveFile(folder / "FAX0002.PSD", ::getpwnam("nobody")->pw_uid);
        return (folder / "FAX0002.PSD").string();
    }},
    RefusedFileCase{"another_users_file", [](FaxAgent& self, const fs::path& folder, const fs::path&) {
        writeFile(folder / "FAX0003.PSD", "x");
        static_cast<FaxAgentRefusal&>(self).giveFile(folder / "FAX0003.PSD", 0);
        return (folder / "FAX0003.PSD").string();
    }},
    RefusedFileCase{"a_folder", [](FaxAgent&, const fs::path& folder, const fs::path&) {
        // A folder under a valid spool name, so the name alone must not be enough.
        fs::create_directory(folder / "FAX0004.PSD");
        return (folder / "FAX0004.PSD").string();
    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxAgent, RefusesAPeerThatIsNotRoot)
{
    // A process of the user itself: it may reach the socket, but it is not the backend.
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid has given up root, the groups could no longer be changed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(10);
        // The child leaves through _exit, so it runs none of the parent's test teardown. Its exit
        // code tells what happened: 10 for rights not dropped, 11 for no connection, 13 for no
        // reply, 14 for an accepted job and 0 for the expected refusal.
        const int fd = connectAgent();
        if (fd < 0)
            ::_exit(11);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // The agent may answer and close before reading: the answer is what counts.
        (void)fm::sendAll(fd, fm::encodeFaxJobRequest({"Documento", goodFile.string(), 1}), deadline);
        const auto body = fm::receiveFrame(fd, deadline);
        const auto reply = body ? fm::decodeFaxJobReply(*body) : std::nullopt;
        ::_exit(!reply ? 13 : reply->accepted ? 14 : 0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Polled with WNOHANG, so a child that hangs fails the test instead of blocking it.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(stubCalls().empty());
}

struct BrokenMessageCase {
    const char* name;
    std::string bytes;
};

class FaxAgentBrokenMessage : public FaxAgent, public ::testing::WithParamInterface<BrokenMessageCase> {};

TEST_P(FaxAgentBrokenMessage, ClosesWithoutStarting)
{
    std::string bytes = GetParam().bytes;
    // "half" is a placeholder: the path of goodFile is known once the fixture is set up, not when
    // the parameters are written. The real request is cut after 20 bytes.
    if (bytes == "half")
        bytes = fm::encodeFaxJobRequest({"Documento", goodFile.string(), 1}).substr(0, 20);
    // No answer at all is expected here, unlike a complete frame with bad content, which gets a
    // refusal.
    EXPECT_FALSE(exchange(bytes, true).has_value());
    EXPECT_TRUE(stubCalls().empty());
    const auto good = ask({"Documento", goodFile.string(), 1});
    ASSERT_TRUE(good.has_value());
    EXPECT_TRUE(good->accepted) << good->reason;
    EXPECT_EQ(waitForStubCalls(1).size(), 1u);
}

// The length 4 keeps the two zero bytes, at which a C string would stop. "nothing" sends no bytes
// and just closes its side.
INSTANTIATE_TEST_SUITE_P(Messages, FaxAgentBrokenMessage, ::testing::Values(
    BrokenMessageCase{"partial", "half"},
    BrokenMessageCase{"oversized", std::string("\xFF\xFF\x00\x00", 4) + std::string(100, 'x')},
    BrokenMessageCase{"nothing", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxAgent, AnswersAMalformedRequestWithNo)
{
    // The frame is complete but the path is relative. The text is 7 + 4 + 21 + 1 = 33 bytes with
    // its inner zeros, and the last "1" is a separate literal because "\01" would be read as a
    // single character.
    const auto body = exchange(fm::encodeFrame(std::string("BXFAX1\0Doc\0relative/FAX0000.PSD\0" "1", 33)));
    ASSERT_TRUE(body.has_value());
    const auto reply = fm::decodeFaxJobReply(*body);
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->accepted);
    EXPECT_TRUE(stubCalls().empty());
}

TEST_F(FaxAgent, ASecondAgentLeavesTheFirstServing)
{
    const auto second = startAgentProcess();
    // The second agent has to end by itself with code 0 and leave the socket to the first, which
    // the request below then uses.
    EXPECT_EQ(second->wait(), std::optional<int>(0));
    const auto reply = ask({"Documento", goodFile.string(), 1});
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->accepted) << reply->reason;
    EXPECT_EQ(waitForStubCalls(1).size(), 1u);
}

} // namespace
} // namespace orv::test
