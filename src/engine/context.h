// What a block sees while it steps: the document, the clock, the generator, the run's options and
// counters, the transaction pool and the moves collected for the Animate flash. Run control owns
// the one context of a run.
#pragma once

#include <cstdint>

#include "engine/random.h"
#include "engine/transaction_pool.h"
#include "model/document.h"
#include "model/lists.h"
#include "model/real.h"

namespace fv {

struct tRunContext {
    explicit tRunContext(tScreen &doc) : Doc(doc) {}

    tScreen &Doc;
    tReal Clock;
    tRandom Random;
    bool NoVariance = false; // every delay equals its mean
    bool Animate = false;    // collect the connections that moved a transaction
    tRectList Moves;         // screen segments moved along during this tick
    // 32 bits: a 16-bit live count turns negative in ordinary long runs.
    std::int32_t LiveTransactions = 0;
    std::uint32_t CreatedTransactions = 0;
    tTransactionPool Pool;

    long double Tick() const { return Doc.ClockTick; }
};

// Transaction lifecycle (they keep the counters).
// New: named after the creator, stamped with the clock, LastQueue -1, TimeLeft 0, a fresh serial
// and a fresh empty cargo queue; counts live and created.
tTransaction *NewTransaction(tRunContext &ctx, tNode *creator, std::uint8_t priority);
// Copy: the same fields up to the tag, a fresh empty cargo; counts live only. Raises SplitCarrier
// ("Cannot split a loaded carrier.") when the source carries cargo.
tTransaction *CopyTransaction(tRunContext &ctx, const tTransaction &source);
// Raises LoadedCarrier ("Carrier stopped while loaded.") when t carries cargo; t then lives on.
void DisposeTransaction(tRunContext &ctx, tTransaction *t);
// Frees a surplus sync copy; the counters are not touched.
void DiscardCopy(tRunContext &ctx, tTransaction *t);
// Frees a transaction that a rule dropped out of the model, with its cargo; the counters are not
// touched (a dropped transaction still counts as live).
void DropTransaction(tRunContext &ctx, tTransaction *t);

} // namespace fv
