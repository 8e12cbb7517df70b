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
#include "session/session.h"
#include "views/charts_window.h"
#include "views/result_windows.h"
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

    // Runs the example and looks at every window in the event slice after lookAt ticks, then
    // pauses there.
    tShown RunAndLook(const char *example, bool everyBlock, std::int64_t lookAt) {
        Sink = std::make_unique<tRecordingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        W->resize(1200, 900);
        W->show();
        if (!QTest::qWaitForWindowExposed(W.get()))
            return {};
        if (!W->OpenModel(qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/" + example))
            return {};
        for (tWindowKind kind : AllWindowKinds)
            W->SelectWindow(kind);
        W->Tile(false);
        W->Doc().Randomize = false;
        W->Doc().Seed = 4242;
        W->Run().Ctx.VisitEveryBlock = everyBlock;
        W->ResultWindows().Options.Chart = tChartKind::Activity;
        // A slice at every tick: the look comes exactly after lookAt ticks.
        W->RunEnvironment().SliceMilliseconds = 0;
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
};

QTEST_MAIN(DesktopRunTest)
#include "desktop_run_test.moc"
