/*
 * Takes transactions from the run's pool, fills them in and gives them back, keeping the counters
 * in ctx. New and copied transactions both raise LiveTransactions; DisposeTransaction lowers it,
 * while DiscardCopy and DropTransaction return slots without touching the counters.
 */
#include <vector>

#include "engine/context.h"
#include "model/errors.h"
#include "model/node.h"

namespace fv {

void TellEvent(tRunContext &ctx, tEventKind kind, const tTransaction *t, const tNode &block,
               const tTransaction *related) {
    ctx.Events->Note({kind, t, &block, related}, ctx);
}

tTransaction *NewTransaction(tRunContext &ctx, tNode *creator, std::uint8_t priority) {
    tTransaction *t = ctx.Pool.Allocate();
    if (creator != nullptr) {
        t->Name = creator->Name.substr(0, 20);
        t->Tag = creator->TransactionValue;
    }
    t->Serial = NextSerial();
    t->Cargo.Renew(); // its identifier comes right after the serial
    t->LastQueue = -1;
    t->Creator = creator;
    t->Count = 1;
    t->CreatedAt = ctx.Clock;
    t->ArrivedAt = ctx.Clock;
    t->TimeLeft = 0.0L;
    t->Priority = priority;
    t->MinCargo = 0;
    t->MaxCargo = 0;
    ++ctx.LiveTransactions;
    ++ctx.CreatedTransactions;
    return t;
}

tTransaction *CopyTransaction(tRunContext &ctx, const tTransaction &source) {
    // Checked before a slot is taken, so a refusal leaves pool and counters as they were.
    if (!source.Cargo.Empty())
        throw SplitCarrier("Cannot split a loaded carrier.");
    tTransaction *t = ctx.Pool.Allocate();
    t->Name = source.Name;
    // Sharing the serial is what lets a sync point match the copies with each other.
    t->Serial = source.Serial;
    t->LastQueue = source.LastQueue;
    t->Creator = source.Creator;
    t->Count = source.Count;
    t->CreatedAt = source.CreatedAt;
    t->ArrivedAt = source.ArrivedAt;
    t->TimeLeft = source.TimeLeft;
    t->Priority = source.Priority;
    t->MinCargo = source.MinCargo;
    t->MaxCargo = source.MaxCargo;
    t->Tag = source.Tag;
    t->Cargo.Renew();
    ++ctx.LiveTransactions;
    return t;
}

void DisposeTransaction(tRunContext &ctx, tTransaction *t) {
    if (t == nullptr)
        return;
    // Thrown before anything changes: a loaded carrier stays live and keeps its slot.
    if (!t->Cargo.Empty())
        throw LoadedCarrier("Carrier stopped while loaded.");
    --ctx.LiveTransactions;
    ctx.Pool.Free(t);
}

void DiscardCopy(tRunContext &ctx, tTransaction *t) {
    ctx.Pool.Free(t);
}

void DropTransaction(tRunContext &ctx, tTransaction *t) {
    // Cargo may itself carry cargo; a work list instead of recursion keeps deep
    // loads safe.
    std::vector<tTransaction *> pending;
    if (t != nullptr)
        pending.push_back(t);
    while (!pending.empty()) {
        tTransaction *next = pending.back();
        pending.pop_back();
        // Carried transactions are listed before the carrier is freed, because Free clears its
        // cargo. For A carrying B carrying C, the slots go back in the order A, B, C.
        for (tTransaction *carried : next->Cargo)
            if (carried != nullptr)
                pending.push_back(carried);
        ctx.Pool.Free(next);
    }
}

} // namespace fv
