/*
 * Checks the JSON form of an experiment definition: writing and reading back, the messages for bad
 * input, the strict JSON reader beneath it, and the model path kept relative to the experiment
 * file. ExperimentFileText and ParseExperimentFile are tested as a pair, with Full as the common
 * sample. Bad text has to surface as a tExperimentError whose message names the field or the
 * place, and a run of random edits checks that nothing else escapes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "session/experiment_file.h"
#include "session/json_reader.h"
#include "support/expect_throw.h"

namespace fv {
namespace {

// Fills in the optional fields as well, with values that are hard to carry through text: quotes
// and a space in the path, a letter outside ASCII, fractions, and whole numbers beyond the signed
// 32-bit range. A new field of the definition belongs here and in the comparisons below, or its
// loss goes unnoticed.
tExperimentFile Full() {
    tExperimentFile f;
    tExperimentDefinition &d = f.Definition;
    d.Model = "models/Work shop \"2\".FVG";
    d.Replications = 30;
    // Larger than 2147483647, so reading the seed through a signed 32-bit integer would spoil it.
    d.Seed = 4000000000u;
    d.WarmUp = 480.5;
    d.MaxTicks = 123456789012LL;
    d.Confidence = 0.9;
    d.PrecisionPercent = 2.5;
    d.MaxReplications = 300;
    d.NoVariance = true;
    d.Yes = true;
    d.Sets = {"Repair.mean=20"};
    d.Sweeps = {"Lift.tokens=1,2", "Mechanic.tokens=1,2,3"};
    d.Figures = {"Cars in.time_to_exit_mean", "MÉCANICIEN.percent_busy"};
    f.CompareTo = 2;
    f.Goal = tGoal::Max;
    return f;
}

TEST(ExperimentFile, ReadsBackWhatItWrites) {
    const tExperimentFile f = Full();
    const std::string text = ExperimentFileText(f);
    const tExperimentFile g = ParseExperimentFile(text);
    const tExperimentDefinition &a = f.Definition, &b = g.Definition;
    EXPECT_EQ(b.Model, a.Model);
    EXPECT_EQ(b.Replications, a.Replications);
    EXPECT_EQ(b.Seed, a.Seed);
    EXPECT_EQ(b.WarmUp, a.WarmUp);
    EXPECT_EQ(b.MaxTicks, a.MaxTicks);
    // Compared exactly, not nearly: the decimal text written for 0.9 must read back to the same
    // double.
    EXPECT_EQ(b.Confidence, a.Confidence);
    EXPECT_EQ(b.PrecisionPercent, a.PrecisionPercent);
    EXPECT_EQ(b.MaxReplications, a.MaxReplications);
    EXPECT_EQ(b.NoVariance, a.NoVariance);
    EXPECT_EQ(b.Yes, a.Yes);
    EXPECT_EQ(b.Sets, a.Sets);
    EXPECT_EQ(b.Sweeps, a.Sweeps);
    EXPECT_EQ(b.Figures, a.Figures);
    EXPECT_EQ(g.CompareTo, f.CompareTo);
    EXPECT_EQ(g.Goal, f.Goal);
    // Given tells fields the file named from fields left at their defaults. It has 16 entries
    // after the full file and none after "{}" below.
    EXPECT_EQ(g.Given.size(), 16u);
    // Writing the parsed file again must give the same bytes, which also covers anything the
    // comparisons above leave out.
    EXPECT_EQ(ExperimentFileText(g), text);

    // Every field may be left out: the defaults hold.
    const tExperimentFile empty = ParseExperimentFile("{}");
    EXPECT_EQ(empty.Definition.Replications, 10);
    EXPECT_EQ(empty.Definition.Seed, 1u);
    EXPECT_FALSE(empty.Definition.WarmUp);
    EXPECT_TRUE(empty.Given.empty());
}

TEST(ExperimentFile, ABadFileIsRefusedNamingTheField) {
    struct tCase {
        const char *Text;
        const char *Message;
    };
    // Errors in a field's value name the field and its line, while errors in the JSON itself give
    // line and column. In the case with two seeds the second key starts at column 13, and that is
    // the place reported. The seed 4294967296 is 2^32, one more than 32 bits hold.
    const tCase cases[] = {
        {R"({"replication": 30})", "unknown field \"replication\" (line 1)"},
        {R"({"replications": "30"})",
         "field \"replications\": a whole number from 1 to 100000000 expected, not \"30\" (line "
         "1)"},
        {R"({"replications": 0})",
         "field \"replications\": a whole number from 1 to 100000000 expected, not 0 (line 1)"},
        {R"({"replications": 2.5})",
         "field \"replications\": a whole number from 1 to 100000000 expected, not 2.5 (line 1)"},
        {R"({"seed": 4294967296})",
         "field \"seed\": a whole number from 0 to 4294967295 expected, not 4294967296 (line 1)"},
        {"{\n  \"sweeps\": \"Lift.tokens=1,2\"}",
         "field \"sweeps\": an array of strings expected, not \"Lift.tokens=1,2\" (line 2)"},
        {R"({"sets": [1]})", "field \"sets\": an array of strings expected, not 1 (line 1)"},
        {R"({"confidence": 1})",
         "field \"confidence\": a number between 0 and 1, such as 0.95 expected, not 1 (line 1)"},
        {R"({"warm_up": -1})",
         "field \"warm_up\": a time of 0 or more, or null expected, not -1 (line 1)"},
        {R"({"no_variance": 1})", "field \"no_variance\": true or false expected, not 1 (line 1)"},
        {R"({"goal": "best"})",
         "field \"goal\": \"min\", \"max\" or null expected, not \"best\" (line 1)"},
        {R"({"model": null})", "field \"model\": a string expected, not null (line 1)"},
        {R"({"format": "flowvantage-experiment/1"})",
         "field \"format\": \"flowvantage-experiment/1\" is not flowvantage-experiment-file/1 "
         "(that is the result of an experiment, not its definition)"},
        {R"({"seed": 1, "seed": 2})", "line 1, column 13: the key \"seed\" is given twice"},
        {"{\"seed\": 1,}", "line 1, column 12: a key in double quotes expected"},
        {"[1, 2]", "an experiment file holds one JSON object, not an array"},
        {"", "line 1, column 1: the text ends where a value should be"},
        {R"({"sets": [[[[[[[[["x"]]]]]]]]]})", "line 1, column 18: nested deeper than 8 levels"},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_THROW_MSG(ParseExperimentFile(c.Text), tExperimentError, c.Message);
    }
}

TEST(JsonReader, ReadsStrictJsonAndRefusesTheRest) {
    const tJsonValue v = ParseJson("\xEF\xBB\xBF { \"a\": [1, -0.5e2, true, false, null], \"s\": "
                                   "\"\\u00e9\\ud83d\\ude00\\n\" }");
    ASSERT_TRUE(v.Is(tJsonValue::tKind::Object));
    const tJsonValue *a = v.Find("a");
    ASSERT_TRUE(a && a->Items.size() == 5);
    EXPECT_EQ(a->Items[1].Number, -50.0);
    // A number keeps its spelling next to its value, so it can be quoted as it was written.
    EXPECT_EQ(a->Items[1].Text, "-0.5e2");
    EXPECT_TRUE(a->Items[2].Bool);
    EXPECT_EQ(v.Find("s")->Text, "\xC3\xA9\xF0\x9F\x98\x80\n");
    // Among these are half a surrogate pair, a UTF-8 sequence cut short, an overlong one (C0 AF),
    // a raw tab inside a string, and 1e999, which is correct grammar but too large for a double.
    for (const char *bad :
         {"01", "1.", "-", "+1", "1e", "\"\\x\"", "\"\\ud800\"", "\"\xC3\"", "\"\xC0\xAF\"",
          "\"a\tb\"", "nul", "[1,]", "{\"a\" 1}", "1 2", "1e999", "\"\\u12g4\"", "\"\\"})
        EXPECT_THROW(ParseJson(bad), tJsonError) << bad;
    // Leading spaces are allowed, so only the limit of 1000 can refuse this text of 2001
    // characters.
    EXPECT_THROW(ParseJson(std::string(2000, ' ') + "1", tJsonLimits{1000, 8}), tJsonError);
}

// Bytes changed, cut and repeated at random in a valid file: every one is read or refused with a
// message, none raises anything else (run under the sanitizers in CI).
TEST(ExperimentFile, MangledFilesAreReadOrRefusedNeverCrash) {
    const std::string base = ExperimentFileText(Full());
    // The constant seed makes a failure come back when the same build runs again.
    std::mt19937 random(21);
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string t = base;
        const int edits = 1 + static_cast<int>(random() % 4);
        // An edit can leave the text empty, and the remainder by t.size() would then divide by
        // zero, so the loop ends there.
        for (int e = 0; e < edits && !t.empty(); ++e) {
            const std::size_t at = random() % t.size();
            switch (random() % 4) {
            case 0:
                t[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                t.erase(at, 1 + random() % 8);
                break;
            case 2:
                t.insert(at, t.substr(random() % t.size(), random() % 16));
                break;
            default:
                t.resize(at);
            }
        }
        // Only tExperimentError is caught. Any other exception leaves the loop and fails the test.
        try {
            ParseExperimentFile(t);
        } catch (const tExperimentError &e) {
            EXPECT_NE(std::string(e.what()), "");
            ++refused;
        }
    }
    // Makes sure the edits do real damage: if most of the 20000 texts were still accepted, the
    // loop would prove little.
    EXPECT_GT(refused, 10000);
}

TEST(ExperimentFile, TheModelIsWrittenRelativeToTheFileAndReadBackFromIt) {
    // The path is taken from the folder of the experiment file, not from the working directory:
    // from exp/ the way to models/ leads up one level. An absolute path is kept as it is.
    EXPECT_EQ(ModelPathInFile("models/shop.FVG", "exp/shop.json"), "../models/shop.FVG");
    EXPECT_EQ(ModelPathInFile("./shop.FVG", "shop.json"), "shop.FVG");
    EXPECT_EQ(ModelPathInFile("/data/shop.FVG", "exp/shop.json"), "/data/shop.FVG");
    // The folder of the file, /data/exp, is joined with the stored path and the ".." is resolved.
    EXPECT_EQ(ModelPathFromFile("../models/shop.FVG", "/data/exp/shop.json"),
              "/data/models/shop.FVG");
    EXPECT_EQ(ModelPathFromFile("shop.FVG", "shop.json"), "shop.FVG");
    EXPECT_EQ(ModelPathFromFile("/abs/shop.FVG", "x/shop.json"), "/abs/shop.FVG");
}

} // namespace
} // namespace fv
