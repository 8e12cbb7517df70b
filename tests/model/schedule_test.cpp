/*
 * Checks the row of on and off marks that says in which time blocks a node works. The first tests
 * edit the marks directly: reading, toggling, lengthening, resizing. TimeTest then turns a time
 * into a block number and wraps it round the row. OnSchedule and Accepts build on this with a node
 * and its document, whose flags can override the marks.
 */
#include "model/schedule.h"

#include <gtest/gtest.h>

#include "model/document.h"
#include "model/node.h"

using namespace fv;

TEST(Schedule, NewRowIsAllOn) {
    Schedule row(32);
    EXPECT_EQ(row.Marks, std::string(32, '*'));
    EXPECT_EQ(static_cast<long double>(row.CreatedLength), 32.0L);
    EXPECT_EQ(Schedule().Length(), 0);
}

TEST(Schedule, MarkAtIsBlankOutsideTheRow) {
    Schedule row(4);
    row.Marks = "*-**";
    EXPECT_EQ(row.MarkAt(-1), ' ');
    EXPECT_EQ(row.MarkAt(4), ' ');
    EXPECT_EQ(row.MarkAt(1), '-');
    EXPECT_FALSE(row.IsOn(1));
    EXPECT_TRUE(row.IsOn(0));
    EXPECT_FALSE(row.IsOn(4));
}

// Any mark other than '*' counts as off, so 'x' toggles to '*'. Positions 3 and -1 lie outside the
// row and change nothing.
TEST(Schedule, ToggleOnlyInRange) {
    Schedule row(3);
    row.Marks = "*-x";
    row.ToggleBlock(0);
    row.ToggleBlock(1);
    row.ToggleBlock(2);
    row.ToggleBlock(3);
    row.ToggleBlock(-1);
    EXPECT_EQ(row.Marks, "-**");
}

TEST(Schedule, SetBlockLengthensByWholeCycles) {
    Schedule row(32);
    // Block 40 needs 41 marks, so the row grows from 32 to two cycles of 32. The added marks are
    // on, except the one being set.
    row.SetBlock(40, false, 32);
    ASSERT_EQ(row.Length(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(row.MarkAt(i), i == 40 ? '-' : '*') << i;
    EXPECT_EQ(static_cast<long double>(row.CreatedLength), 32.0L); // kept
    row.SetBlock(3, false, 32);
    row.SetBlock(3, true, 32);
    EXPECT_EQ(row.Length(), 64);
    EXPECT_EQ(row.MarkAt(3), '*');
    row.SetBlock(64, false, 32); // one past the end: one more cycle
    EXPECT_EQ(row.Length(), 96);
    row.SetBlock(200, true, 32);
    // Block 200 needs 201 marks; from 96 the row grows to 7 * 32 = 224.
    EXPECT_EQ(row.Length(), 224);
    row.SetBlock(-1, false, 32);
    EXPECT_EQ(row.Length(), 224);
}

TEST(Schedule, CopyFirstAndResize) {
    Schedule row(4);
    row.Marks = "-*-*";
    // Growing adds marks that are on; shrinking cuts from the end.
    row.Resize(6);
    EXPECT_EQ(row.Marks, "-*-***");
    row.Resize(2);
    EXPECT_EQ(row.Marks, "-*");
    row.CopyFirstToAll();
    EXPECT_EQ(row.Marks, "--");
}

// Only block 0 is on, so a time is on exactly when its block number is a multiple of 32. The first
// large case is block 2^45 + 1, which leaves 1 and is off.
TEST(Schedule, TimeTestIndexesByBlockModuloLength) {
    Schedule row(32);
    row.Marks = std::string(32, '-');
    row.Marks[0] = '*';
    struct Case {
        long double T;
        bool On;
    } cases[] = {
        {490.0L, true},  // Trunc(490 / 15) = 32, 32 mod 32 = 0
        {14.999L, true}, // block 0
        {15.0L, false},  // block 1
        {480.0L, true},  // block 32
        // Indexes beyond 32 and 64 bits stay exact.
        {15.0L * (32.0L * 1099511627776.0L + 1), false},
        {15.0L * 32 * 1e15L, true},
        {15.0L * 1180591620717411303424.0L, true}, // block 2^70
    };
    for (const Case &c : cases)
        EXPECT_EQ(row.TimeTest(c.T, 15, false), c.On) << static_cast<double>(c.T);
}

// A block length of zero or less, or an empty row, gives nothing to divide by; the answer is then
// on.
TEST(Schedule, TimeTestOnWhenIgnoredOrDegenerate) {
    Schedule off(8);
    off.Marks = std::string(8, '-');
    EXPECT_TRUE(off.TimeTest(3.0L, 15, true));
    EXPECT_FALSE(off.TimeTest(3.0L, 15, false));
    EXPECT_TRUE(off.TimeTest(3.0L, 0, false));
    EXPECT_TRUE(off.TimeTest(3.0L, -5, false));
    EXPECT_TRUE(Schedule(0).TimeTest(3.0L, 15, false));
}

TEST(Schedule, OnScheduleAndAccepts) {
    tScreen doc;
    tProcess node(doc.BlocksPerCycle);
    node.Schedule.Marks = std::string(32, '-');
    node.Schedule.Marks[1] = '*';
    // Switched off first, so that Accepts has to follow the schedule.
    node.AlwaysAccept = false;
    EXPECT_FALSE(OnSchedule(node, doc, 0.0L));
    EXPECT_TRUE(OnSchedule(node, doc, 15.0L)); // block 1 with block length 15
    EXPECT_FALSE(Accepts(node, doc, 0.0L));
    node.AlwaysAccept = true;
    EXPECT_TRUE(Accepts(node, doc, 0.0L));

    doc.IgnoreTimeLine = true;
    EXPECT_TRUE(OnSchedule(node, doc, 0.0L));
    node.Spent = true; // a fired one-shot is off whatever the time line says
    EXPECT_FALSE(OnSchedule(node, doc, 15.0L));
    // AlwaysAccept outranks Spent, and Spent outranks IgnoreTimeLine. In the last check only Spent
    // can cause the refusal, since block 1 is on and the time line is ignored.
    EXPECT_TRUE(Accepts(node, doc, 15.0L));
    node.AlwaysAccept = false;
    EXPECT_FALSE(Accepts(node, doc, 15.0L));
}
