// The figures of a run that an experiment summarises.

#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"
#include "session/experiment_settings.h"

namespace fv {

// The five histograms of a block under the names their figures carry, and the figures of each,
// in the order `run --csv` writes them in blocks.csv.
struct tNamedHistogram {
    const char *Prefix;
    const tHistogram tNode::*Member;
};
extern const std::array<tNamedHistogram, 5> BlockHistograms;
extern const std::array<const char *, 7> HistogramFigureNames;
// Figure f of HistogramFigureNames: count, mean, min, max, median, p25, p75; none for a figure of
// an empty histogram (every one but the count): there is no sample to take it from, and 0 would
// read as a time.
std::optional<double> SampledHistogramFigure(const tHistogram &h, int figure);

// The figures of a run, in a fixed order: for every block in element-list order its counters
// and the figures of its five histograms (as blocks.csv of `run --csv` has them), then for every
// pool resource its percent busy over the cycle.
struct tFigureOwner {
    bool Resource = false;
    int Position = 0;    // element position of a block, index in the pool of a resource
    std::string Kind;    // "Process", "Start", ... or a resource's "normal" or "consumable"
    std::string Name;    // model text (Latin-1)
    int FirstFigure = 0; // index of its first value
    int FigureCount = 0;
};
struct tFigureLayout {
    std::vector<tFigureOwner> Owners;
    int Count = 0;
    std::string TimeUnit; // the model's, by name ("Minutes")
    // The names of the figures of a block, or of a resource.
    static const std::vector<std::string> &BlockFigures();
    static const std::vector<std::string> &ResourceFigures();
    const std::vector<std::string> &FiguresOf(const tFigureOwner &o) const {
        return o.Resource ? ResourceFigures() : BlockFigures();
    }
    // "BLOCK.FIGURE" (BLOCK as for settings; a resource by name) -> value index, or raises
    // tExperimentError naming the wrong word.
    int Find(const tScreen &doc, std::string_view text) const;
    bool operator==(const tFigureLayout &) const = default;
};
bool operator==(const tFigureOwner &a, const tFigureOwner &b);
tFigureLayout LayoutOf(const tScreen &doc);
// The figure values of a document after a run, in layout order; NaN for a figure without a
// sample (a figure of an empty histogram, the percent busy of a resource never available).
std::vector<double> FigureValues(const tScreen &doc, const tFigureLayout &layout);

} // namespace fv
