/*
 * Cuts a sweep's runs into tasks and works through runs on several threads. The arithmetic treats
 * the runs as one sequence counted from 0, scenario by scenario, so a task number alone fixes its
 * pairs. Threads take the next index from a shared counter, and a lock in the replication runner
 * hands results over one at a time.
 */
#include "session/experiment_chunks.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace fv {

tChunking::tChunking(int scenarios, int limit, std::int64_t chunk)
    : Scenarios(std::max(0, scenarios)), Limit(std::max(0, limit)), Size(chunk) {
    if (chunk < 1)
        throw tExperimentError("--chunk: " + std::to_string(chunk) +
                               " is not a count of 1 or more replications");
}

std::int64_t tChunking::DefaultChunk(int scenarios, int limit, std::int64_t tasks) {
    const std::int64_t runs = static_cast<std::int64_t>(std::max(0, scenarios)) * limit;
    // Rounds up: 3 scenarios of 500 replications make 1500 runs, and 1000 tasks give a chunk of 2,
    // hence 750 tasks.
    return std::max<std::int64_t>(1, (runs + tasks - 1) / std::max<std::int64_t>(1, tasks));
}

std::vector<std::pair<int, int>> tChunking::RunsOf(std::int64_t task) const {
    // With no runs Tasks() is 0, so each number is refused here and the divisions by Limit below
    // are never reached with 0.
    if (task < 1 || task > Tasks())
        throw tExperimentError("task " + std::to_string(task) + " is not in the plan (tasks 1 to " +
                               std::to_string(Tasks()) + ")");
    std::vector<std::pair<int, int>> runs;
    const std::int64_t first = (task - 1) * Size;
    const std::int64_t end = std::min(Runs(), first + Size);
    // With a limit of 10 and a chunk of 4, task 3 starts at index 8 and yields (0, 9), (0, 10),
    // (1, 1) and (1, 2).
    for (std::int64_t i = first; i < end; ++i)
        runs.emplace_back(static_cast<int>(i / Limit), static_cast<int>(i % Limit) + 1);
    return runs;
}

void ParallelFor(std::size_t count, int jobs, const std::function<void(std::size_t)> &body,
                 const std::atomic<bool> *cancel) {
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    // The first failure stops every worker and is raised again on this thread.
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (;;) {
            if (failed.load() || (cancel && cancel->load(std::memory_order_relaxed)))
                return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            try {
                body(i);
            } catch (...) {
                std::lock_guard<std::mutex> g(lock);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    const std::size_t helpers =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(1, jobs)), count);
    // Starts at 1 because the calling thread is the first worker.
    for (std::size_t t = 1; t < helpers; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error &) {
            break; // the threads made so far, and this one, do the work
        }
    }
    work();
    // The workers use this function's locals by reference, so they must end before it returns or
    // raises.
    for (std::thread &t : pool)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

void RunReplications(const tExperiment &experiment, const std::vector<std::pair<int, int>> &runs,
                     int jobs, const std::function<void(const tReplication &)> &done,
                     const std::atomic<bool> *cancel) {
    std::mutex lock;
    bool stopped = false; // once `done` has failed it is not called again
    ParallelFor(
        runs.size(), jobs,
        [&](std::size_t i) {
            const tReplication r = experiment.RunReplication(runs[i].first, runs[i].second, cancel);
            std::lock_guard<std::mutex> g(lock);
            if (stopped)
                return;
            // Set before the call and cleared after it, so an exception from `done` leaves it
            // true.
            stopped = true;
            done(r);
            stopped = false;
        },
        cancel);
}

} // namespace fv
