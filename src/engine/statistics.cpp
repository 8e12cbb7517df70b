#include "engine/blocks.h"

namespace fv {

void RecordExit(const tTransaction &t, tNode &node, const tRunContext &ctx) {
    long double clock = ctx.Clock;
    long double created = t.CreatedAt;
    long double arrived = t.ArrivedAt;
    node.ClockAtExit.AddSample(ctx.Clock);
    node.AgeAtArrival.AddSample(tReal(arrived - created));
    node.AgeAtExit.AddSample(tReal(clock - created));
    node.TimeInNode.AddSample(tReal(clock - arrived));
}

} // namespace fv
