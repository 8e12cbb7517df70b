#include "results/names.h"

namespace fv {

namespace {

template<std::size_t N> const char *Entry(const char *const (&names)[N], int i) {
    return i >= 0 && static_cast<std::size_t>(i) < N ? names[i] : "";
}

} // namespace

const char *NextQueueName(tNextQueue nextQueue) {
    static const char *const names[] = {"Shortest", "Wait",     "All", "Random",
                                        "Spill",    "Rotation", "Name"};
    return Entry(names, nextQueue);
}

const char *DistributionName(tDistribution distribution) {
    static const char *const names[] = {"Flat", "Normal", "OneShot", "Exp"};
    return Entry(names, distribution);
}

const char *NodeKindName(tNodeKind kind) {
    switch (kind) {
    case tNodeKind::Process:
        return "Process";
    case tNodeKind::StartPoint:
        return "Start";
    case tNodeKind::EndPoint:
        return "Stop";
    case tNodeKind::SyncPoint:
        return "Sync";
    case tNodeKind::AssemblePoint:
        return "Assemble";
    }
    return "";
}

} // namespace fv
