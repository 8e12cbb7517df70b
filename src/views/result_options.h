// The choices the result windows read and their dialogs set: the Table's contents, the Summary
// Options, the chart of the Charts window, Presentation Graphics, the Statistics window's Options
// menu and the Critical Path dialog. They live for the program's lifetime, are stored neither
// with the model nor in the settings, and belong to whoever owns the windows (one set per open
// model); the windows and dialogs hold a reference.
#pragma once

#include "results/charts.h"
#include "results/critical_path.h"
#include "results/summary.h"
#include "results/table.h"

namespace fv {

// The Statistics window's Options menu; only the histogram is shown at first.
struct tStatisticsOptions {
    bool Histogram = true;
    bool Mean = false;
    bool Median = false;
    bool FiftyPercent = false;
    bool RunningTotal = false;
};

// The Critical Path dialog.
struct tPathOptions {
    bool Show = false;
    tPathTime Time = tPathTime::Normal;
};

struct tResultOptions {
    tTableContents Table = tTableContents::NodeSummary;
    tSummaryOptions Summary;
    tChartKind Chart = tChartKind::Activity;
    // The Summary and Resource Use windows show a chart instead of their own drawing.
    bool PresentationGraphics = false;
    tStatisticsOptions Statistics;
    tPathOptions Path;
};

} // namespace fv
