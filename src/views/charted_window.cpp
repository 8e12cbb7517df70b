/*
 * Switches a scroll area between its own painting and a chart laid over its viewport. A subclass
 * answers ChartWanted and ChartNow; RefreshChart queues one fill on the event loop, while
 * ChartCovers, meant for the start of a paint, fills at once if the chart is still hidden. Both
 * paths end in FillTheChart, which stores the data in Filled before it shows the chart.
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
            // Refreshes that arrive before the timer fires share this one fill. ChartWanted is
            // asked again then, because the answer may have changed in between.
            QTimer::singleShot(0, this, [this] {
                FillPending = false;
                if (ChartWanted())
                    FillTheChart();
            });
        }
    } else {
        Chart->hide();
    }
    viewport()->update();
}

bool tChartedWindow::ChartCovers() {
    if (ChartWanted()) {
        if (!Chart->isVisible())
            FillTheChart();
        return true;
    }
    Chart->hide();
    return false;
}

void tChartedWindow::FillTheChart() {
    Filled = ChartNow();
    FillChart(*Chart->chart(), Filled);
    Chart->setGeometry(viewport()->rect());
    Chart->show();
}

void tChartedWindow::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    Chart->setGeometry(viewport()->rect());
    viewport()->update();
}

void tChartedWindow::scrollContentsBy(int, int) {
    viewport()->update();
}

void tChartedWindow::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    Save.AddTo(menu, this);
    menu.exec(event->globalPos());
}

} // namespace fv
