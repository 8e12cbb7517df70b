/*
 * Takes and returns the tokens of the resource pool for the blocks that need them, and sums the
 * tokens used and available, tick by tick, for each time block of a cycle. A request tests its
 * needs before it changes the pool. AccountUsage works out the time block from the clock on each
 * call, while AccountUsageFinding also keeps pointers to the cells concerned and the clock range
 * they hold for, so that AddKeptUse can add to them without a search. The percent functions read
 * the resulting table.
 */
#include "engine/resource_use.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/context.h"
#include "model/errors.h"

namespace fv {

namespace {

// Token counts and usage sums are 32-bit; a long run or a large Modify step
// must not wrap them into negative values.
std::int32_t SaturatedAdd(std::int32_t a, std::int64_t b) {
    // The sum is formed in 64 bits, so it can pass the 32-bit limit before it is cut back:
    // 2147483000 + 1000 gives 2147483647.
    std::int64_t sum = std::int64_t{a} + b;
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

int RoundedPercent(long double used, long double available) {
    if (available == 0.0L)
        return 0;
    // In the default rounding mode halves go to the even number: 1 of 8 is 12.5 and gives 12, 3 of
    // 8 is 37.5 and gives 38.
    long double percent = std::nearbyint(used * 100.0L / available);
    // The negated comparisons are also true for NaN, so no value that int cannot hold reaches the
    // cast.
    if (!(percent > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(percent < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(percent);
}

// Only these two dispositions can be refused for lack of tokens; the others go ahead at once.
bool Waits(std::uint8_t disposition) {
    return disposition == dispUse || disposition == dispLock;
}

// The usage of time block b of the cycle in ticks ticks: a block number lower than the previous
// one starts a new cycle of the table. Adding a count n times with saturation is adding n times
// the count once with saturation: the sums move one way and stay at the limit they reach.
void AccountBlock(tScreen &doc, int b, std::int64_t ticks = 1) {
    tPoolUse &use = doc.PoolUse;
    if (b < use.PreviousBlock)
        for (auto &row : use.Rows)
            for (tUseCell &cell : row)
                cell = tUseCell{};
    use.PreviousBlock = static_cast<std::int16_t>(b);
    // The table and the pool may differ in length; only rows that have a resource are counted.
    std::size_t rows = std::min(use.Rows.size(), doc.Pool.Items.size());
    for (std::size_t i = 0; i < rows; ++i) {
        auto &row = use.Rows[i];
        if (static_cast<std::size_t>(b) >= row.size())
            continue;
        const tResource &r = doc.Pool.Items[i];
        tUseCell &cell = row[static_cast<std::size_t>(b)];
        // Three tokens in use out of five over 10 ticks add 30 to Used and 50 to Available, which
        // reads as 60 percent.
        cell.Used = SaturatedAdd(cell.Used, ticks * r.InUse);
        cell.Available = SaturatedAdd(cell.Available, ticks * r.Current);
    }
}

// Whole time blocks since the start: the integer remainder is what fmod gives for them, with the
// sign of the blocks; a negative remainder accounts nothing.
std::int64_t BlockInCycle(std::int64_t blocks, int perCycle) {
    // Both ways give the same remainder, the first with a 32-bit division. Block 17 with 7 per
    // cycle is block 3; block -3 stays -3. The callers make sure that perCycle is above 0.
    if (blocks >= 0 && blocks <= 0xFFFFFFFF)
        return static_cast<std::uint32_t>(blocks) % static_cast<std::uint32_t>(perCycle);
    return blocks % perCycle;
}

void AccountWholeBlocks(tScreen &doc, std::int64_t blocks) {
    const std::int64_t inCycle = BlockInCycle(blocks, doc.BlocksPerCycle);
    if (inCycle < 0)
        return;
    AccountBlock(doc, static_cast<int>(inCycle));
}

} // namespace

bool CanAcquire(const tResourceList &needs, const tResourceList &pool, std::uint8_t disposition,
                bool busy) {
    if (!Waits(disposition))
        return true;
    for (const tResource &need : needs.Items) {
        int i = pool.IndexOf(need.Name);
        if (i < 0)
            continue;
        const tResource &r = pool[i];
        // A busy block already holds its other tokens for the interrupted job, so only consumables
        // are tested again. With 5 tokens and 3 in use, a need of 2 passes and a need of 3 is
        // refused.
        if ((!busy || r.Consumable) && std::int64_t{r.Current} - r.InUse < need.Current)
            return false;
    }
    return true;
}

bool AcquireResources(const tResourceList &needs, tResourceList &pool, std::uint8_t disposition,
                      bool busy) {
    if (disposition == dispUnlock)
        return true;
    // The test comes before the first change, so a refused request leaves the pool as it was.
    if (!CanAcquire(needs, pool, disposition, busy))
        return false;
    for (const tResource &need : needs.Items) {
        int i = pool.IndexOf(need.Name);
        if (i < 0)
            continue;
        tResource &r = pool[i];
        // Modify changes the number of tokens itself, busy or not. The other branch marks tokens
        // as used, and for a busy block only consumables: the rest are given back just once, when
        // the job stack is empty.
        if (disposition == dispModify)
            r.Current = SaturatedAdd(r.Current, need.Current);
        else if (Waits(disposition) && (!busy || r.Consumable))
            r.InUse = SaturatedAdd(r.InUse, need.Current);
    }
    return true;
}

void ReleaseResources(const tResourceList &needs, tResourceList &pool, std::uint8_t disposition) {
    // Unlock takes nothing in AcquireResources and does its work here. Tokens taken with lock stay
    // in use after the job that took them.
    if (disposition != dispUse && disposition != dispUnlock)
        return;
    for (const tResource &need : needs.Items) {
        int i = pool.IndexOf(need.Name);
        if (i < 0)
            continue;
        tResource &r = pool[i];
        // Consumed tokens are not given back, so they go on counting as in use.
        if (r.Consumable)
            continue;
        r.InUse = SaturatedAdd(r.InUse, -std::int64_t{need.Current});
        // The count is already lowered when this is thrown, and needs earlier in the list have
        // been released.
        if (r.InUse < 0)
            throw ResourceAllocation("Free unused resource");
    }
}

void AccountUsage(tScreen &doc, long double clock) {
    if (doc.BlockLength <= 0 || doc.BlocksPerCycle <= 0)
        return;
    // With blocks of 60, a clock of 125 lies in block 2.
    long double blocks = TruncReal(clock / doc.BlockLength);
    // Only a value inside the 64-bit range may be cast. Larger ones take the fmod path below, and
    // NaN fails both comparisons and ends at the isfinite test.
    if (blocks > -9223372036854775808.0L && blocks < 9223372036854775808.0L) {
        AccountWholeBlocks(doc, static_cast<std::int64_t>(blocks));
        return;
    }
    if (!std::isfinite(blocks))
        return;
    long double inCycle = std::fmod(blocks, static_cast<long double>(doc.BlocksPerCycle));
    if (inCycle < 0.0L)
        return;
    AccountBlock(doc, static_cast<int>(inCycle));
}

namespace detail {

void AccountUsageAtClock(tRunContext &ctx) {
    AccountUsage(ctx.Doc, ctx.Clock);
}

// The counts are read through the pointers on each call, so tokens taken or returned since are
// seen. The table rows and the pool items must not move while the cells are kept.
void AddKeptUse(const tRunContext::tUsageBlock &kept, std::int64_t ticks) {
    for (const tRunContext::tUsageBlock::tCell &c : kept.Cells) {
        c.Cell->Used = SaturatedAdd(c.Cell->Used, ticks * c.Resource->InUse);
        c.Cell->Available = SaturatedAdd(c.Cell->Available, ticks * c.Resource->Current);
    }
}

// Returns false, with nothing accounted, when the context gives no time block for the clock.
bool AccountUsageFinding(tRunContext &ctx, std::int64_t ticks) {
    tRunContext::tUsageBlock &kept = ctx.UsageBlock;
    const double clock = ctx.Clock.AsDouble();
    tScreen &doc = ctx.Doc;
    kept.Cells.clear();
    kept.CellsLength = doc.BlockLength;
    kept.CellsPerCycle = doc.BlocksPerCycle;
    // The old range is void from here on, so an early return leaves none in force.
    kept.Until = -std::numeric_limits<double>::infinity();
    // Without time blocks there is nothing to account at any clock: the range is unlimited and the
    // list of cells stays empty.
    if (doc.BlockLength <= 0 || doc.BlocksPerCycle <= 0) {
        kept.From = -std::numeric_limits<double>::infinity();
        kept.Until = std::numeric_limits<double>::infinity();
        return true;
    }
    std::int64_t blocks = 0;
    if (!ctx.TimeBlock(blocks))
        return false;
    // The block of the cycle changes once a time block, not once a tick.
    if (kept.Blocks != blocks || kept.PerCycle != doc.BlocksPerCycle) {
        kept.Blocks = blocks;
        kept.PerCycle = doc.BlocksPerCycle;
        kept.InCycle = BlockInCycle(blocks, doc.BlocksPerCycle);
    }
    if (kept.InCycle >= 0)
        AccountBlock(doc, static_cast<int>(kept.InCycle), ticks);
    // Until the next time block nothing but the counts changes: the block of the cycle is the
    // previous block, so the rows are not reset.
    double next = 0.0;
    // The ticks are already accounted here; without a next block time only the range is missing,
    // and the next call has to search again.
    if (!ctx.NextTimeBlockAt(next))
        return true;
    // For a negative block the list stays empty but the range is still set, so nothing is added
    // until the next block.
    if (kept.InCycle >= 0) {
        const auto b = static_cast<std::size_t>(kept.InCycle);
        tPoolUse &use = doc.PoolUse;
        const std::size_t rows = std::min(use.Rows.size(), doc.Pool.Items.size());
        for (std::size_t i = 0; i < rows; ++i)
            if (b < use.Rows[i].size())
                kept.Cells.push_back({&use.Rows[i][b], &doc.Pool.Items[i]});
    }
    kept.From = clock;
    kept.Until = next;
    return true;
}

} // namespace detail

int BlockUsePercent(const tPoolUse &use, int resource, int block) {
    if (resource < 0 || static_cast<std::size_t>(resource) >= use.Rows.size())
        return 0;
    const auto &row = use.Rows[static_cast<std::size_t>(resource)];
    if (block < 0 || static_cast<std::size_t>(block) >= row.size())
        return 0;
    const tUseCell &cell = row[static_cast<std::size_t>(block)];
    return RoundedPercent(cell.Used, cell.Available);
}

int CycleUsePercent(const tPoolUse &use, int resource) {
    if (resource < 0 || static_cast<std::size_t>(resource) >= use.Rows.size())
        return 0;
    std::int64_t used = 0;
    std::int64_t available = 0;
    // Summing before dividing weights each block by its available tokens: 10 of 10 and 0 of 30
    // give 25 percent, not 50.
    for (const tUseCell &cell : use.Rows[static_cast<std::size_t>(resource)]) {
        used += cell.Used;
        available += cell.Available;
    }
    return RoundedPercent(static_cast<long double>(used), static_cast<long double>(available));
}

std::optional<double> CycleBusyPercent(const tPoolUse &use, int resource) {
    if (resource < 0 || static_cast<std::size_t>(resource) >= use.Rows.size())
        return std::nullopt;
    std::int64_t used = 0;
    std::int64_t available = 0;
    for (const tUseCell &cell : use.Rows[static_cast<std::size_t>(resource)]) {
        used += cell.Used;
        available += cell.Available;
    }
    // No sample is distinct from 0 percent, which means that tokens were available and unused.
    if (available <= 0)
        return std::nullopt;
    return 100.0 * static_cast<double>(used) / static_cast<double>(available);
}

} // namespace fv
