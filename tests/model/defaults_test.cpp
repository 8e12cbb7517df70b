/*
 * Checks the templates that new blocks are read from and the rings that tie cloned blocks
 * together. A template goes out through SaveAsDefault, which asks for confirmation through the
 * sink, and comes back through ReadDefault, which puts a new block into a document at a given
 * point. Clones are joined by CloneLink pointers in a closed ring, and CloneIndex holds the same
 * link as a position in the document. The fixture gives the tests their own template directory and
 * sets the global view and directory settings back afterwards.
 */
#include "model/defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "model/model_file.h"
#include "model/settings.h"

namespace fv {
namespace {

namespace fs = std::filesystem;

class Defaults : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("fv_defaults_" + std::to_string(::getpid()));
        // Clears what an interrupted process with the same id may have left.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        // Template files are looked for under Scratch, so from here on they land in Dir, where the
        // tests check for them.
        Directories.Scratch = WithSeparator(Dir.string());
        View.GridSnap = false;
        View.GridSize = 32;
    }
    void TearDown() override {
        fs::remove_all(Dir);
        Directories.Scratch.clear();
        View = tViewState{};
    }

    tProcessBlock &AddProcess(int x, int y, const std::string &name) {
        auto b = std::make_unique<tProcessBlock>(x, y, 32);
        b->Name = name;
        tProcessBlock &ref = *b;
        // Position 0 shifts the blocks added earlier up by one, so their indexes change with every
        // call while the returned reference stays good.
        Doc.Insert(0, std::move(b));
        return ref;
    }

    // The names met following the links from a block, the start repeated at the end when the
    // ring closes.
    static std::string Ring(const tBlock &start) {
        std::string names = start.Name;
        const tBlock *m = start.Node().CloneLink;
        // Ten steps bound the walk, since a broken ring may never come back to start; the result
        // then holds ten names after the first.
        for (int i = 0; m && i < 10; ++i) {
            names += m->Name;
            if (m == &start)
                break;
            m = m->Node().CloneLink;
        }
        return names;
    }

    fs::path Dir;
    tScreen Doc;
    tRecordingSink Sink;
};

TEST_F(Defaults, TemplateHoldsTopLeftZeroAndNewBlockSitsAtThePoint) {
    tProcessBlock &block = AddProcess(300, 200, "Drill");
    block.Node().Mean = 7.5f;
    block.Node().Variance = 1.5f;
    Sink.Answers = {tAnswer::Yes};
    ASSERT_TRUE(SaveAsDefault(block, Sink));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_EQ(Sink.Entries[0].Text,
              "Are you sure you want to change the defaults for \"Process\" blocks?");
    EXPECT_EQ(Sink.Entries[0].Caption, "Confirmation");
    EXPECT_EQ(Sink.Entries[0].Icon, tIcon::Question);
    EXPECT_TRUE(Sink.Entries[0].Question);
    EXPECT_EQ(block.Left, 300);
    EXPECT_EQ(block.Top, 200);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(TemplateFileName(kindProcess), bytes));
    tBinaryReader r(bytes);
    EXPECT_TRUE(LoadHeader(r).IsCurrent());
    EXPECT_EQ(r.U8(), kindProcess); // the body starts with the base: no tag
    EXPECT_EQ(r.ShortString(20), "Drill");
    // Left, top, right and bottom: the block at 300, 200 is 120 by 60, so moved to the origin it
    // ends at 120, 60. The block itself has stayed in place, as checked above.
    EXPECT_EQ(r.I16(), 0);
    EXPECT_EQ(r.I16(), 0);
    EXPECT_EQ(r.I16(), 120);
    EXPECT_EQ(r.I16(), 60);

    // Templates are read as the current version, whatever the file being opened is.
    tScreen other;
    ASSERT_TRUE(ReadDefault(kindProcess, 50, 40, other, Sink));
    ASSERT_EQ(other.Count(), 1);
    auto *made = other.At(0)->AsBlock();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Kind, kindProcess);
    EXPECT_EQ(made->Left, 50);
    EXPECT_EQ(made->Top, 40);
    EXPECT_EQ(made->Right, 170);
    EXPECT_EQ(made->Bottom, 100);
    EXPECT_EQ(made->Name, "Drill");
    EXPECT_EQ(made->Node().Mean, 7.5f);
    EXPECT_EQ(made->Node().Variance, 1.5f);
    EXPECT_EQ(Sink.Entries.size(), 1u);
}

TEST_F(Defaults, EveryKindHasItsOwnTemplate) {
    Sink.DefaultAnswer = tAnswer::Yes;
    std::vector<std::unique_ptr<tBlock>> blocks;
    blocks.push_back(std::make_unique<tStartBlock>(10, 10, 32));
    blocks.push_back(std::make_unique<tSyncBlock>(10, 10, 32));
    blocks.push_back(std::make_unique<tAssembleBlock>(10, 10, 32));
    blocks.push_back(std::make_unique<tStopBlock>(10, 10, 32));
    // The casts rest on the order of the push_back calls above. Each value belongs to one kind of
    // block, so the test shows that the data beyond the common node part comes back too.
    static_cast<tSyncBlock &>(*blocks[1]).Sync().Gather = 4;
    static_cast<tStartBlock &>(*blocks[0]).Start().StartCount = -3;
    for (auto &b : blocks)
        ASSERT_TRUE(SaveAsDefault(*b, Sink));
    for (const char *file : {"start.dft", "sync.dft", "asmb.dft", "stop.dft"})
        EXPECT_TRUE(fs::exists(Dir / file)) << file;
    ASSERT_TRUE(ReadDefault(kindSync, 0, 0, Doc, Sink));
    // The block just read is at position 0, here and after the next read.
    EXPECT_EQ(static_cast<tSyncBlock *>(Doc.At(0))->Sync().Gather, 4);
    ASSERT_TRUE(ReadDefault(kindStart, 0, 0, Doc, Sink));
    EXPECT_EQ(static_cast<tStartBlock *>(Doc.At(0))->Start().StartCount, -3);
    EXPECT_FALSE(ReadDefault(kindProcess, 0, 0, Doc, Sink)); // none saved
    EXPECT_FALSE(ReadDefault(kindLabel, 0, 0, Doc, Sink));
    EXPECT_EQ(Doc.Count(), 2);
}

TEST_F(Defaults, RefusedTemplatesWriteNothing) {
    struct tCase {
        const char *Expected;
        bool Clone;
        bool Needs;
    };
    for (tCase c : {tCase{"Default node cannot be a clone", true, false},
                    tCase{"Default node cannot use resources", false, true}}) {
        tProcessBlock &b = AddProcess(0, 0, "P");
        if (c.Clone)
            b.Node().CloneLink = &b;
        if (c.Needs)
            b.Node().Needs.Add("staff", 1, false);
        tRecordingSink sink;
        // With Yes as the answer, a refusal can only come from the checks on the block; the single
        // entry below shows that the question was not even asked.
        sink.DefaultAnswer = tAnswer::Yes;
        EXPECT_FALSE(SaveAsDefault(b, sink));
        ASSERT_EQ(sink.Entries.size(), 1u);
        EXPECT_EQ(sink.Entries[0].Text, c.Expected);
        EXPECT_EQ(sink.Entries[0].Caption, "Error");
        EXPECT_EQ(sink.Entries[0].Icon, tIcon::Error);
    }
    tProcessBlock &b = AddProcess(0, 0, "P");
    // This block is neither a clone nor a user of resources, so it is the answer No that stops the
    // save. The last check covers all three attempts.
    Sink.DefaultAnswer = tAnswer::No;
    EXPECT_FALSE(SaveAsDefault(b, Sink));
    EXPECT_FALSE(fs::exists(Dir / "proc.dft"));
}

TEST_F(Defaults, ObsoleteOrUnreadableTemplateIsDeletedWithAWarning) {
    tProcessBlock &b = AddProcess(0, 0, "P");
    Sink.DefaultAnswer = tAnswer::Yes;
    ASSERT_TRUE(SaveAsDefault(b, Sink));
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(ReadWholeFile(TemplateFileName(kindProcess), good));
    auto old = good;
    // old differs from good in one byte, and cut ends after 20 bytes. Both have to lead to the
    // same warning.
    old[4] = 8;
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 20);
    for (const auto &bytes : {old, cut}) {
        // Written anew on each pass, because the failed read deletes the file.
        ASSERT_EQ(WriteFileReplacing(TemplateFileName(kindProcess), bytes), tWriteResult::Written);
        tRecordingSink sink;
        tScreen doc;
        EXPECT_FALSE(ReadDefault(kindProcess, 10, 10, doc, sink));
        EXPECT_EQ(doc.Count(), 0);
        EXPECT_FALSE(fs::exists(Dir / "proc.dft"));
        ASSERT_EQ(sink.Entries.size(), 1u);
        EXPECT_EQ(sink.Entries[0].Text, "Obsolete default, reset to \"factory\" values.");
        EXPECT_EQ(sink.Entries[0].Caption, "Version Control");
        EXPECT_EQ(sink.Entries[0].Icon, tIcon::Warning);
    }
}

TEST_F(Defaults, ClearDefaultsDeletesAllSixFiles) {
    const char *files[] = {"start.dft", "proc.dft", "split.dft",
                           "sync.dft",  "asmb.dft", "stop.dft"};
    for (const char *f : files)
        std::ofstream(Dir / f) << "x";
    std::ofstream(Dir / "other.dft") << "x";
    // Deletion goes by the six names and not by the extension, so other.dft stays.
    ClearDefaults();
    for (const char *f : files)
        EXPECT_FALSE(fs::exists(Dir / f)) << f;
    EXPECT_TRUE(fs::exists(Dir / "other.dft"));
}

TEST_F(Defaults, CloningBuildsTheRingInOrder) {
    tProcessBlock &a = AddProcess(0, 0, "A");
    CloneBlock(Doc, a).Name = "B";
    EXPECT_EQ(Ring(a), "ABA");
    // A clone is linked in right behind its source: A to B becomes A to C to B, and cloning B
    // further down puts D between B and A.
    CloneBlock(Doc, a).Name = "C";
    EXPECT_EQ(Ring(a), "ACBA");
    tBlock *b = nullptr;
    for (int i = 0; i < Doc.Count(); ++i)
        if (Doc.At(i)->Name == "B")
            b = Doc.At(i)->AsBlock();
    ASSERT_NE(b, nullptr);
    CloneBlock(Doc, static_cast<tProcessBlock &>(*b)).Name = "D";
    EXPECT_EQ(Ring(a), "ACBDA");
    EXPECT_EQ(Doc.At(0)->Name, "D"); // clones go to position 0
    for (int i = 0; i < Doc.Count(); ++i) {
        const tNode &n = Doc.At(i)->AsBlock()->Node();
        // Every insertion at 0 moves the other blocks, so CloneIndex has to be refreshed around
        // the whole ring. With the list D, C, B, A, block A links to C and holds 1, and D links to
        // A and holds 3.
        EXPECT_EQ(n.CloneIndex, Doc.IndexOf(n.CloneLink)) << i;
    }
}

TEST_F(Defaults, CloneCopiesTheParametersAndResetsTheRest) {
    View.GridSize = 4; // the offset is at least 10
    tProcessBlock &a = AddProcess(100, 50, "Drill");
    tNode &n = a.Node();
    n.Mean = 4.0f;
    n.Variance = 2.0f;
    n.FirstFire = 3.0f;
    n.InChart = true;
    n.TransactionValue = 5;
    n.NextQueue = nqSpillOver;
    n.SpillCount = 6;
    n.Disposition = dispUnlock;
    n.Needs.Add("staff", 2, false);
    n.Schedule.ToggleBlock(1);
    tProcessBlock &c = CloneBlock(Doc, a);
    EXPECT_EQ(c.Left, 110);
    EXPECT_EQ(c.Top, 60);
    EXPECT_EQ(c.Right, 230);
    EXPECT_EQ(c.Bottom, 120);
    EXPECT_EQ(c.Name, "Drill");
    EXPECT_EQ(c.Kind, kindProcess);
    const tNode &m = c.Node();
    EXPECT_EQ(m.Mean, 4.0f);
    EXPECT_EQ(m.Variance, 2.0f);
    EXPECT_EQ(m.NextQueue, nqSpillOver);
    EXPECT_EQ(m.SpillCount, 6);
    EXPECT_EQ(m.Disposition, dispUnlock);
    EXPECT_EQ(m.Needs.Count(), 1);
    EXPECT_EQ(m.Schedule.Marks, n.Schedule.Marks);
    // These three start again at 0, false and 1 in a new clone, whereas PropagateToClones does
    // carry them over.
    EXPECT_EQ(m.FirstFire, 0.0f);
    EXPECT_FALSE(m.InChart);
    EXPECT_EQ(m.TransactionValue, 1);

    View.GridSize = 32;
    View.GridSnap = true;
    tProcessBlock &snapped = CloneBlock(Doc, a);
    // The centre is snapped, not the corner. The source's centre is 160, 80, and 80 is no multiple
    // of 32, so a plain shift by 32 would fail the second check.
    EXPECT_EQ((snapped.Left + snapped.Right) / 2 % 32, 0);
    EXPECT_EQ((snapped.Top + snapped.Bottom) / 2 % 32, 0);
}

TEST_F(Defaults, PropagationKeepsPositionsAndSchedules) {
    tProcessBlock &a = AddProcess(0, 0, "A");
    tProcessBlock &b = CloneBlock(Doc, a);
    tProcessBlock &c = CloneBlock(Doc, b);
    // Toggled after C was cloned, so only B has these marks; a schedule passed along the ring
    // would overwrite them.
    b.Node().Schedule.ToggleBlock(2);
    const std::string bMarks = b.Node().Schedule.Marks;
    const int bLeft = b.Left, cTop = c.Top;

    a.Name = "Edited";
    // The name is kept in the block and again in its node, and the clones must receive both.
    a.Node().Name = "Edited";
    a.Node().Mean = 9.0f;
    a.Node().FirstFire = 2.0f;
    a.Node().InChart = true;
    a.Node().TransactionValue = 4;
    a.Node().Needs.Add("cash", 3, false);
    PropagateToClones(Doc, a);
    for (tProcessBlock *m : {&b, &c}) {
        EXPECT_EQ(m->Name, "Edited");
        EXPECT_EQ(m->Node().Name, "Edited");
        EXPECT_EQ(m->Node().Mean, 9.0f);
        EXPECT_EQ(m->Node().FirstFire, 2.0f);
        EXPECT_TRUE(m->Node().InChart);
        EXPECT_EQ(m->Node().TransactionValue, 4);
        EXPECT_EQ(m->Node().Needs.Count(), 1);
    }
    EXPECT_EQ(b.Node().Schedule.Marks, bMarks);
    EXPECT_NE(c.Node().Schedule.Marks, bMarks);
    EXPECT_EQ(b.Left, bLeft);
    EXPECT_EQ(c.Top, cTop);
}

TEST_F(Defaults, PropagationOverABrokenRingEnds) {
    tProcessBlock &a = AddProcess(0, 0, "A");
    tProcessBlock &b = AddProcess(0, 0, "B");
    a.Node().CloneLink = &b;
    b.Node().CloneLink = &b; // never comes back to A
    a.Node().Mean = 6.0f;
    // A walk that ended only on meeting A again would circle on B forever. B still has to get the
    // values.
    PropagateToClones(Doc, a);
    EXPECT_EQ(b.Node().Mean, 6.0f);
    EXPECT_EQ(a.Node().CloneIndex, Doc.IndexOf(&b));
}

TEST_F(Defaults, UnlinkingMendsTheRing) {
    tProcessBlock &a = AddProcess(0, 0, "A");
    tProcessBlock &b = CloneBlock(Doc, a);
    b.Name = "B";
    tProcessBlock &c = CloneBlock(Doc, b);
    c.Name = "C";
    ASSERT_EQ(Ring(a), "ABCA");
    // A pointed at B and must now point at C, which came after B.
    UnlinkClone(Doc, b);
    EXPECT_EQ(Ring(a), "ACA");
    EXPECT_EQ(b.Node().CloneLink, nullptr);
    UnlinkClone(Doc, c);
    EXPECT_EQ(a.Node().CloneLink, nullptr); // a ring of one is no ring
    EXPECT_EQ(c.Node().CloneLink, nullptr);
}

TEST_F(Defaults, IndexesToLinksIgnoresIndexesThatNameNoBlock) {
    tProcessBlock &a = AddProcess(0, 0, "A");
    Doc.Insert(0, std::make_unique<tLabel>(0, 0, "note"));
    a.Node().CloneIndex = 0; // the label
    IndexesToLinks(Doc);
    EXPECT_EQ(a.Node().CloneLink, nullptr);
    // Past the end, since the document holds two elements: the label at 0 and A at 1.
    a.Node().CloneIndex = 5;
    IndexesToLinks(Doc);
    EXPECT_EQ(a.Node().CloneLink, nullptr);
    a.Node().CloneIndex = 1;
    IndexesToLinks(Doc);
    // A link from a block to itself is taken as it stands here; dissolving a ring of one is left
    // to UnlinkClone.
    EXPECT_EQ(a.Node().CloneLink, &a);
}

} // namespace
} // namespace fv
