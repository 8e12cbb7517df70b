// Run control owns a run from the Run command to its end: the network build and its model check,
// the tick count, the seed, the tick loop that visits every block twice per tick (step phase,
// then output phase), the refresh of the windows at the refresh interval, the pause by a click,
// and the error handler that ends a run with "Program reset".
//
// State machine (Running, RunExists, RunFinished):
//   Design   (-, -, -)  --Run-->        Running (fresh start)
//   Running  (x, -, -)  --click-->      Paused   (-, x, -)   before the tick is executed
//   Paused              --Continue-->   Running at the same tick
//   Running             --last tick or error-->  Finished (-, x, x)
//   Paused, Finished    --Reset-->      Design (the records keep their values)
// Run from any state is a fresh start. The loop runs synchronously inside the command; the
// outside world (pause query, window refresh, move flash, recovery copies) comes through
// tRunEnvironment and the messages through a MessageSink.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/context.h"
#include "engine/network.h"
#include "model/document.h"
#include "model/messages.h"

namespace fv {

class tRunControl;

// The platform side of a run. The defaults do nothing, which is what a batch run wants.
class tRunEnvironment {
public:
    virtual ~tRunEnvironment() = default;
    // A left-button release is waiting (looked at, not removed).
    virtual bool PauseRequested() { return false; }
    // Ticks in which nothing happens are run together: how many of the next calls of
    // PauseRequested, at most wanted, would answer false and may be left out. The environment
    // counts them as made. By default none may.
    virtual std::int64_t SkipPauseChecks(std::int64_t wanted) {
        (void)wanted;
        return 0;
    }
    // The refresh at the refresh interval and at the last tick.
    virtual void Refresh(const tRunControl &) {}
    // Repaint the windows (start and end of the run loop, Reset, Clear Statistics).
    virtual void RepaintWindows() {}
    // The flags changed: Run, Continue, Reset and Control enable by them.
    virtual void CommandStatesChanged() {}
    // Draw, wait about 300 ms and erase the moves; the default only empties the list.
    virtual void FlashMoves(tRectList &moves) { moves.Clear(); }
    // Diagnosis copies of the model and the settings, at every fresh start. A copy that
    // cannot be written (the environment has said so) keeps the run from starting.
    virtual bool SaveRecoveryCopies() { return true; }
    // Open the Control Parameters dialog (the tick has not been set).
    virtual void ShowControlParameters() {}
    virtual void SetProgressMax(std::int32_t) {}
    virtual void SetProgress(std::int32_t) {}
    // An error outside the program's family: the program ends after its message.
    virtual void EndProgram() {}

protected:
    // Brings every block's counters up to date while a run is in progress (nothing otherwise):
    // blocks that doze leave counting to later, so an environment calls this before it lets
    // anything read them outside the calls above (an event slice in which windows repaint).
    void SettleRecords();

private:
    friend class tRunControl;
    tRunControl *ActiveRun = nullptr; // the run control whose tick loop is executing
};

// A run environment that never pauses (a batch run): every pause check may be left out.
class tBatchEnvironment : public tRunEnvironment {
public:
    std::int64_t SkipPauseChecks(std::int64_t wanted) override { return wanted; }
};

enum class tRunOutcome {
    Normal,  // the tick loop ran to its end: "Normal completion"
    Reset,   // an error of the family ended it: "Program reset"
    Refused, // the run never started
    Paused,  // a click paused it
    Fatal    // an error outside the family; the program ends
};

// Trunc(P / tick) with P = cycles x block length x blocks in 32-bit arithmetic.
std::int32_t ComputeTotalTicks(std::int32_t cycles, std::int32_t blockLength, std::int32_t blocks,
                               long double tick);

// The value that marks the clock tick as not set.
inline constexpr long double TickNotSet = 99999.0L;

class tRunControl {
public:
    tRunControl(tScreen &doc, MessageSink &sink, tRunEnvironment &env);

    // Commands.
    tRunOutcome Run();
    tRunOutcome Continue();
    void Reset();
    void ClearStatistics();
    // The document was replaced or saved: the run can no longer be continued or reset (the
    // records keep their values). A new or opened document also puts the clock back to 0.
    enum class tForget { KeepClock, RewindClock };
    void ForgetRun(tForget clock);

    // The network build (engine/network.h) of this run control's document.
    tNetworkBuild NetworkBuild();
    // Smallest non-zero mean or variance over the blocks, over 5; TickNotSet after telling why.
    long double RecommendedTick();

    // Command states.
    bool CanContinue() const { return State.RunExists && !State.RunFinished; }
    bool CanReset() const { return State.RunExists; }
    bool CanEditControl() const { return !State.RunExists; }
    // Whether windows show run values (a run is in progress or paused with results).
    bool RunDisplay() const { return State.Running || State.RunExists; }
    // Every block's counters up to date through the last tick executed (blocks may doze on).
    void SettleCounters();

    // The run's options: every delay its mean; the moves collected for the flash.
    bool NoVariance() const { return Ctx.NoVariance; }
    void SetNoVariance(bool on) { Ctx.NoVariance = on; }
    bool Animate() const { return Ctx.Animate; }
    void SetAnimate(bool on) { Ctx.Animate = on; }
    // The click that activates a window is neither a pause request nor a click in it: the window
    // marks it, and the one it reaches takes the mark away.
    void IgnoreNextClick() { SkipNextClick = true; }
    void KeepNextClick() { SkipNextClick = false; }
    bool TakeIgnoredClick() {
        const bool ignored = SkipNextClick;
        SkipNextClick = false;
        return ignored;
    }
    bool ClickIgnored() const { return SkipNextClick; }

    tScreen &Doc;
    MessageSink &Sink;
    tRunEnvironment &Env;
    tRunContext Ctx;

    // The run's state, changed only by the commands above.
    std::int32_t CurrentTick() const { return State.CurrentTick; }
    std::int32_t ResumeTick() const { return State.ResumeTick; }
    std::int32_t TotalTicks() const { return State.TotalTicks; }
    // Ticks whose step phase began, since the fresh start.
    std::int64_t TicksExecuted() const { return State.TicksExecuted; }
    bool RunExists() const { return State.RunExists; }
    bool RunFinished() const { return State.RunFinished; }
    bool Running() const { return State.Running; }
    // The generator state set at the fresh start.
    std::uint32_t StartSeed() const { return State.StartSeed; }

private:
    // Tests put a run control into a state without running it.
    friend struct tRunControlTestAccess;
    struct tRunState {
        std::int32_t CurrentTick = 0;
        std::int32_t ResumeTick = 0;
        std::int32_t TotalTicks = 0;
        std::int64_t TicksExecuted = 0;
        bool RunExists = false;
        bool RunFinished = false;
        bool Running = false;
        std::uint32_t StartSeed = 0;
    } State;
    bool SkipNextClick = false;
    tRunOutcome RunLoop();
    // Executes tick, or the quiet ticks from it at once: how many ticks it executed.
    std::int64_t OneTick(std::int64_t tick);
    // Resource use, the move flash and the clock: the end of every tick.
    void FinishTick();
    // Every block's counters up to date and every block awake (the tick loop leaves).
    void SettleAll();
    // Whether the windows are refreshed after the tick just executed.
    bool RefreshDue();
    // The ticks from tick on (a quiet tick, number now in TicksExecuted), at most to the last
    // tick of the run, in which nothing happens and no refresh, pause, time block or wake comes:
    // at least 1 (tick itself, run as usual).
    std::int64_t QuietTicks(std::int64_t tick, std::int64_t now);
    // The same for a run whose ticks are told to a listener, which sees the end of every tick
    // not run together with others: spans of at least ShortestSpan ticks before the last tick,
    // decided by the clocks of the wakes.
    std::int64_t ListenedQuietTicks(std::int64_t tick);
    // Those ticks at once: the resource use of their time block and the clock n ticks on; false,
    // with nothing done, when the clock would stop moving in one of them.
    bool SkipQuietTicks(std::int64_t n);
    // How many pause checks after tick, before the ticks that follow it, may be left out: the
    // environment grants them (and counts them as made) for the ticks through
    // PauseChecksThrough; after it granted none it is asked again at AskForChecksAt. Checks are
    // left out only in quiet ticks run together.
    std::int64_t PauseChecksAfter(std::int64_t tick);
    std::int64_t PauseChecksThrough = -1;
    std::int64_t AskForChecksAt = 0;
    // Ticks (TicksExecuted) before which nothing needs the clock looked at: before Refresh
    // the refresh test comes out false; before Block the clock at the start of a tick is in the
    // time block of the current clock.
    struct tStops {
        std::int64_t Refresh = 0;
        std::int64_t Block = 0;
    } Stops;
    std::int64_t BlockStop(std::int64_t now);
    // The last refresh test that came out false: its whole intervals, clock, tick and interval.
    struct tNotDue {
        std::int64_t Intervals = -1;
        double From = 0.0;
        double Tick = 0.0;
        std::int32_t Interval = 0;
    };
    mutable tNotDue NotDue;
    double InverseTickOf = 0.0; // the tick whose reciprocal InverseTick holds
    double InverseTick = 0.0;
};

} // namespace fv
