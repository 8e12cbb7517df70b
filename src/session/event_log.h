// The event log of a run: one record per event of every transaction (made, arrived, started,
// finished, left, blocked, waited for and got resources, copied, assembled, loaded, unloaded,
// destroyed), written as the run goes through an append function (a file's temporary copy), so
// that a long run needs no more memory than its live transactions.
//
// Transactions are numbered by the log in the order the run makes them (from 1; a copy and an
// assembled product get numbers of their own). A transaction's case is the number of the one
// made at a start point that it comes from: a copy keeps its source's case, a product copied
// from its master keeps the master's, a product made without a master starts a case of its own.
// Two forms: csv (one row per event) and OCEL 2.0 JSON (transactions, blocks and resources as
// object types; the event time is the clock read in the model's time unit from 1970-01-01).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/events.h"
#include "model/document.h"

namespace fv {

enum class tEventFormat { Csv, Ocel };

// "csv" or "ocel"; false for another name.
bool EventFormatByName(std::string_view name, tEventFormat &format);
// The name of an event kind as the log writes it ("waited_for_resources").
const char *EventKindName(tEventKind kind);

class tEventLog : public tEventSink {
public:
    using tAppend = std::function<bool(std::span<const std::uint8_t>)>;
    // The header is written at once, the rest as the buffer fills and at Finish.
    tEventLog(const tScreen &doc, tEventFormat format, tAppend append);

    void Note(const tEvent &event, const tRunContext &ctx) override;
    // Ends the log (the OCEL objects and the closing brackets). False when an append failed.
    // The log can go on after it in another file: Resume.
    bool Finish();
    // The bytes appended before the end that Finish wrote (the header and the events).
    std::uint64_t BodyBytes() const { return Body; }
    // Goes on through another append function, whose file already holds the first BodyBytes()
    // of the log (a paused run continued): the next events follow them.
    void Resume(tAppend append);

    std::uint64_t Events() const { return Count; }

private:
    struct tKnown {
        std::uint32_t Number = 0;
        std::uint32_t Case = 0;
    };
    tKnown Identify(const tTransaction *t, const tTransaction *related, tEventKind kind);
    void Write(tEventKind kind, const tKnown &who, const tNode &block, const tKnown *related,
               const tResource *resource, const tRunContext &ctx);
    void Destroy(const tTransaction *t, const tNode &block, const tRunContext &ctx);
    int PositionOf(const tNode &block);
    void Flush();
    void Put(std::string_view text) { Buffer.append(text); }

    const tScreen &Doc;
    tEventFormat Format;
    tAppend Append;
    std::string Buffer;
    bool Ok = true;
    std::uint64_t Count = 0;
    std::uint64_t Appended = 0;
    std::uint64_t Body = 0;
    std::uint32_t Made = 0;
    double SecondsPerUnit = 60.0;
    std::string Unit;
    std::unordered_map<const tTransaction *, tKnown> Live;
    std::unordered_map<const tNode *, int> Positions;
    // The transaction each block last told as blocked or as waiting for resources.
    std::unordered_map<const tNode *, const tTransaction *> BlockedHead, WaitingHead;
};

} // namespace fv
