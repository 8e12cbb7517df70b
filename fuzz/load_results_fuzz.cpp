// libFuzzer target: any byte sequence as an experiment's result file and as its plan. Reading
// must end in a result or tExperimentError; a result read must write back to a file that reads
// to the same result, bit for bit; a plan read must hold a layout whose figures add up and chosen
// figures inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "session/experiment_plan.h"

using namespace fv;

namespace {

bool SameReplication(const tReplication &a, const tReplication &b) {
    return a.Scenario == b.Scenario && a.Number == b.Number && a.Seed == b.Seed &&
           a.Outcome == b.Outcome && a.Message == b.Message && a.Values.size() == b.Values.size() &&
           (a.Values.empty() ||
            std::memcmp(a.Values.data(), b.Values.data(), a.Values.size() * sizeof(double)) == 0);
}

bool SameStamp(const tResultStamp &a, const tResultStamp &b) {
    return a.Plan == b.Plan && a.Model == b.Model && a.Program == b.Program && a.Layout == b.Layout;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const tResultFile first = ParseResultFile(text);
        const tResultFile again = ParseResultFile(ResultFileText(first.Replication, first.Stamp));
        if (!SameReplication(first.Replication, again.Replication) ||
            !SameStamp(first.Stamp, again.Stamp))
            std::abort();
    } catch (const tExperimentError &) {
    }
    try {
        const tPlan plan = ParsePlan(text);
        int figures = 0;
        for (const tFigureOwner &o : plan.Layout.Owners)
            figures += o.FigureCount;
        if (figures != plan.Layout.Count)
            std::abort();
        for (int c : plan.Chosen)
            if (c < 0 || c >= plan.Layout.Count)
                std::abort();
        if (plan.Definition.Limit() < plan.Definition.Replications)
            std::abort();
    } catch (const tExperimentError &) {
    }
    return 0;
}
