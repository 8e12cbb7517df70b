// The events of a run, for a listener that records them (the event log). Run control's context
// holds the listener; it is null unless one is asked for, and every event point is one pointer
// test then, so a run without a listener does what it did without one. The engine only tells; the
// listener numbers the transactions and writes what it is told.
#pragma once

#include <cstdint>
#include <vector>

#include "model/node.h"
#include "model/transactions.h"

namespace fv {

struct tRunContext;

enum class tEventKind : std::uint8_t {
    Created,            // made at a start point
    Arrived,            // joined a block's input queue
    Started,            // its job at a process began
    Finished,           // its job at a process ended
    Left,               // went on from a block (routed on, or taken out of the model)
    Blocked,            // the head of a block's output queue that nothing can take
    Unblocked,          // that head goes on
    WaitedForResources, // the head of a process's input queue waits for its resources
    GotResources,       // and got them: one event per resource, with its tokens
    Copied,             // a copy of Related made at a block (copy-all routing)
    Assembled,          // a product of an assembly point; Related is the master it copies, if any
    Loaded,             // boarded the carrier Related
    Unloaded,           // got off the carrier Related at its stop
    Destroyed // freed: at an end point, a part used up, a surplus sync copy, a dropped one
};

struct tEvent {
    tEventKind Kind;
    const tTransaction *Transaction;
    const tNode *Block;
    const tTransaction *Related = nullptr;
    const tResource *Resource = nullptr; // the need (its name and tokens) of GotResources
};

class tEventSink {
public:
    virtual ~tEventSink() = default;
    // At the clock and tick of the context.
    virtual void Note(const tEvent &event, const tRunContext &ctx) = 0;
    // The end of an executed tick, before the clock moves on: the state that holds until the
    // next executed tick.
    virtual void TickEnded(const tRunContext &) {}
};

// Tells each of several listeners in turn.
class tEventSinks : public tEventSink {
public:
    void Add(tEventSink &sink) { Sinks.push_back(&sink); }
    bool Empty() const { return Sinks.empty(); }
    void Note(const tEvent &event, const tRunContext &ctx) override {
        for (tEventSink *s : Sinks)
            s->Note(event, ctx);
    }
    void TickEnded(const tRunContext &ctx) override {
        for (tEventSink *s : Sinks)
            s->TickEnded(ctx);
    }

private:
    std::vector<tEventSink *> Sinks;
};

} // namespace fv
