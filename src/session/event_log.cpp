/*
 * Writes a simulation run's events as CSV rows or as an OCEL JSON document. Note drops repeated
 * blocked and waiting reports, gives each transaction a number and a case, and passes the event to
 * Write, which formats it into a buffer that Flush hands to the caller's Append. The constructor
 * writes the header, so it comes before any event; Finish adds the closing object lists, and
 * Resume lets logging go on after that.
 */
#include "session/event_log.h"

#include <cmath>
#include <ctime>

#include "engine/context.h"
#include "model/text.h"
#include "model/time_units.h"
#include "results/names.h"
#include "session/json_reader.h"
#include "session/view_csv.h"

namespace fv {

namespace {

// Written out once this much is gathered.
constexpr std::size_t FlushSize = 1 << 16;

// The OCEL header declares its event types from this list, so a new kind must be added here as
// well as in EventKindName.
constexpr tEventKind AllKinds[] = {tEventKind::Created,      tEventKind::Arrived,
                                   tEventKind::Started,      tEventKind::Finished,
                                   tEventKind::Left,         tEventKind::Blocked,
                                   tEventKind::Unblocked,    tEventKind::WaitedForResources,
                                   tEventKind::GotResources, tEventKind::Copied,
                                   tEventKind::Assembled,    tEventKind::Loaded,
                                   tEventKind::Unloaded,     tEventKind::Destroyed};

const char *RelatedQualifier(tEventKind kind) {
    switch (kind) {
    case tEventKind::Copied:
        return "source";
    case tEventKind::Assembled:
        return "master";
    default:
        return "carrier";
    }
}

// Zero or less means milliseconds and 1 means seconds; each higher unit multiplies in one more
// factor, so unit 3 is TimeUnitFactor(1) x TimeUnitFactor(2). The product stops after five
// factors.
double SecondsPer(int unit) {
    if (unit <= 0)
        return 0.001;
    double s = 1.0;
    for (int k = 1; k < unit && k < 6; ++k)
        s *= TimeUnitFactor(k);
    return s;
}

// The clock as an OCEL time: so many units after 1970-01-01T00:00:00Z, to the microsecond.
std::string OcelTime(double clock, double secondsPerUnit) {
    const double seconds = clock * secondsPerUnit;
    // The upper bound is roughly 7,900 years, which keeps the year at four digits. A clock that
    // cannot be shown falls back to the epoch.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 2.5e11)
        return "1970-01-01T00:00:00Z";
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    // Rounding can yield 1000000 when the fraction is just below one second; the cap at 999999
    // below keeps the field six digits wide. A clock of 1.5 s gives 00:00:01.500000.
    const auto micros =
        static_cast<long>(std::llround((seconds - static_cast<double>(whole)) * 1e6));
    std::tm tm{};
    ::gmtime_r(&whole, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  micros > 999999 ? 999999L : micros);
    return text;
}

} // namespace

// An unknown name leaves format untouched; the comparison is case-sensitive.
bool EventFormatByName(std::string_view name, tEventFormat &format) {
    if (name == "csv")
        format = tEventFormat::Csv;
    else if (name == "ocel")
        format = tEventFormat::Ocel;
    else
        return false;
    return true;
}

// The OCEL header and both event forms take their type names from here, so declared and used names
// agree.
const char *EventKindName(tEventKind kind) {
    switch (kind) {
    case tEventKind::Created:
        return "created";
    case tEventKind::Arrived:
        return "arrived";
    case tEventKind::Started:
        return "started";
    case tEventKind::Finished:
        return "finished";
    case tEventKind::Left:
        return "left";
    case tEventKind::Blocked:
        return "blocked";
    case tEventKind::Unblocked:
        return "unblocked";
    case tEventKind::WaitedForResources:
        return "waited_for_resources";
    case tEventKind::GotResources:
        return "got_resources";
    case tEventKind::Copied:
        return "copied";
    case tEventKind::Assembled:
        return "assembled";
    case tEventKind::Loaded:
        return "loaded";
    case tEventKind::Unloaded:
        return "unloaded";
    case tEventKind::Destroyed:
        return "destroyed";
    }
    return "";
}

tEventLog::tEventLog(const tScreen &doc, tEventFormat format, tAppend append)
    : Doc(doc)
    , Format(format)
    , Append(std::move(append))
    , SecondsPerUnit(SecondsPer(doc.TimeUnit))
    , Unit(TimeUnitName(doc.TimeUnit)) {
    // The extra room lets the row that crosses the flush threshold usually fit without
    // reallocating.
    Buffer.reserve(FlushSize + 4096);
    if (Format == tEventFormat::Csv) {
        Put("event,transaction,case,position,block,kind,clock,tick,related,resource,tokens,"
            "time_unit\n");
        return;
    }
    Put("{\n\"objectTypes\": [\n"
        "{\"name\": \"transaction\", \"attributes\": []},\n"
        "{\"name\": \"block\", \"attributes\": [{\"name\": \"name\", \"type\": \"string\"}, "
        "{\"name\": \"position\", \"type\": \"integer\"}, {\"name\": \"kind\", \"type\": "
        "\"string\"}]},\n"
        "{\"name\": \"resource\", \"attributes\": [{\"name\": \"name\", \"type\": "
        "\"string\"}, {\"name\": \"tokens\", \"type\": \"integer\"}]}\n],\n\"eventTypes\": [\n");
    bool first = true;
    for (tEventKind kind : AllKinds) {
        Put(first ? "" : ",\n");
        first = false;
        Put("{\"name\": \"");
        Put(EventKindName(kind));
        Put("\", \"attributes\": [{\"name\": \"clock\", \"type\": \"float\"}, {\"name\": \"tick\", "
            "\"type\": \"integer\"}, {\"name\": \"case\", \"type\": \"integer\"}, {\"name\": "
            "\"time_unit\", \"type\": \"string\"}");
        if (kind == tEventKind::GotResources)
            Put(", {\"name\": \"tokens\", \"type\": \"integer\"}");
        Put("]}");
    }
    Put("\n],\n\"events\": [\n");
}

// The list search runs once per block and the result is kept, so element positions must not change
// while the log is in use. A block without an element stays at -1.
int tEventLog::PositionOf(const tNode &block) {
    auto [it, fresh] = Positions.try_emplace(&block, -1);
    if (fresh && block.Element)
        it->second = Doc.IndexOf(block.Element);
    return it->second;
}

tEventLog::tKnown tEventLog::Identify(const tTransaction *t, const tTransaction *related,
                                      tEventKind kind) {
    // These kinds bring a new transaction into being, so an entry already stored under the same
    // address belongs to an earlier one and is replaced.
    const bool fresh =
        kind == tEventKind::Created || kind == tEventKind::Copied || kind == tEventKind::Assembled;
    auto it = Live.find(t);
    if (it != Live.end() && !fresh)
        return it->second;
    // A transaction the log has not seen (or a new one at a reused place) gets the next number.
    tKnown known{++Made, 0};
    known.Case = known.Number;
    // A copy or assembly joins the case of its source or master: if transaction 2 has case 2, its
    // copy numbered 5 is also case 2. Being loaded on a carrier does not pass on the carrier's
    // case.
    if (related && kind != tEventKind::Loaded && kind != tEventKind::Unloaded) {
        auto r = Live.find(related);
        if (r != Live.end())
            known.Case = r->second.Case;
    }
    Live[t] = known;
    return known;
}

void tEventLog::Note(const tEvent &event, const tRunContext &ctx) {
    if (!event.Transaction || !event.Block)
        return;
    const tNode &block = *event.Block;
    switch (event.Kind) {
    case tEventKind::Blocked: {
        // The first lookup creates a null entry, which cannot equal the transaction because null
        // was refused above. The same head reported again is dropped; a different one is logged.
        const tTransaction *&head = BlockedHead[&block];
        if (head == event.Transaction)
            return;
        head = event.Transaction;
        break;
    }
    case tEventKind::Unblocked: {
        auto it = BlockedHead.find(&block);
        // An unblocking is logged only for the transaction last logged as blocked here, so the two
        // events pair up.
        if (it == BlockedHead.end() || it->second != event.Transaction)
            return;
        BlockedHead.erase(it);
        break;
    }
    case tEventKind::WaitedForResources: {
        const tTransaction *&head = WaitingHead[&block];
        if (head == event.Transaction)
            return;
        head = event.Transaction;
        break;
    }
    case tEventKind::GotResources:
        // Forgetting the head lets a later wait at this block be logged again, even by the same
        // transaction.
        WaitingHead.erase(&block);
        break;
    case tEventKind::Destroyed:
        Destroy(event.Transaction, block, ctx);
        return;
    default:
        break;
    }
    const tKnown who = Identify(event.Transaction, event.Related, event.Kind);
    tKnown related{};
    if (event.Related) {
        auto r = Live.find(event.Related);
        if (r != Live.end())
            related = r->second;
    }
    // Numbers start at 1, so 0 marks a related transaction the log has not met, and the event is
    // written without it.
    Write(event.Kind, who, block, event.Related && related.Number ? &related : nullptr,
          event.Resource, ctx);
}

// Reads Cargo, so it must run while the transactions still exist. The carrier's event comes first,
// then one for each transaction it carries, at any depth.
void tEventLog::Destroy(const tTransaction *t, const tNode &block, const tRunContext &ctx) {
    // Cargo goes with its carrier.
    std::vector<const tTransaction *> pending{t};
    while (!pending.empty()) {
        const tTransaction *next = pending.back();
        pending.pop_back();
        for (const tTransaction *carried : next->Cargo)
            if (carried)
                pending.push_back(carried);
        const tKnown who = Identify(next, nullptr, tEventKind::Destroyed);
        Write(tEventKind::Destroyed, who, block, nullptr, nullptr, ctx);
        // A later transaction may get the same address; without this it would inherit the dead
        // one's number.
        Live.erase(next);
    }
}

// Count numbers the events from 1 in both formats. The CSV branch must keep the column order of
// the constructor's header, with absent values left as empty fields.
void tEventLog::Write(tEventKind kind, const tKnown &who, const tNode &block, const tKnown *related,
                      const tResource *resource, const tRunContext &ctx) {
    ++Count;
    const int position = PositionOf(block);
    const double clock = ctx.Clock.AsDouble();
    const std::int64_t tick = ctx.StepTick;
    int resourceIndex = -1;
    if (resource)
        resourceIndex = Doc.Pool.IndexOf(resource->Name);
    if (Format == tEventFormat::Csv) {
        std::string row = std::to_string(Count);
        row += ',';
        row += std::to_string(who.Number);
        row += ',';
        row += std::to_string(who.Case);
        row += ',';
        row += std::to_string(position);
        row += ',';
        row += CsvField(block.Name);
        row += ',';
        row += EventKindName(kind);
        row += ',';
        row += CsvReal(clock);
        row += ',';
        row += std::to_string(tick);
        row += ',';
        if (related)
            row += std::to_string(related->Number);
        row += ',';
        if (resource)
            row += CsvField(resource->Name);
        row += ',';
        if (resource)
            row += std::to_string(resource->Total);
        row += ',';
        row += Unit;
        row += '\n';
        Put(row);
    } else {
        // The comma goes before every event but the first, so the array can be closed after any
        // event.
        std::string e = Count > 1 ? ",\n{\"id\": \"e" : "{\"id\": \"e";
        e += std::to_string(Count);
        e += "\", \"type\": \"";
        e += EventKindName(kind);
        e += "\", \"time\": \"";
        e += OcelTime(clock, SecondsPerUnit);
        e += "\", \"attributes\": [{\"name\": \"clock\", \"value\": ";
        e += ShortestReal(clock);
        e += "}, {\"name\": \"tick\", \"value\": ";
        e += std::to_string(tick);
        e += "}, {\"name\": \"case\", \"value\": ";
        e += std::to_string(who.Case);
        e += "}, {\"name\": \"time_unit\", \"value\": \"";
        e += Unit;
        e += "\"}";
        if (resource) {
            e += ", {\"name\": \"tokens\", \"value\": ";
            e += std::to_string(resource->Total);
            e += "}";
        }
        // The prefixes t, b and r with their numbers must match the object ids that Finish writes.
        e += "], \"relationships\": [{\"objectId\": \"t";
        e += std::to_string(who.Number);
        e += "\", \"qualifier\": \"transaction\"}, {\"objectId\": \"b";
        e += std::to_string(position);
        e += "\", \"qualifier\": \"block\"}";
        if (related) {
            e += ", {\"objectId\": \"t";
            e += std::to_string(related->Number);
            e += "\", \"qualifier\": \"";
            e += RelatedQualifier(kind);
            e += "\"}";
        }
        if (resourceIndex >= 0) {
            e += ", {\"objectId\": \"r";
            e += std::to_string(resourceIndex);
            e += "\", \"qualifier\": \"resource\"}";
        }
        e += "]}";
        Put(e);
    }
    if (Buffer.size() >= FlushSize)
        Flush();
}

// After a failed append nothing more is handed over, but the buffer is still emptied, so a long
// run does not pile up text in memory.
void tEventLog::Flush() {
    if (Ok && !Buffer.empty())
        Ok =
            Append(std::span(reinterpret_cast<const std::uint8_t *>(Buffer.data()), Buffer.size()));
    Appended += Buffer.size();
    Buffer.clear();
}

// Counting restarts at the end of the events as Finish recorded it. For OCEL the new Append must
// continue at that offset, so that further events replace the closing lists. Event and transaction
// numbers run on.
void tEventLog::Resume(tAppend append) {
    Append = std::move(append);
    Appended = Body;
    Ok = true;
}

bool tEventLog::Finish() {
    Flush();
    // Taken after the flush, so it covers every event, and before the closing lists, which it must
    // leave out.
    Body = Appended;
    if (Format == tEventFormat::Ocel) {
        Put("\n],\n\"objects\": [\n");
        bool first = true;
        // One flag serves all three loops, so the commas come out right even when a group is
        // empty.
        auto separate = [&] {
            Put(first ? "" : ",\n");
            first = false;
        };
        for (int i = 0; i < Doc.Count(); ++i) {
            const tBlock *b = Doc.At(i)->AsBlock();
            if (!b)
                continue;
            separate();
            // The id uses the list position, as PositionOf does for events. The attribute time is
            // the epoch, where OcelTime puts clock 0.
            Put("{\"id\": \"b" + std::to_string(i) +
                "\", \"type\": \"block\", \"attributes\": [{\"name\": \"name\", \"time\": "
                "\"1970-01-01T00:00:00Z\", \"value\": " +
                QuoteJson(ModelTextToUtf8(b->Name)) +
                "}, {\"name\": \"position\", \"time\": "
                "\"1970-01-01T00:00:00Z\", \"value\": " +
                std::to_string(i) +
                "}, {\"name\": \"kind\", \"time\": \"1970-01-01T00:00:00Z\", \"value\": \"" +
                NodeKindName(b->Node().Kind) + "\"}]}");
            if (Buffer.size() >= FlushSize)
                Flush();
        }
        for (int i = 0; i < Doc.Pool.Count(); ++i) {
            separate();
            Put("{\"id\": \"r" + std::to_string(i) +
                "\", \"type\": \"resource\", \"attributes\": [{\"name\": \"name\", \"time\": "
                "\"1970-01-01T00:00:00Z\", \"value\": " +
                QuoteJson(ModelTextToUtf8(Doc.Pool[i].Name)) +
                "}, {\"name\": \"tokens\", \"time\": \"1970-01-01T00:00:00Z\", "
                "\"value\": " +
                std::to_string(Doc.Pool[i].Total) + "}]}");
        }
        // Numbers are given without gaps, so counting to Made lists destroyed transactions too,
        // with no record kept of them.
        for (std::uint32_t n = 1; n <= Made; ++n) {
            separate();
            Put("{\"id\": \"t" + std::to_string(n) + "\", \"type\": \"transaction\"}");
            if (Buffer.size() >= FlushSize)
                Flush();
        }
        Put("\n]\n}\n");
    }
    Flush();
    // False when an append has failed since the start or the last Resume.
    return Ok;
}

} // namespace fv
