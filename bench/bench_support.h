// What the benchmarks share: a message sink that answers Yes and shows nothing, the example models'
// place, and a model run headless and timed.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"

namespace fv::bench {

class tQuietSink : public MessageSink {
public:
    void Show(std::string_view, std::string_view, tIcon) override {}
    tAnswer Ask(std::string_view, std::string_view, tIcon, tButtons) override {
        return tAnswer::Yes;
    }
    void Beep() override {}
};

inline std::string Example(const char *name) {
    return std::string(FV_SOURCE_DIR) + "/examples/" + name;
}

// A document with its run control and no front end.
struct tHeadlessModel {
    tScreen Doc;
    tQuietSink Sink;
    tBatchEnvironment Env;
    tRunControl Control{Doc, Sink, Env};
};

// One run of the model, its wall-clock time added to seconds; false, with the benchmark marked
// failed, when the run did not complete.
inline bool TimedRun(benchmark::State &state, tRunControl &control, double &seconds) {
    const auto begin = std::chrono::steady_clock::now();
    const tRunOutcome outcome = control.Run();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (outcome != tRunOutcome::Normal) {
        state.SkipWithError("the run did not complete");
        return false;
    }
    return true;
}

} // namespace fv::bench
