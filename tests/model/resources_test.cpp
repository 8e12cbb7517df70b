/*
 * Checks the list of resources, the usage table built from it and the names of the dispositions.
 * Each test fills its own tResourceList through Add, so names arrive in lower or mixed case and
 * are then read back in the upper-case, sorted form the list keeps. Lookups, display texts and the
 * joined list text are checked against that form. The usage table takes one row per resource from
 * such a list and must start from zeros after each rebuild.
 */
#include "model/resources.h"

#include <gtest/gtest.h>

#include "model/errors.h"

using namespace fv;

namespace {

std::vector<std::string> Names(const tResourceList &list) {
    std::vector<std::string> out;
    for (const auto &r : list.Items)
        out.push_back(r.Name);
    return out;
}

} // namespace

TEST(ResourceList, AddKeepsUpperCaseNamesInByteOrder) {
    tResourceList list;
    list.Add("b", 1, false);
    list.Add("a", 2, true);
    list.Add("c", 3, false);
    list.Add("B2", 4, false);
    list.Add("_x", 5, false); // '_' sorts after the capitals
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "B2", "C", "_X"}));
    const tResource &a = list[0];
    EXPECT_EQ(a.Total, 2);
    EXPECT_EQ(a.Current, 2);
    EXPECT_EQ(a.InUse, 0);
    EXPECT_TRUE(a.Consumable);
}

TEST(ResourceList, AddCutsNamesTo20Characters) {
    tResourceList list;
    list.Add("abcdefghijklmnopqrstuvwxy", 1, false);
    EXPECT_EQ(list.NameAt(0), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(list.IndexOf("ABCDEFGHIJKLMNOPQRSTUVWXY"), 0); // compared on 20 characters
    EXPECT_EQ(list.IndexOf("abcdefghijklmnopqrst"), -1);     // exact case
}

// Both errors carry the name in upper case, not as typed: "tools" comes back as "TOOLS".
// ADD_FAILURE is reached only if the call does not throw.
TEST(ResourceList, DuplicateAndMissingNamesRaiseWithTheName) {
    tResourceList list;
    list.Add("staff", 3, false);
    try {
        list.Add("STAFF", 1, false);
        ADD_FAILURE();
    } catch (const DuplicateResource &e) {
        EXPECT_STREQ(e.what(), "STAFF");
    }
    try {
        list.Remove("tools");
        ADD_FAILURE();
    } catch (const InvalidResource &e) {
        EXPECT_STREQ(e.what(), "TOOLS");
    }
    list.Remove("Staff");
    EXPECT_TRUE(list.Empty());
}

TEST(ResourceList, Queries) {
    tResourceList list;
    list.Add("cash", 100, true);
    list.Add("crane", 2, false);
    list.Add("operators", 7, true);
    EXPECT_EQ(list.CountConsumable(), 2);
    // The length of "OPERATORS", not its position.
    EXPECT_EQ(list.LongestName(), 9);
    EXPECT_EQ(list.NameAt(3), "");
    EXPECT_EQ(list.NameAt(-1), "");
    // The closing " *" marks a consumable resource; NameFromDisplay has to drop it together with
    // the total.
    EXPECT_EQ(list.DisplayText(0), "CASH : 100 *");
    EXPECT_EQ(list.DisplayText(1), "CRANE : 2");
    EXPECT_EQ(tResourceList::NameFromDisplay("CASH : 100 *"), "CASH");
    EXPECT_EQ(tResourceList::NameFromDisplay("CASH"), "CASH");
    tResourceList copy = list.Copy();
    // Writing to the copy must leave the original at 100, so Copy may not share its items.
    copy[0].Total = 1;
    EXPECT_EQ(list[0].Total, 100);
    EXPECT_EQ(tResourceList{}.LongestName(), 0);
}

TEST(ResourceList, ResetPoolRestoresTotalsAndFreesTokens) {
    tResourceList list;
    list.Add("a", 5, false);
    list[0].Current = 1;
    list[0].InUse = 3;
    list.ResetPool();
    EXPECT_EQ(list[0].Current, 5);
    EXPECT_EQ(list[0].InUse, 0);
}

TEST(ResourceList, ListTextStopsBefore247Characters) {
    tResourceList list;
    EXPECT_EQ(list.ListText(), "");
    list.Add("b", 1, false);
    list.Add("a", 1, false);
    EXPECT_EQ(list.ListText(), "A, B");

    // Twelve names of 20 characters: after n names the text is 22n - 2 long; the eleventh name
    // would start at 218 + 20 = 238 < 247, the twelfth at 240 + 20 = 260.
    tResourceList many;
    for (char c = 'A'; c < 'A' + 12; ++c)
        many.Add(std::string(20, c), 1, false);
    std::string text = many.ListText();
    // Eleven names take 22 * 11 - 2 = 240 characters, and the dots bring the text to 243.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(22 * 11 - 2 + 3));
    // K is the eleventh letter. The dots follow the last name directly, with no comma between
    // them.
    EXPECT_EQ(text.substr(text.size() - 23), std::string(20, 'K') + "...");
}

TEST(PoolUse, RebuildGivesOneZeroRowPerResource) {
    tResourceList pool;
    pool.Add("a", 1, false);
    pool.Add("b", 1, false);
    tPoolUse use;
    EXPECT_EQ(use.RowSize, 0);
    // A value other than zero, so that the check below can tell a reset from a field left alone.
    use.PreviousBlock = 9;
    use.RebuildUsage(pool, 32);
    ASSERT_EQ(use.Rows.size(), 2u);
    // 32 cells give 256, which is 8 for each cell.
    EXPECT_EQ(use.RowSize, 256);
    EXPECT_EQ(use.PreviousBlock, 0);
    for (const auto &row : use.Rows) {
        ASSERT_EQ(row.size(), 32u);
        for (const tUseCell &cell : row) {
            EXPECT_EQ(cell.Used, 0);
            EXPECT_EQ(cell.Available, 0);
        }
    }
    // A used cell and a shorter row length show that a second rebuild keeps neither old counts nor
    // old sizes.
    use.Rows[0][0].Used = 4;
    use.RebuildUsage(pool, 4);
    EXPECT_EQ(use.Rows[0].size(), 4u);
    EXPECT_EQ(use.Rows[0][0].Used, 0);
}

TEST(Disposition, Names) {
    EXPECT_STREQ(DispositionName(dispUse), "USE");
    EXPECT_STREQ(DispositionName(dispLock), "LOCK");
    EXPECT_STREQ(DispositionName(dispUnlock), "UNLOCK");
    EXPECT_STREQ(DispositionName(dispModify), "MODIFY");
    // A value past the four dispositions gives an empty string; EXPECT_STREQ would not accept a
    // null pointer here.
    EXPECT_STREQ(DispositionName(4), "");
}
