/*
 * Drives start, end and assembly points directly, one step at a time, to pin down when they fire,
 * what they count and what a reset leaves behind. Most tests build a small model, run the network
 * build, set the clock in the run context themselves and call a step function, so no run control
 * gets between the clock and the result. The build comes before any stepping, and values such as
 * the next firing time or the random seed are set after it. The carrier test is the exception: it
 * needs several blocks working together and goes through a full run.
 */
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/blocks.h"
#include "engine/random.h"
#include "model/geometry.h"
#include "support/model_builder.h"

namespace fv {
namespace {

using test::BuildChain;
using test::tChain;
using test::tModelBuilder;

// Steps one block by hand at the clocks 0, tick, 2 tick, ... and records the clocks at which its
// output queue grew and by how much; what it produces is handed back to the pool afterwards.
struct tFiring {
    double Clock;
    int Count;
    // Memberwise equality lets whole vectors of firings be compared; the clocks match exactly
    // because the ticks used here are whole numbers.
    bool operator==(const tFiring &) const = default;
};

std::vector<tFiring> Firings(tModelBuilder &m, tStartBlock &s, long double tick, int ticks) {
    m.SetTick(tick);
    EXPECT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    tRunContext &ctx = m.Control.Ctx;
    ctx.Pool.ReleaseAll();
    // Seeded after the build, so that the first draw of the stepping loop is the first draw of
    // this seed; the Poisson test replays the sequence from the same number.
    ctx.Random.SetSeed(12345);
    std::vector<tFiring> out;
    tStartPoint &node = s.Start();
    for (int k = 0; k < ticks; ++k) {
        // Multiplied rather than summed up, so no rounding error can build up over the ticks.
        ctx.Clock = k * tick;
        StepStart(node, ctx);
        if (!node.OutputQueue.Empty())
            out.push_back({ctx.Clock.AsDouble(), node.OutputQueue.Count()});
        // Without this the next count would include the transactions of earlier ticks.
        node.OutputQueue.Clear();
    }
    return out;
}

TEST(StartPoint, FiresAtTheFirstTickAtOrAfterThePlannedTime) {
    struct tCase {
        long double Tick;
        std::vector<double> Clocks;
    };
    // The interval runs from the clock of the actual firing, not from the planned time. With mean
    // 5 and tick 2, the firing planned for 5 happens at 6, the next is planned for 11 and happens
    // at 12, then 17 gives 18. Counting from the plan would give 10 in place of 12.
    const tCase cases[] = {{1.0L, {0, 5, 10, 15, 20}}, {2.0L, {0, 6, 12, 18}}};
    for (const tCase &c : cases) {
        SCOPED_TRACE(static_cast<double>(c.Tick));
        tModelBuilder m;
        tChain chain = BuildChain(m, 0);
        tStartPoint &s = chain.Start->Start();
        s.FirstFire = 0.0f;
        s.StartCount = 2;
        s.Mean = 5.0f;
        s.Variance = 0.0f;
        std::vector<tFiring> expected;
        for (double clock : c.Clocks)
            expected.push_back({clock, 2});
        // 21 ticks of 1 end at clock 20; for a tick of 2, 10.5 is cut to 10 ticks, which end at
        // clock 18.
        EXPECT_EQ(Firings(m, *chain.Start, c.Tick, static_cast<int>(21 / c.Tick)), expected);
        // Transactions are counted, not firings: five firings of two make 10.
        EXPECT_EQ(s.Completed, 2 * static_cast<int>(c.Clocks.size()));
        EXPECT_EQ(m.Control.Ctx.CreatedTransactions, 2 * c.Clocks.size());
    }
}

TEST(StartPoint, GeneratedTransactionsCarryTheStartPointsSettings) {
    tModelBuilder m;
    tChain chain = BuildChain(m, 0);
    tStartPoint &s = chain.Start->Start();
    s.Priority = 7;
    s.MinCargo = 2;
    s.MaxCargo = 4;
    s.StartCount = 1;
    m.SetTick(1.0L);
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    tRunContext &ctx = m.Control.Ctx;
    ctx.Clock = 3.0L;
    // Equal to the clock, so the single step below is due exactly now.
    s.NextFire = 3.0L;
    StepStart(s, ctx);
    ASSERT_EQ(s.OutputQueue.Count(), 1);
    const tTransaction &t = *s.OutputQueue.Head();
    EXPECT_EQ(t.Creator, &s);
    EXPECT_EQ(t.Priority, 7);
    EXPECT_EQ(t.MinCargo, 2);
    EXPECT_EQ(t.MaxCargo, 4);
    EXPECT_EQ(t.LastQueue, s.InputQueue.QueueId);
    EXPECT_EQ(t.CreatedAt.AsDouble(), 3.0);
    EXPECT_EQ(s.ClockAtExit.Count, 1);
    EXPECT_EQ(s.Completed, 1);
}

TEST(StartPoint, UnsetNextFireIsScheduledWithoutFiring) {
    tModelBuilder m;
    tChain chain = BuildChain(m, 0);
    tStartPoint &s = chain.Start->Start();
    s.Mean = 4.0f;
    s.Variance = 0.0f;
    m.SetTick(1.0L);
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    tRunContext &ctx = m.Control.Ctx;
    // A negative time stands for "not planned yet". The step at clock 2 only plans, 2 + 4 = 6, and
    // produces nothing.
    s.NextFire = -1.0L;
    ctx.Clock = 2.0L;
    StepStart(s, ctx);
    EXPECT_TRUE(s.OutputQueue.Empty());
    EXPECT_EQ(s.NextFire.AsDouble(), 6.0);
}

TEST(StartPoint, NonPositiveCountIsAPoissonDraw) {
    for (std::int16_t count : {std::int16_t(0), std::int16_t(-3)}) {
        SCOPED_TRACE(count);
        tModelBuilder m;
        tChain chain = BuildChain(m, 0);
        tStartPoint &s = chain.Start->Start();
        s.StartCount = count;
        // A fixed interval of one tick makes the point fire in each of the 200 ticks, so firings
        // and count draws match one to one.
        s.Mean = 1.0f;
        s.Variance = 0.0f;
        const std::vector<tFiring> got = Firings(m, *chain.Start, 1.0L, 200);
        // The same draws from a generator of our own: one count per firing, no delay draw.
        tRandom r;
        r.SetSeed(12345);
        std::vector<tFiring> expected;
        std::set<int> sizes;
        for (int k = 0; k < 200; ++k) {
            // The negated count is the mean of the draw, 3 for -3. A draw of 0 still uses up a
            // number from the generator but leaves no entry, since the output queue stays empty;
            // hence the draw comes before the test on n.
            const int n = static_cast<int>(RoundHalfEven(r.PoissonCount(-count)));
            sizes.insert(n);
            if (n > 0)
                expected.push_back({static_cast<double>(k), n});
        }
        EXPECT_EQ(got, expected);
        if (count == 0) {
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_GE(sizes.size(), 4u); // 0, 1, 2, 3, ... all occur
        }
    }
}

TEST(StartPoint, OffScheduleFiringHappensOnceWhenBackOn) {
    tModelBuilder m;
    tChain chain = BuildChain(m, 0);
    m.SetRunLength(1, 4, 10);
    tStartPoint &s = chain.Start->Start();
    s.Mean = 3.0f;
    s.Variance = 0.0f;
    s.Schedule.Marks = "*-**"; // off from clock 10 to 20
    const std::vector<tFiring> got = Firings(m, *chain.Start, 1.0L, 31);
    std::vector<double> clocks;
    for (const tFiring &f : got)
        clocks.push_back(f.Clock);
    // The firing due at 12 falls in the off block and waits for clock 20. Those that would have
    // followed at 15 and 18 are not made up; the interval starts again from 20.
    EXPECT_EQ(clocks, (std::vector<double>{0, 3, 6, 9, 20, 23, 26, 29}));
}

TEST(StartPoint, OneShotFiresInItsFirstTickOnScheduleOnly) {
    tModelBuilder m;
    tChain chain = BuildChain(m, 0);
    m.SetRunLength(1, 4, 10);
    tStartPoint &s = chain.Start->Start();
    s.Distribution = distOneShot;
    s.Mean = 0.0f;
    s.Variance = 0.0f;
    s.FirstFire = 25.0f; // not looked at
    s.StartCount = 3;
    s.Schedule.Marks = "-***";
    EXPECT_EQ(Firings(m, *chain.Start, 1.0L, 40), (std::vector<tFiring>{{10, 3}}));
    EXPECT_TRUE(s.Spent);
    // Clock 15 lies in a block marked on, so it is not the marks that answer false here but the
    // shot already fired.
    EXPECT_FALSE(OnSchedule(s, m.Doc, 15.0L));
}

TEST(EndPoint, OffScheduleKeepsItsQueueAndEmptiesItWhenOn) {
    tModelBuilder m;
    tChain chain = BuildChain(m, 0);
    m.SetRunLength(1, 4, 10);
    m.SetTick(1.0L);
    tNode &end = chain.End->Node();
    end.Schedule.Marks = "-***";
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    tRunContext &ctx = m.Control.Ctx;
    tNode &start = chain.Start->Node();
    for (int i = 0; i < 3; ++i) {
        // The clock moves before each creation because the time to exit is measured from it:
        // created at 0, 2 and 4, removed at 10.
        ctx.Clock = 2.0L * i;
        end.InputQueue.Join(NewTransaction(ctx, &start, 1), true, ctx.Clock);
    }
    // The last tick of the off block; clock 10 already belongs to the next one.
    ctx.Clock = 9.0L;
    StepEnd(end, ctx);
    EXPECT_EQ(end.InputQueue.Count(), 3);
    EXPECT_EQ(end.Completed, 0);
    EXPECT_EQ(ctx.LiveTransactions, 3);

    ctx.Clock = 10.0L;
    StepEnd(end, ctx);
    EXPECT_TRUE(end.InputQueue.Empty());
    EXPECT_EQ(end.Completed, 3);
    EXPECT_EQ(ctx.LiveTransactions, 0);
    EXPECT_EQ(end.ClockAtExit.Count, 3);
    // Time to exit is kept by the block that created the transactions.
    EXPECT_EQ(end.TimeToExit.Count, 0);
    EXPECT_EQ(start.TimeToExit.Count, 3);
    EXPECT_EQ(start.TimeToExit.Sum.AsDouble(), 10.0 + 8.0 + 6.0);
    EXPECT_EQ(start.TimeToExit.Max.AsDouble(), 10.0);
    EXPECT_EQ(ctx.Pool.InUse(), 0u);
}

TEST(EndPoint, LoadedCarrierStopsTheRun) {
    // Carriers from the depot ride through the bus process, which boards passengers finished at
    // the stop; nobody gets off, so the first carrier reaches the end point loaded.
    tModelBuilder m;
    m.SetRunLength(1, 4, 10);
    m.SetTick(1.0L);
    tStartBlock &depot = m.AddStart(0, 0, "Depot");
    tStartBlock &people = m.AddStart(0, 200, "People");
    tProcessBlock &stop = m.AddProcess(200, 200, "Bus stop");
    tProcessBlock &bus = m.AddProcess(200, 0, "Bus");
    tStopBlock &e = m.AddEnd(400, 0);
    depot.Start().MaxCargo = 5;
    depot.Start().Mean = 20.0f;
    depot.Start().Variance = 0.0f;
    people.Start().Mean = 1.0f;
    people.Start().Variance = 0.0f;
    for (tProcessBlock *p : {&stop, &bus}) {
        p->Process().NoQueue = false;
        p->Process().Variance = 0.0f;
    }
    // A passenger takes 1 at the stop and the ride takes 5, so passengers are finished before the
    // first ride ends.
    stop.Process().Mean = 1.0f;
    bus.Process().Mean = 5.0f;
    m.Connect(depot, bus);
    m.Connect(people, stop);
    m.Connect(bus, e);
    m.ConnectLoadUnload(stop, bus, 0);
    EXPECT_EQ(m.Run(), tRunOutcome::Reset);
    EXPECT_EQ(m.Sink.Texts(),
              (std::vector<std::string>{"Carrier stopped while loaded.", "Program reset"}));
    EXPECT_EQ(m.Sink.Entries[0].Caption, "Flowvantage");
    EXPECT_TRUE(m.Control.RunFinished());
    // Counted before the disposal that raised.
    EXPECT_EQ(e.Node().Completed, 1);
}

TEST(ResetNode, ClearsTheRunStateAndKeepsTheParameters) {
    tModelBuilder m;
    m.Doc.Pool.Add("CLERK", 2, false);
    tAssembleBlock &a = m.AddAssemble(0, 0);
    tAssemblePoint &n = a.Assemble();
    n.FirstFire = 4.5f;
    n.Mean = 3.0f;
    n.Needs.Add("CLERK", 2, false);
    // The state of a need whose two tokens are taken; the reset has to turn it round to 2 free and
    // 0 in use.
    n.Needs[0].Current = 0;
    n.Needs[0].InUse = 2;
    tRunContext &ctx = m.Control.Ctx;
    tTransaction *t = NewTransaction(ctx, &n, 1);
    n.InputQueue.Join(t, true, 0.0L);
    n.OutputQueue.Join(NewTransaction(ctx, &n, 1), true, 0.0L);
    n.LoadQueue.Join(NewTransaction(ctx, &n, 1), true, 0.0L);
    n.MasterQueue.Join(NewTransaction(ctx, &n, 1), true, 0.0L);
    n.WorkStack.Push(NewTransaction(ctx, &n, 1));
    n.NextNodes.push_back(&n);
    n.Weights.push_back(1);
    n.Parts.push_back(tPart{"X", 1, 1, 1});
    for (tHistogram *h : {&n.ClockAtExit, &n.TimeToExit}) {
        // A bin width other than the document's tick set below, so that 0.25 afterwards can only
        // come from the reset.
        h->Reset(1.0L);
        h->AddSample(3.0L);
    }
    n.Completed = 9;
    n.WaitingForResources = true;
    n.ResourcesHeld = true;
    n.BusyTicks = 4;
    n.WorkTime = 2.0L;
    n.ResourceWaitTime = 1.0L;
    n.Spent = true;
    n.Inputs = n.Outputs = 3;
    n.IsCarrier = true;
    n.UnloadPercent = 50;
    n.Partner = &n;
    n.RotationIndex = n.RotationCount = 2;
    m.Doc.ClockTick = 0.25L;

    ResetNode(n, ctx);
    EXPECT_TRUE(n.InputQueue.Empty());
    EXPECT_TRUE(n.OutputQueue.Empty());
    EXPECT_TRUE(n.LoadQueue.Empty());
    EXPECT_TRUE(n.MasterQueue.Empty());
    EXPECT_TRUE(n.WorkStack.Empty());
    EXPECT_TRUE(n.NextNodes.empty());
    EXPECT_TRUE(n.Weights.empty());
    EXPECT_TRUE(n.Parts.empty());
    for (const tHistogram *h :
         {&n.ClockAtExit, &n.AgeAtArrival, &n.AgeAtExit, &n.TimeInNode, &n.TimeToExit}) {
        EXPECT_EQ(h->Count, 0);
        EXPECT_EQ(h->BinWidth.AsDouble(), 0.25);
    }
    EXPECT_EQ(n.Needs[0].Current, 2);
    EXPECT_EQ(n.Needs[0].InUse, 0);
    EXPECT_FALSE(n.WaitingForResources);
    // The flag starts out true only for a node without needs, which has nothing to wait for.
    EXPECT_FALSE(n.ResourcesHeld); // it has needs
    EXPECT_EQ(n.Completed, 0);
    EXPECT_EQ(n.BusyTicks, 0);
    EXPECT_EQ(n.WorkTime.AsDouble(), 0.0);
    EXPECT_EQ(n.ResourceWaitTime.AsDouble(), 0.0);
    EXPECT_FALSE(n.Spent);
    EXPECT_EQ(n.Inputs, 0);
    EXPECT_EQ(n.Outputs, 0);
    EXPECT_FALSE(n.IsCarrier);
    // Unset is -1 because 0 is a real percentage, meaning that nobody gets off.
    EXPECT_EQ(n.UnloadPercent, -1);
    EXPECT_EQ(n.Partner, nullptr);
    EXPECT_EQ(n.RotationIndex, 0);
    EXPECT_EQ(n.RotationCount, 0);
    EXPECT_EQ(n.NextFire.AsDouble(), 4.5); // an assembly point is reset as a start point
    EXPECT_EQ(n.Mean, 3.0f);
    // The transactions are the pool's until the next fresh start.
    EXPECT_EQ(ctx.Pool.InUse(), 5u);
}

TEST(ResetNode, KindsOtherThanStartLikeLeaveNextFireUnset) {
    tModelBuilder m;
    tChain c = BuildChain(m, 1);
    tSyncBlock &sync = m.AddSync(0, 300);
    for (tBlock *b : std::vector<tBlock *>{c.Processes[0], c.End, &sync}) {
        // Both times are set to something other than -1, so the check fails if the reset copies
        // the first firing time or leaves the next one alone.
        b->Node().FirstFire = 2.0f;
        b->Node().NextFire = 8.0L;
        ResetNode(b->Node(), m.Control.Ctx);
        EXPECT_EQ(b->Node().NextFire.AsDouble(), -1.0);
        EXPECT_TRUE(b->Node().ResourcesHeld); // no needs
    }
    c.Start->Start().FirstFire = 2.0f;
    ResetNode(c.Start->Node(), m.Control.Ctx);
    EXPECT_EQ(c.Start->Node().NextFire.AsDouble(), 2.0);
}

} // namespace
} // namespace fv
