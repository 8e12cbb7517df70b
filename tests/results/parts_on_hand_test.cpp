/*
 * Checks the text lines built for an assembly point: the number of finished assemblies, a heading,
 * then one line for each part in the order of Parts, and the text size computed from these lines.
 */
#include "results/parts_on_hand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/text_export.h"

namespace fv {
namespace {

TEST(PartsOnHand, ListsFinishedAssembliesThenEachPartWithItsCountAndWhatAProductNeeds) {
    tAssemblePoint point(4);
    point.Parts.push_back({"Wheels", 0, 4, 0});
    point.Parts.push_back({"Frame", 0, 1, 0});
    // A needed count of -1 marks the master part, which is listed without a number needed.
    point.Parts.push_back({"Chassis", 0, -1, 0});
    tListing list = BuildPartsOnHand(point);
    EXPECT_EQ(list.Caption, "Parts on Hand");
    const std::vector<std::string> nothing = {"0 Complete and waiting for next node",
                                              " -- Waiting --", "Wheels: 0 (4 needed)",
                                              "Frame: 0 (1 needed)", "Chassis: 0 (master)"};
    EXPECT_EQ(list.Lines, nothing);

    tTransaction t1, t2;
    point.OutputQueue.Join(&t1, false, 0.0L);
    point.OutputQueue.Join(&t2, false, 0.0L);
    point.Parts[0].OnHand = 7;
    tListing after = BuildPartsOnHand(point);
    EXPECT_EQ(after.Lines[0], "2 Complete and waiting for next node");
    EXPECT_EQ(after.Lines[2], "Wheels: 7 (4 needed)");
    // Two characters are added for each line and one for the whole text, 119 in all.
    EXPECT_EQ(ListTextSize(after.Lines), 1 + (36 + 2) + (14 + 2) + (20 + 2) + (19 + 2) + (19 + 2));
}

TEST(PartsOnHand, NoPartEntriesGiveTheTwoHeadLinesOnly) {
    tAssemblePoint point(4);
    EXPECT_EQ(BuildPartsOnHand(point).Lines.size(), 2u);
}

} // namespace
} // namespace fv
