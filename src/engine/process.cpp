// Process service: one job at a time (normal or interruptible work, with interrupted jobs kept
// below the current one on the job stack) or many jobs at once, and the resource requests a
// process makes around its jobs.
#include "engine/blocks.h"
#include "engine/job_ends.h"
#include "engine/resource_use.h"

namespace fv {

namespace {

double JobTime(const tNode &node, tRunContext &ctx) {
    return ctx.Random.Delay(node.Mean, node.Variance, node.Distribution, ctx.NoVariance);
}

// The head of the input queue waits for the block's resources, or got each of them.
void NoteResources(const tNode &node, tRunContext &ctx, bool got) {
    const tTransaction *t = node.InputQueue.Head();
    if (!got) {
        ctx.Events->Note({tEventKind::WaitedForResources, t, &node}, ctx);
        return;
    }
    for (const tResource &need : node.Needs.Items)
        ctx.Events->Note({tEventKind::GotResources, t, &node, nullptr, &need}, ctx);
}

// Moves the head of the input queue onto the job stack as the job now worked on.
void StartJob(tNode &node, tRunContext &ctx) {
    tTransaction *t = node.InputQueue.Leave();
    node.WorkStack.Push(t);
    // The tick as a single, as it always was.
    const auto tick = static_cast<float>(ctx.Doc.ClockTick.AsDouble());
    t->TimeLeft = tReal::Exact(Real48Difference(JobTime(node, ctx), tick));
    NoteEvent(ctx, tEventKind::Started, t, node);
    if (node.IsCarrier)
        UnloadCarrier(t, node, ctx);
}

// RequestResources without the call for a block that needs none (most blocks).
bool Request(tNode &node, tRunContext &ctx, bool busy) {
    if (!node.Needs.Empty())
        return RequestResources(node, ctx, busy);
    node.ResourcesHeld = true;
    node.WaitingForResources = false;
    return true;
}

} // namespace

void StepProcess(tNode &node, tRunContext &ctx, tJobEnds *ends) {
    const bool idle = node.WorkStack.Empty();
    if (!idle)
        ++node.BusyTicks;
    // Most processes of a large model have nothing to do in most ticks: with no job and no
    // transaction waiting, a step changes nothing (a multiple-job step only clears
    // WaitingForResources), whether the process works in this time block or not.
    if (idle && node.InputQueue.Empty() && (!node.WaitingForResources || !node.NoQueue))
        return;
    const bool works = OnScheduleNow(node, ctx) || node.FinishWork || (!node.CanInterrupt && !idle);
    if (!works)
        return;
    if (node.NoQueue) {
        StepMultiple(node, ctx, ends);
        return;
    }
    const tReal tick = ctx.Doc.ClockTick;
    for (;;) {
        if (tTransaction *top = node.WorkStack.Top()) {
            top->TimeLeft -= tick;
            node.WorkTime += tick;
            if (node.IsCarrier)
                LoadCarrier(top, node, ctx);
        }

        if (!node.InputQueue.Empty()) {
            if (node.WorkStack.Empty()) {
                if (!Request(node, ctx, false))
                    return;
                StartJob(node, ctx);
            } else if (node.CanInterrupt &&
                       node.InputQueue.Head()->Priority > node.WorkStack.Top()->Priority) {
                // Tokens that are not consumed are already held for the interrupted job.
                if (!Request(node, ctx, true))
                    return;
                StartJob(node, ctx);
            }
        }

        if (const tTransaction *top = node.WorkStack.Top()) {
            // A carrier waits for cargo while passengers can still come to the stop.
            if (node.IsCarrier && node.Partner && top->Cargo.Count() < top->MinCargo &&
                node.Partner->Inputs > 1)
                return;
            if (top->TimeLeft > 0)
                return;
        }

        if (tTransaction *t = node.WorkStack.Empty() ? nullptr : node.WorkStack.Pop()) {
            NoteEvent(ctx, tEventKind::Finished, t, node);
            if (node.Partner && node.Partner->IsCarrier) {
                NoteEvent(ctx, tEventKind::Left, t, node);
                RecordExit(*t, node, ctx);
                node.Partner->LoadQueue.Join(t, false, ctx.Clock);
                Highlight(node, *node.Partner, ctx);
            } else {
                node.OutputQueue.Join(t, false, ctx.Clock);
            }
            ++node.Completed;
            if (node.WorkStack.Empty())
                FreeResources(node, ctx);
            if (!node.Needs.Empty())
                return;
        }

        if (node.InputQueue.Empty() || node.WorkStack.Empty() ||
            node.WorkStack.Top()->TimeLeft >= 0)
            return;
    }
}

void StepMultiple(tNode &node, tRunContext &ctx, tJobEnds *ends) {
    if (!node.WorkStack.Empty())
        node.WorkTime += ctx.Doc.ClockTick;

    const int waiting = node.InputQueue.Count();
    for (int k = 0; k < waiting; ++k) {
        if (!Request(node, ctx, false))
            break;
        tTransaction *t = node.InputQueue.Leave();
        NoteEvent(ctx, tEventKind::Started, t, node);
        if (node.IsCarrier)
            UnloadCarrier(t, node, ctx);
        t->TimeLeft = JobTime(node, ctx);
        node.WorkStack.Push(t);
        if (ends)
            ends->Pushed(*t);
    }

    const auto finish = [&](tTransaction *t, int i) {
        NoteEvent(ctx, tEventKind::Finished, t, node);
        t->LastQueue = node.InputQueue.QueueId;
        node.InputQueue.Changed = true;
        node.OutputQueue.Join(t, false, ctx.Clock);
        node.WorkStack.RemoveAt(i);
        FreeResources(node, ctx);
        ++node.Completed;
    };
    if (ends) {
        // Only the due jobs, in the order of the walk below.
        for (const tJobEnds::tDue &due :
             ends->TakeDue(static_cast<long double>(ctx.Clock), node.WorkStack.Count()))
            finish(due.Job, due.FromTop);
    } else {
        // Oldest job first: entry 0 is the top of the stack, the newest job.
        for (int i = node.WorkStack.Count() - 1; i >= 0; --i) {
            tTransaction *t = node.WorkStack.At(i);
            if (node.IsCarrier)
                LoadCarrier(t, node, ctx);
            if (static_cast<long double>(t->ArrivedAt) + static_cast<long double>(t->TimeLeft) <=
                static_cast<long double>(ctx.Clock))
                finish(t, i);
        }
    }

    node.WaitingForResources = !node.InputQueue.Empty();
}

bool RequestResources(tNode &node, tRunContext &ctx, bool busy) {
    const bool result =
        node.Needs.Empty() || AcquireResources(node.Needs, ctx.Doc.Pool, node.Disposition, busy);
    node.ResourcesHeld = result;
    node.WaitingForResources = !result;
    if (ctx.Events && !node.Needs.Empty()) [[unlikely]]
        NoteResources(node, ctx, result);
    return result;
}

void FreeResources(tNode &node, tRunContext &ctx) {
    if (!node.Needs.Empty())
        ReleaseResources(node.Needs, ctx.Doc.Pool, node.Disposition);
    node.ResourcesHeld = false;
    node.WaitingForResources = false;
}

} // namespace fv
