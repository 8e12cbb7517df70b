// The run report: the state of a model at the end of a headless run, as one
// JSON object whose keys and their order are fixed (docs/run-report.md), so
// tests, benchmarks and other programs can read it. Also the readable summary
// printed without --json.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_control.h"
#include "model/node.h"

namespace fv::cli {

// What the runner knows beyond the run control: how the run was asked for and
// how it ended.
struct tReportHeader {
    std::string Model; // the model file name as given on the command line
    std::uint32_t Seed = 0;
    std::string Outcome; // "normal", "reset", "refused"
    std::vector<std::string> Messages;
};

// The report of the run's document and state.
std::string RunReportJson(const tReportHeader &header, const tRunControl &control);

// A short readable summary: the outcome, the clock and the tick rounded in the model's time unit,
// per block its kind, name, completed count and mean time in node, and per resource its kind,
// tokens and percent busy.
std::string RunSummaryText(const tReportHeader &header, const tRunControl &control);

} // namespace fv::cli
