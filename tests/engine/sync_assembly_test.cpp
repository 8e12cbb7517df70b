/*
 * Tests how a sync point reunites copies of one transaction and how an assembly point turns
 * counted parts, with or without a master, into products. Some tests let a stepper run a small
 * network clock by clock, so timing is checked too. Others call NetworkBuild once, put
 * transactions into the input queue by hand and call StepSync or StepAssemble directly, so one
 * step's effect on queues, counts and serials can be seen alone. Sources and delays have variance
 * 0, which makes the expected clocks exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/blocks.h"
#include "model/geometry.h"
#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;
using test::tStepper;

// A start point that fires count transactions at firstFire and then every interval.
tStartBlock &AddSource(tModelBuilder &m, int y, std::string_view name, int count, float firstFire,
                       float interval = 1000.0f) {
    // The default interval of 1000 puts a second firing beyond the clocks these tests step to, so
    // a source fires once unless a test passes its own interval.
    tStartBlock &s = m.AddStart(0, y, name);
    s.Start().StartCount = static_cast<std::int16_t>(count);
    s.Start().FirstFire = firstFire;
    s.Start().Mean = interval;
    s.Start().Variance = 0.0f;
    return s;
}

tProcessBlock &AddDelay(tModelBuilder &m, int x, int y, float mean) {
    tProcessBlock &p = m.AddProcess(x, y);
    p.Node().Mean = mean;
    p.Node().Variance = 0.0f;
    return p;
}

TEST(SyncPoint, CopiesFromThreeBranchesReleaseOneWhenGatherIsReached) {
    struct tCase {
        int Gather;
        std::vector<float> Means; // branch job times; a branch delivers at clock = its mean
        int Released;             // clock at which the released transaction reaches the end
        int StillWaiting;
    };
    // Release comes one tick after the copy that completes the gather: means 1, 2, 5 with Gather 3
    // complete at 5 and release at 6, while means 1, 1, 5 with Gather 2 complete at 1 and release
    // at 2.
    const tCase cases[] = {
        {3, {1, 2, 5}, 6, 0},
        {2, {1, 1, 1}, 2, 0}, // the third copy, already queued, is discarded
        {2, {1, 1, 5}, 2, 1}, // the late third copy waits alone
    };
    for (const tCase &c : cases) {
        tModelBuilder m;
        m.SetTick(1.0L);
        m.SetRunLength(1, 1, 20);
        tStartBlock &s = AddSource(m, 160, "Start", 1, 0.0f);
        // nqCopyAll sends the original or a copy down each connection, so the three arrivals at
        // the sync point share a serial and can match.
        s.Start().NextQueue = nqCopyAll;
        tSyncBlock &sync = m.AddSync(400, 160);
        sync.Sync().Gather = static_cast<std::int16_t>(c.Gather);
        tStopBlock &end = m.AddEnd(600, 160);
        m.Connect(sync, end);
        for (std::size_t i = 0; i < c.Means.size(); ++i) {
            tProcessBlock &p = AddDelay(m, 200, static_cast<int>(i) * 160, c.Means[i]);
            m.Connect(s, p);
            m.Connect(p, sync);
        }
        tStepper st{m};
        int released = -1;
        for (int k = 0; k <= 10; ++k) {
            st.Through(k);
            if (!end.Node().InputQueue.Empty() && released < 0)
                released = k;
        }
        EXPECT_EQ(released, c.Released) << c.Gather;
        EXPECT_EQ(sync.Node().Completed, 1);
        EXPECT_EQ(sync.Node().InputQueue.Count(), c.StillWaiting);
        // One original and two copies; the end point disposed of one, the discarded copies
        // still count as live.
        EXPECT_EQ(m.Control.Ctx.LiveTransactions, 2);
    }
}

// A sync point fed by one process, driven by hand after the network build.
struct tSyncModel {
    tModelBuilder M;
    tSyncBlock *Block = nullptr;
    tStartBlock *Source = nullptr;
    // The source is not stepped in these tests; it serves as the origin node that New needs.
    tSyncModel() {
        Source = &AddSource(M, 0, "Start", 1, 0.0f);
        Block = &M.AddSync(200, 0);
        tStopBlock &end = M.AddEnd(400, 0);
        M.Connect(*Source, *Block);
        M.Connect(*Block, end);
        Sync().Gather = 2;
        EXPECT_EQ(M.Control.NetworkBuild(), tNetworkBuild::Built);
    }
    tSyncPoint &Sync() { return Block->Sync(); }
    tRunContext &Ctx() { return M.Control.Ctx; }
    tTransaction *Arrive(tTransaction *t) {
        Sync().InputQueue.Join(t, true, Ctx().Clock);
        return t;
    }
    tTransaction *New() { return Arrive(NewTransaction(Ctx(), &Source->Node(), 0)); }
    // The copy keeps the serial of t, and equal serials are what the sync point counts. New gives
    // a fresh serial, so two transactions from New do not match.
    tTransaction *CopyOf(const tTransaction *t) { return Arrive(CopyTransaction(Ctx(), *t)); }
};

// The queue holds a, b and a copy of a. With Gather 2 the serial of a occurs twice, so the one
// nearer the head moves to the output, the copy is discarded and b stays.
TEST(SyncPoint, ReleasesTheMatchedSerialNearestTheHeadAndKeepsTheRest) {
    tSyncModel s;
    tTransaction *a = s.New();
    tTransaction *b = s.New();
    s.CopyOf(a);
    StepSync(s.Sync(), s.Ctx());
    ASSERT_EQ(s.Sync().OutputQueue.Count(), 1);
    EXPECT_EQ(s.Sync().OutputQueue.Head(), a);
    EXPECT_EQ(a->LastQueue, s.Sync().InputQueue.QueueId);
    ASSERT_EQ(s.Sync().InputQueue.Count(), 1);
    EXPECT_EQ(s.Sync().InputQueue.Head(), b);
    EXPECT_FALSE(s.Sync().InputQueue.Changed);
    EXPECT_EQ(s.Sync().Completed, 1);
    EXPECT_EQ(s.Sync().ClockAtExit.Count, 1);
}

TEST(SyncPoint, LooksAtItsQueueOnlyAfterItChanged) {
    tSyncModel s;
    tTransaction *a = s.New();
    StepSync(s.Sync(), s.Ctx());
    EXPECT_EQ(s.Sync().InputQueue.Count(), 1);

    s.Sync().Gather = 1; // would let a through, but nothing joined or left since
    StepSync(s.Sync(), s.Ctx());
    EXPECT_EQ(s.Sync().InputQueue.Count(), 1);

    // The arrival marks the queue as changed again. With Gather 1 both serials now qualify, and a
    // single step releases both, a first, hence Completed 2.
    s.New();
    StepSync(s.Sync(), s.Ctx());
    EXPECT_TRUE(s.Sync().InputQueue.Empty());
    EXPECT_EQ(s.Sync().OutputQueue.Head(), a);
    EXPECT_EQ(s.Sync().Completed, 2);
}

TEST(SyncPoint, GatherOneDiscardsEveryWaitingCopy) {
    tSyncModel s;
    s.Sync().Gather = 1;
    tTransaction *a = s.New();
    s.CopyOf(a);
    s.CopyOf(a);
    // Taken before the step for comparison: discarding two copies returns two transactions to the
    // pool, yet LiveTransactions stays at 3 because a discard does not lower it.
    const std::size_t inUse = s.Ctx().Pool.InUse();
    StepSync(s.Sync(), s.Ctx());
    EXPECT_EQ(s.Sync().OutputQueue.Count(), 1);
    EXPECT_TRUE(s.Sync().InputQueue.Empty());
    EXPECT_EQ(s.Ctx().Pool.InUse(), inUse - 2);
    EXPECT_EQ(s.Ctx().LiveTransactions, 3);
}

// Sources -> an assembly point -> End. Each source is joined with a part count (0 or less: the
// master connection).
struct tAssemblyModel {
    tModelBuilder M;
    tAssembleBlock *Block = nullptr;
    tStopBlock *EndBlock = nullptr;
    int NextY = 0;
    tAssemblyModel() {
        M.SetTick(1.0L);
        M.SetRunLength(1, 1, 40);
        Block = &M.AddAssemble(300, 0, "Asm");
        EndBlock = &M.AddEnd(500, 0);
        M.Connect(*Block, *EndBlock);
        Asm().Variance = 0.0f;
    }
    tStartBlock &Feed(std::string_view name, int count, float firstFire, std::int16_t parts,
                      float interval = 1000.0f) {
        NextY += 160;
        tStartBlock &s = AddSource(M, NextY, name, count, firstFire, interval);
        // Connect returns the connection by reference, so the count is stored in the model. The
        // network build turns it into a part's need, so Feed must come before the build.
        M.Connect(s, *Block).AssemblyCount = parts;
        return s;
    }
    tAssemblePoint &Asm() { return Block->Assemble(); }
    tNode &End() { return EndBlock->Node(); }
    const tPart *Part(std::string_view name) const {
        for (const tPart &p : Block->Assemble().Parts)
            if (p.Name == name)
                return &p;
        return nullptr;
    }
};

// Three X and one Y arrive at clock 0 and are counted at clock 1. The set takes 2 X and 1 Y,
// leaving 3 - 2 = 1 X and 1 - 1 = 0 Y, too few for a second product.
TEST(AssemblyPoint, BuildsOneProductFromTwoXAndOneYAndKeepsTheSpare) {
    tAssemblyModel a;
    a.Feed("X", 3, 0.0f, 2);
    a.Feed("Y", 1, 0.0f, 1);
    tStepper s{a.M};
    s.Through(1);
    EXPECT_EQ(a.Asm().Completed, 1);
    ASSERT_NE(a.Part("X"), nullptr);
    ASSERT_NE(a.Part("Y"), nullptr);
    EXPECT_EQ(a.Part("X")->OnHand, 1);
    EXPECT_EQ(a.Part("Y")->OnHand, 0);
    ASSERT_EQ(a.End().InputQueue.Count(), 1);
    const tTransaction *product = a.End().InputQueue.Head();
    EXPECT_EQ(product->Name, "Asm");
    EXPECT_EQ(static_cast<long double>(product->CreatedAt), 1.0L);
    // The four parts are gone; the product lives.
    EXPECT_EQ(a.M.Control.Ctx.LiveTransactions, 1);
}

// The master arrives at 0, moves to MasterQueue at 1 and waits there until Y, fired at 3, is
// counted at 4. Serial, name and creation time come from the master; priority, tag and cargo limit
// come from the assembly point.
TEST(AssemblyPoint, ProductFromAMasterIsACopyOfIt) {
    tAssemblyModel a;
    a.Asm().Priority = 7;
    a.Asm().TransactionValue = 9;
    a.Asm().MaxCargo = 4;
    a.Feed("Master", 1, 0.0f, 0);
    a.Feed("Y", 1, 3.0f, 1);
    tStepper s{a.M};
    s.Through(0);
    ASSERT_EQ(a.Asm().InputQueue.Count(), 1);
    const std::uint32_t serial = a.Asm().InputQueue.Head()->Serial;
    s.Through(1);
    EXPECT_EQ(a.Asm().MasterQueue.Count(), 1);
    s.Through(4);
    EXPECT_TRUE(a.Asm().MasterQueue.Empty());
    ASSERT_EQ(a.End().InputQueue.Count(), 1);
    const tTransaction *product = a.End().InputQueue.Head();
    EXPECT_EQ(product->Serial, serial);
    EXPECT_EQ(product->Name, "Master");
    EXPECT_EQ(static_cast<long double>(product->CreatedAt), 0.0L);
    EXPECT_EQ(product->Priority, 7);
    EXPECT_EQ(product->Tag, 9);
    EXPECT_EQ(product->MaxCargo, 4);
    EXPECT_EQ(a.M.Control.Ctx.LiveTransactions, 1); // master and part destroyed
}

// A StartCount of -2 is a Poisson mean of 2 per set, and 0 is a mean of 0. The test replays the
// draws with a second generator from the same seed and compares the totals.
TEST(AssemblyPoint, StartCountBelowOneMakesAPoissonNumberOfProductsPerSet) {
    for (std::int16_t count : {std::int16_t(-2), std::int16_t(0)}) {
        tAssemblyModel a;
        a.Asm().StartCount = count;
        a.Feed("Y", 1, 0.0f, 1, 1.0f); // one complete set per tick from clock 1 on
        const int sets = 30;
        tStepper s{a.M};
        s.Through(sets);

        // Nothing else draws: every delay has variance 0.
        tRandom ref;
        ref.SetSeed(static_cast<std::uint32_t>(a.M.Doc.Seed));
        int expected = 0;
        bool someEmpty = false;
        for (int i = 0; i < sets; ++i) {
            const int n =
                static_cast<int>(RoundHalfEven(ref.PoissonCount(static_cast<float>(-count))));
            expected += n;
            someEmpty = someEmpty || n == 0;
        }
        EXPECT_TRUE(someEmpty); // the seed covers a set that yields nothing
        EXPECT_EQ(a.Asm().Completed, expected) << count;
        // Equal seeds mean the run made the same draws as the replay; an extra or skipped draw for
        // some set would part them.
        EXPECT_EQ(a.M.Control.Ctx.Random.RandSeed, ref.RandSeed) << count;
    }
}

// Both parts have the same source queue, and an arrival is credited to the first part that
// matches. Five arrivals by clock 5 therefore give 5 and 0, and the second part's need of 1 is not
// met.
TEST(AssemblyPoint, TwoConnectionsFromOneBlockNeverCompleteASet) {
    tAssemblyModel a;
    tStartBlock &x = a.Feed("X", 1, 0.0f, 1, 1.0f);
    a.M.Connect(x, *a.Block).AssemblyCount = 1;
    tStepper s{a.M};
    s.Through(5);
    EXPECT_EQ(a.Asm().Completed, 0);
    ASSERT_EQ(a.Asm().Parts.size(), 2u);
    const int first = a.Asm().Parts[0].OnHand;
    const int second = a.Asm().Parts[1].OnHand;
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 0);
}

// An assembly point driven by hand after the network build.
struct tBuiltAssembly : tAssemblyModel {
    tRunContext &Ctx() { return M.Control.Ctx; }
    // fromQueue plays the queue the transaction left last, which is compared with each part's
    // SourceQueue to find its part. The test must have called NetworkBuild after its feeds.
    tTransaction *Arrive(std::int32_t fromQueue) {
        tTransaction *t = NewTransaction(Ctx(), &Asm(), 0);
        t->LastQueue = fromQueue;
        Asm().InputQueue.Join(t, true, Ctx().Clock);
        return t;
    }
};

// With Needed 0 the set stays complete however many products are built, so a step must stop after
// one; otherwise it would not end.
TEST(AssemblyPoint, SetNeedingNoPartIsBuiltOncePerStep) {
    tBuiltAssembly a;
    a.Feed("X", 1, 0.0f, 1);
    ASSERT_EQ(a.M.Control.NetworkBuild(), tNetworkBuild::Built);
    tPart &part = a.Asm().Parts[0];
    part.Needed = 0;
    const tTransaction *t = a.Arrive(part.SourceQueue);
    const std::uint32_t serial = t->Serial;
    StepAssemble(a.Asm(), a.Ctx());
    EXPECT_EQ(a.Asm().Completed, 1);
    // A part count of 0 takes the arrival as the master: the product is its copy.
    EXPECT_TRUE(a.Asm().MasterQueue.Empty());
    ASSERT_EQ(a.Asm().OutputQueue.Count(), 1);
    EXPECT_EQ(a.Asm().OutputQueue.Head()->Serial, serial);
    EXPECT_EQ(a.Asm().OutputQueue.Head()->LastQueue, a.Asm().InputQueue.QueueId);
}

// An arrival whose queue matches no part is judged by the last entry in Parts. If that count is 0
// it becomes the master; if it is 1 it adds to no OnHand.
TEST(AssemblyPoint, ArrivalFromAnUnknownQueueCountsNowhereButCanBecomeTheMaster) {
    // Parts are in reverse connection order: the last one is the first connection's.
    struct tCase {
        std::int16_t FirstConnection;
        int InMaster;
    };
    const tCase cases[] = {{0, 1}, {1, 0}};
    for (const tCase &c : cases) {
        tBuiltAssembly a;
        a.Feed("First", 1, 0.0f, c.FirstConnection);
        a.Feed("Second", 1, 0.0f, 1);
        ASSERT_EQ(a.M.Control.NetworkBuild(), tNetworkBuild::Built);
        a.Arrive(-1);
        StepAssemble(a.Asm(), a.Ctx());
        EXPECT_EQ(a.Asm().MasterQueue.Count(), c.InMaster) << c.FirstConnection;
        for (const tPart &p : a.Asm().Parts)
            EXPECT_EQ(p.OnHand, 0);
        EXPECT_EQ(a.Asm().Completed, 0);
    }
}

} // namespace
} // namespace fv
