// How a run ended, in the words and exit statuses the command line and the experiment give it:
// the names a report or a result file stores ("normal", "reset", "refused", "paused", "fatal",
// "limit" for a run that a limit paused) and the status a program exits with for each.
#pragma once

#include <string_view>

#include "engine/run_control.h"

namespace fv {

// Exit statuses of flowvantage-cli and of an experiment (the worst run decides).
inline constexpr int ExitNormal = 0;
inline constexpr int ExitFatal = 1; // an error outside the program's family ended the run
inline constexpr int ExitUsage = 2; // usage and file errors
inline constexpr int ExitReset = 3;
inline constexpr int ExitRefused = 4;
inline constexpr int ExitLimit = 5; // --max-ticks or --time-limit ended the run

// How one run ended as a report and an experiment's results store it: the run's outcome, with a
// run that a limit paused told apart ("limit").
enum class tRunEnd { Normal, Reset, Refused, Paused, Fatal, Limit };
tRunEnd RunEndOf(tRunOutcome outcome, bool limitReached = false);
const char *RunEndName(tRunEnd end);
// The end a stored name gives; false for a name not listed.
bool RunEndByName(std::string_view name, tRunEnd &end);
int ExitStatus(tRunEnd end);

const char *OutcomeName(tRunOutcome outcome, bool limitReached = false);
int ExitStatus(tRunOutcome outcome, bool limitReached = false);
// The exit status of an outcome by its stored name, as ExitStatus gives it; ExitNormal for a name
// not listed.
int ExitStatusOfOutcome(std::string_view name);

} // namespace fv
