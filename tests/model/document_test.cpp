/*
 * Checks the in-memory model: a tScreen owns a list of elements in which the lower position lies
 * on top, while connector ends, compound members, clone links and RunNodes are plain pointers to
 * such elements. Many tests build a small list through the fixture's helpers, make one change and
 * then look at the positions and pointers that are left, because a removal has to clear the
 * pointers to what it removes. Others check defaults, hit tests, bounds and description texts on
 * elements built outside the document. The last two tests need no fixture: they cover kind names
 * and the day count of DateNow.
 */
#include "model/document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace fv;

namespace {

// Every test starts without grid snap at zoom 1.
class Document : public ::testing::Test {
protected:
    void SetUp() override { View.GridSnap = false; }

    // The fixture is made anew for each test, so a test may change the view without putting it
    // back.
    tViewState View;

    // Puts the new element on top: adding a, then b, then c leaves the order c, b, a. The raw
    // pointer is taken before the move, because e is empty afterwards, and it may be used only as
    // long as the element exists.
    template<class T, class... A> T *AddFront(A... args) {
        auto e = std::make_unique<T>(args...);
        T *raw = e.get();
        doc.Insert(0, std::move(e));
        return raw;
    }
    // Appends, so a connector lies behind the elements already in the list, and a later AddFront
    // pushes it further back without mixing the two groups. The connector refers to its ends by
    // pointer, so a and b have to exist first.
    tConnector *Connect(tElement *a, tElement *b) {
        auto c = std::make_unique<tConnector>(a, b);
        tConnector *raw = c.get();
        doc.Append(std::move(c));
        return raw;
    }

    tScreen doc;
};

} // namespace

TEST_F(Document, NewDocumentIsAnEmptyModel) {
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_EQ(doc.Selected, -1);
    EXPECT_FALSE(doc.Modified);
    EXPECT_EQ(doc.FileName, "NONAME.FVG");
    // An empty list gives 0 here, not the -1 that stands for "none" in Selected.
    EXPECT_EQ(doc.FirstConnector(), 0);
}

// Each setting is first given a value other than its default, so that one that Clear forgets shows
// up in the checks. The last group of checks holds the opposite rule: those fields must come
// through unchanged.
TEST_F(Document, ClearRestoresTheNewModelState) {
    doc.DefaultFont.FaceName = "Courier New";
    doc.DefaultFont.Size = 11;
    // Copied before Clear, so that the checks compare with the font set here and not with whatever
    // Clear may leave in DefaultFont.
    const tFontRecord chosen = doc.DefaultFont;

    doc.FileName = "C:\\MODELS\\A.FVG";
    doc.Pool.Add("staff", 2, false);
    doc.PoolUse.RebuildUsage(doc.Pool, 32);
    doc.TimeUnit = 4;
    doc.BlockLength = 60;
    doc.BlocksPerCycle = 24;
    doc.ComputeTick = false;
    doc.ClockTick = 99999.0L;
    doc.RefreshInterval = 1;
    doc.CyclesToRun = 9;
    doc.IgnoreTimeLine = true;
    doc.Randomize = false;
    doc.Seed = 7;
    doc.Created = doc.Saved = 1234.5;
    doc.Modified = true;
    doc.Selected = 0;
    doc.ReservedFlag = true;
    auto *a = AddFront<tProcessBlock>(0, 0, 32);
    auto *b = AddFront<tStopBlock>(200, 0, 32);
    Connect(a, b);
    // These pointers refer to blocks that the document owns. Clear destroys the blocks, so it has
    // to empty this list too or the pointers would dangle.
    doc.RunNodes = {a, b};

    doc.Clear();

    EXPECT_EQ(doc.FileName, "NONAME.FVG");
    EXPECT_TRUE(doc.Pool.Empty());
    EXPECT_TRUE(doc.PoolUse.Rows.empty());
    EXPECT_EQ(doc.PoolUse.RowSize, 0);
    EXPECT_EQ(doc.TimeUnit, 2);
    EXPECT_EQ(doc.BlockLength, 15);
    EXPECT_EQ(doc.BlocksPerCycle, 32);
    EXPECT_TRUE(doc.ComputeTick);
    // 0.1 has no exact binary value. The expected number passes through tReal just as the stored
    // one does, since a plain 0.1L could differ in its last bits.
    EXPECT_EQ(static_cast<long double>(doc.ClockTick), static_cast<long double>(tReal(0.1L)));
    EXPECT_EQ(doc.RefreshInterval, 30);
    EXPECT_EQ(doc.CyclesToRun, 5);
    EXPECT_FALSE(doc.IgnoreTimeLine);
    EXPECT_TRUE(doc.Randomize);
    EXPECT_EQ(doc.Seed, 314159);
    // The four output fonts do not go back to a fixed face: they take over DefaultFont as it stood
    // at the call, here Courier New 11.
    for (const tFontRecord *f :
         {&doc.GraphFont, &doc.TableFont, &doc.SummaryFont, &doc.TimeLineFont})
        EXPECT_EQ(*f, chosen);
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_TRUE(doc.RunNodes.empty());
    // Left to the callers.
    EXPECT_EQ(doc.Created, 1234.5);
    EXPECT_TRUE(doc.Modified);
    // Still 0 although the list is empty now, so a caller has to reset Selected before using it as
    // a position.
    EXPECT_EQ(doc.Selected, 0);
    EXPECT_TRUE(doc.ReservedFlag);
    EXPECT_EQ(doc.DefaultFont, chosen);
}

TEST_F(Document, ElementConstructionCutsNameAndSnapElementSnapsToGrid) {
    View.GridSnap = true; // grid 32
    tElement e(10, 10, 130, 70, "a name longer than twenty characters");
    EXPECT_EQ(e.Right, 130); // as given: the command that creates it snaps it
    // Moves the whole element and keeps its size of 120 by 60. From 70 the nearest multiple of 32
    // is 64 and from 40 it is 32, a shift of (-6, -8): left 10 becomes 4, top 10 becomes 2, right
    // 130 becomes 124 and bottom 70 becomes 62.
    SnapElement(e, View);
    // Cut to the first 20 characters, the last of which is the t of "twenty".
    EXPECT_EQ(e.Name, "a name longer than t");
    // centre (70, 40) snaps to (64, 32)
    EXPECT_EQ(e.Left, 4);
    EXPECT_EQ(e.Top, 2);
    EXPECT_EQ(e.Right, 124);
    EXPECT_EQ(e.Bottom, 62);
    EXPECT_EQ(e.Kind, kindImage);
    EXPECT_EQ(e.Colour, 255u);
    EXPECT_EQ(e.Magnification, 1.0f);
    EXPECT_EQ(e.Owner, nullptr);
    EXPECT_FALSE(e.PictureLoaded);
    EXPECT_TRUE(e.PictureFile.empty());
}

// The table holds what differs from one block class to the next; what all five share is checked
// directly in the loop. A new default for a single class therefore needs a column in Case, not a
// changed check below.
TEST_F(Document, FactoryBlocksCarryTheEditorDefaults) {
    struct Case {
        std::unique_ptr<tBlock> Block;
        tKind Kind;
        const char *Name;
        tNodeKind NodeKind;
        float Mean, Variance;
        bool NoQueue;
    };
    Case cases[] = {
        {std::make_unique<tProcessBlock>(10, 20, 24), kindProcess, "Process", tNodeKind::Process,
         5.0f, 1.0f, false},
        {std::make_unique<tStartBlock>(10, 20, 24), kindStart, "Start", tNodeKind::StartPoint, 5.0f,
         1.0f, true},
        {std::make_unique<tSyncBlock>(10, 20, 24), kindSync, "ReSync", tNodeKind::SyncPoint, 0.0f,
         0.0f, true},
        {std::make_unique<tAssembleBlock>(10, 20, 24), kindAssemble, "Assemble",
         tNodeKind::AssemblePoint, 0.0f, 0.0f, true},
        {std::make_unique<tStopBlock>(10, 20, 24), kindStop, "Stop", tNodeKind::EndPoint, 0.0f,
         0.0f, true},
    };
    // By reference, because a row owns its block through a unique_ptr and cannot be copied.
    for (Case &c : cases) {
        tBlock &b = *c.Block;
        const tNode &n = b.Node();
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(b.Kind, c.Kind);
        EXPECT_EQ(b.Name, c.Name);
        // The constructor takes only the top left corner; the size is fixed at 120 by 60, so (10,
        // 20) ends at (130, 80).
        EXPECT_EQ((tWorldRect{b.Left, b.Top, b.Right, b.Bottom}), (tWorldRect{10, 20, 130, 80}));
        EXPECT_EQ(b.AsBlock(), &b);
        EXPECT_EQ(n.Kind, c.NodeKind);
        EXPECT_EQ(n.Name, c.Name);
        // Node and block refer to each other: the block owns the node and the node points back to
        // its block.
        EXPECT_EQ(n.Element, &b);
        // One mark for each of the 24 given to the constructor, all set.
        EXPECT_EQ(n.Schedule.Marks, std::string(24, '*'));
        EXPECT_EQ(n.Mean, c.Mean);
        EXPECT_EQ(n.Variance, c.Variance);
        EXPECT_EQ(n.NoQueue, c.NoQueue);
        EXPECT_EQ(n.InChart, c.Kind == kindProcess);
        EXPECT_EQ(n.NextQueue, nqShortest);
        EXPECT_EQ(n.Distribution, distNormal);
        EXPECT_TRUE(n.AlwaysAccept);
        EXPECT_FALSE(n.FinishWork);
        EXPECT_FALSE(n.CanInterrupt);
        EXPECT_EQ(n.Disposition, dispUse);
        EXPECT_EQ(n.TransactionValue, 1);
        EXPECT_EQ(n.CloneIndex, -1);
        EXPECT_EQ(static_cast<long double>(n.NextFire), -1.0L);
        EXPECT_EQ(n.FirstFire, 0.0f);
        EXPECT_EQ(n.SpillCount, 0);
        EXPECT_TRUE(n.Needs.Empty());
        // AsStart gives null for the other node kinds, so these fields are looked at for the start
        // block only; AsSync below works the same way for the sync block.
        if (const tStartPoint *s = AsStart(&n)) {
            EXPECT_EQ(s->Priority, 15);
            EXPECT_EQ(s->StartCount, 1);
            EXPECT_EQ(s->MinCargo, 0);
            EXPECT_EQ(s->MaxCargo, 0);
        }
        if (const tSyncPoint *s = AsSync(&n)) {
            EXPECT_EQ(s->Gather, 0);
        }
    }
}

// The record is built on its own and knows no block. SetNode takes it over in place of the one the
// constructor made and has to set Element, or the node would lead to no block.
TEST_F(Document, SetNodePointsTheNewRecordBack) {
    tProcessBlock b(0, 0, 32);
    auto record = std::make_unique<tProcess>(8);
    tProcess *raw = record.get();
    b.SetNode(std::move(record));
    EXPECT_EQ(&b.Node(), raw);
    EXPECT_EQ(raw->Element, &b);
}

TEST_F(Document, OtherElementDefaults) {
    tFontRecord font;
    font.Size = 12;
    // 300 characters go in and 255 are kept. The name stays empty, as a label shows its text
    // instead.
    tLabel label(5, 6, std::string(300, 't'), font);
    EXPECT_EQ(label.Kind, kindLabel);
    EXPECT_EQ(label.Name, "");
    EXPECT_EQ(label.Text.size(), 255u);
    EXPECT_EQ(label.Font.Size, 12);
    EXPECT_EQ((tWorldRect{label.Left, label.Top, label.Right, label.Bottom}),
              (tWorldRect{5, 6, 125, 66}));
    EXPECT_EQ(tLabel(0, 0, "").Font, tFontRecord{});

    tCompound compound(0, 0);
    EXPECT_EQ(compound.Kind, kindCompound);
    EXPECT_EQ(compound.Name, "Compound");
    EXPECT_TRUE(compound.Members.empty());

    // Either end may be any element, not just a block: here a compound and a label.
    tConnector c(&compound, &label);
    EXPECT_EQ(c.Kind, kindConnector);
    EXPECT_EQ(c.Source, &compound);
    EXPECT_EQ(c.Target, &label);
    EXPECT_EQ(c.Weight, 1);
    EXPECT_EQ(c.AssemblyCount, 1);
    EXPECT_EQ(c.LoadUnload, -1);
    EXPECT_EQ(tLine(1, 2, 3, 4).Kind, kindLine);
}

// Four blocks and four connectors make eight. Destroying a takes along the three connectors that
// touch it, whether as source (to b and to d) or as target (from c). What stays is b, c, d and the
// connector from b to d.
TEST_F(Document, DestroyingABlockRemovesItsConnectors) {
    auto *a = AddFront<tProcessBlock>(0, 0, 32);
    auto *b = AddFront<tProcessBlock>(200, 0, 32);
    auto *c = AddFront<tStopBlock>(400, 0, 32);
    auto *d = AddFront<tStopBlock>(600, 0, 32);
    Connect(a, b);
    Connect(c, a);
    tConnector *kept = Connect(b, d);
    Connect(a, d);
    ASSERT_EQ(doc.Count(), 8);

    doc.DestroyAt(doc.IndexOf(a));

    EXPECT_EQ(doc.Count(), 4);
    EXPECT_EQ(doc.CountKind(kindConnector), 1);
    EXPECT_GE(doc.IndexOf(kept), 0);
    // The block is gone, so a serves only as an address to search for and must not be read
    // through.
    EXPECT_EQ(doc.IndexOf(a), -1);
}

TEST_F(Document, DestroyAtFindsTheElementAfterConnectorsBeforeItLeave) {
    // A file may put a connector before its block; the positions shift under DestroyAt.
    auto b = std::make_unique<tProcessBlock>(0, 0, 32);
    auto other = std::make_unique<tProcessBlock>(200, 0, 32);
    tBlock *rawB = b.get();
    tBlock *rawOther = other.get();
    doc.Append(std::make_unique<tConnector>(rawB, rawOther));
    doc.Append(std::move(b));
    doc.Append(std::move(other));
    // The list is connector, b, other. Once the connector has gone, b stands at 0 and other at 1,
    // so a position kept from the start of the call would now remove other instead of b.
    doc.DestroyAt(1);
    ASSERT_EQ(doc.Count(), 1);
    EXPECT_EQ(doc.At(0), rawOther);
}

TEST_F(Document, DestroyingACompoundReleasesItsMembers) {
    auto *a = AddFront<tProcessBlock>(0, 0, 32);
    auto *b = AddFront<tProcessBlock>(200, 0, 32);
    auto *group = AddFront<tCompound>(50, 50);
    group->AddMember(a);
    group->AddMember(b);
    // AddMember puts the newcomer first, so adding a and then b gives b, a.
    EXPECT_EQ(group->Members, (std::vector<tElement *>{b, a}));
    EXPECT_EQ(doc.ElementAt(10, 10), -1); // members are not found while owned

    // The group owns no member: a and b are elements of the document in their own right. They stay
    // in the list, lose their Owner and can be found again at their own places.
    doc.DestroyAt(doc.IndexOf(group));

    EXPECT_EQ(doc.Count(), 2);
    EXPECT_EQ(a->Owner, nullptr);
    EXPECT_EQ(b->Owner, nullptr);
    EXPECT_EQ(doc.ElementAt(10, 10), doc.IndexOf(a));
}

// Members holds plain pointers, so a destroyed member has to be struck from the list of its
// compound.
TEST_F(Document, DestroyingAMemberLeavesItsOwner) {
    auto *a = AddFront<tProcessBlock>(0, 0, 32);
    auto *b = AddFront<tProcessBlock>(200, 0, 32);
    auto *group = AddFront<tCompound>(50, 50);
    group->AddMember(a);
    group->AddMember(b);
    doc.DestroyAt(doc.IndexOf(a));
    EXPECT_EQ(group->Members, (std::vector<tElement *>{b}));
}

// The clones form a ring a, b, c and back to a. Taking out a means that its predecessor c must
// point to its successor b. When b goes as well, c would be linked to itself, and the link becomes
// null instead.
TEST_F(Document, DestroyingACloneLeavesItsRing) {
    auto *a = AddFront<tProcessBlock>(0, 0, 32);
    auto *b = AddFront<tProcessBlock>(200, 0, 32);
    auto *c = AddFront<tProcessBlock>(400, 0, 32);
    a->Node().CloneLink = b;
    b->Node().CloneLink = c;
    c->Node().CloneLink = a;
    doc.DestroyAt(doc.IndexOf(a));
    EXPECT_EQ(c->Node().CloneLink, b);
    EXPECT_EQ(b->Node().CloneLink, c);
    doc.DestroyAt(doc.IndexOf(b));
    EXPECT_EQ(c->Node().CloneLink, nullptr); // alone: no clone any more
}

TEST_F(Document, MembershipMovesBetweenCompounds) {
    tProcessBlock a(0, 0, 32);
    tCompound first(0, 0), second(0, 0);
    first.AddMember(&a);
    // Adding to a second compound takes the block out of the first, so an element is never a
    // member of two and its Owner agrees with the one list that holds it.
    second.AddMember(&a);
    EXPECT_TRUE(first.Members.empty());
    EXPECT_EQ(second.Members, (std::vector<tElement *>{&a}));
    EXPECT_EQ(a.Owner, &second);
    second.RemoveMember(&a);
    EXPECT_EQ(a.Owner, nullptr);
    EXPECT_TRUE(second.Members.empty());
}

// Delete gives ownership to the caller and destroys nothing, yet the block is struck from
// RunNodes, so {b, a} becomes {b}. One element is left after that, which puts both 5 and 3 out of
// range.
TEST_F(Document, DeleteHandsTheElementOverAndLeavesRunNodes) {
    auto *a = AddFront<tProcessBlock>(0, 0, 32);
    auto *b = AddFront<tStopBlock>(200, 0, 32);
    doc.RunNodes = {b, a};
    std::unique_ptr<tElement> taken = doc.Delete(doc.IndexOf(a));
    EXPECT_EQ(taken.get(), a);
    EXPECT_EQ(doc.RunNodes, (std::vector<tBlock *>{b}));
    EXPECT_THROW(doc.Delete(5), ListIndexError);
    EXPECT_THROW(doc.Insert(3, std::move(taken)), ListIndexError);
}

TEST_F(Document, ElementAtFindsTheTopmost) {
    AddFront<tProcessBlock>(0, 0, 32); // ends at position 5
    for (int i = 0; i < 4; ++i)
        AddFront<tStopBlock>(1000 + 200 * i, 0, 32);
    // The two process blocks cover (0, 0) to (120, 60) and (20, 20) to (140, 80). Point (30, 30)
    // lies in both and the lower position wins; (5, 5) lies in the first one alone. The stop
    // blocks start at x 1000, out of the way.
    AddFront<tProcessBlock>(20, 20, 32); // position 0, overlapping the first
    EXPECT_EQ(doc.ElementAt(30, 30), 0);
    EXPECT_EQ(doc.ElementAt(5, 5), 5);
    EXPECT_EQ(doc.ElementAt(500, 500), -1);

    View.Zoom = 2.0f;
    View.ScrollX = 10.0f;
    // A screen coordinate is world times zoom minus scroll. World x 5 is therefore at screen 2 * 5
    // - 10 = 0, and going back gives (0 + 10) / 2 = 5.
    EXPECT_EQ(doc.ElementAt(View.WorldX(2 * 5 - 10), View.WorldY(2 * 5)),
              5); // screen point converted to world (5, 5)
}

// From the top the list is block, outer, inner, all over the same point. CompoundAt passes over
// the block, over the compound given as third argument and over compounds that have an owner. Once
// inner belongs to outer and outer is excluded, nothing is left and the result is -1.
TEST_F(Document, CompoundAtSkipsExcludedAndOwnedCompounds) {
    auto *inner = AddFront<tCompound>(0, 0);
    auto *outer = AddFront<tCompound>(0, 0);
    auto *block = AddFront<tProcessBlock>(0, 0, 32);
    EXPECT_EQ(doc.CompoundAt(10, 10, nullptr), doc.IndexOf(outer));
    EXPECT_EQ(doc.CompoundAt(10, 10, outer), doc.IndexOf(inner));
    outer->AddMember(inner);
    EXPECT_EQ(doc.CompoundAt(10, 10, outer), -1);
    EXPECT_EQ(doc.CompoundAt(500, 500, nullptr), -1);
    EXPECT_EQ(doc.ElementAt(10, 10), doc.IndexOf(block));
}

TEST_F(Document, CountKindAndFirstConnector) {
    auto *a = AddFront<tProcessBlock>(0, 0, 32);
    auto *b = AddFront<tProcessBlock>(200, 0, 32);
    AddFront<tLabel>(0, 0, "x");
    Connect(a, b);
    EXPECT_EQ(doc.CountKind(kindProcess), 2);
    EXPECT_EQ(doc.CountKind(kindLabel), 1);
    EXPECT_EQ(doc.CountKind(kindSplit), 0);
    // The label, b and a take positions 0 to 2, so the connector is at 3.
    EXPECT_EQ(doc.FirstConnector(), 3);
}

// The right and bottom edges belong to the element as well: x 100 hits and x 101 misses. The
// corners may be stored either way round.
TEST_F(Document, HitTestIncludesEdgesInAnyOrder) {
    tElement e(100, 80, 0, 0, ""); // stored reversed
    struct Case {
        int X, Y;
        bool Hit;
    } cases[] = {{0, 0, true},     {100, 80, true}, {50, 40, true},
                 {101, 40, false}, {50, -1, false}, {-1, 0, false}};
    for (const Case &c : cases)
        EXPECT_EQ(e.HitTest(c.X, c.Y), c.Hit) << c.X << "," << c.Y;
}

// A line is hit when it crosses a short horizontal or vertical probe laid through the point,
// reaching 5 to each side. The upright line at x 5 is crossed from x 1 and x 9, both 4 away, while
// from x 0 it only touches the probe's end. On the diagonal, (50, 52) is 2 away along the probe
// and hits; (50, 60) is 10 away and misses.
TEST_F(Document, LineHitTestUsesProbes) {
    tLine vertical(5, -10, 5, 10);
    tLine horizontal(0, 0, 100, 0);
    tLine diagonal(0, 0, 100, 100);
    EXPECT_TRUE(vertical.HitTest(1, 0));
    EXPECT_TRUE(vertical.HitTest(9, 3));
    EXPECT_FALSE(vertical.HitTest(0, 0));   // meets the probe's end point only
    EXPECT_FALSE(vertical.HitTest(-1, 0));  // beyond the probe
    EXPECT_TRUE(horizontal.HitTest(50, 3)); // the vertical probe finds it
    EXPECT_FALSE(horizontal.HitTest(150, 0));
    EXPECT_TRUE(diagonal.HitTest(50, 52));
    EXPECT_FALSE(diagonal.HitTest(50, 60));
}

TEST_F(Document, DescribeTexts) {
    tSyncBlock sync(0, 0, 32);
    tStopBlock stop(0, 0, 32);
    tProcessBlock process(0, 0, 32);
    tLabel label(0, 0, "text");
    EXPECT_EQ(sync.Describe(), "Sync: 'ReSync'");
    EXPECT_EQ(stop.Describe(), "Stop: 'Stop'");
    EXPECT_EQ(process.Describe(), "Process: 'Process'");
    EXPECT_EQ(label.Describe(), "Label");
    EXPECT_EQ(tConnector(&sync, &stop).Describe(), "Connector");
    EXPECT_EQ(tElement(0, 0, 1, 1, "pic").Describe(), "Image");

    // Any non-null CloneLink makes the text begin with "Cloned"; twin needs no link back for that.
    tProcessBlock twin(0, 0, 32);
    process.Node().CloneLink = &twin;
    process.Node().Disposition = dispUse;
    process.Node().Needs.Add("staff", 1, false);
    process.Node().Needs.Add("crane", 2, false);
    // The needs come out in capitals and in alphabetical order, not in the order they were added.
    EXPECT_EQ(process.Describe(), "Cloned Process: 'Process'  USE: CRANE, STAFF");
    process.Node().Disposition = dispModify;
    process.Node().CloneLink = nullptr;
    EXPECT_EQ(process.Describe(), "Process: 'Process'  MODIFY: CRANE, STAFF");

    tProcessBlock many(0, 0, 32);
    for (char c = 'A'; c < 'A' + 5; ++c)
        many.Node().Needs.Add(std::string(20, c), 1, false);
    // The list is cut at 60 characters with the dots included: 20 + 2 + 20 + 2 + 13 = 57, plus 3.
    EXPECT_EQ(many.Describe(), "Process: 'Process'  USE: " + std::string(20, 'A') + ", " +
                                   std::string(20, 'B') + ", " + std::string(13, 'C') + "...");
}

TEST_F(Document, CompoundDescribeListsMembers) {
    tCompound group(0, 0);
    EXPECT_EQ(group.Describe(), "Compound: 'Compound' ");
    tProcessBlock a(0, 0, 32);
    tStopBlock b(0, 0, 32);
    group.AddMember(&a);
    group.AddMember(&b);
    // The order of Members, newest first, and not sorted as the needs of a process are.
    EXPECT_EQ(group.Describe(), "Compound: 'Compound' Stop, Process");

    tCompound big(0, 0);
    std::vector<std::unique_ptr<tProcessBlock>> blocks;
    for (int i = 0; i < 12; ++i) {
        blocks.push_back(std::make_unique<tProcessBlock>(0, 0, 32));
        blocks.back()->Name = std::string(20, static_cast<char>('a' + i));
        big.AddMember(blocks.back().get());
    }
    std::string text = big.Describe();
    // The same limit of 60. The twelfth block, named with l, was added last and so comes first.
    EXPECT_EQ(text, "Compound: 'Compound' " + std::string(20, 'l') + ", " + std::string(20, 'k') +
                        ", " + std::string(13, 'j') + "...");
}

TEST_F(Document, BoundsOfPicturesAndMembers) {
    std::unique_ptr<tElement> owned = std::make_unique<tProcessBlock>(0, 0, 32);
    tProcessBlock &b = static_cast<tProcessBlock &>(*owned); // centre (60, 30)
    b.PictureLoaded = true;
    b.Picture.Width = 40;
    b.Picture.Height = 20;
    // Magnification applies to the area, so 4 doubles each side: 40 by 20 becomes 80 by 40, laid
    // around the centre (60, 30) as 20 to 100 and 10 to 50.
    b.Magnification = 4.0f; // doubles both sides
    EXPECT_TRUE(b.ShowsPicture());
    EXPECT_EQ(b.Bounds(), (tWorldRect{20, 10, 100, 50}));
    b.Magnification = 1.0f;
    b.Picture.Width = 5; // half width 2.5 rounds to 2
    EXPECT_EQ(b.Bounds(), (tWorldRect{58, 20, 62, 40}));

    // Hide Pictures is the choice of the document the element is in.
    doc.Append(std::move(owned));
    doc.HidePictures = true;
    EXPECT_FALSE(b.ShowsPicture());
    EXPECT_EQ(b.Bounds(), (tWorldRect{0, 0, 120, 60}));
    doc.HidePictures = false;
    // Taken back from the document, so that the block lives on in owned for the part with the
    // compound.
    owned = doc.Delete(doc.IndexOf(&b));

    tCompound group(300, 300);
    // As a member the block reports the bounds, centre and hit area of its compound, and its
    // picture is not shown although one is loaded.
    group.AddMember(&b);
    EXPECT_FALSE(b.ShowsPicture());
    EXPECT_EQ(b.Bounds(), (tWorldRect{300, 300, 420, 360}));
    EXPECT_EQ(b.CentreX(), 360);
    EXPECT_EQ(b.CentreY(), 330);
    EXPECT_TRUE(b.HitTest(400, 350));
    group.RemoveMember(&b);
}

// Division drops the fraction towards zero: -5 / 2 gives -2 and -3 / 2 gives -1, where rounding
// down would give -3 and -2.
TEST_F(Document, CentreTruncatesAndMoveShifts) {
    tElement e(-5, -3, 0, 0, "");
    EXPECT_EQ(e.CentreX(), -2);
    EXPECT_EQ(e.CentreY(), -1);
    e.Move(10, -4);
    EXPECT_EQ((tWorldRect{e.Left, e.Top, e.Right, e.Bottom}), (tWorldRect{5, -7, 10, -4}));
}

TEST_F(Document, OwnerCycleFromAFileDoesNotHang) {
    tCompound a(0, 0), b(100, 100);
    // Owner is set directly, because only this way, not through AddMember, do the two come to own
    // each other.
    a.Owner = &b;
    b.Owner = &a;
    // The chain is followed a bounded number of steps, ending on one of the two.
    const tWorldRect ownA{a.Left, a.Top, a.Right, a.Bottom};
    const tWorldRect ownB{b.Left, b.Top, b.Right, b.Bottom};
    ASSERT_NE(ownA, ownB);
    for (const tElement *e :
         {static_cast<const tElement *>(&a), static_cast<const tElement *>(&b)}) {
        const tWorldRect bounds = e->Bounds();
        EXPECT_TRUE(bounds == ownA || bounds == ownB);
        // The centre has to follow the owner chain to the same compound as Bounds, or the two
        // would disagree.
        EXPECT_EQ(e->CentreX(), (bounds.Left + bounds.Right) / 2);
        EXPECT_EQ(e->CentreY(), (bounds.Top + bounds.Bottom) / 2);
    }
    // Undone before the end, so that the destructors do not meet the cycle.
    a.Owner = b.Owner = nullptr;
}

TEST(KindNames, AllKinds) {
    const char *names[] = {"Image", "Label", "Process",   "Split",    "Sync",    "Start",
                           "Stop",  "Line",  "Connector", "Assemble", "Compound"};
    // The index is the kind's number, so the names must stay in the order of the numbers. A number
    // outside 0 to 10 gives an empty string, not null.
    for (int k = 0; k <= 10; ++k)
        EXPECT_STREQ(KindName(k), names[k]);
    EXPECT_STREQ(KindName(11), "");
    EXPECT_STREQ(KindName(-1), "");
}

TEST(Dates, DateNowCountsDaysFromYearOne) {
    // 1 January 1970 is day 719163 when 1 January of year 1 is day 1.
    double days = DateNow() - 719163.0;
    // The Unix clock counts in UTC and DateNow in local time, hence the tolerance of one day.
    double unixDays = static_cast<double>(std::time(nullptr)) / 86400.0;
    EXPECT_NEAR(days, unixDays, 1.0); // within the local time offset
    double fraction = DateNow() - std::floor(DateNow());
    EXPECT_GE(fraction, 0.0);
    EXPECT_LT(fraction, 1.0);
}
