// The main window's File commands: New, Open, Save, Save As, Exit and the close of the program.
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QMdiSubWindow>

#include "app/gui_run.h"
#include "app/new_project.h"
#include "editor/graph_window.h"
#include "session/session.h"

namespace fv {

// ---- File commands

void TOstrMain::ApplyDefaultWindowFonts() {
    Session->Settle([](tScreen &doc) { doc.SetNewModelFonts(); });
}

bool TOstrMain::CloseQuery() {
    if (!Document->Modified)
        return true;
    switch (
        Messages->Ask("Save current project?", "Warning", tIcon::Question, tButtons::YesNoCancel)) {
    case tAnswer::Cancel:
        return false;
    case tAnswer::Yes:
        // Proceeds even when the save falls through to a cancelled Save As.
        SaveClick();
        return true;
    default:
        return true;
    }
}

void TOstrMain::NewClick() {
    if (!CloseQuery())
        return;
    ForgetHints();
    SimProgress->SetPosition(0);
    Session->New();
    ApplyDefaultWindowFonts();
    Session->View().Zoom = 1.0f;
    Draw->SetPressWorld(0, 0);
    RefreshAll();
    // The new model's settings are where it starts: no step to undo, not modified.
    Session->Settle([this](tScreen &doc) {
        TNewProject dialog(*Signals, this);
        ShowModal(dialog);
        doc.Created = doc.Saved = DateNow();
    });
    UpdateCommands();
    RefreshAll();
}

void TOstrMain::OpenClick() {
    if (!CloseQuery())
        return;
    const std::string name = AskOpenFileName();
    if (name.empty())
        return;
    OpenModel(name);
}

bool TOstrMain::OpenModel(const std::string &fileName) {
    ForgetHints();
    ApplyDefaultWindowFonts();
    const tOpenOutcome outcome = Session->Open(fileName);
    if (!outcome.Ok()) {
        // The session has reported the failure; the windows show what the loader left, under
        // no file's name and unmodified, so that no Save can write it over the damaged file.
        SimProgress->SetPosition(0);
        RefreshAll();
        UpdateCommands();
        return false;
    }
    Session->Settle([](tScreen &d) { d.DefaultFont = d.GraphFont; });
    Draw->SetPressWorld(0, 0);
    RefreshAll();
    UpdateCommands();
    SimProgress->SetPosition(0);
    Draw->UpdateCaption();
    Draw->update();
    return true;
}

bool TOstrMain::SaveClick() {
    tScreen &doc = *Document;
    if (doc.FileName == NoName)
        return SaveAsClick();
    if (!Session->Save(doc.FileName))
        return false;
    UpdateCommands();
    RefreshAll();
    return true;
}

bool TOstrMain::SaveAsClick() {
    const std::string name = AskSaveFileName();
    if (name.empty())
        return false;
    if (!Session->SaveAs(name))
        return false;
    UpdateCommands();
    RefreshAll();
    return true;
}

void TOstrMain::ExitClick() {
    WriteSettings(Session->Preferences(), SettingsFileName(Session->Directories()));
    close();
}

void TOstrMain::closeEvent(QCloseEvent *event) {
    if (Control->Running()) {
        // The tick loop runs inside a command: it pauses first, and the user closes again.
        event->ignore();
        Environment->RequestPause();
        return;
    }
    if (CloseSequence) {
        if (CloseSequence())
            event->accept();
        else
            event->ignore();
        return;
    }
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    SaveWindowPlacements();
    // A settings file that cannot be written must not keep the user from leaving.
    if (!WriteSettings(Session->Preferences(), SettingsFileName(Session->Directories())))
        Messages->Show("Cannot write output file", "File Error", tIcon::Error);
    Session->Close();
    event->accept();
}

void TOstrMain::SaveWindowPlacements() {
    // Setting a window to its normal state activates it here, which changes no window order.
    const auto order = Session->Preferences().Program.WindowOrder;
    for (const tWindowKind kind : AllWindowKinds) {
        QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
        tWindowPlacement p;
        p.State = frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0;
        frame->showNormal();
        const QRect g = frame->geometry();
        p.Top = static_cast<std::int16_t>(g.top());
        p.Left = static_cast<std::int16_t>(g.left());
        p.Height = static_cast<std::int16_t>(g.height());
        p.Width = static_cast<std::int16_t>(g.width());
        SaveWindowPlacement(Session->Preferences(), kind, p);
    }
    Session->Preferences().Program.WindowOrder = order;
}

} // namespace fv
