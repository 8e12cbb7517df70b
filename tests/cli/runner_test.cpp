/*
 * Drives the command line program through the Cli helper, which returns the exit status and both
 * output streams, on model files saved to a temporary directory. The checks tell apart four
 * outcomes: a normal run, a run refused before its first tick, a run reset by an error on the way,
 * and a usage or file error. Refused and reset runs still produce a JSON report, whereas a model
 * that cannot be read gives only a line on standard error. Further tests cover the files a run
 * leaves behind, the printed summary, the info command and the text form of dates.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/info.h"
#include "cli/runner.h"
#include "cli/test_json.h"
#include "model/model_file.h"
#include "support/cli_call.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using test::Cli;
using test::tCall;

// One line on standard error that names the file and the problem.
void ExpectOneLine(const tCall &c, const std::string &file, const std::string &problem) {
    // Has to come first: for an empty text find returns npos, and size() - 1 wraps round to the
    // same value, so the next check would pass. The assertion leaves only this helper, and the
    // calling test goes on.
    ASSERT_FALSE(c.Err.empty());
    // The first line end must be the last character, which allows exactly one line.
    EXPECT_EQ(c.Err.find('\n'), c.Err.size() - 1) << c.Err;
    EXPECT_NE(c.Err.find(file), std::string::npos) << c.Err;
    EXPECT_NE(c.Err.find(problem), std::string::npos) << c.Err;
}

// Start -> process -> end point with a fixed tick and seed: a run that completes.
void SmallChain(test::tModelBuilder &m) {
    test::BuildChain(m, 1);
    m.SetTick(1.0L);
    // 1 * 4 * 10 = 40 time units, so 40 ticks are planned at a tick of 1.
    m.SetRunLength(1, 4, 10);
    m.SetSeed(99);
}

// The chain with a sync point of Gather 0 beside the process.
void WithLoneSync(test::tModelBuilder &m) {
    test::tChain c = test::BuildChain(m, 1);
    // Gather is left alone so that it keeps its starting value. The sync point is connected on
    // both sides because a block without output would be refused for that reason instead.
    auto &sync = m.AddSync(160, 200, "Lone");
    m.Connect(*c.Start, sync);
    m.Connect(sync, *c.End);
    m.SetTick(1.0L);
    m.SetRunLength(1, 4, 10);
}

class Runner : public ::testing::Test {
protected:
    // Writes the model into the temporary directory and returns its path. A failed save is
    // reported but does not stop the test.
    std::string Save(test::tModelBuilder &m, const std::string &name) {
        tRecordingSink sink;
        const std::string file = Work.File(name);
        EXPECT_TRUE(SaveModel(m.Doc, file, sink));
        return file;
    }
    // The dash sends the JSON report to standard output, so callers can parse Out directly. The
    // work directory keeps the diagnosis copies inside the temporary directory.
    std::vector<std::string> RunArgs(const std::string &file) const {
        return {"run", file, "--json", "-", "--work-dir", Work.Dir()};
    }
    test::tTempDir Work;
};

// Runs a table of models that must be turned down before the first tick. Each entry prepares a new
// model, which is then saved and run from its file, so the fault has to survive saving and loading
// to be noticed.
TEST_F(Runner, RefusedRunsReportTheRefusingMessage) {
    struct tCase {
        const char *What;
        // A plain function pointer, so the lambdas in the table must not capture anything;
        // WithLoneSync fits as it is.
        void (*Prepare)(test::tModelBuilder &);
        std::vector<std::string> Messages;
    };
    const tCase cases[] = {
        {"no elements", [](test::tModelBuilder &) {}, {"No model defined"}},
        {"tick never set",
         [](test::tModelBuilder &m) {
             // Starts from a chain that would run and then spoils one setting, so the expected
             // message can have only one cause. The next cases do the same.
             SmallChain(m);
             m.Doc.ClockTick = TickNotSet;
         },
         {"The Clock Tick value has not been set"}},
        {"tick zero",
         [](test::tModelBuilder &m) {
             SmallChain(m);
             m.Doc.ClockTick = 0.0L;
         },
         {"The Clock Tick value has not been set"}},
        {"tick negative",
         [](test::tModelBuilder &m) {
             SmallChain(m);
             m.Doc.ClockTick = -0.5L;
         },
         {"The Clock Tick value has not been set"}},
        {"tick count beyond 32 bits",
         [](test::tModelBuilder &m) {
             SmallChain(m);
             // 40 time units at this tick would be 4,000,000,000 ticks, more than the
             // 2,147,483,647 a signed 32-bit count can hold.
             m.Doc.ClockTick = 1e-8L;
         },
         {"The Clock Tick value has not been set"}},
        {"all delays zero with the computed tick",
         [](test::tModelBuilder &m) {
             test::tChain c = test::BuildChain(m, 1);
             // The end point and the start point are set to zero as well as the process, so that
             // no delay is left to compute a tick from.
             for (tBlock *b : {static_cast<tBlock *>(c.Start), static_cast<tBlock *>(c.End),
                               static_cast<tBlock *>(c.Processes[0])})
                 b->Node().Mean = b->Node().Variance = 0.0f;
             m.Doc.ComputeTick = true;
         },
         {"All delays and variances are zero."}},
        {"a block without output",
         [](test::tModelBuilder &m) {
             SmallChain(m);
             // The new process is connected to nothing, so it breaks the rule while the chain
             // beside it is complete.
             m.AddProcess(0, 300, "Dead end");
         },
         {"All nodes except STOP must have output"}},
        {"a block in two load/unload connections",
         [](test::tModelBuilder &m) {
             test::tChain c = test::BuildChain(m, 2);
             // Bus is joined to the start and the end point so that it passes the output rule, and
             // the refusal comes from its two load/unload connections.
             auto &bus = m.AddProcess(160, 200, "Bus");
             m.Connect(*c.Start, bus);
             m.Connect(bus, *c.End);
             m.ConnectLoadUnload(*c.Processes[0], bus, 100);
             m.ConnectLoadUnload(*c.Processes[1], bus, 100);
             m.SetTick(1.0L);
         },
         {"Nodes can only participate in one Load/Unload operation."}},
        {"a sync point with count < 2, answered No",
         WithLoneSync,
         {"Sync point with count < 2. Continue?"}},
    };
    for (const tCase &c : cases) {
        // Adds the name of the case to a failure message, as the same checks serve the whole
        // table.
        SCOPED_TRACE(c.What);
        test::tModelBuilder m;
        c.Prepare(m);
        const std::string file = Save(m, "refused.FVG");
        const tCall call = Cli(RunArgs(file));
        EXPECT_EQ(call.Status, ExitRefused);
        // The last message in the list is the one that refused the run, and the one printed on
        // standard error.
        ExpectOneLine(call, file, c.Messages.back());
        const test::tJson r = test::tJsonReader::Parse(call.Out);
        EXPECT_EQ(r["outcome"].Text, "refused");
        std::vector<std::string> messages;
        for (const auto &item : r["messages"].Items)
            messages.push_back(item.Text);
        EXPECT_EQ(messages, c.Messages);
        // Shows that the run was refused before it began, unlike a reset, which comes after some
        // ticks.
        EXPECT_EQ(r["ticks_executed"].Int(), 0);
    }
}

// The model has no elements, so every run here is refused, yet the report still has a seed. A
// randomized model shows 0, a stored seed is shown as it is, and a seed from the command line
// takes the place of both.
TEST_F(Runner, RefusedRunReportsTheSeedItWouldHaveUsed) {
    test::tModelBuilder m; // no elements
    m.Doc.Randomize = true;
    const std::string randomized = Save(m, "randomized.FVG");
    m.SetSeed(77);
    const std::string stored = Save(m, "stored.FVG");

    auto seedOf = [&](std::vector<std::string> args) {
        const tCall c = Cli(args);
        EXPECT_EQ(c.Status, ExitRefused);
        return test::tJsonReader::Parse(c.Out)["seed"].Text;
    };
    EXPECT_EQ(seedOf(RunArgs(randomized)), "0");
    EXPECT_EQ(seedOf(RunArgs(stored)), "77");
    auto withSeed = RunArgs(randomized);
    // The largest unsigned 32-bit number; handled as signed it would come out as -1.
    withSeed.insert(withSeed.end(), {"--seed", "4294967295"});
    EXPECT_EQ(seedOf(withSeed), "4294967295");
}

// The question counts as answered No unless --yes is given, and the refusal mentions that option.
// With it the run completes, but the question stays in the report as the first message, and
// nothing is written to standard error.
TEST_F(Runner, YesAnswersTheSyncQuestion) {
    test::tModelBuilder m;
    WithLoneSync(m);
    const std::string file = Save(m, "sync.FVG");

    tCall no = Cli(RunArgs(file));
    EXPECT_EQ(no.Status, ExitRefused);
    EXPECT_NE(no.Err.find("--yes"), std::string::npos) << no.Err;

    auto args = RunArgs(file);
    args.push_back("--yes");
    tCall yes = Cli(args);
    EXPECT_EQ(yes.Status, ExitNormal) << yes.Err;
    EXPECT_TRUE(yes.Err.empty()) << yes.Err;
    const test::tJson r = test::tJsonReader::Parse(yes.Out);
    EXPECT_EQ(r["outcome"].Text, "normal");
    ASSERT_EQ(r["messages"].Items.size(), 2u);
    EXPECT_EQ(r["messages"].Items[0].Text, "Sync point with count < 2. Continue?");
    EXPECT_EQ(r["messages"].Items[1].Text, "Normal completion");
}

TEST_F(Runner, AnErrorOfTheFamilyEndsWithProgramReset) {
    test::tModelBuilder m;
    test::tChain c = test::BuildChain(m, 1);
    m.Doc.Pool.Add("TOOL", 1, false);
    tProcess &p = c.Processes[0]->Process();
    // The pool and the process both have to know the tool, so that the model passes the checks at
    // the start and fails only while running.
    p.Needs.Add("TOOL", 1, false);
    p.Disposition = dispUnlock; // gives back a tool it never took
    m.SetTick(1.0L);
    const std::string file = Save(m, "reset.FVG");
    const tCall call = Cli(RunArgs(file));
    EXPECT_EQ(call.Status, ExitReset);
    // Standard error names the cause only; the report lists the cause and then the reset.
    ExpectOneLine(call, file, "Free unused resource");
    const test::tJson r = test::tJsonReader::Parse(call.Out);
    EXPECT_EQ(r["outcome"].Text, "reset");
    ASSERT_EQ(r["messages"].Items.size(), 2u);
    EXPECT_EQ(r["messages"].Items[0].Text, "Free unused resource");
    EXPECT_EQ(r["messages"].Items[1].Text, "Program reset");
    // Ticks were executed before the error, which sets a reset apart from a refused run.
    EXPECT_GT(r["ticks_executed"].Int(), 0);
}

// The test covers a missing file, a file of another kind, a shortened model, directories that do
// not exist and a missing argument. The expected line names whatever the user has to correct,
// which is not always the model.
TEST_F(Runner, FileAndUsageErrorsExitWithTwo) {
    const std::string missing = Work.File("missing.FVG");
    tCall call = Cli(RunArgs(missing));
    EXPECT_EQ(call.Status, ExitUsage);
    // No report is written even though one was asked for, since there is no model to describe.
    EXPECT_TRUE(call.Out.empty());
    ExpectOneLine(call, missing, "Cannot open input file");

    call = Cli({"info", missing});
    EXPECT_EQ(call.Status, ExitUsage);
    ExpectOneLine(call, missing, "Cannot open input file");

    const std::string junk = Work.File("junk.FVG");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the program opens the file.
    std::ofstream(junk) << "this is not a model";
    call = Cli(RunArgs(junk));
    EXPECT_EQ(call.Status, ExitUsage);
    ExpectOneLine(call, junk, "File is not a valid data file");

    // A model cut short inside its last record.
    test::tModelBuilder m;
    SmallChain(m);
    const std::string whole = Save(m, "whole.FVG");
    const std::string cut = Work.File("cut.FVG");
    std::filesystem::copy_file(whole, cut);
    // Only the last 3 bytes are missing, so the file is still recognised as a model and fails
    // later than the junk file, with another message.
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) - 3);
    call = Cli(RunArgs(cut));
    EXPECT_EQ(call.Status, ExitUsage);
    ExpectOneLine(call, cut, "Cannot read model");

    call = Cli({"run", whole, "--work-dir", Work.File("no such dir")});
    EXPECT_EQ(call.Status, ExitUsage);
    ExpectOneLine(call, "no such dir", "work directory");

    call = Cli(
        {"run", whole, "--json", Work.File("no such dir/report.json"), "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitUsage);
    ExpectOneLine(call, "report.json", "cannot write");

    // There is no file to name, so the line carries the name of the program.
    call = Cli({"run"});
    EXPECT_EQ(call.Status, ExitUsage);
    ExpectOneLine(call, "flowvantage-cli", "no model file given");
}

// Without --work-dir the diagnosis copies go to the user's state directory, made when missing,
// and nothing lands in the current directory.
TEST_F(Runner, DiagnosisCopiesGoToTheStateDirectoryNeverTheCurrentOne) {
    test::tModelBuilder m;
    SmallChain(m);
    const std::string file = Save(m, "chain.FVG");
    const std::filesystem::path here = Work.File("here");
    // Not created here, unlike the directory above, so the run has to make it.
    const std::filesystem::path state = Work.File("state");
    std::filesystem::create_directory(here);
    const std::filesystem::path before = std::filesystem::current_path();
    const char *oldState = std::getenv("XDG_STATE_HOME");
    // Copied at once, because setenv may overwrite the text getenv points to. Afterwards oldState
    // serves only to tell an unset variable from an empty one.
    const std::string keptState = oldState ? oldState : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // The directory and the variable belong to the whole process, so both are put back before the
    // checks. The model path must be absolute, because the file is opened from the new directory.
    std::filesystem::current_path(here);
    const tCall run = Cli({"run", file});
    // With --run the report command simulates too, so it is held to the same rule about where its
    // files go.
    const tCall report = Cli({"report", file, "--view", "table", "--run"});
    std::filesystem::current_path(before);
    if (oldState)
        ::setenv("XDG_STATE_HOME", keptState.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(run.Status, ExitNormal) << run.Err;
    EXPECT_EQ(report.Status, ExitNormal) << report.Err;
    EXPECT_TRUE(std::filesystem::is_empty(here));
    EXPECT_TRUE(std::filesystem::exists(state / "flowvantage" / "fvg.qmz"));
    EXPECT_TRUE(std::filesystem::exists(state / "flowvantage" / "ini.qmz"));
}

TEST_F(Runner, RunWritesTheReportAndTheDiagnosisCopies) {
    test::tModelBuilder m;
    SmallChain(m);
    const std::string file = Save(m, "chain.FVG");
    const std::string report = Work.File("report.json");
    const tCall call = Cli({"run", file, "--json", report, "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitNormal) << call.Err;
    // The report goes to a file and a normal run has nothing to complain of, so both streams stay
    // empty.
    EXPECT_TRUE(call.Out.empty());
    EXPECT_TRUE(call.Err.empty()) << call.Err;
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    const test::tJson r = test::tJsonReader::Parse(text.str());
    EXPECT_EQ(r["model"].Text, file);
    EXPECT_EQ(r["seed"].Text, "99");

    // The diagnosis copy is the model as it ran; the settings copy is a full settings record.
    tScreen copy;
    tRecordingSink sink;
    // The copy is an ordinary model file that LoadModel can read back.
    ASSERT_TRUE(LoadModel(copy, Work.File("fvg.qmz"), sink).Ok());
    EXPECT_EQ(copy.Count(), m.Doc.Count());
    EXPECT_EQ(std::filesystem::file_size(Work.File("ini.qmz")), 129u);

    // The same file run twice reports the same.
    const tCall again = Cli(RunArgs(file));
    const tCall third = Cli(RunArgs(file));
    EXPECT_EQ(again.Out, third.Out);
    // The report in the file and the one on standard output must agree to the last character.
    EXPECT_EQ(again.Out, text.str());
}

// Calls the run directly on a document in memory, because a separate call of the program would not
// show what happens to the document. Saving the diagnosis copy under another name must leave the
// document's own file name and saved date as they were.
TEST_F(Runner, DiagnosisCopyKeepsTheDocumentsFileNameAndDates) {
    test::tModelBuilder m;
    SmallChain(m);
    m.Doc.FileName = "C:\\MODELS\\CHAIN.FVG";
    m.Doc.Saved = 700000.25;
    tRunSettings s;
    s.Model = "chain.FVG";
    s.WorkDir = Work.Dir();
    tHeadlessRun run(m.Doc, s);
    EXPECT_EQ(run.Execute(), ExitNormal);
    EXPECT_EQ(m.Doc.FileName, "C:\\MODELS\\CHAIN.FVG");
    EXPECT_EQ(m.Doc.Saved, 700000.25);
    EXPECT_TRUE(std::filesystem::exists(Work.File("fvg.qmz")));
}

TEST_F(Runner, SummaryWithoutJson) {
    test::tModelBuilder m;
    SmallChain(m);
    const std::string file = Save(m, "chain.FVG");
    const tCall call = Cli({"run", file, "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitNormal);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // output begins with the line.
    EXPECT_EQ(call.Out.rfind(file + ": Normal completion\n", 0), 0u) << call.Out;
    // 40 planned ticks and one more make 41, and at a tick of 1 the clock stands at 41.
    EXPECT_NE(call.Out.find("Clock 41.00 Minutes, tick 1.00 Minutes, 41 ticks, seed 99\n"),
              std::string::npos)
        << call.Out;
    EXPECT_NE(call.Out.find("Mean time in node (Minutes)"), std::string::npos);
    // Left to right, as the Table window lists them.
    const auto start = call.Out.find("Start     Start");
    const auto process = call.Out.find("Process   P1");
    const auto stop = call.Out.find("Stop      Stop");
    // Stops here if the first name is missing, since npos is larger than any position and the
    // order checks would mislead.
    ASSERT_NE(start, std::string::npos) << call.Out;
    EXPECT_LT(start, process);
    EXPECT_LT(process, stop);
}

TEST_F(Runner, InfoShowsTheAboutModelFacts) {
    test::tModelBuilder m;
    SmallChain(m);
    m.Doc.Pool.Add("CLERK", 3, false);
    m.Doc.Pool.Add("FORMS", 100, true);
    m.Doc.Created = 739252.5; // 1 January 2025 at noon (day 1 is 1 January of year 1)
    const std::string file = Save(m, "info.FVG");
    const tCall call = Cli({"info", file});
    EXPECT_EQ(call.Status, ExitNormal) << call.Err;
    const std::string &t = call.Out;
    EXPECT_NE(t.find("File name: " + file + "\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Created on Wednesday, 1 January 2025 at 12:00:00\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Last saved on "), std::string::npos);
    // Three blocks and the two connectors between them.
    EXPECT_NE(t.find("Elements in model: 5\n"), std::string::npos) << t;
    EXPECT_NE(t.find("   Process: 1\n   Sync: 0\n   Start: 1\n   Stop: 1\n   Connector: 2\n"),
              std::string::npos)
        << t;
    // A consumable resource is marked with a star and the word in brackets; the clerk has neither.
    EXPECT_NE(t.find("Resources: 2\n   CLERK : 3\n   FORMS : 100 * (consumable)\n"),
              std::string::npos)
        << t;
}

// The whole part counts days and the fraction is the time of day: 0.75 of 24 hours is 18:00. Zero
// stands for a date that was not recorded.
TEST(DateText, DaysCountFromTheFirstOfJanuaryOfYearOne) {
    EXPECT_EQ(DateTimeText(1.0), "Monday, 1 January 1 at 00:00:00");
    EXPECT_EQ(DateTimeText(719163.75), "Thursday, 1 January 1970 at 18:00:00");
    // The fraction is 86399.91 seconds. It is cut to 23:59:59, as rounding up would move the date
    // on to 1 March.
    EXPECT_EQ(DateTimeText(730179.999999), "Tuesday, 29 February 2000 at 23:59:59");
    EXPECT_EQ(DateTimeText(0.0), "not recorded");
}

TEST(CliVersion, PrintsTheProjectVersion) {
    const tCall call = Cli({"--version"});
    EXPECT_EQ(call.Status, ExitNormal);
    EXPECT_EQ(call.Out, std::string("flowvantage-cli ") + VersionText() + "\n");
    // The version has to be a real one, not the placeholder word.
    EXPECT_NE(std::string(VersionText()), "unknown");
    EXPECT_EQ(Cli({"--help"}).Out.rfind("Usage: flowvantage-cli ", 0), 0u);
}

} // namespace
} // namespace fv::cli
