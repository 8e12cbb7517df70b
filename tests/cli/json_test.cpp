/*
 * Checks the JSON writer three ways: how single numbers and strings are spelled, how text is
 * recoded to UTF-8, and how a whole document comes out. Expected spellings are compared as text,
 * so a change in format fails even if the value would be the same. The last test writes a document
 * through the writer's calls and reads it back with the test reader, which keeps each number's
 * source text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "cli/json.h"
#include "cli/test_json.h"
#include "model/text.h"

namespace fv::cli {
namespace {

TEST(JsonWriter, RealsAreTheShortestTextThatReadsBack) {
    struct tCase {
        double Value;
        const char *Text;
    };
    const tCase cases[] = {
        {static_cast<double>(74.3f), "74.30000305175781"}, // a single widened to a double
        {0.1, "0.1"},
        {2400.25, "2400.25"},
        {2400.0, "2400"},
        {-1.0, "-1"},
        {0.0, "0"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
    };
    for (const tCase &c : cases)
        EXPECT_EQ(RealJson(c.Value), c.Text);
    // JSON has no spelling for NaN or infinity, so both become null.
    EXPECT_EQ(RealJson(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(RealJson(std::numeric_limits<double>::infinity()), "null");
    // Exact equality is meant here: the text must read back to the same double, not a near one.
    for (double x : {0.1, 1.0 / 3.0, 1234567.891011, 6.02214076e23})
        EXPECT_EQ(std::stod(RealJson(x)), x);
}

TEST(JsonWriter, StringsAreEscapedAndModelBytesBecomeUtf8) {
    EXPECT_EQ(QuoteJson("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // Newline and tab get the same four-digit uppercase form as other control characters, not \n
    // or \t.
    EXPECT_EQ(QuoteJson(std::string("\n\t\x01\x1f", 4)), "\"\\u000A\\u0009\\u0001\\u001F\"");
    EXPECT_EQ(QuoteJson("/ and \x7f stay"), "\"/ and \x7f stay\"");
    // Latin-1 e acute and the top byte.
    EXPECT_EQ(ModelTextToUtf8("Caf\xe9 \xff"), "Caf\xc3\xa9 \xc3\xbf");
    // A path that is already UTF-8 is kept; one that is not is read as Latin-1.
    EXPECT_EQ(AsUtf8("caf\xc3\xa9.FVG"), "caf\xc3\xa9.FVG");
    // E9 starts a three-byte sequence, but a dot follows, so the text is read as Latin-1 and E9
    // becomes C3 A9.
    EXPECT_EQ(AsUtf8("caf\xe9.FVG"), "caf\xc3\xa9.FVG");
    EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));     // overlong
    EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80")); // surrogate
    EXPECT_FALSE(IsValidUtf8("\xe2\x82"));     // cut short
    EXPECT_TRUE(IsValidUtf8("\xe2\x82\xac \xf0\x9f\x98\x80"));
}

TEST(JsonWriter, WritesValidJsonInCallOrder) {
    tJsonWriter w;
    w.BeginObject();
    w.StringField("name", "Caf\xe9\x01");
    w.IntField("count", -3);
    w.Key("empty");
    w.BeginArray();
    w.EndArray();
    w.Key("pairs");
    // The true argument keeps the array on one line, inner arrays included, as the search for the
    // pairs text below requires.
    w.BeginArray(true);
    for (int i = 0; i < 2; ++i) {
        w.BeginArray();
        w.Int(i);
        w.Real(0.5);
        w.EndArray();
    }
    w.EndArray();
    w.Key("nested");
    w.BeginObject();
    w.BoolField("b", false);
    w.Key("n");
    w.Null();
    w.EndObject();
    w.RealField("x", 74.3f);
    w.EndObject();

    const std::string &text = w.Text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("[[0, 0.5], [1, 0.5]]"), std::string::npos) << text;
    test::tJson doc = test::tJsonReader::Parse(text);
    EXPECT_EQ(doc.Keys(),
              (std::vector<std::string>{"name", "count", "empty", "pairs", "nested", "x"}));
    EXPECT_EQ(doc["name"].Text, "Caf\xc3\xa9\x01");
    EXPECT_EQ(doc["count"].Text, "-3");
    EXPECT_TRUE(doc["empty"].Items.empty());
    EXPECT_EQ(doc["pairs"].Items.size(), 2u);
    EXPECT_EQ(doc["nested"].Keys(), (std::vector<std::string>{"b", "n"}));
    EXPECT_EQ(doc["nested"]["n"].Type, test::tJson::Null);
    EXPECT_EQ(doc["x"].Text, "74.30000305175781");
}

} // namespace
} // namespace fv::cli
