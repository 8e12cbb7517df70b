/*
 * Switches a scroll area between its own drawing and a chart laid over its viewport. A refresh
 * queues at most one fill on the event loop; that fill, or a later paint, takes the data of the
 * moment from ChartNow and puts it into the chart. FillPending marks a queued fill, and ChartStale
 * carries a skipped one over to the next paint or show.
 */
#include "views/charted_window.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>

namespace fv {

tChartedWindow::tChartedWindow(MessageSink &sink, const char *chartName, const char *hint,
                               QWidget *parent)
    : QAbstractScrollArea(parent), Save(sink) {
    Chart = NewChartView(viewport());
    Chart->setObjectName(chartName);
    Chart->setStatusTip(hint);
    Chart->hide();
}

void tChartedWindow::RefreshChart() {
    if (ChartWanted()) {
        if (!FillPending) {
            FillPending = true;
            // The timer belongs to this window, so a fill still queued when the window is
            // destroyed is dropped with it.
            QTimer::singleShot(0, this, [this] {
                FillPending = false;
                // A hidden window fills its chart when it is next painted.
                if (ChartWanted() && isVisible())
                    FillTheChart();
                else
                    ChartStale = true;
            });
        }
    } else {
        Chart->hide();
    }
    viewport()->update();
}

bool tChartedWindow::ChartCovers() {
    if (ChartWanted()) {
        // A visible chart that is not stale is kept as it is, so a mere repaint costs no new fill.
        if (!Chart->isVisible() || ChartStale)
            FillTheChart();
        return true;
    }
    Chart->hide();
    return false;
}

void tChartedWindow::FillTheChart() {
    ChartStale = false;
    Filled = ChartNow();
    FillChart(*Chart->chart(), Filled);
    Chart->setGeometry(viewport()->rect());
    Chart->show();
}

void tChartedWindow::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    // The chart covers the window, which then gets no paint to fill it in.
    if (ChartStale)
        RefreshChart();
}

void tChartedWindow::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    Chart->setGeometry(viewport()->rect());
    viewport()->update();
}

// The default would move the viewport's child widgets, the chart among them; the own drawing reads
// the scroll bars when it paints.
void tChartedWindow::scrollContentsBy(int, int) {
    viewport()->update();
}

void tChartedWindow::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    Save.AddTo(menu, this);
    menu.exec(event->globalPos());
}

} // namespace fv
