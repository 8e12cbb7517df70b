// The replication runner: an experiment's definition, its checked scenarios, its runs and the
// summary of their figures.

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/experiment_figures.h"
#include "session/experiment_settings.h"
#include "session/experiment_stats.h"
#include "session/run_outcome.h"

namespace fv {

// The definition of an experiment, as the command line or the dialog gives it.
struct tExperimentDefinition {
    std::string Model; // the model file as given; goes into the results
    std::uint32_t Seed = 1;
    int Replications = 10;                  // with Precision: the first count
    std::optional<int> MaxReplications;     // with Precision; default 10 x Replications, >= it
    std::optional<double> PrecisionPercent; // the half-width within this % of the mean
    double Confidence = 0.95;
    std::optional<double> WarmUp; // Clear Statistics when the clock first reaches this
    // A run that would execute more ticks stops there with the outcome "limit" (a runaway model
    // on a cluster). A count, not a time, so the results stay the same on every machine.
    std::optional<std::int64_t> MaxTicks;
    bool NoVariance = false;
    bool Yes = false; // answer Yes to "Sync point with count < 2. Continue?"
    std::vector<std::string> Sets, Sweeps;
    std::vector<std::string> Figures; // chosen for the precision rule and the plot; empty: all

    int Limit() const { return PrecisionPercent ? MaxReplications.value_or(0) : Replications; }
};

// How a replication ended: the run report's outcomes.
struct tReplication {
    int Scenario = 0;
    int Number = 0; // from 1
    std::uint32_t Seed = 0;
    // Paused for a run the experiment's cancel stopped (never stored).
    tRunEnd Outcome = tRunEnd::Normal;
    std::string Message; // why it did not end normally (model text), else empty
    std::vector<double> Values;
    bool Ok() const { return Outcome == tRunEnd::Normal; }
};

enum class tStopReason { Fixed, Precision, MaxReplications, Cancelled };
const char *StopReasonName(tStopReason r); // "replications", "precision", "max-replications",
                                           // "cancelled"

// How a failed replication ended, shared by the failures of a scenario that ended alike (a
// million runs stopped by --max-ticks hold one).
struct tFailureReason {
    tRunEnd Outcome = tRunEnd::Normal;
    std::string Message;
};
// A replication left out of its scenario's summary.
struct tFailedRun {
    int Number = 0;
    std::uint32_t Seed = 0;
    std::shared_ptr<const tFailureReason> Why;
    tRunEnd Outcome() const { return Why->Outcome; }
    const std::string &Message() const { return Why->Message; }
};

struct tScenarioResult {
    tScenario Scenario;
    int Used = 0; // replications 1..Used make the summary (failed ones left out)
    tStopReason Stop = tStopReason::Fixed;
    std::vector<tFailedRun> Failed;
    std::vector<tFigureSummary> Figures; // layout order
    std::vector<std::uint32_t> Seeds;    // of the replications used, in order
};

struct tExperimentResult {
    tExperimentDefinition Definition;
    tFigureLayout Layout;
    std::vector<tScenarioResult> Scenarios;
    bool Cancelled = false;
    // The replications the summaries hold (the failed ones left out).
    std::int64_t RunsUsed() const {
        std::int64_t n = 0;
        for (const tScenarioResult &s : Scenarios)
            n += static_cast<std::int64_t>(s.Seeds.size());
        return n;
    }
    // The run report's exit status of the worst replication: 0, 5 (limit), 3 (reset), 4
    // (refused), 1 (fatal).
    int ExitStatus() const;
};

// Called with each replication a summary takes, as it takes it: scenario by scenario in number
// order (the rows of replications.csv); the values are not kept after it returns.
using tReplicationSink = std::function<void(const tReplication &)>;

struct tExperimentProgress {
    int Done = 0;
    int Planned = 0; // grows as the precision rule adds replications
    double Seconds = 0.0;
};

// An experiment on one model: the model's bytes, its layout and its checked scenarios.
class tExperiment {
public:
    // Checks the whole definition against the model before anything runs; raises
    // tExperimentError.
    tExperiment(tExperimentDefinition definition, std::vector<std::uint8_t> modelBytes);

    const tExperimentDefinition &Definition() const { return Def; }
    const tFigureLayout &Layout() const { return FigLayout; }
    const std::vector<tScenario> &Scenarios() const { return AllScenarios; }
    const std::vector<int> &ChosenFigures() const { return Chosen; }

    // One replication of one scenario in a session of its own; safe on any thread.
    tReplication RunReplication(int scenario, int number,
                                const std::atomic<bool> *cancel = nullptr) const;
    // The same with the seed given (a task of a plan carries its own).
    tReplication RunSeeded(int scenario, int number, std::uint32_t seed,
                           const std::atomic<bool> *cancel = nullptr) const;
    // The same, calling the observer before every tick and once after the last, with the
    // replication's document and clock (a series of a figure over the run's time).
    using tTickObserver = std::function<void(const tScreen &doc, long double clock)>;
    tReplication RunObserved(int scenario, int number, const tTickObserver &observer) const;

    // Every replication on `jobs` worker threads (as many as the system can make; raises
    // std::system_error when it can make none); progress is called on the calling thread about
    // five times a second, and used with each replication the summaries take. Cancel stops at
    // the next tick of every run. The results are summarised as they come, in replication
    // order, so memory does not grow with the number of replications.
    tExperimentResult Run(int jobs,
                          const std::function<void(const tExperimentProgress &)> &progress = {},
                          const std::atomic<bool> *cancel = nullptr,
                          const tReplicationSink &used = {}) const;

private:
    tReplication RunWith(int scenario, int number, std::uint32_t seed,
                         const std::atomic<bool> *cancel, const tTickObserver *observer) const;
    tExperimentDefinition Def;
    std::vector<std::uint8_t> Bytes;
    tFigureLayout FigLayout;
    std::vector<tScenario> AllScenarios;
    std::vector<int> Chosen;
};

class tSummaryBuilder;

// The summary of replications given one by one in any order (what merge does with result files).
// The replications of each scenario are taken in number order; with the precision rule the first
// number at which every chosen figure is precise enough ends the scenario, as it does in Run.
// One that comes before its turn waits; in number order, none waits, and memory does not grow
// with their number. Raises tExperimentError for one that does not belong, a second of one
// number, and (Finish) one that the summary needs and is missing.
// The scenarios of a definition's sets and sweeps (syntax only; the model is not asked).
std::vector<tScenario> ScenariosOf(const tExperimentDefinition &definition);

class tReplicationMerger {
public:
    tReplicationMerger(const tExperimentDefinition &definition, const tFigureLayout &layout,
                       const std::vector<int> &chosen, const tReplicationSink &used = {});
    ~tReplicationMerger();
    void Add(tReplication r);
    tExperimentResult Finish(bool cancelled = false);

private:
    tExperimentDefinition Def;
    tFigureLayout Layout;
    std::unique_ptr<tSummaryBuilder> Builder;
    std::vector<std::vector<bool>> Seen;
    std::map<std::pair<int, int>, tReplication> Waiting;
};

// The same for replications all at hand.
tExperimentResult Summarize(const tExperimentDefinition &definition, const tFigureLayout &layout,
                            const std::vector<int> &chosen, std::vector<tReplication> replications,
                            bool cancelled = false, const tReplicationSink &used = {});

} // namespace fv
