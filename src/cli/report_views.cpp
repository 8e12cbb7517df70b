/*
 * Answers a report request by splitting the view's text at its colon, building that view's data
 * from the document and handing it to the matching Render function. Each Render function switches
 * on the format: JSON is put together as a tJson tree and written in one go, CSV comes from the
 * results code, and readable text goes mostly through WriteTextTable. RenderReport settles the
 * view, chart and block before it renders, so a usage error leaves the output stream untouched.
 * The Parse functions turn option words into the enums the request carries.
 */
#include "cli/report_views.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/json.h"
#include "model/text.h"
#include "model/time_units.h"
#include "results/names.h"
#include "results/parts_on_hand.h"
#include "results/table.h"

namespace fv {

namespace {

// A small JSON document, written with the top object's keys one per line.
class tJson {
public:
    // Numbers and strings keep their finished JSON text in Text from the moment they are made;
    // arrays and objects keep their children in Items and are turned into text only by Write.
    enum class tType { Null, Integer, Real, String, Array, Object };

    static tJson Int(std::int64_t v) {
        tJson j(tType::Integer);
        j.Text = std::to_string(v);
        return j;
    }
    static tJson Real(double v) {
        tJson j(tType::Real);
        j.Text = cli::RealJson(v);
        return j;
    }
    // Model text (Latin-1).
    static tJson Str(std::string_view latin1) {
        // The text is converted before it is quoted, so a string already in UTF-8 must not be
        // passed in: its non-ASCII characters would be converted a second time.
        tJson j(tType::String);
        j.Text = cli::QuoteJson(ModelTextToUtf8(latin1));
        return j;
    }
    // One line when inlineForm, else one item per line.
    static tJson Array(bool inlineForm) {
        tJson j(tType::Array);
        j.Inline = inlineForm;
        return j;
    }
    static tJson Object(bool inlineForm) {
        tJson j(tType::Object);
        j.Inline = inlineForm;
        return j;
    }

    // For arrays: the item is stored with an empty key, which Write ignores because it prints keys
    // for objects only.
    tJson &Add(tJson item) {
        Items.emplace_back(std::string(), std::move(item));
        return *this;
    }
    // For objects: appends without searching for the key, so keys come out in the order of the
    // calls, and setting one twice would write it twice.
    tJson &Set(std::string_view key, tJson value) {
        Items.emplace_back(std::string(key), std::move(value));
        return *this;
    }

    // Appends this value to out and calls itself for the children. The indent is that of the line
    // the value starts on: children on their own lines go two blanks deeper, and the closing
    // bracket returns to indent. An inline value passes indent on unchanged, since its children
    // stay on the same line.
    void Write(std::string &out, int indent) const {
        if (Type != tType::Array && Type != tType::Object) {
            out += Text;
            return;
        }
        const bool object = Type == tType::Object;
        out += object ? '{' : '[';
        bool first = true;
        for (const auto &[key, value] : Items) {
            // The separator is written before each item but the first, so no comma is left at the
            // end. The inline form adds a blank, the other form a line break just below.
            if (!first)
                out += Inline ? ", " : ",";
            first = false;
            if (!Inline) {
                out += '\n';
                out.append(static_cast<std::size_t>(indent + 2), ' ');
            }
            if (object) {
                out += cli::QuoteJson(key);
                out += ": ";
            }
            value.Write(out, Inline ? indent : indent + 2);
        }
        // An empty array or object skips this and closes at once, as "[]" or "{}", even when it is
        // not inline.
        if (!Inline && !Items.empty()) {
            out += '\n';
            out.append(static_cast<std::size_t>(indent), ' ');
        }
        out += object ? '}' : ']';
    }

private:
    // Private, so that code outside the class starts a value through the factories above, which
    // fill Text or Inline to suit the type.
    explicit tJson(tType type) : Type(type) {}
    tType Type;
    bool Inline = false;
    std::string Text;
    // A vector of pairs and not a map, because the order of insertion is the order of the output.
    std::vector<std::pair<std::string, tJson>> Items;
};

// Builds the whole text in memory before it touches the stream, and ends it with a line break.
void WriteJson(const tJson &json, std::ostream &out) {
    std::string text;
    json.Write(text, 0);
    out << text << '\n';
}

// Narrows each value to double, so digits that only a long double can hold are lost in the JSON.
tJson RealArray(const std::vector<long double> &values) {
    tJson a = tJson::Array(true);
    for (long double v : values)
        a.Add(tJson::Real(static_cast<double>(v)));
    return a;
}

tJson StringArray(const std::vector<std::string> &lines, bool inlineForm) {
    tJson a = tJson::Array(inlineForm);
    for (const std::string &line : lines)
        a.Add(tJson::Str(line));
    return a;
}

// Fixed point with the given decimals, as the program writes numbers.
std::string Fixed(long double v, int decimals) {
    return Trim(RealText(v, 0, decimals));
}

// A readable table: the first column left-aligned, the others right-aligned,
// two blanks apart.
void WriteTextTable(const std::vector<std::vector<std::string>> &rows, std::ostream &out) {
    // Two passes are needed: a column's width is known only after every row has been seen. Rows
    // may differ in length, and widths grows with the longest one.
    std::vector<std::size_t> widths;
    std::vector<std::vector<std::string>> shown;
    for (const auto &row : rows) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < row.size(); ++i) {
            cells.push_back(ModelTextToUtf8(row[i]));
            if (widths.size() <= i)
                widths.push_back(0);
            // Measured on the Latin-1 cell, not on its UTF-8 copy: "Zoë" counts 3 here, though the
            // copy has 4 bytes. The padding below subtracts the same measure, so it cannot fall
            // below zero.
            widths[i] = std::max(widths[i], row[i].size());
        }
        shown.push_back(std::move(cells));
    }
    for (std::size_t r = 0; r < shown.size(); ++r) {
        std::string line;
        for (std::size_t i = 0; i < shown[r].size(); ++i) {
            // Widths count characters: a Latin-1 byte is one character however UTF-8
            // writes it.
            const std::size_t pad = widths[i] - rows[r][i].size();
            if (i == 0)
                line += shown[r][i] + std::string(pad, ' ');
            else
                line += "  " + std::string(pad, ' ') + shown[r][i];
        }
        // Removes the blanks left by an empty last cell or by the padding of a lone first column.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    }
}

// Accepts the exact lower-case words only. When none matches, kind keeps its value and the caller
// has to go by the result.
bool ParseChart(std::string_view text, tChartKind &kind) {
    static const std::pair<const char *, tChartKind> names[] = {
        {"activity", tChartKind::Activity},
        {"transactions", tChartKind::Transactions},
        {"queue-count", tChartKind::QueueCount},
        {"queue-time", tChartKind::QueueTime},
        {"normal-resources", tChartKind::NormalResources},
        {"consumable-resources", tChartKind::ConsumableResources}};
    for (const auto &[name, value] : names)
        if (text == name) {
            kind = value;
            return true;
        }
    return false;
}

// The position is the document index, the same number the critical path view prints, so blocks
// with equal names can be told apart in an error text.
std::string BlockLabel(const tScreen &doc, const tBlock &b) {
    return "block \"" + ModelTextToUtf8(b.Name) + "\"" + " (position " +
           std::to_string(doc.IndexOf(&b)) + ", " + NodeKindName(b.Node().Kind) + ")";
}

// Shown when a view is not recognised. It is plain text, so a view added to or removed from
// RenderReport has to be changed here by hand.
const char *const ViewList = "table, by-node, by-resource, summary, histogram:BLOCK, resource-use, "
                             "resource-list:BLOCK, chart:KIND, parts:BLOCK, critical-path";

} // namespace

void RenderListing(const tListing &listing, tReportFormat format, std::ostream &out) {
    switch (format) {
    case tReportFormat::Json: {
        tJson j = tJson::Object(false);
        j.Set("caption", tJson::Str(listing.Caption));
        j.Set("lines", StringArray(listing.Lines, false));
        WriteJson(j, out);
        break;
    }
    case tReportFormat::Csv:
        out << ListingCsv(listing);
        break;
    case tReportFormat::Text:
        // Only the lines are printed; the caption is part of the JSON form but not of this one.
        for (const std::string &line : listing.Lines)
            out << ModelTextToUtf8(line) << '\n';
        break;
    }
}

// Without data, JSON and text give the NoDataYet message in place of the bars; for CSV the chart
// is handed to SummaryCsv either way.
void RenderSummary(const tGanttChart &chart, const tScreen &doc, tReportFormat format,
                   std::ostream &out) {
    const bool data = SummaryHasData(chart, doc);
    const bool gantt = chart.Time == tTimeDisplay::Gantt;
    switch (format) {
    case tReportFormat::Json: {
        tJson j = tJson::Object(false);
        // In this case "message" is the only key, so a reader has to test for it before it looks
        // for "title" or "bars".
        if (!data) {
            j.Set("message", tJson::Str(NoDataYet));
            WriteJson(j, out);
            return;
        }
        j.Set("title", tJson::Str(chart.Title));
        j.Set("time_unit", tJson::Str(TimeUnitName(doc.TimeUnit)));
        j.Set("largest", tJson::Real(static_cast<double>(chart.Largest)));
        const auto labels = ScaleLabels(chart.Largest);
        j.Set("scale", StringArray({labels.begin(), labels.end()}, true));
        tJson bars = tJson::Array(false);
        for (const tDuration &bar : chart.Bars) {
            tJson b = tJson::Object(true);
            b.Set("name", tJson::Str(bar.Name));
            // What these ends mean depends on chart.Time. For Gantt, outer runs from earliest
            // start to latest end, inner from mean start to mean end, and the marker is the
            // earliest end. Otherwise they are fastest to slowest, 25% to 75%, and the mean.
            b.Set("outer", RealArray({bar.Ends.OuterFrom, bar.Ends.OuterTo}));
            b.Set("inner", RealArray({bar.Ends.InnerFrom, bar.Ends.InnerTo}));
            b.Set("marker", tJson::Real(static_cast<double>(bar.Ends.Marker)));
            bars.Add(std::move(b));
        }
        j.Set("bars", std::move(bars));
        WriteJson(j, out);
        break;
    }
    case tReportFormat::Csv:
        out << SummaryCsv(chart, doc);
        break;
    case tReportFormat::Text: {
        if (!data) {
            out << NoDataYet << '\n';
            return;
        }
        out << ModelTextToUtf8(chart.Title) << '\n';
        std::string scale;
        for (const std::string &label : ScaleLabels(chart.Largest))
            scale += " " + label;
        out << ModelTextToUtf8(TimeAxisCaption(doc)) << ":" << scale << '\n';
        std::vector<std::vector<std::string>> rows;
        // Both headings follow the order of the cells pushed below: outer from and to, inner from
        // and to, marker. A change to one needs the same change to the others.
        if (gantt)
            rows.push_back({"Block", "Earliest start", "Latest end", "Mean start", "Mean end",
                            "Earliest end"});
        else
            rows.push_back({"Block", "Fastest", "Slowest", "25%", "75%", "Mean"});
        for (const tDuration &bar : chart.Bars)
            rows.push_back({bar.Name, Fixed(bar.Ends.OuterFrom, 2), Fixed(bar.Ends.OuterTo, 2),
                            Fixed(bar.Ends.InnerFrom, 2), Fixed(bar.Ends.InnerTo, 2),
                            Fixed(bar.Ends.Marker, 2)});
        WriteTextTable(rows, out);
        break;
    }
    }
}

void RenderStatistics(const tStatisticsView &view, std::string_view timeUnit, tReportFormat format,
                      std::ostream &out) {
    const tHistogram *h = view.Histogram;
    // Stands in when the view has no histogram. The reference below binds to it or to the
    // histogram's own cells without a copy, so it has to be a named object that lives to the end
    // of the function.
    const std::vector<std::int32_t> noBins;
    const std::vector<std::int32_t> &bins = h ? h->Bins.Cells : noBins;
    switch (format) {
    case tReportFormat::Json: {
        tJson j = tJson::Object(false);
        j.Set("title", tJson::Str(view.Title));
        // The title is set before this test, so unlike the summary the JSON names its subject even
        // when there is no data.
        if (!view.HasData) {
            j.Set("message", tJson::Str(NoDataHere));
            WriteJson(j, out);
            return;
        }
        j.Set("time_unit", tJson::Str(timeUnit));
        j.Set("lines", StringArray({view.Lines.begin(), view.Lines.end()}, false));
        j.Set("count", tJson::Int(view.Count));
        j.Set("bin_width", tJson::Real(static_cast<double>(view.BinWidth)));
        tJson b = tJson::Array(true);
        for (std::int32_t bin : bins)
            b.Add(tJson::Int(bin));
        j.Set("bins", std::move(b));
        j.Set("max_bin", tJson::Int(view.MaxBin));
        j.Set("mean", tJson::Real(static_cast<double>(view.Mean)));
        j.Set("median", tJson::Real(static_cast<double>(view.Median)));
        j.Set("p25", tJson::Real(static_cast<double>(view.P25)));
        j.Set("p75", tJson::Real(static_cast<double>(view.P75)));
        WriteJson(j, out);
        break;
    }
    case tReportFormat::Csv:
        out << StatisticsCsv(view);
        break;
    case tReportFormat::Text: {
        out << ModelTextToUtf8(view.Title) << '\n';
        if (!view.HasData) {
            out << NoDataHere << '\n';
            return;
        }
        for (const std::string &line : view.Lines)
            out << ModelTextToUtf8(line) << '\n';
        out << "50% range = " << Fixed(view.P25, 2) << " - " << Fixed(view.P75, 2) << '\n';
        // Bin i is shown from i to i + 1 times the bin width: with a width of 0.5, bin 3 runs from
        // 1.50 to 2.00. Without a histogram only the heading row is printed.
        std::vector<std::vector<std::string>> rows{{"Bin", "From", "To", "Count"}};
        for (std::size_t i = 0; i < bins.size(); ++i)
            rows.push_back({std::to_string(i),
                            Fixed(view.BinWidth * static_cast<long double>(i), 2),
                            Fixed(view.BinWidth * static_cast<long double>(i + 1), 2),
                            std::to_string(bins[i])});
        WriteTextTable(rows, out);
        break;
    }
    }
}

void RenderResourceUse(const tResourceUseView &view, tReportFormat format, std::ostream &out) {
    // The first row decides how many block columns the text table gets, so the rows are expected
    // to hold equally many percentages; with no rows it is 0.
    const std::size_t blocks = view.Rows.empty() ? 0 : view.Rows.front().Percents.size();
    switch (format) {
    case tReportFormat::Json: {
        tJson j = tJson::Object(false);
        if (view.Empty) {
            j.Set("message", tJson::Str(NoResources));
            WriteJson(j, out);
            return;
        }
        j.Set("title", tJson::Str(view.Title));
        tJson resources = tJson::Array(false);
        for (const tResourceUseRow &row : view.Rows) {
            tJson r = tJson::Object(true);
            r.Set("name", tJson::Str(row.Name));
            // The percentages stand in the order of the view and without block names; their index
            // is the number the text table uses as its heading.
            tJson p = tJson::Array(true);
            for (int v : row.Percents)
                p.Add(tJson::Int(v));
            r.Set("percent", std::move(p));
            resources.Add(std::move(r));
        }
        j.Set("resources", std::move(resources));
        WriteJson(j, out);
        break;
    }
    case tReportFormat::Csv:
        out << ResourceUseCsv(view);
        break;
    case tReportFormat::Text: {
        out << view.Title << '\n';
        if (view.Empty)
            return;
        std::vector<std::vector<std::string>> rows;
        // Blocks are headed by their index in Percents, not by name: three percentages give
        // "Resource", "0", "1", "2".
        std::vector<std::string> header{"Resource"};
        for (std::size_t b = 0; b < blocks; ++b)
            header.push_back(std::to_string(b));
        rows.push_back(header);
        for (const tResourceUseRow &row : view.Rows) {
            std::vector<std::string> cells{row.Name};
            for (int v : row.Percents)
                cells.push_back(std::to_string(v));
            rows.push_back(cells);
        }
        WriteTextTable(rows, out);
        break;
    }
    }
}

void RenderChart(const tChartData &chart, std::string_view timeUnit, tReportFormat format,
                 std::ostream &out) {
    // A negative Decimals selects two places for the printed numbers. The JSON key "decimals"
    // still carries the chart's own value, so -1 there goes with texts such as "3.50".
    const int decimals = chart.Decimals >= 0 ? chart.Decimals : 2;
    switch (format) {
    case tReportFormat::Json: {
        tJson j = tJson::Object(false);
        j.Set("title", tJson::Str(chart.Title));
        j.Set("axis", tJson::Str(chart.Axis));
        j.Set("time_unit", tJson::Str(timeUnit));
        j.Set("decimals", tJson::Int(chart.Decimals));
        j.Set("points", StringArray(chart.Points, true));
        tJson series = tJson::Array(false);
        for (const tChartSeries &s : chart.Series) {
            tJson o = tJson::Object(true);
            o.Set("label", tJson::Str(s.Label));
            tJson values = tJson::Array(true);
            // Each float is widened to double and not rounded, so 0.1 is passed on as roughly
            // 0.1000000015. The "shown" texts below are the rounded form.
            for (float v : s.Values)
                values.Add(tJson::Real(static_cast<double>(v)));
            o.Set("values", std::move(values));
            // Each value as the window prints it.
            tJson shown = tJson::Array(true);
            for (float v : s.Values)
                shown.Add(tJson::Str(Fixed(v, decimals)));
            o.Set("shown", std::move(shown));
            series.Add(std::move(o));
        }
        j.Set("series", std::move(series));
        WriteJson(j, out);
        break;
    }
    case tReportFormat::Csv:
        out << ChartCsv(chart);
        break;
    case tReportFormat::Text: {
        out << ModelTextToUtf8(chart.Title) << '\n';
        out << ModelTextToUtf8(chart.Axis) << '\n';
        std::vector<std::vector<std::string>> rows;
        // The first heading is empty because the column under it holds the names of the points.
        std::vector<std::string> header{""};
        for (const tChartSeries &s : chart.Series)
            header.push_back(s.Label);
        rows.push_back(header);
        // One row for each point and one column for each series. A series with fewer values than
        // there are points gets blank cells, and values beyond the last point are left out here,
        // though the JSON lists them.
        for (std::size_t i = 0; i < chart.Points.size(); ++i) {
            std::vector<std::string> cells{chart.Points[i]};
            for (const tChartSeries &s : chart.Series)
                cells.push_back(i < s.Values.size() ? Fixed(s.Values[i], decimals) : "");
            rows.push_back(cells);
        }
        WriteTextTable(rows, out);
        break;
    }
    }
}

// The path should have been computed for the same time, since the length is worked out here from
// time and not taken from the path. RenderReport passes one pathTime to both steps.
void RenderCriticalPath(const tPath &path, const tScreen &doc, tPathTime time, tReportFormat format,
                        std::ostream &out) {
    const long double length = PathLength(path, time);
    switch (format) {
    case tReportFormat::Json: {
        tJson j = tJson::Object(false);
        j.Set("time", tJson::Str(PathTimeName(time)));
        j.Set("time_unit", tJson::Str(TimeUnitName(doc.TimeUnit)));
        j.Set("length", tJson::Real(static_cast<double>(length)));
        tJson blocks = tJson::Array(false);
        // Blocks are listed in the order of the path. Their positions are looked up by pointer, so
        // the path has to come from this very document.
        for (const tBlock *b : path.Elements) {
            tJson o = tJson::Object(true);
            o.Set("position", tJson::Int(doc.IndexOf(b)));
            o.Set("name", tJson::Str(b->Name));
            blocks.Add(std::move(o));
        }
        j.Set("blocks", std::move(blocks));
        WriteJson(j, out);
        break;
    }
    case tReportFormat::Csv:
        out << CriticalPathCsv(path, doc);
        break;
    case tReportFormat::Text: {
        static const char *const captions[] = {"Fast (Mean - Variance)", "Normal (Mean)",
                                               "Slow (Mean + Variance)"};
        // The captions are indexed by the enum's value plus one, so Fast, Normal and Slow have to
        // be -1, 0 and 1; another value would read outside the array.
        out << "Critical path, " << captions[static_cast<int>(time) + 1] << ": ";
        // An empty path is told in words and ends the report here; the JSON form shows it as an
        // empty "blocks" array.
        if (path.Elements.empty()) {
            out << "no route from a start point to an end point\n";
            return;
        }
        out << "length " << Fixed(length, 2) << '\n';
        std::vector<std::vector<std::string>> rows{{"Block", "Position"}};
        for (const tBlock *b : path.Elements)
            rows.push_back({b->Name, std::to_string(doc.IndexOf(b))});
        WriteTextTable(rows, out);
        break;
    }
    }
}

// The match is exact, as in ParseChart, and format is changed only on success, so a default set by
// the caller survives a wrong word.
bool ParseFormat(std::string_view text, tReportFormat &format) {
    static const std::pair<const char *, tReportFormat> names[] = {
        {"text", tReportFormat::Text}, {"csv", tReportFormat::Csv}, {"json", tReportFormat::Json}};
    for (const auto &[name, value] : names)
        if (text == name) {
            format = value;
            return true;
        }
    return false;
}

// These words choose what the summary's bars measure; "gantt" is also the one that switches its
// text table to start and end headings.
bool ParseTime(std::string_view text, tTimeDisplay &time) {
    static const std::pair<const char *, tTimeDisplay> names[] = {
        {"age", tTimeDisplay::AgeAtExit},
        {"node", tTimeDisplay::TimeInNode},
        {"clock", tTimeDisplay::ClockAtExit},
        {"gantt", tTimeDisplay::Gantt}};
    for (const auto &[name, value] : names)
        if (text == name) {
            time = value;
            return true;
        }
    return false;
}

// Follows the same contract as ParseTime: false for an unknown word, with order left as it was.
bool ParseOrder(std::string_view text, tBarOrder &order) {
    static const std::pair<const char *, tBarOrder> names[] = {{"timeline", tBarOrder::TimeLine},
                                                               {"lowest", tBarOrder::Lowest},
                                                               {"mean", tBarOrder::Mean},
                                                               {"highest", tBarOrder::Highest}};
    for (const auto &[name, value] : names)
        if (text == name) {
            order = value;
            return true;
        }
    return false;
}

// Compares with PathTimeName instead of a table of its own, so the words accepted here are the
// ones RenderCriticalPath writes under "time".
bool ParsePathTime(std::string_view text, tPathTime &time) {
    for (tPathTime t : {tPathTime::Fast, tPathTime::Normal, tPathTime::Slow})
        if (text == PathTimeName(t)) {
            time = t;
            return true;
        }
    return false;
}

// Returns 0 once the view is rendered, or ReportUsageError with error filled in. The branches test
// the name together with hasArgument, so a view matches only in its proper form, with or without a
// colon.
int RenderReport(const tReportRequest &request, tScreen &doc, tRunControl &control,
                 std::ostream &out, std::string &error) {
    const tReportFormat format = request.Format;
    tSummaryOptions summary;
    summary.Time = request.Time;
    summary.Order = request.Order;
    const tPathTime pathTime = request.PathTime;

    const std::string &view = request.View;
    // Only the first colon splits, so a block name may contain others: "histogram:A:B" gives the
    // view "histogram" and the argument "A:B". Without a colon, substr takes the whole text as the
    // name.
    const std::size_t colon = view.find(':');
    const std::string name = view.substr(0, colon);
    const std::string argument = colon == std::string::npos ? "" : view.substr(colon + 1);
    // Kept apart from the argument's text because "chart:" has an empty argument but still counts
    // as having one.
    const bool hasArgument = colon != std::string::npos;

    // Finds the block named by the argument and checks that its node suits the view. On failure it
    // fills error itself, so callers only return the status. The return type is spelled out
    // because the returns of nullptr and of a pointer would not deduce to one type.
    auto block = [&](const char *wanted, auto accepts) -> const tBlock * {
        std::string why;
        const tBlock *b = FindReportBlock(doc, argument, why);
        if (!b) {
            error = "View " + name + ": " + why;
            return nullptr;
        }
        if (!accepts(b->Node())) {
            error =
                "View " + name + " needs " + wanted + "; " + BlockLabel(doc, *b) + " is not one";
            return nullptr;
        }
        return b;
    };

    if (!hasArgument && (name == "table" || name == "by-node" || name == "by-resource")) {
        const tTableContents contents = name == "table"     ? tTableContents::NodeSummary
                                        : name == "by-node" ? tTableContents::ResourcesByNode
                                                            : tTableContents::ResourcesByResource;
        RenderListing(BuildTable(doc, contents), format, out);
        return 0;
    }
    if (!hasArgument && name == "summary") {
        RenderSummary(BuildGanttChart(doc, summary), doc, format, out);
        return 0;
    }
    if (!hasArgument && name == "resource-use") {
        RenderResourceUse(BuildResourceUse(doc), format, out);
        return 0;
    }
    if (!hasArgument && name == "critical-path") {
        RenderCriticalPath(ComputeCriticalPath(doc, pathTime), doc, pathTime, format, out);
        return 0;
    }
    if (hasArgument && name == "chart") {
        tChartKind kind{};
        // The chart word is checked before anything is built, and the message lists the accepted
        // words, which have to match the table in ParseChart.
        if (!ParseChart(argument, kind)) {
            error = "Unknown chart \"" + argument +
                    "\" (use activity, transactions, queue-count, queue-time, "
                    "normal-resources or "
                    "consumable-resources)";
            return ReportUsageError;
        }
        RenderChart(BuildChart(doc, kind, control.Ctx.Clock), TimeUnitName(doc.TimeUnit), format,
                    out);
        return 0;
    }
    if (hasArgument && name == "histogram") {
        // The test asks for the histogram itself instead of comparing kinds, so the blocks
        // accepted are those for which StatisticsHistogram returns one.
        const tBlock *b = block("a start point, a process or an end point",
                                [](const tNode &n) { return StatisticsHistogram(n) != nullptr; });
        if (!b)
            return ReportUsageError;
        RenderStatistics(BuildStatistics(doc, *b), TimeUnitName(doc.TimeUnit), format, out);
        return 0;
    }
    if (hasArgument && name == "resource-list") {
        const tBlock *b = block("a process", [](const tNode &n) { return n.IsProcess(); });
        if (!b)
            return ReportUsageError;
        RenderListing(BuildResourceUseList(doc, *b), format, out);
        return 0;
    }
    if (hasArgument && name == "parts") {
        const tBlock *b = block("an assembly point",
                                [](const tNode &n) { return n.Kind == tNodeKind::AssemblePoint; });
        if (!b)
            return ReportUsageError;
        // The result of AsAssemble is dereferenced without a test because the check above let only
        // assembly points through.
        RenderListing(BuildPartsOnHand(*AsAssemble(&b->Node())), format, out);
        return 0;
    }
    // Reached by unknown names and also by known ones in the wrong form, such as "table:X" or
    // "chart" without a kind. The message therefore quotes the whole view as given and lists the
    // proper forms.
    error = "Unknown view \"" + view + "\" (use " + ViewList + ")";
    return ReportUsageError;
}

} // namespace fv
