// Replications per second of an experiment on an example model, on one worker thread and on
// every core: the speed-up is the ratio of the two rates. Each also gives the processor time
// (user and system, every thread) per replication, which other work on the machine hardly
// changes: at every core against one job it is what the workers cost each other. SpeedUp runs
// both in every iteration, one after the other, and gives the two ratios measured side by side.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "bench_support.h"
#include "model/file_io.h"
#include "session/experiment.h"

namespace {

using namespace fv;

// Enough replications to keep every worker busy for several rounds of work.
constexpr int ReplicationsPerRun = 480;

int Cores() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Seconds of processor time the process has used, every thread.
double ProcessorSeconds() {
    struct rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The wall-clock and processor time of runs, added up.
struct tTimes {
    double Wall = 0.0;
    double Processor = 0.0;
};

void TimedExperiment(const tExperiment &experiment, int jobs, tTimes &times) {
    const double cpu = ProcessorSeconds();
    const auto begin = std::chrono::steady_clock::now();
    const tExperimentResult r = experiment.Run(jobs);
    times.Wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    times.Processor += ProcessorSeconds() - cpu;
    benchmark::DoNotOptimize(r.Scenarios.data());
}

// The example's experiment, or none (the benchmark marked failed).
std::optional<tExperiment> ExampleExperiment(benchmark::State &state, const char *example) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(bench::Example(example), bytes)) {
        state.SkipWithError("example model not found");
        return std::nullopt;
    }
    tExperimentDefinition d;
    d.Model = example;
    d.Replications = ReplicationsPerRun;
    return tExperiment(d, bytes);
}

void Replications(benchmark::State &state, const char *example) {
    const std::optional<tExperiment> experiment = ExampleExperiment(state, example);
    if (!experiment)
        return;
    const int jobs = static_cast<int>(state.range(0));
    tTimes times;
    std::int64_t runs = 0;
    for (auto _ : state) {
        TimedExperiment(*experiment, jobs, times);
        runs += ReplicationsPerRun;
    }
    state.counters["replications_per_second"] =
        benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_replication"] = 1e6 * times.Processor / static_cast<double>(runs);
    state.counters["jobs"] = jobs;
}

void SpeedUp(benchmark::State &state, const char *example) {
    const std::optional<tExperiment> experiment = ExampleExperiment(state, example);
    if (!experiment)
        return;
    const int jobs = Cores();
    tTimes one, every;
    for (auto _ : state) {
        TimedExperiment(*experiment, 1, one);
        TimedExperiment(*experiment, jobs, every);
    }
    // Replications per second on every core over those on one; processor time per replication
    // on every core over that on one.
    state.counters["speed_up"] = one.Wall / every.Wall;
    state.counters["cpu_ratio"] = every.Processor / one.Processor;
    state.counters["jobs"] = jobs;
}

void Shop(benchmark::State &state) {
    Replications(state, "shop.FVG");
}
void OfficeDay(benchmark::State &state) {
    Replications(state, "office_day.FVG");
}
void ShopSpeedUp(benchmark::State &state) {
    SpeedUp(state, "shop.FVG");
}
void OfficeDaySpeedUp(benchmark::State &state) {
    SpeedUp(state, "office_day.FVG");
}

} // namespace

BENCHMARK(Shop)->Arg(1)->Arg(Cores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OfficeDay)->Arg(1)->Arg(Cores())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ShopSpeedUp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OfficeDaySpeedUp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
