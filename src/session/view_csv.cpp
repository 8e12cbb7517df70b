/*
 * Turns result views into CSV text. Each exporter builds a header and then its rows through
 * CsvRow, which converts and quotes every field, so exporters pass raw model text and never quote
 * themselves. Numbers become text first, reals through CsvReal. A view without data still yields
 * its header.
 */
#include "session/view_csv.h"

#include <cstdint>

#include "model/text.h"
#include "model/time_units.h"

namespace fv {

std::string CsvUtf8Field(std::string_view utf8, bool quoteEmpty) {
    // The emptiness test guards front() and back(), which are undefined on an empty view.
    const bool quote = (quoteEmpty && utf8.empty()) ||
                       utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
    if (!quote)
        return std::string(utf8);
    std::string q = "\"";
    for (char c : utf8) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

std::string CsvField(std::string_view modelText) {
    // Empty fields are asked to be quoted, so every empty field in a row appears as "".
    return CsvUtf8Field(ModelTextToUtf8(modelText), true);
}

std::string CsvRow(const std::vector<std::string> &fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The comma goes before each field but the first; an empty list gives a bare line feed.
        if (i)
            row += ',';
        row += CsvField(fields[i]);
    }
    return row + '\n';
}

// The value is narrowed to double first, so the digits are those of the double. Text with a point
// or an exponent, or the word null, is left alone, while 3 becomes 3.0.
std::string CsvReal(long double v) {
    std::string text = ShortestReal(static_cast<double>(v));
    // A whole value keeps a decimal point, so that a column of reals reads as reals even when
    // every value in it is whole.
    if (text.find_first_of(".eln") == std::string::npos)
        text += ".0";
    return text;
}

std::string CsvReal(std::optional<double> v) {
    // The empty string for no value still passes through CsvRow and ends up as "".
    return v ? CsvReal(static_cast<long double>(*v)) : std::string();
}

std::string ListingCsv(const tListing &listing) {
    std::string out = CsvRow({"line"});
    for (const std::string &line : listing.Lines)
        out += CsvRow({line});
    return out;
}

std::string SummaryCsv(const tGanttChart &chart, const tScreen &doc) {
    std::string out =
        CsvRow({"name", "outer_from", "outer_to", "inner_from", "inner_to", "marker", "time_unit"});
    if (!SummaryHasData(chart, doc))
        return out;
    for (const tDuration &bar : chart.Bars)
        out += CsvRow({bar.Name, CsvReal(bar.Ends.OuterFrom), CsvReal(bar.Ends.OuterTo),
                       CsvReal(bar.Ends.InnerFrom), CsvReal(bar.Ends.InnerTo),
                       CsvReal(bar.Ends.Marker), TimeUnitName(doc.TimeUnit)});
    return out;
}

std::string StatisticsCsv(const tStatisticsView &view) {
    std::string out = CsvRow({"measure", "value"});
    out += CsvRow({"title", view.Title});
    // Without data only the title and a message follow the header, and no histogram table.
    if (!view.HasData)
        return out + CsvRow({"message", NoDataHere});
    out += CsvRow({"count", std::to_string(view.Count)});
    out += CsvRow({"bin_width", CsvReal(view.BinWidth)});
    out += CsvRow({"max_bin", std::to_string(view.MaxBin)});
    out += CsvRow({"min", CsvReal(view.Min)});
    out += CsvRow({"max", CsvReal(view.Max)});
    out += CsvRow({"mean", CsvReal(view.Mean)});
    out += CsvRow({"median", CsvReal(view.Median)});
    out += CsvRow({"p25", CsvReal(view.P25)});
    out += CsvRow({"p75", CsvReal(view.P75)});
    // A bare line feed separates the measures from the histogram, which has four columns instead
    // of two. It bypasses CsvRow, which would write a quoted empty field.
    out += '\n';
    out += CsvRow({"bin", "from", "to", "count"});
    if (!view.Histogram)
        return out;
    const std::vector<std::int32_t> &bins = view.Histogram->Bins.Cells;
    // Edges are multiplied out from the index rather than summed, so rounding does not build up.
    // With a width of 2.5, bin 2 runs from 5.0 to 7.5.
    for (std::size_t i = 0; i < bins.size(); ++i)
        out += CsvRow({std::to_string(i), CsvReal(view.BinWidth * static_cast<long double>(i)),
                       CsvReal(view.BinWidth * static_cast<long double>(i + 1)),
                       std::to_string(bins[i])});
    return out;
}

std::string ResourceUseCsv(const tResourceUseView &view) {
    // The first row sets the number of block columns, numbered from 0; the other rows line up with
    // the header only if they hold as many percents.
    const std::size_t blocks = view.Rows.empty() ? 0 : view.Rows.front().Percents.size();
    std::vector<std::string> header{"resource"};
    for (std::size_t b = 0; b < blocks; ++b)
        header.push_back(std::to_string(b));
    std::string out = CsvRow(header);
    for (const tResourceUseRow &row : view.Rows) {
        std::vector<std::string> fields{row.Name};
        for (int v : row.Percents)
            fields.push_back(std::to_string(v));
        out += CsvRow(fields);
    }
    return out;
}

std::string ChartCsv(const tChartData &chart) {
    std::vector<std::string> header{"point"};
    for (const tChartSeries &s : chart.Series)
        header.push_back(s.Label);
    std::string out = CsvRow(header);
    for (std::size_t i = 0; i < chart.Points.size(); ++i) {
        std::vector<std::string> fields{chart.Points[i]};
        // A series shorter than the point list gets empty fields, which keeps later series in
        // their columns; values past the last point are not written.
        for (const tChartSeries &s : chart.Series)
            fields.push_back(i < s.Values.size() ? CsvReal(s.Values[i]) : std::string());
        out += CsvRow(fields);
    }
    return out;
}

std::string CriticalPathCsv(const tPath &path, const tScreen &doc) {
    std::string out = CsvRow({"position", "name"});
    // Rows follow the order of the path, while position is the element's index in the document.
    for (const tBlock *b : path.Elements)
        out += CsvRow({std::to_string(doc.IndexOf(b)), b->Name});
    return out;
}

} // namespace fv
