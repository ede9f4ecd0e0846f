// The backend's side of the hand-off against a listener of the user that is no proper agent.
#include "FaxHandOff.h"
#include "FaxJobMessage.h"
#include "FaxPrinterFixture.h"

namespace orv::test {
namespace {

namespace fm = orv::faxmon;

// Silent accepts and sends nothing, Garbage sends a well-formed frame whose body is no known
// reply, and Closes hangs up without a word.
enum class Listener { Silent, Garbage, Closes };

struct ListenerCase {
    const char* name;
    Listener behaviour;
};

class FaxHandOff : public FaxPrinterFixture, public ::testing::WithParamInterface<ListenerCase> {};

// The child plays the listener and the parent calls the hand-off directly, without a backend
// process. Whatever the listener does, the result must be Refused with a reason.
TEST_P(FaxHandOff, RefusesWithoutAProperAnswer)
{
    // The child writes to "ready" once it is listening, so the parent cannot connect too early. It
    // reads from "release", which ends when the parent closes its side, so the connection stays
    // open until the result is in.
    int release[2];
    int ready[2];
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const std::string path = socketPath().string();
    const Listener behaviour = GetParam().behaviour;
    const pid_t child = ::fork();
    if (child == 0) {
        // A process of the user listening where the agent would: it passes every check but the answer.
        ::close(release[1]);
        ::close(ready[0]);
        // Groups go first and the user last: after setuid the process would no longer have the
        // right to change the others.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::memcpy(sa.sun_path, path.c_str(), std::min(path.size() + 1, sizeof sa.sun_path - 1));
        // Leaving here without writing to "ready" closes the pipe, so the parent's read returns 0
        // and its assertion fails instead of blocking.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0)
            ::_exit(11);
        (void)!::write(ready[1], "r", 1);
        const int connection = ::accept(fd, nullptr, nullptr);
        if (behaviour == Listener::Garbage) {
            const std::string frame = fm::encodeFrame("MAYBE");
            (void)!::write(connection, frame.data(), frame.size());
        }
        if (behaviour != Listener::Closes) {
            char c;
            (void)!::read(release[0], &c, 1);
        }
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::close(release[0]);
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    fm::FaxMonSettings settings;
    settings.SpoolPathName = spoolRoot;
    settings.RuntimeRoot = runtimeRoot;
    // Silent never replies, so the 300 ms given here are what ends that case.
    const fm::HandOffResult result =
        fm::handOffToAgent(settings, uid, {"Documento", (userSpoolFolder() / "FAX0000.PSD").string(), 1},
                           std::chrono::milliseconds(300));
    EXPECT_EQ(result.kind, fm::HandOffResult::Kind::Refused);
    EXPECT_FALSE(result.reason.empty());

    ::close(release[1]);
    // Closing "release" lets a waiting child finish. Exit code 0 is reached only after accept has
    // returned, so it also shows that the refusal did not come before the connection.
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Listeners, FaxHandOff, ::testing::Values(
    ListenerCase{"silent", Listener::Silent},
    ListenerCase{"garbage", Listener::Garbage},
    ListenerCase{"closes", Listener::Closes}),
    [](const auto& info) { return std::string(info.param.name); });

// SetUp makes the runtime folder but starts no agent, so there is no socket in it. The caller must
// be able to tell this from a refusal, hence a separate kind.
TEST_F(FaxPrinterFixture, NoListenerIsNoAgent)
{
    fm::FaxMonSettings settings;
    settings.SpoolPathName = spoolRoot;
    settings.RuntimeRoot = runtimeRoot;
    const fm::HandOffResult result = fm::handOffToAgent(settings, uid, {"Documento", "/x/FAX0000.PSD", 1});
    EXPECT_EQ(result.kind, fm::HandOffResult::Kind::NoAgent);
}

} // namespace
} // namespace orv::test
