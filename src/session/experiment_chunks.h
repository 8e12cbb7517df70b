// A plan's tasks in chunks: the plan's runs (every scenario's replications 1..limit, scenario by
// scenario) cut into consecutive ranges of a chunk's size, one range per task, so that a cluster
// job array stays within its size limit and a task's start-up cost is paid once per range.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "session/experiment_runner.h"

namespace fv {

// A plan holds at most about this many tasks unless the chunk is given.
constexpr std::int64_t DefaultTaskCount = 1000;

class tChunking {
public:
    // Raises tExperimentError for a chunk below 1.
    tChunking(int scenarios, int limit, std::int64_t chunk);
    // The smallest chunk that keeps the plan within `tasks` tasks.
    static std::int64_t DefaultChunk(int scenarios, int limit,
                                     std::int64_t tasks = DefaultTaskCount);

    std::int64_t Chunk() const { return Size; }
    std::int64_t Tasks() const { return (Runs() + Size - 1) / Size; }
    std::int64_t Runs() const { return static_cast<std::int64_t>(Scenarios) * Limit; }
    // The runs of task k (from 1) as (scenario, replication); raises tExperimentError naming the
    // range when there is no such task.
    std::vector<std::pair<int, int>> RunsOf(std::int64_t task) const;

private:
    int Scenarios;
    int Limit;
    std::int64_t Size;
};

// body(0) .. body(count - 1) on up to `jobs` threads (the calling thread among them, so that the
// work is done when no thread can be made). The first exception stops the others after their
// current item and is raised again here.
void ParallelFor(std::size_t count, int jobs, const std::function<void(std::size_t)> &body,
                 const std::atomic<bool> *cancel = nullptr);

// Runs the given replications on up to `jobs` worker threads (the calling thread among them, so
// that at least one runs when no thread can be made). `done` is called once per replication as
// it ends, one call at a time, in any order; when it raises, the workers stop after their runs
// and the exception is raised again here.
void RunReplications(const tExperiment &experiment, const std::vector<std::pair<int, int>> &runs,
                     int jobs, const std::function<void(const tReplication &)> &done,
                     const std::atomic<bool> *cancel = nullptr);

} // namespace fv
