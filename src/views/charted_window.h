// A result window that draws itself or, while its chart is wanted, lets a Qt Charts chart cover
// its viewport (the Summary and Resource Use windows under Presentation Graphics). It owns the
// chart, the data last filled into it and the window's Save commands; the window says when the
// chart is wanted and what goes into it.
//
// Refreshes of a run come faster than the screen shows them: the chart is filled once the events
// flow, with the statistics of that moment, and never twice for one burst of refreshes; a hidden
// window fills it when it is painted again.
#pragma once

#include <QAbstractScrollArea>

#include "views/chart_fill.h"
#include "views/result_output.h"

namespace fv {

class MessageSink;

class tChartedWindow : public QAbstractScrollArea {
    Q_OBJECT
public:
    tChartedWindow(MessageSink &sink, const char *chartName, const char *hint,
                   QWidget *parent = nullptr);

    // The chart's content as last filled.
    const tChartData &ChartData() const { return Filled; }
    QChartView *ChartView() const { return Chart; }
    tSaveCommands Save;

protected:
    // Whether the chart stands in for the window's own drawing now.
    virtual bool ChartWanted() const = 0;
    // What the chart shows now.
    virtual tChartData ChartNow() const = 0;

    // A refresh: the chart filled again soon when it is wanted, else hidden; the window repainted.
    void RefreshChart();
    // At the start of a paint: true when the chart covers the window (filled first when it was
    // hidden), so the paint draws nothing; false after hiding it for the own drawing.
    bool ChartCovers();

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void FillTheChart();

    bool FillPending = false;
    bool ChartStale = false; // a refresh came while the window was hidden
    tChartData Filled;
    QChartView *Chart = nullptr;
};

} // namespace fv
