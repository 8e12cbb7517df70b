/*
 * Compares scenarios over replications that share a seed, and presents the outcome as text, CSV or
 * SVG. Figure values are first collected per scenario and replication number. The comparison then
 * subtracts the reference's value from each other scenario's within the same number and summarises
 * the differences, and with a goal it also ranks the scenarios by mean and pairs the first two.
 * The three writers only read that finished comparison together with the result it came from,
 * whose layout supplies the owners and names of the figures.
 */
#include "session/experiment_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "model/text.h"
#include "session/experiment_output.h"
#include "session/view_csv.h"

namespace fv {

const char *GoalName(tGoal g) {
    switch (g) {
    case tGoal::Min:
        return "min";
    case tGoal::Max:
        return "max";
    case tGoal::None:
        break;
    }
    return "";
}

bool DefaultTableFigure(const tFigureOwner &owner, const std::string &name) {
    return owner.Resource || name == "completed" || name == "time_in_node_mean";
}

// An empty choice, or one with as many entries as the layout has figures, selects the default
// figures. Another choice is returned in ascending order without duplicates: 7, 2, 7 becomes 2, 7.
// The length is tested before duplicates are removed.
std::vector<int> TableFigures(const tFigureLayout &layout, const std::vector<int> &chosen) {
    if (!chosen.empty() && static_cast<int>(chosen.size()) != layout.Count) {
        std::vector<int> sorted = chosen;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        return sorted;
    }
    std::vector<int> figures;
    for (const tFigureOwner &o : layout.Owners) {
        const auto &names = layout.FiguresOf(o);
        for (int f = 0; f < o.FigureCount; ++f) {
            const std::string &name = names[static_cast<std::size_t>(f)];
            if (DefaultTableFigure(o, name))
                figures.push_back(o.FirstFigure + f);
        }
    }
    return figures;
}

// A failed replication leaves no entry, so its number later forms no pair. Values are stored in
// the order of Figures, which means that readers index them by position in that list and not by
// layout index. Adding the same scenario and number again replaces the earlier values.
void tPairedValues::Add(const tReplication &r) {
    if (!r.Ok())
        return;
    std::vector<double> v;
    v.reserve(Figures.size());
    for (int f : Figures)
        v.push_back(r.Values.at(static_cast<std::size_t>(f)));
    Values[{r.Scenario, r.Number}] = std::move(v);
}

const std::vector<double> *tPairedValues::Find(int scenario, int number) const {
    const auto it = Values.find({scenario, number});
    return it == Values.end() ? nullptr : &it->second;
}

std::vector<int> tPairedValues::NumbersOf(int scenario) const {
    std::vector<int> numbers;
    // Keys sort by scenario and then by number. Replications count from 1, so number 0 is a lower
    // bound for the whole scenario, and the walk ends at the first key of another one. The result
    // is therefore ascending.
    for (auto it = Values.lower_bound({scenario, 0});
         it != Values.end() && it->first.first == scenario; ++it)
        numbers.push_back(it->first.second);
    return numbers;
}

namespace {

// Scenario a minus scenario b for the k-th collected figure, over the numbers both have, in
// number order.
tPairedDifference Paired(const tPairedValues &values, std::size_t k, int a, int b,
                         double confidence) {
    tPairedDifference d;
    d.Scenario = a;
    d.Other = b;
    std::vector<double> differences;
    // A pair is a pair only where both replications have the figure (a figure without a sample
    // is NaN).
    for (int n : values.NumbersOf(a)) {
        const std::vector<double> *other = values.Find(b, n);
        if (!other)
            continue;
        // Find(a, n) can't be null here, because n was taken from scenario a's own numbers. If a
        // has 5, 7 and NaN where b has 4, 4 and 2, the differences are 1 and 3 and the third
        // number is dropped.
        const double x = (*values.Find(a, n))[k], y = (*other)[k];
        if (!std::isnan(x) && !std::isnan(y))
            differences.push_back(x - y);
    }
    d.Difference = SummarizeFigure(differences, confidence);
    return d;
}

// Each owner covers a half-open range: a first figure of 10 and a count of 4 own 10 to 13. An
// index outside all ranges raises, so callers can use the reference without a check.
const tFigureOwner &OwnerOf(const tFigureLayout &layout, int figure) {
    for (const tFigureOwner &o : layout.Owners)
        if (figure >= o.FirstFigure && figure < o.FirstFigure + o.FigureCount)
            return o;
    throw tExperimentError("figure " + std::to_string(figure) + " is not in the layout");
}

const std::string &FigureName(const tFigureLayout &layout, int figure) {
    const tFigureOwner &o = OwnerOf(layout, figure);
    return layout.FiguresOf(o)[static_cast<std::size_t>(figure - o.FirstFigure)];
}

std::string Fixed(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

std::string IntervalText(const tFigureSummary &s) {
    if (!s.HasInterval())
        return "-";
    std::string t = "[";
    t.append(Fixed(s.Low)).append(", ").append(Fixed(s.High));
    t += ']';
    return t;
}

int Percent(double confidence) {
    // Rounding matters because the product can fall just below the whole number: 0.29 * 100.0 is
    // slightly under 29 in binary, and a plain cast would give 28.
    return static_cast<int>(std::lround(confidence * 100.0));
}

} // namespace

tComparison CompareScenarios(const tExperimentResult &result, const tPairedValues &values,
                             int reference, tGoal goal) {
    const int scenarios = static_cast<int>(result.Scenarios.size());
    // Checked first because the reference comes from the command line and is afterwards taken as a
    // valid scenario index.
    if (reference < 0 || reference >= scenarios)
        throw tExperimentError("--compare-to: " + std::to_string(reference) +
                               " is not a scenario (there are " + std::to_string(scenarios) +
                               ", from 0)");
    tComparison c;
    c.Reference = reference;
    c.Goal = goal;
    c.Confidence = result.Definition.Confidence;
    const std::vector<int> &figures = values.FigureList();
    // k is the position in the collected list and fc.Figure the layout index. The paired values
    // are read with the first, the scenario summaries with the second, and the two must not be
    // swapped.
    for (std::size_t k = 0; k < figures.size(); ++k) {
        tFigureComparison fc;
        fc.Figure = figures[k];
        // The reference is always subtracted, so a negative difference means that the scenario's
        // value is below the reference's. With a single scenario the list stays empty.
        for (int s = 0; s < scenarios; ++s)
            if (s != reference)
                fc.Against.push_back(Paired(values, k, s, reference, c.Confidence));
        if (goal != tGoal::None) {
            // The order of the means; equal means keep the lower index first.
            std::vector<int> order;
            // A scenario without a sample has no mean to rank, so it can become neither best nor
            // next.
            for (int s = 0; s < scenarios; ++s)
                if (result.Scenarios[static_cast<std::size_t>(s)]
                        .Figures[static_cast<std::size_t>(fc.Figure)]
                        .N > 0)
                    order.push_back(s);
            auto mean = [&](int s) {
                return result.Scenarios[static_cast<std::size_t>(s)]
                    .Figures[static_cast<std::size_t>(fc.Figure)]
                    .Mean;
            };
            // For the goal Min, means of 4.0, 3.5 and 3.5 for scenarios 0, 1 and 2 give the order
            // 1, 2, 0, so 1 is best and 2 is next.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return goal == tGoal::Min ? mean(a) < mean(b) : mean(a) > mean(b);
            });
            if (!order.empty())
                fc.Best = order[0];
            // Next and BestNext are set together, and the writers rely on that when they read
            // BestNext after testing only Next. The difference is best minus next. It covers only
            // the replication numbers both have, while the ranking uses each scenario's own mean,
            // so the two can differ when a replication failed.
            if (order.size() > 1) {
                fc.Next = order[1];
                fc.BestNext = Paired(values, k, order[0], order[1], c.Confidence);
            }
        }
        c.Figures.push_back(std::move(fc));
    }
    return c;
}

std::string ComparisonText(const tExperimentResult &result, const tComparison &c) {
    std::ostringstream out;
    const int percent = Percent(c.Confidence);
    out << "Compared with scenario " << c.Reference
        << " (paired differences over the replications of the same seeds; * the " << percent
        << " % interval excludes 0)\n";
    char line[320];
    std::snprintf(line, sizeof line, "  %-9s %-20s %-22s %8s %14s %12s  %d %% interval\n", "Kind",
                  "Name", "Figure", "Scenario", "Difference", "+/-", percent);
    out << line;
    for (const tFigureComparison &fc : c.Figures) {
        const tFigureOwner &o = OwnerOf(result.Layout, fc.Figure);
        for (const tPairedDifference &d : fc.Against) {
            const tFigureSummary &m = d.Difference;
            // The strings behind the c_str() pointers are temporaries that live until the end of
            // this statement, which is long enough because snprintf copies them into the line.
            std::snprintf(line, sizeof line, "  %-9s %-20s %-22s %8d %14s %12s  %s%s\n",
                          o.Kind.c_str(), ModelTextToUtf8(o.Name).c_str(),
                          FigureName(result.Layout, fc.Figure).c_str(), d.Scenario,
                          m.N > 0 ? Fixed(m.Mean).c_str() : "-",
                          m.HasInterval() ? Fixed(m.HalfWidth).c_str() : "-",
                          IntervalText(m).c_str(), d.ExcludesZero() ? " *" : "");
            out << line;
        }
    }
    // Without a goal nothing was ranked, so the text ends after the differences.
    if (c.Goal == tGoal::None)
        return out.str();
    out << "Best scenario per figure (" << (c.Goal == tGoal::Min ? "smaller" : "larger")
        << " is better)\n";
    for (const tFigureComparison &fc : c.Figures) {
        const tFigureOwner &o = OwnerOf(result.Layout, fc.Figure);
        std::snprintf(line, sizeof line, "  %-9s %-20s %-22s ", o.Kind.c_str(),
                      ModelTextToUtf8(o.Name).c_str(),
                      FigureName(result.Layout, fc.Figure).c_str());
        out << line;
        // There is no best when no scenario has a sample of this figure. The row is still written,
        // with a dash.
        if (!fc.Best) {
            out << "-\n";
            continue;
        }
        const double mean = result.Scenarios[static_cast<std::size_t>(*fc.Best)]
                                .Figures[static_cast<std::size_t>(fc.Figure)]
                                .Mean;
        out << "scenario " << *fc.Best << " (" << Fixed(mean) << ")";
        if (fc.Next) {
            const tFigureSummary &m = fc.BestNext->Difference;
            out << (fc.Separated() ? ", separated from " : ", not separated from ") << "scenario "
                << *fc.Next << " at " << percent << " % (difference "
                << (m.N > 0 ? Fixed(m.Mean) : "-") << " " << IntervalText(m) << ")";
        }
        out << "\n";
    }
    return out.str();
}

std::string ComparisonCsv(const tExperimentResult &result, const tComparison &c) {
    std::ostringstream out;
    out << "reference,scenario,position,kind,name,figure,n,mean,sd,ci_low,ci_high,half_width,"
           "excludes_zero,goal,best,next,separated\n";
    for (const tFigureComparison &fc : c.Figures) {
        const tFigureOwner &o = OwnerOf(result.Layout, fc.Figure);
        std::string best = ",,,";
        if (c.Goal != tGoal::None) {
            best = std::string(",") + GoalName(c.Goal) + ",";
            best += fc.Best ? std::to_string(*fc.Best) : "";
            best += ",";
            best += fc.Next ? std::to_string(*fc.Next) : "";
            best += ",";
            best += fc.Next ? (fc.Separated() ? "true" : "false") : "";
        }
        for (const tPairedDifference &d : fc.Against) {
            // A mean needs one pair, while the spread and the limits need an interval. What is
            // missing becomes an empty field and not a 0, which a reader could take for a measured
            // value.
            const tFigureSummary &m = d.Difference;
            const bool interval = m.HasInterval();
            out << c.Reference << ',' << d.Scenario << ',' << o.Position << ',' << o.Kind << ','
                << CsvField(o.Name) << ',' << FigureName(result.Layout, fc.Figure) << ',' << m.N
                << ',' << (m.N > 0 ? ShortestReal(m.Mean) : "") << ','
                << (interval ? ShortestReal(m.Sd) : "") << ','
                << (interval ? ShortestReal(m.Low) : "") << ','
                << (interval ? ShortestReal(m.High) : "") << ','
                << (interval ? ShortestReal(m.HalfWidth) : "") << ','
                << (d.ExcludesZero() ? "true" : "false") << best << '\n';
        }
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// The plot: one panel per figure, the paired difference of every scenario against the reference
// with its interval, and the zero line.

namespace {

// The width or height attribute of a document's root element.
double RootSize(const std::string &svg, const char *name) {
    // The leading space keeps "width" from matching inside a name such as "stroke-width".
    const std::string key = std::string(" ") + name + "=\"";
    const std::size_t end = svg.find('>');
    const std::size_t at = svg.find(key);
    // Only a match before the first '>' counts, so an attribute of an inner element isn't taken
    // for the root's. A missing attribute gives 0.
    if (at == std::string::npos || at > end)
        return 0.0;
    // strtod stops at the closing quote, so the value needs no cutting out.
    return std::strtod(svg.c_str() + at + key.size(), nullptr);
}

} // namespace

std::string ComparisonSvg(const tExperimentResult &result, const tComparison &c) {
    // The reference gets no slot of its own, since its difference from itself would be 0.
    const int bars = static_cast<int>(result.Scenarios.size()) - 1;
    const double slot = 90.0, left = 80.0, right = 20.0, top = 52.0, bottom = 48.0;
    // Five slots need 5 * 90 + 100 = 550 and get the minimum of 560; six need 640 and widen the
    // panel.
    const double panelW = std::max(560.0, slot * std::max(1, bars) + left + right);
    const double panelH = top + 180.0 + bottom;
    // A panel is 52 + 180 + 48 = 280 high, so three figures make 840. With no figures the height
    // of one panel is kept, so that the document doesn't collapse to 0.
    const double height = panelH * static_cast<double>(std::max<std::size_t>(1, c.Figures.size()));
    const int percent = Percent(c.Confidence);
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << SvgNumber(panelW)
        << "\" height=\"" << SvgNumber(height) << "\" viewBox=\"0 0 " << SvgNumber(panelW) << ' '
        << SvgNumber(height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (std::size_t p = 0; p < c.Figures.size(); ++p) {
        const tFigureComparison &fc = c.Figures[p];
        const tFigureOwner &o = OwnerOf(result.Layout, fc.Figure);
        const double y0 = panelH * static_cast<double>(p);
        double lo = 0.0, hi = 0.0; // the zero line is always shown
        for (const tPairedDifference &d : fc.Against) {
            const tFigureSummary &m = d.Difference;
            if (m.N == 0)
                continue;
            // The range takes in the mean as well as the limits, so a dot without an interval also
            // stays inside the plot.
            lo = std::min({lo, m.Mean, m.HasInterval() ? m.Low : m.Mean});
            hi = std::max({hi, m.Mean, m.HasInterval() ? m.High : m.Mean});
        }
        // yOf divides by hi - lo, so hi must be above lo after this call, even when all
        // differences are 0 and both started at 0.
        const double step = NiceRange(lo, hi);
        const double plotW = panelW - left - right;
        const double plotH = panelH - top - bottom;
        // SVG's y axis points down, so hi maps to the top edge of the plot. In the second panel
        // (y0 = 280), with a range of -10 to 10, the value 0 lands at 280 + 52 + 180 * 10 / 20 =
        // 422.
        auto yOf = [&](double v) { return y0 + top + plotH * (hi - v) / (hi - lo); };
        svg << "<text x=\"" << SvgNumber(left) << "\" y=\"" << SvgNumber(y0 + 20)
            << "\" font-size=\"14\" font-weight=\"bold\">" << XmlText(ModelTextToUtf8(o.Name))
            << ": " << XmlText(FigureName(result.Layout, fc.Figure)) << " against scenario "
            << c.Reference << "</text>\n";
        svg << "<text x=\"" << SvgNumber(left) << "\" y=\"" << SvgNumber(y0 + 38)
            << "\" fill=\"#555\">paired difference (dot) and " << percent
            << " % interval (bar); red where the interval excludes 0";
        if (fc.Best) {
            svg << "; best: scenario " << *fc.Best;
            if (fc.Next)
                svg << (fc.Separated() ? ", separated from " : ", not separated from ")
                    << "scenario " << *fc.Next;
        }
        svg << "</text>\n";
        // SVG paints in document order, so the grid has to come before the zero line, the bars and
        // the dots.
        SvgGrid(svg, left, y0 + top, plotW, plotH, lo, hi, step);
        svg << "<line x1=\"" << SvgNumber(left) << "\" x2=\"" << SvgNumber(left + plotW)
            << "\" y1=\"" << SvgNumber(yOf(0.0)) << "\" y2=\"" << SvgNumber(yOf(0.0))
            << "\" stroke=\"#333\"/>\n";
        for (std::size_t i = 0; i < fc.Against.size(); ++i) {
            const tPairedDifference &d = fc.Against[i];
            const tFigureSummary &m = d.Difference;
            // Half a slot is added to centre the bar. With a plot 460 wide and two bars the
            // centres are 80 + 115 = 195 and 80 + 345 = 425.
            const double x = left + plotW * (static_cast<double>(i) + 0.5) /
                                        static_cast<double>(std::max(1, bars));
            const char *colour = d.ExcludesZero() ? "#c0392b" : "#1f5fa8";
            if (m.HasInterval()) {
                svg << "<line x1=\"" << SvgNumber(x) << "\" x2=\"" << SvgNumber(x) << "\" y1=\""
                    << SvgNumber(yOf(m.Low)) << "\" y2=\"" << SvgNumber(yOf(m.High))
                    << "\" stroke=\"" << colour << "\" stroke-width=\"2\"/>\n";
                for (double v : {m.Low, m.High})
                    svg << "<line x1=\"" << SvgNumber(x - 8) << "\" x2=\"" << SvgNumber(x + 8)
                        << "\" y1=\"" << SvgNumber(yOf(v)) << "\" y2=\"" << SvgNumber(yOf(v))
                        << "\" stroke=\"" << colour << "\" stroke-width=\"2\"/>\n";
            }
            // Drawn after the bar so that the dot lies on top. Pairs without an interval show the
            // dot alone, and no pairs show only the labels.
            if (m.N > 0)
                svg << "<circle cx=\"" << SvgNumber(x) << "\" cy=\"" << SvgNumber(yOf(m.Mean))
                    << "\" r=\"4\" fill=\"" << colour << "\"/>\n";
            // When the reference itself is best, no label here matches, and only the panel's
            // subtitle names it.
            const bool best = fc.Best && *fc.Best == d.Scenario;
            svg << "<text x=\"" << SvgNumber(x) << "\" y=\"" << SvgNumber(y0 + top + plotH + 18)
                << "\" text-anchor=\"middle\"" << (best ? " font-weight=\"bold\"" : "")
                << ">scenario " << d.Scenario << (best ? " (best)" : "") << "</text>\n";
            // This n counts the pairs used for the difference, which can be fewer than the
            // replications of either scenario.
            svg << "<text x=\"" << SvgNumber(x) << "\" y=\"" << SvgNumber(y0 + top + plotH + 34)
                << "\" text-anchor=\"middle\" fill=\"#555\">n = " << m.N << "</text>\n";
        }
    }
    svg << "</svg>\n";
    return svg.str();
}

std::string StackSvg(const std::string &upper, const std::string &lower) {
    // Neither document is scaled: the wider one sets the width and the other stays at the left
    // edge.
    const double w = std::max(RootSize(upper, "width"), RootSize(lower, "width"));
    const double h1 = RootSize(upper, "height");
    const double h = h1 + RootSize(lower, "height");
    std::ostringstream svg;
    // The roots of both documents are dropped below along with their attributes, so the font
    // settings their text inherits must be given again here.
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << SvgNumber(w) << "\" height=\""
        << SvgNumber(h) << "\" viewBox=\"0 0 " << SvgNumber(w) << ' ' << SvgNumber(h)
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The content of each document, moved down by the height of those above it.
    auto place = [&](const std::string &doc, double y) {
        // The search starts at "<svg" so that the '>' of an XML declaration in front of it isn't
        // taken for the end of the root tag.
        const std::size_t root = doc.find("<svg");
        const std::size_t open = root == std::string::npos ? root : doc.find('>', root);
        // The last closing tag belongs to the root, even if the document has nested svg elements.
        const std::size_t close = doc.rfind("</svg>");
        // A document without a complete root element is left out, and the other one keeps its
        // place.
        if (open == std::string::npos || close == std::string::npos || close < open)
            return;
        // Only the text between the root's tags is copied. The group's shift moves all of it at
        // once, so the coordinates inside stay unchanged.
        svg << "<g transform=\"translate(0 " << SvgNumber(y) << ")\">"
            << doc.substr(open + 1, close - open - 1) << "</g>\n";
    };
    place(upper, 0.0);
    place(lower, h1);
    svg << "</svg>\n";
    return svg.str();
}

} // namespace fv
