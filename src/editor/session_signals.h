// The session as the Qt windows see it: its change notifications as signals, and the requests a
// window may make of the program around it. A window that changes the model calls the session's
// commands and repaints when DocumentChanged comes, as every other window does. Every window and
// dialog that works on the model receives one in its constructor; the main window owns it (one per
// session) and answers the requests. It observes the session from construction to destruction, so
// it must not outlive it.
#pragma once

#include <QObject>

#include <string>

#include "session/session.h"

class QWidget;

namespace fv {

// What a window may ask of the program beyond its session. The main window answers; without it
// (a window or dialog on its own, as in the tests) every request does nothing.
class tProgramRequests {
public:
    virtual ~tProgramRequests() = default;
    // The run flags or the selection changed: menu items and speed buttons follow.
    virtual void UpdateCommands() {}
    // The hint bar text.
    virtual void SetHint(const std::string &) {}
    // Whether "Automatic Edit" is checked (open Edit Node after a new box is created).
    virtual bool AutomaticEdit() const { return false; }
    // Whether help can be shown (the dialogs' Help buttons enable by it), and the help topic of a
    // context number.
    virtual bool HelpAvailable() const { return false; }
    virtual void ShowHelp(int) {}
};

class tSessionSignals : public QObject {
    Q_OBJECT

public:
    explicit tSessionSignals(tSession &session, QObject *parent = nullptr);
    // The program's requests go to program, which must outlive the adapter.
    tSessionSignals(tSession &session, tProgramRequests &program, QObject *parent = nullptr);
    ~tSessionSignals() override;

    tSession &Session() const { return Observed; }
    tScreen &Doc() const { return Observed.Doc(); }
    tRunControl &Control() const { return Observed.Control(); }
    MessageSink &Sink() const { return Observed.Sink(); }
    tProgramRequests &Program() const { return *Requests; }

signals:
    // New or Open replaced the document's contents.
    void DocumentReplaced();
    // Elements were added, removed, moved or edited.
    void DocumentChanged();
    // The run flags changed.
    void RunStateChanged();
    // The undo stack changed (the Undo and Redo texts, the modified flag).
    void HistoryChanged();

private:
    struct tRelay : tSessionObserver {
        tSessionSignals *Owner = nullptr;
        void DocumentReplaced() override { emit Owner->DocumentReplaced(); }
        void DocumentChanged() override { emit Owner->DocumentChanged(); }
        void RunStateChanged() override { emit Owner->RunStateChanged(); }
        void HistoryChanged() override { emit Owner->HistoryChanged(); }
    };

    tSession &Observed;
    tRelay Relay;
    tProgramRequests NoProgram;
    tProgramRequests *Requests = &NoProgram;
};

} // namespace fv
