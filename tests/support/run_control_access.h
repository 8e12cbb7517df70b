// Puts a run control into a state without running it, for tests of what the windows and
// dialogs allow in each state (a run in progress, a paused run, a finished one).
#pragma once

#include "engine/run_control.h"

namespace fv {

struct tRunControlTestAccess {
    static void SetRunning(tRunControl &control, bool on) { control.State.Running = on; }
    static void SetRunExists(tRunControl &control, bool on) { control.State.RunExists = on; }
    static void SetRunFinished(tRunControl &control, bool on) { control.State.RunFinished = on; }
};

} // namespace fv
