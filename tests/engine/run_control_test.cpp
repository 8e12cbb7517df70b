/*
 * Drives the run control through whole simulated runs and checks what comes back: the outcome, the
 * tick counts, the clock, the messages and the records in the blocks. A typical test builds a
 * chain of blocks in a tModelBuilder, sets the run length and the tick, and then calls Run or
 * Continue. The builder's sink collects texts and beeps, while its environment counts copies,
 * refreshes and dialogs and can request a pause before a chosen tick. Several tests use such a
 * pause to alter the clock, a queue or the statistics in mid-run and then continue. Comparisons
 * between runs use exact equality, so they depend on equal seeds and on an identical order of
 * random draws.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run_control.h"
#include "model/errors.h"
#include "model/real.h"
#include "support/model_builder.h"

namespace fv {
namespace {

using test::BuildChain;
using test::tChain;
using test::tModelBuilder;

// Everything a run leaves in the records that a second run with the same seed must repeat.
std::vector<double> Fingerprint(const tScreen &doc) {
    // Counts and sums go into one flat vector of doubles in the order of RunNodes, so one
    // comparison without tolerance covers the whole model. Two fingerprints can be compared only
    // when their models have the same blocks in the same order.
    std::vector<double> out;
    for (const tBlock *b : doc.RunNodes) {
        const tNode &n = b->Node();
        out.push_back(n.Completed);
        out.push_back(n.BusyTicks);
        out.push_back(n.WorkTime.AsDouble());
        // A histogram enters by its count, sum, minimum and maximum; its bins are not part of the
        // fingerprint.
        for (const tHistogram *h :
             {&n.ClockAtExit, &n.AgeAtArrival, &n.AgeAtExit, &n.TimeInNode, &n.TimeToExit}) {
            out.push_back(h->Count);
            out.push_back(h->Sum.AsDouble());
            out.push_back(h->Min.AsDouble());
            out.push_back(h->Max.AsDouble());
        }
        // Queue and stack enter by length, which catches transactions still in progress that no
        // histogram has counted yet.
        out.push_back(n.InputQueue.Count());
        out.push_back(n.WorkStack.Count());
    }
    return out;
}

// A chain with random interarrival and job times, so that a run depends on every draw.
tChain RandomChain(tModelBuilder &m, int processes) {
    // The distributions are set after the chain is built, replacing what the builder chose for the
    // start point and the processes. The end point keeps the builder's settings.
    tChain c = BuildChain(m, processes);
    c.Start->Start().Distribution = distExponential;
    c.Start->Start().Mean = 2.0f;
    c.Start->Start().Variance = 1.0f;
    for (tProcessBlock *p : c.Processes) {
        p->Process().Distribution = distNormal;
        p->Process().Mean = 1.5f;
        p->Process().Variance = 0.5f;
        p->Process().NoQueue = false;
    }
    return c;
}

// 5 x 32 x 15 is 2400 time units, and 2400 / 0.25 gives 9600 ticks. The loop runs from tick 0 to
// tick 9600 with both ends included, hence 9601 executed ticks.
TEST(RunLength, FiveCyclesOf32BlocksOf15AtQuarterTickRun9601Ticks) {
    tModelBuilder m;
    BuildChain(m, 1);
    m.SetRunLength(5, 32, 15);
    m.SetTick(0.25L);
    EXPECT_EQ(m.Run(), tRunOutcome::Normal);
    EXPECT_EQ(m.Control.TotalTicks(), 9600);
    EXPECT_EQ(m.Control.TicksExecuted(), 9601);
    // The clock advances in the final tick too, so it ends one tick beyond the run length: 9601 x
    // 0.25 = 2400.25.
    EXPECT_EQ(static_cast<long double>(m.Control.Ctx.Clock), 2400.25L);
    EXPECT_EQ(m.Sink.Texts(), std::vector<std::string>{"Normal completion"});
    EXPECT_EQ(m.Sink.Entries[0].Caption, "Information");
    EXPECT_EQ(m.Sink.Entries[0].Icon, tIcon::Information);
    EXPECT_EQ(m.Sink.Beeps, 1);
    EXPECT_TRUE(m.Control.RunExists());
    EXPECT_TRUE(m.Control.RunFinished());
    EXPECT_FALSE(m.Control.Running());
    EXPECT_FALSE(m.Control.CanContinue());
    EXPECT_TRUE(m.Control.CanReset());
    EXPECT_EQ(m.Env.ProgressMax, 9600);
    EXPECT_EQ(m.Env.Progress, 9600);
    EXPECT_EQ(m.Env.RecoveryCopies, 1);
    EXPECT_EQ(m.Env.StateChanges, 2);
}

TEST(RunCommand, FailedDiagnosisCopyKeepsTheRunFromStarting) {
    tModelBuilder m;
    BuildChain(m, 1);
    m.SetTick(1.0L);
    // The recovery copy comes before the first tick. When it fails, Run must return with no run in
    // existence, so that neither Continue nor Reset has anything to act on.
    m.Env.FailRecoveryCopies = true;
    EXPECT_EQ(m.Run(), tRunOutcome::Refused);
    EXPECT_EQ(m.Control.TicksExecuted(), 0);
    EXPECT_FALSE(m.Control.RunExists());
    EXPECT_FALSE(m.Control.Running());
    EXPECT_TRUE(m.Sink.Texts().empty()); // the environment has reported the failure itself
}

// Calls the calculation directly, without a model. The arguments here are cycles, block length,
// blocks, whereas SetRunLength takes the number of blocks before the block length.
TEST(RunLength, TickCountFromTheCycleProduct) {
    struct tCase {
        std::int32_t Cycles, BlockLength, Blocks;
        long double Tick;
        std::int32_t Expected;
    };
    const tCase cases[] = {
        {5, 15, 32, 0.25L, 9600},   {4, 120, 96, 1.0L, 46080}, // product above 32767 stays positive
        {4, 120, 96, 0.1L, 460800},                            // not cut to 16 bits either
        {1, 10, 3, 0.7L, 42},                                  // 30 / 0.7 = 42.857...: truncated
        {-1, 15, 32, 0.25L, -1920},                            // negative cycles: an empty run
        {0, 15, 32, 0.25L, 0},
    };
    // The inputs are streamed into the failure text because the cases have no names; the tick is
    // narrowed to double for printing only.
    for (const tCase &c : cases)
        EXPECT_EQ(ComputeTotalTicks(c.Cycles, c.BlockLength, c.Blocks, c.Tick), c.Expected)
            << c.Cycles << " x " << c.BlockLength << " x " << c.Blocks << " / "
            << static_cast<double>(c.Tick);
}

// -1 x 32 x 15 at tick 1 gives -480 ticks. The last tick lies before tick 0, so the loop body is
// not entered, yet the run counts as finished and reports normal completion rather than a refusal.
TEST(RunLength, NegativeTickCountCompletesAtOnce) {
    tModelBuilder m;
    BuildChain(m, 1);
    m.SetRunLength(-1, 32, 15);
    m.SetTick(1.0L);
    EXPECT_EQ(m.Run(), tRunOutcome::Normal);
    EXPECT_LT(m.Control.TotalTicks(), 0);
    EXPECT_EQ(m.Control.TicksExecuted(), 0);
    EXPECT_EQ(m.Sink.Texts(), std::vector<std::string>{"Normal completion"});
    EXPECT_TRUE(m.Control.RunFinished());
}

TEST(RunCommand, RefusesWithoutModelOrTick) {
    // Dialogs is the number of times the control dialog is expected to open: once when the tick is
    // at fault, and not at all when the model itself gives nothing to run.
    struct tCase {
        const char *What;
        bool AddBlocks;
        bool ComputeTick;
        long double Tick;
        float Mean;
        std::string Text;
        std::string Caption;
        int Dialogs;
    };
    const std::string notSet = "The Clock Tick value has not been set";
    // Order of the fields: blocks present, tick computed from the model, stored tick, mean of the
    // start point and the process, then the expected text, caption and dialogs. In the last case
    // the stored tick of 1.0 is usable, but ComputeTick asks for one derived from the delays, and
    // these are all zero.
    const tCase cases[] = {
        {"empty model", false, false, 1.0L, 1.0f, "No model defined", "Error", 0},
        {"tick never set", true, false, TickNotSet, 1.0f, notSet, "Error", 1},
        {"tick zero", true, false, 0.0L, 1.0f, notSet, "Error", 1},
        {"negative tick", true, false, -0.5L, 1.0f, notSet, "Error", 1},
        {"tick count beyond 32 bits", true, false, 1e-9L, 1.0f, notSet, "Error", 1},
        {"all delays zero", true, true, 1.0L, 0.0f, "All delays and variances are zero.",
         "Information", 0},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.What);
        tModelBuilder m;
        if (c.AddBlocks) {
            tChain chain = BuildChain(m, 1);
            chain.Start->Start().Mean = c.Mean;
            chain.Start->Start().Variance = 0.0f;
            chain.Processes[0]->Process().Mean = c.Mean;
            chain.Processes[0]->Process().Variance = 0.0f;
            // The end point is zeroed as well, because a single delay other than zero anywhere
            // would yield a tick and the last case would no longer be refused.
            chain.End->Node().Mean = 0.0f;
            chain.End->Node().Variance = 0.0f;
        }
        m.Doc.ComputeTick = c.ComputeTick;
        m.Doc.ClockTick = c.Tick;
        EXPECT_EQ(m.Run(), tRunOutcome::Refused);
        // ASSERT rather than EXPECT, since the next lines index the first entry and would read
        // outside an empty list.
        ASSERT_EQ(m.Sink.Entries.size(), 1u);
        EXPECT_EQ(m.Sink.Entries[0].Text, c.Text);
        EXPECT_EQ(m.Sink.Entries[0].Caption, c.Caption);
        EXPECT_EQ(m.Env.ControlDialogs, c.Dialogs);
        EXPECT_EQ(m.Control.TicksExecuted(), 0);
        // A refusal has to come before any side effect of starting: no state change, no recovery
        // copy, no beep.
        EXPECT_EQ(m.Env.StateChanges, 0);
        EXPECT_EQ(m.Env.RecoveryCopies, 0);
        EXPECT_EQ(m.Sink.Beeps, 0);
        EXPECT_FALSE(m.Control.RunExists());
    }
}

// Zeros are skipped, or the result would be zero. Of 5.0, 0.3, 2.0 and 0.7 the smallest is the
// variance 0.3, which gives a tick of about 0.06.
TEST(RecommendedTick, SmallestNonZeroMeanOrVarianceOverFive) {
    tModelBuilder m;
    tChain c = BuildChain(m, 2);
    c.Start->Start().Mean = 5.0f;
    c.Start->Start().Variance = 0.0f;
    c.Processes[0]->Process().Mean = 0.0f;
    c.Processes[0]->Process().Variance = 0.3f;
    c.Processes[1]->Process().Mean = 2.0f;
    c.Processes[1]->Process().Variance = 0.7f;
    c.End->Node().Mean = 0.0f;
    c.End->Node().Variance = 0.0f;
    // Divided in long double from the single 0.3f, not from the decimal 0.3.
    EXPECT_EQ(m.Control.RecommendedTick(), static_cast<long double>(0.3f) / 5.0L);

    // With the variances gone, 5.0 and 2.0 remain, so the tick becomes 2.0 / 5 = 0.4. The value is
    // worked out anew at each of these calls, not kept from the first.
    c.Processes[0]->Process().Variance = 0.0f;
    c.Processes[1]->Process().Variance = 0.0f;
    EXPECT_EQ(m.Control.RecommendedTick(), 2.0L / 5.0L); // only means left
    EXPECT_TRUE(m.Sink.Entries.empty());
}

TEST(RecommendedTick, NoBlocksIsNoModel) {
    tModelBuilder m;
    // A label is an item of the document but not a block, so a document that is not empty can
    // still hold no model.
    m.Doc.Insert(0, std::make_unique<tLabel>(0, 0, "just a note"));
    EXPECT_EQ(m.Control.RecommendedTick(), TickNotSet);
    EXPECT_EQ(m.Sink.Texts(), std::vector<std::string>{"There is no model defined."});
    EXPECT_EQ(m.Sink.Entries[0].Caption, "Information");
    // Asking for a computed tick leads Run into the same situation, and it must refuse instead of
    // going on with TickNotSet.
    m.Doc.ComputeTick = true;
    EXPECT_EQ(m.Run(), tRunOutcome::Refused);
    EXPECT_EQ(m.Control.TicksExecuted(), 0);
}

// The smallest delay is 2.5, so the tick is 2.5 / 5 = 0.5, and 1 x 4 x 10 time units make 80
// ticks. The stored tick starts as TickNotSet, which shows that the run used the computed one.
TEST(RunCommand, ComputedTickIsStoredBeforeTheRun) {
    tModelBuilder m;
    tChain c = BuildChain(m, 1);
    c.Start->Start().Mean = 5.0f;
    c.Start->Start().Variance = 0.0f;
    c.Processes[0]->Process().Mean = 2.5f;
    c.Processes[0]->Process().Variance = 0.0f;
    c.End->Node().Mean = 0.0f;
    c.End->Node().Variance = 0.0f;
    m.Doc.ComputeTick = true;
    m.Doc.ClockTick = TickNotSet;
    m.SetRunLength(1, 4, 10);
    EXPECT_EQ(m.Run(), tRunOutcome::Normal);
    // The expected value passes through tReal so that both sides have the rounding of the stored
    // type.
    EXPECT_EQ(static_cast<long double>(m.Doc.ClockTick), static_cast<long double>(tReal(0.5L)));
    EXPECT_EQ(m.Control.TotalTicks(), 80);
    // The records are reset with the tick the run uses (an end point keeps no time to exit).
    EXPECT_EQ(c.End->Node().TimeToExit.BinWidth.AsDouble(), 0.5);
}

TEST(RefreshTest, RefreshesAtEveryIntervalAndAtTheLastTick) {
    struct tCase {
        std::int16_t Interval;
        std::size_t Count;
        std::int32_t First;
    };
    // Tick 0.25: the clock after tick k is (k + 1) / 4, a multiple of 30 after tick 119.
    const tCase cases[] = {{30, 81, 119}, {0, 1, 9600}, {-5, 1, 9600}, {1, 2401, 3}};
    // Interval 30 is 120 ticks of 0.25. The clock meets 30, 60, ... 2400 at ticks 119, 239, ...
    // 9599, which makes 80 refreshes, and the last tick 9600 adds one: 81. Interval 1 gives 2400 +
    // 1 in the same way. Zero and negative intervals leave just the refresh at the last tick.
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Interval);
        tModelBuilder m;
        BuildChain(m, 1);
        m.SetRunLength(5, 32, 15);
        m.SetTick(0.25L);
        m.Doc.RefreshInterval = c.Interval;
        EXPECT_EQ(m.Run(), tRunOutcome::Normal);
        ASSERT_EQ(m.Env.RefreshTicks.size(), c.Count);
        EXPECT_EQ(m.Env.RefreshTicks.front(), c.First);
        EXPECT_EQ(m.Env.RefreshTicks.back(), 9600);
        if (c.Interval == 30) {
            // The second refresh pins the spacing: 239 - 119 = 120 ticks.
            EXPECT_EQ(m.Env.RefreshTicks[1], 239);
        }
    }
}

// The refresh ticks against the test by its definition at every tick (trunc of the clock over the
// interval in long double, the rest below one tick), for ticks that do not divide the interval,
// a tick longer than the interval, and a run repeated on the same control (its clock starts again
// below a clock whose test came out false).
TEST(RefreshTest, RefreshTicksFollowTheRestOfEveryInterval) {
    struct tCase {
        long double Tick;
        std::int16_t Interval;
    };
    // Tick 7 with interval 5 refreshes at every tick, because the rest stays below 5 and so below
    // the tick. Tick 0.2 with interval 1000 refreshes at the last tick alone, because the run
    // covers 400 time units.
    const tCase cases[] = {{0.2L, 30}, {0.3L, 7},   {1.0L / 3.0L, 1}, {0.7L, 3},
                           {7.0L, 5},  {0.001L, 2}, {0.2L, 1000}};
    for (const tCase &c : cases) {
        SCOPED_TRACE(static_cast<double>(c.Tick));
        tModelBuilder m;
        BuildChain(m, 1);
        m.SetRunLength(2, 20, 10);
        m.SetTick(c.Tick);
        m.Doc.RefreshInterval = c.Interval;
        // Read back from the document after SetTick, so the comparison below uses the tick as
        // stored, with its rounding, and not the literal of the table.
        const long double tick = m.Doc.ClockTick;
        std::vector<std::int32_t> expected;
        ASSERT_EQ(m.Run(), tRunOutcome::Normal);
        const std::int32_t total = m.Control.TotalTicks();
        double clock = 0.0;
        for (std::int32_t k = 0; k <= total; ++k) {
            // The expected clock is built by repeated Real48Sum, not as k times the tick. Rounding
            // accumulates step by step, and a product could land on the other side of an interval
            // boundary.
            clock = Real48Sum(clock, m.Doc.ClockTick.AsDouble());
            const long double r = c.Interval;
            // For tick 0.7 and interval 3 the clock after tick 4 is 3.5, the rest is 0.5, and this
            // is below 0.7, so tick 4 refreshes. After tick 5 the clock is 4.2 and the rest 1.2,
            // so it does not.
            const long double rest = clock - std::trunc(clock / r) * r;
            if (rest < tick || k == total)
                expected.push_back(k);
        }
        EXPECT_EQ(m.Env.RefreshTicks, expected);
        // The list has to be emptied by hand, as the environment appends the ticks of the second
        // run to it.
        m.Env.RefreshTicks.clear();
        ASSERT_EQ(m.Run(), tRunOutcome::Normal);
        EXPECT_EQ(m.Env.RefreshTicks, expected);
    }
}

TEST(PauseAndContinue, PausesBeforeTheTickAndContinuesAtIt) {
    // The uninterrupted run is the reference. It needs the same chain, length, tick and seed as
    // the paused one, or the fingerprints would differ for reasons unrelated to the pause.
    tModelBuilder whole;
    RandomChain(whole, 2);
    whole.SetRunLength(1, 10, 10);
    whole.SetTick(0.5L);
    ASSERT_EQ(whole.Run(), tRunOutcome::Normal);

    tModelBuilder m;
    RandomChain(m, 2);
    m.SetRunLength(1, 10, 10);
    m.SetTick(0.5L);
    // The pause is taken before tick 37 executes. That tick is the one to resume at, and the clock
    // stands at 37 x 0.5 = 18.5.
    m.Env.PauseAtTick = 37;
    EXPECT_EQ(m.Run(), tRunOutcome::Paused);
    EXPECT_EQ(m.Control.ResumeTick(), 37);
    EXPECT_EQ(m.Control.TicksExecuted(), 37); // ticks 0..36
    EXPECT_EQ(static_cast<long double>(m.Control.Ctx.Clock), 18.5L);
    EXPECT_TRUE(m.Control.ClickIgnored());
    EXPECT_TRUE(m.Control.RunExists());
    EXPECT_FALSE(m.Control.RunFinished());
    EXPECT_FALSE(m.Control.Running());
    EXPECT_TRUE(m.Control.CanContinue());
    EXPECT_FALSE(m.Control.CanEditControl());
    EXPECT_TRUE(m.Sink.Entries.empty());
    EXPECT_EQ(m.Sink.Beeps, 1);

    EXPECT_EQ(m.Continue(), tRunOutcome::Normal);
    // The count continues across the pause: 100 time units / 0.5 = 200, so ticks 0 to 200 make
    // 201. A tick lost or repeated at the pause would show here.
    EXPECT_EQ(m.Control.TicksExecuted(), 201);
    EXPECT_EQ(m.Env.RecoveryCopies, 1); // no fresh start
    EXPECT_EQ(m.Sink.Texts(), std::vector<std::string>{"Normal completion"});
    EXPECT_EQ(m.Sink.Beeps, 2);
    EXPECT_EQ(Fingerprint(m.Doc), Fingerprint(whole.Doc));
    EXPECT_EQ(m.Control.Ctx.CreatedTransactions, whole.Control.Ctx.CreatedTransactions);
}

// The boundary case: the pause request is honoured before tick 0, so a run exists with nothing
// executed, and Continue then performs all 41 ticks, 0 to 40.
TEST(PauseAndContinue, PauseAtTheFirstTickExecutesNothing) {
    tModelBuilder m;
    BuildChain(m, 1);
    m.SetRunLength(1, 4, 10);
    m.SetTick(1.0L);
    m.Env.PauseAtTick = 0;
    EXPECT_EQ(m.Run(), tRunOutcome::Paused);
    EXPECT_EQ(m.Control.TicksExecuted(), 0);
    EXPECT_EQ(m.Control.ResumeTick(), 0);
    EXPECT_EQ(m.Continue(), tRunOutcome::Normal);
    EXPECT_EQ(m.Control.TicksExecuted(), 41);
}

TEST(PauseAndContinue, RunWhilePausedStartsAfresh) {
    tModelBuilder whole;
    RandomChain(whole, 1);
    whole.SetRunLength(1, 10, 10);
    whole.SetTick(0.5L);
    ASSERT_EQ(whole.Run(), tRunOutcome::Normal);

    tModelBuilder m;
    tChain c = RandomChain(m, 1);
    m.SetRunLength(1, 10, 10);
    m.SetTick(0.5L);
    m.Env.PauseAtTick = 150;
    ASSERT_EQ(m.Run(), tRunOutcome::Paused);
    // Makes sure that the abandoned run has left records behind. Without them the comparison below
    // would hold even if Run cleared nothing.
    ASSERT_GT(c.End->Node().Completed, 0);
    // Run, not Continue: the paused run is dropped and tick 0 comes again. The pause request was
    // used up by the first run, so this one passes tick 150.
    EXPECT_EQ(m.Run(), tRunOutcome::Normal);
    EXPECT_EQ(m.Control.TicksExecuted(), 201);
    EXPECT_EQ(m.Env.RecoveryCopies, 2);
    EXPECT_EQ(Fingerprint(m.Doc), Fingerprint(whole.Doc));
    // Transactions still under way at the pause must be given back before the fresh start; any
    // left over would raise these two numbers above the reference.
    EXPECT_EQ(m.Control.Ctx.LiveTransactions, whole.Control.Ctx.LiveTransactions);
    EXPECT_EQ(m.Control.Ctx.Pool.InUse(), whole.Control.Ctx.Pool.InUse());
}

TEST(PauseAndContinue, ContinueIsRefusedUnlessPaused) {
    tModelBuilder m;
    BuildChain(m, 1);
    m.SetRunLength(1, 4, 10);
    m.SetTick(1.0L);
    // Nothing has run yet, so there is no tick to resume at. The second refusal, further down,
    // covers a run that has finished.
    EXPECT_EQ(m.Continue(), tRunOutcome::Refused);
    ASSERT_EQ(m.Run(), tRunOutcome::Normal);
    EXPECT_EQ(m.Continue(), tRunOutcome::Refused);
    EXPECT_EQ(m.Control.TicksExecuted(), 41);
    // A single text in the sink shows that both refusals are silent.
    EXPECT_EQ(m.Sink.Texts(), std::vector<std::string>{"Normal completion"});
}

TEST(RunCommands, ResetKeepsTheRecordsAndReturnsToDesign) {
    tModelBuilder m;
    tChain c = BuildChain(m, 1);
    m.SetRunLength(1, 4, 10);
    m.SetTick(1.0L);
    m.Env.PauseAtTick = 20;
    ASSERT_EQ(m.Run(), tRunOutcome::Paused);
    const std::int32_t done = c.End->Node().Completed;
    // Set by hand to a value other than zero, so that the zero expected after Reset must come from
    // Reset.
    m.Env.Progress = 20;
    m.Control.Reset();
    EXPECT_FALSE(m.Control.RunExists());
    EXPECT_FALSE(m.Control.CanContinue());
    EXPECT_FALSE(m.Control.CanReset());
    EXPECT_TRUE(m.Control.CanEditControl());
    EXPECT_EQ(m.Env.Progress, 0);
    // The results stay readable after the return to design; clearing them is left to the next run
    // or to ClearStatistics.
    EXPECT_EQ(c.End->Node().Completed, done);
}

TEST(RunCommands, ClearStatisticsKeepsClockAtExitAndWork) {
    tModelBuilder m;
    tChain c = RandomChain(m, 1);
    m.SetRunLength(1, 10, 10);
    m.SetTick(0.5L);
    m.Env.PauseAtTick = 100;
    ASSERT_EQ(m.Run(), tRunOutcome::Paused);
    tNode &p = c.Processes[0]->Node();
    tNode &start = c.Start->Node();
    // These two must hold something beforehand, otherwise the zeros checked after the clearing
    // would prove nothing.
    ASSERT_GT(p.AgeAtExit.Count, 0);
    ASSERT_GT(start.TimeToExit.Count, 0);
    const std::int32_t clockAtExit = p.ClockAtExit.Count;
    const std::int32_t ageAtArrival = p.AgeAtArrival.Count;
    const double work = p.WorkTime.AsDouble();
    const int repaints = m.Env.Repaints;

    m.Control.ClearStatistics();
    for (const tBlock *b : m.Doc.RunNodes) {
        const tNode &n = b->Node();
        EXPECT_EQ(n.AgeAtExit.Count, 0);
        EXPECT_EQ(n.TimeInNode.Count, 0);
        EXPECT_EQ(n.TimeToExit.Count, 0);
        // Emptied histograms still need a bin width equal to the tick, because the continued run
        // goes on adding to them.
        EXPECT_EQ(n.TimeToExit.BinWidth.AsDouble(), 0.5);
        EXPECT_EQ(n.Completed, 0);
        EXPECT_EQ(n.BusyTicks, 0);
    }
    // These three belong to the whole run and survive the clearing, unlike the records checked in
    // the loop.
    EXPECT_EQ(p.ClockAtExit.Count, clockAtExit);
    EXPECT_EQ(p.AgeAtArrival.Count, ageAtArrival);
    EXPECT_EQ(p.WorkTime.AsDouble(), work);
    EXPECT_EQ(m.Env.Repaints, repaints + 1);

    EXPECT_EQ(m.Continue(), tRunOutcome::Normal);
    EXPECT_GT(c.End->Node().Completed, 0);
    // Completed counts from the pause at tick 100 on, while ClockAtExit counts from tick 0, so the
    // first has to be the smaller one.
    EXPECT_LT(c.End->Node().Completed, c.End->Node().ClockAtExit.Count);
}

TEST(Reproducibility, OneSeedGivesIdenticalStatistics) {
    // A new model and control are built in each call, so equal results can come only from the seed
    // and not from state carried over.
    auto run = [](std::int32_t seed) {
        tModelBuilder m;
        RandomChain(m, 3);
        m.SetRunLength(2, 10, 10);
        m.SetTick(0.25L);
        m.SetSeed(seed);
        EXPECT_EQ(m.Run(), tRunOutcome::Normal);
        EXPECT_EQ(m.Control.StartSeed(), static_cast<std::uint32_t>(seed));
        std::vector<double> f = Fingerprint(m.Doc);
        f.push_back(m.Control.Ctx.CreatedTransactions);
        f.push_back(m.Control.Ctx.LiveTransactions);
        return f;
    };
    const std::vector<double> first = run(271828);
    EXPECT_EQ(run(271828), first);
    // A neighbouring seed must give another result; this rules out a run that ignores its seed and
    // would pass the check above.
    EXPECT_NE(run(271829), first);
}

// Here the same control runs twice. The random generator, the records and the transaction counter
// must all return to their starting state, or the second fingerprint drifts from the first.
TEST(Reproducibility, SecondRunOfOneControlRepeatsTheFirst) {
    tModelBuilder m;
    RandomChain(m, 2);
    m.SetRunLength(1, 10, 10);
    m.SetTick(0.5L);
    ASSERT_EQ(m.Run(), tRunOutcome::Normal);
    const std::vector<double> first = Fingerprint(m.Doc);
    const std::uint32_t created = m.Control.Ctx.CreatedTransactions;
    ASSERT_EQ(m.Run(), tRunOutcome::Normal);
    EXPECT_EQ(Fingerprint(m.Doc), first);
    EXPECT_EQ(m.Control.Ctx.CreatedTransactions, created);
}

TEST(ErrorHandler, LossOfSignificanceEndsWithProgramReset) {
    tModelBuilder m;
    BuildChain(m, 1);
    m.SetRunLength(1, 10, 10);
    m.SetTick(0.1L);
    // The pause hands control back to the test with a live run, which allows the clock to be
    // changed before the next tick.
    m.Env.PauseAtTick = 3;
    ASSERT_EQ(m.Run(), tRunOutcome::Paused);
    // Far beyond 2^40 ticks: adding 0.1 no longer changes the clock.
    m.Control.Ctx.Clock = 1.0e15L;
    EXPECT_EQ(m.Continue(), tRunOutcome::Reset);
    EXPECT_EQ(m.Sink.Texts(),
              (std::vector<std::string>{"Total loss of significance in clock", "Program reset"}));
    EXPECT_EQ(m.Sink.Entries[1].Caption, "Warning");
    EXPECT_EQ(m.Sink.Entries[1].Icon, tIcon::Warning);
    // Ticks 0 to 2 ran before the pause, and the failing tick 3 is counted as well.
    EXPECT_EQ(m.Control.TicksExecuted(), 4);
    // The handler moves the current tick one past the last. This is what marks the run as finished
    // and makes Continue refuse.
    EXPECT_EQ(m.Control.CurrentTick(), m.Control.TotalTicks() + 1);
    EXPECT_EQ(m.Control.ResumeTick(), m.Control.TotalTicks() + 1);
    EXPECT_TRUE(m.Control.RunFinished());
    EXPECT_TRUE(m.Control.RunExists());
    EXPECT_FALSE(m.Control.Running());
    EXPECT_FALSE(m.Control.CanContinue());
    // One beep for the pause and one for the end of the run.
    EXPECT_EQ(m.Sink.Beeps, 2);
}

TEST(ErrorHandler, BlockErrorShowsItsMessageThenProgramReset) {
    tModelBuilder m;
    tChain c = BuildChain(m, 1);
    m.SetRunLength(1, 10, 10);
    m.SetTick(1.0L);
    m.Env.PauseAtTick = 5;
    ASSERT_EQ(m.Run(), tRunOutcome::Paused);
    // A carrier with a passenger on board reaches the end point.
    tTransaction *carrier = NewTransaction(m.Control.Ctx, &c.Start->Node(), 1);
    tTransaction *passenger = NewTransaction(m.Control.Ctx, &c.Start->Node(), 1);
    // The passenger goes into the carrier's cargo first, and the loaded carrier then joins the
    // input queue of the end point, where the visit in tick 5 finds it.
    carrier->Cargo.Join(passenger, false, m.Control.Ctx.Clock);
    c.End->Node().InputQueue.Join(carrier, true, m.Control.Ctx.Clock);
    EXPECT_EQ(m.Continue(), tRunOutcome::Reset);
    ASSERT_EQ(m.Sink.Entries.size(), 2u);
    EXPECT_EQ(m.Sink.Entries[0].Text, "Carrier stopped while loaded.");
    EXPECT_EQ(m.Sink.Entries[0].Caption, "Flowvantage");
    EXPECT_EQ(m.Sink.Entries[0].Icon, tIcon::Error);
    EXPECT_EQ(m.Sink.Entries[1].Text, "Program reset");
    EXPECT_EQ(m.Control.TicksExecuted(), 6);
    EXPECT_TRUE(m.Control.RunFinished());
    // An error of this kind ends the run but not the program.
    EXPECT_EQ(m.Env.EndPrograms, 0);
}

TEST(ErrorHandler, ErrorsOutsideTheBlockVisitsAreClassifiedByFamily) {
    struct tCase {
        const char *What;
        bool Family;
    };
    for (const tCase &c : {tCase{"family", true}, tCase{"other", false}}) {
        SCOPED_TRACE(c.What);
        tModelBuilder m;
        BuildChain(m, 1);
        m.SetRunLength(1, 10, 10);
        m.SetTick(1.0L);
        // Animation has to be on for the flash hook to be called. The hook gives the test a place
        // to throw from inside the tick loop but outside a block's step and output.
        m.Control.Ctx.Animate = true;
        int flashes = 0;
        // The first two calls return normally and the third throws. Three executed ticks are
        // expected below, so the hook is called once per tick here.
        m.Env.FlashHook = [&](tRectList &) {
            if (++flashes < 3)
                return;
            if (c.Family)
                throw HistogramError("Histogram error, Clock tick may be too small");
            // A standard library exception stands for errors outside the program's own family.
            // These end in the Fatal outcome and a request to end the program.
            throw std::bad_alloc();
        };
        const tRunOutcome outcome = m.Run();
        EXPECT_EQ(m.Control.TicksExecuted(), 3);
        if (c.Family) {
            EXPECT_EQ(outcome, tRunOutcome::Reset);
            // Not raised by a block's step or output: only the handler's message.
            EXPECT_EQ(m.Sink.Texts(), std::vector<std::string>{"Program reset"});
            EXPECT_EQ(m.Env.EndPrograms, 0);
        } else {
            EXPECT_EQ(outcome, tRunOutcome::Fatal);
            ASSERT_EQ(m.Sink.Entries.size(), 1u);
            EXPECT_EQ(m.Sink.Entries[0].Text,
                      "Unknown error, Please send the file FVG.QMZ to Halvern Systems");
            EXPECT_EQ(m.Sink.Entries[0].Caption, "Fatal Error");
            EXPECT_EQ(m.Sink.Entries[0].Icon, tIcon::Error);
            EXPECT_EQ(m.Env.EndPrograms, 1);
            EXPECT_FALSE(m.Control.Running());
            EXPECT_FALSE(m.Control.CanContinue());
        }
    }
}

TEST(ErrorHandler, ErrorAtTheLargestTickCountStillEndsTheRun) {
    tModelBuilder m;
    BuildChain(m, 1);
    // 2^30 / (0.5 + 2^-34) = 2147483647.75...: the largest 32-bit tick count.
    m.SetRunLength(1024, 1024, 1024);
    // The small addition matters: at exactly 0.5 the quotient would be 2^31, one more than a
    // signed 32-bit count can hold. The stored tick must keep the 2^-34.
    m.SetTick(0.5L + 0x1p-34L);
    // Pausing after tick 0 and then spoiling the clock spares the test about two billion ticks.
    m.Env.PauseAtTick = 1;
    ASSERT_EQ(m.Run(), tRunOutcome::Paused);
    EXPECT_EQ(m.Control.TotalTicks(), std::numeric_limits<std::int32_t>::max());
    m.Control.Ctx.Clock = 1.0e15L;
    EXPECT_EQ(m.Continue(), tRunOutcome::Reset);
    // One past the last tick would overflow here, so the current tick stays at the maximum, and
    // the run must still count as finished and not as paused.
    EXPECT_EQ(m.Control.CurrentTick(), std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(m.Control.RunFinished());
    EXPECT_FALSE(m.Control.CanContinue());
    EXPECT_EQ(m.Control.TicksExecuted(), 2);
}

TEST(ResourceWait, WaitingProcessAccumulatesTheTick) {
    tModelBuilder m;
    tChain c = BuildChain(m, 1);
    // The pool holds no clerk while the process needs one, so the need can't be met at any tick.
    m.Doc.Pool.Add("CLERK", 0, false);
    tProcess &p = c.Processes[0]->Process();
    p.NoQueue = false;
    p.Needs.Add("CLERK", 1, false);
    m.SetRunLength(1, 4, 10);
    m.SetTick(0.5L);
    ASSERT_EQ(m.Run(), tRunOutcome::Normal);
    // The first transaction reaches the process in the output phase of tick 0; from tick 1 on
    // every step fails to get a clerk.
    EXPECT_TRUE(p.WaitingForResources);
    // 40 time units at tick 0.5 make 80 ticks after tick 0, each adding 0.5, for a total of 40.
    // Multiples of 0.5 are exact in binary, so equality needs no tolerance.
    EXPECT_EQ(p.ResourceWaitTime.AsDouble(), 80 * 0.5);
    EXPECT_EQ(c.End->Node().Completed, 0);
}

} // namespace
} // namespace fv
