// The result windows in the main window: the Setup menu and its speed buttons, the new model's
// table font, Copy to Clipboard by active window (and the copies that do nothing), the graph's
// popup windows and critical path, and the windows following a run.
#include <memory>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "app/main_window.h"
#include "app/new_project.h"
#include "editor/graph_window.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/drawing.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/settings.h"
#include "session/session.h"
#include "views/charts_window.h"
#include "views/critical_path_dialog.h"
#include "views/resource_windows.h"
#include "views/result_windows.h"
#include "views/summary_window.h"
#include "views/table_window.h"
#include "views/timeline_window.h"

using namespace fv;

namespace {

// Marks the clipboard before a copy. Finding it again afterwards means that the copy did nothing.
const QString Sentinel = "clipboard before the copy";

// FV_EXAMPLES names the directory of the models. Without it the path is relative,
// "examples/shop.FVG" for instance, and depends on the directory the test is started in.
std::string Example(const char *name) {
    const char *dir = std::getenv("FV_EXAMPLES");
    return std::string(dir ? dir : "examples") + "/" + name;
}

// Takes the first view box in the SVG text, which is that of the root element. Without SVG on the
// clipboard the result is an empty string, which no expected view box equals.
QString ViewBox() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QString svg = QString::fromUtf8(data->data("image/svg+xml"));
    static const QRegularExpression box("viewBox=\"([^\"]*)\"");
    return box.match(svg).captured(1);
}

bool Unchanged() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->text() == Sentinel && !data->hasFormat("image/svg+xml");
}

} // namespace

// Each test drives a whole main window that init builds anew, through its named actions, its
// window selection and its run command. Dialogs and messages are recorded instead of shown.
class tResultShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Work;
    // The main window keeps the plain pointer it is given, so the sink must outlive it. Members
    // are destroyed in reverse order, and cleanup follows the same order.
    std::unique_ptr<tRecordingSink> Sink;
    std::unique_ptr<TOstrMain> W;
    // Object names of the dialogs in the order they were requested; init empties the list before
    // every test.
    std::vector<std::string> Modals;
    // What a test does with a dialog in the user's place. Left empty, every dialog is rejected and
    // so changes no option.
    std::function<void(QDialog &)> OnModal;

    // A wrong name stops the program with that name in the message, which is easier to trace than
    // a crash on a null pointer.
    QAction *A(const char *name) {
        QAction *a = W->Action(name);
        if (!a)
            qFatal("no action %s", name);
        return a;
    }
    tBlock *Block(const char *name) {
        for (int i = 0; i < W->Doc().Count(); ++i)
            if (auto *b = dynamic_cast<tBlock *>(W->Doc().At(i)); b && b->Name == name)
                return b;
        return nullptr;
    }
    // The sentinel is set after the window has been selected, so that whatever changes the
    // clipboard later is the copy itself. If the wanted window does not become active, the check
    // returns before anything is copied.
    void Copy(tWindowKind kind) {
        W->SelectWindow(kind);
        QCOMPARE(W->ActiveKind(), kind);
        QGuiApplication::clipboard()->setText(Sentinel);
        W->CopyToClipboardClick();
    }

private slots:
    void init() {
        Work = std::make_unique<QTemporaryDir>();
        Sink = std::make_unique<tRecordingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        // Points the scratch directory into this test's temporary one, so tests cannot meet each
        // other's files and nothing is left behind.
        W->Model().Directories().Scratch = WithSeparator(Work->path().toStdString());
        Modals.clear();
        OnModal = nullptr;
        // Replaces the modal loop, which would block the test. The dialog exists and has its
        // controls but is not executed. Its result is 0 when rejected or left open by the handler,
        // and 1 when accepted.
        W->ShowModal = [this](QDialog &dialog) {
            Modals.push_back(dialog.objectName().toStdString());
            if (OnModal)
                OnModal(dialog);
            else
                dialog.reject();
            return dialog.result();
        };
        W->resize(1100, 800);
        W->show();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        W->SelectWindow(wkGraph);
        Sink->Entries.clear();
    }
    // The window goes first because it still refers to the sink and to the scratch directory.
    void cleanup() {
        W.reset();
        Sink.reset();
        Work.reset();
    }

    void setupMenuAndSpeedButtonsOpenTheOptionsDialogs() {
        const std::pair<const char *, const char *> commands[] = {
            {"SetupSummary", "TSumOpt"},         {"SummarySetup", "TSumOpt"},
            {"SetupChart", "TChartOptions"},     {"ChartSetup", "TChartOptions"},
            {"SetupTable", "TTableOptions"},     {"SpeedTableSetup", "TTableOptions"},
            {"CriticalPath1", "TPathParameters"}};
        for (const auto &[action, dialog] : commands) {
            QVERIFY(A(action)->isEnabled());
            A(action)->trigger();
            QCOMPARE(Modals.back(), std::string(dialog));
        }
        // The count completes the loop's check. Commands come in pairs for the same dialog, so if
        // the second of a pair opened nothing, the last name recorded would still be right; only
        // the total of seven would be short.
        QCOMPARE(Modals.size(), std::size_t(7));
    }

    void tableOptionsChangeTheTableWindow() {
        QVERIFY(W->OpenModel(Example("workshop.FVG")));
        OnModal = [](QDialog &d) {
            if (auto *t = qobject_cast<TTableOptions *>(&d)) {
                t->ResourceNode->setChecked(true);
                t->accept();
            }
        };
        A("SpeedTableSetup")->trigger();
        QCOMPARE(W->ResultWindows().Options.Table, tTableContents::ResourcesByResource);
        W->SelectWindow(wkTable);
        // Polled, as the title may follow the new option only once pending events have been
        // handled. The lines compared afterwards belong to the same refresh.
        QTRY_COMPARE(W->SubWindow(wkTable)->windowTitle(),
                     QString("Table - Resource use grouped by resource"));
        QCOMPARE(W->ResultWindows().Table->Lines(),
                 BuildTable(W->Doc(), tTableContents::ResourcesByResource).Lines);
    }

    void aNewModelsTableFontIsBoldMaroonCourierNew13PixelsHigh() {
        const tFontRecord &f = W->Doc().TableFont;
        QCOMPARE(f.FaceName, std::string("Courier New"));
        QCOMPARE(f.Style, std::uint8_t(1));
        // The colour holds red in its lowest byte: 0x000080 is red 128 with green and blue 0,
        // which is maroon. Read the other way round it would be a dark blue.
        QCOMPARE(f.Colour, std::uint32_t(0x000080));
        QCOMPARE(FontOfRecord(f).pixelSize(), 13);
        // The other windows keep their Arial at 8 points.
        QCOMPARE(W->Doc().SummaryFont.FaceName, std::string("Arial"));
        QCOMPARE(W->Doc().SummaryFont.Style, std::uint8_t(0));
    }

    void copyWithAnEmptyModelDoesNothing_data() {
        QTest::addColumn<int>("row");
        // One row per window kind, named by its number, so a kind added to the list is tested
        // without a change here.
        for (int row = 0; row < WindowKinds; ++row)
            QTest::newRow(std::to_string(row).c_str()) << row;
    }
    void copyWithAnEmptyModelDoesNothing() {
        QFETCH(int, row);
        const tWindowKind kind = AllWindowKinds[static_cast<std::size_t>(row)];
        if (kind == wkTable) {
            // An empty model's table still has its header and an empty line.
            Copy(kind);
            // Two CR LF pairs at the end are the header's line end followed by the empty line's
            // own.
            QVERIFY(QGuiApplication::clipboard()->text().endsWith("\r\n\r\n"));
            return;
        }
        Copy(kind);
        QVERIFY(Unchanged());
    }

    void copyActsByTheActiveWindow() {
        QVERIFY(W->OpenModel(Example("paperwork.FVG")));
        // The graph: the whole model at zoom 1, its bounds as the view box.
        W->Model().View().Zoom = 2.0f;
        // Taken before the copy: painting at zoom 1 measures the captions of pictures again.
        const tWorldRect e = Extents(W->Doc());
        Copy(wkGraph);
        // The view box starts at 0 wherever the model lies: bounds from 40 to 640 give a width of
        // 600.
        QCOMPARE(ViewBox(), QString("0 0 %1 %2").arg(e.Right - e.Left).arg(e.Bottom - e.Top));
        QCOMPARE(W->Model().View().Zoom, 2.0f); // the window's zoom is back
        tPictureSpec graph;
        QVERIFY(W->GraphPicture(graph));
        const tWorldRect now = Extents(W->Doc());
        // The suggested size adds the near edge to the far one, as if the margin at the left and
        // top were repeated at the right and bottom: 40 and 640 give 6800, not 6000. The bounds
        // are taken anew because the copy may have measured captions again.
        QCOMPARE(graph.Suggested, QSize(10 * (now.Left + now.Right), 10 * (now.Top + now.Bottom)));
        // The time line: its whole drawing.
        Copy(wkTimeLine);
        const QSize line = W->TimeLine()->DrawingSize();
        QCOMPARE(ViewBox(), QString("0 0 %1 %2").arg(line.width()).arg(line.height()));
        // The table as text, the charts never.
        Copy(wkTable);
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(
            QString::fromStdString(W->ResultWindows().Table->Lines().front())));
        Copy(wkCharts);
        QVERIFY(Unchanged());
        // The summary only once there is data.
        Copy(wkSummary);
        QVERIFY(Unchanged());
        // The run has ended when this call returns, which the next check relies on. The Summary
        // takes its data up later, so that is waited for.
        W->RunClick();
        QVERIFY(W->Run().RunFinished());
        QTRY_VERIFY(W->ResultWindows().Summary->HasData());
        Copy(wkSummary);
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat("image/svg+xml"));
        // A model that ignores its time line has no time line picture.
        W->Doc().IgnoreTimeLine = true;
        Copy(wkTimeLine);
        QVERIFY(Unchanged());
    }

    void thePopupOpensTheResultDialogsOfTheBlock() {
        QVERIFY(W->OpenModel(Example("workshop.FVG")));
        W->RunClick();
        tDraw *graph = W->Graph();
        // The main window must have connected these callbacks; calling an empty one would throw
        // instead of failing a check.
        QVERIFY(graph->ShowStatistics && graph->ShowResourceUse && graph->ShowPartsOnHand);
        graph->ShowStatistics(*Block("Repair"));
        graph->ShowResourceUse(*Block("Repair"));
        QCOMPARE(Modals, (std::vector<std::string>{"TStatistics", "TResourceUse"}));
        QVERIFY(W->OpenModel(Example("assembly_line.FVG")));
        for (int i = 0; i < W->Doc().Count(); ++i)
            if (auto *b = dynamic_cast<tBlock *>(W->Doc().At(i)); b && b->Kind == kindAssemble)
                graph->ShowPartsOnHand(*b);
        QCOMPARE(Modals.back(), std::string("TPartsOnHand"));
    }

    void theCriticalPathIsDrawnWhileItIsShown() {
        QVERIFY(W->OpenModel(Example("paperwork.FVG")));
        QVERIFY(W->Graph()->CriticalPath().empty());
        // Ticks the box and presses OK in the user's place. Leaving the dialog by another way
        // would keep the option off and the path empty.
        OnModal = [](QDialog &d) {
            if (auto *p = qobject_cast<TPathParameters *>(&d)) {
                p->ShowCritical->setChecked(true);
                p->accept();
            }
        };
        A("CriticalPath1")->trigger();
        const std::vector<const tElement *> path = W->Graph()->CriticalPath();
        QVERIFY(path.size() >= 2);
        const tPath expected = ComputeCriticalPath(W->Doc(), tPathTime::Normal);
        QCOMPARE(path.size(), expected.Elements.size());
        QCOMPARE(path.front(), static_cast<const tElement *>(expected.Elements.front()));
        // The process time chosen measures the path.
        for (tPathTime time : {tPathTime::Fast, tPathTime::Slow}) {
            // Written straight to the options, with no dialog and no refresh: the graph's path
            // must follow the current options whenever it is asked for.
            W->ResultWindows().Options.Path.Time = time;
            const tPath chosen = ComputeCriticalPath(W->Doc(), time);
            const std::vector<const tElement *> drawn = W->Graph()->CriticalPath();
            QCOMPARE(drawn.size(), chosen.Elements.size());
            for (std::size_t i = 0; i < drawn.size(); ++i)
                QCOMPARE(drawn[i], static_cast<const tElement *>(chosen.Elements[i]));
        }
        // Unchecked, nothing is drawn.
        W->ResultWindows().Options.Path.Show = false;
        QVERIFY(W->Graph()->CriticalPath().empty());
    }

    void presentationGraphicsSwitchesTheSummaryAndResourceUseToCharts() {
        QVERIFY(W->OpenModel(Example("workshop.FVG")));
        W->RunClick();
        A("SpeedGeeWiz")->trigger();
        QVERIFY(W->PresentationGraphics());
        W->SelectWindow(wkSummary);
        tResultWindows &r = W->ResultWindows();
        QTRY_VERIFY(r.Summary->ChartView()->isVisible());
        QVERIFY(!r.Summary->ChartData().Series.empty());
        W->SelectWindow(wkResourceUse);
        QTRY_VERIFY(r.ResourceUse->ChartView()->isVisible());
        A("SpeedGeeWiz")->trigger();
        // Switching off is checked as well, since the chart has to give the window back to the own
        // drawing.
        QTRY_VERIFY(!r.Summary->ChartView()->isVisible());
    }

    void theChartsFollowTheRun() {
        QVERIFY(W->OpenModel(Example("shop.FVG")));
        W->SelectWindow(wkCharts);
        tResultWindows &r = W->ResultWindows();
        // The order inside the condition matters: the series list must be known to be filled
        // before its third entry is read. Waiting also makes sure that the value kept next is that
        // of the chart before the run.
        QTRY_VERIFY(!r.Charts->ChartData().Series.empty() &&
                    !r.Charts->ChartData().Series[2].Values.empty());
        const float idleBefore = r.Charts->ChartData().Series[2].Values[0];
        W->RunClick();
        QTRY_VERIFY(r.Charts->ChartData().Series[2].Values[0] != idleBefore);
        // Built with the clock at the end of the run, so the chart has to reach the final state
        // and not just some state in between.
        const tChartData now = BuildChart(W->Doc(), tChartKind::Activity, W->Run().Ctx.Clock);
        // The end of the run reaches the chart once the events flow.
        QTRY_COMPARE(r.Charts->ChartData().Series[2].Values, now.Series[2].Values);
    }
};

// Creates the application object and runs the slots, with init and cleanup around each data row
// too.
QTEST_MAIN(tResultShellTest)
#include "result_shell_test.moc"
