#include "results/text_export.h"

#include <gtest/gtest.h>

#include <string>

#include "results/table.h"
#include "support/model_builder.h"

namespace fv {
namespace {

TEST(ClipboardText, NodeSummaryOfTwoBlocksIsFourLinesEachEndedByCrLfThenAZero) {
    test::tModelBuilder m;
    m.AddProcess(0, 0, "A");
    m.AddEnd(200, 0, "B");
    tTableView view = BuildNodeSummary(m.Doc);
    ASSERT_EQ(view.Lines.size(), 4u);
    const std::string text = ClipboardText(view.Lines);
    const std::size_t line = 1 + 66;
    EXPECT_EQ(text.size(), 4 * (line + 2) - line + 1); // the second line is empty
    EXPECT_EQ(text.size(), TableTextSize(view.Lines));
    EXPECT_EQ(text, view.Lines[0] + "\r\n\r\n" + view.Lines[2] + "\r\n" + view.Lines[3] + "\r\n" +
                        std::string(1, '\0'));
}

TEST(ClipboardText, SizesOfEmptyListings) {
    EXPECT_EQ(TableTextSize({}), 0u); // the Table window copies nothing
    EXPECT_EQ(ListTextSize({}), 1u);  // a list dialog's text is the zero byte
    EXPECT_EQ(ClipboardText({}), std::string(1, '\0'));
    EXPECT_EQ(ListTextSize({"ab", ""}), 1u + 4u + 2u);
}

} // namespace
} // namespace fv
