/*
 * Brings a block to its state before a run, and carries out one tick of work at the two ends of a
 * network. A start step creates transactions and puts them in its output queue; an end step
 * records the exit of those in its input queue and disposes of them. NextFire carries the plan of
 * a start point from tick to tick, and ResetNode sets the value the first step begins from.
 */
#include <cstdlib>
#include <type_traits>

#include "engine/blocks.h"
#include "model/errors.h"
#include "model/geometry.h"

namespace fv {

void ResetNode(tNode &node, tRunContext &ctx) {
    // Transactions still held are not freed here: the pool hands them all back at a fresh start,
    // and the editor rebuilds the network during a paused run too.
    node.InputQueue.Clear();
    node.OutputQueue.Clear();
    node.Needs.ResetPool();
    node.WaitingForResources = false;
    // A block without needs counts as holding its resources from the start.
    node.ResourcesHeld = node.Needs.Empty();
    node.LoadQueue.Clear();
    node.NextNodes.clear();
    node.Weights.clear();
    const long double width = ctx.Doc.ClockTick;
    node.ClockAtExit.Reset(width);
    node.AgeAtArrival.Reset(width);
    node.AgeAtExit.Reset(width);
    node.TimeInNode.Reset(width);
    node.TimeToExit.Reset(width);
    node.Completed = 0;
    node.WorkStack.Clear();
    node.NextFire = -1.0L;
    node.BusyTicks = 0;
    node.WorkTime = 0.0L;
    node.ResourceWaitTime = 0.0L;
    node.Spent = false;
    node.Inputs = 0;
    node.Outputs = 0;
    node.IsCarrier = false;
    node.UnloadPercent = -1;
    node.Partner = nullptr;
    node.RotationIndex = 0;
    node.RotationCount = 0;

    if (tStartPoint *s = AsStart(&node))
        s->NextFire = s->FirstFire;
    if (tAssemblePoint *a = AsAssemble(&node)) {
        a->Parts.clear();
        a->MasterQueue.Clear();
    }
}

namespace {

// The record's singles take the draw's double form.
static_assert(std::is_same_v<decltype(tNode::Mean), float> &&
              std::is_same_v<decltype(tNode::Variance), float>);
double NextDelay(const tNode &node, tRunContext &ctx) {
    return ctx.Random.Delay(node.Mean, node.Variance, node.Distribution, ctx.NoVariance);
}

// The clock after the next interval: RealSum(ctx.Clock, delay), whose double path a double takes.
tReal AfterNextDelay(tStartPoint &node, tRunContext &ctx) {
    return tReal::Exact(Real48Sum(ctx.Clock.AsDouble(), NextDelay(node, ctx)));
}

void Fire(tStartPoint &node, tRunContext &ctx) {
    // A positive StartCount is the exact batch size; otherwise its absolute value is the mean of a
    // Poisson draw. So -4 gives 4 on average, and 0 gives none but still uses up one random
    // number.
    int n = node.StartCount;
    if (n <= 0)
        n = static_cast<int>(
            RoundHalfEven(ctx.Random.PoissonCount(static_cast<float>(std::abs(n)))));
    for (int i = 0; i < n; ++i) {
        tTransaction *t = NewTransaction(ctx, &node, node.Priority);
        t->MinCargo = node.MinCargo;
        t->MaxCargo = node.MaxCargo;
        t->LastQueue = node.InputQueue.QueueId;
        NoteEvent(ctx, tEventKind::Created, t, node);
        RecordExit(*t, node, ctx);
        node.OutputQueue.Join(t, false, ctx.Clock);
        ++node.Completed;
    }
    // Measured from the tick that fired, not from the planned time.
    node.NextFire = AfterNextDelay(node, ctx);
}

} // namespace

void StepStart(tStartPoint &node, tRunContext &ctx) {
    if (!node.WorkStack.Empty())
        ++node.BusyTicks;
    if (!OnScheduleNow(node, ctx))
        return;
    // A one-shot point fires on the first tick its schedule allows, whatever NextFire holds.
    if (node.Distribution == distOneShot) {
        node.Spent = true;
        Fire(node, ctx);
        return;
    }
    // With -1 no time is planned yet, so this tick only draws the first interval and nothing is
    // created.
    if (node.NextFire == -1.0L) {
        node.NextFire = AfterNextDelay(node, ctx);
        return;
    }
    // At most one batch comes out per tick. With ticks of 1 and NextFire at 12.3, the batch comes
    // at 13 and the next interval counts from 13.
    if (node.NextFire > ctx.Clock)
        return;
    Fire(node, ctx);
}

void StepEnd(tNode &node, tRunContext &ctx) {
    if (!node.WorkStack.Empty())
        ++node.BusyTicks;
    if (node.InputQueue.Empty() || !OnScheduleNow(node, ctx))
        return;
    while (!node.InputQueue.Empty()) {
        tTransaction *t = node.InputQueue.Head();
        RecordExit(*t, node, ctx);
        // The time since creation goes to the start point that made the transaction, not to this
        // block: created at 10 and leaving at 25 adds a sample of 15.
        if (t->Creator)
            t->Creator->TimeToExit.AddSample(RealDifference(ctx.Clock, t->CreatedAt));
        node.InputQueue.RemoveAt(0);
        ++node.Completed;
        // Both events are given the transaction itself, so they must come before it is disposed
        // of.
        NoteEvent(ctx, tEventKind::Left, t, node);
        NoteEvent(ctx, tEventKind::Destroyed, t, node);
        DisposeTransaction(ctx, t);
    }
}

} // namespace fv
