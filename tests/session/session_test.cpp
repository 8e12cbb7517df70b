/*
 * Exercises a session end to end: building a model from blocks and connectors, opening and saving
 * model files, and running a model. The tests call the session and then check three places for the
 * effect: the document it owns, the messages recorded by the sink, and the notifications counted
 * by the observer. Refused or failed operations are checked as closely as successful ones, down to
 * the message text. The fixture gives each test its own session, so counts and messages start
 * afresh.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "session/session.h"
#include "support/examples.h"

namespace fv {
namespace {

using test::Example;

struct tCountingObserver : tSessionObserver {
    int Replaced = 0, Changed = 0, RunStates = 0;
    void DocumentReplaced() override { ++Replaced; }
    void DocumentChanged() override { ++Changed; }
    void RunStateChanged() override { ++RunStates; }
};

// Members are initialised in declaration order, so Sink and Env must stay above S, whose
// initialiser takes both. The observer is registered in the constructor body, when every member
// already exists.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() { S.AddObserver(Observer); }

    // Each new block goes in at index 0 and shifts the earlier ones up, so tests keep the returned
    // references instead of indices.
    tBlock &Add(tKind kind, int x) {
        tBlock &b = S.NewBlock(kind, x, 0);
        return b;
    }

    tRecordingSink Sink;
    tRunEnvironment Env;
    tSession S{Sink, Env};
    tCountingObserver Observer;
};

TEST_F(SessionTest, ConnectRefusesWithTheRuleMessageAndChangesNothing) {
    tBlock &start = Add(kindStart, 0);
    tBlock &process = Add(kindProcess, 100);
    tBlock &stop = Add(kindStop, 200);
    S.Doc().Insert(0, std::make_unique<tCompound>(300, 0));
    tElement &compound = *S.Doc().At(0);
    ASSERT_EQ(S.Connect(start, process), tConnectResult::Connected);
    // Connect appends at the end while blocks go in at the front, so the last element is the
    // connector just made.
    tElement &connector = *S.Doc().At(S.Doc().Count() - 1);

    // The rows also pin down which rule wins when two apply. With start to process already
    // connected, process to start still reports TargetIsStart, not AlreadyConnected.
    struct tCase {
        tElement *Source, *Target;
        tConnectResult Result;
        const char *Text;
    } cases[] = {
        {&process, &start, tConnectResult::TargetIsStart, "No input to Start block"},
        {&stop, &process, tConnectResult::SourceIsStop, "No exit from Stop block"},
        {&process, &connector, tConnectResult::NotABox, "Must connect to a box"},
        {&compound, &process, tConnectResult::Compound, "Cannot connect directly to compound node"},
        {&process, &process, tConnectResult::Itself, "Cannot connect a box to itself"},
        {&process, &start, tConnectResult::TargetIsStart, "No input to Start block"},
        {&start, &process, tConnectResult::AlreadyConnected, "Nodes are already connected"},
    };
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.Text);
        const int count = S.Doc().Count();
        const int changes = Observer.Changed;
        // Emptied for each case, so the size of 1 below proves that this one refusal gave exactly
        // one message.
        Sink.Entries.clear();
        EXPECT_EQ(S.Connect(*c.Source, *c.Target), c.Result);
        EXPECT_EQ(S.Doc().Count(), count);
        EXPECT_EQ(Observer.Changed, changes);
        ASSERT_EQ(Sink.Entries.size(), 1u);
        EXPECT_EQ(Sink.Entries[0].Text, c.Text);
        EXPECT_EQ(Sink.Entries[0].Caption, "Error");
        EXPECT_STREQ(RefusalText(c.Result), c.Text);
    }
    // The reverse direction counts as the same connection.
    EXPECT_EQ(S.Connect(process, start), tConnectResult::TargetIsStart);
    // Once process to stop is connected, the reverse attempt still gives SourceIsStop: the rule
    // about the stop block is reported ahead of the existing connection.
    ASSERT_EQ(S.Connect(process, stop), tConnectResult::Connected);
    EXPECT_EQ(S.Connect(stop, process), tConnectResult::SourceIsStop);
}

TEST_F(SessionTest, ConnectAppendsASelectedConnectorBetweenTheCentresAndBuildsTheNetwork) {
    tBlock &start = Add(kindStart, 0);
    tBlock &stop = Add(kindStop, 200);
    // Adding the blocks has already set the flag, so it is cleared here to show that Connect sets
    // it by itself.
    S.Doc().Modified = false;
    ASSERT_EQ(S.Connect(start, stop), tConnectResult::Connected);
    const int last = S.Doc().Count() - 1;
    auto *c = dynamic_cast<tConnector *>(S.Doc().At(last));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(S.Doc().Selected, last);
    EXPECT_EQ(c->Source, &start);
    EXPECT_EQ(c->Target, &stop);
    EXPECT_EQ(c->Weight, 1);
    EXPECT_EQ(c->AssemblyCount, 1);
    EXPECT_EQ(c->LoadUnload, -1);
    EXPECT_EQ(c->Left, start.CentreX());
    EXPECT_EQ(c->Bottom, stop.CentreY());
    EXPECT_TRUE(S.Doc().Modified);
    // Two run nodes for three elements: the start and stop blocks count, the connector does not.
    EXPECT_EQ(S.Doc().RunNodes.size(), 2u);
    EXPECT_TRUE(Sink.Entries.empty());
}

TEST_F(SessionTest, NewBlockOfEachKindIsInsertedFirstWithAFreshSchedule) {
    for (tKind kind : {kindStart, kindProcess, kindSync, kindAssemble, kindStop}) {
        SCOPED_TRACE(kind);
        S.Doc().Modified = false;
        tBlock &b = S.NewBlock(kind, 64, 96);
        EXPECT_EQ(S.Doc().At(0), &b);
        EXPECT_EQ(b.Kind, kind);
        // Placed at the press point (the factory block keeps a margin inside it).
        EXPECT_GE(b.Left, 64);
        // With the press point at 64, Left may be anything from 64 to 95, which leaves room for a
        // margin of under 32.
        EXPECT_LT(b.Left, 64 + 32);
        EXPECT_GE(b.Top, 96);
        EXPECT_LT(b.Top, 96 + 32);
        EXPECT_EQ(b.Node().Schedule.Length(), S.Doc().BlocksPerCycle);
        EXPECT_TRUE(S.Doc().Modified);
    }
    // One notification for each of the five kinds in the loop.
    EXPECT_EQ(Observer.Changed, 5);
}

TEST_F(SessionTest, DeleteTakesACloneOutOfItsRingAndClearsTheSelection) {
    auto &process = static_cast<tProcessBlock &>(Add(kindProcess, 0));
    tProcessBlock &copy = S.Clone(process);
    ASSERT_EQ(copy.Node().CloneLink, &process);
    S.Doc().Selected = 0;
    // The clone sits at index 0, in front of its original, so this removes the copy and leaves the
    // process block. Afterwards only the address of the copy is compared; the block itself must
    // not be read.
    S.Delete(0);
    EXPECT_EQ(S.Doc().Count(), 1);
    EXPECT_EQ(S.Doc().Selected, -1);
    EXPECT_NE(process.Node().CloneLink, &copy);
    S.Delete(5); // no element there: nothing happens
    EXPECT_EQ(S.Doc().Count(), 1);
}

TEST_F(SessionTest, OpenBuildsTheNetworkForgetsTheRunAndTellsTheObservers) {
    // A nonzero clock is needed here, or the check for 0 after Open would pass even if Open left
    // the clock alone.
    S.Control().Ctx.Clock = 5.0L; // as a finished run leaves it
    const tOpenOutcome out = S.Open(Example("shop.FVG"));
    ASSERT_TRUE(out.Ok()) << out.Load.Detail;
    EXPECT_FALSE(out.Converted);
    EXPECT_FALSE(S.Doc().Modified);
    EXPECT_FALSE(S.Doc().RunNodes.empty());
    EXPECT_FALSE(S.Control().RunExists());
    EXPECT_EQ(static_cast<long double>(S.Control().Ctx.Clock), 0.0L);
    EXPECT_EQ(Observer.Replaced, 1);
    EXPECT_TRUE(Sink.Entries.empty());
}

TEST_F(SessionTest, OpenOfAnOldFormatConvertsAndMarksTheModelModified) {
    // Without blocks a version-8 file differs from the current one only in its header.
    tScreen doc;
    std::vector<std::uint8_t> bytes = ModelImage(doc);
    // The byte at offset 4 carries the format version, so changing it alone makes the loader take
    // the conversion path.
    bytes[4] = 8;
    const auto dir = std::filesystem::temp_directory_path() / "fv_session_old_format";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "old.FVG").string();
    ASSERT_EQ(WriteFileReplacing(file, bytes), tWriteResult::Written);
    const tOpenOutcome out = S.Open(file);
    // Removed before the assertions, because a failing ASSERT returns from the test at once and
    // would leave the directory behind.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(out.Ok()) << out.Load.Detail;
    EXPECT_TRUE(out.Converted);
    EXPECT_TRUE(S.Doc().Modified);
    ASSERT_FALSE(Sink.Entries.empty());
    EXPECT_EQ(Sink.Entries.back().Text, "Converting old model to current format.");
    EXPECT_EQ(Sink.Entries.back().Caption, "Version Control");
}

TEST_F(SessionTest, OpenOfAMissingFileSaysSoAndLeavesNoRun) {
    const tOpenOutcome out = S.Open("/nonexistent/dir/model.FVG");
    EXPECT_FALSE(out.Ok());
    EXPECT_EQ(out.Load.Result, tLoadResult::CannotOpen);
    ASSERT_FALSE(Sink.Entries.empty());
    EXPECT_EQ(Sink.Entries.front().Text, "Cannot open input file");
    EXPECT_FALSE(S.Control().RunExists());
}

TEST_F(SessionTest, SaveForgetsTheRunButKeepsTheClock) {
    ASSERT_TRUE(S.Open(Example("shop.FVG")).Ok());
    S.Doc().Randomize = false;
    ASSERT_EQ(S.Run(), tRunOutcome::Normal);
    ASSERT_TRUE(S.Control().RunExists());
    const long double clock = S.Control().Ctx.Clock;
    const auto dir = std::filesystem::temp_directory_path() / "fv_session_save";
    std::filesystem::create_directories(dir);
    // Taken after the run, so the later comparison counts only the state changes that saving
    // causes.
    const int states = Observer.RunStates;
    EXPECT_TRUE(S.SaveAs((dir / "saved.FVG").string()));
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(S.Control().RunExists());
    EXPECT_FALSE(S.Doc().Modified);
    EXPECT_EQ(static_cast<long double>(S.Control().Ctx.Clock), clock);
    EXPECT_GT(Observer.RunStates, states);

    // Unlike saving, New does reset the clock, and it also empties the document and unsets the
    // tick.
    S.New();
    EXPECT_EQ(S.Doc().Count(), 0);
    EXPECT_EQ(static_cast<long double>(S.Control().Ctx.Clock), 0.0L);
    EXPECT_EQ(static_cast<long double>(S.Doc().ClockTick), TickNotSet);
    // Open and New each replace the document once; SaveAs adds nothing to this count.
    EXPECT_EQ(Observer.Replaced, 2);
}

} // namespace
} // namespace fv
