// The cost of the result windows during a run: an example model run to its end headless, and the
// same run as the program makes it, through its GUI run environment (events processed in time
// slices between ticks), with the Table, Summary, Resource Use and Charts windows open on the
// offscreen platform and refreshed at every refresh interval (30). The examples' runs are made
// 20 times longer (cycles) so that a run lasts long enough for the windows to show it. The ratio
// of the two is what the windows add to a run.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "app/gui_run.h"
#include "bench_support.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/document.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "views/charts_window.h"
#include "views/resource_windows.h"
#include "views/summary_window.h"
#include "views/table_window.h"

namespace {

using namespace fv;
using bench::Example;
using bench::tQuietSink;

template<class Environment> struct tRun {
    tScreen Doc;
    tQuietSink Sink;
    Environment Env;
    tRunControl Control;

    explicit tRun(const char *model) : Env(Doc, Sink), Control(Doc, Sink, Env) { Open(model); }
    // Opened again before every run, as the program opens a model.
    void Open(const char *model) {
        if (!LoadModel(Doc, Example(model), Sink).Ok())
            std::abort();
        Control.NetworkBuild();
        Doc.RefreshInterval = 30;
        Doc.CyclesToRun = static_cast<std::int16_t>(Doc.CyclesToRun * 20);
        Doc.Randomize = false;
        Doc.Seed = 1;
    }
};

struct tHeadlessEnvironment : tBatchEnvironment {
    tHeadlessEnvironment(tScreen &, MessageSink &) {}
};

// The Table, Summary, Resource Use and Charts windows on one run.
struct tWindows {
    tResultOptions Options;
    tTablForm Table;
    TSummaryWindow Summary;
    TResourceDisplay Resources;
    TChartForm Charts;
    QWidget *All[4] = {&Table, &Summary, &Resources, &Charts};

    template<class Run>
    tWindows(Run &run, const tAppearance &scheme)
        : Table(run.Doc, Options, scheme, run.Sink)
        , Summary(run.Doc, Options, scheme, run.Sink)
        , Resources(run.Doc, Options, scheme, run.Sink)
        , Charts(run.Doc, run.Control, Options, run.Sink) {}
    void Show(QWidget *w) {
        w->resize(420, 260);
        w->show();
    }
    void ShowAll() {
        for (QWidget *w : All)
            Show(w);
    }
    // What the main window does at a refresh and at the start and end of the run.
    void Refresh() {
        Table.viewport()->update();
        Summary.Refresh();
        Resources.Refresh();
        Charts.Refresh();
    }
};

void Headless(benchmark::State &state, const char *model) {
    tRun<tHeadlessEnvironment> run(model);
    for (auto _ : state) {
        state.PauseTiming();
        run.Open(model);
        state.ResumeTiming();
        benchmark::DoNotOptimize(run.Control.Run());
    }
}

// The program's run environment alone: what a run costs in the program before any window.
void NoWindows(benchmark::State &state, const char *model) {
    tRun<tGuiRun> run(model);
    for (auto _ : state) {
        state.PauseTiming();
        run.Open(model);
        state.ResumeTiming();
        tRunCommandScope scope(run.Env);
        benchmark::DoNotOptimize(run.Control.Run());
    }
}

void WithWindows(benchmark::State &state, const char *model) {
    const tAppearance scheme = BuiltInAppearance();
    int refreshes = 0;
    tRun<tGuiRun> run(model);
    tWindows windows(run, scheme);
    windows.ShowAll();
    run.Env.Hooks.Refresh = [&](const tRunControl &) {
        ++refreshes;
        windows.Refresh();
    };
    run.Env.Hooks.RepaintWindows = [&] { windows.Refresh(); };
    for (auto _ : state) {
        state.PauseTiming();
        run.Open(model);
        QApplication::processEvents();
        state.ResumeTiming();
        {
            tRunCommandScope scope(run.Env);
            benchmark::DoNotOptimize(run.Control.Run());
        }
        // The last refresh reaches the screen.
        QApplication::processEvents();
    }
    state.counters["refreshes"] = benchmark::Counter(refreshes, benchmark::Counter::kAvgIterations);
}

// One refresh of one window after a run, painted at once: 0 Table, 1 Summary, 2 Resource Use,
// 3 Charts.
void Repaint(benchmark::State &state) {
    const tAppearance scheme = BuiltInAppearance();
    tRun<tHeadlessEnvironment> run("workshop.FVG");
    run.Control.Run();
    tWindows windows(run, scheme);
    QWidget *w = windows.All[state.range(0)];
    windows.Show(w);
    QApplication::processEvents();
    for (auto _ : state) {
        if (w == &windows.Charts)
            windows.Charts.Fill();
        w->repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(Repaint)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// What a refresh of the run costs the tick loop: the four windows told, nothing painted yet.
void RefreshCall(benchmark::State &state) {
    const tAppearance scheme = BuiltInAppearance();
    tRun<tHeadlessEnvironment> run("workshop.FVG");
    tWindows windows(run, scheme);
    windows.ShowAll();
    QApplication::processEvents();
    for (auto _ : state)
        windows.Refresh();
    QApplication::processEvents();
}
BENCHMARK(RefreshCall)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(Headless, office_day, "office_day.FVG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NoWindows, office_day, "office_day.FVG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WithWindows, office_day, "office_day.FVG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Headless, workshop, "workshop.FVG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NoWindows, workshop, "workshop.FVG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WithWindows, workshop, "workshop.FVG")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
