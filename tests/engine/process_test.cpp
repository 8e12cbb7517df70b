#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/blocks.h"
#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;
using test::tStepper;

// Runs a model one stretch at a time through run control: Through(k) executes every tick up to
// tick k and pauses before tick k + 1 (with a tick of 1, tick k has clock k).
// (clock, priority) of every transaction reaching the end point, tick by tick. The end point
// removes its queue in the next tick, so each look sees only that tick's arrivals.
using tArrivals = std::vector<std::pair<int, int>>;
tArrivals ArrivalsThrough(tModelBuilder &m, const tNode &end, int last) {
    tStepper s{m};
    tArrivals out;
    for (int k = 0; k <= last; ++k) {
        s.Through(k);
        for (const tTransaction *t : end.InputQueue)
            out.emplace_back(k, t->Priority);
    }
    return out;
}

// Start points -> P -> End, a tick of 1 and ten time blocks of 1 per cycle.
struct tProcessModel {
    tModelBuilder M;
    tProcessBlock *Block = nullptr;
    tStopBlock *EndBlock = nullptr;

    explicit tProcessModel(float mean) {
        M.SetTick(1.0L);
        M.SetRunLength(10, 10, 1);
        Block = &M.AddProcess(200, 0, "P");
        EndBlock = &M.AddEnd(400, 0);
        M.Connect(*Block, *EndBlock);
        P().Mean = mean;
        P().Variance = 0.0f;
        P().NoQueue = false;
    }
    // Fires count transactions once, at firstFire.
    tStartPoint &AddSource(int count, float firstFire, std::uint8_t priority = 1) {
        tStartBlock &s = M.AddStart(0, 0);
        M.Connect(s, *Block);
        tStartPoint &n = s.Start();
        n.StartCount = static_cast<std::int16_t>(count);
        n.FirstFire = firstFire;
        n.Mean = 1000.0f;
        n.Variance = 0.0f;
        n.Priority = priority;
        return n;
    }
    tNode &P() { return Block->Node(); }
    tNode &End() { return EndBlock->Node(); }
    void NeedOne(int poolTokens) {
        M.Doc.Pool.Add("R", poolTokens, false);
        P().Needs.Add("R", 1, false);
    }
    void OffSchedule(int from, int to) {
        for (int k = from; k < to; ++k)
            P().Schedule.Marks[static_cast<std::size_t>(k)] = '-';
    }
};

TEST(ProcessService, NormalJobOccupiesItsTimeInWholeTicksFromTheTickItStarts) {
    struct tCase {
        float Mean;
        int Arrivals;
        std::vector<int> Done; // clocks of the completions
        long double WorkTime;
    };
    const tCase cases[] = {
        {3.0f, 2, {3, 6}, 4.0L},    // third tick of service; the next starts a tick later
        {0.0f, 3, {1, 2, 3}, 0.0L}, // one job per tick, never two
        {1.0f, 2, {1, 2}, 0.0L},
        {2.5f, 1, {3}, 2.0L},
    };
    for (const tCase &c : cases) {
        tProcessModel m(c.Mean);
        m.AddSource(c.Arrivals, 0.0f);
        const tArrivals got = ArrivalsThrough(m.M, m.End(), 9);
        std::vector<int> done;
        for (const auto &a : got)
            done.push_back(a.first);
        EXPECT_EQ(done, c.Done) << "mean " << c.Mean;
        EXPECT_EQ(static_cast<long double>(m.P().WorkTime), c.WorkTime) << "mean " << c.Mean;
        EXPECT_EQ(m.P().Completed, c.Arrivals);
    }
}

TEST(ProcessService, HigherPriorityInterruptsAfterTheLowerJobWasAdvanced) {
    struct tCase {
        std::uint8_t Second;
        tArrivals Expected;
    };
    // A priority-1 job (mean 6) started at clock 1 has TimeLeft 4 when clock 3 begins, in which the
    // second transaction heads the input queue.
    const tCase cases[] = {
        {5, {{8, 5}, {11, 1}}}, // interrupted at 3 left, resumed after the other completes
        {1, {{6, 1}, {12, 1}}}, // equal priority waits its turn
    };
    for (const tCase &c : cases) {
        tProcessModel m(6.0f);
        m.P().CanInterrupt = true;
        m.AddSource(1, 0.0f, 1);
        m.AddSource(1, 2.0f, c.Second);
        tStepper s{m.M};
        s.Through(3);
        if (c.Second == 5) {
            ASSERT_EQ(m.P().WorkStack.Count(), 2);
            EXPECT_EQ(m.P().WorkStack.Top()->Priority, 5);
            EXPECT_EQ(static_cast<long double>(m.P().WorkStack.At(1)->TimeLeft), 3.0L);
        } else {
            EXPECT_EQ(m.P().WorkStack.Count(), 1);
        }
        tProcessModel fresh(6.0f);
        fresh.P().CanInterrupt = true;
        fresh.AddSource(1, 0.0f, 1);
        fresh.AddSource(1, 2.0f, c.Second);
        EXPECT_EQ(ArrivalsThrough(fresh.M, fresh.End(), 14), c.Expected) << int(c.Second);
    }
}

TEST(ProcessService, ScheduleSwitchingOffMidJobFinishesOrFreezesIt) {
    struct tCase {
        bool CanInterrupt, FinishWork;
        int Done;
    };
    // Mean 4 from clock 1; the schedule is off from clock 3 to 10.
    const tCase cases[] = {{false, false, 4}, {true, false, 11}, {true, true, 4}};
    for (const tCase &c : cases) {
        tProcessModel m(4.0f);
        m.P().CanInterrupt = c.CanInterrupt;
        m.P().FinishWork = c.FinishWork;
        m.OffSchedule(3, 10);
        m.AddSource(1, 0.0f);
        EXPECT_EQ(ArrivalsThrough(m.M, m.End(), 14), (tArrivals{{c.Done, 1}}))
            << c.CanInterrupt << c.FinishWork;
    }
}

TEST(ProcessService, FinishBeforeQuittingServesTheQueueButTakesNoNewInput) {
    struct tCase {
        bool FinishWork, AlwaysAccept;
        std::vector<int> Done;
        int LateWaiting; // the clock-5 arrival still in its start point's output queue
    };
    // On only from clock 0 to 1; two arrive at 0, one more at 5.
    const tCase cases[] = {
        {true, false, {1, 2}, 1}, {false, false, {}, 1}, {true, true, {1, 2, 6}, 0}};
    for (const tCase &c : cases) {
        tProcessModel m(1.0f);
        m.P().FinishWork = c.FinishWork;
        m.P().AlwaysAccept = c.AlwaysAccept;
        m.OffSchedule(1, 10);
        m.AddSource(2, 0.0f);
        tStartPoint &late = m.AddSource(1, 5.0f);
        const tArrivals got = ArrivalsThrough(m.M, m.End(), 8);
        std::vector<int> done;
        for (const auto &a : got)
            done.push_back(a.first);
        EXPECT_EQ(done, c.Done) << c.FinishWork << c.AlwaysAccept;
        EXPECT_EQ(late.OutputQueue.Count(), c.LateWaiting) << c.FinishWork << c.AlwaysAccept;
    }
}

TEST(ProcessService, MultipleTransactionsRunTheirTimeFromArrival) {
    tProcessModel m(5.0f);
    m.P().NoQueue = true;
    m.AddSource(3, 0.0f);
    EXPECT_EQ(ArrivalsThrough(m.M, m.End(), 7), (tArrivals{{5, 1}, {5, 1}, {5, 1}}));
    EXPECT_EQ(m.P().Completed, 3);
    EXPECT_TRUE(m.P().WorkStack.Empty());
}

TEST(ProcessService, MultipleTransactionsJobThatWaitedLongEnoughCompletesAsItStarts) {
    // One token: the second job waits for the first, whose time already covers the wait.
    tProcessModel m(2.0f);
    m.P().NoQueue = true;
    m.NeedOne(1);
    m.AddSource(2, 0.0f);
    tStepper s{m.M};
    s.Through(2);
    EXPECT_EQ(m.P().Completed, 1);
    EXPECT_TRUE(m.P().WaitingForResources);
    s.Through(3);
    EXPECT_EQ(m.P().Completed, 2);
    EXPECT_FALSE(m.P().WaitingForResources);
    EXPECT_EQ(m.M.Doc.Pool[0].InUse, 0);
}

TEST(ProcessService, SecondCompletionInATickNeedsAnOverdueJobBelowAndNoResources) {
    // Two priority-1 jobs at clock 0, a priority-5 one at clock 1 that interrupts the first in
    // clock 2. With mean 1.5 the interrupted job is overdue by then and, unless resources are
    // involved, completes in the same tick as the interrupting job; with mean 2 its time ran out
    // exactly and it completes a tick later.
    struct tCase {
        float Mean;
        bool Needs;
        tArrivals Expected;
    };
    const tCase cases[] = {
        {1.5f, false, {{3, 5}, {3, 1}, {5, 1}}},
        {1.5f, true, {{3, 5}, {4, 1}, {6, 1}}},
        {2.0f, false, {{3, 5}, {4, 1}, {6, 1}}},
    };
    for (const tCase &c : cases) {
        tProcessModel m(c.Mean);
        m.P().CanInterrupt = true;
        if (c.Needs)
            m.NeedOne(5);
        m.AddSource(2, 0.0f, 1);
        m.AddSource(1, 1.0f, 5);
        EXPECT_EQ(ArrivalsThrough(m.M, m.End(), 8), c.Expected) << c.Mean << " " << c.Needs;
    }
}

TEST(ProcessResources, PoolOfTwoLetsTwoOfThreeProcessesWork) {
    tModelBuilder m;
    m.SetTick(1.0L);
    m.SetRunLength(1, 1, 30);
    m.Doc.Pool.Add("R", 2, false);
    std::vector<tNode *> procs;
    for (int i = 0; i < 3; ++i) {
        const int y = i * 160;
        tStartBlock &s = m.AddStart(0, y);
        std::string name = "P";
        name += std::to_string(i);
        tProcessBlock &p = m.AddProcess(200, y, name);
        tStopBlock &e = m.AddEnd(400, y);
        m.Connect(s, p);
        m.Connect(p, e);
        s.Start().Mean = 1000.0f;
        s.Start().Variance = 0.0f;
        p.Node().Mean = 5.0f;
        p.Node().Variance = 0.0f;
        p.Node().Needs.Add("R", 1, false);
        procs.push_back(&p.Node());
    }
    tStepper s{m};
    s.Through(3);
    tNode *waiter = nullptr;
    for (tNode *p : procs) {
        if (p->WaitingForResources) {
            EXPECT_EQ(waiter, nullptr);
            waiter = p;
        } else {
            EXPECT_EQ(static_cast<long double>(p->ResourceWaitTime), 0.0L);
        }
    }
    ASSERT_NE(waiter, nullptr);
    EXPECT_EQ(static_cast<long double>(waiter->ResourceWaitTime), 3.0L);
    EXPECT_EQ(m.Doc.Pool[0].InUse, 2);

    // The others release in the step phase at clock 5 before the waiter, visited last, asks.
    EXPECT_EQ(s.Through(30), tRunOutcome::Normal);
    EXPECT_EQ(static_cast<long double>(waiter->ResourceWaitTime), 4.0L);
    EXPECT_FALSE(waiter->WaitingForResources);
    for (tNode *p : procs)
        EXPECT_EQ(p->Completed, 1);
    EXPECT_EQ(m.Doc.Pool[0].InUse, 0);
}

TEST(ProcessResources, InterruptibleHoldingTheOnlyTokenIsInterruptedAndReleasesOnce) {
    tProcessModel m(3.0f);
    m.P().CanInterrupt = true;
    m.NeedOne(1);
    m.AddSource(1, 0.0f, 1);
    m.AddSource(1, 1.0f, 5);
    tStepper s{m.M};
    s.Through(2);
    EXPECT_EQ(m.P().WorkStack.Count(), 2);
    EXPECT_EQ(m.M.Doc.Pool[0].InUse, 1);
    s.Through(4);
    EXPECT_EQ(m.P().Completed, 1);
    EXPECT_EQ(m.M.Doc.Pool[0].InUse, 1);
    s.Through(5);
    EXPECT_EQ(m.P().Completed, 2);
    EXPECT_EQ(m.M.Doc.Pool[0].InUse, 0);
    EXPECT_EQ(s.Through(100), tRunOutcome::Normal);
    EXPECT_FALSE(m.M.Said("Free unused resource"));
}

} // namespace
} // namespace fv
