/*
 * Turns the way a run ended into a stored name and a program exit status, with tRunEnd as the step
 * between. An outcome and its limit flag are first folded into a tRunEnd, and both name and status
 * are read from that, so the two agree. A stored name goes the other way by a search through the
 * same names.
 */
#include "session/run_outcome.h"

namespace fv {

tRunEnd RunEndOf(tRunOutcome outcome, bool limitReached) {
    switch (outcome) {
    case tRunOutcome::Normal:
        return tRunEnd::Normal;
    case tRunOutcome::Reset:
        return tRunEnd::Reset;
    case tRunOutcome::Refused:
        return tRunEnd::Refused;
    case tRunOutcome::Paused:
        // The flag counts only here: Paused with limitReached gives Limit and so exit status 5,
        // while Normal with it stays Normal.
        return limitReached ? tRunEnd::Limit : tRunEnd::Paused;
    case tRunOutcome::Fatal:
        break;
    }
    return tRunEnd::Fatal;
}

namespace {

// RunEndByName finds only what is listed here, so a new tRunEnd value needs an entry as well as
// its cases in RunEndName and ExitStatus.
constexpr tRunEnd RunEnds[] = {tRunEnd::Normal, tRunEnd::Reset, tRunEnd::Refused,
                               tRunEnd::Paused, tRunEnd::Fatal, tRunEnd::Limit};

} // namespace

const char *RunEndName(tRunEnd end) {
    switch (end) {
    case tRunEnd::Normal:
        return "normal";
    case tRunEnd::Reset:
        return "reset";
    case tRunEnd::Refused:
        return "refused";
    case tRunEnd::Paused:
        return "paused";
    case tRunEnd::Fatal:
        return "fatal";
    case tRunEnd::Limit:
        return "limit";
    }
    return "";
}

bool RunEndByName(std::string_view name, tRunEnd &end) {
    for (tRunEnd e : RunEnds)
        if (name == RunEndName(e)) {
            end = e;
            return true;
        }
    return false;
}

int ExitStatus(tRunEnd end) {
    switch (end) {
    case tRunEnd::Normal:
        return ExitNormal;
    case tRunEnd::Reset:
        return ExitReset;
    case tRunEnd::Refused:
        return ExitRefused;
    case tRunEnd::Limit:
        return ExitLimit;
    case tRunEnd::Paused:
    case tRunEnd::Fatal:
        break;
    }
    return ExitFatal;
}

const char *OutcomeName(tRunOutcome outcome, bool limitReached) {
    return RunEndName(RunEndOf(outcome, limitReached));
}

int ExitStatus(tRunOutcome outcome, bool limitReached) {
    return ExitStatus(RunEndOf(outcome, limitReached));
}

int ExitStatusOfOutcome(std::string_view name) {
    tRunEnd end = tRunEnd::Normal;
    return RunEndByName(name, end) ? ExitStatus(end) : ExitNormal;
}

} // namespace fv
