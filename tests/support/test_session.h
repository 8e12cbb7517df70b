// A session on a test's own document, with the program around it recorded: what the windows and
// dialogs under test receive in place of the main window's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/session_signals.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"
#include "session/session.h"

namespace fv::test {

// Counts and keeps what the windows asked of the program.
struct tTestProgram : tProgramRequests {
    // How often the session told the windows that the model changed.
    int Refreshes = 0;
    int CommandUpdates = 0;
    std::vector<std::string> Hints;
    bool AutoEdit = false;
    // Help is available when set.
    std::function<void(int)> Help;

    void UpdateCommands() override { ++CommandUpdates; }
    void SetHint(const std::string &text) override { Hints.push_back(text); }
    bool AutomaticEdit() const override { return AutoEdit; }
    bool HelpAvailable() const override { return static_cast<bool>(Help); }
    void ShowHelp(int context) override {
        if (Help)
            Help(context);
    }
};

// The document, the sink and a given run environment must outlive it.
struct tTestSession {
    tTestSession(tScreen &doc, MessageSink &sink) : tTestSession(doc, sink, Env) {}
    tTestSession(tScreen &doc, MessageSink &sink, tRunEnvironment &env)
        : Session(doc, sink, env), Signals(Session, Program) {
        QObject::connect(&Signals, &tSessionSignals::DocumentChanged, &Signals,
                         [this] { ++Program.Refreshes; });
    }

    tRunControl &Run() { return Session.Control(); }

    tRunEnvironment Env; // the default one
    tTestProgram Program;
    tSession Session;
    tSessionSignals Signals;
};

} // namespace fv::test
