// The CSV forms of the result views that the report command and Save as CSV share: quoting of
// model texts and the rows of a chart.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "session/view_csv.h"

namespace fv {
namespace {

TEST(ViewCsv, FieldsAreQuotedOnlyWhereASpreadsheetWouldMisreadThem) {
    const struct {
        const char *Text;
        const char *Field;
    } cases[] = {
        {"Till 1", "Till 1"},
        {"", "\"\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" leading", "\" leading\""},
        {"trailing ", "\"trailing \""},
        {"two\nlines", "\"two\nlines\""},
        {"Caf\xE9", "Caf\xC3\xA9"}, // the code page's e acute, written as UTF-8
    };
    for (const auto &c : cases)
        EXPECT_EQ(CsvField(c.Text), c.Field) << c.Text;
}

TEST(ViewCsv, AChartIsOneRowPerPointAndOneColumnPerSeries) {
    tChartData chart;
    chart.Points = {"Desk", "Till, 2"};
    chart.Series = {{"Busy", {1.5f, 2.0f}, {}}, {"Idle", {0.1f}, {}}};
    // A series without a value for the point leaves an empty (quoted) field.
    EXPECT_EQ(ChartCsv(chart),
              "point,Busy,Idle\nDesk,1.5,0.10000000149011612\n\"Till, 2\",2.0,\"\"\n");
    EXPECT_EQ(CsvReal(1.0L / 0.0L), "null");
}

// A real keeps its decimal point, so that a column of whole reals is still read as reals; a
// figure without a sample is an empty field.
TEST(ViewCsv, RealsKeepTheirDecimalPoint) {
    struct tCase {
        long double Value;
        const char *Text;
    };
    const tCase cases[] = {{0.0L, "0.0"},    {2.0L, "2.0"}, {-74.0L, "-74.0"}, {1.5L, "1.5"},
                           {1e21L, "1e+21"}, {0.1L, "0.1"}, {1e-7L, "1e-07"}};
    for (const tCase &c : cases)
        EXPECT_EQ(CsvReal(c.Value), c.Text) << c.Text;
    EXPECT_EQ(CsvReal(std::optional<double>()), "");
    EXPECT_EQ(CsvReal(std::optional<double>(3.0)), "3.0");
}

} // namespace
} // namespace fv
