// The two views of the resource pool: the Resource Use window (per resource,
// the percent in use in every time block of the time line, with its geometry
// and its chart form) and the Resource Use list of one block (per need, how
// much of it the block has used, locked, released or changed). Both read the
// document's pool, usage table and the block's record.
#pragma once

#include <string>
#include <vector>

#include "model/document.h"
#include "results/charts.h"
#include "results/statistics.h"
#include "results/text_export.h"

namespace fv {

inline constexpr const char *ResourceUseTitle = "Percent resource use, Time Line scale";
inline constexpr const char *NoResources = "No resources in this project";

struct tResourceUseRow {
    std::string Name;          // at most 20 characters
    std::vector<int> Percents; // one per time block of the cycle
};

struct tResourceUseView {
    bool Empty = true; // no resources: "No resources in this project"
    std::string Title;
    std::vector<tResourceUseRow> Rows; // pool order
};

tResourceUseView BuildResourceUse(const tScreen &doc);

// Height of the bar of a percent in a plot of height p: p / 100 x percent, half
// to even.
int ResourceBarHeight(int plotHeight, int percent);

// Font measures of the time line font.
struct tResourceUseMetrics {
    int RowHeight = 0;  // text height of "M"
    int BlockWidth = 0; // text width of "o"
    int WidthOfM = 0;   // text width of "M"
    int TitleWidth = 0; // text width of the title in bold
};

struct tResourceChartGeometry {
    int Top = 0, Base = 0;
    tPixelPoint NameText;
    std::vector<tAxisTick> Scale; // labels "0", "50", "100" end at the tick on their baseline
    int BaseLineEnd = 0;          // the base line runs from (PlotX, Base)
    std::vector<tPixelRect> Bars; // one per time block
};

// Unscrolled coordinates: the window subtracts its scroll positions.
struct tResourceUseLayout {
    int RowHeight = 0, PlotHeight = 0, BlockWidth = 0, PlotX = 0;
    int DrawingWidth = 0, DrawingHeight = 0, RightEnd = 0;
    tPixelPoint TitleText; // the title, or "No resources in this project"
    std::vector<tResourceChartGeometry> Charts;
};

tResourceUseLayout LayoutResourceUse(const tScreen &doc, const tResourceUseView &view,
                                     const tResourceUseMetrics &m);

// Presentation Graphics: one series per resource, one point per time block;
// only for a pool with resources.
tChartData ResourceUseChart(const tResourceUseView &view);

// The Resource Use list of a block (caption "Resource Use").
tListing BuildResourceUseList(const tScreen &doc, const tBlock &block);

} // namespace fv
