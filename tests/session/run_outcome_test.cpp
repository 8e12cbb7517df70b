#include <gtest/gtest.h>

#include "session/run_outcome.h"

namespace fv {
namespace {

// Every outcome has one name and one exit status, and a stored name gives back the status of
// its outcome: the command line and the experiment read them from the same table.
TEST(RunOutcome, EachOutcomeHasOneNameAndTheStatusOfItsName) {
    struct {
        tRunOutcome Outcome;
        bool Limit;
        const char *Name;
        int Status;
    } cases[] = {
        {tRunOutcome::Normal, false, "normal", ExitNormal},
        {tRunOutcome::Reset, false, "reset", ExitReset},
        {tRunOutcome::Refused, false, "refused", ExitRefused},
        {tRunOutcome::Paused, false, "paused", ExitFatal},
        {tRunOutcome::Paused, true, "limit", ExitLimit},
        {tRunOutcome::Fatal, false, "fatal", ExitFatal},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(OutcomeName(c.Outcome, c.Limit), c.Name);
        EXPECT_EQ(ExitStatus(c.Outcome, c.Limit), c.Status) << c.Name;
        EXPECT_EQ(ExitStatusOfOutcome(c.Name), c.Status) << c.Name;
        // The end an experiment keeps of a replication reads back from its stored name.
        const tRunEnd end = RunEndOf(c.Outcome, c.Limit);
        EXPECT_STREQ(RunEndName(end), c.Name);
        tRunEnd read = tRunEnd::Fatal;
        EXPECT_TRUE(RunEndByName(c.Name, read)) << c.Name;
        EXPECT_EQ(read, end) << c.Name;
        EXPECT_EQ(ExitStatus(end), c.Status) << c.Name;
    }
    tRunEnd unknown = tRunEnd::Normal;
    EXPECT_FALSE(RunEndByName("cancelled", unknown));
    EXPECT_EQ(unknown, tRunEnd::Normal);
    EXPECT_EQ(ExitStatusOfOutcome("cancelled"), ExitNormal);
    EXPECT_EQ(ExitStatusOfOutcome(""), ExitNormal);
}

} // namespace
} // namespace fv
