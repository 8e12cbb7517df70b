// What the chart control holds: titles, point labels, series with their values
// and start values (singles, as the control keeps them) and the number of
// decimals shown. The Charts window's six charts are built here from the
// document and the run's clock; the Summary and Resource Use windows fill the
// same structure for their Presentation Graphics form.
#pragma once

#include <string>
#include <vector>

#include "model/document.h"

namespace fv {

struct tChartSeries {
    std::string Label;
    std::vector<float> Values;
    std::vector<float> StartValues; // empty unless the chart has floating bars
};

struct tChartData {
    std::string Title;    // title 2, the chart title
    std::string Axis;     // title 0, the value axis
    std::string Footnote; // title 3, empty when not set
    int Decimals = -1;    // -1: not set, the control keeps its own
    std::vector<std::string> Points;
    std::vector<tChartSeries> Series;
};

enum class tChartKind {
    Activity,
    Transactions,
    QueueCount,
    QueueTime,
    NormalResources,
    ConsumableResources
};

// The processes the process charts show: the blocks of RunNodes, in that order,
// whose record is a process with "Chart this process" on.
std::vector<const tBlock *> ChartedProcesses(const tScreen &doc);

// clock: the run's clock (the Idle time of the activity chart).
tChartData BuildChart(const tScreen &doc, tChartKind kind, long double clock);

// Whether the Chart Options dialog enables the choice: the two resource charts
// need at least one resource of their sort in the pool; the process charts are
// always available.
bool ChartChoiceEnabled(const tScreen &doc, tChartKind kind);

} // namespace fv
