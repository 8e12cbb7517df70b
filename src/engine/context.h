// What a block sees while it steps: the document, the clock, the generator, the run's options and
// counters, the transaction pool and the moves collected for the Animate flash. Run control owns
// the one context of a run.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/activity.h"
#include "engine/events.h"
#include "engine/random.h"
#include "engine/transaction_pool.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/node.h"
#include "model/real.h"

namespace fv {

// Trunc(x / divisor), as long double arithmetic computes it, for a clock x that grows by less than
// the divisor between most calls: a clock still below the next multiple of the divisor keeps the
// quotient found last, and only crossing it costs a division. That is exact: the quotient never
// falls as x grows, and a double below (k + 1) x divisor (held exactly, below 2^53) lies at least
// 2^-53 of it below, so x / divisor stays farther below k + 1 than the division can round.
class tWholeQuotient {
public:
    // False when the quotient is no whole number of 63 bits (a clock that is not finite or too
    // large); the caller then takes the general path.
    bool Of(double x, int divisor, std::int64_t &quotient) const {
        if (divisor == Divisor && x >= Low && x < High) {
            quotient = Quotient;
            return true;
        }
        const long double q =
            TruncReal(static_cast<long double>(x) / static_cast<long double>(divisor));
        if (!(q > -9223372036854775808.0L && q < 9223372036854775808.0L))
            return false;
        quotient = static_cast<std::int64_t>(q);
        const long double next = (q + 1.0L) * static_cast<long double>(divisor);
        if (divisor > 0 && q >= 0.0L && x >= 0.0 && next < 9007199254740992.0L) {
            Divisor = divisor;
            Low = x;
            High = static_cast<double>(next);
            Quotient = quotient;
        }
        return true;
    }

    // The least x of the next quotient, when the quotient of x by divisor is kept (false
    // otherwise): every x from the one looked at up to below it has the same quotient.
    bool NextAt(double x, int divisor, double &next) const {
        if (divisor != Divisor || !(x >= Low && x < High))
            return false;
        next = High;
        return true;
    }

private:
    mutable int Divisor = 0;
    mutable double Low = 0.0;
    mutable double High = 0.0; // [Low, High) is empty until a quotient is kept
    mutable std::int64_t Quotient = 0;
};

struct tRunContext {
    explicit tRunContext(tScreen &doc) : Doc(doc) {}

    tScreen &Doc;
    tReal Clock;
    tRandom Random;
    bool NoVariance = false; // every delay equals its mean
    bool Animate = false;    // collect the connections that moved a transaction
    tRectList Moves;         // screen segments moved along during this tick
    // The view the moves are drawn in (the session's); none: world coordinates as they are.
    const tViewState *View = nullptr;
    // 32 bits: a 16-bit live count turns negative in ordinary long runs.
    std::int32_t LiveTransactions = 0;
    std::uint32_t CreatedTransactions = 0;
    tTransactionPool Pool;
    // The blocks to visit in a tick; not used when VisitEveryBlock is set (the plain loop, kept as
    // the reference the tests compare with).
    tActivity Activity;
    bool VisitEveryBlock = false;
    std::int64_t StepTick = 0; // TicksExecuted of the tick being executed
    // The listener of the run's events (the event log); none by default.
    tEventSink *Events = nullptr;

    // t joined the node's input queue: the node has something to do next tick.
    void Arrived(tNode &node, const tTransaction &t) { Activity.Arrived(node, StepTick, t); }

    long double Tick() const { return Doc.ClockTick; }

    // Trunc(Clock / block length), the whole time blocks since the start, which the schedule test
    // of every block and the resource use of a tick need. Only for a block length above 0; false
    // as tWholeQuotient::Of.
    bool TimeBlock(std::int64_t &index) const {
        return TimeBlocks.Of(Clock.AsDouble(), Doc.BlockLength, index);
    }

    // The least clock of the next time block, when the time block of the clock is kept.
    bool NextTimeBlockAt(double &next) const {
        return TimeBlocks.NextAt(Clock.AsDouble(), Doc.BlockLength, next);
    }

    // Whole refresh intervals of the clock, for run control's refresh test.
    tWholeQuotient RefreshIntervals;
    // The time block of the cycle that AccountUsage found last, for the whole time blocks and the
    // blocks per cycle it was found for, and the cells of the resources' use that a tick adds
    // the tokens in use and the tokens there to while the clock stays in that time block (from
    // From to below Until) and the time line is the same. Run control forgets them when a run
    // goes on: a pause may change the pool.
    struct tUsageBlock {
        std::int64_t Blocks = -1;
        int PerCycle = 0;
        std::int64_t InCycle = 0;
        int CellsLength = 0; // the time line the cells were found for
        int CellsPerCycle = 0;
        double From = 0.0; // the cells are kept for clocks from From to below Until
        double Until = -std::numeric_limits<double>::infinity();
        struct tCell {
            tUseCell *Cell;
            const tResource *Resource;
        };
        std::vector<tCell> Cells;
    };
    tUsageBlock UsageBlock;
    void ForgetUsageBlock() {
        UsageBlock.Blocks = -1;
        UsageBlock.Until = -std::numeric_limits<double>::infinity();
        UsageBlock.Cells.clear();
    }

    // RealSum(Clock, Doc.ClockTick): the clock one tick on.
    tReal ClockAfterTick() { return tReal::Exact(Steps().Next(Clock.AsDouble())); }
    static constexpr std::int64_t kClockTicksOneByOne = 3;
    // The clock n ticks on, by the same repeated addition.
    double ClockAfterTicks(std::int64_t n) { return Steps().Repeat(Clock.AsDouble(), n); }
    // The clock at the start of the last of the n ticks from now (n at least 1), and after it.
    void ClockOverTicks(std::int64_t n, double &before, double &after) {
        tRealSteps &steps = Steps();
        double x = Clock.AsDouble();
        // Two ticks cost less one by one than found by the exponents (a step within the exponent
        // of the last result is one addition; a repetition from any other clock finds its
        // exponent first, and the step after it again).
        if (n <= kClockTicksOneByOne) {
            for (std::int64_t k = 1; k < n; ++k)
                x = steps.Next(x);
        } else {
            x = steps.Repeat(x, n - 1);
        }
        before = x;
        after = steps.Next(x);
    }
    // The repeated addition of the tick, for the current tick.
    tRealSteps &Steps() {
        const double tick = Doc.ClockTick.AsDouble();
        if (ClockSteps.StepValue() != tick)
            ClockSteps = tRealSteps(tick);
        return ClockSteps;
    }

private:
    tWholeQuotient TimeBlocks;
    tRealSteps ClockSteps{0.0};
};

// Tells the run's listener of an event at the block; out of line, so that a run without one pays
// only the test in NoteEvent.
[[gnu::cold, gnu::noinline]] void TellEvent(tRunContext &ctx, tEventKind kind,
                                            const tTransaction *t, const tNode &block,
                                            const tTransaction *related);

// Tells the run's listener, when there is one, of an event at the block.
inline void NoteEvent(tRunContext &ctx, tEventKind kind, const tTransaction *t, const tNode &block,
                      const tTransaction *related = nullptr) {
    if (ctx.Events) [[unlikely]]
        TellEvent(ctx, kind, t, block, related);
}

// OnSchedule and Accepts at the clock of the context, through its time block.
inline bool OnScheduleNow(const tNode &node, const tRunContext &ctx) {
    if (node.Spent)
        return false;
    const tScreen &doc = ctx.Doc;
    if (doc.IgnoreTimeLine || node.Schedule.Length() == 0 || doc.BlockLength <= 0)
        return true;
    std::int64_t block = 0;
    if (!ctx.TimeBlock(block) || node.Schedule.Length() < 0)
        return node.Schedule.TimeTest(ctx.Clock, doc.BlockLength, false);
    return node.Schedule.IsOnInTimeBlock(block);
}

inline bool AcceptsNow(const tNode &node, const tRunContext &ctx) {
    return node.AlwaysAccept || OnScheduleNow(node, ctx);
}

namespace detail {
// The use of ticks ticks added to the kept cells; AccountUsage that finds the time block.
void AddKeptUse(const tRunContext::tUsageBlock &kept, std::int64_t ticks);
bool AccountUsageFinding(tRunContext &ctx, std::int64_t ticks);
void AccountUsageAtClock(tRunContext &ctx);
} // namespace detail

// AccountUsage (engine/resource_use.h) at the clock of the context, through its time block; with
// ticks, what that many ticks in the same time block account (false, with nothing accounted, when
// the time block cannot be found that way). A tick in the time block of the kept cells costs their
// additions, nothing without resources.
inline bool AccountUsage(tRunContext &ctx, std::int64_t ticks) {
    const tRunContext::tUsageBlock &kept = ctx.UsageBlock;
    const double clock = ctx.Clock.AsDouble();
    if (clock < kept.Until && clock >= kept.From && kept.CellsLength == ctx.Doc.BlockLength &&
        kept.CellsPerCycle == ctx.Doc.BlocksPerCycle) {
        if (!kept.Cells.empty())
            detail::AddKeptUse(kept, ticks);
        return true;
    }
    return detail::AccountUsageFinding(ctx, ticks);
}
inline void AccountUsage(tRunContext &ctx) {
    if (!AccountUsage(ctx, 1))
        detail::AccountUsageAtClock(ctx);
}

// Transaction lifecycle (they keep the counters).
// New: named after the creator, stamped with the clock, LastQueue -1, TimeLeft 0, a fresh serial
// and a fresh empty cargo queue; counts live and created.
tTransaction *NewTransaction(tRunContext &ctx, tNode *creator, std::uint8_t priority);
// Copy: the same fields up to the tag, a fresh empty cargo; counts live only. Raises SplitCarrier
// ("Cannot split a loaded carrier.") when the source carries cargo.
tTransaction *CopyTransaction(tRunContext &ctx, const tTransaction &source);
// Raises LoadedCarrier ("Carrier stopped while loaded.") when t carries cargo; t then lives on.
void DisposeTransaction(tRunContext &ctx, tTransaction *t);
// Frees a surplus sync copy; the counters are not touched.
void DiscardCopy(tRunContext &ctx, tTransaction *t);
// Frees a transaction that a rule dropped out of the model, with its cargo; the counters are not
// touched (a dropped transaction still counts as live).
void DropTransaction(tRunContext &ctx, tTransaction *t);

} // namespace fv
