#include "session/experiment_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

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
    return "";
}

int tExperimentResult::ExitStatus() const {
    // The worst outcome decides: an unexpected error, then a refusal, a reset, a limit.
    auto statusOf = [](const std::string &outcome) {
        return outcome == "reset"     ? 3
               : outcome == "refused" ? 4
               : outcome == "limit"   ? 5
               : outcome == "fatal"   ? 1
                                      : 0;
    };
    auto rank = [](int status) {
        return status == 1 ? 4 : status == 4 ? 3 : status == 3 ? 2 : status == 5 ? 1 : 0;
    };
    int worst = 0;
    for (const tScenarioResult &s : Scenarios)
        for (const tReplication &r : s.Failed)
            if (rank(statusOf(r.Outcome)) > rank(worst))
                worst = statusOf(r.Outcome);
    return worst;
}

namespace {

class tReplicationSink : public MessageSink {
public:
    explicit tReplicationSink(bool yes) : Yes(yes) {}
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
        if (Cancel && Cancel->load(std::memory_order_relaxed))
            return true;
        if (MaxTicks && Control && Control->TicksExecuted >= *MaxTicks) {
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
            wanted = std::min<std::int64_t>(wanted, *MaxTicks - Control->TicksExecuted - 1);
        wanted = std::min<std::int64_t>(wanted, 1024);
        return wanted > 0 ? wanted : 0;
    }
    const tRunControl *Control = nullptr;
    std::optional<double> WarmUp;
    bool WarmedUp = false;
    std::optional<std::int64_t> MaxTicks;
    bool LimitReached = false;
    const std::atomic<bool> *Cancel = nullptr;
};

const char *OutcomeText(tRunOutcome o) {
    switch (o) {
    case tRunOutcome::Normal:
        return "normal";
    case tRunOutcome::Reset:
        return "reset";
    case tRunOutcome::Refused:
        return "refused";
    case tRunOutcome::Paused:
        return "cancelled";
    case tRunOutcome::Fatal:
        return "fatal";
    }
    return "fatal";
}

std::string WhyOf(const std::vector<std::string> &m, tRunOutcome o) {
    if (o == tRunOutcome::Normal || m.empty())
        return {};
    if (o == tRunOutcome::Reset && m.size() >= 2 && m.back() == "Program reset")
        return m[m.size() - 2];
    return m.back();
}

// Whether every chosen figure's interval is within the precision.
bool Precise(const std::vector<const tReplication *> &ok, const std::vector<int> &chosen,
             double confidence, double percent) {
    if (ok.size() < 2)
        return false;
    std::vector<double> values(ok.size());
    const double t = IntervalQuantile(ok.size(), confidence);
    for (int f : chosen) {
        for (std::size_t i = 0; i < ok.size(); ++i)
            values[i] = ok[i]->Values[static_cast<std::size_t>(f)];
        const tFigureSummary s = SummarizeWith(values, t);
        if (!(s.HalfWidth <= percent / 100.0 * std::fabs(s.Mean)))
            return false;
    }
    return true;
}

// The decision on one scenario from its replications 1..k (k = reps.size(), all present): the
// number of replications that make its summary and why, or nothing while more are needed.
// checkedUpTo keeps the precision checks already made.
std::optional<std::pair<int, tStopReason>> Decide(const tExperimentDefinition &d,
                                                  const std::vector<int> &chosen,
                                                  const std::vector<const tReplication *> &reps,
                                                  int &checkedUpTo) {
    const int k = static_cast<int>(reps.size());
    if (!d.PrecisionPercent) {
        if (k >= d.Replications)
            return std::make_pair(d.Replications, tStopReason::Fixed);
        return std::nullopt;
    }
    const int limit = d.Limit();
    std::vector<const tReplication *> ok;
    for (int n = 1; n <= std::min(k, limit); ++n) {
        if (reps[static_cast<std::size_t>(n - 1)]->Ok())
            ok.push_back(reps[static_cast<std::size_t>(n - 1)]);
        if (n < d.Replications || n <= checkedUpTo)
            continue;
        checkedUpTo = n;
        if (Precise(ok, chosen, d.Confidence, *d.PrecisionPercent))
            return std::make_pair(n, tStopReason::Precision);
    }
    if (k >= limit)
        return std::make_pair(limit, tStopReason::MaxReplications);
    return std::nullopt;
}

std::vector<int> AllFigures(const tFigureLayout &layout) {
    std::vector<int> v(static_cast<std::size_t>(layout.Count));
    for (int i = 0; i < layout.Count; ++i)
        v[static_cast<std::size_t>(i)] = i;
    return v;
}

} // namespace

tExperiment::tExperiment(tExperimentDefinition definition, std::vector<std::uint8_t> modelBytes)
    : Def(std::move(definition)), Bytes(std::move(modelBytes)) {
    if (Def.Replications < 1)
        throw tExperimentError("--replications: " + std::to_string(Def.Replications) +
                               " is not a count of 1 or more");
    if (!(Def.Confidence > 0.0 && Def.Confidence < 1.0))
        throw tExperimentError("--confidence: it must lie between 0 and 1, such as 0.95");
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
    AllScenarios = ScenarioProduct(sets, sweeps);
    for (const std::string &f : Def.Figures)
        Chosen.push_back(FigLayout.Find(doc, f));
    if (Chosen.empty())
        Chosen = AllFigures(FigLayout);
}

tReplication tExperiment::RunReplication(int scenario, int number,
                                         const std::atomic<bool> *cancel) const {
    return RunSeeded(scenario, number,
                     ReplicationSeed(Def.Seed, static_cast<std::uint32_t>(number)), cancel);
}

tReplication tExperiment::RunSeeded(int scenario, int number, std::uint32_t seed,
                                    const std::atomic<bool> *cancel) const {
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
            r.Outcome = "refused";
            r.Message = loaded.Message;
            return r;
        }
    }
    tReplicationSink sink(Def.Yes);
    tReplicationEnvironment env;
    env.WarmUp = Def.WarmUp;
    env.MaxTicks = Def.MaxTicks;
    env.Cancel = cancel;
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
    r.Outcome = OutcomeText(outcome);
    r.Message = WhyOf(sink.Messages, outcome);
    if (outcome == tRunOutcome::Paused && env.LimitReached) {
        r.Outcome = "limit";
        r.Message = "stopped after " + std::to_string(control.TicksExecuted) + " of " +
                    std::to_string(static_cast<std::int64_t>(control.TotalTicks) + 1) +
                    " ticks (--max-ticks)";
    }
    r.Values = FigureValues(doc, FigLayout);
    return r;
}

tExperimentResult tExperiment::Run(int jobs,
                                   const std::function<void(const tExperimentProgress &)> &progress,
                                   const std::atomic<bool> *cancel) const {
    jobs = std::max(1, jobs);
    const auto started = std::chrono::steady_clock::now();
    const std::size_t scenarios = AllScenarios.size();
    std::vector<std::vector<tReplication>> got(scenarios);
    std::vector<bool> decided(scenarios, false);
    std::vector<int> checked(scenarios, 0);
    tExperimentProgress shown;
    bool cancelled = false;

    auto isCancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
    auto lastShown = started;

    while (!cancelled) {
        // The next round: the first replications of every scenario, then, with the precision
        // rule, a few more of each scenario not yet decided.
        std::vector<std::pair<int, int>> tasks;
        std::size_t open = 0;
        for (std::size_t s = 0; s < scenarios; ++s)
            open += decided[s] ? 0 : 1;
        if (open == 0)
            break;
        for (std::size_t s = 0; s < scenarios; ++s) {
            if (decided[s])
                continue;
            const int have = static_cast<int>(got[s].size());
            const int batch =
                have == 0
                    ? Def.Replications
                    : std::max(1, static_cast<int>((2 * static_cast<std::size_t>(jobs) + open - 1) /
                                                   open));
            const int upTo = std::min(Def.Limit(), have + batch);
            for (int n = have + 1; n <= upTo; ++n)
                tasks.emplace_back(static_cast<int>(s), n);
        }
        shown.Planned += static_cast<int>(tasks.size());

        std::vector<tReplication> done(tasks.size());
        std::atomic<std::size_t> next{0};
        std::mutex lock;
        std::condition_variable finished;
        int completed = 0;
        auto work = [&] {
            for (;;) {
                const std::size_t i = next.fetch_add(1);
                if (i >= tasks.size() || isCancelled())
                    break;
                done[i] = RunReplication(tasks[i].first, tasks[i].second, cancel);
                std::lock_guard<std::mutex> g(lock);
                // The waiting thread looks five times a second; it is woken only for the end.
                if (++completed == static_cast<int>(tasks.size()))
                    finished.notify_one();
            }
            std::lock_guard<std::mutex> g(lock);
            finished.notify_one();
        };
        const int threads = std::min<int>(jobs, static_cast<int>(tasks.size()));
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work);
        {
            std::unique_lock<std::mutex> g(lock);
            const int base = shown.Done;
            while (completed < static_cast<int>(tasks.size())) {
                finished.wait_for(g, std::chrono::milliseconds(200));
                if (isCancelled())
                    break;
                const auto now = std::chrono::steady_clock::now();
                if (progress && now - lastShown >= std::chrono::milliseconds(200)) {
                    lastShown = now;
                    shown.Done = base + completed;
                    shown.Seconds = std::chrono::duration<double>(now - started).count();
                    g.unlock();
                    progress(shown);
                    g.lock();
                }
            }
            shown.Done = base + completed;
        }
        for (std::thread &t : pool)
            t.join();
        if (isCancelled()) {
            cancelled = true;
            // Keep what finished whole: a prefix of each scenario's numbers.
            for (std::size_t i = 0; i < tasks.size(); ++i)
                if (!done[i].Outcome.empty() && done[i].Outcome != "cancelled")
                    got[static_cast<std::size_t>(tasks[i].first)].push_back(std::move(done[i]));
            break;
        }
        for (std::size_t i = 0; i < tasks.size(); ++i)
            got[static_cast<std::size_t>(tasks[i].first)].push_back(std::move(done[i]));
        for (std::size_t s = 0; s < scenarios; ++s) {
            if (decided[s])
                continue;
            std::vector<const tReplication *> reps;
            for (const tReplication &r : got[s])
                reps.push_back(&r);
            if (Decide(Def, Chosen, reps, checked[s]))
                decided[s] = true;
        }
    }
    if (progress) {
        shown.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        progress(shown);
    }
    std::vector<tReplication> all;
    for (auto &g : got)
        for (tReplication &r : g)
            all.push_back(std::move(r));
    return Summarize(Def, FigLayout, Chosen, std::move(all), cancelled);
}

tExperimentResult Summarize(const tExperimentDefinition &definition, const tFigureLayout &layout,
                            const std::vector<int> &chosen, std::vector<tReplication> replications,
                            bool cancelled) {
    tExperimentResult result;
    result.Definition = definition;
    result.Layout = layout;
    result.Cancelled = cancelled;
    std::vector<tSetting> sets;
    for (const std::string &t : definition.Sets)
        sets.push_back(ParseSetting(t));
    std::vector<tSweep> sweeps;
    for (const std::string &t : definition.Sweeps)
        sweeps.push_back(ParseSweep(t));
    const std::vector<tScenario> scenarios = ScenarioProduct(sets, sweeps);
    const std::vector<int> figures = chosen.empty() ? AllFigures(layout) : chosen;

    std::map<std::pair<int, int>, tReplication> byNumber;
    for (tReplication &r : replications) {
        if (r.Scenario < 0 || r.Scenario >= static_cast<int>(scenarios.size()))
            throw tExperimentError("a result of scenario " + std::to_string(r.Scenario) +
                                   ", which the plan does not have");
        if (r.Number < 1 || r.Number > definition.Limit())
            throw tExperimentError("a result of replication " + std::to_string(r.Number) +
                                   ", which the plan does not have");
        if (r.Seed != ReplicationSeed(definition.Seed, static_cast<std::uint32_t>(r.Number)))
            throw tExperimentError("the result of scenario " + std::to_string(r.Scenario) +
                                   " replication " + std::to_string(r.Number) +
                                   " was run with another seed");
        if (r.Values.size() != static_cast<std::size_t>(layout.Count))
            throw tExperimentError("the result of scenario " + std::to_string(r.Scenario) +
                                   " replication " + std::to_string(r.Number) +
                                   " has another set of figures");
        const auto key = std::make_pair(r.Scenario, r.Number);
        if (byNumber.count(key))
            throw tExperimentError("two results of scenario " + std::to_string(r.Scenario) +
                                   " replication " + std::to_string(r.Number));
        byNumber.emplace(key, std::move(r));
    }

    for (const tScenario &sc : scenarios) {
        tScenarioResult sr;
        sr.Scenario = sc;
        std::vector<const tReplication *> reps;
        for (int n = 1; n <= definition.Limit(); ++n) {
            const auto it = byNumber.find({sc.Index, n});
            if (it == byNumber.end())
                break;
            reps.push_back(&it->second);
        }
        int checked = 0;
        const auto decision = Decide(definition, figures, reps, checked);
        if (decision) {
            sr.Used = decision->first;
            sr.Stop = decision->second;
        } else if (cancelled) {
            sr.Used = static_cast<int>(reps.size());
            sr.Stop = tStopReason::Cancelled;
        } else {
            throw tExperimentError("the result of scenario " + std::to_string(sc.Index) +
                                   " replication " + std::to_string(reps.size() + 1) +
                                   " is missing");
        }
        std::vector<const tReplication *> ok;
        for (int n = 0; n < sr.Used; ++n) {
            const tReplication *r = reps[static_cast<std::size_t>(n)];
            if (r->Ok()) {
                ok.push_back(r);
                sr.Seeds.push_back(r->Seed);
                result.Replications.push_back(*r);
            } else {
                tReplication failed = *r;
                failed.Values.clear();
                sr.Failed.push_back(std::move(failed));
            }
        }
        std::vector<double> values(ok.size());
        const double t = IntervalQuantile(ok.size(), definition.Confidence);
        for (int f = 0; f < layout.Count; ++f) {
            for (std::size_t i = 0; i < ok.size(); ++i)
                values[i] = ok[i]->Values[static_cast<std::size_t>(f)];
            sr.Figures.push_back(SummarizeWith(values, t));
        }
        result.Scenarios.push_back(std::move(sr));
    }
    return result;
}

} // namespace fv
