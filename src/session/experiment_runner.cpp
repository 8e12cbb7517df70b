#include "session/experiment_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "session/run_outcome.h"
#include "session/session.h"

namespace fv {

// ---------------------------------------------------------------------------------------------
// Running

const char *StopReasonName(tStopReason r) {
    switch (r) {
    case tStopReason::Fixed:
        return "replications";
    case tStopReason::Precision:
        return "precision";
    case tStopReason::MaxReplications:
        return "max-replications";
    case tStopReason::Cancelled:
        return "cancelled";
    }
    // Reached just by a value outside the enumeration.
    return "";
}

int tExperimentResult::ExitStatus() const {
    // The worst outcome decides: an unexpected error, then a refusal, a reset, a limit.
    auto statusOf = [](tRunEnd outcome) { return fv::ExitStatus(outcome); };
    auto rank = [](int status) {
        return status == ExitFatal     ? 4
               : status == ExitRefused ? 3
               : status == ExitReset   ? 2
               : status == ExitLimit   ? 1
                                       : 0;
    };
    int worst = 0;
    for (const tScenarioResult &s : Scenarios)
        for (const tFailedRun &r : s.Failed)
            if (rank(statusOf(r.Outcome())) > rank(worst))
                worst = statusOf(r.Outcome());
    return worst;
}

namespace {

class tReplicationMessages : public MessageSink {
public:
    explicit tReplicationMessages(bool yes) : Yes(yes) {}
    void Show(std::string_view text, std::string_view, tIcon) override {
        Messages.emplace_back(text);
    }
    tAnswer Ask(std::string_view text, std::string_view, tIcon, tButtons) override {
        Messages.emplace_back(text);
        return Yes ? tAnswer::Yes : tAnswer::No;
    }
    void Beep() override {}
    bool Yes;
    std::vector<std::string> Messages;
};

// Pauses the run once, before the first tick whose clock has reached the warm-up time, as a
// click would; and at any tick once the experiment is cancelled. No diagnosis copies: an
// experiment's runs are not the user's interactive run.
class tReplicationEnvironment : public tRunEnvironment {
public:
    bool PauseRequested() override {
        if (Observer && Control)
            (*Observer)(*Doc, static_cast<long double>(Control->Ctx.Clock));
        if (Cancel && Cancel->load(std::memory_order_relaxed))
            return true;
        if (MaxTicks && Control && Control->TicksExecuted() >= *MaxTicks) {
            LimitReached = true;
            return true;
        }
        if (WarmUp && !WarmedUp && Control &&
            static_cast<long double>(Control->Ctx.Clock) >= static_cast<long double>(*WarmUp)) {
            WarmedUp = true;
            return true;
        }
        return false;
    }
    // Checks before the tick limit, a thousand at a time (a cancel is seen soon enough); none
    // before the warm-up, whose tick the clock decides.
    std::int64_t SkipPauseChecks(std::int64_t wanted) override {
        if (!Control || (WarmUp && !WarmedUp))
            return 0;
        if (MaxTicks)
            wanted = std::min<std::int64_t>(wanted, *MaxTicks - Control->TicksExecuted() - 1);
        wanted = std::min<std::int64_t>(wanted, 1024);
        return wanted > 0 ? wanted : 0;
    }
    const tRunControl *Control = nullptr;
    std::optional<double> WarmUp;
    bool WarmedUp = false;
    std::optional<std::int64_t> MaxTicks;
    bool LimitReached = false;
    const std::atomic<bool> *Cancel = nullptr;
    const tExperiment::tTickObserver *Observer = nullptr;
    const tScreen *Doc = nullptr;
};

std::string WhyOf(const std::vector<std::string> &m, tRunOutcome o) {
    if (o == tRunOutcome::Normal || m.empty())
        return {};
    // The closing "Program reset" gives no reason, so the message before it is taken: "A",
    // "Program reset" gives "A". A lone "Program reset" is returned as it is.
    if (o == tRunOutcome::Reset && m.size() >= 2 && m.back() == "Program reset")
        return m[m.size() - 2];
    return m.back();
}

std::vector<int> AllFigures(const tFigureLayout &layout) {
    std::vector<int> v(static_cast<std::size_t>(layout.Count));
    for (int i = 0; i < layout.Count; ++i)
        v[static_cast<std::size_t>(i)] = i;
    return v;
}

// The bytes the summaries of an experiment take, and what the machine can give them: half of
// the smallest of its memory and the process's address-space and data limits.
void CheckSummaryMemory(std::size_t scenarios, int figures) {
    const long double need = static_cast<long double>(scenarios) *
                             static_cast<long double>(figures) *
                             (sizeof(tRunningFigure) + sizeof(tFigureSummary));
    long double room = static_cast<long double>(::sysconf(_SC_PHYS_PAGES)) *
                       static_cast<long double>(::sysconf(_SC_PAGESIZE));
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            room = std::min(room, static_cast<long double>(limit.rlim_cur));
    }
    room /= 2.0L;
    if (!(room > 0.0L) || need <= room)
        return;
    auto mb = [](long double bytes) {
        return std::to_string(static_cast<long long>(bytes / 1048576.0L) + 1);
    };
    throw tExperimentError("the summaries of " + std::to_string(scenarios) + " scenarios x " +
                           std::to_string(figures) + " figures need about " + mb(need) +
                           " MB, more than the " + mb(room) +
                           " MB this machine can give them (sweep fewer values)");
}

} // namespace

// The summary of an experiment built replication by replication: each scenario takes its
// replications in number order, its figures in running statistics, and the rule (the count, or
// the precision) decides at each number whether it has enough. What it has taken, it keeps as
// counts, sums and the failed runs' reasons, never as values.
class tSummaryBuilder {
public:
    tSummaryBuilder(const tExperimentDefinition &definition, const tFigureLayout &layout,
                    const std::vector<int> &chosen, std::vector<tScenario> scenarios,
                    const tReplicationSink &used)
        : Def(definition)
        , Layout(layout)
        , Chosen(chosen.empty() ? AllFigures(layout) : chosen)
        , Used(used) {
        CheckSummaryMemory(scenarios.size(), layout.Count);
        States.resize(scenarios.size());
        for (std::size_t s = 0; s < scenarios.size(); ++s) {
            States[s].Result.Scenario = std::move(scenarios[s]);
            States[s].Figures.resize(static_cast<std::size_t>(layout.Count));
        }
    }

    std::size_t Scenarios() const { return States.size(); }
    bool Decided(std::size_t s) const { return States[s].Decided; }
    int Next(std::size_t s) const { return States[s].Taken + 1; }

    // Takes replication Next(r.Scenario) of its scenario; one of a decided scenario is not
    // needed and changes nothing.
    void Add(const tReplication &r) {
        tState &st = States.at(static_cast<std::size_t>(r.Scenario));
        if (st.Decided)
            return;
        ++st.Taken;
        if (r.Ok()) {
            for (std::size_t f = 0; f < st.Figures.size(); ++f)
                st.Figures[f].Add(r.Values[f]);
            st.Result.Seeds.push_back(r.Seed);
            if (Used)
                Used(r);
        } else {
            std::shared_ptr<const tFailureReason> &why = st.Reasons[{r.Outcome, r.Message}];
            if (!why)
                why = std::make_shared<const tFailureReason>(tFailureReason{r.Outcome, r.Message});
            st.Result.Failed.push_back(tFailedRun{r.Number, r.Seed, why});
        }
        const int n = st.Taken;
        if (!Def.PrecisionPercent) {
            if (n >= Def.Replications)
                Decide(st, tStopReason::Fixed);
            return;
        }
        if (n >= Def.Replications && Precise(st))
            Decide(st, tStopReason::Precision);
        else if (n >= Def.Limit())
            Decide(st, tStopReason::MaxReplications);
    }

    // The result; a scenario not decided is one whose next replication is missing, or with
    // cancelled set, one cut short. Raises tExperimentError for a missing one.
    tExperimentResult Finish(bool cancelled) {
        tExperimentResult result;
        result.Definition = Def;
        result.Layout = Layout;
        result.Cancelled = cancelled;
        for (tState &st : States) {
            if (!st.Decided) {
                if (!cancelled)
                    throw tExperimentError(
                        "the result of scenario " + std::to_string(st.Result.Scenario.Index) +
                        " replication " + std::to_string(st.Taken + 1) + " is missing");
                st.Result.Used = st.Taken;
                st.Result.Stop = tStopReason::Cancelled;
            }
            st.Result.Figures.reserve(st.Figures.size());
            for (const tRunningFigure &f : st.Figures)
                st.Result.Figures.push_back(f.Summary(Quantile(f.Count())));
            std::vector<tRunningFigure>().swap(st.Figures);
            st.Reasons.clear();
            result.Scenarios.push_back(std::move(st.Result));
        }
        return result;
    }

private:
    struct tState {
        tScenarioResult Result;
        std::vector<tRunningFigure> Figures;
        std::map<std::pair<tRunEnd, std::string>, std::shared_ptr<const tFailureReason>> Reasons;
        int Taken = 0;
        bool Decided = false;
    };

    void Decide(tState &st, tStopReason why) {
        st.Decided = true;
        st.Result.Used = st.Taken;
        st.Result.Stop = why;
    }

    // Whether every chosen figure's interval is within the precision (a figure with fewer than
    // two samples has no interval, so it is not).
    bool Precise(const tState &st) {
        for (int f : Chosen) {
            const tRunningFigure &running = st.Figures[static_cast<std::size_t>(f)];
            if (running.Count() < 2)
                return false;
            const tFigureSummary s = running.Summary(Quantile(running.Count()));
            if (!(s.HalfWidth <= *Def.PrecisionPercent / 100.0 * std::fabs(s.Mean)))
                return false;
        }
        return true;
    }

    // The t quantile of an interval of n samples; figures without a sample in some replications
    // have counts of their own, so each count's quantile is found once.
    double Quantile(std::int64_t n) {
        const auto known = Quantiles.find(n);
        if (known != Quantiles.end())
            return known->second;
        const double t = IntervalQuantile(static_cast<std::size_t>(n), Def.Confidence);
        Quantiles.emplace(n, t);
        return t;
    }

    tExperimentDefinition Def;
    tFigureLayout Layout;
    std::vector<int> Chosen;
    tReplicationSink Used;
    std::vector<tState> States;
    std::map<std::int64_t, double> Quantiles;
};

namespace {} // namespace

tExperiment::tExperiment(tExperimentDefinition definition, std::vector<std::uint8_t> modelBytes)
    : Def(std::move(definition)), Bytes(std::move(modelBytes)) {
    if (Def.Replications < 1)
        throw tExperimentError("--replications: " + std::to_string(Def.Replications) +
                               " is not a count of 1 or more");
    if (!(Def.Confidence > 0.0 && Def.Confidence <= MaxConfidence))
        throw tExperimentError(ConfidenceRangeText);
    if (Def.PrecisionPercent) {
        if (!(*Def.PrecisionPercent > 0.0))
            throw tExperimentError("--precision: it must be a percent above 0, such as 5%");
        if (!Def.MaxReplications)
            Def.MaxReplications = std::max(Def.Replications * 10, Def.Replications);
        if (*Def.MaxReplications < Def.Replications)
            throw tExperimentError("--max-replications: " + std::to_string(*Def.MaxReplications) +
                                   " is below --replications " + std::to_string(Def.Replications));
    } else if (Def.MaxReplications) {
        throw tExperimentError("--max-replications: it goes with --precision");
    }
    if (Def.WarmUp && !(*Def.WarmUp >= 0.0))
        throw tExperimentError("--warm-up: a time of 0 or more");
    if (Def.MaxTicks && *Def.MaxTicks < 1)
        throw tExperimentError("--max-ticks: a count of 1 or more");

    tScreen doc;
    tRecordingSink sink;
    const tLoadOutcome loaded = LoadModelFromBytes(doc, Bytes, Def.Model, sink);
    if (!loaded.Ok())
        throw tExperimentError(Def.Model + ": " +
                               (loaded.Message.empty() ? "Cannot read model" : loaded.Message));
    FigLayout = LayoutOf(doc);
    std::vector<tSetting> sets;
    for (const std::string &t : Def.Sets)
        sets.push_back(ParseSetting(t));
    std::vector<tSweep> sweeps;
    for (const std::string &t : Def.Sweeps)
        sweeps.push_back(ParseSweep(t));
    for (const tSetting &s : sets)
        ApplySetting(doc, s, false);
    for (const tSweep &w : sweeps)
        for (const std::string &v : w.Values) {
            tSetting one{w.Target, w.FieldName, v, w.Field};
            ApplySetting(doc, one, false);
        }
    CheckDistinctFields(doc, sets, sweeps);
    AllScenarios = ScenarioProduct(sets, sweeps);
    for (const tScenario &s : AllScenarios)
        CheckRunLength(doc, s);
    CheckSummaryMemory(AllScenarios.size(), FigLayout.Count);
    for (const std::string &f : Def.Figures)
        Chosen.push_back(FigLayout.Find(doc, f));
    if (Chosen.empty())
        Chosen = AllFigures(FigLayout);
}

// The seed depends on the experiment's seed and the replication number but not on the scenario, so
// replication 3 uses the same seed in each scenario and their differences owe less to chance.
// Summarize derives the seed again and refuses any other.
tReplication tExperiment::RunReplication(int scenario, int number,
                                         const std::atomic<bool> *cancel) const {
    return RunSeeded(scenario, number,
                     ReplicationSeed(Def.Seed, static_cast<std::uint32_t>(number)), cancel);
}

tReplication tExperiment::RunSeeded(int scenario, int number, std::uint32_t seed,
                                    const std::atomic<bool> *cancel) const {
    return RunWith(scenario, number, seed, cancel, nullptr);
}

tReplication tExperiment::RunObserved(int scenario, int number,
                                      const tTickObserver &observer) const {
    return RunWith(scenario, number, ReplicationSeed(Def.Seed, static_cast<std::uint32_t>(number)),
                   nullptr, &observer);
}

tReplication tExperiment::RunWith(int scenario, int number, std::uint32_t seed,
                                  const std::atomic<bool> *cancel,
                                  const tTickObserver *observer) const {
    tReplication r;
    r.Scenario = scenario;
    r.Number = number;
    r.Seed = seed;
    // A session of its own on a document of its own: replications share nothing.
    tScreen doc;
    {
        tRecordingSink quiet;
        const tLoadOutcome loaded = LoadModelFromBytes(doc, Bytes, Def.Model, quiet);
        if (!loaded.Ok()) {
            r.Outcome = tRunEnd::Refused;
            r.Message = loaded.Message;
            return r;
        }
    }
    tReplicationMessages sink(Def.Yes);
    tReplicationEnvironment env;
    env.WarmUp = Def.WarmUp;
    env.MaxTicks = Def.MaxTicks;
    env.Cancel = cancel;
    env.Observer = observer;
    env.Doc = &doc;
    tSession session(doc, sink, env);
    tRunControl &control = session.Control();
    env.Control = &control;
    // As Open leaves a model, then the scenario's settings, then the run as `run --seed` makes
    // it.
    control.NetworkBuild();
    for (const tSetting &s : AllScenarios.at(static_cast<std::size_t>(scenario)).Settings)
        ApplySetting(doc, s);
    doc.Randomize = false;
    doc.Seed = static_cast<std::int32_t>(r.Seed);
    control.Ctx.NoVariance = Def.NoVariance;
    tRunOutcome outcome = session.Run();
    if (outcome == tRunOutcome::Paused && env.WarmedUp && !env.LimitReached &&
        !(cancel && cancel->load(std::memory_order_relaxed))) {
        control.ClearStatistics();
        outcome = session.Continue();
    }
    r.Outcome = RunEndOf(outcome, env.LimitReached);
    r.Message = WhyOf(sink.Messages, outcome);
    if (outcome == tRunOutcome::Paused && env.LimitReached) {
        r.Message = "stopped after " + std::to_string(control.TicksExecuted()) + " of " +
                    std::to_string(static_cast<std::int64_t>(control.TotalTicks()) + 1) +
                    " ticks (--max-ticks)";
    }
    if (observer)
        (*observer)(doc, static_cast<long double>(control.Ctx.Clock));
    r.Values = FigureValues(doc, FigLayout);
    return r;
}

tExperimentResult tExperiment::Run(int jobs,
                                   const std::function<void(const tExperimentProgress &)> &progress,
                                   const std::atomic<bool> *cancel,
                                   const tReplicationSink &used) const {
    jobs = std::max(1, jobs);
    const auto started = std::chrono::steady_clock::now();
    tSummaryBuilder builder(Def, FigLayout, Chosen, AllScenarios, used);
    const std::size_t scenarios = AllScenarios.size();
    auto isCancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };

    // The runs are handed out in one order, scenario by scenario and number by number, and their
    // results are taken in that order: one that finishes early waits in the reorder buffer, and
    // no worker starts a run more than `window` ahead of the first one not yet taken, so the
    // buffer holds at most that many results whatever the speed of the runs.
    std::mutex lock;
    std::condition_variable taken, finished;
    std::map<std::uint64_t, tReplication> buffer;
    std::uint64_t handedOut = 0, nextToTake = 0;
    std::size_t scenario = 0;
    int number = 0;
    std::vector<char> decided(scenarios, 0);
    std::vector<int> dispatched(scenarios, 0);
    bool stop = false;
    int running = 0;
    std::size_t window = 0;
    // The next run to hand out, or none; called with the lock held.
    auto nextTask = [&]() -> std::optional<std::pair<int, int>> {
        while (scenario < scenarios) {
            if (!decided[scenario] && number < Def.Limit()) {
                ++number;
                ++dispatched[scenario];
                return std::make_pair(static_cast<int>(scenario), number);
            }
            ++scenario;
            number = 0;
        }
        return std::nullopt;
    };
    bool folding = false;
    tExperimentProgress shown;
    // Takes the results that are next in order, by whichever worker finds the first of them in
    // the buffer, one worker at a time; called with the lock held.
    auto fold = [&](std::unique_lock<std::mutex> &g) {
        if (folding)
            return;
        folding = true;
        // Once cancelled, a run in the buffer may have been cut short: what is left is sorted
        // out after the workers end.
        while (!buffer.empty() && buffer.begin()->first == nextToTake && !isCancelled()) {
            tReplication r = std::move(buffer.begin()->second);
            buffer.erase(buffer.begin());
            ++nextToTake;
            ++shown.Done;
            taken.notify_all();
            g.unlock();
            builder.Add(r);
            g.lock();
            decided[static_cast<std::size_t>(r.Scenario)] =
                builder.Decided(static_cast<std::size_t>(r.Scenario));
        }
        folding = false;
    };
    auto work = [&] {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            taken.wait(g, [&] { return stop || handedOut < nextToTake + window; });
            if (stop || isCancelled())
                break;
            const auto task = nextTask();
            if (!task)
                break;
            const std::uint64_t seq = handedOut++;
            g.unlock();
            tReplication r = RunReplication(task->first, task->second, cancel);
            g.lock();
            if (isCancelled()) {
                buffer.emplace(seq, std::move(r));
                break;
            }
            buffer.emplace(seq, std::move(r));
            fold(g);
        }
        --running;
        finished.notify_one();
    };

    std::vector<std::thread> pool;
    {
        std::lock_guard<std::mutex> g(lock);
        // Enough results in hand to keep every worker busy while one of them folds.
        window = 8 * static_cast<std::size_t>(jobs) + 16;
    }
    pool.reserve(static_cast<std::size_t>(jobs));
    for (int t = 0; t < jobs; ++t) {
        // Counted before it is made, and made without the lock: the workers made so far take
        // their first runs at once instead of waiting for the last thread to be made.
        {
            std::lock_guard<std::mutex> g(lock);
            ++running;
        }
        try {
            pool.emplace_back(work);
        } catch (const std::system_error &) {
            {
                std::lock_guard<std::mutex> g(lock);
                --running;
            }
            // As many workers as the system can give; none at all is the caller's error.
            if (pool.empty())
                throw;
            break;
        }
    }

    auto lastShown = started;
    auto planned = [&] {
        int total = 0;
        for (std::size_t s = 0; s < scenarios; ++s)
            total += decided[s] ? builder.Next(s) - 1 : std::max(Def.Replications, dispatched[s]);
        return total;
    };
    {
        std::unique_lock<std::mutex> g(lock);
        while (running > 0) {
            finished.wait_for(g, std::chrono::milliseconds(200));
            if (isCancelled()) {
                stop = true;
                taken.notify_all();
            }
            const auto now = std::chrono::steady_clock::now();
            if (progress && running > 0 && now - lastShown >= std::chrono::milliseconds(200)) {
                lastShown = now;
                shown.Planned = planned();
                shown.Seconds = std::chrono::duration<double>(now - started).count();
                const tExperimentProgress snapshot = shown;
                g.unlock();
                progress(snapshot);
                g.lock();
            }
        }
        stop = true;
    }
    for (std::thread &t : pool)
        t.join();
    const bool cancelled = isCancelled();
    if (cancelled) {
        // Keep what finished whole: of each scenario the replications up to its first gap.
        for (auto &[seq, r] : buffer)
            if (r.Outcome != tRunEnd::Paused &&
                r.Number == builder.Next(static_cast<std::size_t>(r.Scenario))) {
                builder.Add(r);
                ++shown.Done;
            }
    }
    if (progress) {
        shown.Planned = planned();
        shown.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        progress(shown);
    }
    return builder.Finish(cancelled);
}

namespace {

// A replication that does not belong to the experiment, named.
void CheckBelongs(const tExperimentDefinition &definition, const tFigureLayout &layout,
                  std::size_t scenarios, const tReplication &r) {
    if (r.Scenario < 0 || r.Scenario >= static_cast<int>(scenarios))
        throw tExperimentError("a result of scenario " + std::to_string(r.Scenario) +
                               ", which the plan does not have");
    if (r.Number < 1 || r.Number > definition.Limit())
        throw tExperimentError("a result of replication " + std::to_string(r.Number) +
                               ", which the plan does not have");
    if (r.Seed != ReplicationSeed(definition.Seed, static_cast<std::uint32_t>(r.Number)))
        throw tExperimentError("the result of scenario " + std::to_string(r.Scenario) +
                               " replication " + std::to_string(r.Number) +
                               " was run with another seed");
    if (r.Ok() && r.Values.size() != static_cast<std::size_t>(layout.Count))
        throw tExperimentError("the result of scenario " + std::to_string(r.Scenario) +
                               " replication " + std::to_string(r.Number) +
                               " has another set of figures");
}

} // namespace

std::vector<tScenario> ScenariosOf(const tExperimentDefinition &definition) {
    std::vector<tSetting> sets;
    for (const std::string &t : definition.Sets)
        sets.push_back(ParseSetting(t));
    std::vector<tSweep> sweeps;
    for (const std::string &t : definition.Sweeps)
        sweeps.push_back(ParseSweep(t));
    return ScenarioProduct(sets, sweeps);
}

tReplicationMerger::tReplicationMerger(const tExperimentDefinition &definition,
                                       const tFigureLayout &layout, const std::vector<int> &chosen,
                                       const tReplicationSink &used)
    : Def(definition), Layout(layout) {
    std::vector<tScenario> scenarios = ScenariosOf(definition);
    Seen.resize(scenarios.size());
    Builder = std::make_unique<tSummaryBuilder>(Def, Layout, chosen, std::move(scenarios), used);
}

tReplicationMerger::~tReplicationMerger() = default;

void tReplicationMerger::Add(tReplication r) {
    CheckBelongs(Def, Layout, Builder->Scenarios(), r);
    const auto s = static_cast<std::size_t>(r.Scenario);
    std::vector<bool> &seen = Seen[s];
    if (seen.size() < static_cast<std::size_t>(r.Number))
        seen.resize(static_cast<std::size_t>(r.Number), false);
    if (seen[static_cast<std::size_t>(r.Number - 1)])
        throw tExperimentError("two results of scenario " + std::to_string(r.Scenario) +
                               " replication " + std::to_string(r.Number));
    seen[static_cast<std::size_t>(r.Number - 1)] = true;
    // Results come in any order; each scenario takes them in number order, so one that comes
    // early waits (in the order of file names, none does).
    if (r.Number != Builder->Next(s)) {
        Waiting.emplace(std::make_pair(r.Scenario, r.Number), std::move(r));
        return;
    }
    Builder->Add(r);
    for (auto it = Waiting.find({r.Scenario, Builder->Next(s)}); it != Waiting.end();
         it = Waiting.find({r.Scenario, Builder->Next(s)})) {
        Builder->Add(it->second);
        Waiting.erase(it);
    }
}

tExperimentResult tReplicationMerger::Finish(bool cancelled) {
    return Builder->Finish(cancelled);
}

tExperimentResult Summarize(const tExperimentDefinition &definition, const tFigureLayout &layout,
                            const std::vector<int> &chosen, std::vector<tReplication> replications,
                            bool cancelled, const tReplicationSink &used) {
    tReplicationMerger merger(definition, layout, chosen, used);
    for (tReplication &r : replications)
        merger.Add(std::move(r));
    return merger.Finish(cancelled);
}

} // namespace fv
