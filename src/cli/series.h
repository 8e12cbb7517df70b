// The time series of a run: per time block of the model's time line (its block length; the
// whole run as one block when it has none) the time-weighted mean of each block's input queue,
// output queue and jobs in work, of the transactions in the model, of the busy blocks and of
// each resource's tokens in use, as long-form csv (time_block, start, end, series, position,
// name, value, time_unit). A state holds from the end of one executed tick to the end of the
// next, so ticks in which nothing happens weigh as they should.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/events.h"
#include "model/document.h"

namespace fv::cli {

class tSeriesLog : public tEventSink {
public:
    explicit tSeriesLog(const tScreen &doc);

    void Note(const tEvent &, const tRunContext &) override {}
    void TickEnded(const tRunContext &ctx) override;
    // The whole csv text, the last time block closed at the end of the last tick.
    std::string Finish();

private:
    void Take(const tRunContext &ctx);
    void Spread(long double from, long double to);
    void Close(std::int64_t block);

    const tScreen &Doc;
    long double Length = 0; // of a time block; 0: the whole run
    std::vector<std::pair<int, const tNode *>> Blocks;
    std::vector<double> State, Sums;
    long double Covered = 0;
    std::int64_t Current = -1;
    long double Last = 0, Tick = 0;
    bool Started = false;
    std::string Text;
    std::string Unit;
};

} // namespace fv::cli
