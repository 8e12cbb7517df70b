/*
 * Turns the result of an experiment into csv files and an SVG plot with one panel per figure.
 * WriteExperimentCsv drives the run from inside the writing of replications.csv: it hands produce
 * a sink that appends the rows of each replication as it arrives, then makes the summary for the
 * second file from the returned result. ExperimentSvg works from the finished summaries, with
 * NiceRange and SvgGrid for the axis and XmlText for the labels. WriteExperimentCsv returns a
 * failed write in its outcome, while an error of produce leaves it as an exception.
 */
#include "session/experiment_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <sstream>

#include "model/file_io.h"
#include "model/settings.h"
#include "model/text.h"
#include "session/view_csv.h"

namespace fv {

// ---------------------------------------------------------------------------------------------
// Files

namespace {

// A view, not a copy: the text must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

} // namespace

void WriteTextFile(const std::string &fileName, std::string_view text, tLinks links) {
    std::string reason;
    if (WriteFileReplacing(fileName, BytesOf(text), reason, links) != tWriteResult::Written)
        throw tExperimentError(fileName + ": Cannot write output file (" + reason + ")");
}

std::string SettingsLabel(const tScenario &s) {
    std::string t;
    for (std::size_t i = 0; i < s.Settings.size(); ++i) {
        if (i)
            t += ' ';
        t += s.Settings[i].Text();
    }
    return t;
}

namespace {

// One column per field the sets and sweeps give ("Lift.tokens"), in their order: every scenario
// sets the same fields.
std::string SettingsHeader(const std::vector<tScenario> &scenarios) {
    // The fields come from the first scenario alone. Each ends in a comma, so the result goes
    // straight before the next column name, and without settings or scenarios it adds nothing.
    std::string header;
    if (!scenarios.empty())
        for (const tSetting &t : scenarios.front().Settings)
            header += CsvUtf8Field(t.Target + "." + t.FieldName, true) + ',';
    return header;
}

// The scenario's values of those fields, as typed, each followed by a comma.
std::string SettingsFields(const tScenario &s) {
    std::string fields;
    for (const tSetting &t : s.Settings)
        fields += CsvUtf8Field(t.Value) + ',';
    return fields;
}

// SettingsHeader works on plain scenarios, while a result wraps each in its summaries, so they are
// copied out here.
std::vector<tScenario> ScenariosOfResult(const tExperimentResult &result) {
    std::vector<tScenario> scenarios;
    for (const tScenarioResult &s : result.Scenarios)
        scenarios.push_back(s.Scenario);
    return scenarios;
}

// A summary's figure; empty where it has no value (no sample, or no interval below two).
std::string Figure(double v, bool present) {
    return present ? CsvReal(static_cast<long double>(v)) : std::string();
}

} // namespace

std::string ExperimentSummaryCsv(const tExperimentResult &result) {
    std::ostringstream out;
    out << "scenario," << SettingsHeader(ScenariosOfResult(result))
        << "position,kind,name,figure,n,mean,sd,ci_low,ci_high,half_width,min,max,time_unit\n";
    const std::string unit = CsvUtf8Field(result.Layout.TimeUnit);
    for (const tScenarioResult &s : result.Scenarios) {
        const std::string settings = SettingsFields(s.Scenario);
        for (const tFigureOwner &o : result.Layout.Owners) {
            const auto &names = result.Layout.FiguresOf(o);
            for (int f = 0; f < o.FigureCount; ++f) {
                const tFigureSummary &m = s.Figures[static_cast<std::size_t>(o.FirstFigure + f)];
                // One sample is enough for mean, min and max, while sd and the interval columns
                // need two. A row with n = 1 thus has three values and leaves sd, ci_low, ci_high
                // and half_width empty.
                const bool sampled = m.N > 0;
                const bool interval = m.HasInterval();
                out << s.Scenario.Index << ',' << settings << o.Position << ',' << o.Kind << ','
                    << CsvField(o.Name) << ',' << names[static_cast<std::size_t>(f)] << ',' << m.N
                    << ',' << Figure(m.Mean, sampled) << ',' << Figure(m.Sd, interval) << ','
                    << Figure(m.Low, interval) << ',' << Figure(m.High, interval) << ','
                    << Figure(m.HalfWidth, interval) << ',' << Figure(m.Min, sampled) << ','
                    << Figure(m.Max, sampled) << ',' << unit << '\n';
            }
        }
    }
    return out.str();
}

// produce is called by the callback of the first file, so rows are written while the experiment
// runs and need not be gathered in memory. When that callback is not reached, produce is called at
// the end without a sink, so the caller still gets a result.
tExperimentCsvOutcome
WriteExperimentCsv(const std::string &dir, const tFigureLayout &layout,
                   const std::vector<tScenario> &scenarios,
                   const std::function<tExperimentResult(const tReplicationSink &)> &produce) {
    std::vector<std::string> names;
    // Made once per owner, since the same name returns in the rows of each replication. Owner
    // names are Latin-1 model text and go through CsvField; settings and the time unit go through
    // CsvUtf8Field.
    for (const tFigureOwner &o : layout.Owners)
        names.push_back(CsvField(o.Name));
    std::vector<std::string> settings;
    // Looked up by r.Scenario below, so the scenarios must stand in the order of their numbers,
    // starting at 0.
    for (const tScenario &s : scenarios)
        settings.push_back(SettingsFields(s));
    const std::string unit = CsvUtf8Field(layout.TimeUnit);
    tExperimentCsvOutcome outcome;
    bool produced = false;
    std::string summary;
    std::exception_ptr failed;
    auto replications = [&](const tFileAppend &append) {
        // One buffer serves the heading and then, cleared each time, the rows of one replication
        // after another.
        std::string rows = "scenario,replication,seed," + SettingsHeader(scenarios) +
                           "position,kind,name,figure,value,time_unit\n";
        // Turns false at the first failed append and stays so, because rowsOf then returns before
        // it could set it again.
        bool ok = append(BytesOf(rows));
        auto rowsOf = [&](const tReplication &r) {
            if (!ok)
                return; // the run goes on; the file is refused at the end
            rows.clear();
            // The columns that the rows of this replication share. at() throws for a scenario
            // number outside the list instead of reading past its end.
            const std::string head = std::to_string(r.Scenario) + ',' + std::to_string(r.Number) +
                                     ',' + std::to_string(r.Seed) + ',' +
                                     settings.at(static_cast<std::size_t>(r.Scenario));
            for (std::size_t k = 0; k < layout.Owners.size(); ++k) {
                const tFigureOwner &o = layout.Owners[k];
                const auto &figures = layout.FiguresOf(o);
                for (int f = 0; f < o.FigureCount; ++f) {
                    // Values has the order of the layout, so the owner's first figure plus f finds
                    // the value. NaN marks a missing sample and is written as an empty field.
                    const double v = r.Values[static_cast<std::size_t>(o.FirstFigure + f)];
                    rows.append(head)
                        .append(std::to_string(o.Position))
                        .append(1, ',')
                        .append(o.Kind)
                        .append(1, ',')
                        .append(names[k])
                        .append(1, ',')
                        .append(figures[static_cast<std::size_t>(f)])
                        .append(1, ',')
                        .append(Figure(v, !std::isnan(v)))
                        .append(1, ',')
                        .append(unit)
                        .append(1, '\n');
                }
            }
            ok = append(BytesOf(rows));
        };
        // An error of produce (a result file that cannot be read, no worker thread) fails the
        // pair, which removes its temporary files, and is raised again after.
        try {
            outcome.Result = produce(rowsOf);
        } catch (...) {
            failed = std::current_exception();
            return false;
        }
        produced = true;
        summary = ExperimentSummaryCsv(outcome.Result);
        // A false here fails the files only: outcome.Result is already complete and is returned
        // with the failure.
        return ok;
    };
    const std::string base = WithSeparator(dir);
    // The order matters: the callback of summary.csv only appends the string that the callback of
    // replications.csv has filled, so the other way round it would write an empty text.
    const tFileToWrite files[] = {
        {base + "replications.csv", {}, tLinks::Follow, replications},
        {base + "summary.csv", {}, tLinks::Follow, [&](const tFileAppend &append) {
             return append(BytesOf(summary));
         }}};
    outcome.Failure = WriteFilesReplacing(files);
    if (failed)
        std::rethrow_exception(failed);
    // An error of produce has already left above, so this is true only when the callback never
    // called produce, and the experiment does not run twice.
    if (!produced)
        // replications.csv could not even be started: the result is made without it.
        outcome.Result = produce({});
    return outcome;
}

// ---------------------------------------------------------------------------------------------
// The plot

std::string XmlText(std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // XML 1.0 forbids most control characters, so those below 0x20 are dropped, line
            // breaks among them and tab excepted. Without the cast, the bytes of non-ASCII UTF-8
            // would be negative where char is signed and would be dropped too.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string SvgNumber(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// Aims at about five steps over the span and rounds to 1, 2, 5 or 10 times a power of ten. A span
// of 37 gives raw 7.4, power 1 and f 7.4, so the step is 5; a span of 0.8 gives raw 0.16, power
// 0.1 and f 1.6, so it is 0.2.
double NiceStep(double span) {
    // Written as a negation so that NaN takes this way too; a span of 0 would otherwise go into
    // the logarithm.
    if (!(span > 0.0))
        return 1.0;
    const double raw = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    return (f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0) * power;
}

// Widens lo and hi in place to multiples of the step it returns: 12 to 49 has step 5 and becomes
// 10 to 50.
double NiceRange(double &lo, double &hi) {
    // Equal bounds would make the scale of the plot divide by zero. They are moved apart by a
    // tenth of the value, at least 1: 480 alone becomes 432 to 528, then 420 to 540 with step 20.
    if (hi - lo <= 0.0) {
        const double pad = std::max(1.0, std::fabs(hi) * 0.1);
        lo -= pad;
        hi += pad;
    }
    const double step = NiceStep(hi - lo);
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    return step;
}

std::string TickLabel(double v, double step) {
    char buffer[32];
    // As many decimals as tell neighbouring ticks apart: step 0.2 gives 0.7 rounded up to 1, step
    // 0.05 gives 1.3 rounded up to 2.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    // A sum of steps that should be 0 is written so, not as "-0".
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(v) < step / 1e6 ? 0.0 : v);
    return buffer;
}

void SvgGrid(std::ostream &svg, double left, double top, double width, double height, double lo,
             double hi, double step) {
    // SVG counts y downwards, so hi falls on the top edge and lo on the bottom one. hi must lie
    // above lo, which NiceRange provides.
    auto yOf = [&](double v) { return top + height * (hi - v) / (hi - lo); };
    svg << "<rect x=\"" << SvgNumber(left) << "\" y=\"" << SvgNumber(top) << "\" width=\""
        << SvgNumber(width) << "\" height=\"" << SvgNumber(height)
        << "\" fill=\"none\" stroke=\"#888\"/>\n";
    // Repeated adding gathers rounding error, and v may end a little above hi; the half step of
    // slack keeps the top line.
    for (double v = lo; v <= hi + step / 2; v += step) {
        svg << "<line x1=\"" << SvgNumber(left) << "\" x2=\"" << SvgNumber(left + width)
            << "\" y1=\"" << SvgNumber(yOf(v)) << "\" y2=\"" << SvgNumber(yOf(v))
            << "\" stroke=\"#ddd\"/>\n";
        svg << "<text x=\"" << SvgNumber(left - 6) << "\" y=\"" << SvgNumber(yOf(v) + 4)
            << "\" text-anchor=\"end\">" << TickLabel(v, step) << "</text>\n";
    }
}

std::string ExperimentSvg(const tExperimentResult &result, const std::vector<int> &chosen) {
    std::vector<int> figures = chosen;
    // An empty choice, or one as long as the whole layout, is replaced by the first figure of each
    // Stop block, which is completed. Without a Stop block the list stays empty and the plot is a
    // white page.
    if (figures.empty() || static_cast<int>(figures.size()) == result.Layout.Count) {
        figures.clear();
        for (const tFigureOwner &o : result.Layout.Owners)
            if (!o.Resource && o.Kind == "Stop")
                figures.push_back(o.FirstFigure);
    }
    const int scenarios = static_cast<int>(result.Scenarios.size());
    // Each scenario's settings go one per line under its bar, so the slot is as wide as the
    // longest of them.
    std::size_t longest = 9;
    // A scenario without settings still gets one line, "as stored", whose 9 characters are the
    // least value of longest.
    std::size_t lines = 1;
    for (const tScenarioResult &s : result.Scenarios) {
        lines = std::max(lines, s.Scenario.Settings.size());
        for (const tSetting &t : s.Scenario.Settings)
            longest = std::max(longest, t.Text().size());
    }
    // Allows 7 units a character: a label of 20 gives 7 x 20 + 16 = 156, and short ones get the
    // least width of 90. size() counts bytes, so non-ASCII text only makes the slot wider.
    const double slot = std::max(90.0, 7.0 * static_cast<double>(longest) + 16.0);
    const double left = 80.0, right = 20.0, top = 52.0;
    const double bottom = 30.0 + 15.0 * static_cast<double>(lines);
    const double panelW = std::max(560.0, slot * scenarios + left + right);
    // More label lines make the panel taller but leave the plot area alone: plotH takes top and
    // bottom off again and is 180 + 16 = 196 each time.
    const double panelH = top + 180.0 + bottom + 16.0;
    std::ostringstream svg;
    const double height = panelH * static_cast<double>(std::max<std::size_t>(1, figures.size()));
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << SvgNumber(panelW)
        << "\" height=\"" << SvgNumber(height) << "\" viewBox=\"0 0 " << SvgNumber(panelW) << ' '
        << SvgNumber(height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // Rounded, not cut: a product such as 0.29 x 100 comes out just below 29 in floating point.
    const int percent = static_cast<int>(std::lround(result.Definition.Confidence * 100.0));
    for (std::size_t p = 0; p < figures.size(); ++p) {
        const int f = figures[p];
        const tFigureOwner *owner = nullptr;
        // The ranges of the owners do not overlap, so at most one holds f. An index outside the
        // layout finds none, and its panel is left blank.
        for (const tFigureOwner &o : result.Layout.Owners)
            if (f >= o.FirstFigure && f < o.FirstFigure + o.FigureCount)
                owner = &o;
        if (!owner)
            continue;
        const std::string figureName =
            result.Layout.FiguresOf(*owner)[static_cast<std::size_t>(f - owner->FirstFigure)];
        const double y0 = panelH * static_cast<double>(p);
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const tScenarioResult &s : result.Scenarios) {
            const tFigureSummary &m = s.Figures[static_cast<std::size_t>(f)];
            if (m.N == 0)
                continue; // no sample: nothing to draw
            lo = std::min(lo, m.Low);
            hi = std::max(hi, m.High);
        }
        // Still infinite when no scenario has a sample; the range 0 to 1 then gives an empty grid
        // instead of a division of infinities.
        if (!std::isfinite(lo)) {
            lo = 0.0;
            hi = 1.0;
        }
        const double step = NiceRange(lo, hi);
        const double plotW = panelW - left - right;
        const double plotH = panelH - top - bottom;
        auto yOf = [&](double v) { return y0 + top + plotH * (hi - v) / (hi - lo); };
        // The middle of the scenario's share of the width: with 4 scenarios the first stands at an
        // eighth of plotW.
        auto xOf = [&](int s) { return left + plotW * (s + 0.5) / scenarios; };
        svg << "<text x=\"" << SvgNumber(left) << "\" y=\"" << SvgNumber(y0 + 20)
            << "\" font-size=\"14\" font-weight=\"bold\">" << XmlText(ModelTextToUtf8(owner->Name))
            << ": " << XmlText(figureName) << "</text>\n";
        svg << "<text x=\"" << SvgNumber(left) << "\" y=\"" << SvgNumber(y0 + 38)
            << "\" fill=\"#555\">mean (dot) and " << percent
            << " % confidence interval (bar) per scenario</text>\n";
        SvgGrid(svg, left, y0 + top, plotW, plotH, lo, hi, step);
        for (int s = 0; s < scenarios; ++s) {
            const tScenarioResult &sr = result.Scenarios[static_cast<std::size_t>(s)];
            const tFigureSummary &m = sr.Figures[static_cast<std::size_t>(f)];
            const double x = xOf(s);
            // Without a sample only the bar and the dot are left out; the labels and "n = 0" still
            // show that the scenario was there.
            if (m.N > 0) {
                svg << "<line x1=\"" << SvgNumber(x) << "\" x2=\"" << SvgNumber(x) << "\" y1=\""
                    << SvgNumber(yOf(m.Low)) << "\" y2=\"" << SvgNumber(yOf(m.High))
                    << "\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>\n";
                for (double v : {m.Low, m.High})
                    svg << "<line x1=\"" << SvgNumber(x - 8) << "\" x2=\"" << SvgNumber(x + 8)
                        << "\" y1=\"" << SvgNumber(yOf(v)) << "\" y2=\"" << SvgNumber(yOf(v))
                        << "\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>\n";
                // SVG paints in document order, so the dot has to come after the bar to lie on top
                // of it.
                svg << "<circle cx=\"" << SvgNumber(x) << "\" cy=\"" << SvgNumber(yOf(m.Mean))
                    << "\" r=\"4\" fill=\"#c0392b\"/>\n";
            }
            std::vector<std::string> label;
            for (const tSetting &t : sr.Scenario.Settings)
                label.push_back(t.Text());
            if (label.empty())
                label.push_back("as stored");
            double y = y0 + top + plotH + 18;
            for (const std::string &l : label) {
                svg << "<text x=\"" << SvgNumber(x) << "\" y=\"" << SvgNumber(y)
                    << "\" text-anchor=\"middle\">" << XmlText(l) << "</text>\n";
                y += 15;
            }
            // The loop leaves y one line below the last label, so the count follows however many
            // settings there are.
            svg << "<text x=\"" << SvgNumber(x) << "\" y=\"" << SvgNumber(y + 2)
                << "\" text-anchor=\"middle\" fill=\"#555\">n = " << m.N << "</text>\n";
        }
    }
    svg << "</svg>\n";
    return svg.str();
}

} // namespace fv
