#include "engine/run_control.h"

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

// The cycle product wraps in 32 bits as the stored settings multiply; the quotient is exact in
// long double.
long double TickQuotient(std::int32_t cycles, std::int32_t blockLength, std::int32_t blocks,
                         long double tick) {
    const std::uint32_t product = static_cast<std::uint32_t>(cycles) *
                                  static_cast<std::uint32_t>(blockLength) *
                                  static_cast<std::uint32_t>(blocks);
    return static_cast<long double>(static_cast<std::int32_t>(product)) / tick;
}

bool FitsTickCount(long double q) {
    return q > static_cast<long double>(std::numeric_limits<std::int32_t>::min()) - 1.0L &&
           q < static_cast<long double>(std::numeric_limits<std::int32_t>::max()) + 1.0L;
}

} // namespace

std::int32_t ComputeTotalTicks(std::int32_t cycles, std::int32_t blockLength, std::int32_t blocks,
                               long double tick) {
    const long double q = std::trunc(TickQuotient(cycles, blockLength, blocks, tick));
    if (std::isnan(q))
        return 0;
    if (q >= static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (q <= static_cast<long double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(q);
}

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
    RunExists = false;
    Env.CommandStatesChanged();
    const tRunOutcome outcome = RunLoop();
    Env.CommandStatesChanged();
    return outcome;
}

tRunOutcome tRunControl::Continue() {
    if (!CanContinue())
        return tRunOutcome::Refused;
    Env.CommandStatesChanged();
    const tRunOutcome outcome = RunLoop();
    Env.CommandStatesChanged();
    return outcome;
}

void tRunControl::Reset() {
    RunExists = false;
    RunFinished = false;
    Env.CommandStatesChanged();
    Env.SetProgress(0);
    Env.RepaintWindows();
}

void tRunControl::ForgetRun(tForget clock) {
    RunExists = false;
    if (clock == tForget::RewindClock)
        Ctx.Clock = 0.0L;
}

void tRunControl::ClearStatistics() {
    if (Ctx.Activity.Active())
        Ctx.Activity.Settle(TicksExecuted, false);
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
    RunFinished = false;
    bool endedByHandler = false;

    if (!RunExists) {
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
        ResumeTick = 0;
        TicksExecuted = 0;
        TotalTicks =
            ComputeTotalTicks(Doc.CyclesToRun, Doc.BlockLength, Doc.BlocksPerCycle, Doc.ClockTick);
        if (Doc.Randomize)
            Ctx.Random.Randomize();
        else
            Ctx.Random.SetSeed(static_cast<std::uint32_t>(Doc.Seed));
        StartSeed = Ctx.Random.RandSeed;
    }

    Doc.Selected = -1;
    Env.RepaintWindows();
    Running = true;
    RunExists = false;
    Env.SetProgressMax(TotalTicks);
    if (Ctx.VisitEveryBlock)
        Ctx.Activity.Stop();
    else
        Ctx.Activity.Start(Doc.RunNodes);

    tRunOutcome outcome = tRunOutcome::Normal;
    // 64 bits: the last tick may be the largest 32-bit value.
    for (std::int64_t tick = ResumeTick; tick <= TotalTicks; ++tick) {
        CurrentTick = static_cast<std::int32_t>(tick);
        if (Env.PauseRequested()) {
            SettleAll();
            SkipNextClick = true;
            RunExists = true;
            ResumeTick = CurrentTick;
            outcome = tRunOutcome::Paused;
            break;
        }
        RunExists = false;
        try {
            OneTick();
        } catch (const HalvernError &e) {
            SettleAll();
            // The clock's loss of significance is raised outside the block visits, which show
            // their own errors; it is shown here so the user learns why the run ended.
            if (dynamic_cast<const ClockTickTooSmall *>(&e))
                Sink.Show(e.what(), AppTitle, tIcon::Error);
            Sink.Show("Program reset", "Warning", tIcon::Warning);
            const std::int64_t past = static_cast<std::int64_t>(TotalTicks) + 1;
            const std::int32_t stored = past > std::numeric_limits<std::int32_t>::max()
                                            ? std::numeric_limits<std::int32_t>::max()
                                            : static_cast<std::int32_t>(past);
            CurrentTick = ResumeTick = stored;
            endedByHandler = true;
            outcome = tRunOutcome::Reset;
            break;
        } catch (...) {
            SettleAll();
            Sink.Show("Unknown error, Please send the file FVG.QMZ to Halvern Systems",
                      "Fatal Error", tIcon::Error);
            Running = false;
            RunExists = RunFinished = true;
            Env.EndProgram();
            return tRunOutcome::Fatal;
        }
        if (RefreshDue() || CurrentTick == TotalTicks) {
            if (Ctx.Activity.Active())
                Ctx.Activity.Settle(TicksExecuted, false);
            Env.Refresh(*this);
            Env.SetProgress(CurrentTick);
        }
    }

    SettleAll();
    Sink.Beep();
    if (!RunExists) {
        if (!endedByHandler)
            Sink.Show("Normal completion", "Information", tIcon::Information);
        RunFinished = true;
        RunExists = true;
    }
    Running = false;
    Env.RepaintWindows();
    return outcome;
}

void tRunControl::SettleAll() {
    if (!Ctx.Activity.Active())
        return;
    Ctx.Activity.Settle(TicksExecuted, true);
    Ctx.Activity.Stop();
}

void tRunControl::OneTick() {
    ++TicksExecuted;
    Ctx.StepTick = TicksExecuted;
    if (Ctx.Activity.Active()) {
        const std::int64_t last = TicksExecuted + (std::int64_t{TotalTicks} - CurrentTick);
        try {
            Ctx.Activity.StepPhase(Ctx, TicksExecuted, last, !Env.PollShowsRecords());
            Ctx.Activity.OutputPhase(Ctx);
        } catch (const HalvernError &e) {
            // The message may let windows repaint.
            Ctx.Activity.Settle(TicksExecuted, false);
            Sink.Show(e.what(), AppTitle, tIcon::Error);
            throw;
        }
        FinishTick();
        return;
    }
    const long double tick = Doc.ClockTick;
    const std::vector<tBlock *> &run = Doc.RunNodes;
    try {
        for (tBlock *b : run) {
            tNode &n = b->Node();
            StepNode(n, Ctx);
            if (n.IsProcess() && n.WaitingForResources)
                n.ResourceWaitTime += tick;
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
}

void tRunControl::FinishTick() {
    AccountUsage(Ctx);
    if (Ctx.Events) [[unlikely]]
        Ctx.Events->TickEnded(Ctx);
    if (Ctx.Animate) {
        if (Ctx.Activity.Active())
            Ctx.Activity.Settle(TicksExecuted, false);
        Env.FlashMoves(Ctx.Moves);
    } else if (Ctx.Moves.Count() != 0) {
        Ctx.Moves.Clear();
    }
    const tReal before = Ctx.Clock;
    Ctx.Clock = Ctx.ClockAfterTick();
    if (Ctx.Clock.AsDouble() == before.AsDouble())
        throw ClockTickTooSmall("Total loss of significance in clock");
}

bool tRunControl::RefreshDue() const {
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
    // until the count of whole intervals changes.
    if (whole && NotDue.Intervals == intervals && NotDue.Interval == Doc.RefreshInterval &&
        NotDue.Tick == tick && Ctx.Clock.AsDouble() >= NotDue.From)
        return false;
    const long double wholes = whole ? static_cast<long double>(intervals) : std::trunc(clock / r);
    const long double rest = clock - wholes * r;
    const bool due = rest < static_cast<long double>(Doc.ClockTick);
    if (!due && whole)
        NotDue = {intervals, Ctx.Clock.AsDouble(), tick, Doc.RefreshInterval};
    return due;
}

} // namespace fv
