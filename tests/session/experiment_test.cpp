/*
 * Checks an experiment from end to end: statistics, replication seeds, scenario settings, runs on
 * several workers, and the plan, result and csv files. A tExperiment is built from a definition
 * and the model's bytes, refuses bad input in its constructor, and then runs all replications or a
 * single one; a sink receives the replications that are used. Several tests compare two ways to
 * the same numbers, such as one worker and eight, or result files summarized apart from the run.
 * Those comparisons are exact, because a replication is fixed by its seed and its scenario.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/file_io.h"
#include "model/model_file.h"
#include "results/names.h"
#include "session/experiment.h"
#include "support/examples.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace fv {
namespace {

// EXPECT instead of ASSERT, as a function that returns a value cannot leave through ASSERT. After
// a failed read the caller goes on with what bytes holds.
std::vector<std::uint8_t> ExampleBytes(const std::string &name) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(test::Example(name), bytes)) << name;
    return bytes;
}

// The base seed 7 is repeated in tests that work out a seed themselves, such as ReplicationSeed(7,
// 3).
tExperimentDefinition Shop(int replications) {
    tExperimentDefinition d;
    d.Model = "shop.FVG";
    d.Seed = 7;
    d.Replications = replications;
    return d;
}

// Start -> process -> end point; with variances 0 every run is the same.
std::vector<std::uint8_t> FixedChain(float startVariance) {
    test::tModelBuilder m;
    test::tChain c = test::BuildChain(m, 1);
    m.SetTick(1.0L);
    // One cycle of 10 blocks of 20, so a run is 200 long with a start every 5.
    m.SetRunLength(1, 10, 20);
    c.Start->Start().Mean = 5.0f;
    // The only source of randomness in the chain. At 0 the replications are identical, above 0 the
    // uniform distribution spreads the start times.
    c.Start->Start().Variance = startVariance;
    c.Start->Start().Distribution = distUniform;
    c.Processes[0]->Process().Mean = 3.0f;
    c.Processes[0]->Process().Variance = 0.0f;
    return ModelImage(m.Doc);
}

// Exact equality also holds for a figure without samples, because its summary has plain numbers
// and no NaN. A tolerance would hide values that were summed in another order.
void ExpectSameSummary(const tFigureSummary &a, const tFigureSummary &b) {
    EXPECT_EQ(a.N, b.N);
    EXPECT_EQ(a.Mean, b.Mean);
    EXPECT_EQ(a.Sd, b.Sd);
    EXPECT_EQ(a.HalfWidth, b.HalfWidth);
    EXPECT_EQ(a.Min, b.Min);
    EXPECT_EQ(a.Max, b.Max);
}

void ExpectSameResult(const tExperimentResult &a, const tExperimentResult &b) {
    // A failing ASSERT leaves this helper only, and the calling test goes on. It still protects
    // the loops below from indexing past the shorter list.
    ASSERT_EQ(a.Scenarios.size(), b.Scenarios.size());
    for (std::size_t s = 0; s < a.Scenarios.size(); ++s) {
        EXPECT_EQ(a.Scenarios[s].Used, b.Scenarios[s].Used);
        EXPECT_EQ(a.Scenarios[s].Stop, b.Scenarios[s].Stop);
        EXPECT_EQ(a.Scenarios[s].Seeds, b.Scenarios[s].Seeds);
        ASSERT_EQ(a.Scenarios[s].Figures.size(), b.Scenarios[s].Figures.size());
        for (std::size_t f = 0; f < a.Scenarios[s].Figures.size(); ++f)
            ExpectSameSummary(a.Scenarios[s].Figures[f], b.Scenarios[s].Figures[f]);
    }
    EXPECT_EQ(a.RunsUsed(), b.RunsUsed());
}

// Figure values compared as their bits: a figure without a sample is NaN in both, and NaN
// equals nothing as a number.
std::vector<std::uint64_t> Bits(const std::vector<double> &values) {
    // memcpy reads the bits of a double without breaking the aliasing rules.
    std::vector<std::uint64_t> bits(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        std::memcpy(&bits[i], &values[i], sizeof(double));
    return bits;
}

// The replications a run gives its sink, in the order it gives them.
struct tTaken {
    std::vector<tReplication> Replications;
    // The returned function holds a pointer to this object, so the object must stay in place until
    // the run has ended. It appends without a lock and so relies on the sink being called by one
    // thread at a time.
    tReplicationSink Sink() {
        return [this](const tReplication &r) { Replications.push_back(r); };
    }
};

void ExpectSameReplications(const tTaken &a, const tTaken &b) {
    ASSERT_EQ(a.Replications.size(), b.Replications.size());
    for (std::size_t i = 0; i < a.Replications.size(); ++i) {
        EXPECT_EQ(a.Replications[i].Scenario, b.Replications[i].Scenario);
        EXPECT_EQ(a.Replications[i].Number, b.Replications[i].Number);
        EXPECT_EQ(Bits(a.Replications[i].Values), Bits(b.Replications[i].Values));
    }
}

TEST(StudentT, QuantilesMatchTheTableAtSmallCounts) {
    struct tRow {
        double P;
        double Df;
        double T;
    };
    // Published two-sided critical values (to 6 significant digits or better).
    const tRow table[] = {
        {0.975, 1, 12.7062047},  {0.975, 2, 4.30265273},  {0.975, 3, 3.18244631},
        {0.975, 4, 2.77644511},  {0.975, 5, 2.57058184},  {0.975, 9, 2.26215716},
        {0.975, 10, 2.22813885}, {0.975, 29, 2.04522964}, {0.975, 30, 2.04227246},
        {0.95, 1, 6.31375151},   {0.95, 3, 2.35336343},   {0.95, 10, 1.81246112},
        {0.995, 1, 63.6567412},  {0.995, 2, 9.92484320},  {0.995, 5, 4.03214298},
        {0.995, 30, 2.74999565}, {0.9, 4, 1.53320627},    {0.9995, 3, 12.9239786}};
    for (const tRow &r : table) {
        // The tolerance is relative to the value, matching a table given to a fixed number of
        // digits: for 63.6567412 it is about 1.3e-5.
        EXPECT_NEAR(StudentTQuantile(r.P, r.Df), r.T, r.T * 2e-7) << "p " << r.P << " df " << r.Df;
        // The distribution is symmetric about 0, so the quantile of 0.025 is minus that of 0.975.
        EXPECT_NEAR(StudentTQuantile(1.0 - r.P, r.Df), -r.T, r.T * 2e-7);
    }
    // Closed forms: df 1 is the Cauchy distribution, df 2 has an algebraic inverse.
    for (double p : {0.6, 0.8, 0.9, 0.975, 0.999}) {
        EXPECT_NEAR(StudentTQuantile(p, 1), std::tan(M_PI * (p - 0.5)),
                    1e-9 * std::tan(M_PI * (p - 0.5)));
        // For p = 0.8 this gives 0.6 / sqrt(0.32), about 1.0607.
        const double two = (2 * p - 1) / std::sqrt(2 * p * (1 - p));
        EXPECT_NEAR(StudentTQuantile(p, 2), two, 1e-9 * two);
    }
    // Many degrees of freedom approach the normal quantile.
    EXPECT_NEAR(StudentTQuantile(0.975, 1e6), 1.959966, 1e-5);
    // The median must come out as exactly 0, not merely close to it.
    EXPECT_EQ(StudentTQuantile(0.5, 3), 0.0);
}

TEST(StudentT, IncompleteBetaKnownValues) {
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        // With both parameters 1 the function is x itself, and with (3, 1) it is x cubed. Swapping
        // the parameters and taking 1 - x gives the complement. The ends 0 and 1 are included,
        // where a series or a logarithm could break down.
        EXPECT_NEAR(RegularizedIncompleteBeta(1, 1, x), x, 1e-14);
        EXPECT_NEAR(RegularizedIncompleteBeta(3, 1, x), x * x * x, 1e-14);
        EXPECT_NEAR(RegularizedIncompleteBeta(2.5, 4, x),
                    1.0 - RegularizedIncompleteBeta(4, 2.5, 1.0 - x), 1e-13);
    }
    EXPECT_NEAR(RegularizedIncompleteBeta(7, 7, 0.5), 0.5, 1e-14);
}

TEST(FigureSummary, KnownAnswers) {
    const double four[] = {1, 2, 3, 4};
    const tFigureSummary s = SummarizeFigure(four, 0.95);
    EXPECT_EQ(s.N, 4);
    EXPECT_DOUBLE_EQ(s.Mean, 2.5);
    // The squared distances from 2.5 add up to 5 and are divided by n - 1 = 3. The half width is
    // then t(3) x 1.291 / sqrt(4), about 2.054.
    EXPECT_NEAR(s.Sd, std::sqrt(5.0 / 3.0), 1e-15);
    EXPECT_NEAR(s.HalfWidth, 3.18244631 * std::sqrt(5.0 / 3.0) / 2.0, 1e-7);
    EXPECT_DOUBLE_EQ(s.Low, s.Mean - s.HalfWidth);
    EXPECT_EQ(s.Min, 1);
    EXPECT_EQ(s.Max, 4);

    // Values whose sum does not divide back exactly still give their own value and no width.
    const std::vector<double> same(7, 0.1);
    const tFigureSummary z = SummarizeFigure(same, 0.95);
    EXPECT_EQ(z.Mean, 0.1);
    EXPECT_EQ(z.Sd, 0.0);
    EXPECT_EQ(z.HalfWidth, 0.0);
    EXPECT_EQ(z.Low, 0.1);
    EXPECT_EQ(z.High, 0.1);

    const double one[] = {5};
    const tFigureSummary o = SummarizeFigure(one, 0.95);
    EXPECT_EQ(o.N, 1);
    EXPECT_EQ(o.Mean, 5);
    // One value leaves no degree of freedom for a spread, so there is a mean but no interval.
    EXPECT_FALSE(o.HasInterval());
}

// The running figure holds no values, yet keeps the spread of values far from zero exact, where
// a sum of squares less the squared sum would lose it.
TEST(FigureSummary, RunningFiguresKeepTheSpreadOfLargeValues) {
    const double offset = 1e9;
    // Around the mean offset + 10 the distances are -6, -3, 3 and 6, whose squares add up to 90,
    // and 90 / 3 = 30. The squares of the values themselves are near 1e18, where neighbouring
    // doubles are 128 apart, so a spread this small would drown in them.
    const double values[] = {offset + 4, offset + 7, offset + 13, offset + 16};
    const tFigureSummary s = SummarizeFigure(values, 0.95);
    EXPECT_EQ(s.Mean, offset + 10);
    EXPECT_NEAR(s.Sd, std::sqrt(30.0), 1e-12);
    tRunningFigure running;
    for (int i = 0; i < 1000000; ++i)
        running.Add(1e12 + (i % 2 == 0 ? 1.0 : -1.0));
    // The quantile is worked out from the count and passed in, so the running figure itself need
    // not know the confidence level.
    const tFigureSummary m = running.Summary(IntervalQuantile(1000000, 0.95));
    EXPECT_EQ(m.N, 1000000);
    EXPECT_EQ(m.Mean, 1e12);
    // Each of the million values lies 1 from the mean, so the squares add up to 1000000 and are
    // divided by 999999.
    EXPECT_NEAR(m.Sd, std::sqrt(1000000.0 / 999999.0), 1e-9);
    EXPECT_EQ(m.Min, 1e12 - 1);
    EXPECT_EQ(m.Max, 1e12 + 1);
}

TEST(ReplicationSeeds, FollowTheDocumentedRuleAndDiffer) {
    // SplitMix64 of base x 2^32 + r, low 32 bits (worked out by hand for base 1, replication 1:
    // the value the README quotes).
    EXPECT_EQ(ReplicationSeed(1, 1), 4250506607u);
    EXPECT_EQ(ReplicationSeed(1, 2), 2488299554u);
    // A set drops repeats, so its final size of 10000 means that no two seeds were equal.
    std::set<std::uint32_t> seen;
    for (std::uint32_t r = 1; r <= 10000; ++r)
        seen.insert(ReplicationSeed(314159, r));
    EXPECT_EQ(seen.size(), 10000u);
    EXPECT_NE(ReplicationSeed(1, 1), ReplicationSeed(2, 1));
}

TEST(Experiment, AReplicationRepeatsByItsSeed) {
    const std::vector<std::uint8_t> bytes = ExampleBytes("shop.FVG");
    const tExperiment e(Shop(3), bytes);
    // Replication 3 is run without 1 and 2 before it: its seed depends on the base and the number,
    // not on what ran earlier.
    const tReplication r = e.RunReplication(0, 3);
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.Seed, ReplicationSeed(7, 3));

    // The run command's way: open, set the seed, run.
    test::tScriptedEnvironment env;
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(LoadModelFromBytes(doc, bytes, "shop.FVG", sink).Ok());
    tRunControl control(doc, sink, env);
    control.NetworkBuild();
    doc.Randomize = false;
    // The model stores the seed as a signed number. A seed above 2147483647 turns negative by the
    // cast but keeps its 32 bits. Randomize is switched off first so that the stored seed is the
    // one in force.
    doc.Seed = static_cast<std::int32_t>(r.Seed);
    ASSERT_EQ(control.Run(), tRunOutcome::Normal);
    EXPECT_EQ(Bits(FigureValues(doc, e.Layout())), Bits(r.Values));
    // And another replication differs.
    EXPECT_NE(Bits(e.RunReplication(0, 2).Values), Bits(r.Values));
}

TEST(Experiment, AModelWithoutVarianceGivesZeroWidthIntervals) {
    tExperimentDefinition d;
    d.Model = "fixed.FVG";
    d.Replications = 6;
    const tExperimentResult result = tExperiment(d, FixedChain(0.0f)).Run(3);
    ASSERT_EQ(result.Scenarios.size(), 1u);
    const tScenarioResult &s = result.Scenarios[0];
    EXPECT_EQ(s.Seeds.size(), 6u);
    // Without this flag a model in which nothing moved would pass, since figures of zero also have
    // zero width.
    bool someCompleted = false;
    for (const tFigureSummary &f : s.Figures) {
        // Every replication had a sample of the figure, or none had (an end point's empty
        // histograms).
        EXPECT_TRUE(f.N == 6 || f.N == 0) << f.N;
        EXPECT_EQ(f.Sd, 0.0);
        EXPECT_EQ(f.HalfWidth, 0.0);
        EXPECT_EQ(f.Low, f.Mean);
        EXPECT_EQ(f.High, f.Mean);
        EXPECT_EQ(f.Min, f.Max);
        someCompleted = someCompleted || f.Mean > 0;
    }
    EXPECT_TRUE(someCompleted);

    // With spread at the start point the same figures get intervals.
    const tExperimentResult spread = tExperiment(d, FixedChain(4.0f)).Run(3);
    // Looks up the first figure of the first owner in the layout, the one that has to vary once
    // the start times do.
    const int completed = spread.Layout.Owners[0].FirstFigure;
    EXPECT_GT(spread.Scenarios[0].Figures[static_cast<std::size_t>(completed)].HalfWidth, 0.0);
}

TEST(Experiment, WarmUpEqualsAPausedRunWithClearStatistics) {
    const std::vector<std::uint8_t> bytes = ExampleBytes("shop.FVG");
    tExperimentDefinition d = Shop(1);
    // The shop's tick is 0.1: the clock first reaches 100.05 at tick 1001 (100.1), clear of any
    // rounding doubt.
    d.WarmUp = 100.05;
    const tExperiment e(d, bytes);
    const tReplication warmed = e.RunReplication(0, 1);
    ASSERT_TRUE(warmed.Ok()) << warmed.Message;

    test::tScriptedEnvironment env;
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(LoadModelFromBytes(doc, bytes, "shop.FVG", sink).Ok());
    tRunControl control(doc, sink, env);
    // The environment needs the control before Run, because it is the environment that asks for
    // the pause during the run.
    env.Control = &control;
    env.PauseAtTick = 1001;
    control.NetworkBuild();
    doc.Randomize = false;
    doc.Seed = static_cast<std::int32_t>(warmed.Seed);
    ASSERT_EQ(control.Run(), tRunOutcome::Paused);
    // Confirms that the pause lies at or after the warm-up time, as the statistics must not be
    // cleared any earlier.
    EXPECT_GE(static_cast<long double>(control.Ctx.Clock), 100.05L);
    // Clearing has to happen between the pause and Continue: the model keeps its state and clock,
    // and only the figures start afresh. That is what the warm-up inside RunReplication has to
    // equal.
    control.ClearStatistics();
    ASSERT_EQ(control.Continue(), tRunOutcome::Normal);
    EXPECT_EQ(Bits(FigureValues(doc, e.Layout())), Bits(warmed.Values));

    // The warm-up did discard something.
    tExperimentDefinition cold = d;
    // The same run without warm-up must differ, or the equality above would also hold if both
    // sides ignored the warm-up.
    cold.WarmUp.reset();
    EXPECT_NE(Bits(tExperiment(cold, bytes).RunReplication(0, 1).Values), Bits(warmed.Values));
}

TEST(Experiment, ResultsDoNotDependOnTheNumberOfWorkers) {
    tExperimentDefinition d = Shop(12);
    d.Sweeps = {"Till 3.mean=3,6", "run.cycles=1,2"};
    // Two values in each of two sweeps make 4 scenarios, times 12 replications gives the 48
    // checked below.
    const tExperiment e(d, ExampleBytes("shop.FVG"));
    tTaken oneTaken, eightTaken;
    const tExperimentResult one = e.Run(1, {}, nullptr, oneTaken.Sink());
    const tExperimentResult eight = e.Run(8, {}, nullptr, eightTaken.Sink());
    ExpectSameResult(one, eight);
    ExpectSameReplications(oneTaken, eightTaken);
    // Scenario by scenario, each in number order.
    ASSERT_EQ(oneTaken.Replications.size(), 48u);
    // Workers finish in no fixed order, yet the sink must see the plan's order: index 13 is
    // scenario 1, replication 2.
    for (std::size_t i = 0; i < 48; ++i) {
        EXPECT_EQ(oneTaken.Replications[i].Scenario, static_cast<int>(i / 12));
        EXPECT_EQ(oneTaken.Replications[i].Number, static_cast<int>(i % 12 + 1));
    }
    ASSERT_EQ(one.Scenarios.size(), 4u);
    // The last sweep varies fastest: the scenarios are (3, 1), (3, 2), (6, 1) and (6, 2) for the
    // till's mean and the cycles.
    EXPECT_EQ(one.Scenarios[1].Scenario.Settings[1].Text(), "run.cycles=2");
    EXPECT_EQ(one.Scenarios[2].Scenario.Settings[0].Text(), "Till 3.mean=6");

    // The precision rule decides the same count whatever the number of workers.
    tExperimentDefinition p = Shop(4);
    // A scenario may stop once the half width of the chosen figure is at most 0.6 percent of its
    // mean, from 4 replications up to 60.
    p.PrecisionPercent = 0.6;
    p.MaxReplications = 60;
    p.Figures = {"Exit.completed"};
    const tExperiment pe(p, ExampleBytes("shop.FVG"));
    tTaken p1Taken, p8Taken;
    const tExperimentResult p1 = pe.Run(1, {}, nullptr, p1Taken.Sink());
    const tExperimentResult p8 = pe.Run(8, {}, nullptr, p8Taken.Sink());
    ExpectSameResult(p1, p8);
    ExpectSameReplications(p1Taken, p8Taken);
    EXPECT_EQ(p1.Scenarios[0].Stop, tStopReason::Precision);
    // The count has to lie strictly between 4 and 60, otherwise the start or the limit would have
    // decided it and not the precision.
    EXPECT_GT(p1.Scenarios[0].Used, 4);
    EXPECT_LT(p1.Scenarios[0].Used, 60);
    const int exit = pe.ChosenFigures()[0];
    const tFigureSummary &f = p1.Scenarios[0].Figures[static_cast<std::size_t>(exit)];
    EXPECT_LE(f.HalfWidth, 0.006 * f.Mean);
    // One replication fewer would not have been precise enough.
    std::vector<tReplication> fewer;
    // The replications are numbered from 1 without gaps, so dropping the highest number gives the
    // state just before the rule stopped. The figure computed from those must still be too wide.
    for (const tReplication &r : p1Taken.Replications)
        if (r.Number < p1.Scenarios[0].Used)
            fewer.push_back(r);
    std::vector<double> values;
    for (const tReplication &r : fewer)
        values.push_back(r.Values[static_cast<std::size_t>(exit)]);
    const tFigureSummary before = SummarizeFigure(values, 0.95);
    EXPECT_GT(before.HalfWidth, 0.006 * before.Mean);
}

TEST(Experiment, ThePrecisionRuleSaysWhenItRanOutOfReplications) {
    tExperimentDefinition p = Shop(3);
    // So narrow a target that 7 replications cannot reach it, which leaves the limit as the reason
    // to stop.
    p.PrecisionPercent = 0.001;
    p.MaxReplications = 7;
    const tExperimentResult r = tExperiment(p, ExampleBytes("shop.FVG")).Run(4);
    EXPECT_EQ(r.Scenarios[0].Stop, tStopReason::MaxReplications);
    EXPECT_EQ(r.Scenarios[0].Used, 7);
    EXPECT_STREQ(StopReasonName(r.Scenarios[0].Stop), "max-replications");
}

TEST(Experiment, AFailingRunIsReportedAndTheOthersGoOn) {
    test::tModelBuilder m;
    test::tChain c = test::BuildChain(m, 1);
    m.SetTick(1.0L);
    m.SetRunLength(1, 10, 20);
    c.Start->Start().Mean = 1.0f;
    c.Processes[0]->Process().Mean = 100.0f;
    tExperimentDefinition d;
    d.Model = "chain.FVG";
    d.Replications = 2;
    // 32767 transactions per firing overflow the process's input queue at once.
    d.Sweeps = {"Start.start_count=1,32767"};
    // The first value of the sweep is harmless and the second overflows, so one result shows both
    // that the failure is recorded and that the other scenario is complete.
    const tExperimentResult r = tExperiment(d, ModelImage(m.Doc)).Run(4);
    ASSERT_EQ(r.Scenarios.size(), 2u);
    EXPECT_TRUE(r.Scenarios[0].Failed.empty());
    EXPECT_EQ(r.Scenarios[0].Seeds.size(), 2u);
    ASSERT_EQ(r.Scenarios[1].Failed.size(), 2u);
    EXPECT_EQ(r.Scenarios[1].Failed[0].Outcome(), tRunEnd::Reset);
    EXPECT_EQ(r.Scenarios[1].Failed[0].Message(), "in tTransactionQueue.Join");
    // The definition sets no seed, so the default base 1 applies, and the second failure belongs
    // to replication 2. With its seed that run can be repeated alone.
    EXPECT_EQ(r.Scenarios[1].Failed[1].Seed, ReplicationSeed(1, 2));
    // Failed runs add nothing to the figures, so a scenario in which both failed has summaries
    // over zero values.
    EXPECT_EQ(r.Scenarios[1].Figures[0].N, 0);
    // The exit status tells the kinds of failure apart: 3 here after a reset, 5 in the next test
    // after the tick limit.
    EXPECT_EQ(r.ExitStatus(), 3);
}

TEST(Experiment, ARunPastTheTickLimitStopsThereWithTheOutcomeLimit) {
    tExperimentDefinition d = Shop(2);
    // Scenario 0 needs 7200 ticks and stays under the limit of 8000. Scenario 1 needs 14400 and is
    // cut off, so the limit is seen both sparing and stopping a run.
    d.Sweeps = {"run.cycles=1,2"};
    d.MaxTicks = 8000; // one cycle of the shop is 7200 ticks, two are 14400
    const tExperimentResult r = tExperiment(d, ExampleBytes("shop.FVG")).Run(2);
    EXPECT_TRUE(r.Scenarios[0].Failed.empty());
    ASSERT_EQ(r.Scenarios[1].Failed.size(), 2u);
    EXPECT_EQ(r.Scenarios[1].Failed[0].Outcome(), tRunEnd::Limit);
    EXPECT_EQ(r.Scenarios[1].Failed[0].Message(),
              "stopped after 8000 of 14400 ticks (--max-ticks)");
    EXPECT_EQ(r.ExitStatus(), 5);
}

TEST(Experiment, CancelStopsWithWhatFinished) {
    // The flag is set before Run starts, so the outcome does not depend on timing. How many
    // replications still finish is not checked.
    std::atomic<bool> cancel{true};
    const tExperimentResult r = tExperiment(Shop(5), ExampleBytes("shop.FVG")).Run(2, {}, &cancel);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Scenarios[0].Stop, tStopReason::Cancelled);
    // A cancelled experiment is not counted as a failed one.
    EXPECT_EQ(r.ExitStatus(), 0);
}

TEST(ExperimentDefinition, BadInputNamesTheWrongWordBeforeAnyRun) {
    struct tCase {
        std::vector<std::string> Sets, Sweeps, Figures;
        int Replications;
        const char *Word;
    };
    // Sets, sweeps and figures are tried in turn with the other two empty, so the error can come
    // from one place only. The values of a sweep are checked one by one: in "3,99999" the first is
    // fine and the second has to be named.
    const tCase cases[] = {
        {{"Nobody.mean=3"}, {}, {}, 5, "Nobody"},
        {{"Till 1.speed=3"}, {}, {}, 5, "speed"},
        {{"Till 1.mean=-1"}, {}, {}, 5, "out of range"},
        {{"Till 1.mean=fast"}, {}, {}, 5, "fast"},
        {{"Till 1.gather=2"}, {}, {}, 5, "sync points"},
        {{"Till 1.distribution=gamma"}, {}, {}, 5, "gamma"},
        {{"Till 1.distribution=oneshot"}, {}, {}, 5, "start points"},
        {{"Exit.variance=1"}, {}, {}, 5, "end points"},
        {{"CLERKS.tokens=2"}, {}, {}, 5, "CLERKS"},
        {{"Till 1.cycles=2"}, {}, {}, 5, "run"},
        {{"run.tick=0"}, {}, {}, 5, "out of range"},
        {{"run.cycles=40000"}, {}, {}, 5, "40000"},
        {{"Till 1.mean"}, {}, {}, 5, "TARGET.FIELD=VALUE"},
        {{}, {"Till 1.mean="}, {}, 5, "no values"},
        {{}, {"Till 1.mean=1,,2"}, {}, 5, "empty value"},
        {{}, {"Till 1.mean=1,x"}, {}, 5, "\"x\""},
        {{}, {"Customers.start_count=3,99999"}, {}, 5, "99999"},
        {{}, {}, {"Till 1.speed"}, 5, "speed"},
        {{}, {}, {"Nobody.completed"}, 5, "Nobody"},
        {{}, {}, {}, 0, "--replications"},
    };
    const std::vector<std::uint8_t> bytes = ExampleBytes("shop.FVG");
    for (const tCase &c : cases) {
        tExperimentDefinition d = Shop(c.Replications);
        d.Sets = c.Sets;
        d.Sweeps = c.Sweeps;
        d.Figures = c.Figures;
        try {
            // Building the experiment is all that happens here, so the refusal has to come from
            // the constructor, before a replication is started. If it does not throw, the next
            // line records a failure, which raises nothing and so is not caught below.
            tExperiment e(d, bytes);
            ADD_FAILURE() << "accepted: " << c.Word;
        } catch (const tExperimentError &e) {
            EXPECT_NE(std::string(e.what()).find(c.Word), std::string::npos)
                << e.what() << " / " << c.Word;
        }
    }
}

TEST(ExperimentDefinition, SettingsChangeWhatTheyName) {
    tScreen doc;
    tRecordingSink sink;
    const std::vector<std::uint8_t> bytes = ExampleBytes("workshop.FVG");
    ASSERT_TRUE(LoadModelFromBytes(doc, bytes, "workshop.FVG", sink).Ok());
    // Switched on beforehand so that the later check shows run.tick turning it off: a tick that is
    // given must not be replaced by a computed one.
    doc.ComputeTick = true;
    for (const char *text : {"Mechanic.tokens=5", "run.tick=0.25", "run.cycles=3",
                             "Repair.mean=12.5", "Repair.variance=2", "Repair.distribution=uniform",
                             "Cars in.start_count=-3", "Repair.spill_count=4"})
        ApplySetting(doc, ParseSetting(text));
    // The setting says "Mechanic" and the pool has "MECHANIC": the name is matched without regard
    // to case.
    const int mechanic = doc.Pool.IndexOf("MECHANIC");
    ASSERT_GE(mechanic, 0);
    EXPECT_EQ(doc.Pool[mechanic].Total, 5);
    EXPECT_FALSE(doc.ComputeTick);
    EXPECT_EQ(static_cast<long double>(doc.ClockTick), 0.25L);
    EXPECT_EQ(doc.CyclesToRun, 3);
    std::string why;
    const tNode &repair = FindReportBlock(doc, "Repair", why)->Node();
    EXPECT_EQ(repair.Mean, 12.5f);
    EXPECT_EQ(repair.Variance, 2.0f);
    EXPECT_EQ(repair.Distribution, distUniform);
    EXPECT_EQ(repair.SpillCount, 4);
    EXPECT_EQ(AsStart(&FindReportBlock(doc, "Cars in", why)->Node())->StartCount, -3);
}

TEST(ExperimentDefinition, TheScenariosAreTheProductOfTheSweeps) {
    const std::vector<tScenario> s = ScenarioProduct(
        {ParseSetting("run.cycles=2")}, {ParseSweep("A.mean=1,2,3"), ParseSweep("B.gather=4,5")});
    ASSERT_EQ(s.size(), 6u);
    std::vector<std::string> seen;
    for (const tScenario &one : s) {
        // The fixed setting comes first in every scenario, followed by one value from each sweep
        // in the order given.
        ASSERT_EQ(one.Settings.size(), 3u);
        EXPECT_EQ(one.Settings[0].Text(), "run.cycles=2");
        // Joins the two swept values as text, so A = 2 with B = 5 reads "25". The expected list
        // shows B changing fastest.
        seen.push_back(one.Settings[1].Value + one.Settings[2].Value);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"14", "15", "24", "25", "34", "35"}));
    // Without sweeps there is still one scenario, the model as it stands, and not an empty plan.
    EXPECT_EQ(ScenarioProduct({}, {}).size(), 1u);
}

TEST(ExperimentPlan, FilesReadBackToTheSameSummary) {
    tExperimentDefinition d = Shop(5);
    d.Sweeps = {"Till 3.mean=3,6"};
    d.WarmUp = 30;
    d.MaxTicks = 100000;
    d.Figures = {"Till 3.time_in_node_mean", "Exit.completed"};
    const tExperiment e(d, ExampleBytes("shop.FVG"));
    const std::string planText = PlanText(e, Digest("model bytes"), "1.2.3");
    // From here the checks use what was parsed from the text, as a separate task would that has
    // only the plan file.
    const tPlan plan = ParsePlan(planText);
    EXPECT_EQ(plan.Layout, e.Layout());
    EXPECT_EQ(plan.Chosen, e.ChosenFigures());
    EXPECT_EQ(plan.Definition.WarmUp, d.WarmUp);
    EXPECT_EQ(plan.Definition.MaxTicks, d.MaxTicks);
    EXPECT_EQ(plan.Definition.Sweeps, d.Sweeps);
    EXPECT_EQ(plan.ModelDigest, Digest("model bytes"));
    EXPECT_EQ(plan.Program, "1.2.3");
    // The plan's digest is taken over its whole text, so results stamped with it belong to exactly
    // this plan.
    EXPECT_EQ(plan.Digest, Digest(planText));

    // Result files in any order, each read back bit for bit.
    const tResultStamp stamp{plan.Digest, plan.ModelDigest, plan.Program, LayoutDigest(e.Layout())};
    std::vector<tReplication> reps;
    for (int s = 0; s < 2; ++s)
        for (int n = 1; n <= 5; ++n) {
            // Each replication passes through its text form before it is summarized, so a value
            // that lost a bit on the way would show in the exact comparison below.
            const tResultFile back = ParseResultFile(ResultFileText(e.RunReplication(s, n), stamp));
            EXPECT_EQ(back.Stamp.Plan, plan.Digest);
            EXPECT_EQ(back.Stamp.Model, plan.ModelDigest);
            EXPECT_EQ(back.Stamp.Program, plan.Program);
            EXPECT_EQ(back.Stamp.Layout, LayoutDigest(plan.Layout));
            reps.push_back(back.Replication);
        }
    // Tasks may deliver in any order, so Summarize has to bring the replications into plan order
    // itself; sums taken in another order could differ in the last bits.
    std::shuffle(reps.begin(), reps.end(), std::mt19937(5));
    ExpectSameResult(Summarize(plan.Definition, plan.Layout, plan.Chosen, reps), e.Run(3));

    // A result given twice, one of another seed or of a replication the plan does not have is
    // refused; so is a missing one.
    auto refusedWith = [&](std::vector<tReplication> given, const std::string &reason) {
        // The list arrives as a copy, so each caller can damage its own without spoiling the next.
        // The message is searched for the reason, as a refusal for some other cause must not
        // count.
        try {
            Summarize(plan.Definition, plan.Layout, plan.Chosen, std::move(given));
            ADD_FAILURE() << reason << " was accepted";
        } catch (const tExperimentError &error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    };
    std::vector<tReplication> twice = reps;
    twice.push_back(reps.front());
    refusedWith(twice, "two results of scenario");
    std::vector<tReplication> reseeded = reps;
    // Flips the lowest bit only: scenario and number still fit the plan, and the seed alone gives
    // the result away.
    reseeded[3].Seed ^= 1;
    refusedWith(reseeded, "was run with another seed");
    std::vector<tReplication> beyond = reps;
    // The plan has replications 1 to 5.
    beyond[2].Number = 6;
    refusedWith(beyond, "which the plan does not have");
    // This shortens reps itself and not a copy, so it has to stay the last of these checks.
    reps.pop_back();
    refusedWith(reps, "is missing");

    // Every finite value reads back to the bit, also values without a shortest decimal text, and
    // so does the NaN of a figure without a sample.
    tReplication odd;
    odd.Outcome = tRunEnd::Normal;
    odd.Number = 1;
    // -0.0 equals 0.0 as a number and NaN equals nothing, which is why the loop below compares
    // bytes. 1e-310 and 5e-324 are subnormal, the latter the smallest positive double.
    odd.Values = {-0.0,   1e-310,
                  0.1,    std::numeric_limits<double>::max(),
                  5e-324, std::numeric_limits<double>::quiet_NaN()};
    const tReplication back = ParseResultFile(ResultFileText(odd, stamp)).Replication;
    ASSERT_EQ(back.Values.size(), odd.Values.size());
    for (std::size_t i = 0; i < odd.Values.size(); ++i)
        EXPECT_EQ(std::memcmp(&back.Values[i], &odd.Values[i], sizeof(double)), 0) << i;
    EXPECT_THROW(ParsePlan(planText.substr(0, planText.size() / 2)), tExperimentError);
}

TEST(ExperimentPlan, Crc32OfTheStandardTestVector) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
    EXPECT_EQ(Crc32("a"), 0xE8B7BE43u);
}

// A result file that is not exactly what a task wrote is refused with the reason.
TEST(ExperimentPlan, AResultFileThatIsNotWholeAndTrueIsRefused) {
    tReplication r;
    r.Outcome = tRunEnd::Normal;
    r.Number = 3;
    r.Scenario = 1;
    r.Seed = 4000000000u;
    // Both values are exact in binary and short in decimal, so the file holds "values 2 8 0.5",
    // the text that the edits further down search for.
    r.Values = {8.0, 0.5};
    const tResultStamp stamp{Digest("plan"), Digest("model"), "1.0", Digest("layout")};
    const std::string good = ResultFileText(r, stamp);
    const tReplication back = ParseResultFile(good).Replication;
    EXPECT_EQ(back.Seed, 4000000000u);
    EXPECT_EQ(back.Values, r.Values);

    // Each single-bit flip of the file is refused (the checksum, else the format).
    int accepted = 0;
    // Covers each bit of each byte, the checksum line and the end line included. The flips are
    // counted and not reported singly, which keeps a failure readable.
    for (std::size_t i = 0; i < good.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = good;
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            try {
                ParseResultFile(flipped);
                ++accepted;
            } catch (const tExperimentError &) {
            }
        }
    EXPECT_EQ(accepted, 0);

    // Content edited and given a matching checksum: refused for what it says.
    auto resealed = [](std::string text) {
        // Cuts the text at the last "crc32 " and computes the checksum over what stands before it.
        // The checksum line and "end" are then written anew, so the edited content gets past the
        // checksum and has to be judged by itself.
        text = text.substr(0, text.rfind("crc32 "));
        // Eight hex digits and the closing zero byte.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", Crc32(text));
        return text + "crc32 " + crc + "\nend\n";
    };
    auto edited = [&](const std::string &from, const std::string &to) {
        // Replaces the first occurrence only. If the wanted text is absent, the check reports it
        // and replace throws on the position npos, so an outdated case cannot pass by changing
        // nothing.
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return resealed(text.replace(at, from.size(), to));
    };
    // Resealing the unchanged text must be accepted. That proves the helper right, so the refusals
    // below are due to the edits.
    EXPECT_EQ(ParseResultFile(resealed(good)).Replication.Values, r.Values);
    // "nan" is a figure without a sample in that replication.
    const std::vector<double> noSample =
        ParseResultFile(edited("values 2 8 0.5", "values 2 nan 0.5")).Replication.Values;
    ASSERT_EQ(noSample.size(), 2u);
    EXPECT_TRUE(std::isnan(noSample[0]));
    // The large numbers are chosen to wrap: 4294967299 is 2^32 + 3, which cut to 32 bits would be
    // 3, the true replication number, and would pass unnoticed. In the same way the seed
    // 4294967297 would become 1.
    const struct {
        std::string From, To, Reason;
    } cases[] = {
        {"values 2 8 0.5", "values 2 8 inf", "not a finite number"},
        {"values 2 8 0.5", "values 2 8 1e999", "not a finite number"},
        {"values 2 8 0.5", "values 3 8 0.5", "value count"},
        {"seed 4000000000", "seed 4294967297", "out of range"},
        {"replication 3", "replication 4294967299", "out of range"},
        {"scenario 1", "scenario -1", "out of range"},
        {"outcome normal", "outcome splendid", "not one a run ends with"},
        {"seed 4000000000", "seed 4000000000\nseed 1", "given twice"},
        {"seed 4000000000", "colour blue", "not understood"},
        {"message \\0\n", "", "no \"message\" line"},
    };
    for (const auto &c : cases) {
        try {
            ParseResultFile(edited(c.From, c.To));
            ADD_FAILURE() << c.To << " was accepted";
        } catch (const tExperimentError &e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos)
                << c.To << ": " << e.what();
            // These errors concern the result file alone, so the message must not speak of the
            // plan.
            EXPECT_EQ(std::string(e.what()).find("the plan"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ParseResultFile(good + "more\n"), tExperimentError);
    // Removes the closing "end" and its line end, the mark by which a file cut short is
    // recognized.
    EXPECT_THROW(ParseResultFile(good.substr(0, good.size() - 4)), tExperimentError);
}

// The csv pair is written as the experiment runs: the rows are those the sink got, and an
// error of the run leaves the old pair and no temporary file.
TEST(ExperimentCsv, RowsAreWrittenAsTheRunGoesAndAnErrorLeavesNothing) {
    test::tTempDir dir;
    tExperimentDefinition d = Shop(3);
    d.Sweeps = {"Till 3.mean=3,6"};
    const tExperiment e(d, ExampleBytes("shop.FVG"));
    // WriteExperimentCsv does not run the experiment itself. It calls the given function with a
    // sink of its own, and whatever reaches that sink becomes rows.
    const tExperimentCsvOutcome written =
        WriteExperimentCsv(dir.Dir(), e.Layout(), e.Scenarios(), [&](const tReplicationSink &used) {
            return e.Run(2, {}, nullptr, used);
        });
    ASSERT_EQ(written.Failure.Result, tWriteResult::Written) << written.Failure.Reason;
    std::vector<std::uint8_t> rows, summary;
    ASSERT_TRUE(ReadWholeFile(dir.File("replications.csv"), rows));
    ASSERT_TRUE(ReadWholeFile(dir.File("summary.csv"), summary));
    // One header line, then a row per figure for each of the 2 x 3 replications.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + 2 * 3 * e.Layout().Count);
    const std::string summaryText(summary.begin(), summary.end());
    EXPECT_EQ(summaryText, ExperimentSummaryCsv(written.Result));

    EXPECT_THROW(WriteExperimentCsv(dir.Dir(), e.Layout(), e.Scenarios(),
                                    [&](const tReplicationSink &used) -> tExperimentResult {
                                        // One replication is delivered before the error, so the
                                        // failure comes when rows have already been taken in and
                                        // there is something to throw away.
                                        used(e.RunReplication(0, 1));
                                        throw tExperimentError("a result cannot be read");
                                    }),
                 tExperimentError);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.Dir()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. A temporary file left behind would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"replications.csv", "summary.csv"}));
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(ReadWholeFile(dir.File("summary.csv"), after));
    // The summary of the first, successful call must still be there byte for byte.
    EXPECT_EQ(after, summary);
}

} // namespace
} // namespace fv
