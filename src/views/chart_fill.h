// The chart control of the Charts window and of the Presentation Graphics forms of the Summary
// and Resource Use windows, on Qt Charts. A chart is filled from what fv_results computes
// (tChartData): titles, point labels, series with their values and, for floating bars, start
// values.
//
// Plain charts are vertical bars, one bar set per series, grouped by point. Floating bars (the
// Summary's) lie horizontally, one point per row: each series is a stacked pair of an invisible
// set up to its start value and a visible set from there to its value, all series overlaying
// each other with the later ones narrower; a series whose bars have no length at all (the Mean)
// is drawn as markers at its values instead, where a bar could not be seen.
#pragma once

#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include "results/charts.h"

namespace fv {

// Empties the chart and fills it from the data. The value axis starts at 0 (or below, for
// negative values) and shows the data's decimals; a chart of vertical bars always shows its
// legend, floating bars when there is more than one series.
void FillChart(QChart &chart, const tChartData &data);

// The point labels of a chart of vertical bars turned so that each fits its category: level
// where there is room, at 45 degrees, or upright in a narrow chart. Called by FillChart and
// again whenever the chart changes its size.
void FitCategoryLabels(QChart &chart);

// A chart view for a window: antialiased, no margins wasted, the chart's own theme.
QChartView *NewChartView(QWidget *parent);

} // namespace fv
