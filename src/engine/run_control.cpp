#include "engine/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/blocks.h"
#include "engine/network.h"
#include "engine/resource_use.h"
#include "model/errors.h"

namespace fv {

namespace {

constexpr const char *AppTitle = "Flowvantage";
constexpr const char *TickNotSetText = "The Clock Tick value has not been set";
// Spans of quiet ticks shorter than this are run tick by tick: finding a span costs a few clock
// walks.
constexpr std::int64_t ShortestSpan = 8;
// A stop that never comes, far enough from the largest number to add a run's ticks to.
constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max() / 4;

// The cycle product wraps in 32 bits as the stored settings multiply; the quotient is exact in
// long double.
long double TickQuotient(std::int32_t cycles, std::int32_t blockLength, std::int32_t blocks,
                         long double tick) {
    // Multiplied unsigned because signed overflow would be undefined. For example, 100000 x 100000
    // x 1 wraps to 1410065408.
    const std::uint32_t product = static_cast<std::uint32_t>(cycles) *
                                  static_cast<std::uint32_t>(blockLength) *
                                  static_cast<std::uint32_t>(blocks);
    return static_cast<long double>(static_cast<std::int32_t>(product)) / tick;
}

// The bounds lie one beyond the 32-bit limits because truncation comes later: 2147483647.9 passes
// and becomes 2147483647, while 2147483648 fails. A NaN fails both comparisons and so does not
// fit.
bool FitsTickCount(long double q) {
    return q > static_cast<long double>(std::numeric_limits<std::int32_t>::min()) - 1.0L &&
           q < static_cast<long double>(std::numeric_limits<std::int32_t>::max()) + 1.0L;
}

} // namespace

std::int32_t ComputeTotalTicks(std::int32_t cycles, std::int32_t blockLength, std::int32_t blocks,
                               long double tick) {
    // Truncation drops the unfinished tick: a product of 100 at tick 0.3 gives 333.
    const long double q = std::trunc(TickQuotient(cycles, blockLength, blocks, tick));
    // A product of 0 over a tick of 0 gives NaN, which has no integer value to convert to.
    if (std::isnan(q))
        return 0;
    // Saturates at both ends, since converting an out-of-range or infinite value to an integer is
    // undefined.
    if (q >= static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (q <= static_cast<long double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(q);
}

void tRunEnvironment::SettleRecords() {
    if (ActiveRun)
        ActiveRun->SettleCounters();
}

// Doc, Sink and Env are held by reference, so all three must outlive this object.
tRunControl::tRunControl(tScreen &doc, MessageSink &sink, tRunEnvironment &env)
    : Doc(doc), Sink(sink), Env(env), Ctx(doc) {}

tRunOutcome tRunControl::Run() {
    if (Doc.Count() == 0) {
        Sink.Show("No model defined", "Error", tIcon::Error);
        return tRunOutcome::Refused;
    }
    if (Doc.ComputeTick) {
        const long double t = RecommendedTick();
        if (t == TickNotSet)
            return tRunOutcome::Refused;
        Doc.ClockTick = t;
    }
    // A tick of 0 or less, or one so small that the tick count leaves 32 bits, is as good as
    // none: the count divides by it and a negative tick would run the clock backwards.
    const long double tick = Doc.ClockTick;
    if (tick == TickNotSet || !(tick > 0.0L) ||
        !FitsTickCount(TickQuotient(Doc.CyclesToRun, Doc.BlockLength, Doc.BlocksPerCycle, tick))) {
        Sink.Show(TickNotSetText, "Error", tIcon::Error);
        Env.ShowControlParameters();
        return tRunOutcome::Refused;
    }
    State.RunExists = false;
    Env.CommandStatesChanged();
    const tRunOutcome outcome = RunLoop();
    Env.CommandStatesChanged();
    return outcome;
}

tRunOutcome tRunControl::Continue() {
    // RunExists stays true from here into RunLoop, which therefore skips the build, the seeding
    // and the rewinding of the clock.
    if (!CanContinue())
        return tRunOutcome::Refused;
    Env.CommandStatesChanged();
    const tRunOutcome outcome = RunLoop();
    Env.CommandStatesChanged();
    return outcome;
}

void tRunControl::Reset() {
    State.RunExists = false;
    State.RunFinished = false;
    Env.CommandStatesChanged();
    Env.SetProgress(0);
    Env.RepaintWindows();
}

void tRunControl::ForgetRun(tForget clock) {
    State.RunExists = false;
    if (clock == tForget::RewindClock)
        Ctx.Clock = 0.0L;
}

void tRunControl::ClearStatistics() {
    SettleCounters();
    const long double width = Doc.ClockTick;
    for (tBlock *b : Doc.RunNodes) {
        tNode &n = b->Node();
        n.AgeAtExit.Reset(width);
        n.TimeInNode.Reset(width);
        n.TimeToExit.Reset(width);
        n.Completed = 0;
        n.BusyTicks = 0;
    }
    Env.RepaintWindows();
}

// Zero means both "no delay" in a block and "none found yet" in m and v. Means of 12, 4 and 0 with
// variances of 9 and 2 give m = 4 and v = 2, so the result is 2 / 5 = 0.4.
long double tRunControl::RecommendedTick() {
    const std::vector<tBlock *> list = FillNodeList(Doc);
    if (list.empty()) {
        Sink.Show("There is no model defined.", "Information", tIcon::Information);
        return TickNotSet;
    }
    float m = 0.0f;
    float v = 0.0f;
    for (const tBlock *b : list) {
        const tNode &n = b->Node();
        if (n.Mean != 0.0f && (m == 0.0f || n.Mean < m))
            m = n.Mean;
        if (n.Variance != 0.0f && (v == 0.0f || n.Variance < v))
            v = n.Variance;
    }
    // The smaller of the two counts only if both were found; otherwise the one that was found is
    // used, and c stays 0 if neither was.
    float c = 0.0f;
    if (m != 0.0f && v != 0.0f)
        c = m < v ? m : v;
    else
        c = m != 0.0f ? m : v;
    if (c == 0.0f) {
        Sink.Show("All delays and variances are zero.", "Information", tIcon::Information);
        return TickNotSet;
    }
    return static_cast<long double>(c) / 5.0L;
}

tRunOutcome tRunControl::RunLoop() {
    State.RunFinished = false;
    bool endedByHandler = false;

    if (!State.RunExists) {
        if (!Env.SaveRecoveryCopies())
            return tRunOutcome::Refused;
        const tNetworkBuild built = NetworkBuild();
        // The build has reset every record, so nothing refers to the previous run's
        // transactions any more.
        Ctx.Pool.ReleaseAll();
        switch (built) {
        case tNetworkBuild::SyncGatherBelowTwo:
            if (Sink.Ask("Sync point with count < 2. Continue?", "Warning", tIcon::Warning,
                         tButtons::YesNo) != tAnswer::Yes)
                return tRunOutcome::Refused;
            break;
        case tNetworkBuild::NoOutput:
            Sink.Show("All nodes except STOP must have output", "Error", tIcon::Error);
            return tRunOutcome::Refused;
        case tNetworkBuild::NoInput:
            Sink.Show("All nodes except START must have input", "Error", tIcon::Error);
            return tRunOutcome::Refused;
        case tNetworkBuild::LoadUnload:
            // The build stopped at the bad connector; the network would be partial.
            Sink.Show("Nodes can only participate in one Load/Unload operation.", "Error",
                      tIcon::Error);
            return tRunOutcome::Refused;
        case tNetworkBuild::Built:
            break;
        }
        Ctx.LiveTransactions = 0;
        Ctx.CreatedTransactions = 0;
        Ctx.Clock = 0.0L;
        Ctx.Moves.Clear();
        State.ResumeTick = 0;
        State.TicksExecuted = 0;
        State.TotalTicks =
            ComputeTotalTicks(Doc.CyclesToRun, Doc.BlockLength, Doc.BlocksPerCycle, Doc.ClockTick);
        if (Doc.Randomize)
            Ctx.Random.Randomize();
        else
            Ctx.Random.SetSeed(static_cast<std::uint32_t>(Doc.Seed));
        State.StartSeed = Ctx.Random.RandSeed;
    }

    Doc.Selected = -1;
    Env.RepaintWindows();
    State.Running = true;
    State.RunExists = false;
    Env.SetProgressMax(State.TotalTicks);
    if (Ctx.VisitEveryBlock)
        Ctx.Activity.Stop();
    else
        Ctx.Activity.Start(Doc.RunNodes, Ctx.Events != nullptr);
    // What the pause may have changed: the pool, the checks the environment grants.
    Ctx.ForgetUsageBlock();
    PauseChecksThrough = -1;
    AskForChecksAt = 0;
    Stops = {};
    if (Doc.RefreshInterval <= 0)
        Stops.Refresh = Never;

    // The environment may settle the counters while the tick loop executes, and only then.
    struct tActiveRun {
        tRunEnvironment &Env;
        tActiveRun(tRunEnvironment &env, tRunControl *run) : Env(env) { Env.ActiveRun = run; }
        ~tActiveRun() { Env.ActiveRun = nullptr; }
    } activeRun(Env, this);
    tRunOutcome outcome = tRunOutcome::Normal;
    // 64 bits: the last tick may be the largest 32-bit value.
    for (std::int64_t tick = State.ResumeTick; tick <= State.TotalTicks; ++tick) {
        State.CurrentTick = static_cast<std::int32_t>(tick);
        if (Env.PauseRequested()) {
            SettleAll();
            SkipNextClick = true;
            State.RunExists = true;
            State.ResumeTick = State.CurrentTick;
            outcome = tRunOutcome::Paused;
            break;
        }
        State.RunExists = false;
        try {
            tick += OneTick(tick) - 1;
            State.CurrentTick = static_cast<std::int32_t>(tick);
        } catch (const HalvernError &e) {
            SettleAll();
            // The clock's loss of significance is raised outside the block visits, which show
            // their own errors; it is shown here so the user learns why the run ended.
            if (dynamic_cast<const ClockTickTooSmall *>(&e))
                Sink.Show(e.what(), AppTitle, tIcon::Error);
            Sink.Show("Program reset", "Warning", tIcon::Warning);
            const std::int64_t past = static_cast<std::int64_t>(State.TotalTicks) + 1;
            const std::int32_t stored = past > std::numeric_limits<std::int32_t>::max()
                                            ? std::numeric_limits<std::int32_t>::max()
                                            : static_cast<std::int32_t>(past);
            State.CurrentTick = State.ResumeTick = stored;
            endedByHandler = true;
            outcome = tRunOutcome::Reset;
            break;
        } catch (...) {
            SettleAll();
            Sink.Show("Unknown error, Please send the file FVG.QMZ to Halvern Systems",
                      "Fatal Error", tIcon::Error);
            State.Running = false;
            State.RunExists = State.RunFinished = true;
            Env.EndProgram();
            return tRunOutcome::Fatal;
        }
        if ((State.TicksExecuted >= Stops.Refresh && RefreshDue()) ||
            State.CurrentTick == State.TotalTicks) {
            SettleCounters();
            Env.Refresh(*this);
            Env.SetProgress(State.CurrentTick);
        }
    }

    SettleAll();
    Sink.Beep();
    if (!State.RunExists) {
        if (!endedByHandler)
            Sink.Show("Normal completion", "Information", tIcon::Information);
        State.RunFinished = true;
        State.RunExists = true;
    }
    State.Running = false;
    Env.RepaintWindows();
    return outcome;
}

void tRunControl::SettleCounters() {
    if (Ctx.Activity.Active())
        Ctx.Activity.Settle(State.TicksExecuted, false);
}

void tRunControl::SettleAll() {
    if (!Ctx.Activity.Active())
        return;
    Ctx.Activity.Settle(State.TicksExecuted, true);
    Ctx.Activity.Stop();
}

std::int64_t tRunControl::OneTick(std::int64_t tick) {
    const std::int64_t now = State.TicksExecuted + 1;
    if (Ctx.Activity.Active())
        Ctx.Activity.BeginTick(now, Ctx.Clock.AsDouble());
    if (Ctx.Activity.Active() &&
        (Ctx.Events ? Ctx.Activity.QuietAtClock(now, Ctx.Clock) : Ctx.Activity.Quiet(now))) {
        // Nothing happens in this tick, and perhaps in more.
        const std::int64_t quiet = Ctx.Events ? ListenedQuietTicks(tick) : QuietTicks(tick, now);
        if (quiet > 1 && SkipQuietTicks(quiet))
            return quiet;
        ++State.TicksExecuted;
        Ctx.StepTick = State.TicksExecuted;
        FinishTick();
        return 1;
    }
    ++State.TicksExecuted;
    Ctx.StepTick = State.TicksExecuted;
    if (Ctx.Activity.Active()) {
        const std::int64_t last =
            State.TicksExecuted + (std::int64_t{State.TotalTicks} - State.CurrentTick);
        try {
            Ctx.Activity.StepPhase(Ctx, State.TicksExecuted, last);
            Ctx.Activity.OutputPhase(Ctx);
        } catch (const HalvernError &e) {
            // The message may let windows repaint.
            SettleCounters();
            Sink.Show(e.what(), AppTitle, tIcon::Error);
            throw;
        }
        FinishTick();
        return 1;
    }
    const long double tickLength = Doc.ClockTick;
    const std::vector<tBlock *> &run = Doc.RunNodes;
    try {
        for (tBlock *b : run) {
            tNode &n = b->Node();
            StepNode(n, Ctx);
            if (n.IsProcess() && n.WaitingForResources)
                n.ResourceWaitTime += tickLength;
        }
        for (tBlock *b : run) {
            tNode &n = b->Node();
            if (!n.OutputQueue.Empty())
                OutputNode(n, Ctx);
        }
    } catch (const HalvernError &e) {
        Sink.Show(e.what(), AppTitle, tIcon::Error);
        throw;
    }
    FinishTick();
    return 1;
}

void tRunControl::FinishTick() {
    AccountUsage(Ctx);
    if (Ctx.Events) [[unlikely]]
        Ctx.Events->TickEnded(Ctx);
    if (Ctx.Animate) {
        SettleCounters();
        Env.FlashMoves(Ctx.Moves);
    } else if (Ctx.Moves.Count() != 0) {
        Ctx.Moves.Clear();
    }
    const tReal before = Ctx.Clock;
    Ctx.Clock = Ctx.ClockAfterTick();
    if (Ctx.Clock.AsDouble() == before.AsDouble())
        throw ClockTickTooSmall("Total loss of significance in clock");
}

namespace {

// Trunc(x / divisor) as the clock's tests find it; false when they would take their general path.
bool WholeOf(double x, int divisor, std::int64_t &q) {
    return tWholeQuotient().Of(x, divisor, q);
}

} // namespace

std::int64_t tRunControl::PauseChecksAfter(std::int64_t tick) {
    if (PauseChecksThrough <= tick && tick >= AskForChecksAt) {
        const std::int64_t granted = Env.SkipPauseChecks(std::int64_t{State.TotalTicks} - tick);
        if (granted > 0)
            PauseChecksThrough = tick + granted;
        else
            AskForChecksAt = tick + 16;
    }
    return std::max<std::int64_t>(0, PauseChecksThrough - tick);
}

std::int64_t tRunControl::BlockStop(std::int64_t now) {
    if (now < Stops.Block)
        return Stops.Block;
    if (Doc.BlockLength <= 0 || Doc.BlocksPerCycle <= 0)
        return Stops.Block = Never;
    std::int64_t block = 0;
    double next = 0.0;
    if (!Ctx.TimeBlock(block) || !Ctx.NextTimeBlockAt(next))
        return now + 1;
    const std::int64_t limit =
        std::max<std::int64_t>(1, std::int64_t{State.TotalTicks} - State.CurrentTick + 1);
    return Stops.Block = now + TicksUntilReached(Ctx.Steps(), Ctx.Clock.AsDouble(), next, limit);
}

std::int64_t tRunControl::QuietTicks(std::int64_t tick, std::int64_t now) {
    // Ticks now ... up to the last tick of the run, before a sleep ends and with the pause checks
    // before all but the first granted; the refresh test after all but the last false (the one
    // after the last is made); the clock at the start of each in the same time block (their
    // resource use is that of one time block).
    std::int64_t n = std::min<std::int64_t>(
        {std::int64_t{State.TotalTicks} - tick + 1, Ctx.Activity.FirstTickWake() - now,
         Ctx.Activity.FirstClockTick() - now, Stops.Refresh - now + 1});
    if (n <= 1 || Ctx.Animate)
        return 1;
    n = std::min(n, BlockStop(now) - now);
    if (n <= 1)
        return 1;
    return std::min(n, 1 + PauseChecksAfter(tick));
}

std::int64_t tRunControl::ListenedQuietTicks(std::int64_t tick) {
    const double clock = Ctx.Clock.AsDouble();
    // Not when a wake comes within a few ticks (about: the spans themselves are decided below).
    const double soon = clock + ShortestSpan * Doc.ClockTick.AsDouble();
    if (State.TotalTicks - tick < ShortestSpan ||
        Ctx.Activity.FirstTickWake() - (State.TicksExecuted + 1) < ShortestSpan ||
        Ctx.Activity.FirstClockWake() <= static_cast<long double>(soon))
        return 1;
    // Ticks tick ... TotalTicks - 1 (the last tick refreshes), before a sleep ends at a tick.
    std::int64_t most = std::min<std::int64_t>(
        State.TotalTicks - tick, Ctx.Activity.FirstTickWake() - (State.TicksExecuted + 1));
    if (most < ShortestSpan || Ctx.Animate)
        return 1;
    const long double wake = Ctx.Activity.FirstClockWake();
    const bool blocks = Doc.BlockLength > 0 && Doc.BlocksPerCycle > 0;
    std::int64_t block = 0;
    if (blocks && !Ctx.TimeBlock(block))
        return 1;
    // The refresh test that came out false at this clock stays false while the whole intervals
    // do not change.
    const bool refreshes = Doc.RefreshInterval > 0;
    if (refreshes) {
        std::int64_t intervals = 0;
        if (!Ctx.RefreshIntervals.Of(clock, Doc.RefreshInterval, intervals) ||
            NotDue.Intervals != intervals || NotDue.Interval != Doc.RefreshInterval ||
            NotDue.Tick != Doc.ClockTick.AsDouble() || clock < NotDue.From)
            return 1;
    }
    // About the ticks until the clock reaches a target; only to choose the span to try, which
    // the clock walks below decide.
    const double tickValue = Doc.ClockTick.AsDouble();
    if (InverseTickOf != tickValue) {
        InverseTickOf = tickValue;
        InverseTick = 1.0 / tickValue;
    }
    // A target for the clock before the span's last tick allows about one tick more than one
    // for the clock after it.
    const auto bound = [&](long double target, std::int64_t before) {
        const double ticks =
            static_cast<double>(target - static_cast<long double>(clock)) * InverseTick;
        if (ticks < static_cast<double>(most))
            most = static_cast<std::int64_t>(ticks) + before;
    };
    if (wake < std::numeric_limits<long double>::infinity())
        bound(wake, 1);
    if (blocks)
        bound((static_cast<long double>(block) + 1.0L) * Doc.BlockLength, 1);
    if (refreshes)
        bound((static_cast<long double>(NotDue.Intervals) + 1.0L) * Doc.RefreshInterval, 0);
    if (most < ShortestSpan)
        return 1;
    // Whether n ticks from tick may be run together: the clock before the last of them has not
    // reached a wake and is in the same time block, the clock after it is in the same refresh
    // interval and moved (a clock that stops moving stays stopped, so no tick before lost it).
    const auto fits = [&](std::int64_t n) {
        const double before = Ctx.ClockAfterTicks(n - 1);
        const double after = Real48Sum(before, tickValue);
        std::int64_t q = 0;
        return static_cast<long double>(before) < wake && after != before &&
               (!blocks || (WholeOf(before, Doc.BlockLength, q) && q == block)) &&
               (!refreshes || (WholeOf(after, Doc.RefreshInterval, q) && q == NotDue.Intervals));
    };
    std::int64_t n = most;
    if (!fits(n)) {
        // The largest span that fits: fits is monotone in n and holds for 1. The estimate is
        // mostly a tick off: steps back of 1, 2, 4 ... find a span that fits, then halving.
        std::int64_t high = n;
        std::int64_t step = 1;
        while (n - step > 1 && !fits(n - step)) {
            high = n - step;
            step *= 2;
        }
        std::int64_t low = n - step > 1 ? n - step : 1;
        while (high - low > 1) {
            const std::int64_t mid = low + (high - low) / 2;
            (fits(mid) ? low : high) = mid;
        }
        n = low;
    }
    if (n < ShortestSpan)
        return 1;
    // The pause checks before the ticks after tick.
    return 1 + std::min(n - 1, PauseChecksAfter(tick));
}

bool tRunControl::SkipQuietTicks(std::int64_t n) {
    double before = 0.0;
    double after = 0.0;
    Ctx.ClockOverTicks(n, before, after);
    // A clock that stops moving stays stopped, so no tick before the last lost it.
    if (after == before)
        return false;
    State.TicksExecuted += n;
    Ctx.StepTick = State.TicksExecuted;
    if (!AccountUsage(Ctx, n)) {
        for (std::int64_t k = 0; k < n; ++k)
            AccountUsage(Ctx);
    }
    if (Ctx.Moves.Count() != 0)
        Ctx.Moves.Clear();
    Ctx.Clock = tReal::Exact(after);
    return true;
}

bool tRunControl::RefreshDue() {
    const long double r = Doc.RefreshInterval;
    if (r <= 0.0L)
        return false;
    const long double clock = Ctx.Clock;
    const double tick = Doc.ClockTick.AsDouble();
    std::int64_t intervals = 0;
    const bool whole =
        Ctx.RefreshIntervals.Of(Ctx.Clock.AsDouble(), Doc.RefreshInterval, intervals);
    // For a fixed number of whole intervals the rest below is a rounding of the clock less a
    // constant, so it never falls as the clock grows: a test that came out false stays false
    // until the count of whole intervals changes, so not until a tick whose clock after it may
    // reach the next interval.
    const auto notDueBefore = [&] {
        double next = 0.0;
        if (!Ctx.RefreshIntervals.NextAt(Ctx.Clock.AsDouble(), Doc.RefreshInterval, next))
            return;
        const std::int64_t limit =
            std::max<std::int64_t>(1, std::int64_t{State.TotalTicks} - State.CurrentTick + 1);
        Stops.Refresh =
            State.TicksExecuted + TicksUntilReached(Ctx.Steps(), Ctx.Clock.AsDouble(), next, limit);
    };
    if (whole && NotDue.Intervals == intervals && NotDue.Interval == Doc.RefreshInterval &&
        NotDue.Tick == tick && Ctx.Clock.AsDouble() >= NotDue.From) {
        notDueBefore();
        return false;
    }
    const long double wholes = whole ? static_cast<long double>(intervals) : std::trunc(clock / r);
    const long double rest = clock - wholes * r;
    const bool due = rest < static_cast<long double>(Doc.ClockTick);
    if (!due && whole) {
        NotDue = {intervals, Ctx.Clock.AsDouble(), tick, Doc.RefreshInterval};
        notDueBefore();
    }
    return due;
}

} // namespace fv
