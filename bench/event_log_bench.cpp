// What the event log costs. A run without a listener must take what it took before the log
// existed (the event points are one pointer test each); with the log, the cost per event is the
// run's extra time over the events written. The log goes to an append that only counts bytes,
// so the figure is the log's own work, not the disk's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "bench_support.h"
#include "cli/series.h"
#include "model/model_file.h"
#include "session/event_log.h"

namespace {

using namespace fv;

enum class tListen { None, Csv, Ocel, Series };

void RunExample(benchmark::State &state, const char *example, tListen listen) {
    bench::tHeadlessModel m;
    if (!LoadModel(m.Doc, bench::Example(example), m.Sink).Ok()) {
        state.SkipWithError("the example does not load");
        return;
    }
    m.Control.NetworkBuild();
    double seconds = 0;
    std::uint64_t events = 0, bytes = 0;
    for (auto _ : state) {
        const auto count = [&](std::span<const std::uint8_t> b) {
            bytes += b.size();
            return true;
        };
        tEventLog log(m.Doc, listen == tListen::Ocel ? tEventFormat::Ocel : tEventFormat::Csv,
                      count);
        cli::tSeriesLog series(m.Doc);
        m.Control.Ctx.Events = listen == tListen::None     ? nullptr
                               : listen == tListen::Series ? static_cast<tEventSink *>(&series)
                                                           : &log;
        if (!bench::TimedRun(state, m.Control, seconds))
            return;
        log.Finish();
        benchmark::DoNotOptimize(series.Finish());
        events += log.Events();
    }
    m.Control.Ctx.Events = nullptr;
    state.counters["events_per_run"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
    state.counters["bytes_per_event"] =
        events ? static_cast<double>(bytes) / static_cast<double>(events) : 0.0;
    state.counters["ns_per_run"] = seconds * 1e9 / static_cast<double>(state.iterations());
}

#define FV_EVENT_BENCH(name, file)                                                                 \
    BENCHMARK_CAPTURE(RunExample, name##_without_log, file, tListen::None)                         \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(RunExample, name##_csv_log, file, tListen::Csv)                              \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(RunExample, name##_ocel_log, file, tListen::Ocel)                            \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(RunExample, name##_series, file, tListen::Series)                            \
        ->Unit(benchmark::kMillisecond);

FV_EVENT_BENCH(office_day, "office_day.FVG")
FV_EVENT_BENCH(workshop, "workshop.FVG")
FV_EVENT_BENCH(bus_loop, "bus_loop.FVG")

} // namespace

BENCHMARK_MAIN();
