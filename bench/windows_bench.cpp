// The cost of the result windows during a run: an example model run to its end headless, and the
// same run as the program makes it, through its GUI run environment (events processed in time
// slices between ticks), with the Table, Summary, Resource Use and Charts windows open on the
// offscreen platform and refreshed at every refresh interval (30). The examples' runs are made
// 20 times longer (cycles) so that a run lasts long enough for the windows to show it. The windows
// are told what the main window tells them (tResultWindows), and before each run they show the
// model as opened, so the run's last refresh paints new values in every window. The ratio of the
// two is what the windows add to a run.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "app/gui_run.h"
#include "app/main_window.h"
#include "bench_support.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/document.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "views/charts_window.h"
#include "views/resource_windows.h"
#include "views/result_windows.h"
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

// The Table, Summary, Resource Use and Charts windows on one run, as the main window holds them.
struct tWindows {
    tResultWindows Results;
    QWidget *All[4];

    template<class Run>
    tWindows(Run &run, const tAppearance &scheme)
        : Results(run.Doc, run.Control, run.Sink, scheme)
        , All{Results.Table, Results.Summary, Results.ResourceUse, Results.Charts} {}
    ~tWindows() {
        for (QWidget *w : All)
            delete w;
    }
    tWindows(const tWindows &) = delete;
    tWindows &operator=(const tWindows &) = delete;
    void Show(QWidget *w) {
        w->resize(420, 260);
        w->show();
    }
    void ShowAll() {
        for (QWidget *w : All)
            Show(w);
    }
    // What the main window does at a refresh, and at the start and end of the run.
    void Refresh() { Results.RunRefresh(); }
    void RepaintAll() { Results.RefreshAll(); }
    // The windows show the model as it was opened (no run values yet), so that what the run
    // leaves is new to every window.
    void ShowOpened() {
        RepaintAll();
        QApplication::processEvents();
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
    // For profiles: under valgrind a run lasts long enough for event slices that it has not
    // natively; FV_SLICE_MS sets their length.
    if (const char *slice = std::getenv("FV_SLICE_MS"))
        run.Env.SliceMilliseconds = std::atoi(slice);
    run.Env.Hooks.Refresh = [&](const tRunControl &) {
        ++refreshes;
        windows.Refresh();
    };
    run.Env.Hooks.RepaintWindows = [&] { windows.RepaintAll(); };
    for (auto _ : state) {
        state.PauseTiming();
        run.Open(model);
        windows.ShowOpened();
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
        if (w == windows.Results.Charts)
            windows.Results.Charts->Fill();
        w->repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(Repaint)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// What the end of a run costs the windows shown: after a run that the windows were told about,
// the events that bring it to the screen (the windows showed the model as opened before). 0 Table,
// 1 Summary, 2 Resource Use, 3 Charts, 4 all four.
void LastPaint(benchmark::State &state) {
    const tAppearance scheme = BuiltInAppearance();
    tRun<tGuiRun> run("workshop.FVG");
    tWindows windows(run, scheme);
    if (state.range(0) == 4)
        windows.ShowAll();
    else
        windows.Show(windows.All[state.range(0)]);
    run.Env.Hooks.Refresh = [&](const tRunControl &) { windows.Refresh(); };
    run.Env.Hooks.RepaintWindows = [&] { windows.RepaintAll(); };
    for (auto _ : state) {
        state.PauseTiming();
        run.Open("workshop.FVG");
        windows.ShowOpened();
        {
            tRunCommandScope scope(run.Env);
            run.Control.Run();
        }
        state.ResumeTiming();
        QApplication::processEvents();
    }
}
BENCHMARK(LastPaint)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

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

// The run as the program makes it from its Run command: the main window with the Graph and Time
// Line windows (0) or with all six windows (1), the run and the events that bring its end to the
// screen.
void Program(benchmark::State &state) {
    tQuietSink sink;
    TOstrMain w(&sink);
    w.resize(1200, 900);
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        if (!w.OpenModel(Example("workshop.FVG")))
            std::abort();
        w.Doc().RefreshInterval = 30;
        w.Doc().CyclesToRun = static_cast<std::int16_t>(w.Doc().CyclesToRun * 20);
        w.Doc().Randomize = false;
        for (tWindowKind kind : AllWindowKinds)
            if (state.range(0) || kind == wkGraph || kind == wkTimeLine)
                w.SelectWindow(kind);
            else if (w.ChildWindow(kind)->parentWidget())
                w.ChildWindow(kind)->parentWidget()->hide();
        QApplication::processEvents();
        state.ResumeTiming();
        w.RunClick();
        QApplication::processEvents();
    }
}
BENCHMARK(Program)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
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
