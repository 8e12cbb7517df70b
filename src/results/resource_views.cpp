/*
 * Turns the pool's usage table and a block's needs into display data. BuildResourceUse makes one
 * row of percents per resource; LayoutResourceUse and ResourceUseChart both start from that view,
 * one giving pixel geometry, the other chart series. The layout also reads the block count and
 * longest name from the document, so it needs the same, unchanged document the view was built
 * from. BuildResourceUseList works apart from these, on one block's record.
 */
#include "results/resource_views.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/resource_use.h"
#include "model/geometry.h"
#include "model/text.h"
#include "results/names.h"

namespace fv {

namespace {

// Counts multiply in 32 bits and wrap, as the list always did.
std::int32_t Product(std::int32_t a, std::int32_t b) {
    // The 64-bit product cannot overflow, and the unsigned cast keeps its low 32 bits: 70000 *
    // 70000 gives 605032704.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) * b));
}

} // namespace

tResourceUseView BuildResourceUse(const tScreen &doc) {
    tResourceUseView view;
    view.Empty = doc.Pool.Empty();
    view.Title = view.Empty ? NoResources : ResourceUseTitle;
    const int blocks = doc.BlocksPerCycle > 0 ? doc.BlocksPerCycle : 0;
    for (int i = 0; i < doc.Pool.Count(); ++i) {
        tResourceUseRow row;
        row.Name = Left(doc.Pool[i].Name, 20);
        for (int b = 0; b < blocks; ++b)
            row.Percents.push_back(BlockUsePercent(doc.PoolUse, i, b));
        view.Rows.push_back(std::move(row));
    }
    return view;
}

int ResourceBarHeight(int plotHeight, int percent) {
    // A plot 50 high gives 12.5 for 25 percent, which rounds to 12, and 37.5 for 75 percent, which
    // rounds to 38.
    const long double h = static_cast<long double>(plotHeight) / 100.0L * percent;
    return std::isfinite(h) ? static_cast<int>(RoundHalfEven(h)) : 0;
}

tResourceUseLayout LayoutResourceUse(const tScreen &doc, const tResourceUseView &view,
                                     const tResourceUseMetrics &m) {
    tResourceUseLayout l;
    const int blocks = doc.BlocksPerCycle > 0 ? doc.BlocksPerCycle : 0;
    l.RowHeight = m.RowHeight;
    l.PlotHeight = 4 * m.RowHeight;
    l.BlockWidth = m.BlockWidth;
    l.PlotX = (doc.Pool.LongestName() + 4) * m.WidthOfM + 20;
    l.DrawingWidth = m.TitleWidth + l.PlotX;
    const int resources = static_cast<int>(view.Rows.size());
    // Each chart takes its plot plus a gap of 20. With a RowHeight of 16 the plot is 64 high, so
    // three resources need 84 * 3 + 16 + 40 = 308.
    l.DrawingHeight = (l.PlotHeight + 20) * resources + m.RowHeight + 40;
    l.RightEnd = l.PlotX + blocks * l.BlockWidth + 10;
    l.DrawingWidth = std::max(l.DrawingWidth, l.RightEnd);
    l.TitleText = {l.PlotX, 10};
    if (view.Empty)
        return l;
    int y = m.RowHeight + 20;
    for (const tResourceUseRow &row : view.Rows) {
        tResourceChartGeometry g;
        g.Top = y;
        g.Base = y + l.PlotHeight;
        g.NameText = {10, g.Base - m.RowHeight};
        g.Scale = AxisTicks(l.PlotX, g.Base, l.PlotX, y, 0.0L, 100.0L, 2, 0, true);
        g.BaseLineEnd = l.PlotX + blocks * l.BlockWidth;
        for (int b = 0; b < static_cast<int>(row.Percents.size()); ++b) {
            // Bars start one pixel right of the axis and overlap their neighbour by one: with
            // PlotX 100 and BlockWidth 8, bar 0 spans 101 to 110 and bar 1 starts at 109. Top
            // holds the base line and Bottom the bar's upper edge, so Top is the larger number.
            const int x = l.PlotX + 1 + b * l.BlockWidth;
            const int h =
                ResourceBarHeight(l.PlotHeight, row.Percents[static_cast<std::size_t>(b)]);
            g.Bars.push_back({x, g.Base, x + l.BlockWidth + 1, g.Base - h});
        }
        l.Charts.push_back(std::move(g));
        y += l.PlotHeight + 20;
    }
    return l;
}

tChartData ResourceUseChart(const tResourceUseView &view) {
    tChartData chart;
    chart.Title = "Resource Use";
    chart.Axis = "Percent Used";
    chart.Footnote = "Each Block is One Unit on TimeLine";
    chart.Decimals = 2;
    // The first row can stand for all, since BuildResourceUse gives every row the same number of
    // percents.
    const std::size_t blocks = view.Rows.empty() ? 0 : view.Rows.front().Percents.size();
    chart.Points.assign(blocks, std::string());
    for (const tResourceUseRow &row : view.Rows) {
        tChartSeries series;
        series.Label = row.Name;
        for (int p : row.Percents)
            series.Values.push_back(static_cast<float>(p));
        chart.Series.push_back(std::move(series));
    }
    return chart;
}

tListing BuildResourceUseList(const tScreen &doc, const tBlock &block) {
    tListing list;
    list.Caption = "Resource Use";
    const tNode &node = block.Node();
    for (const tResource &need : node.Needs.Items) {
        std::string line = need.Name + ": ";
        const int r = doc.Pool.IndexOf(need.Name);
        const bool consumable = r >= 0 && doc.Pool[r].Consumable;
        const std::int32_t t = need.Current;
        // A need of 2 in a node completed 5 times counts 10.
        const std::int32_t count = Product(node.Completed, t);
        // The order of the tests matters: a pool change is reported as such even for a consumable
        // resource, and consumable comes before locked and released. A need whose name is not in
        // the pool counts as not consumable.
        if (node.Disposition == dispModify)
            line += IntText(count) + " Resource Pool Change";
        else if (consumable)
            line += IntText(count) + " Used";
        else if (node.Disposition == dispLock)
            line += IntText(count) + " Locked";
        else if (node.Disposition == dispUnlock)
            line += IntText(count) + " Released";
        else
            line += Trim(RealText(static_cast<long double>(node.WorkTime) * t, 10, 2)) + " Total " +
                    TimeUnitName(doc.TimeUnit);
        list.Lines.push_back(line);
    }
    return list;
}

} // namespace fv
