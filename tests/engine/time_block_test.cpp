// The run context's time block, kept from tick to tick instead of divided out at every visit, must
// give exactly what the division gives, for the schedule test and for the resource use.
#include "engine/context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/resource_use.h"
#include "model/document.h"
#include "model/node.h"

namespace fv {
namespace {

// The plain division that tWholeQuotient has to reproduce, rounded toward zero: 47 / 15 gives 3
// and -3.05 / 2 gives -1. The range test is written as a negation so that NaN, for which both
// comparisons are false, is refused too, and the cast below stays within 64 bits.
bool DividedQuotient(long double x, int divisor, std::int64_t &quotient) {
    const long double q = std::trunc(x / static_cast<long double>(divisor));
    if (!(q > -9223372036854775808.0L && q < 9223372036854775808.0L))
        return false;
    quotient = static_cast<std::int64_t>(q);
    return true;
}

// The schedule test by its definition: the mark at Trunc(t / block length) mod row length.
bool DefinedOnSchedule(const tNode &node, const tScreen &doc, long double t) {
    // A spent node is off whatever the time line says, so this comes before the cases that count
    // as on.
    if (node.Spent)
        return false;
    const int length = node.Schedule.Length();
    if (doc.IgnoreTimeLine || length == 0 || doc.BlockLength <= 0)
        return true;
    // With blocks of 3 and a row of 5, time 20 is in block 6, which is mark 1 of the row.
    long double k = std::fmod(std::trunc(t / doc.BlockLength), static_cast<long double>(length));
    // fmod of an infinite block number is NaN, which cannot select a mark; the node then counts as
    // on.
    if (std::isnan(k))
        return true;
    // fmod keeps the sign of its first argument. Time -7.5 with blocks of 3 and a row of 5 gives
    // -2, and adding the length makes it mark 3.
    if (k < 0)
        k += length;
    const int index = static_cast<int>(k);
    return node.Schedule.Marks[static_cast<std::size_t>(index < length ? index : 0)] == '*';
}

// The time block of the cycle that the resource use accounts, by its definition; -1 for none.
int DefinedUseBlock(const tScreen &doc, long double clock) {
    const long double blocks = std::trunc(clock / doc.BlockLength);
    if (!std::isfinite(blocks))
        return -1;
    // With blocks of 2 and 5 to a cycle, clock 9 is in block 4 and clock 11 in block 0 again.
    // Clock -4.1 gives -2 and so none, but between -2 and 0 the truncation yields zero and the
    // time counts as block 0.
    const long double inCycle = std::fmod(blocks, static_cast<long double>(doc.BlocksPerCycle));
    return inCycle < 0 ? -1 : static_cast<int>(inCycle);
}

// The clock as run control advances it: the sum rounded to the 6-byte real.
void Advance(tReal &clock, long double tick) {
    clock = static_cast<long double>(clock) + tick;
}

TEST(WholeQuotient, FollowsTheDivisionAsTheClockAdvances) {
    struct Case {
        long double Start, Tick;
        int Divisor;
    } cases[] = {
        {0.0L, 0.1L, 15},
        {0.0L, 0.07L, 10},
        {0.0L, 1.0L / 3.0L, 1},
        {0.0L, 0.25L, 2},
        {0.0L, 7.0L, 3},
        {0.0L, 0.1L, 32767},
        {1099511627000.0L, 0.1L, 60}, // near 2^40, where
                                      // the clock keeps few
                                      // fraction bits
        {-3.05L, 0.1L, 2},            // below zero: the quotients are not kept
    };
    for (const Case &c : cases) {
        // One object serves all 5000 steps of a case, so what it keeps from earlier steps is put
        // to use each time the clock passes a multiple of the divisor.
        tWholeQuotient whole;
        tReal clock = c.Start;
        const long double tick = tReal(c.Tick);
        for (int step = 0; step < 5000; ++step) {
            // The two start with different values, so a quotient that was not written cannot pass
            // as equal.
            std::int64_t got = -1;
            std::int64_t want = -2;
            ASSERT_TRUE(whole.Of(clock.AsDouble(), c.Divisor, got));
            ASSERT_TRUE(DividedQuotient(clock, c.Divisor, want));
            ASSERT_EQ(got, want) << clock.AsDouble() << " / " << c.Divisor;
            Advance(clock, tick);
        }
    }
}

TEST(WholeQuotient, StartsOverWhenTheClockOrTheDivisorChanges) {
    tWholeQuotient whole;
    std::int64_t q = 0;
    // The order of the calls matters: each one meets what the previous call left behind, with the
    // clock going back, the divisor changing, or the clock landing exactly on the next multiple,
    // where 48 / 4 must already be 12.
    ASSERT_TRUE(whole.Of(47.0, 15, q));
    EXPECT_EQ(q, 3);
    ASSERT_TRUE(whole.Of(0.5, 15, q)); // a fresh run: the clock went back
    EXPECT_EQ(q, 0);
    ASSERT_TRUE(whole.Of(0.5, 1, q)); // the block length was edited
    EXPECT_EQ(q, 0);
    ASSERT_TRUE(whole.Of(47.0, 4, q));
    EXPECT_EQ(q, 11);
    ASSERT_TRUE(whole.Of(48.0, 4, q)); // exactly the next multiple
    EXPECT_EQ(q, 12);
}

TEST(WholeQuotient, QuotientsBeyondSixtyThreeBitsAreLeftToTheCaller) {
    tWholeQuotient whole;
    std::int64_t q = 0;
    EXPECT_FALSE(whole.Of(std::numeric_limits<double>::quiet_NaN(), 15, q));
    EXPECT_FALSE(whole.Of(std::numeric_limits<double>::infinity(), 15, q));
    EXPECT_FALSE(whole.Of(1e30, 15, q));
    EXPECT_TRUE(whole.Of(1e18, 15, q));
    // The quotient is far above 2^53 and is not a value a double can hold, so a division rounded
    // to double would miss it.
    EXPECT_EQ(q, 66666666666666666);
}

class ScheduleAtTheClock : public ::testing::Test {
protected:
    ScheduleAtTheClock() {
        Doc.BlockLength = 3;
        Doc.IgnoreTimeLine = false;
        // The row lengths cover no schedule at all, a single mark, and longer rows in which about
        // every third block is toggled: blocks 1 and 4 for length 5, blocks 2 and 5 for length 7.
        for (int length : {0, 1, 5, 7, 32}) {
            auto node = std::make_unique<tProcess>(length);
            for (int i = 0; i < length; ++i)
                if ((i * 7 + length) % 3 == 0)
                    node->Schedule.ToggleBlock(i);
            Nodes.push_back(std::move(node));
        }
        // With AlwaysAccept off, acceptance follows the schedule alone for the rows of 5 and 7.
        // The second of them is also spent, so it must be off and refuse at every clock.
        Nodes[2]->AlwaysAccept = false;
        Nodes[3]->AlwaysAccept = false;
        Nodes[3]->Spent = true;
    }

    // Holds the context form and the clock form against the definition, so an error common to both
    // would still be found.
    void ExpectSameAsOnSchedule(const char *what) {
        for (const auto &node : Nodes) {
            const bool on = DefinedOnSchedule(*node, Doc, Ctx.Clock);
            ASSERT_EQ(OnScheduleNow(*node, Ctx), on)
                << what << " at " << Ctx.Clock.AsDouble() << ", row " << node->Schedule.Length();
            ASSERT_EQ(OnSchedule(*node, Doc, Ctx.Clock), on)
                << what << " at " << Ctx.Clock.AsDouble() << ", row " << node->Schedule.Length();
            ASSERT_EQ(AcceptsNow(*node, Ctx), node->AlwaysAccept || on);
        }
    }

    tScreen Doc;
    tRunContext Ctx{Doc};
    std::vector<std::unique_ptr<tNode>> Nodes;
};

TEST_F(ScheduleAtTheClock, AgreesWithTheTimeTestTickByTick) {
    const long double tick = tReal(0.07L);
    for (int step = 0; step < 3000; ++step) {
        ExpectSameAsOnSchedule("running");
        // Each edit comes after the check of its step and is first seen in the next one. The
        // context has no call to announce it, so a time block kept for the old length or the later
        // clock must be dropped on its own.
        if (step == 1000)
            Doc.BlockLength = 5;
        if (step == 1500)
            Doc.IgnoreTimeLine = true;
        if (step == 1600)
            Doc.IgnoreTimeLine = false;
        if (step == 2000)
            Ctx.Clock = 0.0L;
        Advance(Ctx.Clock, tick);
    }
}

TEST_F(ScheduleAtTheClock, AgreesWithTheTimeTestForOddClocksAndBlockLengths) {
    for (int blockLength : {0, -4, 1, 3, 32767}) {
        Doc.BlockLength = static_cast<std::int16_t>(blockLength);
        for (long double clock : {0.0L, -0.0L, -7.5L, -3.0L, 2.999999L, 1e15L, 1e25L,
                                  std::numeric_limits<long double>::infinity()}) {
            // The definition reads the clock back from the context, so both sides judge the value
            // as stored. 1e25 gives block numbers too large for 64 bits, and block lengths of 0
            // and -4 leave every node on except the spent one.
            Ctx.Clock = clock;
            ExpectSameAsOnSchedule("set");
        }
    }
}

TEST(ResourceUseAtTheClock, AccountsAsTheClockFormDoes) {
    tScreen byClock;
    tScreen byContext;
    for (tScreen *doc : {&byClock, &byContext}) {
        doc->BlockLength = 2;
        doc->BlocksPerCycle = 5;
        doc->Pool.Items = {tResource{"A", 4, 4, 1, false}, tResource{"B", 9, 9, 3, true}};
        // Builds the usage rows from the pool and the cycle length, so both have to be set before.
        doc->PoolUse.RebuildUsage(doc->Pool, doc->BlocksPerCycle);
    }
    tRunContext ctx(byContext);
    const long double tick = tReal(0.3L);
    ctx.Clock = -4.1L; // below zero, accounted as the division says
    for (int step = 0; step < 400; ++step) {
        const int block = DefinedUseBlock(byClock, ctx.Clock);
        // Kept because a clock without a time block, as in the first steps from -4.1 on, must
        // leave the previous block as it was.
        const std::int16_t previous = byClock.PoolUse.PreviousBlock;
        AccountUsage(byClock, ctx.Clock);
        AccountUsage(ctx);
        ASSERT_EQ(byClock.PoolUse.PreviousBlock, block < 0 ? previous : block) << step;
        ASSERT_EQ(byContext.PoolUse.PreviousBlock, byClock.PoolUse.PreviousBlock) << step;
        for (std::size_t r = 0; r < byClock.PoolUse.Rows.size(); ++r)
            for (std::size_t b = 0; b < byClock.PoolUse.Rows[r].size(); ++b) {
                ASSERT_EQ(byClock.PoolUse.Rows[r][b].Used, byContext.PoolUse.Rows[r][b].Used);
                ASSERT_EQ(byClock.PoolUse.Rows[r][b].Available,
                          byContext.PoolUse.Rows[r][b].Available);
            }
        // Both pools get the same new use, from 0 to 3, after the comparison, so the next step
        // accounts changing amounts. Blocks of 2 and 5 to a cycle make a cycle 10 long, and 400
        // steps of 0.3 pass through about twelve.
        byClock.Pool.Items[0].InUse = byContext.Pool.Items[0].InUse = step % 4;
        Advance(ctx.Clock, tick);
    }
}

} // namespace
} // namespace fv
