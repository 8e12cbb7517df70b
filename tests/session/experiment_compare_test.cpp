/*
 * Checks the comparison of scenarios against a reference: paired differences, their confidence
 * intervals, the choice of the best scenario and its output as text, csv and svg. Replications are
 * fed one by one into a tPairedValues, which CompareScenarios then reads together with the
 * experiment's result. One test runs a real model and recomputes the figures independently; the
 * others build small results by hand through Synthetic, so that the expected answer is known
 * beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/file_io.h"
#include "model/model_file.h"
#include "session/experiment.h"
#include "session/experiment_compare.h"
#include "support/examples.h"
#include "support/expect_throw.h"
#include "support/model_builder.h"

namespace fv {
namespace {

// Uses EXPECT because the ASSERT macros return without a value, which a function with a result
// does not allow.
std::vector<std::uint8_t> Workshop() {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(test::Example("workshop.FVG"), bytes));
    return bytes;
}

// The differences of two scenarios from their replications, by hand: the two-pass mean and
// sample standard deviation, and the t quantile of 29 degrees of freedom from the table.
struct tByHand {
    double Mean = 0.0, Sd = 0.0, HalfWidth = 0.0;
};
// Pairs by replication number with a nested scan, so the order of r does not matter. The
// difference is a minus b, the same sign as Scenario minus Other in a tPairedDifference.
tByHand PairedByHand(const std::vector<tReplication> &r, int figure, int a, int b) {
    std::vector<double> d;
    for (const tReplication &x : r)
        if (x.Scenario == a)
            for (const tReplication &y : r)
                if (y.Scenario == b && y.Number == x.Number)
                    d.push_back(x.Values[static_cast<std::size_t>(figure)] -
                                y.Values[static_cast<std::size_t>(figure)]);
    // The t quantile below holds for 29 degrees of freedom, so the half width is right for exactly
    // 30 pairs.
    EXPECT_EQ(d.size(), 30u);
    tByHand h;
    for (double v : d)
        h.Mean += v;
    h.Mean /= static_cast<double>(d.size());
    double squares = 0.0;
    for (double v : d)
        squares += (v - h.Mean) * (v - h.Mean);
    h.Sd = std::sqrt(squares / static_cast<double>(d.size() - 1));
    const double t29 = 2.045229642132703; // t(0.975, 29)
    h.HalfWidth = t29 * h.Sd / std::sqrt(static_cast<double>(d.size()));
    return h;
}

TEST(ScenarioComparison, PairedIntervalsAgreeWithTheReplicationsComputedByHand) {
    tExperimentDefinition d;
    d.Model = "workshop.FVG";
    d.Replications = 30;
    d.WarmUp = 480.0;
    d.Sweeps = {"Lift.tokens=1,2", "Mechanic.tokens=1,2"};
    d.Figures = {"Cars in.time_to_exit_mean", "MECHANIC.percent_busy"};
    const tExperiment e(d, Workshop());
    std::vector<tReplication> reps;
    // The collector is told at construction which figures to keep, so the experiment has to exist
    // first. The sink then gives the same replications to reps and to values, which lets both
    // calculations start from equal data.
    tPairedValues values(e.ChosenFigures());
    const tExperimentResult r = e.Run(4, {}, nullptr, [&](const tReplication &x) {
        reps.push_back(x);
        values.Add(x);
    });
    // Reference 2 lies in the middle of the four scenarios, which shows that the reference is
    // skipped wherever it stands and not just at the front.
    for (int reference : {0, 2}) {
        const tComparison c = CompareScenarios(r, values, reference, tGoal::Min);
        ASSERT_EQ(c.Figures.size(), 2u);
        for (const tFigureComparison &fc : c.Figures) {
            ASSERT_EQ(fc.Against.size(), 3u);
            for (const tPairedDifference &p : fc.Against) {
                EXPECT_NE(p.Scenario, reference);
                EXPECT_EQ(p.Other, reference);
                const tByHand h = PairedByHand(reps, fc.Figure, p.Scenario, reference);
                EXPECT_EQ(p.Difference.N, 30);
                EXPECT_NEAR(p.Difference.Mean, h.Mean, 1e-9 * (1.0 + std::fabs(h.Mean)));
                EXPECT_NEAR(p.Difference.Sd, h.Sd, 1e-9 * (1.0 + h.Sd));
                // The tolerance is wider than for the mean and the spread, since the half width
                // also depends on a t quantile computed by the program and compared here with a
                // table value.
                EXPECT_NEAR(p.Difference.HalfWidth, h.HalfWidth, 1e-7 * (1.0 + h.HalfWidth));
                EXPECT_EQ(p.ExcludesZero(), std::fabs(h.Mean) > h.HalfWidth);
            }
        }
    }
    // A second mechanic halves the mechanic's busy time: scenario 1 and 3 against 0, clearly.
    const tComparison c = CompareScenarios(r, values, 0, tGoal::Min);
    // Figures come in the order of d.Figures, so index 1 is percent_busy. The last sweep varies
    // fastest: scenario 1 has one lift and two mechanics, 2 has two lifts and one mechanic, 3 has
    // two of both. With reference 0, Against[0] to Against[2] are scenarios 1 to 3.
    const tFigureComparison &busy = c.Figures[1];
    EXPECT_TRUE(busy.Against[0].ExcludesZero());                 // scenario 1
    EXPECT_LT(std::fabs(busy.Against[1].Difference.Mean), 10.0); // a second lift alone
    EXPECT_TRUE(busy.Against[2].ExcludesZero());                 // scenario 3
    ASSERT_TRUE(busy.Best && busy.Next);
    // Scenarios 1 and 3 both have two mechanics and may be close, so either order of the two is
    // accepted.
    EXPECT_TRUE(*busy.Best == 1 || *busy.Best == 3);
    EXPECT_TRUE(*busy.Next == 1 || *busy.Next == 3);
}

// A result of one block figure per scenario with the given values of replications 1, 2, ...
// (NaN: the replication failed).
struct tCase {
    // Values is indexed by scenario and then by replication number less one. Best and Next are
    // scenario indexes; the tests that use tGoal::None do not read them, nor Separated.
    const char *Name;
    tGoal Goal;
    std::vector<std::vector<double>> Values;
    int Best, Next;
    bool Separated;
};

// Values collects figure 0 alone, the one figure that Synthetic fills with the case's numbers.
struct tSynthetic {
    tExperimentResult Result;
    tPairedValues Values{{0}};
};

// Builds what an experiment run would have produced, without running one. A small chain model
// supplies the layout, whose Count sets the length of the value and figure lists; the figures
// other than 0 stay at zero or empty.
tSynthetic Synthetic(const tCase &c) {
    test::tModelBuilder m;
    test::BuildChain(m, 1);
    tSynthetic out;
    tExperimentResult &r = out.Result;
    r.Layout = LayoutOf(m.Doc);
    r.Definition.Confidence = 0.95;
    for (std::size_t s = 0; s < c.Values.size(); ++s) {
        tScenarioResult sr;
        sr.Scenario.Index = static_cast<int>(s);
        std::vector<double> ok;
        for (std::size_t n = 0; n < c.Values[s].size(); ++n) {
            tReplication rep;
            rep.Scenario = static_cast<int>(s);
            rep.Number = static_cast<int>(n + 1);
            // A NaN turns into a run that ended in a reset, so rep.Ok() keeps it out of the
            // scenario's own summary. It is still passed to Add, which leaves it to the tested
            // code to drop the pair.
            rep.Outcome = std::isnan(c.Values[s][n]) ? tRunEnd::Reset : tRunEnd::Normal;
            rep.Values.assign(static_cast<std::size_t>(r.Layout.Count), 0.0);
            rep.Values[0] = c.Values[s][n];
            if (rep.Ok())
                ok.push_back(c.Values[s][n]);
            out.Values.Add(rep);
        }
        sr.Figures.assign(static_cast<std::size_t>(r.Layout.Count), tFigureSummary{});
        sr.Figures[0] = SummarizeFigure(ok, 0.95);
        r.Scenarios.push_back(sr);
    }
    return out;
}

TEST(ScenarioComparison, NamesTheBestAndSaysWhetherTheNextIsSeparated) {
    const std::vector<double> base = {10, 11, 12, 13, 14};
    const std::vector<double> noisy = {10.4, 10.7, 12.3, 12.8, 14.1};
    const std::vector<double> far = {20, 21, 22, 23, 24};
    const std::vector<double> shifted = {9, 10, 11, 12, 13};
    // In the first case noisy less base is 0.4, -0.3, 0.3, -0.2, 0.1: mean 0.06 with a half width
    // of about 0.38, so zero stays inside the interval. For Max, far leads noisy by about 9.94.
    // The shifted values differ by exactly 1 each time, so the width is 0 and the interval
    // excludes zero. Two equal scenarios differ by 0 with width 0, which does not exclude zero.
    const tCase cases[] = {
        {"close second: not separated", tGoal::Min, {base, noisy, far}, 0, 1, false},
        {"larger is better", tGoal::Max, {base, noisy, far}, 2, 1, true},
        {"a constant shift is exact", tGoal::Min, {base, shifted, far}, 1, 0, true},
        {"equal means keep the lower index", tGoal::Min, {base, base}, 0, 1, false},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const tSynthetic x = Synthetic(c);
        const tExperimentResult &r = x.Result;
        const tComparison cmp = CompareScenarios(r, x.Values, 0, c.Goal);
        ASSERT_EQ(cmp.Figures.size(), 1u);
        const tFigureComparison &fc = cmp.Figures[0];
        ASSERT_TRUE(fc.Best && fc.Next);
        EXPECT_EQ(*fc.Best, c.Best);
        EXPECT_EQ(*fc.Next, c.Next);
        EXPECT_EQ(fc.Separated(), c.Separated);
        // The text says the same.
        const std::string text = ComparisonText(r, cmp);
        EXPECT_NE(text.find("scenario " + std::to_string(c.Best) + " ("), std::string::npos)
            << text;
        // The leading comma matters: "separated from" alone would also be found inside "not
        // separated from".
        EXPECT_NE(text.find(c.Separated ? ", separated from" : "not separated from"),
                  std::string::npos)
            << text;
    }
}

TEST(ScenarioComparison, PairsOnlyReplicationsBothScenariosHave) {
    const double failed = std::nan("");
    const tCase c{"", tGoal::None, {{1, 2, 3, 4}, {2, failed, 5, 6}}, 0, 0, false};
    const tSynthetic x = Synthetic(c);
    const tExperimentResult &r = x.Result;
    const tComparison cmp = CompareScenarios(r, x.Values, 0, tGoal::None);
    // The pairs left are 2-1, 5-3 and 6-4, that is 1, 2 and 2, with mean 5/3. Averaging each
    // scenario by itself would mix in the 2 of scenario 0, which has no partner.
    const tPairedDifference &p = cmp.Figures[0].Against[0];
    EXPECT_EQ(p.Difference.N, 3); // replication 2 failed in scenario 1
    EXPECT_DOUBLE_EQ(p.Difference.Mean, (1.0 + 2.0 + 2.0) / 3.0);
    EXPECT_FALSE(cmp.Figures[0].Best);
    // The csv has one row per scenario but the reference, the plot one bar.
    const std::string csv = ComparisonCsv(r, cmp);
    // Two line ends are the header and one row.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
    EXPECT_NE(csv.find("\n0,1,"), std::string::npos) << csv;
    const std::string svg = ComparisonSvg(r, cmp);
    EXPECT_NE(svg.find(">scenario 1<"), std::string::npos);
    EXPECT_EQ(svg.find(">scenario 0<"), std::string::npos);
}

TEST(ScenarioComparison, RefusesAReferenceThatIsNoScenario) {
    const tCase c{"", tGoal::None, {{1, 2}, {3, 4}}, 0, 0, false};
    const tSynthetic x = Synthetic(c);
    EXPECT_THROW_MSG(CompareScenarios(x.Result, x.Values, 2, tGoal::None), tExperimentError,
                     "--compare-to: 2 is not a scenario (there are 2, from 0)");
    EXPECT_THROW_MSG(CompareScenarios(x.Result, x.Values, -1, tGoal::None), tExperimentError,
                     "--compare-to: -1 is not a scenario (there are 2, from 0)");
}

TEST(ScenarioComparison, StackedPlotHoldsBothDocumentsOneAboveTheOther) {
    const std::string a = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600.0\" "
                          "height=\"100.0\"><rect/></svg>\n";
    const std::string b = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"560.0\" "
                          "height=\"50.0\"><circle/></svg>\n";
    const std::string s = StackSvg(a, b);
    // The width is the larger of 600 and 560, the height is the sum 100 + 50, and the second
    // drawing is moved down by the height of the first.
    EXPECT_NE(s.find("width=\"600.0\" height=\"150.0\""), std::string::npos) << s;
    EXPECT_NE(s.find("<g transform=\"translate(0 100.0)\"><circle/></g>"), std::string::npos) << s;
    // The search starts at position 1 to step over the root element at position 0.
    EXPECT_EQ(s.find("<svg", 1), std::string::npos) << s; // one root, no nested documents
    EXPECT_LT(s.find("<rect/>"), s.find("<circle/>"));
}

} // namespace
} // namespace fv
