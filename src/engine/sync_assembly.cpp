// Sync points (one of several matching copies continues) and assembly points (products built
// from counted parts, or copied from a master transaction).
#include <cstdlib>

#include "engine/blocks.h"
#include "engine/sync_counts.h"
#include "model/geometry.h"

namespace fv {

// Finds serials with enough copies in one of two ways: through counts when given, else by the
// pairwise scan below. Changed is cleared only after an examination, so copies that arrive off
// schedule are still looked at later.
void StepSync(tSyncPoint &node, tRunContext &ctx, tSyncCounts *counts) {
    if (!node.WorkStack.Empty())
        ++node.BusyTicks;
    tTransactionQueue &in = node.InputQueue;
    if (in.Empty() || !in.Changed || !OnScheduleNow(node, ctx))
        return;
    if (counts) {
        counts->Examine(node, ctx);
        in.Changed = false;
        return;
    }
    int i = 0;
    while (i < in.Count()) {
        tTransaction *p = in.At(i);
        int matching = 1;
        for (int k = i + 1; k < in.Count(); ++k)
            if (in.At(k)->Serial == p->Serial)
                ++matching;
        if (matching < node.Gather) {
            ++i;
            continue;
        }
        // Going from the tail keeps i and the positions still to be visited valid. With Gather 2
        // and serials 7, 9, 7, the copy at 2 is discarded, the one at 0 continues, and 9 moves to
        // position 0, so i must not advance.
        for (int k = in.Count() - 1; k > i; --k) {
            tTransaction *copy = in.At(k);
            if (copy->Serial == p->Serial) {
                in.RemoveAt(k);
                DiscardCopy(ctx, copy);
            }
        }
        in.RemoveAt(i);
        RecordExit(*p, node, ctx);
        p->LastQueue = in.QueueId;
        node.OutputQueue.Join(p, false, ctx.Clock);
        ++node.Completed;
    }
    in.Changed = false;
}

void StepAssemble(tAssemblePoint &node, tRunContext &ctx) {
    if (node.InputQueue.Empty() || !OnScheduleNow(node, ctx))
        return;

    while (!node.InputQueue.Empty()) {
        // Removed without Leave: LastQueue still names the output queue the part came from.
        tTransaction *r = node.InputQueue.Head();
        node.InputQueue.RemoveAt(0);
        tPart *part = nullptr;
        for (tPart &candidate : node.Parts) {
            if (candidate.SourceQueue == r->LastQueue) {
                ++candidate.OnHand;
                part = &candidate;
                break;
            }
        }
        // A transaction from an unlisted source raises no OnHand; the last entry only decides
        // whether it becomes a master.
        if (!part && !node.Parts.empty())
            part = &node.Parts.back();
        // Needed below 1 marks a source of masters: -2 keeps its transactions for copying and
        // still asks for two on hand per set.
        if (part && part->Needed < 1)
            node.MasterQueue.Join(r, false, ctx.Clock);
        else
            DisposeTransaction(ctx, r);
    }

    // A set that needs no part at all is always complete; it is built once per step, not
    // without end.
    bool needsParts = false;
    for (const tPart &part : node.Parts)
        if (std::abs(part.Needed) > 0)
            needsParts = true;

    for (;;) {
        // All parts are checked before any is taken, so an incomplete set consumes nothing. OnHand
        // 5 with Needed 2 gives two sets and leaves 1.
        for (const tPart &part : node.Parts)
            if (part.OnHand < std::abs(part.Needed))
                return;
        for (tPart &part : node.Parts)
            part.OnHand -= std::abs(part.Needed);

        // A positive StartCount is the number of products; -3 draws it from a Poisson distribution
        // with mean 3, so a set can yield none.
        int n = node.StartCount;
        if (n < 1)
            n = static_cast<int>(RoundHalfEven(
                ctx.Random.PoissonCount(static_cast<float>(std::abs(node.StartCount)))));
        for (int i = 0; i < n; ++i) {
            tTransaction *t = nullptr;
            if (node.MasterQueue.Empty()) {
                t = NewTransaction(ctx, &node, node.Priority);
            } else {
                t = CopyTransaction(ctx, *node.MasterQueue.Head());
                t->Priority = node.Priority;
                t->Tag = node.TransactionValue;
            }
            t->MinCargo = node.MinCargo;
            t->MaxCargo = node.MaxCargo;
            t->LastQueue = node.InputQueue.QueueId;
            RecordExit(*t, node, ctx);
            node.OutputQueue.Join(t, false, ctx.Clock);
            ++node.Completed;
        }
        // The head master serves all n copies and is used up here, once per set, even when n is 0.
        if (!node.MasterQueue.Empty())
            DisposeTransaction(ctx, node.MasterQueue.Leave());
        if (!needsParts)
            return;
    }
}

} // namespace fv
