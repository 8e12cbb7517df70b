// Carriers at the two ends of a load/unload connection: passengers get off a carrier when its
// job at the carrier process starts and board it while the job lasts.
#include "engine/blocks.h"

namespace fv {

void UnloadCarrier(tTransaction *carrier, tNode &b, tRunContext &ctx) {
    tNode *stop = b.Partner;
    if (!carrier || !stop)
        return;
    const int aboard = carrier->Cargo.Count();
    for (int k = 0; k < aboard; ++k) {
        if (ctx.Random.RandomRange(1, 100) <= b.UnloadPercent) {
            tTransaction *x = carrier->Cargo.Leave();
            stop->OutputQueue.Join(x, true, ctx.Clock);
            NoteEvent(ctx, tEventKind::Unloaded, x, *stop, carrier);
            Highlight(*stop, b, ctx);
        }
    }
}

void LoadCarrier(tTransaction *carrier, tNode &b, tRunContext &ctx) {
    if (!carrier)
        return;
    while (!b.LoadQueue.Empty() && carrier->Cargo.Count() < carrier->MaxCargo) {
        tTransaction *x = b.LoadQueue.Leave();
        carrier->Cargo.Join(x, false, ctx.Clock);
        NoteEvent(ctx, tEventKind::Loaded, x, b, carrier);
    }
}

} // namespace fv
