// Experiments: one model run many times with independent seeds, optionally after a warm-up, for
// every scenario of a sweep of its settings, each figure of the run report summarised by its mean,
// standard deviation, Student-t confidence interval, minimum, maximum and count.
//
// A replication is one fresh run in a session of its own (tSession on its own document, loaded
// from the model's bytes), so replications share nothing and may run on any number of worker
// threads or machines; the summary is computed from the replications in
// the order of their numbers, so it does not depend on how many ran at once or which finished
// first. The same definition can be cut into self-contained tasks (plan), executed one by one
// anywhere (run-task) and summarised from their result files (merge) to the same result.
//
// Seeds: replication r (1, 2, ...) of an experiment with base seed S runs with the seed
// ReplicationSeed(S, r), the same in every scenario (common random numbers, so that scenarios
// are compared on the same stream of chance). `flowvantage-cli run MODEL --seed ReplicationSeed(
// S, r)` repeats replication r of the base scenario to the last bit.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"

namespace fv {

// A definition that cannot run: an unknown block or field, a value out of its range, a sweep
// without values, a replication count of 0, an unreadable plan. The text names the wrong word.
class tExperimentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The seed of replication r (from 1) of an experiment with base seed s: the low 32 bits of
// SplitMix64 applied to s x 2^32 + r. Neighbouring replications get unrelated generator states,
// which the linear congruential generator would not give for neighbouring seeds.
std::uint32_t ReplicationSeed(std::uint32_t base, std::uint32_t replication);

// I_x(a, b), the regularized incomplete beta function, for a, b > 0 and 0 <= x <= 1.
double RegularizedIncompleteBeta(double a, double b, double x);
// The p-quantile of Student's t distribution with df degrees of freedom (0 < p < 1, df > 0),
// found by inverting its distribution function, which the incomplete beta gives.
double StudentTQuantile(double p, double df);

// The summary of one figure over the replications.
struct tFigureSummary {
    std::int64_t N = 0;
    double Mean = 0.0;
    double Sd = 0.0;        // sample standard deviation (n - 1); 0 for n < 2
    double HalfWidth = 0.0; // t((1 + confidence) / 2, n - 1) x sd / sqrt(n); 0 for n < 2
    double Low = 0.0, High = 0.0, Min = 0.0, Max = 0.0;
    bool HasInterval() const { return N >= 2; }
};
// Values taken in the given order; equal values give exactly that value and a zero width.
tFigureSummary SummarizeFigure(std::span<const double> values, double confidence);

// What a setting changes.
enum class tSettingField {
    Mean,         // BLOCK.mean: real >= 0
    Variance,     // BLOCK.variance: real >= 0
    Distribution, // BLOCK.distribution: uniform, normal, oneshot (start points), exponential
    StartCount,   // BLOCK.start_count (start and assembly points): -32767..32767, < 0 Poisson
    Gather,       // BLOCK.gather (sync points): 1..32767
    SpillCount,   // BLOCK.spill_count: 1..32767
    Tokens,       // RESOURCE.tokens: 0..2147483647
    Cycles,       // run.cycles: 1..32767
    Tick          // run.tick: 0 < tick < 99999 (the computed tick is turned off)
};

// "TARGET.FIELD=VALUE" as typed; TARGET is a block (its name, or its element position when no
// block has that name), a resource (its name) or "run", as the field says.
struct tSetting {
    std::string Target;
    std::string FieldName;
    std::string Value;
    tSettingField Field = tSettingField::Mean;
    std::string Text() const { return Target + "." + FieldName + "=" + Value; }
};

// "TARGET.FIELD=V1,V2,..."
struct tSweep {
    std::string Target;
    std::string FieldName;
    tSettingField Field = tSettingField::Mean;
    std::vector<std::string> Values;
};

// Syntax only (the field's name and that a value is there); raise tExperimentError.
tSetting ParseSetting(std::string_view text);
tSweep ParseSweep(std::string_view text);
// Checks the setting against the document (the target exists and is of a kind that has the
// field, the value is in range) and, when apply is set, stores it. Raises tExperimentError.
void ApplySetting(tScreen &doc, const tSetting &setting, bool apply = true);

// One scenario: the --set settings, then one value of each sweep.
struct tScenario {
    int Index = 0;
    std::vector<tSetting> Settings;
};
// The product of the sweeps; the first sweep varies slowest. Without sweeps, one scenario.
std::vector<tScenario> ScenarioProduct(const std::vector<tSetting> &sets,
                                       const std::vector<tSweep> &sweeps);

// The five histograms of a block under the names their figures carry, and the figures of each,
// in the order `run --csv` writes them in blocks.csv.
struct tNamedHistogram {
    const char *Prefix;
    const tHistogram tNode::*Member;
};
extern const std::array<tNamedHistogram, 5> BlockHistograms;
extern const std::array<const char *, 7> HistogramFigureNames;
// Figure f of HistogramFigureNames: count, mean, min, max, median, p25, p75.
double HistogramFigure(const tHistogram &h, int figure);

// The figures of a run, in a fixed order: for every block in element-list order its counters
// and the figures of its five histograms (as blocks.csv of `run --csv` has them), then for every
// pool resource its percent busy over the cycle.
struct tFigureOwner {
    bool Resource = false;
    int Position = 0;    // element position of a block, index in the pool of a resource
    std::string Kind;    // "Process", "Start", ... or "Resource"
    std::string Name;    // model text (Latin-1)
    int FirstFigure = 0; // index of its first value
    int FigureCount = 0;
};
struct tFigureLayout {
    std::vector<tFigureOwner> Owners;
    int Count = 0;
    // The names of the figures of a block, or of a resource.
    static const std::vector<std::string> &BlockFigures();
    static const std::vector<std::string> &ResourceFigures();
    const std::vector<std::string> &FiguresOf(const tFigureOwner &o) const {
        return o.Resource ? ResourceFigures() : BlockFigures();
    }
    // "BLOCK.FIGURE" (BLOCK as for settings; a resource by name) -> value index, or raises
    // tExperimentError naming the wrong word.
    int Find(const tScreen &doc, std::string_view text) const;
    bool operator==(const tFigureLayout &) const = default;
};
bool operator==(const tFigureOwner &a, const tFigureOwner &b);
tFigureLayout LayoutOf(const tScreen &doc);
// The figure values of a document after a run, in layout order.
std::vector<double> FigureValues(const tScreen &doc, const tFigureLayout &layout);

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
    std::string Outcome; // "normal", "reset", "refused", "limit", "fatal"
    std::string Message; // why it did not end normally (model text), else empty
    std::vector<double> Values;
    bool Ok() const { return Outcome == "normal"; }
};

enum class tStopReason { Fixed, Precision, MaxReplications, Cancelled };
const char *StopReasonName(tStopReason r); // "replications", "precision", "max-replications",
                                           // "cancelled"

struct tScenarioResult {
    tScenario Scenario;
    int Used = 0; // replications 1..Used make the summary (failed ones left out)
    tStopReason Stop = tStopReason::Fixed;
    std::vector<tReplication> Failed;
    std::vector<tFigureSummary> Figures; // layout order
    std::vector<std::uint32_t> Seeds;    // of the replications used, in order
};

struct tExperimentResult {
    tExperimentDefinition Definition;
    tFigureLayout Layout;
    std::vector<tScenarioResult> Scenarios;
    // Every replication used, by scenario and number (the tidy table).
    std::vector<tReplication> Replications;
    bool Cancelled = false;
    // The run report's exit status of the worst replication: 0, 5 (limit), 3 (reset), 4
    // (refused), 1 (fatal).
    int ExitStatus() const;
};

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

    // Every replication on `jobs` worker threads; progress is called on the calling thread
    // about five times a second. Cancel stops at the next tick of every run.
    tExperimentResult Run(int jobs,
                          const std::function<void(const tExperimentProgress &)> &progress = {},
                          const std::atomic<bool> *cancel = nullptr) const;

private:
    tExperimentDefinition Def;
    std::vector<std::uint8_t> Bytes;
    tFigureLayout FigLayout;
    std::vector<tScenario> AllScenarios;
    std::vector<int> Chosen;
};

// The summary of replications in any order (what merge does with result files). The
// replications of each scenario are taken in number order; with the precision rule the first
// number at which every chosen figure is precise enough ends the scenario, as it does in Run.
// Raises tExperimentError when one that the summary needs is missing.
tExperimentResult Summarize(const tExperimentDefinition &definition, const tFigureLayout &layout,
                            const std::vector<int> &chosen, std::vector<tReplication> replications,
                            bool cancelled = false);

// Writes DIR/replications.csv (scenario, replication, seed, position, kind, name, figure, value:
// one row per scenario, replication, block and figure) and DIR/summary.csv (scenario, settings,
// position, kind, name, figure, n, mean, sd, ci_low, ci_high, half_width, min, max), both or
// neither. Raises tExperimentError naming the file.
void WriteExperimentCsv(const tExperimentResult &result, const std::string &dir);
std::string ExperimentSummaryCsv(const tExperimentResult &result);

// A plot of the mean and its confidence interval per scenario, one panel per figure (the chosen
// figures, else the completions of every end point), as an SVG document.
std::string ExperimentSvg(const tExperimentResult &result, const std::vector<int> &figures);

// Plan files. The plan holds the definition and the layout; a result file holds one replication
// and the digest of the plan it belongs to.
std::string PlanText(const tExperiment &experiment);
struct tPlan {
    tExperimentDefinition Definition;
    tFigureLayout Layout;
    std::vector<int> Chosen;
    std::string Digest;
};
tPlan ParsePlan(std::string_view text); // raises tExperimentError
std::string PlanDigest(std::string_view planText);
// The digest of the figures a model gives, so that a result of a changed model is not merged.
std::string LayoutDigest(const tFigureLayout &layout);
std::string ReplicationText(const tReplication &r, std::string_view planDigest,
                            std::string_view layoutDigest);
// Raises tExperimentError.
tReplication ParseReplication(std::string_view text, std::string &planDigest,
                              std::string &layoutDigest);

// Writes text through the safe-write routine; raises tExperimentError naming the file.
void WriteTextFile(const std::string &fileName, std::string_view text);

} // namespace fv
