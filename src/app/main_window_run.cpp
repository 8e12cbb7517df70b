// The main window's run toggles (No variance, Animate, Hide pictures, ...) and Simulation commands.
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include <QAction>

#include "app/gui_run.h"
#include "app/run_params_dialog.h"
#include "editor/graph_window.h"
#include "session/session.h"
#include "views/result_windows.h"

namespace fv {

// ---- Toggles

namespace {

void SetChecked(QAction *a, bool on) {
    // Blocks the action's signals while the mark is set, so showing a state does not trigger the
    // command again. The action must exist: Action gives null for an unknown name.
    const QSignalBlocker block(a);
    a->setChecked(on);
}

} // namespace

bool TOstrMain::NoVariance() const {
    return Control->NoVariance();
}

void TOstrMain::SetNoVariance(bool on) {
    Session->SetNoVariance(on);
    // The menu item and the speed button are separate actions, so both are set to keep them in
    // step.
    SetChecked(Action("NoVariance1"), on);
    SetChecked(Action("LockVariance"), on);
}

bool TOstrMain::Animate() const {
    return Control->Animate();
}

void TOstrMain::SetAnimate(bool on) {
    Session->SetAnimate(on);
    SetChecked(Action("Animate1"), on);
    SetChecked(Action("SpeedAnimate"), on);
}

bool TOstrMain::HidePictures() const {
    return Document->HidePictures;
}

void TOstrMain::SetHidePictures(bool on) {
    SetChecked(Action("HidePictures"), on);
    SetChecked(Action("SpeedHidePictures"), on);
    Draw->SetHidePictures(on);
}

bool TOstrMain::PresentationGraphics() const {
    return PresentationOn;
}

void TOstrMain::SetPresentationGraphics(bool on) {
    PresentationOn = on;
    SetChecked(Action("PresentationGraphics1"), on);
    CopyDisabled = on ? std::set<tWindowKind>{wkSummary, wkResourceUse, wkCharts}
                      : std::set<tWindowKind>{wkCharts};
    // CopyDisabled must be set by now, as UpdateCommands reads it to enable or disable SpeedCopy.
    UpdateCommands();
    SetChecked(Action("SpeedGeeWiz"), on);
    Results->SetPresentationGraphics(on);
}

bool TOstrMain::AutomaticEdit() const {
    return AutoEditOn;
}

void TOstrMain::SetAutomaticEdit(bool on) {
    AutoEditOn = on;
    SetChecked(Action("AutomaticEdit1"), on);
}

// ---- Simulation commands

void TOstrMain::RunClick() {
    // Drops a request left from earlier, so only one made during this run opens the control
    // dialog.
    ControlAfterRun = false;
    {
        // The inner block ends the command scope before the command states are updated and the
        // dialog can open.
        tRunCommandScope scope(*Environment);
        RecordedRun(false, [this] { Session->Run(); });
    }
    UpdateCommands();
    if (ControlAfterRun) {
        // Cleared before the modal dialog opens, so one request opens it once.
        ControlAfterRun = false;
        ControlClick();
    }
}

void TOstrMain::ContinueClick() {
    UpdateCommands();
    {
        tRunCommandScope scope(*Environment);
        // Passing true lets RecordedRun go on in the log of the paused run when it is still in the
        // chosen file; otherwise a new log starts.
        RecordedRun(true, [this] { Session->Continue(); });
    }
    UpdateCommands();
}

void TOstrMain::ResetClick() {
    Session->Reset();
    UpdateCommands();
}

void TOstrMain::ClearStatisticsClick() {
    Session->ClearStatistics();
}

void TOstrMain::ControlClick() {
    TRunParams dialog(*Signals, this);
    ShowModal(dialog);
    // The command states are read again because the dialog can change them while it is open.
    UpdateCommands();
}

} // namespace fv
