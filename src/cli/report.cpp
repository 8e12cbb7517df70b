/*
 * Turns a finished tRunControl and its header into text, once as JSON for programs and once as a
 * summary for people. Both functions take the model's settings, blocks and pool from control.Doc
 * and the clock and transaction counts from control.Ctx, and change neither. The JSON is written
 * straight through a tJsonWriter, so the order of the calls is the order of the keys. The summary
 * is built up as one string, with small helpers for grouping, rounding and padding.
 */
#include "cli/report.h"

#include <cstdio>
#include <optional>

#include "cli/json.h"
#include "cli/run_csv.h"
#include "cli/runner.h"
#include "engine/resource_use.h"
#include "model/document.h"
#include "model/histogram.h"
#include "model/text.h"
#include "model/time_units.h"
#include "results/names.h"
#include "session/experiment_figures.h"

namespace fv::cli {

namespace {

// A real, or null for none (a figure without a sample).
void OptionalReal(tJsonWriter &w, std::string_view key, std::optional<double> v) {
    // The key is written even when there is no figure, so a reader finds the same keys whether or
    // not there were samples.
    w.Key(key);
    if (v)
        w.Real(*v);
    else
        w.Null();
}

// The histogram's sums and bins, and its figures under the names blocks.csv gives them.
void WriteHistogram(tJsonWriter &w, std::string_view key, const tHistogram &h) {
    w.Key(key);
    w.BeginObject(true);
    w.IntField("count", h.Count);
    w.RealField("sum", h.Sum.AsDouble());
    // Entry 0 of the names is left out. The same index goes to the names and to
    // SampledHistogramFigure, so both must keep the same order; index 1 is the figure
    // RunSummaryText prints as the mean.
    for (int f = 1; f < static_cast<int>(HistogramFigureNames.size()); ++f)
        OptionalReal(w, HistogramFigureNames[static_cast<std::size_t>(f)],
                     SampledHistogramFigure(h, f));
    w.RealField("bin_width", h.BinWidth.AsDouble());
    w.Key("bins");
    w.BeginArray(true);
    for (std::int32_t n : h.Bins.Cells)
        w.Int(n);
    w.EndArray();
    w.EndObject();
}

// Writes the fields common to every block first, then those of some kinds only: "next_fire" for
// start-like nodes, "master_queue" and "parts" for assembly points. For other blocks these keys
// are absent, not null.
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
    // The member pointer in each table row picks the histogram out of the node, so a row added to
    // BlockHistograms appears in the report without a change here.
    for (const tNamedHistogram &h : BlockHistograms)
        WriteHistogram(w, h.Prefix, n.*h.Member);
    w.EndObject();
    w.EndObject();
}

} // namespace

// Every Begin call is paired with an End at the same depth, and the text is taken only after the
// outermost object is closed. Keep both when adding a section.
std::string RunReportJson(const tReportHeader &header, const tRunControl &control) {
    const tScreen &doc = control.Doc;
    const tRunContext &ctx = control.Ctx;
    tJsonWriter w;
    w.BeginObject();
    w.StringField("format", "flowvantage-run/2");
    w.StringField("program_version", VersionText());
    w.Key("model");
    // The file name comes from the command line and is written with Utf8String, while names stored
    // in the model go through StringField.
    w.Utf8String(AsUtf8(header.Model));
    w.IntField("seed", header.Seed);
    w.StringField("outcome", header.Outcome);
    w.Key("messages");
    w.BeginArray();
    for (const std::string &m : header.Messages)
        w.String(m);
    w.EndArray();
    w.StringField("time_unit", TimeUnitName(doc.TimeUnit));
    w.RealField("clock", ctx.Clock.AsDouble());
    w.RealField("clock_tick", doc.ClockTick.AsDouble());
    w.IntField("total_ticks", control.TotalTicks());
    w.IntField("ticks_executed", control.TicksExecuted());
    w.IntField("created_transactions", ctx.CreatedTransactions);
    w.IntField("live_transactions", ctx.LiveTransactions);
    w.Key("blocks");
    w.BeginArray();
    // The position handed on is the index in the document, not a count of blocks. Elements that
    // are not blocks are skipped but keep their number: blocks at 0 and 2 are reported as 0 and 2.
    for (int i = 0; i < doc.Count(); ++i)
        if (const tBlock *b = doc.At(i)->AsBlock())
            WriteBlock(w, i, *b);
    w.EndArray();
    w.Key("pool");
    w.BeginArray();
    for (int i = 0; i < doc.Pool.Count(); ++i) {
        const tResource &r = doc.Pool[i];
        w.BeginObject(true);
        w.StringField("name", r.Name);
        w.IntField("total", r.Total);
        w.IntField("current", r.Current);
        w.IntField("in_use", r.InUse);
        w.BoolField("consumable", r.Consumable);
        w.StringField("kind", ResourceKindName(r.Consumable));
        // The same index is used for the pool and for its usage record, so the two must list
        // resources in the same order.
        OptionalReal(w, "percent_busy", CycleBusyPercent(doc.PoolUse, i));
        w.EndObject();
    }
    w.EndArray();
    w.Key("usage");
    w.BeginArray();
    // Each cell becomes a pair, used before available, as in [2, 5]. Rows and cells carry no
    // names, so a reader has to match them by position.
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

namespace {

// A whole number with a comma between groups of three digits ("7,200").
std::string Grouped(long long v) {
    const std::string digits = std::to_string(v < 0 ? -v : v);
    std::string text = v < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits still to come, this one included, are a
        // multiple of three: for 7200 that is at i = 1, with three left. The test i > 0 keeps a
        // number like 720 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

// A real with the decimals a person reads ("720.00").
std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The text padded with blanks to width characters (UTF-8 counted by characters), on the right
// (left-aligned) or on the left.
std::string Padded(const std::string &text, std::size_t width, bool left = true) {
    std::size_t chars = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte letter such
    // as "é" counts as one character.
    for (unsigned char c : text)
        chars += (c & 0xC0) != 0x80 ? 1 : 0;
    // Comparing first keeps the unsigned subtraction from wrapping around. A text longer than
    // width is kept whole and pushes the rest of its line to the right.
    const std::string blanks(chars < width ? width - chars : 0, ' ');
    return left ? text + blanks : blanks + text;
}

} // namespace

std::string RunSummaryText(const tReportHeader &header, const tRunControl &control) {
    const tScreen &doc = control.Doc;
    const std::string unit = TimeUnitName(doc.TimeUnit);
    std::string out;
    static const char *const outcomes[][2] = {
        {"normal", "Normal completion"}, {"reset", "Program reset"}, {"refused", "Run refused"}};
    // An outcome not listed in the table is printed as the word it came with.
    std::string outcome = header.Outcome;
    for (const auto &o : outcomes)
        if (header.Outcome == o[0])
            outcome = o[1];
    out += AsUtf8(header.Model) + ": " + outcome + "\n";
    // These two texts are what the first line already says for a normal or reset run, so they are
    // dropped here; other messages follow, indented.
    for (const std::string &m : header.Messages)
        if (m != "Normal completion" && m != "Program reset")
            out += "  " + ModelTextToUtf8(m) + "\n";
    // Rounded for a person; the run report holds the exact values.
    std::string ticks = Grouped(control.TicksExecuted());
    if (header.Outcome != "normal" && control.TicksExecuted() != control.TotalTicks())
        ticks += " of " + Grouped(control.TotalTicks() + 1);
    out += "Clock " + Fixed(control.Ctx.Clock.AsDouble(), 2) + " " + unit + ", tick " +
           Fixed(doc.ClockTick.AsDouble(), 2) + " " + unit + ", " + ticks + " ticks, seed " +
           std::to_string(header.Seed) + "\n";
    out += "Transactions created " + Grouped(control.Ctx.CreatedTransactions) + ", live " +
           Grouped(control.Ctx.LiveTransactions) + "\n";
    // Blocks as the Table window lists them: left to right on the graph.
    const std::vector<tBlock *> blocks = FillNodeList(doc);
    if (!blocks.empty()) {
        // The headings and the rows below must use the same widths: 9, 20, 10 and 28 with a blank
        // between them give lines of 70 characters. Numbers are padded on the left so that their
        // digits line up.
        out += "\n" + Padded("Kind", 9) + " " + Padded("Name", 20) + " " +
               Padded("Completed", 10, false) + " " +
               Padded("Mean time in node (" + unit + ")", 28, false) + "\n";
        for (const tBlock *b : blocks) {
            const tNode &n = b->Node();
            const std::optional<double> mean = SampledHistogramFigure(n.TimeInNode, 1);
            out += Padded(NodeKindName(n.Kind), 9) + " " + Padded(ModelTextToUtf8(b->Name), 20) +
                   " " + Padded(Grouped(n.Completed), 10, false) + " " +
                   Padded(mean ? Fixed(*mean, 3) : "-", 28, false) + "\n";
        }
    }
    // A model without resources gets no resource table at all, not an empty one.
    if (doc.Pool.Count() > 0) {
        out += "\n" + Padded("Resource", 20) + " " + Padded("Kind", 10) + " " +
               Padded("Tokens", 10, false) + " " + Padded("Percent busy", 12, false) + "\n";
        for (int i = 0; i < doc.Pool.Count(); ++i) {
            const tResource &r = doc.Pool[i];
            const std::optional<double> busy = CycleBusyPercent(doc.PoolUse, i);
            // A missing busy figure prints as "-", which keeps it apart from a resource that was
            // 0.0 percent busy.
            out += Padded(ModelTextToUtf8(r.Name), 20) + " " +
                   Padded(ResourceKindName(r.Consumable), 10) + " " +
                   Padded(Grouped(r.Total), 10, false) + " " +
                   Padded(busy ? Fixed(*busy, 1) : "-", 12, false) + "\n";
        }
    }
    return out;
}

} // namespace fv::cli
