// The warm-up aid: one figure followed through the run's time, time block by time block, averaged
// over the replications, with the moving average of Welch's method, so that a user can see where
// the start-up ends and choose a warm-up. The runs go from time 0 whatever the warm-up.
//
// What a block's value is depends on the figure: for a counter (completed, busy_ticks,
// work_time, resource_wait_time, HISTOGRAM_count) what it grew by in the block; for a mean
// (HISTOGRAM_mean) the mean of the block's samples (a block without one has no value); for the
// others (minimum, maximum, percentiles, percent_busy) the figure as it stands at the block's
// end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/experiment_runner.h"

namespace fv {

enum class tSeriesKind { Increment, BlockMean, Level };

struct tSeriesPoint {
    int Block = 0;       // from 1
    double Time = 0.0;   // the block's end
    std::int64_t N = 0;  // replications with a value in the block
    double Mean = 0.0;   // over them
    double Moving = 0.0; // Welch's moving average of the means (when HasMoving)
    bool HasMoving = false;
};

struct tScenarioSeries {
    tScenario Scenario;
    std::vector<tSeriesPoint> Points;
    std::vector<tFailedRun> Failed; // runs that did not end normally, left out
};

struct tSeries {
    int Figure = 0;
    tSeriesKind Kind = tSeriesKind::Level;
    int Window = 1;
    int Replications = 0;
    std::optional<double> WarmUp; // drawn as a mark, not applied
    std::vector<tScenarioSeries> Scenarios;
};

tSeriesKind SeriesKindOf(const tFigureLayout &layout, int figure);

// Welch's moving average with window w of the values y[0..m-1]: at i < w the mean of the 2i+1
// values centred on i, else of the 2w+1 values centred on i; defined for i < m - w. Values that
// are NaN (no sample) are left out of each mean.
std::vector<std::optional<double>> WelchMovingAverage(const std::vector<double> &y, int w);

// Every scenario's replications 1..Replications of the definition, on `jobs` threads; the window
// 0 chooses about a twentieth of the blocks.
tSeries RunSeries(const tExperiment &experiment, int figure, int window, int jobs);

std::string SeriesText(const tFigureLayout &layout, const tSeries &s);
// series.csv: scenario, settings, block, time, n, mean, moving_average.
std::string SeriesCsv(const tSeries &s);
std::string SeriesSvg(const tFigureLayout &layout, const tSeries &s);

} // namespace fv
