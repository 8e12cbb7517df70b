// The tick loop that visits only active blocks must leave every record exactly as the plain loop
// that visits every block: on the examples and their variants with several seeds, on random
// models with schedules, resources, carriers, sync and assembly points, with and without
// variance, at every refresh, and across a pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/activity.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "random_models.h"
#include "support/examples.h"

namespace fv {
namespace {

// The %a form writes the double in hexadecimal without rounding, so two values that differ in
// their last bit give different text. States are compared as strings, which makes every comparison
// exact, with no tolerance.
void Put(std::string &out, const char *name, double v) {
    char text[64];
    std::snprintf(text, sizeof text, " %s=%a", name, v);
    out += text;
}
// Callers cast counters to long long because a plain int would convert equally well to double, and
// the call would be ambiguous.
void Put(std::string &out, const char *name, long long v) {
    char text[64];
    std::snprintf(text, sizeof text, " %s=%lld", name, v);
    out += text;
}

// Builds the label shown when a run differs. Numbers not given print as -1, so Named("random
// model", 7) gives "random model 7 -1 -1".
std::string Named(const char *stem, long long a, long long b = -1, int c = -1) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %lld %lld %d", stem, a, b, c);
    return text;
}

// Writes the summary values and then each bin in order without a name, so a count that lands in a
// neighbouring bin shows up even when count and sum agree.
void PutHistogram(std::string &out, const char *name, const tHistogram &h) {
    out += " ";
    out += name;
    out += "{";
    Put(out, "n", static_cast<long long>(h.Count));
    Put(out, "sum", h.Sum.AsDouble());
    Put(out, "min", h.Min.AsDouble());
    Put(out, "max", h.Max.AsDouble());
    Put(out, "w", h.BinWidth.AsDouble());
    for (std::int32_t c : h.Bins.Cells)
        Put(out, "", static_cast<long long>(c));
    out += "}";
}

// Writes the arrival time and time left of each transaction in queue order, so a change of order
// shows wherever those values differ.
void PutQueue(std::string &out, const tTransactionQueue &q) {
    out += " [";
    // Serials come from a counter of the whole program, so two runs in one test differ in them.
    for (const tTransaction *t : q) {
        Put(out, "a", t->ArrivedAt.AsDouble());
        Put(out, "l", t->TimeLeft.AsDouble());
    }
    out += "]";
}

// Everything a run leaves that a report, a view or the next tick can read.
std::string RunState(const tScreen &doc, const tRunControl &control) {
    std::string out;
    Put(out, "clock", control.Ctx.Clock.AsDouble());
    Put(out, "ticks", static_cast<long long>(control.TicksExecuted()));
    Put(out, "live", static_cast<long long>(control.Ctx.LiveTransactions));
    Put(out, "created", static_cast<long long>(control.Ctx.CreatedTransactions));
    Put(out, "seed", static_cast<long long>(control.Ctx.Random.RandSeed));
    for (const tBlock *b : doc.RunNodes) {
        const tNode &n = b->Node();
        out += "\n";
        out += n.Name;
        Put(out, "done", static_cast<long long>(n.Completed));
        Put(out, "busy", static_cast<long long>(n.BusyTicks));
        Put(out, "work", n.WorkTime.AsDouble());
        Put(out, "wait", n.ResourceWaitTime.AsDouble());
        Put(out, "fire", n.NextFire.AsDouble());
        Put(out, "flags",
            static_cast<long long>(n.WaitingForResources + 2 * n.ResourcesHeld + 4 * n.Spent +
                                   8 * n.InputQueue.Changed));
        Put(out, "rot", static_cast<long long>(n.RotationIndex * 100000 + n.RotationCount));
        PutQueue(out, n.InputQueue);
        PutQueue(out, n.OutputQueue);
        PutQueue(out, n.LoadQueue);
        for (int i = 0; i < n.WorkStack.Count(); ++i) {
            Put(out, "job", n.WorkStack.At(i)->TimeLeft.AsDouble());
            Put(out, "cargo", static_cast<long long>(n.WorkStack.At(i)->Cargo.Count()));
        }
        PutHistogram(out, "clock", n.ClockAtExit);
        PutHistogram(out, "arrival", n.AgeAtArrival);
        PutHistogram(out, "exit", n.AgeAtExit);
        PutHistogram(out, "node", n.TimeInNode);
        PutHistogram(out, "toexit", n.TimeToExit);
        if (const tAssemblePoint *a = AsAssemble(&n))
            for (const tPart &p : a->Parts)
                Put(out, "onhand", static_cast<long long>(p.OnHand));
    }
    for (const tResource &r : doc.Pool.Items) {
        Put(out, "cur", static_cast<long long>(r.Current));
        Put(out, "use", static_cast<long long>(r.InUse));
    }
    for (const auto &row : doc.PoolUse.Rows)
        for (const tUseCell &c : row)
            Put(out, "u", static_cast<long long>(c.Used) * 1000003 + c.Available);
    return out;
}

// Keeps the state at every refresh, and pauses once when asked (and then clears the statistics
// when asked).
class tWatchingEnvironment : public tRunEnvironment {
public:
    const tScreen *Doc = nullptr;
    std::int32_t PauseAt = -1;
    const tRunControl *Control = nullptr;
    std::vector<std::string> Refreshes;
    bool PauseRequested() override {
        if (PauseAt >= 0 && Control && Control->CurrentTick() == PauseAt) {
            PauseAt = -1;
            return true;
        }
        return false;
    }
    // Every check before the pause may be left out.
    std::int64_t SkipPauseChecks(std::int64_t wanted) override {
        if (PauseAt >= 0 && Control && PauseAt > Control->CurrentTick())
            return std::min<std::int64_t>(wanted, PauseAt - Control->CurrentTick() - 1);
        return PauseAt >= 0 ? 0 : wanted;
    }
    void Refresh(const tRunControl &c) override { Refreshes.push_back(RunState(*Doc, c)); }
};

// Holds plain copies of everything to be compared, because the document and the control of a run
// are gone when RunImage returns.
struct tOutcome {
    tRunOutcome Outcome;
    std::string State;
    std::vector<std::string> Refreshes;
    std::vector<std::string> Messages;
};

// What is changed at the pause, before the run goes on.
using tPauseEdit = void (*)(tScreen &, tRunControl &);

// Runs the model held in bytes with one stepping mode; pauseAt >= 0 pauses there and continues
// (after the edit, when there is one).
tOutcome RunImage(const std::vector<std::uint8_t> &image, std::uint32_t seed, bool noVariance,
                  bool everyBlock, std::int32_t pauseAt = -1, bool clearAtPause = false,
                  tPauseEdit edit = nullptr) {
    tScreen doc;
    tRecordingSink sink;
    sink.DefaultAnswer = tAnswer::Yes;
    EXPECT_TRUE(LoadModelFromBytes(doc, image, "model.FVG", sink).Ok());
    doc.Randomize = false;
    doc.Seed = static_cast<std::int32_t>(seed);
    tWatchingEnvironment env;
    env.Doc = &doc;
    env.PauseAt = pauseAt;
    tRunControl control(doc, sink, env);
    env.Control = &control;
    control.Ctx.NoVariance = noVariance;
    control.Ctx.VisitEveryBlock = everyBlock;
    tOutcome o;
    o.Outcome = control.Run();
    if (o.Outcome == tRunOutcome::Paused) {
        o.Refreshes.push_back(RunState(doc, control));
        if (clearAtPause) {
            control.ClearStatistics();
            o.Refreshes.push_back(RunState(doc, control));
        }
        if (edit)
            edit(doc, control);
        o.Outcome = control.Continue();
    }
    o.State = RunState(doc, control);
    for (const auto &r : env.Refreshes)
        o.Refreshes.push_back(r);
    for (const auto &e : sink.Entries)
        o.Messages.push_back(e.Text);
    return o;
}

// The first place where two states differ, with some context.
std::string FirstDifference(const std::string &a, const std::string &b) {
    // Finds the first differing character and shows 260 characters from 200 before it: a
    // difference at 500 shows 300 to 559. If one text is the beginning of the other, the search
    // stops at the shorter one's end, which is still a valid start for substr.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const std::size_t from = i < 200 ? 0 : i - 200;
    return "\n  expected ..." + a.substr(from, 260) + "\n  actual   ..." + b.substr(from, 260);
}

::testing::AssertionResult SameStates(const std::vector<std::string> &a,
                                      const std::vector<std::string> &b) {
    // Comparing the sizes first keeps the index valid for both lists below. The report stops at
    // the first differing state, as later ones usually just carry the same difference on.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " states, " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure() << "state " << i << FirstDifference(a[i], b[i]);
    return ::testing::AssertionSuccess();
}

void ExpectSameRuns(const std::vector<std::uint8_t> &image, std::uint32_t seed, bool noVariance,
                    const std::string &what, std::int32_t pauseAt = -1, bool clearAtPause = false,
                    tPauseEdit edit = nullptr) {
    const tOutcome plain = RunImage(image, seed, noVariance, true, pauseAt, clearAtPause, edit);
    const tOutcome active = RunImage(image, seed, noVariance, false, pauseAt, clearAtPause, edit);
    ASSERT_EQ(plain.Outcome, active.Outcome) << what;
    ASSERT_EQ(plain.Messages, active.Messages) << what;
    ASSERT_TRUE(SameStates({plain.State}, {active.State})) << what;
    ASSERT_TRUE(SameStates(plain.Refreshes, active.Refreshes)) << what;
}

std::vector<std::uint8_t> Image(tScreen &doc) {
    return ModelImage(doc);
}

TEST(Stepping, ExamplesAndVariantsRunAsWithEveryBlockVisited) {
    const auto files = test::ExampleModels();
    // Without this check an empty list of examples would let the test pass with nothing compared.
    ASSERT_FALSE(files.empty());
    std::uint32_t variantSeed = 1;
    for (const auto &file : files) {
        // Round -1 runs the example unchanged, and rounds from 0 on run its variants. The variant
        // seed keeps counting across files, so the same variant number is built from another seed
        // in each file.
        for (int v = -1; v < test::VariantCount; ++v) {
            tScreen doc;
            tRecordingSink sink;
            ASSERT_TRUE(LoadModel(doc, file.string(), sink).Ok());
            if (v >= 0)
                test::MakeVariant(doc, v, variantSeed++);
            const auto image = Image(doc);
            // In C++ -1 % 2 is -1, so the unchanged example takes seed 123456 like the odd
            // variants, while even variants take 1.
            const std::uint32_t seed = v % 2 == 0 ? 1u : 123456u;
            for (bool noVariance : {false, true})
                ExpectSameRuns(image, seed, noVariance,
                               Named(file.filename().c_str(), v, seed, noVariance));
        }
    }
}

// Three hundred random models, in three parts that can run side by side.
void RandomModelsFrom(std::uint32_t first) {
    // The model is built from 5000 + k and run with seed k, so a failing label is enough to
    // rebuild it. Even k run without variance, odd k with it.
    for (std::uint32_t k = first; k < first + 100; ++k) {
        tScreen doc;
        test::BuildRandomModel(doc, 5000 + k);
        const auto image = Image(doc);
        ExpectSameRuns(image, k, k % 2 == 0, Named("random model", k));
    }
}

TEST(Stepping, RandomModelsRunAsWithEveryBlockVisited) {
    RandomModelsFrom(0);
}
TEST(Stepping, MoreRandomModelsRunAsWithEveryBlockVisited) {
    RandomModelsFrom(100);
}
TEST(Stepping, StillMoreRandomModelsRunAsWithEveryBlockVisited) {
    RandomModelsFrom(200);
}

// Start points that sleep until their next firing time: intervals that are whole numbers of
// ticks, so the clock meets the firing time exactly (a binary tick and a decimal one, whose
// rounding decides whether it meets it), on schedules and off them, one-shot starts included.
TEST(Stepping, StartPointsFireAtTheirTimeAfterSleeping) {
    for (std::uint32_t k = 0; k < 24; ++k) {
        tScreen doc;
        test::BuildRandomModel(doc, 7000 + k);
        // The tick is set by hand rather than computed, so that the intervals below can be chosen
        // as multiples of it.
        doc.ComputeTick = false;
        doc.ClockTick = k % 2 == 0 ? 0.25L : 0.1L;
        for (int i = 0; i < doc.Count(); ++i) {
            tBlock *b = doc.At(i)->AsBlock();
            if (!b || b->Node().Kind != tNodeKind::StartPoint)
                continue;
            tNode &n = b->Node();
            // Even k give intervals of 2 to 6 binary ticks: k = 8 gives 0.5 + 0.25 * 3 = 1.25,
            // five ticks of 0.25. Odd k give 0.3, nominally three ticks of 0.1, neither of which
            // is exact in binary.
            n.Mean = k % 2 == 0 ? 0.5f + 0.25f * static_cast<float>(k % 5) : 0.3f;
            // Every third model keeps the variance it was built with, so firing times off the tick
            // grid can occur too.
            if (k % 3 != 0)
                n.Variance = 0.0f;
        }
        const auto image = Image(doc);
        ExpectSameRuns(image, k, k % 4 == 1, Named("start points", k));
    }
}

TEST(Stepping, APausedRunCountsEveryTickWhenContinued) {
    for (std::uint32_t k = 0; k < 40; ++k) {
        tScreen doc;
        test::BuildRandomModel(doc, 9000 + k);
        const auto image = Image(doc);
        // The pause tick moves with the model, from 37 for k = 0 to 544 for k = 39. Both runs
        // pause at the same tick, so the states taken there are compared as well.
        ExpectSameRuns(image, k, false, Named("paused random model", k),
                       static_cast<std::int32_t>(37 + 13 * k));
    }
}

// Models of one family, model k paused before tick pauseFrom + pauseStep x k (with the
// statistics cleared there in every other model), without variance in every fourth.
template<class Build>
void ExpectFamilyRunsAsWithEveryBlockVisited(const char *family, std::uint32_t count,
                                             std::int32_t pauseFrom, std::int32_t pauseStep,
                                             Build build) {
    for (std::uint32_t k = 0; k < count; ++k) {
        tScreen doc;
        build(doc, k);
        const auto image = Image(doc);
        ExpectSameRuns(image, k, k % 4 == 1, Named(family, k),
                       pauseFrom + pauseStep * static_cast<std::int32_t>(k), k % 2 == 0);
    }
}

// Thousands of jobs in progress at once in Multiple-jobs processes (with resources, schedules,
// carriers and ties of equal ends).
TEST(Stepping, ThousandsOfJobsInProgressRunAsWithEveryBlockVisited) {
    ExpectFamilyRunsAsWithEveryBlockVisited("crowded model", 30, 50, 37,
                                            [](tScreen &doc, std::uint32_t k) {
                                                test::BuildRandomModel(doc, 11000 + k);
                                                test::MakeCrowded(doc, k);
                                            });
}

// Copies piling up at sync points that work on a schedule, several becoming ready at once.
TEST(Stepping, CopiesMeetingAtSyncPointsRunAsWithEveryBlockVisited) {
    ExpectFamilyRunsAsWithEveryBlockVisited(
        "sync model", 60, 70, 29,
        [](tScreen &doc, std::uint32_t k) { test::BuildSyncModel(doc, 15000 + k); });
}

// Few transactions far apart on a fine tick: long stretches in which nothing happens, across time
// blocks whose schedules switch, paused inside one.
TEST(Stepping, LongEmptyStretchesRunAsWithEveryBlockVisited) {
    ExpectFamilyRunsAsWithEveryBlockVisited("sparse model", 40, 101, 211,
                                            [](tScreen &doc, std::uint32_t k) {
                                                test::BuildRandomModel(doc, 13000 + k);
                                                test::MakeSparse(doc, k);
                                            });
}

// Quiet spans of a few ticks between time-block changes, refresh points and wakes, with the
// resource use counted in every tick, paused inside one.
TEST(Stepping, ShortQuietSpansRunAsWithEveryBlockVisited) {
    ExpectFamilyRunsAsWithEveryBlockVisited("short spans model", 40, 23, 97,
                                            [](tScreen &doc, std::uint32_t k) {
                                                test::BuildRandomModel(doc, 17000 + k);
                                                test::MakeShortSpans(doc, k);
                                            });
}

// A paused run may go on after the pool, the tick or the refresh interval were changed: what the
// tick loop kept of them is found again.
TEST(Stepping, ARunGoesOnAfterChangesAtAPause) {
    const tPauseEdit edits[] = {
        [](tScreen &doc, tRunControl &) {
            doc.ClockTick = static_cast<long double>(doc.ClockTick) * 1.5L;
        },
        [](tScreen &doc, tRunControl &) {
            doc.Pool.Add("New", 2, false);
            doc.PoolUse.RebuildUsage(doc.Pool, doc.BlocksPerCycle);
            for (tResource &r : doc.Pool.Items)
                r.Current += 1;
        },
        [](tScreen &doc, tRunControl &) {
            doc.RefreshInterval = static_cast<std::int16_t>(doc.RefreshInterval + 1);
        },
    };
    for (std::uint32_t k = 0; k < 36; ++k) {
        tScreen doc;
        test::BuildRandomModel(doc, 19000 + k);
        test::MakeShortSpans(doc, k);
        const auto image = Image(doc);
        ExpectSameRuns(image, k, k % 4 == 1, Named("edited at a pause", k),
                       40 + 17 * static_cast<std::int32_t>(k), false, edits[k % 3]);
    }
}

// A clock that stops moving inside a stretch of quiet ticks ends the run at the same tick as in
// the plain loop: the clock is put 40 steps of its last place below where a tick no longer
// changes it.
TEST(Stepping, ALossOfSignificanceInsideQuietTicksEndsTheRunAtItsTick) {
    const tPauseEdit nearLoss = [](tScreen &doc, tRunControl &control) {
        int k = 0;
        std::frexp(static_cast<double>(static_cast<long double>(doc.ClockTick)), &k);
        control.Ctx.Clock = std::ldexp(0x1p40L - 40.0L, k);
    };
    for (std::uint32_t k = 0; k < 16; ++k) {
        tScreen doc;
        test::BuildRandomModel(doc, 21000 + k);
        test::MakeSparse(doc, k);
        const auto image = Image(doc);
        ExpectSameRuns(image, k, k % 2 == 1, Named("clock near its loss", k),
                       50 + 7 * static_cast<std::int32_t>(k), false, nearLoss);
    }
}

// The tick at which a sleep until a clock ends: never after the first step that reaches the
// target, and that step itself while the clock is not vast against the tick, for binary and
// decimal ticks, targets that are no double, and a limit.
TEST(TicksUntilReached, FindsTheFirstStepThatReachesTheTarget) {
    for (const long double tickValue : {0.1L, 0.3L, 0.7L, 0.25L, 0.001L, 3.5L}) {
        const double tick = tReal(tickValue).AsDouble();
        tRealSteps steps(tick);
        for (const double start : {0.0, 17.3, 999.9, 1.0e6, 0x1p36}) {
            const double x = tReal(start).AsDouble();
            for (const long double ticksAhead : {0.5L, 1.0L, 3.0L, 25.5L, 999.25L, 4096.0L}) {
                const long double target =
                    static_cast<long double>(x) + ticksAhead * tick + 0x1p-70L * x;
                // The first step whose clock reaches target, stepping one at a time.
                std::int64_t first = 1;
                double clock = Real48Sum(x, tick);
                while (static_cast<long double>(clock) < target && first < 100000) {
                    clock = Real48Sum(clock, tick);
                    ++first;
                }
                const std::string what = Named("ticks until", first, static_cast<long long>(start));
                const std::int64_t j = TicksUntilReached(steps, x, target, 1000000);
                // A clock vast against the tick takes steps far from the tick (or none): the
                // count may then come early.
                if (start <= 1.0e6)
                    EXPECT_EQ(j, first) << what << " tick " << tick;
                else
                    EXPECT_LE(j, first) << what << " tick " << tick;
                EXPECT_LT(static_cast<long double>(steps.Repeat(x, j - 1)), target) << what;
                const std::int64_t limited = TicksUntilReached(steps, x, target, 3);
                EXPECT_EQ(limited, std::min<std::int64_t>(first, 3)) << what;
            }
        }
        // A target never reached: the limit.
        EXPECT_EQ(TicksUntilReached(steps, 1.0, std::numeric_limits<long double>::infinity(), 77),
                  77);
    }
}

} // namespace
} // namespace fv
