#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "engine/blocks.h"
#include "model/geometry.h"
#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;
using test::tStepper;

tStartBlock &AddSource(tModelBuilder &m, int y, std::string_view name, int count) {
    tStartBlock &s = m.AddStart(0, y, name);
    s.Start().StartCount = static_cast<std::int16_t>(count);
    s.Start().Mean = 1000.0f;
    s.Start().Variance = 0.0f;
    return s;
}

tProcessBlock &AddDelay(tModelBuilder &m, int x, int y, std::string_view name, float mean) {
    tProcessBlock &p = m.AddProcess(x, y, name);
    p.Node().Mean = mean;
    p.Node().Variance = 0.0f;
    return p;
}

// The stop A and the carrier process B (job time 2) of a load/unload connection; one carrier
// from Bus goes through B to Hold, where it stays, or to an end point. Passengers are put into
// B's load queue by hand.
struct tCarrierModel {
    tModelBuilder M;
    tProcessBlock *A = nullptr;
    tProcessBlock *B = nullptr;
    tBlock *After = nullptr;
    tStepper Steps{M};

    tCarrierModel(std::int16_t minCargo, std::int16_t maxCargo, bool otherInputToA,
                  bool endAfterB = false) {
        M.SetTick(1.0L);
        M.SetRunLength(1, 1, 20);
        tStartBlock &bus = AddSource(M, 0, "Bus", 1);
        bus.Start().MinCargo = minCargo;
        bus.Start().MaxCargo = maxCargo;
        B = &AddDelay(M, 200, 0, "B", 2.0f);
        A = &AddDelay(M, 200, 200, "A", 0.0f);
        M.Connect(bus, *B);
        M.ConnectLoadUnload(*A, *B, 100);
        if (endAfterB) {
            After = &M.AddEnd(400, 0);
            M.Connect(*B, *After);
        } else {
            After = &AddDelay(M, 400, 0, "Hold", 1000.0f);
            tStopBlock &end = M.AddEnd(600, 0);
            M.Connect(*B, *After);
            M.Connect(*After, end);
        }
        if (otherInputToA) {
            tStartBlock &none = AddSource(M, 200, "None", 0);
            M.Connect(none, *A);
        }
    }
    void Board(int n) {
        for (int i = 0; i < n; ++i)
            B->Node().LoadQueue.Join(NewTransaction(M.Control.Ctx, &A->Node(), 0), false,
                                     M.Control.Ctx.Clock);
    }
    // The carrier once B has let it go.
    const tTransaction *Departed() const {
        const tNode &h = After->Node();
        if (!h.WorkStack.Empty())
            return h.WorkStack.Top();
        return h.InputQueue.Head();
    }
};

TEST(Carriers, CarrierTakesAtMostMaxCargo) {
    tCarrierModel m(0, 3, false);
    m.Steps.Through(0);
    m.Board(5);
    m.Steps.Through(2);
    ASSERT_EQ(m.B->Node().Completed, 1);
    ASSERT_NE(m.Departed(), nullptr);
    EXPECT_EQ(m.Departed()->Cargo.Count(), 3);
    EXPECT_EQ(m.B->Node().LoadQueue.Count(), 2);
}

TEST(Carriers, MinCargoHoldsTheCarrierOnlyWhileTheStopHasAnotherInput) {
    for (bool otherInput : {false, true}) {
        tCarrierModel m(2, 5, otherInput);
        m.Steps.Through(0);
        m.Board(1);
        m.Steps.Through(5);
        if (!otherInput) {
            EXPECT_EQ(m.B->Node().Completed, 1);
            ASSERT_NE(m.Departed(), nullptr);
            EXPECT_EQ(m.Departed()->Cargo.Count(), 1);
            continue;
        }
        EXPECT_EQ(m.B->Node().Completed, 0);
        ASSERT_EQ(m.B->Node().WorkStack.Count(), 1);
        EXPECT_EQ(m.B->Node().WorkStack.Top()->Cargo.Count(), 1);
        m.Board(1);
        m.Steps.Through(6);
        EXPECT_EQ(m.B->Node().Completed, 1);
        ASSERT_NE(m.Departed(), nullptr);
        EXPECT_EQ(m.Departed()->Cargo.Count(), 2);
    }
}

TEST(Carriers, LoadedCarrierAtAnEndPointEndsTheRun) {
    tCarrierModel m(0, 5, false, true);
    m.Steps.Through(0);
    m.Board(1);
    EXPECT_EQ(m.Steps.Through(20), tRunOutcome::Reset);
    EXPECT_TRUE(m.M.Said("Carrier stopped while loaded."));
    EXPECT_TRUE(m.M.Said("Program reset"));
    EXPECT_FALSE(m.M.Said("Normal completion"));
}

TEST(Carriers, EachPassengerGetsOffWhenItsDrawIsAtMostThePercent) {
    tCarrierModel m(0, 20, false);
    ASSERT_EQ(m.M.Control.NetworkBuild(), tNetworkBuild::Built);
    tRunContext &ctx = m.M.Control.Ctx;
    ctx.Random.SetSeed(777u);
    tRandom ref;
    ref.SetSeed(777u);
    std::vector<int> draws;
    for (int i = 0; i < 12; ++i)
        draws.push_back(ref.RandomRange(1, 100));
    // The percent equals the first draw, so that passenger is on the edge and gets off.
    tNode &b = m.B->Node();
    b.UnloadPercent = static_cast<std::int16_t>(draws[0]);

    tTransaction *carrier = NewTransaction(ctx, &b, 0);
    std::vector<tTransaction *> aboard;
    for (int i = 0; i < 12; ++i) {
        aboard.push_back(NewTransaction(ctx, &m.A->Node(), 0));
        carrier->Cargo.Join(aboard.back(), false, ctx.Clock);
    }
    ctx.Clock = 4.0L;
    ctx.Animate = true;
    UnloadCarrier(carrier, b, ctx);
    // The stop-to-carrier connection lights up, once however many get off.
    ASSERT_EQ(ctx.Moves.Count(), 1);
    const tSegment lit{static_cast<std::int16_t>(tViewState().ScreenX(m.A->CentreX())),
                       static_cast<std::int16_t>(tViewState().ScreenY(m.A->CentreY())),
                       static_cast<std::int16_t>(tViewState().ScreenX(m.B->CentreX())),
                       static_cast<std::int16_t>(tViewState().ScreenY(m.B->CentreY()))};
    EXPECT_EQ(ctx.Moves[0], lit);

    // Every lucky draw takes the head of the cargo, so the first boarded get off first.
    int lucky = 0;
    for (int d : draws)
        lucky += d <= b.UnloadPercent ? 1 : 0;
    const tTransactionQueue &out = m.A->Node().OutputQueue;
    ASSERT_EQ(out.Count(), lucky);
    for (int i = 0; i < out.Count(); ++i) {
        EXPECT_EQ(out.At(i), aboard[static_cast<std::size_t>(i)]);
        EXPECT_EQ(static_cast<long double>(out.At(i)->ArrivedAt), 4.0L);
    }
    EXPECT_EQ(carrier->Cargo.Count(), 12 - out.Count());
    EXPECT_EQ(ctx.Random.RandSeed, ref.RandSeed);
}

// A carrier loops B -> R -> B; passengers come from Pass through A, board at B and get off at
// the next visit by the unload percent, continuing from A to an end point.
TEST(Carriers, UnloadingDrawsOncePerPassengerAndRoutesThemFromTheStop) {
    for (std::int16_t percent : {std::int16_t(100), std::int16_t(0)}) {
        tModelBuilder m;
        m.SetTick(1.0L);
        m.SetRunLength(1, 1, 20);
        tStartBlock &bus = AddSource(m, 0, "Bus", 1);
        bus.Start().MaxCargo = 5;
        tStartBlock &pass = AddSource(m, 200, "Pass", 2);
        tProcessBlock &b = AddDelay(m, 200, 0, "B", 3.0f);
        tProcessBlock &r = AddDelay(m, 400, 0, "R", 3.0f);
        tProcessBlock &a = AddDelay(m, 200, 200, "A", 1.0f);
        tStopBlock &out = m.AddEnd(400, 200);
        m.Connect(bus, b);
        m.Connect(b, r);
        m.Connect(r, b);
        m.Connect(pass, a);
        m.Connect(a, out);
        m.ConnectLoadUnload(a, b, percent);
        tStepper s{m};

        // A's finished jobs board instead of leaving by A's connection.
        s.Through(2);
        EXPECT_EQ(a.Node().Completed, 2);
        EXPECT_EQ(a.Node().ClockAtExit.Count, 2);
        EXPECT_TRUE(out.Node().InputQueue.Empty());

        // Both aboard at clock 3; back at B for clock 7, where the carrier's job starts.
        s.Through(7);
        tRandom ref;
        ref.SetSeed(static_cast<std::uint32_t>(m.Doc.Seed));
        ref.RandomRange(1, 100);
        ref.RandomRange(1, 100);
        EXPECT_EQ(m.Control.Ctx.Random.RandSeed, ref.RandSeed) << percent;
        ASSERT_EQ(b.Node().WorkStack.Count(), 1);
        if (percent == 100) {
            EXPECT_EQ(out.Node().InputQueue.Count(), 2);
            EXPECT_EQ(b.Node().WorkStack.Top()->Cargo.Count(), 0);
            // Stamped when unloaded: they arrived at A at clock 7 and left it at once.
            EXPECT_EQ(a.Node().ClockAtExit.Count, 4);
            EXPECT_EQ(static_cast<long double>(a.Node().AgeAtArrival.Max), 7.0L);
            EXPECT_EQ(static_cast<long double>(a.Node().TimeInNode.Min), 0.0L);
        } else {
            EXPECT_TRUE(out.Node().InputQueue.Empty());
            EXPECT_EQ(b.Node().WorkStack.Top()->Cargo.Count(), 2);
            EXPECT_EQ(a.Node().ClockAtExit.Count, 2);
        }
    }
}

} // namespace
} // namespace fv
