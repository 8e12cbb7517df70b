// The engine's tick loop. BM_Chain: one start point, K processes in a row, one end point, run for
// 1000 simulated time units at a tick of 0.1 (10001 ticks); ns_per_block_visit divides by two
// visits per block and tick, as the plain loop makes them, for comparison with the bare loop of
// tick_limit. BM_Tandem: the tandem of the peer comparison (bench/tandem_model.h), station visits
// per second and the cost of a hop (a transaction leaving a block). BM_IdleModel: the same
// stations without arrivals, 1,000,000 ticks. The /1 variants use the plain visit-every-block
// loop for comparison.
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
        visits += static_cast<double>(model.Control.TicksExecuted) *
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
