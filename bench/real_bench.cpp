// The repeated 6-byte arithmetic of a run: a job's end (how many ticks keep its time above 0)
// for job times like the tandem's (normal, mean 4 and spread 1, tick 0.2) and for jobs a hundred
// and ten thousand times longer, and the clock's walk upward.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "model/real.h"

namespace {

std::vector<double> JobTimes(double mean, double spread, std::size_t count) {
    std::mt19937_64 gen(5);
    std::normal_distribution<double> draw(mean, spread);
    std::vector<double> times;
    while (times.size() < count) {
        const double t = fv::Real48Double(static_cast<long double>(draw(gen)) - 0.2L);
        if (t > 0.0)
            times.push_back(t);
    }
    return times;
}

// Arguments: the mean job time in ticks of 0.2.
void BM_JobEnd(benchmark::State &state) {
    const double tick = fv::Real48Double(0.2L);
    const double mean = 0.2 * static_cast<double>(state.range(0));
    const std::vector<double> times = JobTimes(mean, mean / 4.0, 4096);
    fv::tRealSteps down(-tick);
    std::size_t i = 0;
    std::int64_t total = 0;
    for (auto _ : state) {
        double left = times[i];
        total += down.WhilePositive(left, std::int64_t{1} << 40);
        benchmark::DoNotOptimize(left);
        i = (i + 1) & 4095;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobEnd)->Arg(20)->Arg(2000)->Arg(200000);

// The clock n ticks on from values spread over a run of 10^6 ticks.
void BM_ClockRepeat(benchmark::State &state) {
    const double tick = fv::Real48Double(0.2L);
    fv::tRealSteps up(tick);
    std::vector<double> starts;
    for (int k = 0; k < 4096; ++k)
        starts.push_back(up.Repeat(0.0, k * 244));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(up.Repeat(starts[i], state.range(0)));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockRepeat)->Arg(3)->Arg(20);

} // namespace

BENCHMARK_MAIN();
