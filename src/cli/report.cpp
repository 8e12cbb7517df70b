/*
 * Turns the state after a run into two forms: one JSON object for programs and a short plain-text
 * summary for people. Both take the screen and the context from the run control and add what the
 * header says about the model file, seed, outcome and messages. The JSON side streams through one
 * tJsonWriter passed down by reference, so the order of the calls is the order of the output, and
 * each Begin needs its End at the same level. The summary collects its text in a string instead,
 * formatting numbers through a small line buffer.
 */
#include "cli/report.h"

#include <cstdio>

#include "cli/json.h"
#include "model/document.h"
#include "model/histogram.h"
#include "model/text.h"
#include "results/names.h"

namespace fv::cli {

namespace {

// Adds one keyed object to whatever object the caller has open. The bins go out as bare counts in
// index order, so a reader works out a bin's range from bin_width: with a width of 2, bin 3 starts
// at 6.
void WriteHistogram(tJsonWriter &w, std::string_view key, const tHistogram &h) {
    w.Key(key);
    w.BeginObject(true);
    w.IntField("count", h.Count);
    w.RealField("sum", h.Sum.AsDouble());
    w.RealField("min", h.Min.AsDouble());
    w.RealField("max", h.Max.AsDouble());
    w.RealField("bin_width", h.BinWidth.AsDouble());
    w.Key("bins");
    w.BeginArray(true);
    for (std::int32_t n : h.Bins.Cells)
        w.Int(n);
    w.EndArray();
    w.EndObject();
}

void WriteBlock(tJsonWriter &w, int position, const tBlock &block) {
    const tNode &n = block.Node();
    w.BeginObject();
    w.IntField("position", position);
    w.StringField("kind", NodeKindName(n.Kind));
    // The element's name: the record's copy is refreshed only by the network
    // build.
    w.StringField("name", block.Name);
    w.IntField("completed", n.Completed);
    w.IntField("busy_ticks", n.BusyTicks);
    w.RealField("work_time", n.WorkTime.AsDouble());
    w.RealField("resource_wait_time", n.ResourceWaitTime.AsDouble());
    w.BoolField("waiting_for_resources", n.WaitingForResources);
    w.BoolField("resources_held", n.ResourcesHeld);
    w.IntField("input_queue", n.InputQueue.Count());
    w.IntField("output_queue", n.OutputQueue.Count());
    w.IntField("load_queue", n.LoadQueue.Count());
    w.IntField("work_stack", n.WorkStack.Count());
    // Readers must treat next_fire as optional, and likewise master_queue and parts below: the
    // keys are left out, not written as null, for nodes they do not apply to.
    if (n.IsStartLike())
        w.RealField("next_fire", n.NextFire.AsDouble());
    if (const tAssemblePoint *a = AsAssemble(&n)) {
        w.IntField("master_queue", a->MasterQueue.Count());
        w.Key("parts");
        w.BeginArray();
        for (const tPart &p : a->Parts) {
            w.BeginObject(true);
            w.StringField("name", p.Name);
            w.IntField("needed", p.Needed);
            w.IntField("on_hand", p.OnHand);
            w.EndObject();
        }
        w.EndArray();
    }
    w.Key("histograms");
    w.BeginObject();
    WriteHistogram(w, "ClockAtExit", n.ClockAtExit);
    WriteHistogram(w, "AgeAtArrival", n.AgeAtArrival);
    WriteHistogram(w, "AgeAtExit", n.AgeAtExit);
    WriteHistogram(w, "TimeInNode", n.TimeInNode);
    WriteHistogram(w, "TimeToExit", n.TimeToExit);
    w.EndObject();
    w.EndObject();
}

} // namespace

std::string RunReportJson(const tReportHeader &header, const tRunControl &control) {
    const tScreen &doc = control.Doc;
    const tRunContext &ctx = control.Ctx;
    tJsonWriter w;
    w.BeginObject();
    w.StringField("format", "flowvantage-run/1");
    w.Key("model");
    w.Utf8String(AsUtf8(header.Model));
    w.IntField("seed", header.Seed);
    w.StringField("outcome", header.Outcome);
    w.Key("messages");
    w.BeginArray();
    for (const std::string &m : header.Messages)
        w.String(m);
    w.EndArray();
    w.RealField("clock", ctx.Clock.AsDouble());
    w.RealField("clock_tick", doc.ClockTick.AsDouble());
    w.IntField("total_ticks", control.TotalTicks);
    w.IntField("ticks_executed", control.TicksExecuted);
    w.IntField("created_transactions", ctx.CreatedTransactions);
    w.IntField("live_transactions", ctx.LiveTransactions);
    w.Key("blocks");
    w.BeginArray();
    // The index also counts elements that are not blocks, so positions can have gaps: a block,
    // another element and a block give 0 and 2. Numbering the blocks alone would no longer agree
    // with doc.At.
    for (int i = 0; i < doc.Count(); ++i)
        if (const tBlock *b = doc.At(i)->AsBlock())
            WriteBlock(w, i, *b);
    w.EndArray();
    w.Key("pool");
    w.BeginArray();
    for (const tResource &r : doc.Pool.Items) {
        w.BeginObject(true);
        w.StringField("name", r.Name);
        w.IntField("total", r.Total);
        w.IntField("current", r.Current);
        w.IntField("in_use", r.InUse);
        w.BoolField("consumable", r.Consumable);
        w.EndObject();
    }
    w.EndArray();
    w.Key("usage");
    w.BeginArray();
    // Rows and cells carry no names, so their order is their meaning. A cell with 2 used and 5
    // available becomes the pair 2, 5.
    for (const auto &row : doc.PoolUse.Rows) {
        w.BeginArray(true);
        for (const tUseCell &cell : row) {
            w.BeginArray();
            w.Int(cell.Used);
            w.Int(cell.Available);
            w.EndArray();
        }
        w.EndArray();
    }
    w.EndArray();
    w.EndObject();
    return w.Text();
}

std::string RunSummaryText(const tReportHeader &header, const tRunControl &control) {
    const tScreen &doc = control.Doc;
    std::string out;
    // Shared by all the snprintf calls below; each result must be appended to out before the next
    // call overwrites it.
    char line[256];
    static const char *const outcomes[][2] = {
        {"normal", "Normal completion"}, {"reset", "Program reset"}, {"refused", "Run refused"}};
    // An outcome word with no entry in the table is printed as it stands.
    std::string outcome = header.Outcome;
    for (const auto &o : outcomes)
        if (header.Outcome == o[0])
            outcome = o[1];
    out += AsUtf8(header.Model) + ": " + outcome + "\n";
    // The first line already says how the run ended, so these two sentences would only repeat it.
    // Other messages follow, indented by two blanks.
    for (const std::string &m : header.Messages)
        if (m != "Normal completion" && m != "Program reset")
            out += "  " + ModelTextToUtf8(m) + "\n";
    // The strings from RealJson live until the end of the whole statement, so their c_str pointers
    // stay valid during the call. The casts make the integer arguments match %lld and %lu whatever
    // the width of the fields.
    std::snprintf(
        line, sizeof line, "Clock %s, clock tick %s, %lld ticks executed, seed %lu\n",
        RealJson(control.Ctx.Clock.AsDouble()).c_str(), RealJson(doc.ClockTick.AsDouble()).c_str(),
        static_cast<long long>(control.TicksExecuted), static_cast<unsigned long>(header.Seed));
    out += line;
    std::snprintf(line, sizeof line, "Transactions created %lu, live %ld\n",
                  static_cast<unsigned long>(control.Ctx.CreatedTransactions),
                  static_cast<long>(control.Ctx.LiveTransactions));
    out += line;
    // Blocks as the Table window lists them: left to right on the graph.
    const std::vector<tBlock *> blocks = FillNodeList(doc);
    if (!blocks.empty()) {
        std::snprintf(line, sizeof line, "\n%-9s %-20s %10s %18s\n", "Kind", "Name", "Completed",
                      "Mean time in node");
        out += line;
    }
    for (const tBlock *b : blocks) {
        const tNode &n = b->Node();
        const std::string name = ModelTextToUtf8(b->Name);
        // Pad by characters, not bytes, so names with accents keep the columns.
        std::size_t chars = 0;
        // UTF-8 continuation bytes have the bit form 10xxxxxx, so counting the other bytes counts
        // the characters. "Café" has 5 bytes but 4 characters and therefore gets 16 blanks.
        for (unsigned char c : name)
            chars += (c & 0xC0) != 0x80 ? 1 : 0;
        // The padding is a string of its own because %-20s would count bytes. Testing for 20 first
        // keeps the unsigned subtraction from wrapping; longer names get no padding and push the
        // later columns right.
        std::snprintf(line, sizeof line, "%-9s %s%s %10ld %18.3f\n", NodeKindName(n.Kind),
                      name.c_str(), std::string(chars < 20 ? 20 - chars : 0, ' ').c_str(),
                      static_cast<long>(n.Completed), static_cast<double>(n.TimeInNode.MeanOf()));
        out += line;
    }
    return out;
}

} // namespace fv::cli
