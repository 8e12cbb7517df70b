/*
 * Samples a departing transaction's clock, ages and stay: created 10, arrived 25, leaving 40 gives
 * ages 15 and 30, stay 15.
 */
#include "engine/blocks.h"

namespace fv {

void RecordExit(const tTransaction &t, tNode &node, const tRunContext &ctx) {
    node.ClockAtExit.AddSample(ctx.Clock);
    node.AgeAtArrival.AddSample(RealDifference(t.ArrivedAt, t.CreatedAt));
    node.AgeAtExit.AddSample(RealDifference(ctx.Clock, t.CreatedAt));
    node.TimeInNode.AddSample(RealDifference(ctx.Clock, t.ArrivedAt));
}

} // namespace fv
