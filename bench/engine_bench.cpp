// The engine's tick loop. BM_Chain: one start point, K processes in a row, one end point, run for
// 1000 simulated time units at a tick of 0.1 (10001 ticks); ns_per_block_visit divides by two
// visits per block and tick, as the plain loop makes them, for comparison with the bare loop of
// tick_limit. BM_Tandem: the tandem of the peer comparison (bench/tandem_model.h), station visits
// per second and the cost of a hop (a transaction leaving a block). BM_IdleModel: the same
// stations without arrivals, 1,000,000 ticks. The /1 variants use the plain visit-every-block
// loop for comparison. BM_ManyJobs: ten arrivals a time unit into one Multiple-jobs process whose
// jobs take long enough to keep 67, 625 or 6,250 in progress; the cost of a hop should not grow
// with them. BM_Ring: one transaction going round a ring of N processes of two-tick jobs for
// 200,000 ticks; the cost of a tick should not grow with N. BM_SyncQueue: a sync point that holds
// N copies that never continue while pairs of copies pass it every tick; the cost of a tick
// should not grow with N. BM_BusyChain: a start every tick through N processes of one-tick jobs,
// so every block moves a transaction every tick (the chain scenario of the limit loop in
// shared/reference/tick_limit.cpp, whose ns per hop it is compared with).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "tandem_model.h"

namespace {

using namespace fv;

struct tChainModel : bench::tHeadlessModel {
    tNode *End = nullptr;

    explicit tChainModel(int processes) {
        Doc.BlockLength = 10;
        Doc.BlocksPerCycle = 100;
        Doc.CyclesToRun = 1;
        Doc.IgnoreTimeLine = true;
        Doc.ComputeTick = false;
        Doc.ClockTick = 0.1L;
        Doc.Randomize = false;
        Doc.Seed = 314159;

        auto start = std::make_unique<tStartBlock>(0, 0, Doc.BlocksPerCycle);
        start->Name = "Arrivals";
        start->Start().Distribution = distExponential;
        start->Start().Mean = 5.0f;
        start->Start().Variance = 1.0f; // a variance of 0 would make every interval the mean
        start->Start().StartCount = 1;
        tElement *previous = start.get();
        Doc.Insert(0, std::move(start));
        for (int i = 0; i < processes; ++i) {
            auto p = std::make_unique<tProcessBlock>(160 * (i + 1), 0, Doc.BlocksPerCycle);
            p->Name = "Step";
            p->Process().Distribution = distNormal;
            p->Process().Mean = 4.0f;
            p->Process().Variance = 1.0f;
            p->Process().NoQueue = false;
            tElement *current = p.get();
            Doc.Insert(0, std::move(p));
            Doc.Append(std::make_unique<tConnector>(previous, current));
            previous = current;
        }
        auto end = std::make_unique<tStopBlock>(160 * (processes + 1), 0, Doc.BlocksPerCycle);
        end->Name = "Done";
        End = &end->Node();
        tElement *last = end.get();
        Doc.Insert(0, std::move(end));
        Doc.Append(std::make_unique<tConnector>(previous, last));
    }
};

void BM_Chain(benchmark::State &state) {
    const int processes = static_cast<int>(state.range(0));
    tChainModel model(processes);
    double visits = 0;
    double leaving = 0;
    double seconds = 0;
    for (auto _ : state) {
        if (!bench::TimedRun(state, model.Control, seconds))
            break;
        visits += static_cast<double>(model.Control.TicksExecuted()) *
                  static_cast<double>(model.Doc.RunNodes.size()) * 2.0;
        leaving += model.End->Completed;
    }
    if (visits > 0 && seconds > 0) {
        state.counters["ns_per_block_visit"] = seconds * 1e9 / visits;
        state.counters["transactions_per_second"] = leaving / seconds;
    }
}

struct tTandem : bench::tHeadlessModel {
    tTandem(int stations, bool arrivals, bool everyBlock) {
        bench::BuildTandem(Doc, stations, arrivals);
        Control.Ctx.VisitEveryBlock = everyBlock;
    }
};

void RunTandem(benchmark::State &state, bool arrivals) {
    tTandem model(static_cast<int>(state.range(0)), arrivals, state.range(1) != 0);
    double seconds = 0;
    double visits = 0;
    double hops = 0;
    for (auto _ : state) {
        if (!bench::TimedRun(state, model.Control, seconds))
            break;
        for (const tBlock *b : model.Doc.RunNodes) {
            hops += b->Node().Completed;
            if (b->Node().IsProcess())
                visits += b->Node().Completed;
        }
    }
    if (seconds > 0 && arrivals) {
        state.counters["station_visits_per_second"] = visits / seconds;
        state.counters["ns_per_hop"] = hops > 0 ? seconds * 1e9 / hops : 0;
    }
}

void BM_Tandem(benchmark::State &state) {
    RunTandem(state, true);
}
void BM_IdleModel(benchmark::State &state) {
    RunTandem(state, false);
}

// A start point of the given interval distribution (a one-shot start fires once at 0).
tStartBlock &AddStart(tScreen &doc, tDistribution distribution, float mean, int count) {
    auto start = std::make_unique<tStartBlock>(0, 0, doc.BlocksPerCycle);
    start->Name = start->Node().Name = "Arrivals";
    start->Start().Distribution = distribution;
    start->Start().Mean = mean;
    start->Start().Variance = 1.0f;
    start->Start().StartCount = static_cast<std::int16_t>(count);
    tStartBlock &ref = *start;
    doc.Insert(0, std::move(start));
    return ref;
}

tProcessBlock &AddProcess(tScreen &doc, float mean, float deviation, bool multiple) {
    auto p = std::make_unique<tProcessBlock>(160 * doc.Count(), 0, doc.BlocksPerCycle);
    p->Name = p->Node().Name = "Step";
    p->Process().Distribution = distNormal;
    p->Process().Mean = mean;
    p->Process().Variance = deviation;
    p->Process().NoQueue = multiple;
    tProcessBlock &ref = *p;
    doc.Insert(0, std::move(p));
    return ref;
}

tStopBlock &AddStop(tScreen &doc) {
    auto end = std::make_unique<tStopBlock>(160 * doc.Count(), 0, doc.BlocksPerCycle);
    end->Name = end->Node().Name = "Done";
    tStopBlock &ref = *end;
    doc.Insert(0, std::move(end));
    return ref;
}

void Settings(tScreen &doc, long double tick, int length) {
    doc.BlockLength = static_cast<std::int16_t>(length);
    doc.BlocksPerCycle = 1;
    doc.CyclesToRun = 1;
    doc.IgnoreTimeLine = true;
    doc.ComputeTick = false;
    doc.ClockTick = tick;
    doc.RefreshInterval = 0;
    doc.Randomize = false;
    doc.Seed = 314159;
}

// Runs the model for the benchmark's iterations, adding each run's measure; seconds gets the
// runs' wall time.
template<class Measure>
double MeasuredRuns(benchmark::State &state, bench::tHeadlessModel &model, double &seconds,
                    Measure measure) {
    double total = 0;
    for (auto _ : state) {
        if (!bench::TimedRun(state, model.Control, seconds))
            break;
        total += measure();
    }
    return total;
}

double Ticks(const tRunControl &control) {
    return static_cast<double>(control.TicksExecuted());
}

double Hops(const tScreen &doc) {
    double hops = 0;
    for (const tBlock *b : doc.RunNodes)
        hops += b->Node().Completed;
    return hops;
}

void BM_ManyJobs(benchmark::State &state) {
    bench::tHeadlessModel model;
    Settings(model.Doc, 0.1L, 10000);
    // Ten arrivals a time unit: a mean job time of a tenth of the jobs in progress.
    const float mean = static_cast<float>(state.range(0)) / 10.0f;
    tStartBlock &start = AddStart(model.Doc, distExponential, 0.1f, 1);
    tProcessBlock &work = AddProcess(model.Doc, mean, mean / 5.0f, true);
    tStopBlock &end = AddStop(model.Doc);
    model.Doc.Append(std::make_unique<tConnector>(&start, &work));
    model.Doc.Append(std::make_unique<tConnector>(&work, &end));
    double seconds = 0;
    const double hops = MeasuredRuns(state, model, seconds, [&] { return Hops(model.Doc); });
    if (hops > 0)
        state.counters["ns_per_hop"] = seconds * 1e9 / hops;
}

void BM_Ring(benchmark::State &state) {
    bench::tHeadlessModel model;
    Settings(model.Doc, 0.1L, 20000);
    tStartBlock &start = AddStart(model.Doc, distOneShot, 1.0f, 1);
    tElement *previous = &start;
    tProcessBlock *first = nullptr;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        tProcessBlock &p = AddProcess(model.Doc, 0.2f, 0.0f, false);
        if (!first)
            first = &p;
        model.Doc.Append(std::make_unique<tConnector>(previous, &p));
        previous = &p;
    }
    model.Doc.Append(std::make_unique<tConnector>(previous, first));
    double seconds = 0;
    const double ticks = MeasuredRuns(state, model, seconds, [&] { return Ticks(model.Control); });
    if (ticks > 0)
        state.counters["ns_per_tick"] = seconds * 1e9 / ticks;
}

void BM_SyncQueue(benchmark::State &state) {
    bench::tHeadlessModel model;
    Settings(model.Doc, 0.1L, 5000);
    // The copies that wait for ever: originals, one of each serial.
    tStartBlock &waiting = AddStart(model.Doc, distOneShot, 1.0f, static_cast<int>(state.range(0)));
    // A transaction every tick, copied into two branches that meet again.
    tStartBlock &pairs = AddStart(model.Doc, distNormal, 0.1f, 1);
    pairs.Start().Variance = 0.0f;
    tProcessBlock &copier = AddProcess(model.Doc, 0.2f, 0.0f, true);
    copier.Node().NextQueue = nqCopyAll;
    tProcessBlock &left = AddProcess(model.Doc, 0.3f, 0.0f, true);
    tProcessBlock &right = AddProcess(model.Doc, 0.5f, 0.0f, true);
    auto sync = std::make_unique<tSyncBlock>(0, 200, model.Doc.BlocksPerCycle);
    sync->Name = sync->Node().Name = "Meet";
    static_cast<tSyncPoint &>(sync->Node()).Gather = 2;
    tSyncBlock &meet = *sync;
    model.Doc.Insert(0, std::move(sync));
    tStopBlock &end = AddStop(model.Doc);
    model.Doc.Append(std::make_unique<tConnector>(&waiting, &meet));
    model.Doc.Append(std::make_unique<tConnector>(&pairs, &copier));
    model.Doc.Append(std::make_unique<tConnector>(&copier, &left));
    model.Doc.Append(std::make_unique<tConnector>(&copier, &right));
    model.Doc.Append(std::make_unique<tConnector>(&left, &meet));
    model.Doc.Append(std::make_unique<tConnector>(&right, &meet));
    model.Doc.Append(std::make_unique<tConnector>(&meet, &end));
    double seconds = 0;
    const double ticks = MeasuredRuns(state, model, seconds, [&] { return Ticks(model.Control); });
    if (ticks > 0) {
        state.counters["ns_per_tick"] = seconds * 1e9 / ticks;
        state.counters["waiting"] = meet.Node().InputQueue.Count();
    }
}

void BM_BusyChain(benchmark::State &state) {
    bench::tHeadlessModel model;
    Settings(model.Doc, 0.5L, 5000);
    tStartBlock &start = AddStart(model.Doc, distNormal, 0.5f, 1);
    start.Start().Variance = 0.0f;
    tElement *previous = &start;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        tProcessBlock &p = AddProcess(model.Doc, 0.5f, 0.0f, false);
        model.Doc.Append(std::make_unique<tConnector>(previous, &p));
        previous = &p;
    }
    tStopBlock &end = AddStop(model.Doc);
    model.Doc.Append(std::make_unique<tConnector>(previous, &end));
    double seconds = 0;
    double hops = 0;
    const double visits = MeasuredRuns(state, model, seconds, [&] {
        hops += Hops(model.Doc);
        return Ticks(model.Control) * static_cast<double>(model.Doc.RunNodes.size()) * 2.0;
    });
    if (hops > 0) {
        state.counters["ns_per_hop"] = seconds * 1e9 / hops;
        state.counters["ns_per_block_visit"] = seconds * 1e9 / visits;
    }
}

BENCHMARK(BM_BusyChain)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyJobs)->Arg(67)->Arg(625)->Arg(6250)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ring)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_SyncQueue)->Arg(100)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Tandem)->Args({1, 0})->Args({5, 0})->Args({20, 0})->Args({20, 1})->UseRealTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_IdleModel)
    ->Args({20, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Chain)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
