// The GUI side of a run (tRunEnvironment). A run executes synchronously inside the Run or Continue
// command; between ticks it lets Qt process events in short time slices, so windows repaint and
// timers fire, but it keeps the user's input out of the program while the tick loop runs: an
// application event filter takes every mouse button, key and shortcut event out of the stream and
// remembers it. A left-button release among them is the pause request: the run pauses before its
// next tick. When the command ends, the remembered events are posted again in their order, so the
// click that paused the run is still delivered to its window afterwards, as it would be had it
// waited in the queue. Events bound for a modal box (a message shown during the run) pass
// untouched. Before each slice the blocks' counters are brought up to date, so what the windows
// paint in it is exact although blocks doze between slices.
//
// What a refresh, a repaint or a flash shows is the main window's business: it fills the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include "engine/run_control.h"

class QEvent;

namespace fv {

class tScreen;
class MessageSink;
class tSession;

class tGuiRun : public QObject, public tRunEnvironment {
    Q_OBJECT
public:
    tGuiRun(tScreen &doc, MessageSink &sink, QObject *parent = nullptr);
    ~tGuiRun() override;

    struct tHooks {
        std::function<void(const tRunControl &)> Refresh;
        std::function<void()> RepaintWindows;
        std::function<void()> CommandStatesChanged;
        std::function<void(tRectList &)> FlashMoves;
        std::function<void()> ShowControlParameters;
        std::function<void(std::int32_t)> SetProgressMax;
        std::function<void(std::int32_t)> SetProgress;
        std::function<void()> EndProgram;
    };
    tHooks Hooks;

    // The session whose diagnosis copies the run writes (its directories and preferences); the
    // main window sets it once the session exists.
    const tSession *Session = nullptr;

    // Wall time between two event slices, in milliseconds.
    int SliceMilliseconds = 20;

    // Around a run command: the filter holds input from Begin to End; End posts it again.
    void Begin();
    void End();
    bool Holding() const { return Active; }
    // Pause before the next tick, as a click would (the main window asks for it on close).
    void RequestPause() { PauseAsked = true; }
    // The events held so far (for tests).
    std::size_t HeldEvents() const { return Held.size(); }

    // tRunEnvironment
    bool PauseRequested() override;
    // The checks before the next look at the clock answer as the last look did.
    std::int64_t SkipPauseChecks(std::int64_t wanted) override;
    void Refresh(const tRunControl &control) override;
    void RepaintWindows() override;
    void CommandStatesChanged() override;
    void FlashMoves(tRectList &moves) override;
    bool SaveRecoveryCopies() override;
    void ShowControlParameters() override;
    void SetProgressMax(std::int32_t max) override;
    void SetProgress(std::int32_t position) override;
    void EndProgram() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct tHeld {
        QPointer<QObject> Target;
        std::unique_ptr<QEvent> Event;
    };

    tScreen &Doc;
    MessageSink &Sink;
    std::vector<tHeld> Held;
    QElapsedTimer Slice;
    int TicksThisSlice = 0;
    int TicksToNextLook = 0;
    int LookEvery = 1;
    bool Active = false;
    bool ReleaseSeen = false;
    bool PauseAsked = false;
    bool PressHeld = false;
};

// Begin and End of the input hold around one run command, on every way out.
class tRunCommandScope {
public:
    explicit tRunCommandScope(tGuiRun &run) : Run(run) { Run.Begin(); }
    ~tRunCommandScope() { Run.End(); }
    tRunCommandScope(const tRunCommandScope &) = delete;
    tRunCommandScope &operator=(const tRunCommandScope &) = delete;

private:
    tGuiRun &Run;
};

} // namespace fv
