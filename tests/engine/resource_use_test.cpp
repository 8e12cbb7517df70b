/*
 * Checks how reusable and consumable tokens are taken from a pool, held and given back, and how
 * their use is summed per time block and turned into percentages. The first tests build small
 * pools and needs by hand, pass them through CanAcquire, AcquireResources and ReleaseResources and
 * read the counts left in the pool. The Usage fixture adds a document whose cells gather those
 * counts tick by tick through AccountUsage, and BlockUsePercent and CycleUsePercent read them
 * back. Steps within a test build on the counts left by the steps before.
 */
#include "engine/resource_use.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/context.h"
#include "model/document.h"
#include "model/errors.h"

namespace fv {
namespace {

struct Entry {
    std::string name;
    std::int32_t count;
    bool consumable = false;
};

// Records as the pool and the needs lists hold them: a need's tokens per job in
// Current.
tResourceList List(const std::vector<Entry> &entries) {
    // The count fills both Total and Current and InUse starts at 0, so a new pool has all its
    // tokens free.
    tResourceList list;
    for (const Entry &e : entries)
        list.Items.push_back(tResource{e.name, e.count, e.count, 0, e.consumable});
    return list;
}

// FAIL returns from the function, which must therefore be void. The pool is passed by reference so
// that the caller can check what was released before the throw.
void ExpectFreeUnused(const tResourceList &needs, tResourceList &pool, std::uint8_t disposition) {
    try {
        ReleaseResources(needs, pool, disposition);
        FAIL() << "no ResourceAllocation";
    } catch (const ResourceAllocation &e) {
        EXPECT_STREQ(e.what(), "Free unused resource");
    }
}

TEST(ResourceUse, LockForDurationWaitsUntilTokensAreFree) {
    tResourceList pool = List({{"CLERK", 2}});
    tResourceList needs = List({{"CLERK", 1}});
    EXPECT_TRUE(AcquireResources(needs, pool, dispUse, false));
    EXPECT_TRUE(AcquireResources(needs, pool, dispUse, false));
    EXPECT_FALSE(CanAcquire(needs, pool, dispUse, false));
    EXPECT_FALSE(AcquireResources(needs, pool, dispUse, false));
    EXPECT_EQ(pool[0].InUse, 2);
    ReleaseResources(needs, pool, dispUse);
    EXPECT_EQ(pool[0].InUse, 1);
    EXPECT_TRUE(AcquireResources(needs, pool, dispUse, false));
}

TEST(ResourceUse, BusyProcessTakesNoFurtherReusableTokens) {
    tResourceList pool = List({{"CLERK", 1}});
    tResourceList needs = List({{"CLERK", 1}});
    ASSERT_TRUE(AcquireResources(needs, pool, dispUse, false));
    // The interrupting job starts although no token is free.
    EXPECT_TRUE(CanAcquire(needs, pool, dispUse, true));
    // The last argument says that the process already works on a job, whose token the new job
    // shares.
    EXPECT_TRUE(AcquireResources(needs, pool, dispUse, true));
    EXPECT_EQ(pool[0].InUse, 1);
    ReleaseResources(needs, pool, dispUse); // one release covers both jobs
    EXPECT_EQ(pool[0].InUse, 0);
}

TEST(ResourceUse, ConsumableIsTakenOnEveryRequestAndNeverGivenBack) {
    tResourceList pool = List({{"PARTS", 10, true}});
    tResourceList needs = List({{"PARTS", 3}});
    int jobs = 0;
    // At 3 a job the count goes to 3, 6 and 9; a fourth job would need 12 of 10 and is refused.
    // The consumable mark counts in the pool's record, as the need leaves it unset.
    while (AcquireResources(needs, pool, dispUse, jobs > 0)) {
        ReleaseResources(needs, pool, dispUse);
        ++jobs;
        ASSERT_LT(jobs, 10);
    }
    EXPECT_EQ(jobs, 3);
    EXPECT_EQ(pool[0].InUse, 9);
    EXPECT_EQ(pool[0].Current, 10);
    // A Modify resource pool process restocks it.
    tResourceList restock = List({{"PARTS", 2}});
    EXPECT_TRUE(AcquireResources(restock, pool, dispModify, false));
    EXPECT_EQ(pool[0].Current, 12);
    // 12 tokens less 9 in use leaves exactly the 3 this job needs.
    EXPECT_TRUE(AcquireResources(needs, pool, dispUse, true));
    EXPECT_EQ(pool[0].InUse, 12);
}

TEST(ResourceUse, LockUntilReleasedIsGivenBackByALaterReleaseProcess) {
    tResourceList pool = List({{"DOCK", 1}});
    tResourceList needs = List({{"DOCK", 1}});
    ASSERT_TRUE(AcquireResources(needs, pool, dispLock, false));
    ReleaseResources(needs, pool, dispLock); // nothing
    EXPECT_EQ(pool[0].InUse, 1);
    EXPECT_FALSE(AcquireResources(needs, pool, dispLock, false));
    EXPECT_TRUE(CanAcquire(needs, pool, dispUnlock, false));
    EXPECT_TRUE(AcquireResources(needs, pool, dispUnlock, false)); // changes nothing
    EXPECT_EQ(pool[0].InUse, 1);
    // The token comes back at this release step, not when the unlocking job is admitted above.
    ReleaseResources(needs, pool, dispUnlock);
    EXPECT_EQ(pool[0].InUse, 0);
}

TEST(ResourceUse, ReleaseWithoutLockRaisesAtOnce) {
    tResourceList pool = List({{"A", 3}, {"B", 3}});
    pool[1].InUse = 1;
    tResourceList needs = List({{"A", 1}, {"B", 1}});
    ExpectFreeUnused(needs, pool, dispUnlock);
    EXPECT_EQ(pool[1].InUse, 1); // the need after the failing one is not released
    // Set by hand, so the second case does not depend on what the failed release left here.
    pool[0].InUse = 0;
    ExpectFreeUnused(needs, pool, dispUse);
}

TEST(ResourceUse, ModifyAddsOrSubtractsWithoutWaiting) {
    tResourceList pool = List({{"CASH", 8}});
    pool[0].InUse = 6;
    tResourceList minusFive = List({{"CASH", -5}});
    EXPECT_TRUE(CanAcquire(minusFive, pool, dispModify, false));
    EXPECT_TRUE(AcquireResources(minusFive, pool, dispModify, false));
    EXPECT_EQ(pool[0].Current, 3); // below in use
    // 8 - 5 - 5 = -2: neither the 6 tokens in use nor zero stops the change, and Total keeps the
    // starting 8.
    EXPECT_TRUE(AcquireResources(minusFive, pool, dispModify, false));
    EXPECT_EQ(pool[0].Current, -2);
    EXPECT_EQ(pool[0].Total, 8);
    ReleaseResources(minusFive, pool, dispModify); // nothing
    EXPECT_EQ(pool[0].InUse, 6);
    tResourceList one = List({{"CASH", 1}});
    EXPECT_FALSE(AcquireResources(one, pool, dispUse, false));
}

TEST(ResourceUse, NeedMissingFromThePoolIsPassedOver) {
    tResourceList pool = List({{"A", 1}});
    tResourceList needs = List({{"GHOST", 5}, {"A", 1}});
    // An unknown name neither blocks the other needs nor is added to the pool, and the release
    // skips it too instead of raising.
    EXPECT_TRUE(AcquireResources(needs, pool, dispUse, false));
    EXPECT_EQ(pool[0].InUse, 1);
    ReleaseResources(needs, pool, dispUse);
    EXPECT_EQ(pool[0].InUse, 0);
    EXPECT_EQ(pool.Count(), 1);
}

// A cycle is 4 blocks of 2 clock units, 8 in all. Rows has one row per pool resource, in pool
// order, with one cell per block.
class Usage : public ::testing::Test {
protected:
    Usage() {
        Doc.BlockLength = 2;
        Doc.BlocksPerCycle = 4;
        Doc.Pool = List({{"A", 4}, {"B", 10}});
        Doc.PoolUse.Rows.assign(2, std::vector<tUseCell>(4));
        Doc.PoolUse.PreviousBlock = 0;
    }
    tScreen Doc;
};

TEST_F(Usage, SumsPerTimeBlockOfTheCurrentCycle) {
    Doc.Pool[0].InUse = 1;
    Doc.Pool[1].InUse = 5;
    // Each tick adds InUse to Used and Current to Available: two ticks per block give the first
    // resource 1 + 1 = 2 of 4 + 4 = 8, or 25 percent.
    for (int tick = 0; tick < 8; ++tick) // clock 0 to 7: blocks 0 0 1 1 2 2 3 3
        AccountUsage(Doc, tick);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(Doc.PoolUse.Rows[0][static_cast<std::size_t>(b)].Used, 2);
        EXPECT_EQ(Doc.PoolUse.Rows[0][static_cast<std::size_t>(b)].Available, 8);
        EXPECT_EQ(Doc.PoolUse.Rows[1][static_cast<std::size_t>(b)].Used, 10);
        EXPECT_EQ(BlockUsePercent(Doc.PoolUse, 0, b), 25);
        EXPECT_EQ(BlockUsePercent(Doc.PoolUse, 1, b), 50);
    }
    EXPECT_EQ(Doc.PoolUse.PreviousBlock, 3);
    EXPECT_EQ(CycleUsePercent(Doc.PoolUse, 0), 25);

    // Clock 8 is block 0 of the next cycle: everything restarts.
    Doc.Pool[0].InUse = 3;
    AccountUsage(Doc, 8.0L);
    EXPECT_EQ(Doc.PoolUse.Rows[0][0].Used, 3);
    EXPECT_EQ(Doc.PoolUse.Rows[0][0].Available, 4);
    EXPECT_EQ(Doc.PoolUse.Rows[0][3].Used, 0);
    EXPECT_EQ(Doc.PoolUse.Rows[1][2].Available, 0);
    EXPECT_EQ(BlockUsePercent(Doc.PoolUse, 0, 0), 75);
    EXPECT_EQ(BlockUsePercent(Doc.PoolUse, 0, 1), 0); // nothing available yet
    EXPECT_EQ(CycleUsePercent(Doc.PoolUse, 0), 75);
}

TEST_F(Usage, BadSettingsAndShortRowsDoNoHarm) {
    Doc.Pool[0].InUse = 1;
    // Neither a length nor a count of 0 can be divided by, so these two calls must account
    // nothing.
    Doc.BlockLength = 0;
    AccountUsage(Doc, 5.0L);
    Doc.BlockLength = 2;
    Doc.BlocksPerCycle = 0;
    AccountUsage(Doc, 5.0L);
    Doc.BlocksPerCycle = 8;   // rows still have 4 cells
    AccountUsage(Doc, 13.0L); // block 6
    for (const auto &row : Doc.PoolUse.Rows)
        for (const tUseCell &cell : row)
            EXPECT_EQ(cell.Used + cell.Available, 0);
    Doc.PoolUse.Rows.pop_back(); // one row for two pool resources
    // Clock 2 is block 1. The resource that still has a row is counted although the other has
    // none.
    AccountUsage(Doc, 2.0L);
    EXPECT_EQ(Doc.PoolUse.Rows[0][1].Used, 1);
}

// The run's accounting, which keeps the block of the cycle between ticks, against the accounting
// by the clock alone: a clock running through several cycles, the blocks per cycle changed within
// a time block (the kept block must not be used for the new count), and a clock set back.
TEST_F(Usage, KeptBlockOfTheCycleAccountsAsTheClockDoes) {
    tScreen byClock;
    byClock.BlockLength = Doc.BlockLength;
    byClock.BlocksPerCycle = Doc.BlocksPerCycle;
    byClock.Pool = Doc.Pool;
    byClock.PoolUse = Doc.PoolUse;
    tRunContext ctx(Doc);
    // An ASSERT in here leaves only the lambda, so the later calls still run after a failure.
    const auto account = [&](long double clock) {
        ctx.Clock = clock;
        AccountUsage(ctx);
        AccountUsage(byClock, clock);
        for (std::size_t r = 0; r < Doc.PoolUse.Rows.size(); ++r)
            for (std::size_t b = 0; b < Doc.PoolUse.Rows[r].size(); ++b) {
                ASSERT_EQ(Doc.PoolUse.Rows[r][b].Used, byClock.PoolUse.Rows[r][b].Used);
                ASSERT_EQ(Doc.PoolUse.Rows[r][b].Available, byClock.PoolUse.Rows[r][b].Available);
            }
        ASSERT_EQ(Doc.PoolUse.PreviousBlock, byClock.PoolUse.PreviousBlock) << double(clock);
    };
    for (int k = 0; k < 40; ++k) {
        Doc.Pool[0].InUse = byClock.Pool[0].InUse = k % 3;
        account(0.5L * k);
    }
    // 19.5 / 2 falls in block 9 of the run: that is block 1 of a cycle of 4 but block 0 of a cycle
    // of 3, so a block kept from the last tick would be wrong.
    Doc.BlocksPerCycle = byClock.BlocksPerCycle = 3;
    account(19.5L);
    account(20.0L);
    account(3.0L);
}

TEST(UsePercent, RoundsHalfToEvenAndGuardsItsIndexes) {
    tPoolUse use;
    use.Rows = {{{1, 8}, {3, 8}, {5, 0}, {0, 0}}};
    // Rounding half up would give 13 here, and cutting off the fraction would give 37 on the next
    // line.
    EXPECT_EQ(BlockUsePercent(use, 0, 0), 12); // 12.5
    EXPECT_EQ(BlockUsePercent(use, 0, 1), 38); // 37.5
    EXPECT_EQ(BlockUsePercent(use, 0, 2), 0);
    EXPECT_EQ(BlockUsePercent(use, 0, 4), 0);
    EXPECT_EQ(BlockUsePercent(use, 0, -1), 0);
    EXPECT_EQ(BlockUsePercent(use, 1, 0), 0);
    // The row is summed before dividing, so the cell with nothing available still adds its 5 to
    // the use.
    EXPECT_EQ(CycleUsePercent(use, 0), 56); // 9 x 100 / 16 = 56.25
    EXPECT_EQ(CycleUsePercent(use, 1), 0);
    EXPECT_EQ(CycleUsePercent(use, -1), 0);
    use.Rows = {{{1, 16}, {0, 0}}};
    EXPECT_EQ(CycleUsePercent(use, 0), 6); // 6.25
    use.Rows = {{{0, 0}}};
    EXPECT_EQ(CycleUsePercent(use, 0), 0);
}

} // namespace
} // namespace fv
