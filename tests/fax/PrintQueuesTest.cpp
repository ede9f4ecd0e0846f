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
struct AbsentServiceCase {
    const char* name;
    std::optional<std::uint16_t> status; // what the scheduler answers; none: nothing listens
};

class AbsentPrintService : public ::testing::TestWithParam<AbsentServiceCase> {
protected:
    void SetUp() override
    {
        const auto socket = home.root() / "cups.sock";
        if (GetParam().status)
            scheduler = std::make_unique<orv::test::IppStatusServer>(socket, *GetParam().status);
        else
            silent = std::make_unique<orv::test::LocalSocket>(socket, false);
        server.emplace(socket.string());
        previous = setPrintQueues(makeCupsPrintQueues());
    }
    void TearDown() override { setPrintQueues(std::move(previous)); }

    orv::test::TempHome home;
    std::unique_ptr<orv::test::LocalSocket> silent;
    std::unique_ptr<orv::test::IppStatusServer> scheduler;
    std::optional<orv::test::ScopedCupsServer> server;
    std::unique_ptr<IPrintQueues> previous;
};

// No scheduler to ask is a machine without queues: nothing is raised, every caller sees none. A
// caller that must tell it from a service without queues (the spooler) is told.
TEST_P(AbsentPrintService, MeansNoQueues)
{
    IPrintQueues& queues = printQueues();
    EXPECT_TRUE(queues.queueNames().empty());
    EXPECT_THROW((void)queues.answeredQueueNames(), EPrintServiceDown);
    EXPECT_FALSE(queues.find("Laser").has_value());
    EXPECT_FALSE(queues.capabilities("Laser").has_value());
    EXPECT_EQ(queues.defaultQueue(), "");
    EXPECT_TRUE(PrinterChoices().empty());
    if (scheduler) {
        EXPECT_GT(scheduler->requests(), 0) << "the scheduler was never asked";
    }
}

INSTANTIATE_TEST_SUITE_P(Services, AbsentPrintService, ::testing::Values(
    AbsentServiceCase{"nothing_listens", std::nullopt},
    AbsentServiceCase{"service_unavailable", std::uint16_t{0x0502}}),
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
