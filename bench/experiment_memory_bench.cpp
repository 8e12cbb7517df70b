// The memory an experiment takes as it grows: the peak resident set of a million replications
// stopped after one tick (a summary of every figure, and a failed run each to report), and of a
// plan of ten million tasks, each run in a child process of its own (a process's peak is for its
// whole life), also under an address-space cap of 1 GB, where both must still succeed.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "cli/runner.h"

namespace {

struct tChildResult {
    int Status = -1;
    long PeakKb = 0;
};

// Runs flowvantage-cli's main with args in a child process, output discarded.
tChildResult RunChild(const std::vector<std::string> &args, rlim_t addressSpace) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (addressSpace != RLIM_INFINITY) {
            const struct rlimit cap { addressSpace, addressSpace };
            ::setrlimit(RLIMIT_AS, &cap);
        }
        std::ostringstream err;
        struct tDiscard : std::streambuf {
            int_type overflow(int_type c) override { return c; }
            std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
        } discard;
        std::ostream out(&discard);
        const int status = fv::cli::CliMain(args, out, err);
        if (!err.str().empty() && status != 5)
            std::fprintf(stderr, "%s", err.str().substr(0, 400).c_str());
        std::fflush(nullptr);
        ::_exit(status);
    }
    tChildResult r;
    int status = 0;
    struct rusage use {};
    if (pid > 0 && ::wait4(pid, &status, 0, &use) == pid) {
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.PeakKb = use.ru_maxrss;
    }
    return r;
}

void Measure(benchmark::State &state, const std::vector<std::string> &args, int expected) {
    const rlim_t cap = state.range(0) != 0 ? rlim_t{1} << 30 : RLIM_INFINITY;
    tChildResult r;
    for (auto _ : state)
        r = RunChild(args, cap);
    if (r.Status != expected)
        state.SkipWithError(("exit status " + std::to_string(r.Status)).c_str());
    state.counters["peak_rss_mb"] = static_cast<double>(r.PeakKb) / 1024.0;
    state.counters["address_space_cap_gb"] = state.range(0) != 0 ? 1.0 : 0.0;
}

// Every run stops at --max-ticks: exit status 5.
void MillionReplications(benchmark::State &state) {
    Measure(state,
            {"experiment", fv::bench::Example("shop.FVG"), "--replications", "1000000",
             "--max-ticks", "1", "--jobs", "4"},
            5);
}

void PlanOfTenMillionTasks(benchmark::State &state) {
    const std::string dir = std::filesystem::temp_directory_path() /
                            ("flowvantage-plan-bench-" + std::to_string(::getpid()));
    Measure(state,
            {"experiment", "plan", fv::bench::Example("shop.FVG"), "--dir", dir, "--replications",
             "10000000"},
            0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace

BENCHMARK(MillionReplications)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(PlanOfTenMillionTasks)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
