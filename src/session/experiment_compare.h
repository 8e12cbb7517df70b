// Scenario comparison with common random numbers: the replications of every scenario run with
// the same seeds, so replication r of scenario s and replication r of the reference scenario
// form an exact pair. Per figure, the paired differences give a mean, a standard deviation and
// a Student-t interval; with a goal (smaller or larger is better) the best scenario is named and
// the program says whether it is separated from the next best at the confidence level.

#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/experiment_runner.h"

namespace fv {

enum class tGoal { None, Min, Max };
const char *GoalName(tGoal g); // "", "min", "max"

// The figures the text table shows and the comparison covers: the chosen ones, or every block's
// completions and mean time in node and every resource's percent busy.
std::vector<int> TableFigures(const tFigureLayout &layout, const std::vector<int> &chosen);
// Whether a figure of an owner is one of those shown when none is chosen (the rule of
// TableFigures, for views that walk the figures themselves).
bool DefaultTableFigure(const tFigureOwner &owner, const std::string &name);

// The values of some figures per scenario and replication number, collected from the
// replications the summaries take (tReplicationSink); those that did not end normally are left
// out. It keeps them all: scenarios x replications x figures values.
class tPairedValues {
public:
    explicit tPairedValues(std::vector<int> figures) : Figures(std::move(figures)) {}
    void Add(const tReplication &r);
    const std::vector<int> &FigureList() const { return Figures; }
    // The value of figure Figures[k] of a replication, or nothing when it is not there.
    const std::vector<double> *Find(int scenario, int number) const;
    // Replication numbers of a scenario, ascending.
    std::vector<int> NumbersOf(int scenario) const;

private:
    std::vector<int> Figures;
    std::map<std::pair<int, int>, std::vector<double>> Values;
};

// The paired difference of one scenario against another for one figure: scenario minus other.
struct tPairedDifference {
    int Scenario = 0;
    int Other = 0;
    tFigureSummary Difference; // over the replication numbers both have
    // The interval lies wholly above or below 0 (an interval needs 2 pairs).
    bool ExcludesZero() const {
        return Difference.HasInterval() && (Difference.Low > 0.0 || Difference.High < 0.0);
    }
};

struct tFigureComparison {
    int Figure = 0;                            // layout index
    std::vector<tPairedDifference> Against;    // every scenario but the reference, in order
    std::optional<int> Best, Next;             // with a goal: by mean over the summary
    std::optional<tPairedDifference> BestNext; // best minus next
    bool Separated() const { return BestNext && BestNext->ExcludesZero(); }
};

struct tComparison {
    int Reference = 0;
    tGoal Goal = tGoal::None;
    double Confidence = 0.95;
    std::vector<tFigureComparison> Figures;
};

// Raises tExperimentError when the reference is not a scenario of the result.
tComparison CompareScenarios(const tExperimentResult &result, const tPairedValues &values,
                             int reference, tGoal goal);

// The readable table, the csv file (comparison.csv) and the plot panels.
std::string ComparisonText(const tExperimentResult &result, const tComparison &c);
std::string ComparisonCsv(const tExperimentResult &result, const tComparison &c);
std::string ComparisonSvg(const tExperimentResult &result, const tComparison &c);
// Two SVG documents of this program (same fonts) one above the other, as one document.
std::string StackSvg(const std::string &upper, const std::string &lower);

} // namespace fv
