/*
 * Checks the text tables built from a model, comparing whole lines because the column positions
 * are part of the result. BuildNodeSummary gives a header, a blank line and then one line per
 * block from left to right; TableBlockAt uses the same view to turn a mouse position back into a
 * block. The two resource listings group the needs of the processes by node or by resource and
 * break long lists in the way WrapItems does. Each test names its blocks through Named, since the
 * longest name sets the width of the first column.
 */
#include "results/table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;

// Header of the Node Summary without the name column (n = 0).
const std::string HeaderTail = " Type       Ct,Pr,Min,Max   Delay    +/- Dist     Next     W A F I";

// Returns the block as its own type, so the caller can go on to Start(), Process() or Sync()
// without a cast. Both copies of the name are set, so the tables give the same text whichever they
// read.
template<class B> B &Named(B &block, const std::string &name) {
    block.Name = name;
    block.Node().Name = name;
    return block;
}

TEST(NodeSummary, EmptyModelHasHeaderWithoutNameColumnAndNoBlockLines) {
    tScreen doc;
    tTableView view = BuildNodeSummary(doc);
    EXPECT_EQ(view.Caption, "Table - Node Summary (Double click to edit)");
    ASSERT_EQ(view.Lines.size(), 2u);
    EXPECT_EQ(view.Lines[0], HeaderTail);
    EXPECT_EQ(view.Lines[0].size(), 66u);
    EXPECT_EQ(view.Lines[1], "");
    EXPECT_EQ(TableBlockAt(view, 40, 0, 13), nullptr);
}

TEST(NodeSummary, HeaderIsLongestNamePlus66AndEveryLineHasThatLength) {
    tModelBuilder m;
    Named(m.AddStart(0, 0), "S");
    Named(m.AddProcess(200, 0), "Machining");
    Named(m.AddEnd(400, 0), "Out");
    Named(m.AddSync(600, 0), "Join");
    tTableView view = BuildNodeSummary(m.Doc);
    ASSERT_EQ(view.Lines.size(), 6u);
    // The longest name, "Machining", has 9 characters, so "Name" is padded to 9 before the fixed
    // 66 characters follow.
    EXPECT_EQ(view.Lines[0], "Name     " + HeaderTail);
    for (const std::string &line : view.Lines) {
        // The blank line under the header is not padded, so it is left out of the length check.
        if (!line.empty()) {
            EXPECT_EQ(line.size(), 9u + 66u) << line;
        }
    }
}

TEST(NodeSummary, PoissonCountShowsAsPAndGenerationTextIsCutTo14) {
    tModelBuilder m;
    tStartBlock &s = Named(m.AddStart(0, 0), "S1");
    // A negative count stands for a Poisson count and prints as its size after a P: -5 becomes P5.
    // The bracket then holds the priority and the smallest and largest cargo.
    s.Start().StartCount = -5;
    s.Start().Priority = 1;
    s.Start().Mean = 2.0f;
    s.Start().Variance = 0.0f;
    tStartBlock &big = Named(m.AddStart(200, 0), "S2");
    // In full the bracket would read [P1000,255,1000,32000], 22 characters. Cut to 14 it ends
    // inside the third number and loses its closing bracket, but the columns behind it stay in
    // place.
    big.Start().StartCount = -1000;
    big.Start().Priority = 255;
    big.Start().MinCargo = 1000;
    big.Start().MaxCargo = 32000;
    big.Start().Mean = 2.0f;
    big.Start().Variance = 0.5f;
    big.Start().Distribution = distUniform;
    tTableView view = BuildNodeSummary(m.Doc);
    ASSERT_EQ(view.Lines.size(), 4u);
    EXPECT_EQ(view.Lines[2],
              "S1 Start      [P5,1,0,0]       2.00   0.00          Shortest        ");
    EXPECT_EQ(view.Lines[3],
              "S2 Start      [P1000,255,100   2.00   0.50 Flat     Shortest        ");
}

TEST(NodeSummary, ColumnsFollowTheKindOfBlock) {
    tModelBuilder m;
    tProcessBlock &p = Named(m.AddProcess(0, 0), "P1");
    p.Process().Mean = 3.5f;
    p.Process().Variance = 0.0f;
    p.Process().NextQueue = nqRandom;
    p.Process().NoQueue = false;
    p.Process().AlwaysAccept = true;
    p.Process().FinishWork = false;
    p.Process().CanInterrupt = true;
    tProcessBlock &one = Named(m.AddProcess(200, 0), "P2");
    // One shot replaces the delay and spread numbers by a text. Being a carrier changes the type
    // shown from Process to Loading.
    one.Process().Distribution = distOneShot;
    one.Process().IsCarrier = true;
    one.Process().NoQueue = true;
    one.Process().AlwaysAccept = false;
    tSyncBlock &sync = Named(m.AddSync(400, 0), "J");
    // Sync points show how many copies they gather where other kinds have a delay, so 2 appears as
    // "2 COPIES".
    sync.Sync().Gather = 2;
    sync.Sync().NextQueue = nqCopyAll;
    tAssembleBlock &a = Named(m.AddAssemble(600, 0), "A");
    a.Assemble().NextQueue = nqByName;
    Named(m.AddEnd(800, 0), "E");
    tTableView view = BuildNodeSummary(m.Doc);
    ASSERT_EQ(view.Lines.size(), 7u);
    const std::vector<std::string> expected = {
        "P1 Process                     3.50   0.00          Random   X X   X",
        "P2 Loading                          ONE SHOT        Shortest        ",
        "J  Sync                             2 COPIES        All             ",
        "A  Assemble   [1,15,0,0]              ASAP          Name            ",
        "E  Stop                            IMMEDIATE                        ",
    };
    // Block lines start at index 2, after the header and the blank line.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(view.Lines[i + 2], expected[i]);
}

TEST(NodeSummary, OverWideDelayPushesTheLastFlagOffTheLine) {
    tModelBuilder m;
    tProcessBlock &p = Named(m.AddProcess(0, 0), "Big");
    // The mean prints as 12345.68, eight characters in a column of six, and moves the rest of the
    // line right by two. The flags stand two apart, so just the last one falls beyond the fixed
    // length of 3 + 66: four flags are set and three X remain.
    p.Process().Mean = 12345.678f;
    p.Process().Variance = 1.0f;
    p.Process().Distribution = distNormal;
    p.Process().NoQueue = false;
    p.Process().AlwaysAccept = true;
    p.Process().FinishWork = true;
    p.Process().CanInterrupt = true;
    tTableView view = BuildNodeSummary(m.Doc);
    ASSERT_EQ(view.Lines.size(), 3u);
    EXPECT_EQ(view.Lines[2],
              "Big Process                   12345.68   1.00 Normal   Shortest X X X");
    EXPECT_EQ(view.Lines[2].size(), view.Lines[0].size());
}

TEST(NodeSummary, MeansPastSixWholeDigitsShowInExponentForm) {
    tModelBuilder m;
    tProcessBlock &p = Named(m.AddProcess(0, 0), "Huge");
    // Seven whole digits switch the number to six significant digits with an exponent. That takes
    // eleven characters, five more than the column has.
    p.Process().Mean = 1234567.0f;
    p.Process().Variance = 0.0f;
    tTableView view = BuildNodeSummary(m.Doc);
    ASSERT_EQ(view.Lines.size(), 3u);
    // The line keeps its length L: the wide delay pushes the flag columns to the right and the
    // last ones off the end.
    EXPECT_EQ(view.Lines[2].substr(0, 42), "Huge Process                   1.23457E+06");
    EXPECT_EQ(view.Lines[2].size(), view.Lines[0].size());
}

TEST(NodeSummary, LinesFollowLeftEdgesAndEqualEdgesKeepReverseModelOrder) {
    tModelBuilder m;
    // Right is added first but listed last, because the x position decides. First and Second share
    // x = 0 and come out in the order in which they were added.
    Named(m.AddProcess(640, 0), "Right");
    Named(m.AddProcess(0, 0), "First"); // same left edge as Second, added earlier
    Named(m.AddProcess(0, 200), "Second");
    tTableView view = BuildNodeSummary(m.Doc);
    ASSERT_EQ(view.NodeList.size(), 3u);
    EXPECT_EQ(view.NodeList[0]->Name, "First");
    EXPECT_EQ(view.NodeList[1]->Name, "Second");
    EXPECT_EQ(view.NodeList[2]->Name, "Right");
    EXPECT_EQ(view.Lines[2].substr(0, 6), "First ");
    // Index 4 is the third block, since two lines come before the blocks.
    EXPECT_EQ(view.Lines[4].substr(0, 6), "Right ");
}

TEST(NodeSummary, DoubleClickFindsTheBlockOfItsLineAndBeepsElsewhere) {
    tModelBuilder m;
    Named(m.AddProcess(0, 0), "A");
    Named(m.AddProcess(200, 0), "B");
    tTableView view = BuildNodeSummary(m.Doc);
    // The cases sit on both edges of each line. With 13 pixels a line, 0 to 25 are the header and
    // the blank line, 26 to 38 are A, 39 to 51 are B, and 52 is past the end. The scroll position
    // is added to the mouse position, so 0 with a scroll of 26 hits A as well. A negative position
    // must find nothing.
    struct tCase {
        int MouseY, ScrollY;
        const char *Block; // nullptr: beep
    } cases[] = {{0, 0, nullptr},  {12, 0, nullptr}, {13, 0, nullptr}, {25, 0, nullptr},
                 {26, 0, "A"},     {38, 0, "A"},     {39, 0, "B"},     {51, 0, "B"},
                 {52, 0, nullptr}, {0, 26, "A"},     {-20, 0, nullptr}};
    for (const tCase &c : cases) {
        const tBlock *b = TableBlockAt(view, c.MouseY, c.ScrollY, 13);
        if (c.Block)
            EXPECT_TRUE(b && b->Name == c.Block) << c.MouseY << "+" << c.ScrollY;
        else
            EXPECT_EQ(b, nullptr) << c.MouseY << "+" << c.ScrollY;
    }
}

TEST(WrapItems, StartsANewLineOnlyWhenTheItemWouldPassTheWidth) {
    const std::string a(30, 'a'), b(41, 'b');
    // 5 + 30 + 2 = 37; 37 + 41 + 2 = 80 fits exactly; the next item passes it.
    std::vector<std::string> lines = WrapItems({a, b, "c"}, ", ", 80);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "     " + a + ", " + b + ", ");
    EXPECT_EQ(lines[0].size(), 80u);
    // The separator is kept after the last item too. The resource listings drop it at the end of a
    // list but keep it where a line was broken.
    EXPECT_EQ(lines[1], "     c, ");
    // No items give no lines at all, not a line holding the indent alone.
    EXPECT_TRUE(WrapItems({}, ", ", 80).empty());
}

void AddNeed(tProcessBlock &p, const std::string &name, int tokens) {
    p.Process().Needs.Add(name, tokens, false);
}

TEST(ResourcesByNode, ListsDispositionAndWrapsNeedsAt80) {
    tModelBuilder m;
    tProcessBlock &none = Named(m.AddProcess(0, 0), "Idle");
    (void)none;
    tProcessBlock &p = Named(m.AddProcess(200, 0), "Busy");
    p.Process().Disposition = dispLock;
    // Each name takes 20 characters plus 2 for the separator. After the indent of 5, three of them
    // reach 71 and a fourth would reach 93, so the five needs split into three and two.
    for (char c : std::string("ABCDE"))
        AddNeed(p, std::string(20, c), 1);
    Named(m.AddStart(400, 0), "S"); // not a process: not listed
    tTableView view = BuildResourcesByNode(m.Doc);
    EXPECT_EQ(view.Caption, "Table - Resource use grouped by node");
    const std::vector<std::string> expected = {
        "Idle: (none)",
        "Busy: LOCK",
        "     " + std::string(20, 'A') + ", " + std::string(20, 'B') + ", " + std::string(20, 'C') +
            ", ",
        "     " + std::string(20, 'D') + ", " + std::string(20, 'E'),
    };
    EXPECT_EQ(view.Lines, expected);
}

TEST(ResourcesByResource, ListsTheProcessesThatNeedTokensOfEachResource) {
    tModelBuilder m;
    m.Doc.Pool.Add("CPU", 4, false);
    m.Doc.Pool.Add("DISK", 1, false);
    m.Doc.Pool.Add("TAPE", 1, true);
    tProcessBlock &a = Named(m.AddProcess(0, 0), "Alpha");
    AddNeed(a, "CPU", 1);
    tProcessBlock &b = Named(m.AddProcess(200, 0), "Beta");
    AddNeed(b, "CPU", 2);
    AddNeed(b, "TAPE", 0); // zero tokens: not a user of TAPE
    tProcessBlock &split = Named(m.AddProcess(400, 0), "Gamma");
    split.Kind = kindSplit; // splits are processes too
    AddNeed(split, "TAPE", 1);
    tTableView view = BuildResourcesByResource(m.Doc);
    EXPECT_EQ(view.Caption, "Table - Resource use grouped by resource");
    // A resource without users still gets its heading, as DISK shows, with no line below it. TAPE
    // lists Gamma alone because Beta's need is for zero tokens.
    const std::vector<std::string> expected = {"CPU:", "     Alpha, Beta",
                                               "DISK:", "TAPE:", "     Gamma"};
    EXPECT_EQ(view.Lines, expected);
}

TEST(ResourcesByResource, WrapsManyProcessNames) {
    tModelBuilder m;
    m.Doc.Pool.Add("CPU", 4, false);
    for (int i = 0; i < 8; ++i) {
        // The growing x keeps the processes in number order from left to right.
        tProcessBlock &p = Named(m.AddProcess(200 * i, 0), "Process number " + std::to_string(i));
        AddNeed(p, "CPU", 1);
    }
    tTableView view = BuildResourcesByResource(m.Doc);
    // One heading and two lines of names: eight names at four to a line.
    ASSERT_EQ(view.Lines.size(), 3u);
    // 16-character names: 5 + 4 x 18 = 77 fits, a fifth would reach 95.
    EXPECT_EQ(view.Lines[1],
              "     Process number 0, Process number 1, Process number 2, Process number 3, ");
    EXPECT_EQ(view.Lines[2],
              "     Process number 4, Process number 5, Process number 6, Process number 7");
}

} // namespace
} // namespace fv
