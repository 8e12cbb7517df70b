// Replications per second of an experiment on an example model, on one worker thread and on
// every core: the speed-up is the ratio of the two rates.
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "model/file_io.h"
#include "session/experiment.h"

namespace {

using namespace fv;

void Replications(benchmark::State &state, const char *example) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(bench::Example(example), bytes)) {
        state.SkipWithError("example model not found");
        return;
    }
    const int jobs = static_cast<int>(state.range(0));
    tExperimentDefinition d;
    d.Model = example;
    // Enough replications to keep every worker busy for several rounds of work.
    d.Replications = 480;
    const tExperiment experiment(d, bytes);
    std::int64_t runs = 0;
    for (auto _ : state) {
        const tExperimentResult r = experiment.Run(jobs);
        benchmark::DoNotOptimize(r.Scenarios.data());
        runs += d.Replications;
    }
    state.counters["replications_per_second"] =
        benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    state.counters["jobs"] = jobs;
}

int Cores() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void Shop(benchmark::State &state) {
    Replications(state, "shop.FVG");
}
void OfficeDay(benchmark::State &state) {
    Replications(state, "office_day.FVG");
}

} // namespace

BENCHMARK(Shop)->Arg(1)->Arg(Cores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OfficeDay)->Arg(1)->Arg(Cores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
