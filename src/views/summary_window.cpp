/*
 * Draws the summary as bars in a scrolling window, or leaves the view to the presentation chart
 * when that option is on. Painting also sets the scroll range, since the drawing's height is known
 * only from the layout. Picture relies on that same layout, held in Own, to size its output. The
 * second half is the options dialog, which loads the summary options into its controls and writes
 * them back only when accepted.
 */
#include "views/summary_window.h"

#include <algorithm>
#include <sstream>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "editor/dialog_support.h"
#include "editor/model_text.h"
#include "editor/qt_canvas.h"
#include "session/view_csv.h"
#include "views/dialog_buttons.h"

namespace fv {

TSummaryWindow::TSummaryWindow(const tScreen &doc, const tResultOptions &options,
                               const tAppearance &scheme, MessageSink &sink, QWidget *parent)
    : tChartedWindow(sink, "SummaryChart", Hint, parent)
    , Doc(doc)
    , Options(options)
    , Scheme(scheme) {
    setObjectName("Summary");
    setWindowTitle("Summary");
    setStatusTip(Hint);
    viewport()->setStatusTip(Hint);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The CSV is built from the model when it is asked for, not from what was last painted.
    Save.Csv = [this] { return SummaryCsv(BuildGanttChart(Doc, Options.Summary), Doc); };
    Save.Picture = [this](tPictureSpec &picture) { return Picture(picture); };
}

void TSummaryWindow::Refresh() {
    RefreshChart();
}

bool TSummaryWindow::ChartWanted() const {
    return Options.PresentationGraphics;
}

tChartData TSummaryWindow::ChartNow() const {
    return SummaryChart(BuildGanttChart(Doc, Options.Summary), Options.Summary);
}

void TSummaryWindow::DrawOn(Canvas &canvas, int scrollY, bool picture) {
    // The layout follows the viewport's width, which is why no horizontal scroll bar is needed.
    // The height is free and is scrolled.
    Own.Draw(canvas, Doc, Options.Summary, Scheme, viewport()->width(), scrollY, picture);
}

void TSummaryWindow::paintEvent(QPaintEvent *event) {
    // The chart hides this drawing, so neither the drawing nor the scroll range is worked out.
    if (ChartCovers())
        return;
    QPainter painter(viewport());
    painter.fillRect(event->rect(), ScreenColour(Scheme));
    tQtCanvas canvas(painter);
    // Has to come before the scroll bar code below, which reads the layout and metrics from Own.
    DrawOn(canvas, verticalScrollBar()->value(), false);
    canvas.RestoreAll();
    // The drawing height is the scroll range; without data there is nothing to scroll.
    const int height = Own.HasData ? Own.Layout.DrawingHeight : 0;
    // Only the part that does not fit is scrolled: a drawing 900 high in a viewport of 400 gives a
    // maximum of 500, and one that fits gives 0.
    const int max = std::max(0, height - viewport()->height());
    // Set only on a change, as a new range can itself cause another paint.
    if (verticalScrollBar()->maximum() != max)
        verticalScrollBar()->setRange(0, max);
    // Steps are kept at 1 or more, even for a viewport without height.
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
    verticalScrollBar()->setSingleStep(std::max(1, Own.Metrics.RowHeight + 4));
}

bool TSummaryWindow::Picture(tPictureSpec &picture) {
    // HasData and the layout are those held in Own, not recalculated here, so the extent matches
    // the latest drawing.
    if (!Own.HasData)
        return false;
    // This moves the visible window to its top as well; the picture itself is drawn with a scroll
    // position of 0.
    verticalScrollBar()->setValue(0);
    const tSummaryLayout &l = Own.Layout;
    picture.Extent = QSize(l.DrawingWidth, l.DrawingHeight);
    // The suggested width ends where the bars end, while Extent covers the whole drawing, so the
    // two need not have the same proportions. A DrawingHeight of 300 pixels gives 3000, that is 30
    // mm.
    picture.Suggested = QSize(10 * l.BarEndX, 10 * l.DrawingHeight);
    // Captures the window, so the callback must be used while the window exists.
    picture.Paint = [this](QPainter &painter) {
        tQtCanvas canvas(painter);
        DrawOn(canvas, 0, true);
        canvas.RestoreAll();
    };
    return true;
}

// ---- Summary Options

namespace {

QRadioButton *Radio(QWidget *parent, const char *name, const char *caption, const char *hint) {
    return HintedWithStatus(new QRadioButton(caption, parent), name, hint);
}

} // namespace

TSumOpt::TSumOpt(tResultOptions &options, QWidget *parent) : QDialog(parent), Options(options) {
    setObjectName("TSumOpt");
    setWindowTitle("Summary Options");
    setStatusTip("Each bar represents the timing at a node");
    setToolTip("Each bar represents the timing at a node");
    auto *time = new QGroupBox("Time", this);
    time->setObjectName("TimeDisplay");
    // Radio buttons exclude each other within one parent. Giving each set its own group box as
    // parent keeps the choice of time independent of the choice of order.
    AgeAtExit = Radio(time, "AgeAtExit", "Age of transaction at exit",
                      "Age of transaction when it left this node (clock - creation time)");
    TimeWaiting = Radio(time, "TimeWaiting", "Time spent in node",
                        "Time transaction spent in this node, counting waiting in line (clock - "
                        "time queue was entered)");
    ClockAtExit = Radio(time, "ClockAtExit", "Clock at node exit",
                        "Simulation clock time when transaction leaves node");
    ClassicGantt = Radio(time, "ClassicGantt", "\"Gantt\" chart",
                         "Task timeline. If there is only one transaction, with no variance, this "
                         "is the classic Gantt chart.");
    auto *timeLayout = new QVBoxLayout(time);
    for (QRadioButton *r : {AgeAtExit, TimeWaiting, ClockAtExit, ClassicGantt})
        timeLayout->addWidget(r);

    auto *order = new QGroupBox("Order", this);
    order->setObjectName("Order");
    TimeLine = Radio(order, "TimeLine", "TimeLine", "Same order as timeline");
    Lowest = Radio(order, "Lowest", "Lowest", "In order of the lowest value in the bar");
    Mean = Radio(order, "Mean", "Mean", "In order of the mean value");
    Highest = Radio(order, "Highest", "Highest", "In order of the highest value in the bar");
    auto *orderLayout = new QVBoxLayout(order);
    for (QRadioButton *r : {TimeLine, Lowest, Mean, Highest})
        orderLayout->addWidget(r);

    ShowInner = new QCheckBox(this);
    ShowInner->setObjectName("ShowInner");
    ShowMean = new QCheckBox(this);
    ShowMean->setObjectName("ShowMean");

    const tSummaryOptions &o = options.Summary;
    QRadioButton *times[] = {AgeAtExit, TimeWaiting, ClockAtExit, ClassicGantt};
    // The enumerator's value is the index, so the array must list the buttons in the order of
    // tTimeDisplay, and the stored value must lie within 0 to 3. The same holds for orders and
    // tBarOrder below.
    times[static_cast<int>(o.Time)]->setChecked(true);
    QRadioButton *orders[] = {TimeLine, Lowest, Mean, Highest};
    orders[static_cast<int>(o.Order)]->setChecked(true);
    ShowInner->setChecked(o.ShowInner);
    ShowMean->setChecked(o.ShowMean);
    // The check boxes were created without text, and the buttons are connected only after this, so
    // the first captions have to be set here.
    Relabel();
    for (QRadioButton *r : times)
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // Changing the choice toggles two buttons, one off and one on. Reacting to the one
            // switched on relabels once.
            if (on)
                Relabel();
        });

    // tResultWindows connects HelpBtn after construction, so the button has to exist by the end of
    // this constructor.
    QDialogButtonBox *buttons = OkHelpButtons(*this, HelpBtn);
    auto *columns = new QHBoxLayout;
    columns->addWidget(time);
    columns->addWidget(order);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(ShowInner);
    layout->addWidget(ShowMean);
    layout->addWidget(buttons);
}

tTimeDisplay TSumOpt::ChosenTime() const {
    if (TimeWaiting->isChecked())
        return tTimeDisplay::TimeInNode;
    if (ClockAtExit->isChecked())
        return tTimeDisplay::ClockAtExit;
    if (ClassicGantt->isChecked())
        return tTimeDisplay::Gantt;
    // Also the answer when no button is checked, so there is always a valid value.
    return tTimeDisplay::AgeAtExit;
}

void TSumOpt::Relabel() {
    // The meaning of the two check boxes depends on the chosen time, so their captions and hints
    // are looked up for it. Their checked states are left alone.
    const tSummaryCheckCaptions c = SummaryCheckCaptions(ChosenTime());
    ShowInner->setText(ToQString(c.Inner));
    ShowInner->setToolTip(ToQString(c.InnerHint));
    ShowInner->setStatusTip(ToQString(c.InnerHint));
    ShowMean->setText(ToQString(c.Mean));
    ShowMean->setToolTip(ToQString(c.MeanHint));
    ShowMean->setStatusTip(ToQString(c.MeanHint));
}

// The only place where the dialog changes the options; closing it in another way leaves them as
// they were.
void TSumOpt::accept() {
    tSummaryOptions &o = Options.Summary;
    o.Time = ChosenTime();
    // Lowest is the fallback and so is not tested by name.
    o.Order = TimeLine->isChecked()  ? tBarOrder::TimeLine
              : Mean->isChecked()    ? tBarOrder::Mean
              : Highest->isChecked() ? tBarOrder::Highest
                                     : tBarOrder::Lowest;
    o.ShowInner = ShowInner->isChecked();
    o.ShowMean = ShowMean->isChecked();
    // Called last, so the options are complete before the modal show returns and the caller
    // refreshes the Summary window.
    QDialog::accept();
}

} // namespace fv
