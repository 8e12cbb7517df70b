// The example models a user opens first: every one reads back to exactly the bytes it was
// stored with, and a save of what was read reads back the same again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/document.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "support/examples.h"

namespace fv {
namespace {

// Stream buffer iterators pass on every byte, white space included. A file that cannot be opened
// gives an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Examples, EveryExampleRoundTripsByteForByte) {
    const auto examples = test::ExampleModels();
    // Without this a missing folder of examples would pass, as the loop would never run.
    ASSERT_GE(examples.size(), 7u);
    // One name serves all examples: each save replaces the one before, and the file is removed at
    // the end.
    const std::filesystem::path saved = std::filesystem::temp_directory_path() / "fv_example.FVG";
    for (const auto &path : examples) {
        SCOPED_TRACE(path.string());
        const std::vector<std::uint8_t> original = ReadBytes(path);
        tScreen doc;
        tRecordingSink sink;
        ASSERT_EQ(LoadModel(doc, path.string(), sink).Result, tLoadResult::Loaded);
        EXPECT_EQ(ModelImage(doc), original);

        ASSERT_TRUE(SaveModel(doc, saved.string(), sink));
        tScreen again;
        ASSERT_EQ(LoadModel(again, saved.string(), sink).Result, tLoadResult::Loaded);
        // Compared with the saved file, not with the original, so this checks the save on its own
        // terms.
        EXPECT_EQ(ModelImage(again), ReadBytes(saved));
        // Neither the loads nor the save may have reported anything.
        EXPECT_TRUE(sink.Entries.empty());
    }
    std::filesystem::remove(saved);
}

TEST(Examples, EveryExampleCarriesTheFontsANewModelGets) {
    tScreen fresh;
    // The expected fonts come from the code that sets up a new model, so a change there that the
    // examples do not follow fails here.
    fresh.SetNewModelFonts();
    for (const auto &path : test::ExampleModels()) {
        SCOPED_TRACE(path.string());
        tScreen doc;
        tRecordingSink sink;
        ASSERT_EQ(LoadModel(doc, path.string(), sink).Result, tLoadResult::Loaded);
        EXPECT_EQ(doc.GraphFont, fresh.GraphFont);
        EXPECT_EQ(doc.TimeLineFont, fresh.TimeLineFont);
        EXPECT_EQ(doc.SummaryFont, fresh.SummaryFont);
        EXPECT_EQ(doc.TableFont, fresh.TableFont);
        EXPECT_EQ(doc.TableFont.FaceName, "Courier New");
    }
}

} // namespace
} // namespace fv
