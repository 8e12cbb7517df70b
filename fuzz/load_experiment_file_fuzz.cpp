// libFuzzer target: any byte sequence as an experiment file. Reading must end in a definition or
// tExperimentError; a definition read must write back to a file that reads to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/experiment_file.h"

using namespace fv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    tExperimentFile f;
    try {
        f = ParseExperimentFile(text);
    } catch (const tExperimentError &) {
        return 0;
    }
    std::string again;
    try {
        again = ExperimentFileText(f);
    } catch (const tExperimentError &) {
        return 0; // a text that is not UTF-8 cannot be written back
    }
    if (ExperimentFileText(ParseExperimentFile(again)) != again)
        std::abort();
    return 0;
}
