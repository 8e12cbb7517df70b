// An example model opened and run headless for the result window tests: the document, its run
// control with a run environment that pauses the run at a chosen tick, the options and the
// appearance scheme the windows read, and the block of a name.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <QtTest>

#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/document.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "model/text.h"
#include "views/result_options.h"

namespace fv::test {

// Pauses before the tick PauseAt (a click waiting), once.
class tPausingRun : public tRunEnvironment {
public:
    const tRunControl *Control = nullptr;
    std::int32_t PauseAt = -1;
    int Refreshes = 0;
    bool PauseRequested() override {
        if (Control && PauseAt >= 0 && Control->CurrentTick() >= PauseAt) {
            PauseAt = -1;
            return true;
        }
        return false;
    }
    void Refresh(const tRunControl &) override { ++Refreshes; }
};

struct tExampleRun {
    tScreen Doc;
    tRecordingSink Sink;
    tPausingRun Env;
    tRunControl Run{Doc, Sink, Env};
    tResultOptions Options;
    tAppearance Scheme = BuiltInAppearance();

    tExampleRun() { Env.Control = &Run; }

    static std::string Example(const char *name) {
        const char *dir = std::getenv("FV_EXAMPLES");
        return std::string(dir ? dir : "examples") + "/" + name;
    }
    // Opens the example as the program does (load, network build).
    bool Open(const char *name) {
        const tLoadOutcome outcome = LoadModel(Doc, Example(name), Sink);
        if (!outcome.Ok())
            return false;
        Doc.Selected = -1;
        Run.NetworkBuild();
        Doc.Modified = false;
        return true;
    }
    // A fresh run with seed 1 to its end, or paused before tick pauseAt.
    tRunOutcome RunIt(std::int32_t pauseAt = -1) {
        Doc.Randomize = false;
        Doc.Seed = 1;
        Env.PauseAt = pauseAt;
        return Run.Run();
    }
    tRunOutcome ContinueTo(std::int32_t pauseAt) {
        Env.PauseAt = pauseAt;
        return Run.Continue();
    }
    tBlock *Block(const char *name) const {
        for (int i = 0; i < Doc.Count(); ++i)
            if (auto *b = dynamic_cast<tBlock *>(Doc.At(i)); b && SameText(b->Name, name))
                return b;
        return nullptr;
    }
};

} // namespace fv::test
