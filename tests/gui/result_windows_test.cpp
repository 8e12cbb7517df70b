// The result windows after a run of an example: what each paints (through the recording canvas
// for the own drawings, the chart's series for Qt Charts) against the fv_results data of the same
// run; the options dialogs' controls and the effect of each option; and a paused run whose Summary
// and Charts change between two refreshes.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleFactory>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include "editor/help_contexts.h"
#include "results/parts_on_hand.h"
#include "support/dialog_driving.h"
#include "support/recording_canvas.h"
#include "support/result_run.h"
#include "views/charts_window.h"
#include "views/critical_path_dialog.h"
#include "views/resource_windows.h"
#include "views/result_windows.h"
#include "views/statistics_window.h"
#include "views/summary_window.h"
#include "views/table_window.h"

using namespace fv;
using fv::test::tCall;
using fv::test::tExampleRun;
using fv::test::tOp;
using fv::test::tRecordingCanvas;

namespace {

// What a chart holds, read back from its Qt Charts series: per series its label, values and
// start values (floating bars: the invisible set's values; markers: start = value). Floating bars
// lie one point per row from the bottom up, the first point in the top row.
tChartData ChartContents(QChart &chart) {
    // Reads the chart back into the form the results produce, so that one comparison serves bars,
    // floating bars and markers. A series of another kind is skipped and shows up later as a wrong
    // number of series.
    tChartData data;
    data.Title = chart.title().toStdString();
    for (QAbstractSeries *s : chart.series()) {
        if (auto *bars = qobject_cast<QBarSeries *>(s)) {
            // Plain bars keep all their sets in one Qt series, in the order expected. Each set
            // becomes a series without start values.
            for (QBarSet *set : bars->barSets()) {
                tChartSeries series;
                series.Label = set->label().toStdString();
                for (int i = 0; i < set->count(); ++i)
                    series.Values.push_back(static_cast<float>(set->at(i)));
                data.Series.push_back(series);
            }
        } else if (auto *stacked = qobject_cast<QHorizontalStackedBarSeries *>(s)) {
            // Set 0 is the unseen offset and set 1 the visible length on top of it. An offset of 5
            // and a length of 3 read back as start 5 and value 8.
            QBarSet *base = stacked->barSets().at(0);
            QBarSet *span = stacked->barSets().at(1);
            tChartSeries series;
            series.Label = span->label().toStdString();
            // Counts down because the last category is the top row, whereas the results list the
            // top row first. The form of the loop also copes with a count of 0.
            for (int i = span->count(); i-- > 0;) {
                series.StartValues.push_back(static_cast<float>(base->at(i)));
                series.Values.push_back(static_cast<float>(base->at(i) + span->at(i)));
            }
            // Put in front, since the chart holds its layers in the opposite order: "All" lies at
            // the bottom and is added first, while the results list it last.
            data.Series.insert(data.Series.begin(), series);
        } else if (auto *marks = qobject_cast<QScatterSeries *>(s)) {
            tChartSeries series;
            series.Label = marks->name().toStdString();
            QList<QPointF> points = marks->points();
            // Sorted by falling y, which puts the top row first as for the floating bars. Without
            // it the order would be that in which the points happened to be added.
            std::sort(points.begin(), points.end(),
                      [](const QPointF &a, const QPointF &b) { return a.y() > b.y(); });
            for (const QPointF &p : points) {
                series.Values.push_back(static_cast<float>(p.x()));
                series.StartValues.push_back(static_cast<float>(p.x()));
            }
            data.Series.insert(data.Series.begin(), series);
        }
    }
    return data;
}

// An example run to its end with Presentation Graphics on.
bool RunPresented(tExampleRun &r, const char *model) {
    // The option is set only after a run that ended normally. A paused or failed run makes the
    // helper return false, so the caller stops before it compares charts of partial data.
    if (!r.Open(model) || r.RunIt() != tRunOutcome::Normal)
        return false;
    r.Options.PresentationGraphics = true;
    return true;
}

// A window in Presentation Graphics at a size, shown and filled.
template<class W> void ShowPresented(W &w, QSize size) {
    // Used by the Summary and Resource Use tests after the option has been switched on. The
    // refresh fills the chart, and handling the events lets Qt lay it out, without which positions
    // and visibility could still be those from before.
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Refresh();
    QCoreApplication::processEvents();
}

// Sizes are compared before elements, so the indices stay within both lists. QCOMPARE treats
// floats as equal when they differ by rounding alone, which matters for ends that were added up
// from an offset and a length.
void CompareSeries(const tChartData &shown, const tChartData &expected) {
    QCOMPARE(shown.Series.size(), expected.Series.size());
    for (std::size_t k = 0; k < expected.Series.size(); ++k) {
        const tChartSeries &a = shown.Series[k];
        const tChartSeries &b = expected.Series[k];
        QCOMPARE(a.Label, b.Label);
        QCOMPARE(a.Values.size(), b.Values.size());
        for (std::size_t i = 0; i < b.Values.size(); ++i) {
            QCOMPARE(a.Values[i], b.Values[i]);
            // Plain bars have no start values in the expected data, and reading them from the
            // chart's side would go past the end of an empty list.
            if (!b.StartValues.empty())
                QCOMPARE(a.StartValues[i], b.StartValues[i]);
        }
    }
}

// Brings a rectangle into the order in which the canvas records it. A scroll position moves it up:
// 10, 20, 30, 40 with dy 7 becomes 10, 13, 30, 33.
std::vector<int> Args(const tPixelRect &r, int dy = 0) {
    return {r.Left, r.Top - dy, r.Right, r.Bottom - dy};
}

} // namespace

// Own drawings are checked twice over: the window paints on a recording canvas, and the test
// computes the same layout from the results with the canvas's letter sizes. Qt charts are read
// back and compared with the chart data built for the same run.
class tResultWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // ---- Table

    void tableListsWhatTheResultsBuildForEachContents_data() {
        QTest::addColumn<int>("contents");
        QTest::newRow("node summary") << static_cast<int>(tTableContents::NodeSummary);
        QTest::newRow("by node") << static_cast<int>(tTableContents::ResourcesByNode);
        QTest::newRow("by resource") << static_cast<int>(tTableContents::ResourcesByResource);
    }
    void tableListsWhatTheResultsBuildForEachContents() {
        QFETCH(int, contents);
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        r.Options.Table = static_cast<tTableContents>(contents);
        tTablForm w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(600, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const tTableView expected = BuildTable(r.Doc, r.Options.Table);
        QCOMPARE(w.Lines(), expected.Lines);
        QCOMPARE(w.windowTitle().toStdString(), expected.Caption);
        tRecordingCanvas canvas;
        // DrawTable returns the height of a line, which the expected positions below are built
        // from. The two zeros are the horizontal and vertical scroll positions.
        const int h = DrawTable(canvas, r.Doc, w.Lines(), 0, 0);
        QCOMPARE(h, tRecordingCanvas::TextHeight);
        const std::vector<tCall> texts = canvas.Of(tOp::TextOut);
        // The recording canvas has letters of one width, and in that case a line is written with
        // one call. There are therefore as many texts as lines, the empty ones included.
        QCOMPARE(texts.size(), expected.Lines.size());
        for (std::size_t k = 0; k < texts.size(); ++k) {
            QCOMPARE(texts[k].Text, expected.Lines[k]);
            QCOMPARE(texts[k].Args, (std::vector<int>{0, static_cast<int>(k) * h}));
        }
        // The table font of the model, and scrolled lines move up and left.
        QCOMPARE(canvas.Of(tOp::SetFont).front().Text, r.Doc.TableFont.FaceName);
        canvas.Clear();
        DrawTable(canvas, r.Doc, w.Lines(), 5, 2 * h);
        // Scrolled right by 5 and down by two lines, the third line, index 2, stands at the very
        // top: 0 - 5 across and 2h - 2h down.
        QCOMPARE(canvas.Of(tOp::TextOut)[2].Args, (std::vector<int>{-5, 0}));
    }

    void tableColumnsLineUpInAProportionalFont() {
        // A canvas whose letters differ in width, as Arial's do: "i" and "." are narrow, "M" and
        // "W" wide. Every character of a column ends up centred on the same x in every line.
        struct tProportional : tRecordingCanvas {
            // Overrides the measuring only, so every drawing call is still recorded by the base
            // class.
            tTextSize TextExtent(std::string_view text) override {
                int w = 0;
                for (char ch : text)
                    w += ch == 'i' || ch == '.' || ch == 'l' ? 2 : ch == 'M' || ch == 'W' ? 10 : 6;
                return {w, TextHeight};
            }
        };
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        const tTableView view = BuildTable(r.Doc, tTableContents::NodeSummary);
        tProportional canvas;
        // The cell is as wide as the widest character used. With these widths that is 10, and the
        // columns below are computed back from it.
        const int cell = MeasureTableGrid(canvas, view.Lines).Cell;
        QCOMPARE(cell, 10); // the Node Summary's lines hold an "M"
        // Emptied so that only the calls made by DrawTable are counted.
        canvas.Clear();
        const int h = DrawTable(canvas, r.Doc, view.Lines, 0, 0);
        std::map<int, std::set<int>> centresByColumn;
        std::map<int, std::string> lineText;
        std::size_t drawn = 0;
        for (const tCall &call : canvas.Of(tOp::TextOut)) {
            QCOMPARE(call.Text.size(), std::size_t(1));
            // Line and column are recovered from the position. In cells of 10 an "i" of width 2 in
            // column 3 starts at 30 + 4 = 34, and 34 / 10 is 3 again: centring moves a character
            // within its cell but not out of it.
            const int line = call.Args[1] / h;
            const int w = canvas.TextExtent(call.Text).Width;
            const std::string &text = view.Lines[static_cast<std::size_t>(line)];
            // The character drawn is the line's character at the column of its cell.
            const int column = call.Args[0] / cell;
            QCOMPARE(text[static_cast<std::size_t>(column)], call.Text[0]);
            // Twice the centre, to stay with whole numbers. In column 3 an "i" gives 2 * 34 + 2
            // and an "M" gives 2 * 30 + 10, both 70. A set that ends up with two values means a
            // column that does not line up.
            centresByColumn[column].insert(2 * call.Args[0] + w);
            ++drawn;
        }
        // Blanks are not drawn, so the number of calls must equal the number of other characters.
        // This catches characters left out, which the checks inside the loop could not notice.
        std::size_t inked = 0;
        for (const std::string &line : view.Lines)
            inked += static_cast<std::size_t>(
                std::count_if(line.begin(), line.end(), [](char ch) { return ch != ' '; }));
        QCOMPARE(drawn, inked);
        for (const auto &[column, centres] : centresByColumn)
            QVERIFY2(centres.size() == 1, qPrintable(QString("column %1").arg(column)));
        // In a fixed-pitch font each line is one text, as before.
        tRecordingCanvas fixed;
        // The same lines on the plain canvas show that the choice between one call per line and
        // one per character depends on the measured widths, not on the text.
        DrawTable(fixed, r.Doc, view.Lines, 0, 0);
        QCOMPARE(fixed.Of(tOp::TextOut).size(), view.Lines.size());
    }

    void tableBuildsItsLinesWhenTheDataChangeNotWhenItPaints() {
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        tTablForm w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(600, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const std::vector<std::string> before = w.Lines();
        QCOMPARE(before, BuildTable(r.Doc, r.Options.Table).Lines);
        // The data change under the window: another listing is chosen.
        r.Options.Table = tTableContents::ResourcesByResource;
        const std::vector<std::string> after = BuildTable(r.Doc, r.Options.Table).Lines;
        // Makes sure that the two listings differ. Otherwise the checks for old and new lines
        // below would pass whatever the window did.
        QVERIFY(after != before);
        // Paints and scrolls only draw the lines built last.
        w.viewport()->repaint();
        w.verticalScrollBar()->setValue(w.verticalScrollBar()->maximum());
        w.viewport()->repaint();
        QCOMPARE(w.Lines(), before);
        // The owner's refresh builds them again, and the scroll range follows the new lines.
        w.Refresh();
        QCOMPARE(w.Lines(), after);
        // At 600 wide the lines fit and there is nothing to scroll. The resize to 60 must bring up
        // a range without another refresh.
        QCOMPARE(w.horizontalScrollBar()->maximum(), 0);
        w.resize(60, 60);
        QVERIFY(w.horizontalScrollBar()->maximum() > 0);
    }

    void tableDoubleClickEditsTheBlockOfItsLineAndBeepsElsewhere() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        tTablForm w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(600, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        std::vector<tBlock *> edited;
        w.EditBlock = [&](tBlock &b) { edited.push_back(&b); };
        const int h = w.LineHeight();
        w.DoubleClickAt(QPoint(10, 2 * h + 1)); // the first block line
        w.DoubleClickAt(QPoint(10, 3 * h + 1));
        QCOMPARE(edited.size(), std::size_t(2));
        QCOMPARE(edited[0], w.NodeList()[0]);
        QCOMPARE(edited[1], w.NodeList()[1]);
        w.DoubleClickAt(QPoint(10, 1)); // the header
        w.DoubleClickAt(QPoint(10, h + 1));
        const int below = static_cast<int>(w.NodeList().size() + 2) * h + 1;
        w.DoubleClickAt(QPoint(10, below));
        QCOMPARE(r.Sink.Beeps, 3);
        QCOMPARE(edited.size(), std::size_t(2));
        // Through the mouse, as a user does it.
        QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, QPoint(10, 2 * h + 1));
        QCOMPARE(edited.size(), std::size_t(3));
        // The other listings are not for editing: nothing happens, not even a beep.
        r.Options.Table = tTableContents::ResourcesByNode;
        // The option is changed without a refresh, so the window must look at the current listing
        // when it is clicked. The block list built for the Node Summary may still be there and
        // must not be used.
        w.DoubleClickAt(QPoint(10, 2 * h + 1));
        QCOMPARE(edited.size(), std::size_t(3));
        QCOMPARE(r.Sink.Beeps, 3);
    }

    void tableActivationClearsTheGraphSelection() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        r.Doc.Selected = 2;
        tTablForm w(r.Doc, r.Options, r.Scheme, r.Sink);
        // Calls what the activation of the window triggers. A selected index of -1 stands for no
        // selection.
        w.Activated();
        QCOMPARE(r.Doc.Selected, -1);
    }

    void tableOptionsChooseTheListing() {
        tResultOptions options;
        TTableOptions dialog(options);
        QCOMPARE(dialog.windowTitle(), QString("Table"));
        QVERIFY(dialog.findChild<QGroupBox *>("Contents"));
        QCOMPARE(dialog.NodeSummary->text(), QString("Node Summary"));
        QCOMPARE(dialog.ResourceSummary->text(), QString("Resource use grouped by node"));
        QCOMPARE(dialog.ResourceNode->text(), QString("Resource use grouped by resource"));
        QVERIFY(dialog.NodeSummary->isChecked());
        // A radio button alone changes only the dialog. The option is written by accept, so the
        // check on the option comes after it.
        dialog.ResourceNode->setChecked(true);
        dialog.accept();
        QCOMPARE(options.Table, tTableContents::ResourcesByResource);
        // The dialog opens on the choice made; closing it without OK keeps the old one.
        TTableOptions again(options);
        QVERIFY(again.ResourceNode->isChecked());
        again.ResourceSummary->setChecked(true);
        again.reject();
        QCOMPARE(options.Table, tTableContents::ResourcesByResource);
    }

    // ---- Summary

    void summaryDrawsTheBarsTheResultsLayOut_data() {
        QTest::addColumn<int>("time");
        QTest::addColumn<bool>("inner");
        QTest::addColumn<bool>("mean");
        QTest::newRow("age") << 0 << true << true;
        QTest::newRow("node, no marker") << 1 << true << false;
        QTest::newRow("clock, no inner bar") << 2 << false << true;
        // The Gantt display keeps both extra bars switched on, yet shows the mean marker in
        // another form, which the test treats separately.
        QTest::newRow("gantt") << 3 << true << true;
    }
    void summaryDrawsTheBarsTheResultsLayOut() {
        QFETCH(int, time);
        QFETCH(bool, inner);
        QFETCH(bool, mean);
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        r.Options.Summary.Time = static_cast<tTimeDisplay>(time);
        r.Options.Summary.ShowInner = inner;
        r.Options.Summary.ShowMean = mean;
        TSummaryWindow w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(500, 300);
        tRecordingCanvas canvas;
        // Draws without a visible window. The 0 is the scroll position, and the call itself builds
        // the chart and the layout that are looked at afterwards.
        w.DrawOn(canvas, 0, false);
        QVERIFY(w.HasData());

        const tGanttChart chart = BuildGanttChart(r.Doc, r.Options.Summary);
        QVERIFY(!chart.Bars.empty());
        // These must be the sizes the window measures on this canvas, or the two layouts differ.
        // The width is that of the viewport and not of the window, eight characters are reserved
        // for a number, and a name counts 6 per letter: "Till 1" would need 36.
        tSummaryMetrics m;
        m.ClientWidth = w.viewport()->width();
        m.RowHeight = tRecordingCanvas::TextHeight;
        m.NumberWidth = 8 * tRecordingCanvas::CharWidth;
        m.LongestNameWidth = static_cast<int>(chart.LongestName.size()) * 6;
        const tSummaryLayout l = LayoutSummary(chart, m);
        QCOMPARE(w.Drawing().Layout.DrawingHeight, l.DrawingHeight);

        // Rectangles: per bar the outer bar in "Summary", then the inner bar if shown.
        const std::vector<tCall> rects = canvas.Of(tOp::Rectangle);
        QCOMPARE(rects.size(), chart.Bars.size() * (inner ? 2 : 1));
        const std::uint32_t summaryBrush = ColourOfIndex(r.Scheme[apSummary].BrushColour);
        // Runs through the flat list of rectangles. With inner bars the pair of bar i stands at 2i
        // and 2i + 1, so the outer bar must be drawn before the inner one; the other order would
        // cover it.
        std::size_t k = 0;
        for (std::size_t i = 0; i < chart.Bars.size(); ++i) {
            QCOMPARE(rects[k].Args, Args(l.Bars[i].Outer));
            QCOMPARE(rects[k].Brush, summaryBrush);
            ++k;
            if (inner)
                QCOMPARE(rects[k++].Args, Args(l.Bars[i].Inner));
        }
        // A Gantt chart marks the earliest completion with a vertical line, so no circle may be
        // drawn even though the marker option is on.
        const bool gantt = time == 3;
        QCOMPARE(canvas.Count(tOp::Ellipse),
                 static_cast<int>(mean && !gantt ? chart.Bars.size() : 0));
        if (mean && !gantt)
            QCOMPARE(canvas.Of(tOp::Ellipse)[0].Args, Args(l.Bars[0].Marker));
        // Texts: the title, the five scale labels, the caption and the block names.
        const tCall title = canvas.TextCall(chart.Title);
        QCOMPARE(title.Args, (std::vector<int>{l.TitleText.X, l.TitleText.Y}));
        // Bit 1 of the style is bold. It is masked out so that other style bits do not matter.
        QCOMPARE(title.Font.Style & 1, 1);
        // A text that was not drawn is looked for by its empty argument list. Only the presence of
        // the scale labels is checked here, not their places.
        for (const std::string &label : ScaleLabels(chart.Largest))
            QVERIFY(!canvas.TextCall(label).Args.empty());
        QCOMPARE(canvas.TextCall(TimeAxisCaption(r.Doc)).Args,
                 (std::vector<int>{l.TimeCaptionText.X, l.TimeCaptionText.Y}));
        for (std::size_t i = 0; i < chart.Bars.size(); ++i)
            QCOMPARE(canvas.TextCall(chart.Bars[i].Name).Args,
                     (std::vector<int>{10, l.Bars[i].NameText.Y}));

        // Scrolled, every y moves up by the scroll position.
        canvas.Clear();
        w.DrawOn(canvas, 7, false);
        // Compared with the layout of the unscrolled drawing: scrolling shifts the output and
        // leaves the layout alone.
        QCOMPARE(canvas.Of(tOp::Rectangle)[0].Args, Args(l.Bars[0].Outer, 7));
    }

    void summaryOrdersItsBarsAsTheOptionSays() {
        tExampleRun r;
        QVERIFY(r.Open("paperwork.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        TSummaryWindow w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(500, 300);
        std::vector<std::vector<std::string>> orders;
        for (tBarOrder order :
             {tBarOrder::TimeLine, tBarOrder::Lowest, tBarOrder::Mean, tBarOrder::Highest}) {
            r.Options.Summary.Order = order;
            tRecordingCanvas canvas;
            // Drawing takes up the changed option by itself, and the chart kept in the window is
            // the one just drawn. No refresh is needed between the orders.
            w.DrawOn(canvas, 0, false);
            std::vector<std::string> names;
            for (const tDuration &bar : w.Drawing().Chart.Bars) {
                // Each name at x 10, one row below the other.
                QCOMPARE(canvas.TextCall(bar.Name).Args[0], 10);
                names.push_back(bar.Name);
            }
            orders.push_back(names);
            // The value by which neighbours are compared. The result type is spelled out because
            // the branches return different numeric types. Every bar must have a histogram here,
            // which holds after a finished run.
            const auto key = [&](const tDuration &b) -> long double {
                if (order == tBarOrder::Lowest)
                    return b.Histogram->Min;
                return order == tBarOrder::Mean ? b.Histogram->MeanOf()
                                                : static_cast<long double>(b.Histogram->Max);
            };
            // The time line order has no numeric key and is compared with the block list further
            // down. For the others neighbours may be equal, hence "not greater".
            if (order != tBarOrder::TimeLine)
                for (std::size_t i = 1; i < w.Drawing().Chart.Bars.size(); ++i)
                    QVERIFY(key(w.Drawing().Chart.Bars[i - 1]) <= key(w.Drawing().Chart.Bars[i]));
        }
        // TimeLine order: left to right on the graph, as the Table lists the blocks.
        std::vector<std::string> leftToRight;
        // The block list also holds nodes that are not processes and processes kept out of the
        // chart. Both are left out, as the Summary shows no bar for them.
        for (const tBlock *b : FillNodeList(r.Doc))
            if (b->Node().Kind == tNodeKind::Process && b->Node().InChart)
                leftToRight.push_back(b->Name);
        QCOMPARE(orders[0], leftToRight);
        // Shows that the model tells the orders apart. If every order gave the same names, the
        // comparisons above would prove nothing.
        QVERIFY(orders[0] != orders[3]);
    }

    void summarySaysThereIsNoDataYetBeforeARun() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        TSummaryWindow w(r.Doc, r.Options, r.Scheme, r.Sink);
        tRecordingCanvas canvas;
        // Drawing is what finds out that there is no data, so it comes before the check. The
        // message must be the only text: no title, scale or caption around it.
        w.DrawOn(canvas, 0, false);
        QVERIFY(!w.HasData());
        QCOMPARE(canvas.Texts(), (std::vector<std::string>{NoDataYet}));
        QCOMPARE(canvas.TextCall(NoDataYet).Args, (std::vector<int>{10, 10}));
        tPictureSpec picture;
        // Copying and saving ask for the picture, so refusing it here is what keeps them from
        // producing an empty one.
        QVERIFY(!w.Picture(picture));
    }

    void summaryPresentationGraphicsShowsTheSameDataAsFloatingBars_data() {
        QTest::addColumn<bool>("inner");
        QTest::addColumn<bool>("mean");
        QTest::addColumn<int>("series");
        QTest::newRow("all three") << true << true << 3;
        QTest::newRow("no mean") << true << false << 2;
        QTest::newRow("All alone") << false << false << 1;
    }
    void summaryPresentationGraphicsShowsTheSameDataAsFloatingBars() {
        QFETCH(bool, inner);
        QFETCH(bool, mean);
        QFETCH(int, series);
        tExampleRun r;
        QVERIFY(r.Open("call_centre.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        r.Options.Summary.ShowInner = inner;
        r.Options.Summary.ShowMean = mean;
        r.Options.PresentationGraphics = true;
        TSummaryWindow w(r.Doc, r.Options, r.Scheme, r.Sink);
        w.resize(500, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Refresh();
        QCoreApplication::processEvents();
        QVERIFY(w.ChartView()->isVisible());
        // The chart covers the whole viewport, which hides the own drawing and its scrolled
        // content behind it.
        QCOMPARE(w.ChartView()->geometry(), w.viewport()->rect());
        // Built from the same options as the window's chart. Every option left off removes one
        // series, down to "All", which stays and comes last.
        const tChartData expected =
            SummaryChart(BuildGanttChart(r.Doc, r.Options.Summary), r.Options.Summary);
        QCOMPARE(static_cast<int>(expected.Series.size()), series);
        QCOMPARE(expected.Series.back().Label, std::string("All"));
        QCOMPARE(w.ChartView()->chart()->title().toStdString(), expected.Title);
        CompareSeries(ChartContents(*w.ChartView()->chart()), expected);
        // A single series needs no legend here, whereas the Charts window shows one in that case
        // too.
        QCOMPARE(w.ChartView()->chart()->legend()->isVisible(), series > 1);
        // Off again: the own drawing is back.
        r.Options.PresentationGraphics = false;
        w.Refresh();
        QCoreApplication::processEvents();
        QVERIFY(!w.ChartView()->isVisible());
    }

    void summaryPresentationListsTheBarsInTheOrderOfTheOwnDrawing() {
        tExampleRun r;
        QVERIFY(RunPresented(r, "paperwork.FVG"));
        TSummaryWindow w(r.Doc, r.Options, r.Scheme, r.Sink);
        ShowPresented(w, QSize(600, 400));
        const tGanttChart gantt = BuildGanttChart(r.Doc, r.Options.Summary);
        // With fewer than three bars a wrong order would have a fair chance of looking right.
        QVERIFY(gantt.Bars.size() >= 3);
        QChart &chart = *w.ChartView()->chart();
        QBarCategoryAxis *rows = nullptr;
        for (QAbstractAxis *axis : chart.axes())
            if (auto *c = qobject_cast<QBarCategoryAxis *>(axis))
                rows = c;
        QVERIFY(rows);
        // On screen, top to bottom: the category axis counts from the bottom unless reversed.
        QStringList topDown = rows->categories();
        if (!rows->isReverse())
            std::reverse(topDown.begin(), topDown.end());
        QStringList drawn;
        for (const auto &bar : gantt.Bars)
            drawn << QString::fromStdString(bar.Name);
        QCOMPARE(topDown, drawn);
        // On screen: the mean marker of the first bar stands above that of the last one.
        auto *marks = qobject_cast<QScatterSeries *>(chart.series().back());
        QVERIFY(marks);
        // The markers carry no names, so the one belonging to a bar is found by the mean nearest
        // to that of the bar. Screen coordinates grow downwards: the smaller y is the higher
        // marker, which the comparison below uses.
        const auto screenY = [&](const tDuration &bar) {
            const double mean = static_cast<double>(bar.Histogram->MeanOf());
            QPointF nearest = marks->points().front();
            for (const QPointF &p : marks->points())
                if (std::abs(p.x() - mean) < std::abs(nearest.x() - mean))
                    nearest = p;
            return chart.mapToPosition(nearest, marks).y();
        };
        QVERIFY(screenY(gantt.Bars.front()) < screenY(gantt.Bars.back()));
    }

    void summaryOptionsRenameTheCheckBoxesInGanttModeAndWriteOnOk() {
        tResultOptions options;
        TSumOpt d(options);
        QCOMPARE(d.windowTitle(), QString("Summary Options"));
        QVERIFY(d.AgeAtExit->isChecked());
        QVERIFY(d.Lowest->isChecked());
        QVERIFY(d.ShowInner->isChecked() && d.ShowMean->isChecked());
        QCOMPARE(d.ShowInner->text(), QString("Show 50% bar"));
        QCOMPARE(d.ShowMean->text(), QString("Show Mean"));
        QCOMPARE(d.ClassicGantt->text(), QString("\"Gantt\" chart"));
        QCOMPARE(d.TimeWaiting->toolTip(),
                 QString("Time transaction spent in this node, counting waiting in line (clock - "
                         "time queue was entered)"));
        // The texts change as soon as the choice is made, before OK. The two boxes stay the same
        // controls with the same options behind them; only their meaning in this display differs.
        d.ClassicGantt->setChecked(true);
        QCOMPARE(d.ShowInner->text(), QString("Expected"));
        QCOMPARE(d.ShowMean->text(), QString("Earliest"));
        QCOMPARE(d.ShowMean->toolTip(),
                 QString("Place a vertical line at the earliest task completion found"));
        d.ClockAtExit->setChecked(true);
        QCOMPARE(d.ShowInner->text(), QString("Show 50% bar"));
        QCOMPARE(d.ShowMean->statusTip(), QString("Place a small circle on the arithmetic mean"));
        d.Highest->setChecked(true);
        d.ShowMean->setChecked(false);
        d.accept();
        QCOMPARE(options.Summary.Time, tTimeDisplay::ClockAtExit);
        QCOMPARE(options.Summary.Order, tBarOrder::Highest);
        QVERIFY(options.Summary.ShowInner);
        QVERIFY(!options.Summary.ShowMean);
        // A second dialog on the same options. It starts from what the first one wrote and must
        // write the two new choices over it.
        TSumOpt gantt(options);
        gantt.ClassicGantt->setChecked(true);
        gantt.TimeLine->setChecked(true);
        gantt.accept();
        QCOMPARE(options.Summary.Time, tTimeDisplay::Gantt);
        QCOMPARE(options.Summary.Order, tBarOrder::TimeLine);
        // Opened with the Gantt display already chosen, where no click has happened: the names
        // must be set while the dialog is built and not only when the choice changes.
        TSumOpt reopened(options);
        QCOMPARE(reopened.ShowInner->text(), QString("Expected"));
    }

    // ---- Statistics

    void statisticsDrawsTheHistogramAndEachOption() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        const tBlock *till = r.Block("Till 1");
        QVERIFY(till);
        TStatistics w(r.Doc, *till, r.Options.Statistics, r.Scheme, r.Sink);
        w.resize(520, 380);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const tStatisticsView view = BuildStatistics(r.Doc, *till);
        QVERIFY(view.HasData);
        QCOMPARE(w.windowTitle(), QString("Till 1 - Time in process"));
        QCOMPARE(w.Menu->actions().size(), 2);
        QCOMPARE(w.ShowHistogram->text(), QString("Show Histogram"));
        QVERIFY(w.ShowHistogram->isChecked() && !w.ShowMean->isChecked());

        tRecordingCanvas canvas;
        w.DrawOn(canvas, false);
        // Must match what the window measures on the recording canvas. The fourth value is the
        // width of "Count ", six characters of 6 each, or 36. The size is that of the client area,
        // since the menu takes part of the dialog.
        tStatisticsMetrics m{w.Client()->width(), w.Client()->height(), 13,
                             6 * static_cast<int>(std::string("Count ").size()), 24};
        const tStatisticsLayout l = LayoutStatistics(view, m);
        const std::vector<tCall> bars = canvas.Of(tOp::Rectangle);
        QCOMPARE(bars.size(), l.Bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i)
            QCOMPARE(bars[i].Args, Args(l.Bars[i]));
        QCOMPARE(bars[0].Brush, ColourOfIndex(r.Scheme[apHistogram].BrushColour));
        for (const std::string &line : view.Lines)
            QVERIFY(!canvas.TextCall(line).Args.empty());
        // Polylines belong to the running total and circles to the mean. Neither option is on at
        // the start, so neither may appear.
        QCOMPARE(canvas.Count(tOp::Polyline), 0);
        QCOMPARE(canvas.Count(tOp::Ellipse), 0);

        // Each option item toggles its part of the drawing.
        w.ShowHistogram->trigger();
        w.ShowMean->trigger();
        w.ShowMedian->trigger();
        w.ShowFiftyPercent->trigger();
        w.ShowRunningTotal->trigger();
        // The actions write to the options at once, there being no OK to confirm them. The options
        // are shared, so another statistics window would open with the same choice.
        QVERIFY(!r.Options.Statistics.Histogram && r.Options.Statistics.RunningTotal);
        canvas.Clear();
        w.DrawOn(canvas, false);
        const std::vector<tCall> rects = canvas.Of(tOp::Rectangle);
        // With the histogram off the fifty percent bar is the one rectangle left. The layout
        // computed earlier still applies, because switching parts on or off does not move the
        // others.
        QCOMPARE(rects.size(), std::size_t(1));
        QCOMPARE(rects[0].Args, Args(l.FiftyPercent));
        QCOMPARE(rects[0].Brush, ColourOfIndex(r.Scheme[apFiftyPercentBar].BrushColour));
        QCOMPARE(canvas.Of(tOp::Ellipse)[0].Args, Args(l.MeanCircle));
        const tCall total = canvas.Of(tOp::Polyline)[0];
        QCOMPARE(total.Points.size(), l.RunningTotal.size());
        QCOMPARE(total.Points.back().Y, l.Top); // all samples binned: the line ends at the top
        // The median is one line among others such as the axes, so it is picked out by its end
        // points: straight up from the baseline to the top at its own x.
        bool medianDotted = false;
        for (const tCall &c : canvas.Of(tOp::Line))
            if (c.Args == std::vector<int>{l.MedianX, l.Baseline, l.MedianX, l.Top})
                medianDotted = c.PenStyle == tPenStyle::Dotted;
        QVERIFY(medianDotted);
        // The dotted pen must be put back after the median. Left as it is, it would also be used
        // for whatever is drawn next.
        QCOMPARE(canvas.PenStyle(), tPenStyle::Solid);
    }

    void statisticsOfABlockWithoutSamplesSaysSo() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        tBlock *till = r.Block("Till 1");
        tResultWindows windows(r.Doc, r.Run, r.Sink, r.Scheme);
        bool shown = false;
        // Records which dialog was requested and returns without executing it, so the test does
        // not wait for a user.
        windows.ShowModal = [&](QDialog &d) {
            shown = qobject_cast<TStatistics *>(&d) != nullptr;
            return 0;
        };
        windows.ShowStatistics(*till);
        // The dialog is requested even though there is nothing in it; the warning comes in
        // addition and does not replace it.
        QVERIFY(shown);
        QCOMPARE(r.Sink.Texts(), (std::vector<std::string>{"There is no data here"}));
        QCOMPARE(r.Sink.Entries[0].Caption, std::string("Warning"));
        QCOMPARE(r.Sink.Entries[0].Icon, tIcon::Error);
        TStatistics w(r.Doc, *till, r.Options.Statistics, r.Scheme, r.Sink);
        tRecordingCanvas canvas;
        w.DrawOn(canvas, false);
        // No frame, axis or text is drawn without samples. The warning given on opening is the
        // sole explanation.
        QCOMPARE(static_cast<int>(canvas.Drawn().size()), 0);
    }

    // ---- Resource Use

    void resourceUseDrawsOneChartPerResource() {
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        TResourceDisplay w(r.Doc, r.Options, r.Scheme, r.Sink);
        tRecordingCanvas canvas;
        w.DrawOn(canvas, 0, 0, false);
        const tResourceUseView view = BuildResourceUse(r.Doc);
        QVERIFY(!view.Empty);
        // The canvas's line height and letter widths, followed by the width of the title at 6 per
        // character. The layout has to get the same values as the window's, or every position
        // below is shifted.
        tResourceUseMetrics m{13, 6, 6, 6 * static_cast<int>(std::string(ResourceUseTitle).size())};
        const tResourceUseLayout l = LayoutResourceUse(r.Doc, view, m);
        QCOMPARE(w.Drawing().Layout.DrawingHeight, l.DrawingHeight);
        QCOMPARE(w.Drawing().Layout.DrawingWidth, l.DrawingWidth);
        const std::vector<tCall> rects = canvas.Of(tOp::Rectangle);
        std::size_t k = 0;
        int nonEmpty = 0;
        // The rectangles come chart after chart and, within a chart, bar after bar. One running
        // index therefore walks through both levels, and at the end it must have used up the list.
        for (const tResourceChartGeometry &g : l.Charts)
            for (const tPixelRect &bar : g.Bars) {
                QCOMPARE(rects[k].Args, Args(bar));
                QCOMPARE(rects[k].Brush, ColourOfIndex(r.Scheme[apHistogram].BrushColour));
                // A bar of no height is still drawn and counted above. Bars with some height are
                // counted apart, since a drawing of flat bars alone would match its layout too.
                nonEmpty += bar.Top != bar.Bottom;
                ++k;
            }
        QCOMPARE(k, rects.size());
        QVERIFY(nonEmpty > 0); // the run used the resources
        QCOMPARE(canvas.TextCall(ResourceUseTitle).Args,
                 (std::vector<int>{l.TitleText.X, l.TitleText.Y}));
        for (const tResourceUseRow &row : view.Rows)
            QVERIFY(!canvas.TextCall(row.Name).Args.empty());
        for (const char *label : {"0", "50", "100"})
            QVERIFY(!canvas.TextCall(label).Args.empty());
    }

    void resourceUseWithoutResourcesSaysSoAlsoInPresentationGraphics() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        QCOMPARE(r.Doc.Pool.Count(), 0);
        r.Options.PresentationGraphics = true;
        TResourceDisplay w(r.Doc, r.Options, r.Scheme, r.Sink);
        // The option alone does not decide whether the chart is shown. With an empty pool the
        // window stays with its own drawing, where the message can be written.
        QVERIFY(!w.ChartShown());
        tRecordingCanvas canvas;
        w.DrawOn(canvas, 0, 0, false);
        QCOMPARE(canvas.Texts(), (std::vector<std::string>{NoResources}));
        tPictureSpec picture;
        QVERIFY(!w.Picture(picture));
    }

    void resourceUsePresentationGraphicsChartsEveryResource() {
        tExampleRun r;
        QVERIFY(RunPresented(r, "workshop.FVG"));
        TResourceDisplay w(r.Doc, r.Options, r.Scheme, r.Sink);
        ShowPresented(w, QSize(500, 300));
        QVERIFY(w.ChartView()->isVisible());
        const tChartData expected = ResourceUseChart(BuildResourceUse(r.Doc));
        // The title, with what the points are below it (their axis has no labels to read).
        QVERIFY(w.ChartView()->chart()->title().startsWith("Resource Use<br>"));
        CompareSeries(ChartContents(*w.ChartView()->chart()), expected);
        auto *axis = qobject_cast<QValueAxis *>(w.ChartView()->chart()->axes(Qt::Vertical)[0]);
        QVERIFY(axis);
        QCOMPARE(axis->titleText(), QString("Percent Used"));
    }

    void resourceUseListShowsTheBlocksNeedsAndCopiesThem() {
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        for (int i = 0; i < r.Doc.Count(); ++i) {
            auto *b = dynamic_cast<tBlock *>(r.Doc.At(i));
            // Blocks that are not processes and processes without needs have no list to show. For
            // a null pointer the test ends at its first part, so the node is not touched.
            if (!b || b->Node().Kind != tNodeKind::Process || b->Node().Needs.Count() == 0)
                continue;
            TResourceUse d(r.Doc, *b, r.Sink);
            const tListing expected = BuildResourceUseList(r.Doc, *b);
            QCOMPARE(d.windowTitle(), QString("Resource Use"));
            QCOMPARE(fv::test::Lines(d.List).size(), static_cast<int>(expected.Lines.size()));
            // The number of rows was compared just before, so each index is valid in the list
            // widget as well.
            for (std::size_t k = 0; k < expected.Lines.size(); ++k)
                QCOMPARE(d.List->item(static_cast<int>(k))->text().toStdString(),
                         expected.Lines[k]);
            QVERIFY(d.ToClipboard->isEnabled());
            // The size must include the line ends and the terminating zero that the text copy
            // accounts for, not just the characters seen in the list.
            QCOMPARE(d.TextSize(), ListTextSize(expected.Lines));
        }
    }

    void partsOnHandListsTheAssemblyPoint() {
        tExampleRun r;
        QVERIFY(r.Open("assembly_line.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        const tBlock *final = nullptr;
        // Runs to the end of the document, so with several assembly points the last one is taken.
        for (int i = 0; i < r.Doc.Count(); ++i)
            if (auto *b = dynamic_cast<tBlock *>(r.Doc.At(i));
                b && b->Node().Kind == tNodeKind::AssemblePoint)
                final = b;
        QVERIFY(final);
        // The cast is unchecked. It is allowed because the loop above accepted the block by the
        // kind of its node.
        const auto &point = static_cast<const tAssemblePoint &>(final->Node());
        TPartsOnHand d(point, r.Sink);
        QCOMPARE(d.windowTitle(), QString("Parts on Hand"));
        const tListing expected = BuildPartsOnHand(point);
        QCOMPARE(fv::test::Lines(d.List).size(), static_cast<int>(expected.Lines.size()));
        // Row 0 counts the completed units, row 1 is this heading, and the parts follow from row
        // 2. That is why the part rows are taken from index 2 on.
        QCOMPARE(d.List->item(1)->text(), QString(" -- Waiting --"));
        QVERIFY(d.List->item(0)->text().endsWith(" Complete and waiting for next node"));
        QCOMPARE(d.List->selectionMode(), QAbstractItemView::NoSelection);
        // Every part with what one car needs of it (the master connection brings the chassis).
        QStringList parts = fv::test::Lines(d.List).mid(2);
        QCOMPARE(parts.size(), static_cast<int>(point.Parts.size()));
        for (int i = 0; i < parts.size(); ++i) {
            // Rows and parts share their order. A negative need marks the master connection and is
            // not shown as a number: with 2 on hand a row ends in ": 2 (4 needed)" for a need of
            // 4, and in ": 2 (master)" for a negative one.
            const tPart &part = point.Parts[static_cast<std::size_t>(i)];
            QCOMPARE(parts[i], QString::fromStdString(part.Name) + ": " +
                                   QString::number(part.OnHand) +
                                   (part.Needed < 0 ? QString(" (master)")
                                                    : QString(" (%1 needed)").arg(part.Needed)));
        }
        QVERIFY(parts.filter(" (4 needed)").size() == 1);
    }

    // ---- Charts

    void chartsShowEachOfTheSixCharts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("activity") << 0 << "Node Activity";
        QTest::newRow("transactions") << 1 << "All Transactions in Process";
        QTest::newRow("queue count") << 2 << "Input Queue Size";
        // Both queue charts carry the same title, so the title cannot tell them apart. The
        // comparison of the series does.
        QTest::newRow("queue time") << 3 << "Input Queue Size";
        QTest::newRow("normal resources") << 4 << "Normal Resources";
        QTest::newRow("consumable resources") << 5 << "Consumable Resources";
    }
    void chartsShowEachOfTheSixCharts() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        // Stops in the middle of a run, where the chart depends on the current clock. The same
        // clock is handed to BuildChart below; another one would give other values.
        QCOMPARE(r.RunIt(1500), tRunOutcome::Paused);
        r.Options.Chart = static_cast<tChartKind>(kind);
        TChartForm w(r.Doc, r.Run, r.Options, r.Sink);
        w.resize(420, 260);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const tChartData expected = BuildChart(r.Doc, r.Options.Chart, r.Run.Ctx.Clock);
        QCOMPARE(w.ChartView()->chart()->title(), title);
        CompareSeries(ChartContents(*w.ChartView()->chart()), expected);
        // Without points on both sides the comparison above would have compared nothing.
        QVERIFY(!expected.Series.front().Values.empty());
        // Axes labelled, and a legend that names the series, also a single one.
        auto *axis = qobject_cast<QValueAxis *>(w.ChartView()->chart()->axes(Qt::Vertical)[0]);
        QCOMPARE(axis->titleText().toStdString(), expected.Axis);
        QVERIFY(w.ChartView()->chart()->legend()->isVisible());
        QCOMPARE(w.ChartView()->chart()->legend()->markers().size(),
                 static_cast<int>(expected.Series.size()));
    }

    void chartLabelsTurnToFitTheirCategories_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("angle");
        // The Charts window of the first start at 1024 x 720, and maximised at 1280 x 900.
        QTest::newRow("first start") << QSize(336, 200) << -90;
        QTest::newRow("maximised") << QSize(1270, 780) << 0;
    }
    void chartLabelsTurnToFitTheirCategories() {
        QFETCH(QSize, size);
        QFETCH(int, angle);
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        TChartForm w(r.Doc, r.Run, r.Options, r.Sink);
        w.resize(size);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QChart &chart = *w.ChartView()->chart();
        auto *labels = qobject_cast<QBarCategoryAxis *>(chart.axes(Qt::Horizontal).front());
        QVERIFY(labels);
        // Polled because the angle depends on the width of the plot, which is known only after the
        // chart has been laid out at its new size.
        QTRY_COMPARE(labels->labelsAngle(), angle);
        // Each label fits the room of its category: the axis shows every one of them.
        const QFontMetrics metrics(labels->labelsFont());
        // The width of the plot is shared equally: 240 pixels for 8 categories leave 30 each. A
        // level label has to fit that with its full width, a turned one merely with the height of
        // its letters.
        const qreal room = chart.plotArea().width() / labels->count();
        for (const QString &name : labels->categories()) {
            const int across = angle == 0 ? metrics.horizontalAdvance(name) : metrics.height();
            QVERIFY2(across < room, qPrintable(name));
        }
        // Made larger, the same chart has room for level labels again.
        if (angle != 0) {
            w.resize(1270, 780);
            // No refill takes place in between, so the window must choose the angle again when its
            // size changes.
            QTRY_COMPARE(labels->labelsAngle(), 0);
        }
    }

    void resourceUseChartInASmallWindowSaysWhatItsPointsAre() {
        tExampleRun r;
        QVERIFY(RunPresented(r, "workshop.FVG"));
        TResourceDisplay w(r.Doc, r.Options, r.Scheme, r.Sink);
        // Narrow enough that a title under the axis would be cut, which is the case the checks
        // below are about.
        ShowPresented(w, QSize(330, 200));
        QChart &chart = *w.ChartView()->chart();
        auto *points = qobject_cast<QBarCategoryAxis *>(chart.axes(Qt::Horizontal).front());
        QVERIFY(points);
        // A point per time block: no labels, and no axis title squeezed to "..." below them;
        // the chart's title carries it.
        QVERIFY(!points->labelsVisible());
        QVERIFY(points->titleText().isEmpty());
        QVERIFY(chart.title().startsWith("Resource Use<br>"));
        QVERIFY(chart.title().contains("Each Block is One Unit on TimeLine"));
        QVERIFY(chart.legend()->isVisible());
    }

    void doubleClickOnAProcessChartOpensTheStatisticsOfThatProcess() {
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        QCOMPARE(r.RunIt(), tRunOutcome::Normal);
        tResultWindows windows(r.Doc, r.Run, r.Sink, r.Scheme);
        std::vector<std::string> shown;
        // Keeps the object name and the title in one string: the first tells the kind of dialog,
        // the second the block it was opened for.
        windows.ShowModal = [&](QDialog &dialog) {
            shown.push_back(dialog.objectName().toStdString() + ":" +
                            dialog.windowTitle().toStdString());
            return 0;
        };
        TChartForm &w = *windows.Charts;
        w.resize(640, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QChart &chart = *w.ChartView()->chart();
        const std::vector<const tBlock *> processes = ChartedProcesses(r.Doc);
        QVERIFY(processes.size() >= 3);
        // The middle of the second group of bars, halfway up the plot.
        const QPointF inChart = chart.mapToPosition(QPointF(1, 0), chart.series().front()) -
                                QPointF(0, chart.plotArea().height() / 2);
        // Goes from chart to scene to view coordinates, since the view reports mouse positions in
        // its own. The point starts at category index 1 and value 0, the foot of the second group,
        // and is moved up by half the plot's height.
        const QPoint at = w.ChartView()->mapFromScene(chart.mapToScene(inChart));
        QCOMPARE(w.ProcessAt(at), processes[1]);
        QTest::mouseDClick(w.ChartView()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(shown.size(), std::size_t(1));
        // Finding the text at position 0 makes this a test of the beginning.
        QVERIFY2(shown[0].rfind("TStatistics:", 0) == 0, shown[0].c_str());
        QVERIFY2(shown[0].find(processes[1]->Name) != std::string::npos, shown[0].c_str());
        // Away from the bars, and on a resource chart, nothing opens.
        QTest::mouseDClick(w.ChartView()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        windows.Options.Chart = tChartKind::NormalResources;
        // The option was changed directly, so the chart has to be filled again. The same point now
        // lies on a resource chart, where no process may be found.
        w.Fill();
        QVERIFY(!w.ProcessAt(at));
        QTest::mouseDClick(w.ChartView()->viewport(), Qt::LeftButton, {}, at);
        // Still one dialog: neither the double click in the corner nor the one on the resource
        // chart has added another.
        QCOMPARE(shown.size(), std::size_t(1));
    }

    void chartOptionsEnableTheResourceChartsByThePool() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG")); // no resources
        tResultOptions &options = r.Options;
        TChartOptions d(r.Doc, options);
        QCOMPARE(d.windowTitle(), QString("Chart Options"));
        QVERIFY(d.ShowProcActivity->isChecked());
        // The pool of this model is empty, so the two resource charts cannot be chosen, while the
        // charts of process data remain open to choice.
        QVERIFY(!d.NormalResource->isEnabled());
        QVERIFY(!d.ConsumableResource->isEnabled());
        QVERIFY(d.ShowTransactions->isEnabled());
        QCOMPARE(d.findChild<QLabel *>("ProcessLabel")->text(), QString("Process data"));
        QCOMPARE(d.findChild<QLabel *>("ResourceLabel")->text(), QString("Resource data"));
        QCOMPARE(d.QueueTime->text(), QString("Queue Length(Estimated Time)"));
        QCOMPARE(help::ChartOptions, 901);
        QVERIFY(d.HelpBtn);
        d.QueueLength->setChecked(true);
        d.accept();
        QCOMPARE(options.Chart, tChartKind::QueueCount);

        // A second run with its own options, kept beside the first one. The dialog further down
        // combines its options with the first model.
        tExampleRun w;
        QVERIFY(w.Open("workshop.FVG")); // normal and consumable resources
        TChartOptions e(w.Doc, w.Options);
        QVERIFY(e.NormalResource->isEnabled());
        QVERIFY(e.ConsumableResource->isEnabled());
        e.ConsumableResource->setChecked(true);
        e.accept();
        QCOMPARE(w.Options.Chart, tChartKind::ConsumableResources);
        // A choice made earlier stays selected in a model where it is disabled.
        TChartOptions f(r.Doc, w.Options);
        QVERIFY(f.ConsumableResource->isChecked());
        QVERIFY(!f.ConsumableResource->isEnabled());
        // Its chart has no points and says why.
        TChartForm charts(r.Doc, r.Run, w.Options, r.Sink);
        // Filling works without the window being shown. The choice is kept although this model has
        // nothing for it, so the chart is empty and its title gives the reason.
        charts.Fill();
        QVERIFY(charts.ChartData().Points.empty());
        QVERIFY2(
            charts.ChartView()->chart()->title().contains("No consumable resources in this model"),
            qPrintable(charts.ChartView()->chart()->title()));
    }

    void optionDialogsHelpButtonsCarryTheirTextOnly() {
        // A desktop whose style puts icons on dialog buttons, as the X11 desktops do.
        struct tIconButtons : QProxyStyle {
            using QProxyStyle::QProxyStyle;
            // Answers the one hint about icons on dialog buttons and passes the rest on, so the
            // buttons look otherwise as they do in the style beneath.
            int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *ret) const override {
                return hint == SH_DialogButtonBox_ButtonsHaveIcons
                           ? 1
                           : QProxyStyle::styleHint(hint, option, widget, ret);
            }
        };
        // Kept before the style is replaced, both to build the proxy on it and to restore it.
        // setStyle takes over the new style, and the proxy takes over the one it wraps, so neither
        // is deleted here.
        const QString styleName = QApplication::style()->name();
        QApplication::setStyle(new tIconButtons(QStyleFactory::create(styleName)));
        // The style applies to the whole application. The guard restores it even when a check
        // fails and leaves the test early, or later tests would run with icons. It is declared
        // before the dialogs, which are therefore gone when it runs.
        const auto restore = qScopeGuard([&] { QApplication::setStyle(styleName); });
        tExampleRun r;
        QVERIFY(r.Open("workshop.FVG"));
        TSumOpt summary(r.Options);
        TChartOptions chart(r.Doc, r.Options);
        TPathParameters path(r.Options);
        for (QPushButton *help : {summary.HelpBtn, chart.HelpBtn, path.HelpBtn}) {
            QVERIFY(help);
            QCOMPARE(help->text(), QString("Help"));
            QCOMPARE(help->objectName(), QString("HelpBtn"));
            QVERIFY2(help->icon().isNull(), qPrintable(help->window()->objectName()));
            // The button must sit in the button box itself: the help role is known to the box, and
            // it decides where the platform places the button.
            auto *row = qobject_cast<QDialogButtonBox *>(help->parentWidget());
            QVERIFY(row);
            QCOMPARE(row->buttonRole(help), QDialogButtonBox::HelpRole);
        }
    }

    // ---- Critical path

    void pathParametersChooseShowingAndTheProcessTime() {
        tResultOptions options;
        TPathParameters d(options);
        QCOMPARE(d.windowTitle(), QString("Critical Path"));
        QCOMPARE(d.ShowCritical->text(), QString("Show Critical Path"));
        // Showing the path is off at first, and the time to be used is chosen apart from it. Both
        // are written together by accept.
        QVERIFY(!d.ShowCritical->isChecked());
        QCOMPARE(d.RadioGroup1->title(), QString("Process Time"));
        QCOMPARE(d.RadioGroup1->toolTip(), QString("Which time to use in computing path length"));
        QVERIFY(d.Normal->isChecked());
        QCOMPARE(d.Fast->text(), QString("Fast (Mean - Variance)"));
        QCOMPARE(d.Slow->text(), QString("Slow (Mean + Variance)"));
        QCOMPARE(help::CriticalPath, 501);
        d.ShowCritical->setChecked(true);
        d.Slow->setChecked(true);
        d.accept();
        QVERIFY(options.Path.Show);
        QCOMPARE(options.Path.Time, tPathTime::Slow);
        // Opened again on the same options, the dialog must start from what was accepted and not
        // from its defaults.
        TPathParameters again(options);
        QVERIFY(again.Slow->isChecked() && again.ShowCritical->isChecked());
    }

    // ---- Live during a run

    void aPausedRunsSummaryAndChartsChangeBetweenTwoRefreshes() {
        tExampleRun r;
        QVERIFY(r.Open("shop.FVG"));
        TSummaryWindow summary(r.Doc, r.Options, r.Scheme, r.Sink);
        // The Summary is not shown in this test. It is drawn on a canvas by direct calls, so no
        // paint event can bring it up to date behind the test's back.
        summary.resize(500, 300);
        r.Options.Chart = tChartKind::Activity;
        TChartForm charts(r.Doc, r.Run, r.Options, r.Sink);
        charts.resize(420, 260);
        charts.show();
        QVERIFY(QTest::qWaitForWindowExposed(&charts));

        // The run pauses and can be continued. Both windows read the same document and run
        // throughout; they are not built again for the second look.
        QCOMPARE(r.RunIt(600), tRunOutcome::Paused);
        tRecordingCanvas first;
        summary.DrawOn(first, 0, false);
        QVERIFY(summary.HasData());
        // The chart does not follow the engine by itself here. It is refreshed, and the events are
        // handled, before its contents are read back.
        charts.Refresh();
        QCoreApplication::processEvents();
        const tChartData before = ChartContents(*charts.ChartView()->chart());
        CompareSeries(before, BuildChart(r.Doc, tChartKind::Activity, r.Run.Ctx.Clock));

        // Continues the same run instead of starting over, so the counts go on from those at the
        // first pause.
        QCOMPARE(r.ContinueTo(3600), tRunOutcome::Paused);
        tRecordingCanvas second;
        summary.DrawOn(second, 0, false);
        charts.Refresh();
        QCoreApplication::processEvents();
        const tChartData after = ChartContents(*charts.ChartView()->chart());
        CompareSeries(after, BuildChart(r.Doc, tChartKind::Activity, r.Run.Ctx.Clock));
        // Every process's times add up to the clock, which moved on; the bars moved with it.
        const auto sum = [](const tChartData &c) {
            return c.Series[0].Values[0] + c.Series[1].Values[0] + c.Series[2].Values[0];
        };
        QVERIFY(sum(after) > sum(before));
        // Reduces a drawing to the arguments of its calls. Comparing the two lists shows that some
        // position or size changed, without fixing which bar it was.
        const auto shapes = [](const tRecordingCanvas &c) {
            std::vector<std::vector<int>> out;
            for (const tCall &call : c.Drawn())
                out.push_back(call.Args);
            return out;
        };
        QVERIFY(shapes(first) != shapes(second));
        QVERIFY(first.Texts() != second.Texts()); // the scale grew
    }
};

// Makes the main function that creates the application and runs each slot with its data rows. The
// generated meta-object code follows because the class lives in this .cpp file.
QTEST_MAIN(tResultWindowsTest)
#include "result_windows_test.moc"
