/*
 * Lays the results of a run out as one flat vector of doubles and finds places in it by name.
 * LayoutOf walks the elements of a document and then its pool, and gives each owner a contiguous
 * range of indexes. FigureValues walks those owners and pushes the values, so the two agree only
 * while the name lists and the pushes keep the same sequence. tFigureLayout::Find turns a typed
 * BLOCK.FIGURE into an index of that vector. A layout holds positions, not pointers, so it fits a
 * document whose elements and pool stand in the same order as when it was made.
 */
#include "session/experiment_figures.h"

#include <algorithm>
#include <limits>

#include "engine/resource_use.h"
#include "model/text.h"
#include "model/time_units.h"
#include "results/names.h"

namespace fv {

// ---------------------------------------------------------------------------------------------
// Figures

const std::array<tNamedHistogram, 5> BlockHistograms = {{{"clock_at_exit", &tNode::ClockAtExit},
                                                         {"age_at_arrival", &tNode::AgeAtArrival},
                                                         {"age_at_exit", &tNode::AgeAtExit},
                                                         {"time_in_node", &tNode::TimeInNode},
                                                         {"time_to_exit", &tNode::TimeToExit}}};

// The place of a name here is the figure number that SampledHistogramFigure switches on, so a new
// order must be made in both.
const std::array<const char *, 7> HistogramFigureNames = {"count",  "mean", "min", "max",
                                                          "median", "p25",  "p75"};

std::optional<double> SampledHistogramFigure(const tHistogram &h, int figure) {
    if (figure != 0 && h.Count == 0)
        return std::nullopt;
    switch (figure) {
    case 0:
        return h.Count;
    case 1:
        return static_cast<double>(h.MeanOf());
    case 2:
        return static_cast<double>(static_cast<long double>(h.Min));
    case 3:
        return static_cast<double>(static_cast<long double>(h.Max));
    case 4:
        return static_cast<double>(h.Percentile(50));
    case 5:
        return static_cast<double>(h.Percentile(25));
    // Figure 6, but any other number above 5 would end here as well, so callers stay within the
    // size of HistogramFigureNames.
    default:
        return static_cast<double>(h.Percentile(75));
    }
}

const std::vector<std::string> &tFigureLayout::BlockFigures() {
    static const std::vector<std::string> names = [] {
        // Built once, on the first call: 4 counters and 5 x 7 histogram figures make 39 names.
        // time_in_node_mean, for instance, stands at 4 + 3 x 7 + 1 = 26.
        std::vector<std::string> v{"completed", "busy_ticks", "work_time", "resource_wait_time"};
        for (const tNamedHistogram &h : BlockHistograms)
            for (const char *f : HistogramFigureNames)
                v.push_back(std::string(h.Prefix) + "_" + f);
        return v;
    }();
    return names;
}

const std::vector<std::string> &tFigureLayout::ResourceFigures() {
    static const std::vector<std::string> names{"percent_busy"};
    return names;
}

bool operator==(const tFigureOwner &a, const tFigureOwner &b) {
    return a.Resource == b.Resource && a.Position == b.Position && a.Kind == b.Kind &&
           a.Name == b.Name && a.FirstFigure == b.FirstFigure && a.FigureCount == b.FigureCount;
}

tFigureLayout LayoutOf(const tScreen &doc) {
    tFigureLayout l;
    l.TimeUnit = TimeUnitName(doc.TimeUnit);
    for (int i = 0; i < doc.Count(); ++i) {
        // An element that is no block gets no range but still counts in Position, which is an
        // index for doc.At.
        const tBlock *b = doc.At(i)->AsBlock();
        if (!b)
            continue;
        tFigureOwner o;
        o.Position = i;
        o.Kind = NodeKindName(b->Node().Kind);
        o.Name = b->Name;
        // The running count before this owner is added, so ranges follow without gaps: two blocks
        // and one resource start at 0, 39 and 78, and Count ends at 79.
        o.FirstFigure = l.Count;
        o.FigureCount = static_cast<int>(tFigureLayout::BlockFigures().size());
        l.Count += o.FigureCount;
        l.Owners.push_back(std::move(o));
    }
    for (int i = 0; i < doc.Pool.Count(); ++i) {
        tFigureOwner o;
        o.Resource = true;
        o.Position = i;
        o.Kind = ResourceKindName(doc.Pool[i].Consumable);
        o.Name = doc.Pool[i].Name;
        o.FirstFigure = l.Count;
        o.FigureCount = static_cast<int>(tFigureLayout::ResourceFigures().size());
        l.Count += o.FigureCount;
        l.Owners.push_back(std::move(o));
    }
    return l;
}

std::vector<double> FigureValues(const tScreen &doc, const tFigureLayout &layout) {
    constexpr double NoSample = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v;
    v.reserve(static_cast<std::size_t>(layout.Count));
    for (const tFigureOwner &o : layout.Owners) {
        if (o.Resource) {
            v.push_back(CycleBusyPercent(doc.PoolUse, o.Position).value_or(NoSample));
            continue;
        }
        // The layout must fit this document: the position is taken to hold a block, without a
        // test.
        const tNode &n = doc.At(o.Position)->AsBlock()->Node();
        // These four pushes and the loops after them follow the order of BlockFigures; a figure
        // added to one must go to the same place in the other.
        v.push_back(n.Completed);
        v.push_back(n.BusyTicks);
        v.push_back(static_cast<double>(static_cast<long double>(n.WorkTime)));
        v.push_back(static_cast<double>(static_cast<long double>(n.ResourceWaitTime)));
        for (const tNamedHistogram &h : BlockHistograms)
            for (int f = 0; f < static_cast<int>(HistogramFigureNames.size()); ++f)
                v.push_back(SampledHistogramFigure(n.*h.Member, f).value_or(NoSample));
    }
    return v;
}

int tFigureLayout::Find(const tScreen &doc, std::string_view text) const {
    // The last dot divides, so a block's name may hold dots itself: "A.B.completed" gives the
    // target "A.B".
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size())
        throw tExperimentError(Quoted(text) + ": expected BLOCK.FIGURE");
    const std::string target(text.substr(0, dot));
    const std::string figure(text.substr(dot + 1));
    const auto &resourceFigures = ResourceFigures();
    if (std::find(resourceFigures.begin(), resourceFigures.end(), figure) !=
        resourceFigures.end()) {
        for (const tFigureOwner &o : Owners)
            if (o.Resource && SameText(o.Name, UpperCaseOf(target)))
                return o.FirstFigure;
        throw tExperimentError(Quoted(text) + ": no resource is named " + Quoted(target));
    }
    const auto &blockFigures = BlockFigures();
    const auto f = std::find(blockFigures.begin(), blockFigures.end(), figure);
    if (f == blockFigures.end())
        throw tExperimentError(Quoted(text) + ": unknown figure " + Quoted(figure) +
                               " (use completed, busy_ticks, work_time, resource_wait_time, "
                               "HISTOGRAM_FIGURE such as time_in_node_mean, or percent_busy of "
                               "a resource)");
    std::string why;
    const tBlock *b = FindReportBlock(doc, target, why);
    if (!b)
        throw tExperimentError(Quoted(text) + ": " + why);
    const int position = doc.IndexOf(b);
    // The place of the name in BlockFigures is the offset into the block's range: with a first
    // figure of 39, work_time (place 2) gives 41.
    for (const tFigureOwner &o : Owners)
        if (!o.Resource && o.Position == position)
            return o.FirstFigure + static_cast<int>(f - blockFigures.begin());
    throw tExperimentError(Quoted(text) + ": no such block");
}

} // namespace fv
