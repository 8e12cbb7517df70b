// The output phase: moving finished transactions from a block's output queue to the input queues
// of the blocks its ordinary connections lead to, by the block's next block choice.
#include <algorithm>
#include <cstdint>

#include "engine/blocks.h"
#include "model/document.h"
#include "model/geometry.h"
#include "model/text.h"

namespace fv {

namespace {

bool EntryAccepts(const tNode *n, const tRunContext &ctx) {
    return AcceptsNow(*n, ctx);
}

std::int16_t WeightAt(const tNode &node, std::size_t i) {
    return i < node.Weights.size() ? node.Weights[i] : std::int16_t(0);
}

// A number in [0, w) drawn with exactly one generator step. The generator's integer draw takes
// 1 <= w <= 65535; weights are 16-bit, so their sum can exceed that or be 0 or negative. A sum
// above the range uses the same formula at full width; a sum of 0 or less gives 0 (the walk then
// ends at the entry the running total first exceeds 0, or at the last entry).
int DrawBelow(tRandom &random, long long w) {
    if (w >= 1 && w <= 65535)
        return random.RandomInt(static_cast<int>(w));
    random.Random();
    if (w <= 0)
        return 0;
    return static_cast<int>(
        (static_cast<std::uint64_t>(random.RandSeed) * static_cast<std::uint64_t>(w)) >> 32);
}

tNode *Shortest(tNode &node, const tRunContext &ctx) {
    tNode *best = nullptr;
    for (tNode *n : node.NextNodes) {
        if (!EntryAccepts(n, ctx))
            continue;
        if (!best || n->InputQueue.Count() < best->InputQueue.Count())
            best = n;
    }
    return best;
}

tNode *FirstIdle(tNode &node, const tRunContext &ctx) {
    for (tNode *n : node.NextNodes) {
        if (!EntryAccepts(n, ctx))
            continue;
        if (n->Kind == tNodeKind::EndPoint || (n->InputQueue.Empty() && n->WorkStack.Empty()))
            return n;
    }
    return nullptr;
}

tNode *PickAtRandom(tNode &node, tRunContext &ctx) {
    if (node.NextNodes.empty())
        return nullptr;
    long long w = 0;
    for (std::size_t i = 0; i < node.NextNodes.size(); ++i)
        w += WeightAt(node, i);
    const int r = DrawBelow(ctx.Random, w);
    tNode *pick = node.NextNodes.back();
    long long running = 0;
    for (std::size_t i = 0; i < node.NextNodes.size(); ++i) {
        running += WeightAt(node, i);
        if (running > r) {
            pick = node.NextNodes[i];
            break;
        }
    }
    if (EntryAccepts(pick, ctx))
        return pick;
    return Shortest(node, ctx);
}

tNode *SpillOver(tNode &node, const tRunContext &ctx) {
    for (tNode *n : node.NextNodes)
        if (EntryAccepts(n, ctx) && n->InputQueue.Count() < node.SpillCount)
            return n;
    return nullptr;
}

// The rotation index stays inside the list; only a list changed under a running rotation could
// put it outside, and then the rotation starts over at the top.
void KeepRotationInRange(tNode &node) {
    const auto count = static_cast<std::int16_t>(node.NextNodes.size());
    if (node.RotationIndex < 0 || node.RotationIndex >= count) {
        node.RotationIndex = 0;
        node.RotationCount = 0;
    }
}

tNode *Rotation(tNode &node, const tRunContext &ctx) {
    if (node.NextNodes.empty())
        return nullptr;
    KeepRotationInRange(node);
    tNode *n = node.NextNodes[static_cast<std::size_t>(node.RotationIndex)];
    if (EntryAccepts(n, ctx))
        return n;
    if (std::none_of(node.NextNodes.begin(), node.NextNodes.end(),
                     [&](const tNode *e) { return EntryAccepts(e, ctx); }))
        return nullptr;
    // Ends: every advance either counts up to the entry's weight or moves to the next entry, and
    // some entry accepts.
    for (;;) {
        AdvanceRotation(node);
        n = node.NextNodes[static_cast<std::size_t>(node.RotationIndex)];
        if (EntryAccepts(n, ctx))
            return n;
    }
}

void JoinInput(tTransaction *t, tNode &from, tNode &to, tRunContext &ctx) {
    to.InputQueue.Join(t, true, ctx.Clock);
    NoteEvent(ctx, tEventKind::Arrived, t, to);
    ctx.Arrived(to, *t);
    Highlight(from, to, ctx);
}

// A transaction that nothing takes goes out of the model.
void Drop(tTransaction *t, tNode &node, tRunContext &ctx, bool left) {
    if (!left)
        NoteEvent(ctx, tEventKind::Left, t, node);
    NoteEvent(ctx, tEventKind::Destroyed, t, node);
    DropTransaction(ctx, t);
}

void RouteCopyAll(tTransaction *t, tNode &node, tRunContext &ctx) {
    RecordExit(*t, node, ctx);
    NoteEvent(ctx, tEventKind::Left, t, node);
    bool placed = false;
    if (!node.NextNodes.empty() && EntryAccepts(node.NextNodes[0], ctx)) {
        JoinInput(t, node, *node.NextNodes[0], ctx);
        placed = true;
    }
    // Copies are made from t, so a t that no destination takes is freed only afterwards.
    try {
        for (std::size_t i = 1; i < node.NextNodes.size(); ++i) {
            tTransaction *c = CopyTransaction(ctx, *t);
            NoteEvent(ctx, tEventKind::Copied, c, node, t);
            NoteEvent(ctx, tEventKind::Left, c, node);
            tNode *n = node.NextNodes[i];
            if (EntryAccepts(n, ctx))
                JoinInput(c, node, *n, ctx);
            else
                Drop(c, node, ctx, true);
        }
    } catch (...) {
        if (!placed)
            Drop(t, node, ctx, true);
        throw;
    }
    if (!placed)
        Drop(t, node, ctx, true);
}

// Route, with the destination Choose gave for this transaction already, or none to choose here.
bool RouteTo(tTransaction *t, tNode &node, tRunContext &ctx, tNode *chosen) {
    tNode *p = chosen;
    if (!p) {
        if (node.NextQueue == nqCopyAll) {
            RouteCopyAll(t, node, ctx);
            return true;
        }
        if (node.NextQueue == nqByName) {
            for (tNode *n : node.NextNodes) {
                if (SameText(n->Name, t->Name)) {
                    p = n;
                    break;
                }
            }
        }
        if (!p)
            p = Choose(node, ctx);
        if (!p)
            return false;
    }
    RecordExit(*t, node, ctx);
    NoteEvent(ctx, tEventKind::Left, t, node);
    p->InputQueue.Join(t, true, ctx.Clock);
    NoteEvent(ctx, tEventKind::Arrived, t, *p);
    ctx.Arrived(*p, *t);
    AdvanceRotation(node);
    Highlight(node, *p, ctx);
    return true;
}

} // namespace

void OutputNode(tNode &node, tRunContext &ctx) {
    while (!node.OutputQueue.Empty()) {
        // Where Blocked asks Choose, its answer is where Route sends the head: nothing between
        // the two changes what the choice reads, and asked again a choice gives the same answer
        // without changing anything, except the random one, which draws every time it is asked.
        tNode *chosen = nullptr;
        bool blocked = false;
        if (node.Partner || node.NextQueue == nqByName || node.NextQueue == nqCopyAll) {
            blocked = Blocked(node, ctx);
        } else {
            chosen = Choose(node, ctx);
            blocked = chosen == nullptr;
            if (node.NextQueue == nqRandom)
                chosen = nullptr;
        }
        if (blocked) {
            NoteEvent(ctx, tEventKind::Blocked, node.OutputQueue.Head(), node);
            return;
        }
        tTransaction *t = node.OutputQueue.Leave();
        NoteEvent(ctx, tEventKind::Unblocked, t, node);
        if (!RouteTo(t, node, ctx, chosen))
            Drop(t, node, ctx, false);
    }
}

bool Blocked(tNode &node, tRunContext &ctx) {
    if (node.Partner || node.NextQueue == nqByName)
        return false;
    if (node.NextQueue == nqCopyAll)
        return std::none_of(node.NextNodes.begin(), node.NextNodes.end(),
                            [&](const tNode *n) { return EntryAccepts(n, ctx); });
    return Choose(node, ctx) == nullptr;
}

tNode *Choose(tNode &node, tRunContext &ctx) {
    switch (node.NextQueue) {
    case nqShortest:
        return Shortest(node, ctx);
    case nqIdle:
        return FirstIdle(node, ctx);
    case nqRandom:
        return PickAtRandom(node, ctx);
    case nqSpillOver:
        return SpillOver(node, ctx);
    case nqRotation:
        return Rotation(node, ctx);
    default: // Copy All and By name are placed by Route; unknown choices place nothing
        return nullptr;
    }
}

bool Route(tTransaction *t, tNode &node, tRunContext &ctx) {
    return RouteTo(t, node, ctx, nullptr);
}

void AdvanceRotation(tNode &node) {
    if (node.NextNodes.empty())
        return;
    KeepRotationInRange(node);
    ++node.RotationCount;
    if (node.RotationCount >= WeightAt(node, static_cast<std::size_t>(node.RotationIndex))) {
        node.RotationCount = 0;
        ++node.RotationIndex;
        if (node.RotationIndex >= static_cast<std::int16_t>(node.NextNodes.size()))
            node.RotationIndex = 0;
    }
}

void Highlight(const tNode &from, const tNode &to, tRunContext &ctx) {
    if (!ctx.Animate || !from.Element || !to.Element)
        return;
    auto clamp16 = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
    const tViewState world;
    const tViewState &view = ctx.View ? *ctx.View : world;
    ctx.Moves.AddUnique(clamp16(view.ScreenX(from.Element->CentreX())),
                        clamp16(view.ScreenY(from.Element->CentreY())),
                        clamp16(view.ScreenX(to.Element->CentreX())),
                        clamp16(view.ScreenY(to.Element->CentreY())));
}

} // namespace fv
