/*
 * Turns a document's process statistics and resource pool into chart titles, point labels and
 * value series. For the process charts, labels and values meet only by position: ProcessChart adds
 * the labels and BuildChart the values, each from its own ChartedProcesses call, so both must see
 * the same blocks in the same order. The resource charts walk the pool instead and append label
 * and values together. The document is only read, and each call builds a new chart.
 */
#include "results/charts.h"

#include <cstdint>

#include "engine/resource_use.h"

namespace fv {

namespace {

// Leaves every series empty: the caller must push exactly one value per charted process into each,
// in ChartedProcesses order, or the bars slip against their labels.
tChartData ProcessChart(const tScreen &doc, const char *title, const char *axis, int decimals,
                        std::vector<const char *> series) {
    tChartData chart;
    chart.Title = title;
    chart.Axis = axis;
    chart.Decimals = decimals;
    for (const tBlock *b : ChartedProcesses(doc))
        chart.Points.push_back(b->Node().Name);
    for (const char *label : series)
        chart.Series.push_back({label, {}, {}});
    return chart;
}

} // namespace

std::vector<const tBlock *> ChartedProcesses(const tScreen &doc) {
    std::vector<const tBlock *> list;
    for (const tBlock *b : doc.RunNodes)
        if (b && b->Node().IsProcess() && b->Node().InChart)
            list.push_back(b);
    return list;
}

tChartData BuildChart(const tScreen &doc, tChartKind kind, long double clock) {
    tChartData chart;
    const std::vector<const tBlock *> processes = ChartedProcesses(doc);
    switch (kind) {
    case tChartKind::Transactions:
        chart = ProcessChart(doc, "All Transactions in Process", "Count", 0, {"Transactions"});
        for (const tBlock *b : processes) {
            const tNode &n = b->Node();
            // 32 bits: a 16-bit sum turns negative beyond 32,767 transactions.
            const std::int32_t sum = n.InputQueue.Count() + n.WorkStack.Count() +
                                     n.OutputQueue.Count() + n.LoadQueue.Count();
            chart.Series[0].Values.push_back(static_cast<float>(sum));
        }
        break;
    case tChartKind::QueueCount:
        chart = ProcessChart(doc, "Input Queue Size", "Count", 0, {"Transactions"});
        for (const tBlock *b : processes)
            chart.Series[0].Values.push_back(static_cast<float>(b->Node().InputQueue.Count()));
        break;
    case tChartKind::QueueTime:
        chart = ProcessChart(doc, "Input Queue Size", "Estimated Time", 2, {"Time"});
        for (const tBlock *b : processes) {
            const tNode &n = b->Node();
            // The count times the mean, with the variance left out: 4 waiting at a mean of 2.5
            // give 10.
            chart.Series[0].Values.push_back(
                static_cast<float>(static_cast<long double>(n.InputQueue.Count()) * n.Mean));
        }
        break;
    case tChartKind::Activity:
        chart = ProcessChart(doc, "Node Activity", "Time", 2, {"Blocked", "Busy", "Idle"});
        for (const tBlock *b : processes) {
            const tNode &n = b->Node();
            const long double wait = n.ResourceWaitTime;
            const long double work = n.WorkTime;
            chart.Series[0].Values.push_back(static_cast<float>(wait));
            chart.Series[1].Values.push_back(static_cast<float>(work));
            // Idle is the remainder, so the three series add up to the clock apart from rounding:
            // clock 100, work 60 and wait 15 leave 25.
            chart.Series[2].Values.push_back(static_cast<float>(clock - work - wait));
        }
        break;
    case tChartKind::NormalResources:
        chart.Title = "Normal Resources";
        chart.Axis = "Percent Busy";
        chart.Decimals = 2;
        chart.Series.push_back({"Resource", {}, {}});
        // Walks by index because CycleUsePercent needs the pool position, which counts the skipped
        // consumables too: in a pool of normal, consumable, normal, the second point has index 2.
        for (int i = 0; i < doc.Pool.Count(); ++i) {
            if (doc.Pool[i].Consumable)
                continue;
            chart.Points.push_back(doc.Pool[i].Name);
            chart.Series[0].Values.push_back(static_cast<float>(CycleUsePercent(doc.PoolUse, i)));
        }
        break;
    case tChartKind::ConsumableResources:
        chart.Title = "Consumable Resources";
        chart.Axis = "Tokens";
        chart.Decimals = 0;
        chart.Series.push_back({"Available", {}, {}});
        chart.Series.push_back({"Used", {}, {}});
        for (const tResource &r : doc.Pool.Items) {
            if (!r.Consumable)
                continue;
            chart.Points.push_back(r.Name);
            // Subtracted in 64 bits before narrowing. Current includes the tokens in use: 10 with
            // 3 in use shows 7 available and 3 used.
            chart.Series[0].Values.push_back(
                static_cast<float>(static_cast<std::int64_t>(r.Current) - r.InUse));
            chart.Series[1].Values.push_back(static_cast<float>(r.InUse));
        }
        break;
    }
    return chart;
}

bool ChartChoiceEnabled(const tScreen &doc, tChartKind kind) {
    const int consumable = doc.Pool.CountConsumable();
    switch (kind) {
    case tChartKind::NormalResources:
        return doc.Pool.Count() - consumable > 0;
    case tChartKind::ConsumableResources:
        return consumable > 0;
    default:
        // Holds even with no charted process; BuildChart then returns titles and series without
        // points.
        return true;
    }
}

} // namespace fv
