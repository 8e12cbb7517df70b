/*
 * Checks how a block's output phase hands transactions on to its destinations under the different
 * next-queue choices, including what it does when destinations refuse, are busy or are absent. The
 * tests build a small network, put waiting work, refusals or names straight into the nodes, run
 * OutputNode and then count what reached which input queue. No ticks are run, so the clock stands
 * at 0 unless a test moves it. The random seed, the rotation position and the live and pool counts
 * stay in one model from send to send, so the table-driven tests build a new model for each case.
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

// Start -> Source -> destinations (top to bottom) -> End, built by the network build and then
// driven by hand: transactions are put into the source's output queue and its output phase runs.
// A destination is a process ('P') or an end point ('E').
struct tRoutingModel {
    tModelBuilder M;
    // Source and Dest are plain pointers to blocks added through M. Nothing here deletes them, and
    // they must not be used after M is gone.
    tProcessBlock *Source = nullptr;
    std::vector<tBlock *> Dest;

    // The number of weights sets the number of destinations. A non-empty kinds needs at least one
    // character per weight, since it is indexed with the same i: {1, 1} with "PE" gives a process
    // above an end point.
    tRoutingModel(tNextQueue choice, const std::vector<std::int16_t> &weights,
                  std::string kinds = "") {
        if (kinds.empty())
            kinds.assign(weights.size(), 'P');
        tStartBlock &start = M.AddStart(0, 320);
        Source = &M.AddProcess(200, 320, "Source");
        M.Connect(start, *Source);
        tStopBlock &end = M.AddEnd(640, 320);
        for (std::size_t i = 0; i < weights.size(); ++i) {
            // The rows lie at y = 0, 160, 320, so index 0 is the uppermost destination. Tests that
            // expect "upper first" on a tie rely on this order.
            const int y = static_cast<int>(i) * 160;
            std::string name = "D";
            name += std::to_string(i);
            tBlock *d = kinds[i] == 'E' ? static_cast<tBlock *>(&M.AddEnd(420, y, name))
                                        : static_cast<tBlock *>(&M.AddProcess(420, y, name));
            M.Connect(*Source, *d, weights[i]);
            // Processes lead on to the shared end block, while a destination that is itself an end
            // point gets no outgoing connection.
            if (kinds[i] != 'E')
                M.Connect(*d, end);
            Dest.push_back(d);
        }
        Source->Node().NextQueue = choice;
        EXPECT_EQ(M.Control.NetworkBuild(), tNetworkBuild::Built);
        // Clock and seed are set after the build, so every model starts its routing from the same
        // state. Tests that count random draws read RandSeed after this point.
        Ctx().Clock = 0.0L;
        Ctx().Random.SetSeed(20240601u);
    }

    tRunContext &Ctx() { return M.Control.Ctx; }
    tNode &S() { return Source->Node(); }
    tNode &D(int i) { return Dest[static_cast<std::size_t>(i)]->Node(); }

    tTransaction *Make(const std::string &name = "") {
        tTransaction *t = NewTransaction(Ctx(), &S(), 0);
        if (!name.empty())
            t->Name = name;
        return t;
    }
    // Puts n transactions into the source's output queue and runs its output phase.
    void Send(int n, const std::string &name = "") {
        for (int i = 0; i < n; ++i)
            S().OutputQueue.Join(Make(name), false, Ctx().Clock);
        OutputNode(S(), Ctx());
    }
    // Routes n transactions one by one and tells which destination each reached.
    std::vector<int> SendEach(int n) {
        // The destination is found by comparing input queue counts before and after each send. The
        // result is -1 if no count changed, and the highest index if several did, so this suits
        // choices that place one transaction at one destination.
        std::vector<int> to;
        for (int k = 0; k < n; ++k) {
            std::vector<int> before;
            for (std::size_t i = 0; i < Dest.size(); ++i)
                before.push_back(D(static_cast<int>(i)).InputQueue.Count());
            Send(1);
            int reached = -1;
            for (std::size_t i = 0; i < Dest.size(); ++i)
                if (D(static_cast<int>(i)).InputQueue.Count() != before[i])
                    reached = static_cast<int>(i);
            to.push_back(reached);
        }
        return to;
    }
    // Fills an input queue directly, without the source's routing, so the rotation position and
    // the random seed stay as they were.
    void Queue(int dest, int n) {
        for (int i = 0; i < n; ++i)
            D(dest).InputQueue.Join(Make(), true, Ctx().Clock);
    }
    // Both the accept flag and the schedule are changed: every mark becomes '-', while the number
    // of marks is kept.
    void Refuse(int dest) {
        tNode &n = D(dest);
        n.AlwaysAccept = false;
        n.Schedule.Marks.assign(n.Schedule.Marks.size(), '-');
    }
};

TEST(Routing, ShortestPrefersUpperOnEqualLinesAndSkipsRefusingOnes) {
    struct tCase {
        int UpperWaiting, LowerWaiting;
        bool UpperRefuses;
        int Expected;
    };
    // Line lengths 2/2 go to the upper destination, and to the lower one only when the upper
    // refuses. 3/1 goes to the lower and 0/1 to the upper, so length counts before position.
    const tCase cases[] = {{2, 2, false, 0}, {2, 2, true, 1}, {3, 1, false, 1}, {0, 1, false, 0}};
    for (const tCase &c : cases) {
        tRoutingModel r(nqShortest, {1, 1});
        r.Queue(0, c.UpperWaiting);
        r.Queue(1, c.LowerWaiting);
        if (c.UpperRefuses)
            r.Refuse(0);
        EXPECT_EQ(r.SendEach(1), std::vector<int>{c.Expected})
            << c.UpperWaiting << "/" << c.LowerWaiting << " refuses " << c.UpperRefuses;
    }
}

TEST(Routing, WaitForIdleHoldsTransactionsWhileEveryDestinationIsBusy) {
    tRoutingModel r(nqIdle, {1, 1});
    // The two destinations are busy in different ways: the upper has a transaction waiting, the
    // lower has one on its work stack. Either must be enough to hold the source's transactions
    // back.
    r.Queue(0, 1);
    r.D(1).WorkStack.Push(r.Make());
    r.Send(2);
    EXPECT_EQ(r.S().OutputQueue.Count(), 2);
    EXPECT_EQ(r.D(0).InputQueue.Count(), 1);
    EXPECT_EQ(r.D(1).InputQueue.Count(), 0);

    // With its work stack empty the lower destination is idle. OutputNode is called directly
    // because Send would add new transactions to the two that are held.
    r.D(1).WorkStack.Pop();
    OutputNode(r.S(), r.Ctx());
    // The lower one takes one and is busy again.
    EXPECT_EQ(r.S().OutputQueue.Count(), 1);
    EXPECT_EQ(r.D(1).InputQueue.Count(), 1);
}

TEST(Routing, WaitForIdleTreatsAnEndPointAsAlwaysIdle) {
    tRoutingModel r(nqIdle, {1, 1}, "PE");
    r.Queue(0, 1);
    // Five transactions already wait at the end point, which would make a process busy. All three
    // sent still go there, 5 + 3 = 8, and none waits for the upper process.
    r.Queue(1, 5);
    r.Send(3);
    EXPECT_TRUE(r.S().OutputQueue.Empty());
    EXPECT_EQ(r.D(1).InputQueue.Count(), 8);
}

TEST(Routing, RandomWithWeightsOneAndThreeSendsAboutAQuarterUpwards) {
    tRoutingModel r(nqRandom, {1, 3});
    // The seed is kept before sending, so that a reference generator can replay the same number of
    // draws and must end at the same seed.
    const std::uint32_t seed = r.Ctx().Random.RandSeed;
    const int n = 4000;
    r.Send(n);
    // The upper share is 1 of 1 + 3, so 1000 of 4000 are expected. The standard deviation is about
    // 27, which leaves 120 as a wide margin.
    EXPECT_NEAR(r.D(0).InputQueue.Count(), n / 4, 120);
    EXPECT_EQ(r.D(0).InputQueue.Count() + r.D(1).InputQueue.Count(), n);

    // Blocked and Route each draw once per transaction.
    tRandom ref;
    ref.SetSeed(seed);
    for (int i = 0; i < 2 * n; ++i)
        ref.RandomInt(4);
    EXPECT_EQ(r.Ctx().Random.RandSeed, ref.RandSeed);
}

TEST(Routing, RandomFallsBackToShortestWhenTheDrawnDestinationRefuses) {
    // The upper one holds all the weight but is off schedule.
    tRoutingModel r(nqRandom, {5, 0, 0});
    r.Refuse(0);
    // The lines of the two accepting destinations start at 2 and 0. The first two transactions go
    // to index 2, making it 2/2, and the third goes to the upper of the equal lines, index 1.
    r.Queue(1, 2);
    EXPECT_EQ(r.SendEach(3), (std::vector<int>{2, 2, 1}));
}

TEST(Routing, RandomWithWeightsOutsideTheDrawRangeStillPicksByWeight) {
    // Sum 0: the last entry, one draw per choice all the same.
    tRoutingModel zero(nqRandom, {0, 0});
    const std::uint32_t seed = zero.Ctx().Random.RandSeed;
    zero.Send(10);
    EXPECT_EQ(zero.D(1).InputQueue.Count(), 10);
    tRandom ref;
    ref.SetSeed(seed);
    // Ten transactions at two draws each make 20. A zero weight sum must not skip a draw, or the
    // random sequence of the rest of a run would shift.
    for (int i = 0; i < 20; ++i)
        ref.Random();
    EXPECT_EQ(zero.Ctx().Random.RandSeed, ref.RandSeed);

    // Sum 98301, beyond the 16-bit range: about a third each.
    tRoutingModel big(nqRandom, {32767, 32767, 32767});
    big.Send(3000);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(big.D(i).InputQueue.Count(), 1000, 120) << i;
}

TEST(Routing, RotationFollowsWeightsAndSkipsRefusingDestinations) {
    struct tCase {
        std::vector<std::int16_t> Weights;
        int Refusing;
        std::vector<int> Expected;
    };
    // A weight is the number of transactions sent in a row before the rotation moves on: {2, 1}
    // gives 0, 0, 1 and starts again, {1, 2, 1} gives 0, 1, 1, 2, 0. Refusing is the index of the
    // refusing destination, or -1 for none; its turns fall to the other one.
    const tCase cases[] = {
        {{2, 1}, -1, {0, 0, 1, 0, 0, 1, 0}},
        {{1, 2, 1}, -1, {0, 1, 1, 2, 0}},
        {{2, 1}, 0, {1, 1, 1}},
        {{2, 1}, 1, {0, 0, 0, 0}},
        {{0, 0}, 0, {1, 1}},  // zero weights move on at every advance
        {{-3, 5}, 1, {0, 0}}, // a negative weight as well
    };
    for (const tCase &c : cases) {
        tRoutingModel r(nqRotation, c.Weights);
        if (c.Refusing >= 0)
            r.Refuse(c.Refusing);
        EXPECT_EQ(r.SendEach(static_cast<int>(c.Expected.size())), c.Expected)
            << "weights " << c.Weights[0] << "," << c.Weights[1] << " refusing " << c.Refusing;
    }
}

TEST(Routing, SpillOverFillsEachLineUpToTheCountThenWaits) {
    tRoutingModel r(nqSpillOver, {1, 1});
    // With a limit of 3 the seven transactions split into 3 for the upper line, 3 for the lower
    // and 1 that stays in the output queue.
    r.S().SpillCount = 3;
    r.Send(7);
    EXPECT_EQ(r.D(0).InputQueue.Count(), 3);
    EXPECT_EQ(r.D(1).InputQueue.Count(), 3);
    EXPECT_EQ(r.S().OutputQueue.Count(), 1);
}

TEST(Routing, CopyAllSendsTheOriginalAndCopiesWithOneSerial) {
    struct tCase {
        int Refusing;
        std::vector<int> Expected; // transactions per destination
    };
    const tCase cases[] = {{-1, {1, 1, 1}}, {1, {1, 0, 1}}, {0, {0, 1, 1}}};
    for (const tCase &c : cases) {
        tRoutingModel r(nqCopyAll, {1, 1, 1});
        if (c.Refusing >= 0)
            r.Refuse(c.Refusing);
        tTransaction *t = r.Make();
        const std::uint32_t serial = t->Serial;
        r.S().OutputQueue.Join(t, false, 0.0L);
        OutputNode(r.S(), r.Ctx());

        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(r.D(i).InputQueue.Count(), c.Expected[static_cast<std::size_t>(i)]) << i;
            if (r.D(i).InputQueue.Count() == 1) {
                EXPECT_EQ(r.D(i).InputQueue.Head()->Serial, serial);
                // The original belongs to the first destination and the others get copies. When
                // destination 0 refuses, the original is not passed on to another one: both placed
                // transactions are copies with its serial.
                EXPECT_EQ(r.D(i).InputQueue.Head() == t, i == 0);
            }
        }
        // The exit is recorded once; a lost copy still counts as live, but its memory is free.
        EXPECT_EQ(r.S().ClockAtExit.Count, 1);
        EXPECT_EQ(r.Ctx().LiveTransactions, 3);
        int placed = 0;
        for (int n : c.Expected)
            placed += n;
        EXPECT_EQ(r.Ctx().Pool.InUse(), static_cast<std::size_t>(placed));
    }
}

TEST(Routing, CopyAllWaitsWhenNoDestinationAccepts) {
    tRoutingModel r(nqCopyAll, {1, 1});
    r.Refuse(0);
    r.Refuse(1);
    r.Send(2);
    EXPECT_EQ(r.S().OutputQueue.Count(), 2);
    // The live count stays at 2, so no copies are made while the transactions are held back.
    EXPECT_EQ(r.Ctx().LiveTransactions, 2);
}

TEST(Routing, ByNameIgnoresAcceptanceAndDropsTransactionsWithoutMatch) {
    tRoutingModel r(nqByName, {1, 1});
    r.D(1).Name = "ORDER";
    r.Refuse(1);
    // "Order" and "order " both match the node name "ORDER": neither letter case nor a trailing
    // space counts.
    r.Send(1, "Order");
    r.Send(1, "order ");
    EXPECT_EQ(r.D(1).InputQueue.Count(), 2);
    EXPECT_EQ(r.D(0).InputQueue.Count(), 0);

    r.Send(1, "Nobody");
    EXPECT_TRUE(r.S().OutputQueue.Empty());
    EXPECT_EQ(r.D(0).InputQueue.Count() + r.D(1).InputQueue.Count(), 2);
    EXPECT_EQ(r.Ctx().LiveTransactions, 3); // dropped, not disposed of
    EXPECT_EQ(r.Ctx().Pool.InUse(), 2u);
    // Every placed transaction moves the rotation on, whatever the choice.
    EXPECT_EQ(r.S().RotationIndex, 0);
    EXPECT_EQ(r.S().RotationCount, 0);
    // With weights 1 and 1 the two placed transactions took the index from 0 to 1 and back to 0,
    // and the dropped one left it there. This third placed one moves it to 1.
    r.Send(1, "ORDER");
    EXPECT_EQ(r.S().RotationIndex, 1);
}

TEST(Routing, ArrivalsAreStampedWithTheClock) {
    for (tNextQueue choice : {nqShortest, nqCopyAll}) {
        tRoutingModel r(choice, {1, 1});
        r.S().OutputQueue.Join(r.Make(), false, 0.0L); // made at clock 0
        // The clock moves on between the join and the output phase, so the stamp of 7 can only
        // come from the move, not from creation or the wait in the output queue.
        r.Ctx().Clock = 7.0L;
        OutputNode(r.S(), r.Ctx());
        int arrived = 0;
        for (int i = 0; i < 2; ++i) {
            for (const tTransaction *t : r.D(i).InputQueue) {
                EXPECT_EQ(static_cast<long double>(t->ArrivedAt), 7.0L) << int(choice);
                EXPECT_EQ(t->LastQueue, r.S().OutputQueue.QueueId) << int(choice);
                ++arrived;
            }
        }
        // The count makes sure the checks in the loop above really ran: one arrival for the
        // shortest line, one at each destination for copies.
        EXPECT_EQ(arrived, choice == nqCopyAll ? 2 : 1);
    }
}

TEST(Routing, BlockWithPartnerNeverBlocks) {
    for (bool partner : {false, true}) {
        tRoutingModel r(nqShortest, {1, 1});
        r.Refuse(0);
        r.Refuse(1);
        if (partner)
            r.S().Partner = &r.D(0);
        r.Send(2);
        EXPECT_EQ(r.S().OutputQueue.Count(), partner ? 0 : 2);
        // With a partner set, refused transactions leave the output queue and their memory is
        // released, yet they still count as live. Without one they stay queued.
        EXPECT_EQ(r.Ctx().Pool.InUse(), partner ? 0u : 2u);
        EXPECT_EQ(r.Ctx().LiveTransactions, 2);
    }
}

TEST(Routing, BlockWithoutDestinationsKeepsItsTransactions) {
    const tNextQueue choices[] = {nqShortest, nqIdle, nqCopyAll, nqRandom, nqSpillOver, nqRotation};
    for (tNextQueue choice : choices) {
        tRoutingModel r(choice, {1});
        // NextNodes and Weights are cleared together because they hold one entry each per
        // connection. The unchanged seed below shows that even the random choice draws nothing
        // when there is no destination.
        r.S().NextNodes.clear();
        r.S().Weights.clear();
        const std::uint32_t seed = r.Ctx().Random.RandSeed;
        r.Send(2);
        EXPECT_EQ(r.S().OutputQueue.Count(), 2) << int(choice);
        EXPECT_EQ(r.Ctx().Random.RandSeed, seed) << int(choice);
    }
}

TEST(Routing, AnimateCollectsEachMovedConnectionOnce) {
    for (bool animate : {false, true}) {
        tRoutingModel r(nqShortest, {1, 1});
        r.Ctx().Animate = animate;
        r.Send(5);
        if (!animate) {
            EXPECT_EQ(r.Ctx().Moves.Count(), 0);
            continue;
        }
        // Five transactions alternate between the two lines, three up and two down, but each
        // connection is collected once, in the order of first use. Moves[0] is therefore the one
        // to the upper destination.
        ASSERT_EQ(r.Ctx().Moves.Count(), 2);
        const tBlock &s = *r.Source;
        const tBlock &d0 = *r.Dest[0];
        // The expected segment runs from centre to centre in screen coordinates of a default view
        // state, narrowed to 16 bits.
        const tSegment expected{static_cast<std::int16_t>(tViewState().ScreenX(s.CentreX())),
                                static_cast<std::int16_t>(tViewState().ScreenY(s.CentreY())),
                                static_cast<std::int16_t>(tViewState().ScreenX(d0.CentreX())),
                                static_cast<std::int16_t>(tViewState().ScreenY(d0.CentreY()))};
        EXPECT_EQ(r.Ctx().Moves[0], expected);
    }
}

} // namespace
} // namespace fv
