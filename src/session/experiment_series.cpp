/*
 * Runs every scenario with an observer that samples one figure at each block's end, averages the
 * samples over the replications and writes the result as text, CSV or an SVG chart. RunSeries
 * drives this: it gets the figure's kind from SeriesKindOf, gives each replication its own
 * tBlockSampler, adds up their values block by block and smooths the means with
 * WelchMovingAverage. The three writers only read the finished tSeries; the text and the chart
 * also need the layout that the figure number refers to. A missing value is a NaN in the samples
 * and means, and N == 0 or a false HasMoving in the points.
 */
#include "session/experiment_series.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>

#include "model/text.h"
#include "session/experiment_chunks.h"
#include "session/experiment_output.h"
#include "session/view_csv.h"

namespace fv {

namespace {

// Stands for a block without a value. Test for it with std::isnan, since a NaN is unequal even to
// itself, and keep it out of sums, which a single NaN would spoil.
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// Each owner holds a half-open range of figure numbers: FirstFigure 4 with FigureCount 3 covers 4,
// 5 and 6. A number outside every range throws, so callers need not test the result. The reference
// points into the layout, which must outlive it.
const tFigureOwner &OwnerOf(const tFigureLayout &layout, int figure) {
    for (const tFigureOwner &o : layout.Owners)
        if (figure >= o.FirstFigure && figure < o.FirstFigure + o.FigureCount)
            return o;
    throw tExperimentError("figure " + std::to_string(figure) + " is not in the layout");
}

const std::string &NameOf(const tFigureLayout &layout, int figure) {
    const tFigureOwner &o = OwnerOf(layout, figure);
    // The owner's names are indexed from 0, so with FirstFigure 4 the figure 6 is name 2.
    return layout.FiguresOf(o)[static_cast<std::size_t>(figure - o.FirstFigure)];
}

bool EndsWith(const std::string &s, const char *tail) {
    const std::string t(tail);
    // The sizes are compared first because the subtraction is unsigned and would wrap for a string
    // shorter than the tail.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The block values of one replication: the figure (and, for a mean, its count) sampled at the
// end of every time block.
class tBlockSampler {
public:
    tBlockSampler(const tFigureLayout &layout, int figure, tSeriesKind kind)
        : Layout(layout), Figure(figure), Kind(kind) {}

    // Called repeatedly during one run, it takes a value each time the clock reaches Next. The
    // object holds the state of that one run and starts from zero, so each replication needs a
    // fresh one.
    void operator()(const tScreen &doc, long double clock) {
        if (Length <= 0.0L) {
            // The length and number of blocks come from the running document at the first call,
            // not from the constructor. While the length is still 0 nothing is sampled and the
            // next call tries again.
            Length = doc.BlockLength;
            Blocks = static_cast<long long>(doc.BlocksPerCycle) * doc.CyclesToRun;
            Next = Length;
            if (Length <= 0.0L)
                return;
        }
        // A little slack, so that a clock that lands on a block's end by its tick is taken.
        while (static_cast<long long>(Values.size()) < Blocks && clock + Length * 1e-9L >= Next) {
            // One call can close several blocks. With a length of 10 and a clock that goes from 8
            // to 30, the blocks ending at 10, 20 and 30 all read the same document: a counter's
            // whole growth falls to the first and the others get 0, a mean gets NoValue for the
            // others, and a level is repeated.
            const std::vector<double> v = FigureValues(doc, Layout);
            const double x = v[static_cast<std::size_t>(Figure)];
            // A mean's count is taken from the figure just before it, so the layout must keep
            // every _mean directly after its _count.
            const double count =
                Kind == tSeriesKind::BlockMean ? v[static_cast<std::size_t>(Figure - 1)] : 0.0;
            switch (Kind) {
            case tSeriesKind::Increment:
                Values.push_back(x - Last);
                break;
            case tSeriesKind::BlockMean: {
                // Both figures run from the start of the run, so the block's own mean comes from
                // the difference of two sums. With a mean of 4 over 10 samples before and 5 over
                // 15 now, the block has 5 samples and the mean (75 - 40) / 5 = 7. Without new
                // samples there is nothing to divide by.
                const double samples = count - LastCount;
                Values.push_back(samples > 0.0 ? (x * count - Last * LastCount) / samples
                                               : NoValue);
                break;
            }
            case tSeriesKind::Level:
                Values.push_back(x);
                break;
            }
            // Kept for the next block's difference, and so set only after this block's value has
            // been worked out.
            Last = x;
            LastCount = count;
            Next += Length;
        }
    }

    // One entry for each block reached, in time order; a run that stops early leaves fewer than
    // Blocks.
    std::vector<double> Values;
    long double Length = 0.0L;
    // This and the fields down to Message are not touched by the sampling; RunSeries fills them in
    // from the replication's result once the run is over.
    bool Ok = false;
    int Number = 0;
    std::uint32_t Seed = 0;
    tRunEnd Outcome = tRunEnd::Normal;
    std::string Message;

private:
    // Held by reference, so the layout must outlive the sampler.
    const tFigureLayout &Layout;
    int Figure;
    tSeriesKind Kind;
    long long Blocks = 0;
    long double Next = 0.0L;
    double Last = 0.0, LastCount = 0.0;
};

std::string Fixed(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

const char *KindText(tSeriesKind k) {
    switch (k) {
    case tSeriesKind::Increment:
        return "what it grew by in the block";
    case tSeriesKind::BlockMean:
        return "the mean of the block's samples";
    case tSeriesKind::Level:
        return "its value at the block's end";
    }
    return "";
}

} // namespace

tSeriesKind SeriesKindOf(const tFigureLayout &layout, int figure) {
    const tFigureOwner &o = OwnerOf(layout, figure);
    const std::string &name = NameOf(layout, figure);
    // Tested before the names, so a resource's figure is a Level even if its name would match a
    // rule below.
    if (o.Resource)
        return tSeriesKind::Level;
    // These figures only make sense per block as differences. A new counter must be added here or
    // end in _count, else it falls through to Level and is plotted as a running total.
    if (name == "completed" || name == "busy_ticks" || name == "work_time" ||
        name == "resource_wait_time" || EndsWith(name, "_count"))
        return tSeriesKind::Increment;
    if (EndsWith(name, "_mean"))
        return tSeriesKind::BlockMean;
    return tSeriesKind::Level;
}

// The window shrinks near the start but not at the end, where the last w entries stay empty. With
// 6 values and w = 2, entries 0 to 3 are filled, from 1, 3, 5 and 5 values. A negative w counts as
// 0, which gives back the values themselves.
std::vector<std::optional<double>> WelchMovingAverage(const std::vector<double> &y, int w) {
    const int m = static_cast<int>(y.size());
    w = std::max(0, w);
    std::vector<std::optional<double>> out(y.size());
    for (int i = 0; i + w < m; ++i) {
        // Limits the reach to the i values that exist before i, which keeps the window symmetric
        // and j from going below 0.
        const int half = std::min(i, w);
        double sum = 0.0;
        int n = 0;
        for (int j = i - half; j <= i + half; ++j)
            if (!std::isnan(y[static_cast<std::size_t>(j)])) {
                sum += y[static_cast<std::size_t>(j)];
                ++n;
            }
        // Divides by the values found, not by the window's width, and leaves the entry empty if
        // all of them were NaN.
        if (n > 0)
            out[static_cast<std::size_t>(i)] = sum / n;
    }
    return out;
}

// A figure that is not in the layout throws in SeriesKindOf, before any run is started.
tSeries RunSeries(const tExperiment &experiment, int figure, int window, int jobs) {
    const tExperimentDefinition &d = experiment.Definition();
    tSeries s;
    s.Figure = figure;
    s.Kind = SeriesKindOf(experiment.Layout(), figure);
    s.Replications = d.Replications;
    s.WarmUp = d.WarmUp;
    // The replications in batches, each added in replication order once it is whole, so the
    // means are the same on any number of threads and the memory stays that of one batch.
    const std::size_t batch = static_cast<std::size_t>(std::max(1, jobs)) * 4;
    std::vector<int> blocks;
    for (const tScenario &sc : experiment.Scenarios()) {
        std::vector<double> sums;
        std::vector<std::int64_t> counts;
        std::vector<tFailedRun> failed;
        double length = 0.0;
        for (int first = 1; first <= d.Replications; first += static_cast<int>(batch)) {
            const int last = std::min(d.Replications, first + static_cast<int>(batch) - 1);
            std::vector<tBlockSampler> samplers(static_cast<std::size_t>(last - first + 1),
                                                tBlockSampler(experiment.Layout(), figure, s.Kind));
            // Task i writes only to samplers[i] and the vector keeps its size meanwhile, so the
            // tasks need no lock. The sums are touched only after ParallelFor, on the calling
            // thread.
            ParallelFor(samplers.size(), jobs, [&](std::size_t i) {
                tBlockSampler &sampler = samplers[i];
                // The inner lambda refers to the sampler instead of holding it, so the values
                // gathered in the run end up in the vector.
                const tReplication r = experiment.RunObserved(
                    sc.Index, first + static_cast<int>(i),
                    [&](const tScreen &doc, long double clock) { sampler(doc, clock); });
                sampler.Ok = r.Ok();
                sampler.Number = r.Number;
                sampler.Seed = r.Seed;
                sampler.Outcome = r.Outcome;
                sampler.Message = r.Message;
            });
            for (const tBlockSampler &sampler : samplers) {
                // A run that did not end normally is left out, as the summaries leave it out.
                if (!sampler.Ok) {
                    failed.push_back({sampler.Number, sampler.Seed,
                                      std::make_shared<const tFailureReason>(
                                          tFailureReason{sampler.Outcome, sampler.Message})});
                    continue;
                }
                length = static_cast<double>(sampler.Length);
                // Runs may have reached different numbers of blocks, so the sums grow to the
                // longest; counts must grow with them, as both are indexed by block.
                if (sums.size() < sampler.Values.size()) {
                    sums.resize(sampler.Values.size(), 0.0);
                    counts.resize(sampler.Values.size(), 0);
                }
                for (std::size_t b = 0; b < sampler.Values.size(); ++b)
                    if (!std::isnan(sampler.Values[b])) {
                        // Each block has its own count, since a replication without samples in a
                        // block adds nothing to it.
                        sums[b] += sampler.Values[b];
                        ++counts[b];
                    }
            }
        }
        tScenarioSeries series;
        series.Scenario = sc;
        series.Failed = std::move(failed);
        // A scenario in which no replication ended normally has no sums and therefore no points,
        // but it still appears in the result with its failed runs.
        for (std::size_t b = 0; b < sums.size(); ++b) {
            tSeriesPoint p;
            p.Block = static_cast<int>(b + 1);
            p.Time = length * static_cast<double>(b + 1);
            p.N = counts[b];
            p.Mean = counts[b] > 0 ? sums[b] / static_cast<double>(counts[b]) : NoValue;
            series.Points.push_back(p);
        }
        blocks.push_back(static_cast<int>(series.Points.size()));
        s.Scenarios.push_back(std::move(series));
    }
    const int most = blocks.empty() ? 0 : *std::max_element(blocks.begin(), blocks.end());
    // One window serves all scenarios, so that their curves are comparable; that is why smoothing
    // waits until the last scenario has run. The default follows the longest one: 200 blocks give
    // 10, and fewer than 40 give 1.
    s.Window = window > 0 ? window : std::max(1, most / 20);
    for (tScenarioSeries &sc : s.Scenarios) {
        // Blocks without a value go in as NaN to keep positions and block numbers in step; the
        // average skips them.
        std::vector<double> means;
        for (const tSeriesPoint &p : sc.Points)
            means.push_back(p.Mean);
        const auto moving = WelchMovingAverage(means, s.Window);
        for (std::size_t i = 0; i < sc.Points.size(); ++i)
            if (moving[i]) {
                sc.Points[i].Moving = *moving[i];
                sc.Points[i].HasMoving = true;
            }
    }
    return s;
}

// The layout must be the one the series was run with, since the series holds only the figure's
// number.
std::string SeriesText(const tFigureLayout &layout, const tSeries &s) {
    const tFigureOwner &o = OwnerOf(layout, s.Figure);
    std::ostringstream out;
    out << "Series of " << (o.Resource ? std::string("Resource") : o.Kind) << ' '
        << ModelTextToUtf8(o.Name) << ' ' << NameOf(layout, s.Figure) << " per time block ("
        << KindText(s.Kind) << "), mean over " << s.Replications
        << " replications from time 0, moving average of window " << s.Window << "\n";
    char line[160];
    for (const tScenarioSeries &sc : s.Scenarios) {
        const std::string settings = SettingsLabel(sc.Scenario);
        out << "Scenario " << sc.Scenario.Index << (settings.empty() ? "" : ": " + settings)
            << "\n";
        std::snprintf(line, sizeof line, "  %6s %12s %6s %14s %14s\n", "Block", "Time", "n", "Mean",
                      "Moving avg");
        out << line;
        for (const tSeriesPoint &p : sc.Points) {
            // The strings behind c_str() are temporaries that live until the end of this
            // statement, so the call must stay a single expression. A missing value prints as "-".
            std::snprintf(line, sizeof line, "  %6d %12s %6lld %14s %14s\n", p.Block,
                          ShortestReal(p.Time).c_str(), static_cast<long long>(p.N),
                          p.N > 0 ? Fixed(p.Mean).c_str() : "-",
                          p.HasMoving ? Fixed(p.Moving).c_str() : "-");
            out << line;
        }
    }
    return out.str();
}

std::string SeriesCsv(const tSeries &s) {
    std::ostringstream out;
    out << "scenario,settings,block,time,n,mean,moving_average\n";
    for (const tScenarioSeries &sc : s.Scenarios) {
        const std::string settings = CsvUtf8Field(SettingsLabel(sc.Scenario));
        // The time and the averages are written by ShortestReal, not with the three decimals of
        // the text table. A missing mean or moving average leaves its field empty, so each row
        // keeps seven columns.
        for (const tSeriesPoint &p : sc.Points)
            out << sc.Scenario.Index << ',' << settings << ',' << p.Block << ','
                << ShortestReal(p.Time) << ',' << p.N << ','
                << (p.N > 0 ? ShortestReal(p.Mean) : "") << ','
                << (p.HasMoving ? ShortestReal(p.Moving) : "") << '\n';
    }
    return out.str();
}

// Builds the chart in drawing order, so that later elements lie over earlier ones: background,
// titles, grid, warm-up mark, then curves and legend. The plot area is 500 by 314, what the
// margins leave of 760 by 420; the wide right margin holds the legend.
std::string SeriesSvg(const tFigureLayout &layout, const tSeries &s) {
    static const char *colours[] = {"#1f5fa8", "#c0392b", "#27ae60", "#8e44ad",
                                    "#d35400", "#16a085", "#7f8c8d", "#2c3e50"};
    const double width = 760.0, height = 420.0, left = 80.0, right = 180.0, top = 56.0,
                 bottom = 50.0;
    const double plotW = width - left - right, plotH = height - top - bottom;
    // The value range is taken from the means alone. That is enough for the moving averages too,
    // since an average of means cannot lie outside their extremes.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, end = 0.0;
    for (const tScenarioSeries &sc : s.Scenarios)
        for (const tSeriesPoint &p : sc.Points) {
            end = std::max(end, p.Time);
            if (p.N > 0) {
                lo = std::min(lo, p.Mean);
                hi = std::max(hi, p.Mean);
            }
        }
    // The range is still infinite when no point has a value; 0 to 1 then gives the axis something
    // to draw.
    if (!std::isfinite(lo)) {
        lo = 0.0;
        hi = 1.0;
    }
    const double step = NiceRange(lo, hi);
    double xEnd = std::max(end, 1.0);
    double xStart = 0.0;
    const double xStep = NiceRange(xStart, xEnd);
    // These capture by reference and so use the axis bounds as they stand after the NiceRange
    // calls.
    auto xOf = [&](double t) { return left + plotW * (t - xStart) / (xEnd - xStart); };
    // SVG's y grows downwards, so the highest value maps to the top edge: on an axis from 0 to 1,
    // 1 lands at 56 and 0 at 370.
    auto yOf = [&](double v) { return top + plotH * (hi - v) / (hi - lo); };
    const tFigureOwner &o = OwnerOf(layout, s.Figure);
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << SvgNumber(width)
        << "\" height=\"" << SvgNumber(height) << "\" viewBox=\"0 0 " << SvgNumber(width) << ' '
        << SvgNumber(height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg << "<text x=\"" << SvgNumber(left) << "\" y=\"22\" font-size=\"14\" font-weight=\"bold\">"
        << XmlText(ModelTextToUtf8(o.Name)) << ": " << XmlText(NameOf(layout, s.Figure))
        << " per time block</text>\n";
    svg << "<text x=\"" << SvgNumber(left) << "\" y=\"40\" fill=\"#555\">" << KindText(s.Kind)
        << ": mean of " << s.Replications
        << " replications (thin), moving average, w = " << s.Window << " (thick)</text>\n";
    SvgGrid(svg, left, top, plotW, plotH, lo, hi, step);
    // Half a step of slack keeps the last label when repeated addition lands slightly above xEnd.
    for (double t = xStart; t <= xEnd + xStep / 2; t += xStep)
        svg << "<text x=\"" << SvgNumber(xOf(t)) << "\" y=\"" << SvgNumber(top + plotH + 18)
            << "\" text-anchor=\"middle\">" << TickLabel(t, xStep) << "</text>\n";
    svg << "<text x=\"" << SvgNumber(left + plotW / 2) << "\" y=\"" << SvgNumber(height - 10)
        << "\" text-anchor=\"middle\" fill=\"#555\">time (end of the block)</text>\n";
    // A warm-up beyond the time axis is not drawn, as its mark would fall outside the plot.
    if (s.WarmUp && *s.WarmUp <= xEnd) {
        const double x = xOf(*s.WarmUp);
        svg << "<line x1=\"" << SvgNumber(x) << "\" x2=\"" << SvgNumber(x) << "\" y1=\""
            << SvgNumber(top) << "\" y2=\"" << SvgNumber(top + plotH)
            << "\" stroke=\"#555\" stroke-dasharray=\"6 4\"/>\n";
        svg << "<text x=\"" << SvgNumber(x + 4) << "\" y=\"" << SvgNumber(top + 14)
            << "\" fill=\"#555\">warm-up " << ShortestReal(*s.WarmUp) << "</text>\n";
    }
    for (std::size_t k = 0; k < s.Scenarios.size(); ++k) {
        const tScenarioSeries &sc = s.Scenarios[k];
        // The colours repeat after eight scenarios, so the ninth has the first one's colour again.
        const char *colour = colours[k % (sizeof colours / sizeof *colours)];
        // The thin line of the means goes first, so that the thick moving average is drawn over
        // it.
        for (const bool moving : {false, true}) {
            std::string points;
            for (const tSeriesPoint &p : sc.Points) {
                const bool has = moving ? p.HasMoving : p.N > 0;
                if (has)
                    points += SvgNumber(xOf(p.Time)) + "," +
                              SvgNumber(yOf(moving ? p.Moving : p.Mean)) + " ";
            }
            // Skips only this polyline; the scenario keeps its legend entry below.
            if (points.empty())
                continue;
            points.pop_back();
            svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\""
                << (moving ? "2.5" : "1") << "\"" << (moving ? "" : " stroke-opacity=\"0.5\"")
                << " points=\"" << points << "\"/>\n";
        }
        // Legend rows are 16 apart, the first at 64 and the second at 80.
        const double y = top + 16.0 * static_cast<double>(k) + 8.0;
        const std::string settings = SettingsLabel(sc.Scenario);
        svg << "<line x1=\"" << SvgNumber(left + plotW + 12) << "\" x2=\""
            << SvgNumber(left + plotW + 32) << "\" y1=\"" << SvgNumber(y) << "\" y2=\""
            << SvgNumber(y) << "\" stroke=\"" << colour << "\" stroke-width=\"2.5\"/>\n";
        svg << "<text x=\"" << SvgNumber(left + plotW + 36) << "\" y=\"" << SvgNumber(y + 4)
            << "\">"
            << XmlText(settings.empty() ? "scenario " + std::to_string(sc.Scenario.Index)
                                        : settings)
            << "</text>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

} // namespace fv
