// Activity-proportional stepping. A tick's step phase visits only the blocks that can do
// something in it, and its output phase only the blocks with a waiting output queue; the result
// is, bit for bit, that of visiting every block in run order.
//
// After its step a block is classified:
// - Awake: stepped again next tick (a start point, anything with waiting work).
// - Idle: its step is a no-op until a transaction joins its input queue (a process, sync,
//   assembly or end point with nothing to do; routing wakes it).
// - Asleep until a tick: a process serving one job that nothing can interrupt; every tick before
//   the one whose decrement ends the job only counts BusyTicks, takes a tick off TimeLeft and adds
//   one to WorkTime, which the sleep replays lazily.
// - Asleep until a clock: a process serving many jobs with an empty input queue; it wakes at the
//   first tick whose clock reaches the earliest end of a job, counting BusyTicks and WorkTime
//   lazily in between.
// - Asleep until it fires: a start point whose next firing time lies ahead; until the clock
//   reaches it, its step changes nothing (on or off its schedule), and it counts nothing.
// The lazy counters are brought up to date (Settle) before anything outside the tick loop can
// read them; a pause, the end of a run and Clear Statistics wake every block.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "engine/job_ends.h"
#include "engine/sync_counts.h"
#include "model/document.h"
#include "model/node.h"
#include "model/real.h"

namespace fv {

struct tRunContext;

// A set of slots in two levels: a bit per slot and a summary bit per word of them that is set
// while the word is not 0, so a walk costs the words in use and the summary, not every word.
class tSlotBits {
public:
    void Assign(std::size_t slots) {
        Words.assign((slots + 63) / 64, 0);
        Summary.assign((Words.size() + 63) / 64, 0);
    }
    void Set(std::size_t i) {
        const std::size_t w = i >> 6;
        Words[w] |= std::uint64_t{1} << (i & 63);
        Summary[w >> 6] |= std::uint64_t{1} << (w & 63);
    }
    void Clear(std::size_t i) {
        const std::size_t w = i >> 6;
        Words[w] &= ~(std::uint64_t{1} << (i & 63));
        if (Words[w] == 0)
            Summary[w >> 6] &= ~(std::uint64_t{1} << (w & 63));
    }
    // A summary word covers 4,096 slots.
    bool Any() const {
        for (std::uint64_t s : Summary)
            if (s != 0)
                return true;
        return false;
    }
    // The set slots in order; a slot set behind the walk or in the word being walked is not seen
    // (neither phase sets a bit of its own kind), one cleared there may still be.
    template<class Visit> void ForEach(Visit visit) const {
        for (std::size_t s = 0; s < Summary.size(); ++s) {
            std::uint64_t words = Summary[s];
            while (words != 0) {
                const std::size_t w = (s << 6) + static_cast<std::size_t>(std::countr_zero(words));
                words &= words - 1;
                std::uint64_t bits = Words[w];
                while (bits != 0) {
                    const int b = std::countr_zero(bits);
                    bits &= bits - 1;
                    visit((w << 6) + static_cast<std::size_t>(b));
                }
            }
        }
    }

private:
    std::vector<std::uint64_t> Words;
    std::vector<std::uint64_t> Summary;
};

// The ticks until a clock that takes the step of steps at every tick reaches target: a count j
// from 1 to limit such that the clock is still below target after j - 1 steps. It is the least j
// whose step reaches target, or less when that lies far ahead (the clock is then looked at again
// at that tick, which costs a look and changes nothing). x below target; limit at least 1.
std::int64_t TicksUntilReached(tRealSteps &steps, double x, long double target, std::int64_t limit);

class tActivity {
public:
    // Every block of the run list awake; records get their slot numbers. With keepClocks the
    // clocks of the sleeps until a clock are kept as well (FirstClockWake, QuietAtClock).
    void Start(const std::vector<tBlock *> &run, bool keepClocks = false);
    // Whether the schedule is in use (it is not in the reference mode or before a start).
    bool Active() const { return !Slots.empty(); }

    // One tick, numbered tick (TicksExecuted), through the last tick of the run lastTick.
    void StepPhase(tRunContext &ctx, std::int64_t tick, std::int64_t lastTick);
    void OutputPhase(tRunContext &ctx);
    // Before anything looks at tick, numbered tick, whose clock is clock: the ticks of the
    // sleeps until a clock that began in the tick before.
    void BeginTick(std::int64_t tick, double clock) {
        if (!Pending.empty())
            FindWakeTicks(tick, clock);
    }
    // Whether both phases of tick would do nothing: no block is awake, no output queue waits,
    // and no block's sleep ends at the tick (sleeps until a clock end at the first tick whose
    // clock may reach it).
    bool Quiet(std::int64_t tick) const {
        return !StepBits.Any() && !OutputBits.Any() && FirstTickWake() > tick &&
               FirstClockTick() > tick;
    }
    // The same, with the sleeps until a clock compared with the clock itself: what the spans of
    // quiet ticks of a run whose every tick is told to a listener are decided by (the clocks
    // are kept only for such a run).
    bool QuietAtClock(std::int64_t tick, long double clock) const {
        return !StepBits.Any() && !OutputBits.Any() && FirstTickWake() > tick &&
               (ClockWakes.empty() || ClockWakes.top().first > clock);
    }

    // The first tick from which a sleep ending at a tick may end (none: the largest number), the
    // first tick at which one ending at a clock may, and the earliest clock of such a sleep
    // (none: +infinity; kept only with the clocks).
    std::int64_t FirstTickWake() const {
        return TickWakes.empty() ? std::numeric_limits<std::int64_t>::max() : TickWakes.top().first;
    }
    std::int64_t FirstClockTick() const {
        return ClockTicks.empty() ? std::numeric_limits<std::int64_t>::max()
                                  : ClockTicks.top().first;
    }
    long double FirstClockWake() const {
        return ClockWakes.empty() ? std::numeric_limits<long double>::infinity()
                                  : ClockWakes.top().first;
    }

    // t joined the input queue of the node during the output phase of tick.
    void Arrived(tNode &node, std::int64_t tick, const tTransaction &t) {
        const auto slot = static_cast<std::size_t>(node.RunSlot);
        if (node.RunSlot >= 0 && slot < Slots.size() && Slots[slot].Node == &node) {
            if (Slots[slot].Kept == kCopies)
                SyncCounts[Slots[slot].KeptIndex]->Arrived(t);
            Wake(slot, tick, true);
        }
    }

    // Lazy counters up to date through tick; with wakeAll, nothing is left asleep or idle.
    void Settle(std::int64_t tick, bool wakeAll);
    void Stop() {
        Slots.clear();
        Pending.clear();
        TickWakes = {};
        ClockTicks = {};
        ClockWakes = {};
        JobEnds.clear();
        SyncCounts.clear();
    }

private:
    enum class tState : std::uint8_t { Awake, Idle, UntilTick, UntilClock, UntilFire };
    struct tSlot {
        tNode *Node = nullptr;
        tState State = tState::Awake;
        // What the slot keeps of its block: kJobs, its index in JobEnds (a Multiple-jobs process
        // that is not a carrier); kCopies, in SyncCounts (a sync point with Gather 2 or more).
        std::uint8_t Kept = kNothing;
        std::uint32_t KeptIndex = 0;
        std::int64_t From = 0; // first tick whose counters are not yet counted
        // UntilTick: the tick of the next step; UntilClock and UntilFire: the first tick whose
        // clock may reach the earliest end of a job or NextFire.
        std::int64_t Until = 0;
        double Left = 0.0; // UntilTick: TimeLeft after the tick before Until
    };
    static constexpr std::uint8_t kNothing = 0;
    static constexpr std::uint8_t kJobs = 1;
    static constexpr std::uint8_t kCopies = 2;
    tJobEnds *JobsOf(const tSlot &s) const {
        return s.Kept == kJobs ? JobEnds[s.KeptIndex].get() : nullptr;
    }

    void Wake(std::size_t slot, std::int64_t tick, bool byArrival);
    void CatchUp(tSlot &s, std::int64_t through);
    void Classify(std::size_t slot, tRunContext &ctx, std::int64_t tick, std::int64_t lastTick);
    // The slot sleeps until the clock reaches at: from the tick after tick, at clock.
    void SleepUntilClock(std::size_t slot, tState state, long double at, double clock,
                         std::int64_t tick, std::int64_t lastTick);

    std::vector<tSlot> Slots;
    std::vector<std::unique_ptr<tJobEnds>> JobEnds;
    std::vector<std::unique_ptr<tSyncCounts>> SyncCounts;
    tReal TickValue; // the clock tick of the run
    // Repetitions of adding the tick and of taking it off, with the increments of each exponent
    // kept for the run.
    tRealSteps Up{0.0};
    tRealSteps Down{-0.0};
    void Steppers(double tick) {
        if (Up.StepValue() != tick) {
            Up = tRealSteps(tick);
            Down = tRealSteps(-tick);
        }
    }
    // The sleeps until a clock whose tick of waking is not found yet (Until kUnknownTick), with
    // their targets, and the last tick of the run they were classified in.
    struct tPending {
        std::size_t Slot;
        long double Target;
    };
    static constexpr std::int64_t kUnknownTick = -1;
    std::vector<tPending> Pending;
    std::int64_t LastTick = 0;
    void FindWakeTicks(std::int64_t tick, double clock);
    // The tick whose step phase failed, and the slot that failed; -1 when none did.
    std::int64_t PartialTick = -1;
    std::size_t PartialSlot = 0;
    tSlotBits StepBits;
    tSlotBits OutputBits;
    // Wake-ups, earliest first (the order of one tick's wake-ups does not matter: each only
    // counts its own block and marks it); an entry whose slot has moved on since is passed over.
    struct tLaterTick {
        bool operator()(const std::pair<std::int64_t, std::size_t> &a,
                        const std::pair<std::int64_t, std::size_t> &b) const {
            return a.first > b.first;
        }
    };
    using tTickHeap =
        std::priority_queue<std::pair<std::int64_t, std::size_t>,
                            std::vector<std::pair<std::int64_t, std::size_t>>, tLaterTick>;
    tTickHeap TickWakes;  // sleeps until a tick
    tTickHeap ClockTicks; // sleeps until a clock, by the first tick that may reach it
    // With keepClocks, the clocks of the sleeps until a clock; entries leave when the clock
    // reaches them.
    bool KeepClocks = false;
    std::priority_queue<std::pair<long double, std::size_t>,
                        std::vector<std::pair<long double, std::size_t>>, std::greater<>>
        ClockWakes;
};

} // namespace fv
