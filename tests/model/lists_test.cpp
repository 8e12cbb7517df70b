/*
 * Checks the list classes for what counts as a duplicate, which positions are accepted and what a
 * refused call leaves behind. The base tUniqueList matches no values by itself; tRectList compares
 * the four coordinates in order.
 */
#include "model/lists.h"

#include <gtest/gtest.h>

#include <limits>

using namespace fv;

TEST(UniqueList, BaseEqualityFindsNothing) {
    tUniqueList<int> list;
    list.Append(7);
    list.Append(7);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(7), -1);
}

TEST(RectList, HoldsEachSegmentOnce) {
    tRectList list;
    list.AddUnique(1, 2, 3, 4);
    list.AddUnique(1, 2, 3, 4);
    list.AddUnique(3, 4, 1, 2); // the reverse direction is another segment
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(tSegment{3, 4, 1, 2}), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(IntegerList, InsertsAtPositionsUpToCount) {
    tIntegerList list;
    list.InsertValue(0, 10);
    list.InsertValue(1, 30);
    list.InsertValue(1, 20);
    EXPECT_EQ(list.Cells, (std::vector<std::int32_t>{10, 20, 30}));
    list.DeleteAt(0);
    EXPECT_EQ(list.Cells, (std::vector<std::int32_t>{20, 30}));
}

// With two cells, 2 is the last position that can be inserted at, so 3 is the first one beyond.
// This failure drops the cells already held, unlike the refused calls in the next test, which keep
// them.
TEST(IntegerList, InsertBeyondCountEmptiesListAndRaises) {
    for (int position : {3, -1}) {
        tIntegerList list;
        list.Append(1);
        list.Append(2);
        EXPECT_THROW(list.InsertValue(position, 9), ListIndexError) << position;
        EXPECT_EQ(list.Count(), 0) << position;
    }
}

TEST(IntegerList, PositionsOutsideRaiseAndKeepCells) {
    tIntegerList list;
    list.Append(5);
    EXPECT_THROW(list.ValueAt(1), ListIndexError);
    EXPECT_THROW(list.ValueAt(-1), ListIndexError);
    EXPECT_THROW(list.AddTo(1, 1), ListIndexError);
    EXPECT_THROW(list.DeleteAt(1), ListIndexError);
    EXPECT_EQ(list.ValueAt(0), 5);
}

TEST(IntegerList, AddToIsSigned32Bit) {
    tIntegerList list;
    list.Append(5);
    list.AddTo(0, -8);
    EXPECT_EQ(list.ValueAt(0), -3);
    list.AddTo(0, 100000);
    EXPECT_EQ(list.ValueAt(0), 99997); // beyond 16 bits
    list.Append(std::numeric_limits<std::int32_t>::max());
    // The sum wraps around: 2147483647 + 1 becomes -2147483648 and no error is raised.
    list.AddTo(1, 1);
    EXPECT_EQ(list.ValueAt(1), std::numeric_limits<std::int32_t>::min());
}
