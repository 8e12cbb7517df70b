#include "session/run_outcome.h"

namespace fv {

const char *OutcomeName(tRunOutcome outcome, bool limitReached) {
    if (outcome == tRunOutcome::Paused && limitReached)
        return "limit";
    switch (outcome) {
    case tRunOutcome::Normal:
        return "normal";
    case tRunOutcome::Reset:
        return "reset";
    case tRunOutcome::Refused:
        return "refused";
    case tRunOutcome::Paused:
        return "paused";
    case tRunOutcome::Fatal:
        return "fatal";
    }
    return "";
}

int ExitStatus(tRunOutcome outcome, bool limitReached) {
    if (outcome == tRunOutcome::Paused && limitReached)
        return ExitLimit;
    switch (outcome) {
    case tRunOutcome::Normal:
        return ExitNormal;
    case tRunOutcome::Reset:
        return ExitReset;
    case tRunOutcome::Refused:
        return ExitRefused;
    case tRunOutcome::Paused:
    case tRunOutcome::Fatal:
        break;
    }
    return ExitFatal;
}

int ExitStatusOfOutcome(std::string_view name) {
    if (name == OutcomeName(tRunOutcome::Paused, true))
        return ExitStatus(tRunOutcome::Paused, true);
    for (tRunOutcome o : {tRunOutcome::Normal, tRunOutcome::Reset, tRunOutcome::Refused,
                          tRunOutcome::Paused, tRunOutcome::Fatal})
        if (name == OutcomeName(o))
            return ExitStatus(o);
    return ExitNormal;
}

} // namespace fv
