/*
 * Averages the state of a run over time blocks and builds the csv text from the means. Each
 * TickEnded first spreads the state taken at the tick before over the time since then, and only
 * then takes the new state. Finish gives the last state the length of one tick and closes the open
 * block. State, Sums and the rows share one order, so Take and Close must walk it alike.
 */
#include "cli/series.h"

#include <cmath>

#include "engine/context.h"
#include "model/time_units.h"
#include "session/view_csv.h"

namespace fv::cli {

namespace {

// The values of a state, in this order: per block input queue, output queue, jobs; then the
// transactions in the model and the busy blocks; then per resource the tokens in use.
constexpr int PerBlock = 3;
const char *const BlockSeries[PerBlock] = {"queue_length", "output_queue", "jobs_in_work"};

} // namespace

tSeriesLog::tSeriesLog(const tScreen &doc)
    : Doc(doc)
    , Length(doc.BlockLength > 0 ? doc.BlockLength : 0)
    , Unit(TimeUnitName(doc.TimeUnit)) {
    for (int i = 0; i < doc.Count(); ++i)
        if (const tBlock *b = doc.At(i)->AsBlock())
            Blocks.emplace_back(i, &b->Node());
    // Three values per block, two totals and one per resource: 4 blocks and 3 resources give 17.
    // The sizes are fixed here, so the document must keep its blocks and resources until Finish.
    const std::size_t n = Blocks.size() * PerBlock + 2 + static_cast<std::size_t>(doc.Pool.Count());
    State.assign(n, 0.0);
    Sums.assign(n, 0.0);
    Text = "time_block,start,end,series,position,name,value,time_unit\n";
}

void tSeriesLog::Take(const tRunContext &ctx) {
    std::size_t k = 0;
    double busy = 0;
    for (const auto &[position, node] : Blocks) {
        State[k++] = node->InputQueue.Count();
        State[k++] = node->OutputQueue.Count();
        State[k++] = node->WorkStack.Count();
        busy += node->WorkStack.Empty() ? 0 : 1;
    }
    State[k++] = ctx.LiveTransactions;
    State[k++] = busy;
    for (const tResource &r : Doc.Pool.Items)
        State[k++] = r.InUse;
}

// With Length 10, a state held from 8 to 23 adds weight 2 to block 0, 10 to block 1 and 3 to block
// 2; entering a block closes the one before it.
void tSeriesLog::Spread(long double from, long double to) {
    while (from < to) {
        const std::int64_t block =
            Length > 0 ? static_cast<std::int64_t>(std::floor(from / Length)) : 0;
        if (block != Current) {
            if (Current >= 0)
                Close(Current);
            Current = block;
        }
        long double end = Length > 0 ? static_cast<long double>(block + 1) * Length : to;
        // Should rounding put the block's end at or before from, the rest is taken in one piece,
        // so the loop still ends.
        if (end > to || end <= from)
            end = to;
        const long double weight = end - from;
        for (std::size_t i = 0; i < State.size(); ++i)
            Sums[i] += static_cast<double>(State[i] * weight);
        Covered += weight;
        from = end;
    }
}

// Divides by the time covered, not by the block length, so a block the run entered or left midway
// still gets the mean of its covered part.
void tSeriesLog::Close(std::int64_t block) {
    if (Covered <= 0)
        return;
    const std::string head =
        std::to_string(block) + ',' +
        CsvReal(Length > 0 ? static_cast<long double>(block) * Length : 0.0L) + ',' +
        CsvReal(Length > 0 ? static_cast<long double>(block + 1) * Length : Last + Tick) + ',';
    auto row = [&](const char *series, const std::string &position, const std::string &name,
                   double sum) {
        Text += head + series + ',' + position + ',' + name + ',' +
                CsvReal(static_cast<long double>(sum) / Covered) + ',' + Unit + '\n';
    };
    std::size_t k = 0;
    for (const auto &[position, node] : Blocks)
        for (const char *series : BlockSeries)
            row(series, std::to_string(position), CsvField(node->Name), Sums[k++]);
    row("work_in_progress", "", "", Sums[k++]);
    row("busy_blocks", "", "", Sums[k++]);
    for (const tResource &r : Doc.Pool.Items)
        row("resource_in_use", "", CsvField(r.Name), Sums[k++]);
    std::fill(Sums.begin(), Sums.end(), 0.0);
    Covered = 0;
}

void tSeriesLog::TickEnded(const tRunContext &ctx) {
    const long double clock = ctx.Clock;
    if (Started)
        Spread(Last, clock);
    Started = true;
    Last = clock;
    Tick = ctx.Tick();
    Take(ctx);
}

std::string tSeriesLog::Finish() {
    if (Started) {
        Spread(Last, Last + Tick);
        Close(Current);
        // A further Finish returns the same text and adds no rows.
        Started = false;
    }
    return Text;
}

} // namespace fv::cli
