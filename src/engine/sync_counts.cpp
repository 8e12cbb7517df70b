/*
 * Finds ready serials by counting arrivals instead of comparing the whole queue. Serials noted in
 * Pending enter Counts at the next Examine, which takes those that reach Gather through Ready and
 * out of the queue. Rebuild has to run first when the queue already holds copies, since Examine
 * relies on Counts matching it.
 */
#include "engine/sync_counts.h"

#include <algorithm>

#include "engine/blocks.h"

namespace fv {

void tSyncCounts::Count(std::uint32_t serial, int gather) {
    // Testing for equality lists a serial once: with Gather 2, a third copy raises the count to 3
    // and adds nothing.
    if (++Counts[serial] == gather)
        Ready.push_back(serial);
}

void tSyncCounts::Rebuild(const tSyncPoint &node) {
    Counts.clear();
    Pending.clear();
    Ready.clear();
    for (const tTransaction *t : node.InputQueue)
        Count(t->Serial, node.Gather);
}

void tSyncCounts::Examine(tSyncPoint &node, tRunContext &ctx) {
    for (std::uint32_t serial : Pending)
        Count(serial, node.Gather);
    Pending.clear();
    if (Ready.empty())
        return;
    tTransactionQueue &in = node.InputQueue;
    if (Ready.size() > 1) {
        // Head first: the position of each ready serial's copy nearest the head.
        Order.clear();
        std::size_t copies = 0;
        for (std::uint32_t serial : Ready)
            copies += static_cast<std::size_t>(Counts[serial]);
        for (int k = in.Count() - 1; k >= 0 && copies > 0; --k) {
            const std::uint32_t serial = in.At(k)->Serial;
            if (std::find(Ready.begin(), Ready.end(), serial) == Ready.end())
                continue;
            --copies;
            // Walking towards the head, a later find overwrites the position. Serials 5, 8, 8, 5
            // with Gather 2 become ready as 8, 5; their positions 1 and 0 turn that into 5, 8.
            auto kept = std::find_if(Order.begin(), Order.end(),
                                     [&](const auto &o) { return o.second == serial; });
            if (kept == Order.end())
                Order.emplace_back(k, serial);
            else
                kept->first = k;
        }
        std::sort(Order.begin(), Order.end());
        for (std::size_t r = 0; r < Order.size(); ++r)
            Ready[r] = Order[r].second;
    }
    for (std::uint32_t serial : Ready) {
        // Every copy behind the one nearest the head goes, from the tail; that one continues.
        int left = Counts[serial];
        // Stops on the count, not on k, so Counts must equal the copies really queued.
        for (int k = in.Count() - 1; left > 0; --k) {
            tTransaction *t = in.At(k);
            if (t->Serial != serial)
                continue;
            in.RemoveAt(k);
            if (--left > 0) {
                DiscardCopy(ctx, t);
                continue;
            }
            RecordExit(*t, node, ctx);
            t->LastQueue = in.QueueId;
            node.OutputQueue.Join(t, false, ctx.Clock);
            ++node.Completed;
        }
        Counts.erase(serial);
    }
    Ready.clear();
}

} // namespace fv
