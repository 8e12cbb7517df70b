/*
 * Turns the drawn model into the linked graph that a run steps through. NetworkBuild resets the
 * pool and each listed block, then walks the elements again, collecting blocks and turning
 * connectors into successor lists, carrier partners and assembly parts. It then reverses the run
 * list, checks it for missing outputs and inputs, and sorts successors by position. FillNodeList
 * gives the same kinds of block by left edge and leaves the run list alone.
 */
#include "engine/network.h"
#include "engine/run_control.h"

#include <algorithm>
#include <utility>

#include "engine/blocks.h"
#include "model/text.h"

namespace fv {

bool IsListedBlock(const tElement &e) {
    if (!e.AsBlock())
        return false;
    switch (e.Kind) {
    case kindProcess:
    case kindSplit:
    case kindStart:
    case kindStop:
    case kindSync:
    case kindAssemble:
        return true;
    default:
        return false;
    }
}

namespace {

// Shell sort with gaps n div 2, n div 4, ..., 1; an inner walk stops at the first pair in order,
// so entries that compare equal keep the order the walk leaves them in.
template<class Before, class Swap> void ShellSort(std::size_t n, Before before, Swap swap) {
    for (std::size_t gap = n / 2; gap > 0; gap /= 2)
        for (std::size_t i = gap; i < n; ++i)
            for (std::size_t k = i; k >= gap; k -= gap) {
                if (!before(k, k - gap))
                    break;
                swap(k, k - gap);
            }
}

// Orders successors top to bottom, then left to right. Weights[k] belongs to NextNodes[k], so both
// are swapped together; a successor without an element sorts as if centred at 0, 0.
void SortNextNodes(tNode &node) {
    auto &next = node.NextNodes;
    auto &weights = node.Weights;
    auto centreY = [&](std::size_t k) {
        return next[k]->Element ? next[k]->Element->CentreY() : 0;
    };
    auto centreX = [&](std::size_t k) {
        return next[k]->Element ? next[k]->Element->CentreX() : 0;
    };
    ShellSort(
        next.size(),
        [&](std::size_t a, std::size_t b) {
            int ya = centreY(a), yb = centreY(b);
            return ya < yb || (ya == yb && centreX(a) < centreX(b));
        },
        [&](std::size_t a, std::size_t b) {
            std::swap(next[a], next[b]);
            std::swap(weights[a], weights[b]);
        });
}

} // namespace

std::vector<tBlock *> FillNodeList(const tScreen &doc) {
    std::vector<tBlock *> list;
    // The sort is not stable, so this reverse model order influences how blocks with equal left
    // edges end up.
    for (int i = doc.Count() - 1; i >= 0; --i) {
        tElement *e = doc.At(i);
        if (IsListedBlock(*e))
            list.push_back(e->AsBlock());
    }
    ShellSort(
        list.size(),
        [&](std::size_t a, std::size_t b) {
            return list[a]->Bounds().Left < list[b]->Bounds().Left;
        },
        [&](std::size_t a, std::size_t b) { std::swap(list[a], list[b]); });
    return list;
}

void ResetAllSchedules(tScreen &doc) {
    for (tBlock *b : FillNodeList(doc))
        b->Node().Schedule = fv::Schedule(doc.BlocksPerCycle);
}

tNetworkBuild NetworkBuild(tScreen &doc, tRunContext &ctx) {
    doc.RunNodes.clear();
    doc.Pool.ResetPool();
    doc.PoolUse.RebuildUsage(doc.Pool, doc.BlocksPerCycle);

    // Every record is reset before any connector is linked: a file whose connector precedes one
    // of its blocks still gets its links, and a walk cut short by a bad load/unload connection
    // leaves no record holding transactions of the previous run.
    for (int i = 0; i < doc.Count(); ++i) {
        tElement *e = doc.At(i);
        if (!IsListedBlock(*e))
            continue;
        tBlock *b = e->AsBlock();
        tNode &n = b->Node();
        ResetNode(n, ctx);
        n.Name = Left(b->Name, 20);
        n.Element = b;
    }

    // Collected in model order and reversed, so the block last in model order is visited first.
    std::vector<tBlock *> &run = doc.RunNodes;
    // Each way out of the walk passes here exactly once, so even a list cut short is reversed; a
    // second call would undo that.
    auto finish = [&](tNetworkBuild result) {
        std::reverse(run.begin(), run.end());
        return result;
    };
    tNetworkBuild result = tNetworkBuild::Built;
    for (int i = 0; i < doc.Count(); ++i) {
        tElement *e = doc.At(i);
        if (IsListedBlock(*e)) {
            tBlock *b = e->AsBlock();
            run.push_back(b);
            // Only noted, not returned: the walk goes on, and a LoadUnload, NoOutput or NoInput
            // found later takes precedence.
            if (const tSyncPoint *s = AsSync(&b->Node()); s && s->Gather < 2)
                result = tNetworkBuild::SyncGatherBelowTwo;
            continue;
        }
        auto *c = dynamic_cast<tConnector *>(e);
        if (!c || !c->Source || !c->Target || !IsListedBlock(*c->Source) ||
            !IsListedBlock(*c->Target))
            continue;
        tBlock *from = c->Source->AsBlock();
        tNode &a = from->Node();
        tNode &b = c->Target->AsBlock()->Node();
        ++a.Outputs;
        ++b.Inputs;
        // A negative LoadUnload marks an ordinary connection; zero or more makes a carrier link
        // and is its unload percentage.
        if (c->LoadUnload < 0) {
            a.NextNodes.insert(a.NextNodes.begin(), &b);
            a.Weights.insert(a.Weights.begin(), c->Weight);
        } else {
            // A process has at most one partner, whichever end it is, and cannot be its own.
            if (!a.IsProcess() || !b.IsProcess() || &a == &b || a.Partner || b.Partner)
                return finish(tNetworkBuild::LoadUnload);
            a.Partner = &b;
            b.Partner = &a;
            b.IsCarrier = true;
            b.UnloadPercent = c->LoadUnload;
            // Passengers getting off join the stop's output queue, so the link also feeds the stop
            // and lets it pass the input check without another connector.
            ++a.Inputs;
        }
        if (tAssemblePoint *asmb = AsAssemble(&b)) {
            tPart part;
            part.Name = Left(from->Name, 20);
            part.SourceQueue = a.OutputQueue.QueueId;
            // Zero and below are both stored as -1, while a count of 3 stays 3.
            part.Needed = c->AssemblyCount <= 0 ? std::int16_t(-1) : c->AssemblyCount;
            part.OnHand = 0;
            asmb->Parts.insert(asmb->Parts.begin(), std::move(part));
        }
    }
    // Called for the reversal alone; the outcome to report is still in result.
    finish(tNetworkBuild::Built);

    // A missing output is reported before a missing input, and either one returns with the
    // successors still unsorted.
    for (tBlock *b : run)
        if (b->Node().Kind != tNodeKind::EndPoint && b->Node().Outputs == 0)
            return tNetworkBuild::NoOutput;
    for (tBlock *b : run)
        if (b->Node().Kind != tNodeKind::StartPoint && b->Node().Inputs == 0)
            return tNetworkBuild::NoInput;
    for (tBlock *b : run)
        SortNextNodes(b->Node());
    return result;
}

tNetworkBuild tRunControl::NetworkBuild() {
    return fv::NetworkBuild(Doc, Ctx);
}

} // namespace fv
