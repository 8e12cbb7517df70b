#include "model/node.h"

#include "model/document.h"

namespace fv {

tNode::tNode(tNodeKind kind, int scheduleLength) : Kind(kind), Schedule(scheduleLength) {
    // Processes queue their jobs one at a time; every other kind takes several transactions.
    NoQueue = kind != tNodeKind::Process;
}

tNode::~tNode() = default;

bool OnSchedule(const tNode &node, const tScreen &doc, long double clock) {
    if (node.Spent)
        return false;
    if (doc.IgnoreTimeLine)
        return true;
    return node.Schedule.TimeTest(clock, doc.BlockLength, false);
}

bool Accepts(const tNode &node, const tScreen &doc, long double clock) {
    return node.AlwaysAccept || OnSchedule(node, doc, clock);
}

} // namespace fv
