/*
 * Checks that an experiment's definition survives a round trip through a JSON file. One test saves
 * the options with --save, runs them back with --file and expects the same result text as a run
 * with the options given directly; it then overrides fields and makes a plan from the same file.
 * The other feeds in broken files and expects exit status 2, a single line of error and no output.
 * Both work in a temporary directory of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/file_io.h"
#include "support/cli_call.h"
#include "support/examples.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using test::Cli;
using test::tCall;

// ASSERT_EQ needs a void function, as it returns on failure. It leaves only this helper: the
// calling test goes on after a failed write.
void Write(const std::string &file, const std::string &text) {
    ASSERT_EQ(WriteFileReplacing(file, std::vector<std::uint8_t>(text.begin(), text.end())),
              tWriteResult::Written);
}

// Two sweep values times 8 replications make 2 scenarios and 16 runs, the counts expected from
// --save and from the plan.
const std::vector<std::string> Definition = {
    "--replications",      "8",         "--seed", "9",        "--sweep",
    "Mechanic.tokens=1,2", "--warm-up", "480",    "--figure", "MECHANIC.percent_busy",
    "--compare-to",        "1",         "--goal", "min"};

// The head is taken by value, so it can grow here while the shared Definition stays as it is for
// the next call.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(ExperimentFileCli, ASavedExperimentRunsAsTheCommandLineThatSavedIt) {
    test::tTempDir work;
    const std::string model = test::Example("workshop.FVG");
    const std::string file = work.File("workshop.json");
    const tCall save = Cli(With({"experiment", model, "--save", file}, Definition));
    ASSERT_EQ(save.Status, 0) << save.Err;
    EXPECT_EQ(save.Out, file + ": saved (2 scenarios x 8 replications)\n");

    const std::string direct = work.File("direct.json");
    ASSERT_EQ(Cli(With({"experiment", model, "--json", direct}, Definition)).Status, 0);
    const std::string fromFile = work.File("from-file.json");
    const tCall run = Cli({"experiment", "--file", file, "--json", fromFile});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Comparing the whole text means that a saved field which came back different would show up
    // wherever it affects the report.
    EXPECT_EQ(test::ReadFile(fromFile), test::ReadFile(direct));

    // An option given wins over the file's field; a list given replaces the file's list.
    const tCall fewer = Cli({"experiment", "--file", file, "--replications", "3", "--sweep",
                             "Lift.tokens=1,2,3", "--json", "-"});
    ASSERT_EQ(fewer.Status, 0) << fewer.Err;
    EXPECT_NE(fewer.Out.find("\"replications\": 3,"), std::string::npos);
    EXPECT_NE(fewer.Out.find("\"settings\": {\"Lift.tokens\": 3}"), std::string::npos);
    // Finding no trace of the file's own sweep proves that the given list replaced it and was not
    // added to it.
    EXPECT_EQ(fewer.Out.find("Mechanic.tokens"), std::string::npos);

    // A plan takes the file too.
    const std::string dir = work.File("plan");
    std::filesystem::create_directory(dir);
    const tCall plan = Cli({"experiment", "plan", "--file", file, "--dir", dir});
    ASSERT_EQ(plan.Status, 0) << plan.Err;
    // 16 is 2 x 8 from the file; the overrides of the call before (3 values, 3 replications) would
    // have given 9.
    EXPECT_NE(plan.Out.find("16 tasks"), std::string::npos) << plan.Out;
}

TEST(ExperimentFileCli, ABadFileIsOneLineAndExitTwoWithNothingWritten) {
    test::tTempDir work;
    const std::string model = test::Example("workshop.FVG");
    const std::string file = work.File("bad.json");
    const std::string out = work.File("out.json");
    struct tCase {
        const char *Text;
        const char *Message;
    };
    // "M" stands for the real model path, filled in by the loop. The unclosed text {"seed": 1 has
    // 10 characters, so its error is expected at column 11.
    const tCase cases[] = {
        {R"({"model": "M", "replicatons": 3})", "unknown field \"replicatons\" (line 1)"},
        {R"({"model": "M", "seed": "one"})",
         "field \"seed\": a whole number from 0 to 4294967295 expected, not \"one\" (line 1)"},
        {R"({"model": "M", "sweeps": [true]})",
         "field \"sweeps\": an array of strings expected, not true (line 1)"},
        {R"({"model": "M", "sweeps": ["Nobody.tokens=1,2"]})", "Nobody"},
        {R"({"seed": 1)", "bad.json: line 1, column 11: ',' or '}' expected"},
        {R"({"replications": 3})", "no model given (field \"model\")"},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Text);
        std::string text = c.Text;
        const std::size_t at = text.find("\"M\"");
        // The last two cases name no model and are written unchanged.
        if (at != std::string::npos)
            text.replace(at, 3, "\"" + model + "\"");
        Write(file, text);
        const tCall call = Cli({"experiment", "--file", file, "--json", out});
        EXPECT_EQ(call.Status, 2);
        EXPECT_NE(call.Err.find(c.Message), std::string::npos) << call.Err;
        // Exactly one line break: the message neither spreads over more lines nor is followed by a
        // usage text.
        EXPECT_EQ(std::count(call.Err.begin(), call.Err.end(), '\n'), 1) << call.Err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A definition the model refuses is not saved.
    const std::string saved = work.File("saved.json");
    // The sweep is well formed but names an element the model lacks, so saving has to check the
    // definition against the model.
    const tCall bad = Cli({"experiment", model, "--sweep", "Nobody.tokens=1,2", "--save", saved});
    EXPECT_EQ(bad.Status, 2);
    EXPECT_FALSE(std::filesystem::exists(saved));
    const tCall both = Cli({"experiment", model, "--save", saved, "--json", out});
    EXPECT_EQ(both.Status, 2);
    EXPECT_NE(both.Err.find("--save writes the definition and runs nothing"), std::string::npos);
}

} // namespace
} // namespace fv::cli
