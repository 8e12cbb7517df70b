/*
 * Checks the life of a transaction: creation, copying, the ways of freeing it, and the times
 * recorded when it leaves a node. The tests work through one run context and compare two kinds of
 * bookkeeping that can differ, the context's counters of live and created transactions and the
 * number of pool slots in use. Serial numbers come from a source that outlasts a context, so the
 * tests compare them with each other and not with fixed values. Most tests free what they make, as
 * the closing counts rely on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/blocks.h"
#include "engine/context.h"
#include "model/document.h"
#include "model/errors.h"
#include "model/node.h"

namespace fv {
namespace {

// Gives each test a fresh document, context and creator. Ctx is built from Doc, so Doc has to be
// declared before it.
class Lifecycle : public ::testing::Test {
protected:
    Lifecycle() {
        Creator.Name = "Arrivals";
        Creator.TransactionValue = 7;
        // 12.5 is exact in binary, so the tests can compare the stamped times for equality.
        Ctx.Clock = 12.5L;
    }
    tScreen Doc;
    tRunContext Ctx{Doc};
    tStartPoint Creator{4};
};

// The creator supplies the name and the tag, the clock both time stamps, and the last argument the
// priority.
TEST_F(Lifecycle, NewTransactionIsStampedNamedAndCounted) {
    Creator.Name = "A name much longer than twenty";
    tTransaction *t = NewTransaction(Ctx, &Creator, 200);
    // Names are cut to 20 characters, which here ends the text at the "t" of "than".
    EXPECT_EQ(t->Name, "A name much longer t");
    // The transaction and its cargo queue draw from one run of numbers, the transaction first.
    EXPECT_EQ(static_cast<std::uint32_t>(t->Cargo.QueueId), t->Serial + 1);
    EXPECT_EQ(t->LastQueue, -1);
    EXPECT_EQ(t->Creator, &Creator);
    EXPECT_EQ(t->Count, 1);
    EXPECT_EQ(static_cast<long double>(t->CreatedAt), 12.5L);
    EXPECT_EQ(static_cast<long double>(t->ArrivedAt), 12.5L);
    EXPECT_EQ(static_cast<long double>(t->TimeLeft), 0.0L);
    // 200 is above 127, so a priority kept in a signed byte would show here.
    EXPECT_EQ(t->Priority, 200);
    EXPECT_EQ(t->Tag, 7);
    EXPECT_EQ(t->MinCargo, 0);
    EXPECT_EQ(t->MaxCargo, 0);
    EXPECT_TRUE(t->Cargo.Empty());
    EXPECT_EQ(Ctx.LiveTransactions, 1);
    EXPECT_EQ(Ctx.CreatedTransactions, 1u);
    DisposeTransaction(Ctx, t);
}

// The created count belongs to a context and starts again at 1, while the serials run on. If the
// first transaction has serial n, its cargo has n + 1, so the next one is at least n + 2.
TEST_F(Lifecycle, SerialsKeepCountingAcrossRuns) {
    tTransaction *first = NewTransaction(Ctx, &Creator, 1);
    std::uint32_t serial = first->Serial;
    DisposeTransaction(Ctx, first);
    tRunContext secondRun(Doc);
    tTransaction *next = NewTransaction(secondRun, &Creator, 1);
    EXPECT_GT(next->Serial, serial + 1); // the cargo queue took one in between
    EXPECT_NE(next->Serial, 1u);
    EXPECT_EQ(secondRun.CreatedTransactions, 1u);
    DisposeTransaction(secondRun, next);
}

TEST_F(Lifecycle, RecycledSlotStartsAsNew) {
    tTransaction *old = NewTransaction(Ctx, &Creator, 9);
    // Values that differ from a new transaction's, so anything left behind in the reused slot is
    // noticed.
    old->MinCargo = 3;
    old->MaxCargo = 5;
    old->TimeLeft = 4.0L;
    std::int32_t oldCargo = old->Cargo.QueueId;
    DisposeTransaction(Ctx, old);
    Ctx.Clock = 20.0L;
    tTransaction *t = NewTransaction(Ctx, &Creator, 2);
    // Only the address held in old is compared; the transaction it pointed to is gone.
    EXPECT_EQ(t, old); // the slot came back from the free list
    EXPECT_EQ(t->MinCargo, 0);
    EXPECT_EQ(t->MaxCargo, 0);
    EXPECT_EQ(static_cast<long double>(t->TimeLeft), 0.0L);
    EXPECT_EQ(static_cast<long double>(t->CreatedAt), 20.0L);
    EXPECT_NE(t->Cargo.QueueId, oldCargo);
    EXPECT_FALSE(t->Cargo.Changed);
    DisposeTransaction(Ctx, t);
}

TEST_F(Lifecycle, CopyKeepsEveryFieldButTakesAFreshCargo) {
    tTransaction *t = NewTransaction(Ctx, &Creator, 6);
    t->LastQueue = 1234;
    t->ArrivedAt = 13.0L;
    t->TimeLeft = -1.0L;
    t->MinCargo = 2;
    t->MaxCargo = 4;
    // Moving the clock on shows that the copy keeps the original's times: stamping it anew would
    // give 30.
    Ctx.Clock = 30.0L;
    tTransaction *c = CopyTransaction(Ctx, *t);
    EXPECT_NE(c, t);
    EXPECT_EQ(c->Name, t->Name);
    // A copy shares its original's serial, so the serial alone does not tell the two apart; their
    // cargo queues have different ids.
    EXPECT_EQ(c->Serial, t->Serial);
    EXPECT_EQ(c->LastQueue, 1234);
    EXPECT_EQ(c->Creator, &Creator);
    EXPECT_EQ(static_cast<long double>(c->CreatedAt), 12.5L);
    EXPECT_EQ(static_cast<long double>(c->ArrivedAt), 13.0L);
    EXPECT_EQ(static_cast<long double>(c->TimeLeft), -1.0L);
    EXPECT_EQ(c->Priority, 6);
    EXPECT_EQ(c->MinCargo, 2);
    EXPECT_EQ(c->MaxCargo, 4);
    EXPECT_EQ(c->Tag, 7);
    EXPECT_TRUE(c->Cargo.Empty());
    EXPECT_NE(c->Cargo.QueueId, t->Cargo.QueueId);
    EXPECT_EQ(Ctx.LiveTransactions, 2);
    // A copy raises the live count but not the created count.
    EXPECT_EQ(Ctx.CreatedTransactions, 1u);
    DisposeTransaction(Ctx, c);
    DisposeTransaction(Ctx, t);
    EXPECT_EQ(Ctx.LiveTransactions, 0);
    EXPECT_EQ(Ctx.Pool.InUse(), 0u);
}

// Both calls must throw before they change anything, which the checks after the two try blocks
// confirm.
TEST_F(Lifecycle, LoadedCarrierCanBeNeitherCopiedNorDisposed) {
    tTransaction *carrier = NewTransaction(Ctx, &Creator, 1);
    tTransaction *load = NewTransaction(Ctx, &Creator, 1);
    carrier->Cargo.Join(load, false, 0.0L);
    try {
        CopyTransaction(Ctx, *carrier);
        FAIL() << "no SplitCarrier";
    } catch (const SplitCarrier &e) {
        EXPECT_STREQ(e.what(), "Cannot split a loaded carrier.");
    }
    try {
        DisposeTransaction(Ctx, carrier);
        FAIL() << "no LoadedCarrier";
    } catch (const LoadedCarrier &e) {
        EXPECT_STREQ(e.what(), "Carrier stopped while loaded.");
    }
    // The carrier lives on, loaded, and nothing was counted or freed.
    EXPECT_EQ(carrier->Cargo.Head(), load);
    EXPECT_EQ(Ctx.LiveTransactions, 2);
    EXPECT_EQ(Ctx.Pool.InUse(), 2u);
    // Takes the load off without freeing it, so the carrier can now be disposed of and the load
    // still needs its own call.
    carrier->Cargo.Leave();
    DisposeTransaction(Ctx, carrier);
    DisposeTransaction(Ctx, load);
    EXPECT_EQ(Ctx.LiveTransactions, 0);
    EXPECT_EQ(Ctx.Pool.InUse(), 0u);
}

// Discarding and dropping return slots to the pool but leave the live count alone, unlike
// DisposeTransaction.
TEST_F(Lifecycle, DiscardAndDropFreeWithoutCounting) {
    tTransaction *t = NewTransaction(Ctx, &Creator, 1);
    DiscardCopy(Ctx, CopyTransaction(Ctx, *t));
    // One creation and one copy make 2, and discarding the copy does not take it back to 1.
    EXPECT_EQ(Ctx.LiveTransactions, 2);
    EXPECT_EQ(Ctx.Pool.InUse(), 1u);

    // A carrier holding a carrier that holds a load: all three go back to the
    // pool.
    tTransaction *inner = NewTransaction(Ctx, &Creator, 1);
    tTransaction *load = NewTransaction(Ctx, &Creator, 1);
    inner->Cargo.Join(load, false, 0.0L);
    t->Cargo.Join(inner, false, 0.0L);
    DropTransaction(Ctx, t);
    EXPECT_EQ(Ctx.Pool.InUse(), 0u);
    // The 2 from before plus inner and load. The created count below is 3 because the copy was not
    // a creation.
    EXPECT_EQ(Ctx.LiveTransactions, 4);
    EXPECT_EQ(Ctx.CreatedTransactions, 3u);
}

// Creates 100000 transactions but frees them in batches of 300, so the pool has to reuse slots to
// stay small.
TEST_F(Lifecycle, MemoryStaysAtThePeakOfLiveTransactions) {
    std::vector<tTransaction *> live;
    for (int i = 0; i < 100000; ++i) {
        live.push_back(NewTransaction(Ctx, &Creator, static_cast<std::uint8_t>(i)));
        if (live.size() == 300) {
            for (tTransaction *t : live)
                DisposeTransaction(Ctx, t);
            live.clear();
        }
    }
    EXPECT_LE(Ctx.Pool.Capacity(), 512u);
    // 333 full batches use 99900, which leaves the last 100 in use.
    EXPECT_EQ(Ctx.Pool.InUse(), live.size());
    std::size_t capacity = Ctx.Pool.Capacity();
    // A fresh start takes back what the old run left in its queues.
    Ctx.Pool.ReleaseAll();
    EXPECT_EQ(Ctx.Pool.InUse(), 0u);
    // As many as the earlier peak, so they must fit in the slots the pool already has.
    for (int i = 0; i < 300; ++i)
        NewTransaction(Ctx, &Creator, 1);
    EXPECT_EQ(Ctx.Pool.Capacity(), capacity);
    EXPECT_EQ(Ctx.Pool.InUse(), 300u);
}

// Created at 2.0, arrived at 2.3 and leaving at 3.1, the transaction gives an age of about 0.3 at
// arrival, 1.1 at exit and 0.8 in the node. With one sample in each histogram, its Sum is that
// sample.
TEST_F(Lifecycle, RecordExitAddsTheFourTimesOfTheExit) {
    tProcess node(4);
    for (tHistogram *h : {&node.ClockAtExit, &node.AgeAtArrival, &node.AgeAtExit, &node.TimeInNode,
                          &node.TimeToExit})
        h->Reset(0.1L);
    Ctx.Clock = 2.0L;
    tTransaction *t = NewTransaction(Ctx, &Creator, 1);
    t->ArrivedAt = 2.3L;
    Ctx.Clock = 3.1L;
    RecordExit(*t, node, Ctx);
    // 3.1 has no exact binary form, so the expected value goes through tReal as the stored one
    // does.
    EXPECT_EQ(static_cast<long double>(node.ClockAtExit.Sum),
              static_cast<long double>(tReal(3.1L)));
    // Each difference of two stored reals, computed in long double and stored
    // again.
    EXPECT_EQ(static_cast<long double>(node.AgeAtArrival.Sum),
              static_cast<long double>(tReal(static_cast<long double>(tReal(2.3L)) - 2.0L)));
    EXPECT_EQ(static_cast<long double>(node.AgeAtExit.Sum),
              static_cast<long double>(tReal(static_cast<long double>(tReal(3.1L)) - 2.0L)));
    EXPECT_EQ(static_cast<long double>(node.TimeInNode.Sum),
              static_cast<long double>(tReal(static_cast<long double>(tReal(3.1L)) -
                                             static_cast<long double>(tReal(2.3L)))));
    // RecordExit leaves this histogram alone; it was reset with the others so that its count is
    // known to start at zero.
    EXPECT_EQ(node.TimeToExit.Count, 0);
    EXPECT_EQ(node.ClockAtExit.Count, 1);
    DisposeTransaction(Ctx, t);
}

} // namespace
} // namespace fv
