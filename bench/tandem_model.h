// The tandem the benchmarks and the peer comparison run: Poisson arrivals (exponential intervals,
// mean 5) through K stations in a row, each serving one job at a time for a normal time (mean 4,
// standard deviation 1), then an end point; tick 0.2, 200,000 time units (1,000,000 ticks), the
// time line ignored. Without arrivals the start point never fires (an idle model).
#pragma once

#include <cstdio>
#include <memory>

#include "model/document.h"

namespace fv::bench {

// One time block of 1,000 units per cycle, 200 cycles.
inline void BuildTandem(tScreen &doc, int stations, bool arrivals) {
    doc.ComputeTick = false;
    doc.Randomize = false;
    doc.Seed = 314159;
    doc.ClockTick = 0.2L;
    doc.BlockLength = 1000;
    doc.BlocksPerCycle = 1;
    doc.CyclesToRun = 200;
    doc.RefreshInterval = 0;
    doc.IgnoreTimeLine = true;
    auto start = std::make_unique<tStartBlock>(40, 80, 1);
    start->Name = start->Node().Name = "Arrivals";
    start->Start().Distribution = distExponential;
    start->Start().Mean = 5.0f;
    start->Start().Variance = 1.0f; // any non-zero value: the interval is exponential
    // Without arrivals the first firing lies beyond the end of the run.
    start->Start().FirstFire = arrivals ? 0.0f : 1.0e9f;
    tElement *previous = start.get();
    doc.Insert(0, std::move(start));
    for (int i = 0; i < stations; ++i) {
        auto p = std::make_unique<tProcessBlock>(240 + 200 * i, 80, 1);
        char name[24];
        std::snprintf(name, sizeof name, "Station %d", i + 1);
        p->Name = p->Node().Name = name;
        p->Process().Distribution = distNormal;
        p->Process().Mean = 4.0f;
        p->Process().Variance = 1.0f; // the standard deviation of the normal draw
        p->Process().NoQueue = false;
        tElement *current = p.get();
        doc.Insert(0, std::move(p));
        doc.Append(std::make_unique<tConnector>(previous, current));
        previous = current;
    }
    auto end = std::make_unique<tStopBlock>(240 + 200 * stations, 80, 1);
    end->Name = end->Node().Name = "Done";
    tElement *last = end.get();
    doc.Insert(0, std::move(end));
    doc.Append(std::make_unique<tConnector>(previous, last));
}

} // namespace fv::bench
