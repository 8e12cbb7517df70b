// Writes the comparison corpus: every example model, a set of variants of each and a number of
// random models, as model files in a directory; or one of the benchmark models. Usage:
//   fv_model_corpus OUT_DIR EXAMPLES_DIR RANDOM_COUNT
//   fv_model_corpus tandem K FILE   Poisson arrivals (mean 5) through K normal (4, sd 1) stations,
//                                   tick 0.2, 200,000 time units
//   fv_model_corpus idle K FILE     the same K stations and no arrivals, 1,000,000 ticks
// The same arguments always give the same models.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/engine/random_models.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "tandem_model.h"

namespace {

using namespace fv;

bool Save(tScreen &doc, const std::filesystem::path &file) {
    tRecordingSink sink;
    if (!SaveModel(doc, file.string(), sink, tSaveMode::DiagnosisCopy)) {
        std::fprintf(stderr, "fv_model_corpus: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && (std::string(argv[1]) == "tandem" || std::string(argv[1]) == "idle")) {
        tScreen doc;
        bench::BuildTandem(doc, std::atoi(argv[2]), std::string(argv[1]) == "tandem");
        return Save(doc, argv[3]) ? 0 : 1;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: fv_model_corpus OUT_DIR EXAMPLES_DIR RANDOM_COUNT\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::filesystem::path examples = argv[2];
    const int count = std::atoi(argv[3]);
    std::filesystem::create_directories(out);
    int written = 0;
    std::uint32_t seed = 1;
    for (const auto &entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() != ".FVG")
            continue;
        for (int v = -1; v < test::VariantCount; ++v) {
            tScreen doc;
            tRecordingSink sink;
            if (!LoadModel(doc, entry.path().string(), sink).Ok()) {
                std::fprintf(stderr, "fv_model_corpus: cannot read %s\n", entry.path().c_str());
                return 1;
            }
            if (v >= 0)
                test::MakeVariant(doc, v, seed++);
            const std::string name =
                entry.path().stem().string() + "_v" + std::to_string(v + 1) + ".FVG";
            if (!Save(doc, out / name))
                return 1;
            ++written;
        }
    }
    for (int k = 0; k < count; ++k) {
        tScreen doc;
        test::BuildRandomModel(doc, static_cast<std::uint32_t>(1000 + k));
        if (!Save(doc, out / ("random_" + std::to_string(k) + ".FVG")))
            return 1;
        ++written;
    }
    std::printf("%d models\n", written);
    return 0;
}
