#include "engine/activity.h"

#include <algorithm>
#include <limits>

#include "engine/blocks.h"
#include "engine/context.h"

namespace fv {

namespace {

// A doze is simulated at most this many ticks ahead; a block still busy then is stepped once and
// classified again, which is always allowed.
constexpr std::int64_t LongestDoze = std::int64_t{1} << 20;
constexpr double ShortJobTicks = 10.0;

} // namespace

std::int64_t TicksUntilReached(tRealSteps &steps, double x, long double target,
                               std::int64_t limit) {
    // The clock is compared with the target as the step phase compares them, in long double. The
    // nearest double to the target orders every other double as the target does: a double
    // between the two would be nearer.
    const double near = static_cast<double>(target);
    const auto below = [&](double clock) {
        return clock < near || (clock == near && static_cast<long double>(near) < target);
    };
    if (limit <= 1 || !below(x))
        return 1;
    const double step = steps.StepValue();
    const double quotient = (near - x) / step;
    // at: the clock after j - 1 steps, below target. A target a few steps ahead is met step by
    // step.
    double at = x;
    std::int64_t j = 1;
    if (quotient < 12.0) {
        for (; j < limit && j <= 16; ++j) {
            const double next = Real48Sum(at, step);
            if (!below(next))
                return j;
            at = next;
        }
        if (j == limit)
            return j;
    }
    // Each step adds the step give or take half a unit of the clock's last place, so the count
    // from the quotient is a little below the true one unless the clock is vast against the step;
    // then the halving below finds it.
    double estimate = (near - at) / step;
    estimate -= 2.0 + estimate * 0x1p-16;
    std::int64_t more = 0; // steps from at; as many as allowed for an infinite target
    if (!(estimate < static_cast<double>(limit - j)))
        more = limit - j;
    else if (estimate > 1.0)
        more = static_cast<std::int64_t>(estimate);
    const double from = at;
    const double ahead = steps.Repeat(from, more);
    if (!below(ahead)) {
        // The clock after low steps from at is below target, after high steps it is not.
        std::int64_t low = 0;
        std::int64_t high = more;
        while (high - low > 1) {
            const std::int64_t mid = low + (high - low) / 2;
            (below(steps.Repeat(from, mid)) ? low : high) = mid;
        }
        return j + low;
    }
    at = ahead;
    j += more;
    for (int k = 0; k < 8 && j < limit; ++k) {
        const double next = Real48Sum(at, step);
        if (!below(next))
            return j;
        at = next;
        ++j;
    }
    return j;
}

void tActivity::Start(const std::vector<tBlock *> &run, bool keepClocks) {
    Slots.assign(run.size(), tSlot{});
    StepBits.Assign(run.size());
    OutputBits.Assign(run.size());
    TickWakes = {};
    ClockTicks = {};
    ClockWakes = {};
    Pending.clear();
    KeepClocks = keepClocks;
    PartialTick = -1;
    JobEnds.clear();
    SyncCounts.clear();
    for (std::size_t i = 0; i < run.size(); ++i) {
        tNode &n = run[i]->Node();
        n.RunSlot = static_cast<std::int32_t>(i);
        Slots[i].Node = &n;
        if (n.IsProcess() && n.NoQueue && !n.IsCarrier) {
            JobEnds.push_back(std::make_unique<tJobEnds>());
            JobEnds.back()->Rebuild(n);
            Slots[i].Kept = kJobs;
            Slots[i].KeptIndex = static_cast<std::uint32_t>(JobEnds.size() - 1);
        }
        if (const tSyncPoint *sync = AsSync(&n); sync && sync->Gather >= 2) {
            SyncCounts.push_back(std::make_unique<tSyncCounts>());
            SyncCounts.back()->Rebuild(*sync);
            Slots[i].Kept = kCopies;
            Slots[i].KeptIndex = static_cast<std::uint32_t>(SyncCounts.size() - 1);
        }
        StepBits.Set(i);
        if (!n.OutputQueue.Empty())
            OutputBits.Set(i);
    }
}

void tActivity::Wake(std::size_t slot, std::int64_t tick, bool byArrival) {
    tSlot &s = Slots[slot];
    switch (s.State) {
    case tState::Awake:
        return;
    case tState::Idle:
    case tState::UntilFire:
        break;
    case tState::UntilTick:
        // Nothing queued can interrupt the job, so the doze stands.
        if (byArrival && !s.Node->CanInterrupt)
            return;
        CatchUp(s, tick);
        break;
    case tState::UntilClock:
        CatchUp(s, tick);
        break;
    }
    s.State = tState::Awake;
    StepBits.Set(slot);
}

void tActivity::CatchUp(tSlot &s, std::int64_t through) {
    if (through < s.From || (s.State != tState::UntilTick && s.State != tState::UntilClock))
        return;
    const std::int64_t ticks = through - s.From + 1;
    tNode &n = *s.Node;
    n.BusyTicks = static_cast<std::int32_t>(static_cast<std::uint32_t>(n.BusyTicks) +
                                            static_cast<std::uint32_t>(ticks));
    const double tick = TickValue.AsDouble();
    Steppers(tick);
    n.WorkTime = tReal::Exact(Up.Repeat(n.WorkTime.AsDouble(), ticks));
    if (s.State == tState::UntilTick) {
        tTransaction *top = n.WorkStack.Top();
        top->TimeLeft = tReal::Exact(
            through == s.Until - 1 ? s.Left : Down.Repeat(top->TimeLeft.AsDouble(), ticks));
    }
    s.From = through + 1;
}

void tActivity::Classify(std::size_t slot, tRunContext &ctx, std::int64_t tick,
                         std::int64_t lastTick) {
    tSlot &s = Slots[slot];
    tNode &n = *s.Node;
    tState state = tState::Awake;
    switch (n.Kind) {
    case tNodeKind::StartPoint: {
        // A step before the clock reaches NextFire only looks at the schedule and the clock; a
        // NaN firing time, a one-shot start and the first step, which draws the first interval,
        // stay awake.
        const long double next = static_cast<const tStartPoint &>(n).NextFire;
        if (n.WorkStack.Empty() && n.Distribution != distOneShot && next != -1.0L &&
            next > static_cast<long double>(ctx.Clock)) {
            SleepUntilClock(slot, tState::UntilFire, next, ctx.Clock.AsDouble(), tick, lastTick);
            return;
        }
        break;
    }
    case tNodeKind::EndPoint:
    case tNodeKind::AssemblePoint:
        if (n.InputQueue.Empty() && n.WorkStack.Empty())
            state = tState::Idle;
        break;
    case tNodeKind::SyncPoint:
        if (n.WorkStack.Empty() && (n.InputQueue.Empty() || !n.InputQueue.Changed))
            state = tState::Idle;
        break;
    case tNodeKind::Process:
        if (n.WorkStack.Empty()) {
            if (n.InputQueue.Empty() && !n.WaitingForResources)
                state = tState::Idle;
            break;
        }
        // A busy block that always works while busy, with no carrier loading and no wait for
        // tokens, changes only its counters until a job ends.
        if (n.IsCarrier || n.WaitingForResources || (!n.FinishWork && n.CanInterrupt))
            break;
        if (!n.NoQueue) {
            if (!n.InputQueue.Empty() && n.CanInterrupt)
                break;
            double left = n.WorkStack.Top()->TimeLeft.AsDouble();
            // A job that ends within a few ticks costs less stepped than simulated ahead.
            if (left < ShortJobTicks * TickValue.AsDouble())
                break;
            Steppers(TickValue.AsDouble());
            const std::int64_t ticks =
                Down.WhilePositive(left, std::min(lastTick - tick, LongestDoze));
            if (ticks == 0)
                break;
            s.From = tick + 1;
            s.Until = tick + ticks + 1;
            s.Left = left;
            TickWakes.emplace(s.Until, slot);
            state = tState::UntilTick;
        } else {
            if (!n.InputQueue.Empty())
                break;
            long double ends = std::numeric_limits<long double>::infinity();
            bool comparable = true;
            if (const tJobEnds *jobs = JobsOf(s)) {
                comparable = !jobs->AnyUnending();
                ends = jobs->Earliest();
            } else {
                for (int i = 0; i < n.WorkStack.Count(); ++i) {
                    const tTransaction *t = n.WorkStack.At(i);
                    const long double end = static_cast<long double>(t->ArrivedAt) +
                                            static_cast<long double>(t->TimeLeft);
                    // A job whose end is NaN never ends; the block stays awake rather than
                    // reason about it.
                    comparable = comparable && end == end;
                    ends = std::min(ends, end);
                }
            }
            if (!comparable || !(ends > static_cast<long double>(ctx.Clock)))
                break;
            s.From = tick + 1;
            SleepUntilClock(slot, tState::UntilClock, ends, ctx.Clock.AsDouble(), tick, lastTick);
            return;
        }
        break;
    }
    s.State = state;
    if (state != tState::Awake)
        StepBits.Clear(slot);
}

void tActivity::SleepUntilClock(std::size_t slot, tState state, long double at, double clock,
                                std::int64_t tick, std::int64_t lastTick) {
    tSlot &s = Slots[slot];
    // A wake at the next tick is no sleep.
    if (lastTick > tick && !(static_cast<long double>(Real48Sum(clock, TickValue.AsDouble())) < at))
        return;
    // The tick of the wake is found before the next tick, unless an arrival wakes the block
    // first (as one does a busy Multiple-jobs process nearly every tick).
    s.Until = kUnknownTick;
    Pending.push_back({slot, at});
    LastTick = lastTick;
    if (KeepClocks)
        ClockWakes.emplace(at, slot);
    s.State = state;
    StepBits.Clear(slot);
}

void tActivity::FindWakeTicks(std::int64_t tick, double clock) {
    Steppers(TickValue.AsDouble());
    // A wake after the last tick of the run never comes.
    const std::int64_t limit = std::max<std::int64_t>(1, LastTick - tick + 1);
    for (const tPending &p : Pending) {
        tSlot &s = Slots[p.Slot];
        if ((s.State != tState::UntilClock && s.State != tState::UntilFire) ||
            s.Until != kUnknownTick)
            continue;
        // The clock of tick after j steps reaches the target first: the wake is at tick + j;
        // one that the clock of tick reaches already is at tick.
        s.Until = static_cast<long double>(clock) < p.Target
                      ? tick + TicksUntilReached(Up, clock, p.Target, limit)
                      : tick;
        ClockTicks.emplace(s.Until, p.Slot);
    }
    Pending.clear();
}

void tActivity::StepPhase(tRunContext &ctx, std::int64_t tick, std::int64_t lastTick) {
    TickValue = ctx.Doc.ClockTick;
    while (!TickWakes.empty() && TickWakes.top().first <= tick) {
        const auto [until, slot] = TickWakes.top();
        TickWakes.pop();
        tSlot &s = Slots[slot];
        if (s.State == tState::UntilTick && s.Until == until) {
            CatchUp(s, tick - 1);
            s.State = tState::Awake;
            StepBits.Set(slot);
        }
    }
    while (!ClockTicks.empty() && ClockTicks.top().first <= tick) {
        const auto [until, slot] = ClockTicks.top();
        ClockTicks.pop();
        tSlot &s = Slots[slot];
        if ((s.State == tState::UntilClock || s.State == tState::UntilFire) && s.Until == until) {
            CatchUp(s, tick - 1);
            s.State = tState::Awake;
            StepBits.Set(slot);
        }
    }
    if (KeepClocks) {
        const long double clock = ctx.Clock;
        while (!ClockWakes.empty() && ClockWakes.top().first <= clock)
            ClockWakes.pop();
    }
    std::size_t current = 0;
    try {
        StepBits.ForEach([&](std::size_t i) {
            current = i;
            tSlot &slot = Slots[i];
            tNode &n = *slot.Node;
            if (slot.Kept == kJobs)
                StepProcess(n, ctx, JobEnds[slot.KeptIndex].get());
            else if (slot.Kept == kCopies)
                StepSync(static_cast<tSyncPoint &>(n), ctx, SyncCounts[slot.KeptIndex].get());
            else
                StepNode(n, ctx);
            if (n.IsProcess() && n.WaitingForResources) [[unlikely]]
                n.ResourceWaitTime += static_cast<long double>(ctx.Doc.ClockTick);
            if (!n.OutputQueue.Empty())
                OutputBits.Set(i);
            if (n.Partner && !n.Partner->OutputQueue.Empty() && n.Partner->RunSlot >= 0)
                OutputBits.Set(static_cast<std::size_t>(n.Partner->RunSlot));
            Classify(i, ctx, tick, lastTick);
        });
    } catch (...) {
        // The blocks behind the one that failed had no step in this tick.
        PartialTick = tick;
        PartialSlot = current;
        throw;
    }
}

void tActivity::OutputPhase(tRunContext &ctx) {
    OutputBits.ForEach([&](std::size_t i) {
        tNode &n = *Slots[i].Node;
        if (!n.OutputQueue.Empty())
            OutputNode(n, ctx);
        if (n.OutputQueue.Empty())
            OutputBits.Clear(i);
    });
}

void tActivity::Settle(std::int64_t tick, bool wakeAll) {
    for (std::size_t i = 0; i < Slots.size(); ++i) {
        tSlot &s = Slots[i];
        const std::int64_t through = (PartialTick == tick && i > PartialSlot) ? tick - 1 : tick;
        CatchUp(s, through);
        if (wakeAll && s.State != tState::Awake) {
            s.State = tState::Awake;
            StepBits.Set(i);
        }
    }
}

} // namespace fv
