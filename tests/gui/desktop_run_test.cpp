// A desktop run lets its blocks doze between the event slices in which the windows repaint: what
// every window shows in a slice, and at the pause that follows it, is what the plain stepping
// (every block visited every tick) shows after the same ticks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <QtTest>

#include "app/gui_run.h"
#include "app/main_window.h"
#include "editor/graph_window.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"
#include "results/charts.h"
#include "results/summary.h"
#include "results/table.h"
#include "session/session.h"
#include "views/charts_window.h"
#include "views/result_windows.h"
#include "views/summary_window.h"
#include "views/table_window.h"

using namespace fv;

namespace {

struct tShown {
    std::int64_t Ticks = -1;                  // ticks executed when the windows were looked at
    std::vector<QImage> Windows;              // window kinds 0 Graph ... 5 Charts
    std::vector<std::string> Table;           // the Table window's lines
    std::vector<QImage> PausedWindows;        // the same after the pause
    std::vector<std::vector<float>> Activity; // the Charts window's node activity in the slice
};

bool SameSeries(const tChartData &a, const tChartData &b) {
    if (a.Points != b.Points || a.Series.size() != b.Series.size())
        return false;
    for (std::size_t k = 0; k < a.Series.size(); ++k)
        if (a.Series[k].Values != b.Series[k].Values ||
            a.Series[k].StartValues != b.Series[k].StartValues)
            return false;
    return true;
}

} // namespace

class DesktopRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tRecordingSink> Sink;
    std::unique_ptr<TOstrMain> W;

    std::vector<QImage> Windows() {
        std::vector<QImage> out;
        // What a window shows of the run: a scrolled window's view (its scroll bar corner lets
        // the window behind it through, which depends on the layout, not on the run).
        for (tWindowKind kind : AllWindowKinds) {
            QWidget *window = W->ChildWindow(kind);
            QRect shown = window->rect();
            if (auto *area = qobject_cast<QAbstractScrollArea *>(window))
                window = area->viewport(), shown = window->rect();
            else if (auto *graph = qobject_cast<tDraw *>(window))
                shown = QRect(QPoint(0, 0), graph->ClientSize());
            out.push_back(window->grab(shown).toImage());
        }
        return out;
    }

    // Opens the example with every window shown and tiled, for a run of the given stepping with
    // an event slice at every tick.
    bool Open(const char *example, bool everyBlock, bool presentation) {
        Sink = std::make_unique<tRecordingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        W->resize(1200, 900);
        W->show();
        if (!QTest::qWaitForWindowExposed(W.get()))
            return false;
        if (!W->OpenModel(qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/" + example))
            return false;
        for (tWindowKind kind : AllWindowKinds)
            W->SelectWindow(kind);
        W->Tile(false);
        W->Doc().Randomize = false;
        W->Doc().Seed = 4242;
        W->Run().Ctx.VisitEveryBlock = everyBlock;
        W->ResultWindows().Options.Chart = tChartKind::Activity;
        W->SetPresentationGraphics(presentation);
        W->RunEnvironment().SliceMilliseconds = 0;
        return true;
    }

    // Runs the example and looks at every window in the event slice after lookAt ticks, then
    // pauses there.
    tShown RunAndLook(const char *example, bool everyBlock, std::int64_t lookAt) {
        // A slice at every tick: the look comes exactly after lookAt ticks.
        if (!Open(example, everyBlock, false))
            return {};
        tShown shown;
        QTimer look;
        look.setInterval(0);
        connect(&look, &QTimer::timeout, W.get(), [&] {
            if (shown.Ticks >= 0 || !W->Run().Running() || W->Run().TicksExecuted() < lookAt)
                return;
            shown.Ticks = W->Run().TicksExecuted();
            // The chart fills in the slice after a refresh, from the blocks' work times.
            TChartForm &charts = *W->ResultWindows().Charts;
            charts.Fill();
            for (const tChartSeries &series : charts.ChartData().Series)
                shown.Activity.push_back(series.Values);
            shown.Windows = Windows();
            shown.Table = W->ResultWindows().Table->Lines();
            W->RunEnvironment().RequestPause();
        });
        look.start();
        W->RunClick();
        look.stop();
        shown.PausedWindows = Windows();
        return shown;
    }

    // The frames of the four result windows.
    std::vector<QWidget *> ResultFrames() {
        std::vector<QWidget *> frames;
        for (tWindowKind kind : {wkTable, wkSummary, wkResourceUse, wkCharts})
            frames.push_back(W->ChildWindow(kind)->parentWidget());
        return frames;
    }

    // Runs to a pause after pauseAt ticks (to the end for -1); the result windows are hidden in
    // the event slice after hideAt ticks (never for -1) and shown again once the run's end has
    // reached them hidden. What the windows show once the events have flowed.
    std::vector<QImage> RunHiding(std::int64_t hideAt, std::int64_t pauseAt) {
        // A run to its end needs exact slices only up to the hiding.
        tGuiRun &env = W->RunEnvironment();
        const auto slicesAfterHiding = [&] {
            if (pauseAt < 0)
                env.SliceMilliseconds = 20;
        };
        if (hideAt < 0)
            slicesAfterHiding();
        bool hidden = false;
        QTimer look;
        look.setInterval(0);
        connect(&look, &QTimer::timeout, W.get(), [&] {
            if (!W->Run().Running())
                return;
            const std::int64_t ticks = W->Run().TicksExecuted();
            if (hideAt >= 0 && !hidden && ticks >= hideAt) {
                hidden = true;
                for (QWidget *frame : ResultFrames())
                    frame->hide();
                slicesAfterHiding();
            }
            if (pauseAt >= 0 && ticks >= pauseAt)
                env.RequestPause();
        });
        look.start();
        W->RunClick();
        look.stop();
        // The refreshes of the run's end reach the hidden windows first.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        for (QWidget *frame : ResultFrames())
            frame->show();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        return Windows();
    }

private slots:
    void cleanup() {
        W.reset();
        Sink.reset();
    }

    void everyWindowShowsWhatThePlainSteppingShows_data() {
        QTest::addColumn<QString>("example");
        QTest::addColumn<int>("lookAt");
        QTest::newRow("workshop") << "workshop.FVG" << 1500;
        QTest::newRow("office day") << "office_day.FVG" << 900;
        QTest::newRow("call centre") << "call_centre.FVG" << 700;
    }
    void everyWindowShowsWhatThePlainSteppingShows() {
        QFETCH(QString, example);
        QFETCH(int, lookAt);
        const QByteArray name = example.toUtf8();
        const tShown plain = RunAndLook(name.constData(), true, lookAt);
        QCOMPARE(plain.Ticks, std::int64_t{lookAt});
        QVERIFY(W->Run().CanContinue());
        const tShown dozing = RunAndLook(name.constData(), false, lookAt);
        QCOMPARE(dozing.Ticks, std::int64_t{lookAt});
        QVERIFY(W->Run().CanContinue());
        QCOMPARE(dozing.Table, plain.Table);
        QVERIFY(!plain.Activity.empty());
        QCOMPARE(dozing.Activity, plain.Activity);
        QCOMPARE(dozing.Windows.size(), plain.Windows.size());
        for (std::size_t kind = 0; kind < plain.Windows.size(); ++kind) {
            QVERIFY2(dozing.Windows[kind] == plain.Windows[kind],
                     qPrintable(QString("window %1 in the slice").arg(kind)));
            QVERIFY2(dozing.PausedWindows[kind] == plain.PausedWindows[kind],
                     qPrintable(QString("window %1 at the pause").arg(kind)));
        }
    }

    // Windows hidden through a part of a run (their refreshes come while nobody sees them) show
    // the pause as windows that were always shown do, and a run to its end leaves the final
    // values in every window, also with the charts of Presentation Graphics.
    void windowsShowTheRunAfterBeingHiddenAndAtItsEnd_data() {
        QTest::addColumn<QString>("example");
        QTest::addColumn<int>("hideAt");
        QTest::addColumn<int>("pauseAt");
        QTest::addColumn<bool>("presentation");
        QTest::newRow("workshop hidden, paused") << "workshop.FVG" << 600 << 1500 << false;
        QTest::newRow("workshop hidden, charts") << "workshop.FVG" << 600 << 1500 << true;
        QTest::newRow("workshop hidden to the end") << "workshop.FVG" << 500 << -1 << false;
        QTest::newRow("call centre hidden, paused") << "call_centre.FVG" << 300 << 800 << false;
        QTest::newRow("workshop to the end") << "workshop.FVG" << -1 << -1 << false;
        QTest::newRow("workshop to the end, charts") << "workshop.FVG" << -1 << -1 << true;
    }
    void windowsShowTheRunAfterBeingHiddenAndAtItsEnd() {
        QFETCH(QString, example);
        QFETCH(int, hideAt);
        QFETCH(int, pauseAt);
        QFETCH(bool, presentation);
        const QByteArray name = example.toUtf8();
        QVERIFY(Open(name.constData(), true, presentation));
        const std::vector<QImage> plain = RunHiding(-1, pauseAt);
        const std::int64_t plainTicks = W->Run().TicksExecuted();
        QVERIFY(Open(name.constData(), false, presentation));
        const std::vector<QImage> hiding = RunHiding(hideAt, pauseAt);
        QCOMPARE(W->Run().TicksExecuted(), plainTicks);
        QCOMPARE(W->Run().CanContinue(), pauseAt >= 0);
        // What the windows show is what the data say now.
        tResultWindows &r = W->ResultWindows();
        QCOMPARE(r.Table->Lines(), BuildTable(W->Doc(), r.Options.Table).Lines);
        QVERIFY(SameSeries(r.Charts->ChartData(),
                           BuildChart(W->Doc(), r.Options.Chart, W->Run().Ctx.Clock)));
        if (presentation)
            QVERIFY(SameSeries(
                r.Summary->ChartData(),
                SummaryChart(BuildGanttChart(W->Doc(), r.Options.Summary), r.Options.Summary)));
        QCOMPARE(hiding.size(), plain.size());
        for (std::size_t kind = 0; kind < plain.size(); ++kind)
            QVERIFY2(hiding[kind] == plain[kind], qPrintable(QString("window %1").arg(kind)));
    }
};

QTEST_MAIN(DesktopRunTest)
#include "desktop_run_test.moc"
