#include "PrintQueues.h"

#include "CupsStandIns.h"
#include "PrinterPaperBins.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

using namespace orv::fax;

namespace {

// Where the print service should be, and what is found there.
enum class Found { NoSocket, NothingListens, Scheduler };

struct AbsentServiceCase {
    const char* name;
    Found found;
    std::uint16_t status; // what the scheduler answers
    const char* cause;    // what the report of a service that does not answer ends with
};

class AbsentPrintService : public ::testing::TestWithParam<AbsentServiceCase> {
protected:
    void SetUp() override
    {
        socket = home.root() / "cups.sock";
        if (GetParam().found == Found::Scheduler)
            scheduler = std::make_unique<orv::test::IppStatusServer>(socket, GetParam().status);
        else if (GetParam().found == Found::NothingListens)
            silent = std::make_unique<orv::test::LocalSocket>(socket, false);
        server.emplace(socket.string());
        previous = setPrintQueues(makeCupsPrintQueues());
    }
    void TearDown() override { setPrintQueues(std::move(previous)); }

    orv::test::TempHome home;
    std::filesystem::path socket;
    std::unique_ptr<orv::test::LocalSocket> silent;
    std::unique_ptr<orv::test::IppStatusServer> scheduler;
    std::optional<orv::test::ScopedCupsServer> server;
    std::unique_ptr<IPrintQueues> previous;
};

// No scheduler to ask is a machine without queues: nothing is raised, every caller sees none. A
// caller that must tell it from a service without queues (the spooler) is told, with where the
// service was asked and what the connection met there.
TEST_P(AbsentPrintService, MeansNoQueues)
{
    IPrintQueues& queues = printQueues();
    EXPECT_TRUE(queues.queueNames().empty());
    try {
        (void)queues.answeredQueueNames();
        ADD_FAILURE() << "nothing raised";
    } catch (const EPrintServiceDown& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Il servizio di stampa non risponde (" + socket.string() + "): ", 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(GetParam().cause)) << text;
        EXPECT_EQ(text.find("Bad file descriptor"), std::string::npos) << text;
    }
    EXPECT_FALSE(queues.find("Laser").has_value());
    EXPECT_FALSE(queues.capabilities("Laser").has_value());
    EXPECT_EQ(queues.defaultQueue(), "");
    EXPECT_TRUE(PrinterChoices().empty());
    if (scheduler) {
        EXPECT_GT(scheduler->requests(), 0) << "the scheduler was never asked";
    }
}

INSTANTIATE_TEST_SUITE_P(Services, AbsentPrintService, ::testing::Values(
    AbsentServiceCase{"no_socket", Found::NoSocket, 0, "No such file or directory"},
    AbsentServiceCase{"nothing_listens", Found::NothingListens, 0, "Connection refused"},
    AbsentServiceCase{"service_unavailable", Found::Scheduler, 0x0502, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A scheduler that is there but fails is still reported, with its own text, and not as one that
// does not answer.
TEST(PrintService, AnInternalErrorIsRaised)
{
    orv::test::TempHome home;
    const orv::test::IppStatusServer scheduler(home.root() / "cups.sock", 0x0500);
    const orv::test::ScopedCupsServer server(scheduler.path());
    const auto queues = makeCupsPrintQueues();
    EXPECT_THROW((void)queues->queueNames(), EOrvanto);
    try {
        (void)queues->answeredQueueNames();
        ADD_FAILURE() << "nothing raised";
    } catch (const EPrintServiceDown& e) {
        ADD_FAILURE() << "taken for a service that does not answer: " << e.what();
    } catch (const EOrvanto&) {
    }
    EXPECT_GT(scheduler.requests(), 0);
}

// A scheduler that answers with no queue: none, and nothing raised.
TEST(PrintService, AnAnswerWithoutQueuesIsNone)
{
    orv::test::TempHome home;
    const orv::test::IppStatusServer scheduler(home.root() / "cups.sock", 0x0000);
    const orv::test::ScopedCupsServer server(scheduler.path());
    const auto queues = makeCupsPrintQueues();
    EXPECT_TRUE(queues->answeredQueueNames().empty());
    EXPECT_GT(scheduler.requests(), 0);
}

} // namespace
