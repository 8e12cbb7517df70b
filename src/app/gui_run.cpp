#include "app/gui_run.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "model/messages.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "session/session.h"

namespace fv {

namespace {

bool IsHeldInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Whether the event goes to the modal box or popup now on top (a message shown by the run).
bool ForTopmostModal(QObject *target) {
    for (QWidget *top : {QApplication::activePopupWidget(), QApplication::activeModalWidget()}) {
        if (!top)
            continue;
        if (target->isWidgetType()) {
            QWidget *w = static_cast<QWidget *>(target);
            if (w == top || top->isAncestorOf(w))
                return true;
        } else if (target->isWindowType() && top->windowHandle() == target) {
            return true;
        }
    }
    return false;
}

} // namespace

tGuiRun::tGuiRun(tScreen &doc, MessageSink &sink, QObject *parent)
    : QObject(parent), Doc(doc), Sink(sink) {}

tGuiRun::~tGuiRun() {
    if (Active && qApp)
        qApp->removeEventFilter(this);
}

void tGuiRun::Begin() {
    Held.clear();
    ReleaseSeen = false;
    PauseAsked = false;
    PressHeld = false;
    TicksThisSlice = 0;
    TicksToNextLook = 0;
    LookEvery = 1;
    Slice.start();
    if (!Active && qApp)
        qApp->installEventFilter(this);
    Active = true;
}

void tGuiRun::End() {
    if (Active && qApp)
        qApp->removeEventFilter(this);
    Active = false;
    ReleaseSeen = false;
    PauseAsked = false;
    PressHeld = false;
    std::vector<tHeld> held = std::move(Held);
    Held.clear();
    for (tHeld &h : held)
        if (h.Target)
            QCoreApplication::postEvent(h.Target, h.Event.release());
}

bool tGuiRun::eventFilter(QObject *watched, QEvent *event) {
    if (!Active || !watched)
        return false;
    const QEvent::Type type = event->type();
    const bool held = IsHeldInput(type);
    // A move with a button down whose press is held would reach its window as a drag.
    const bool strayMove = type == QEvent::MouseMove && PressHeld;
    if ((!held && !strayMove) || ForTopmostModal(watched))
        return false;
    if (strayMove)
        return true;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        PressHeld = true;
    if (type == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        PressHeld = mouse->buttons() != Qt::NoButton;
        if (mouse->button() == Qt::LeftButton)
            ReleaseSeen = true;
    }
    Held.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
    return true;
}

bool tGuiRun::PauseRequested() {
    // Input reaches the run only when events are processed, so between two slices the answer
    // cannot change and the clock need not be read at every tick. Within a slice the stride
    // between two looks doubles, but never past an eighth of the ticks the slice has held, so a
    // slice ends at most an eighth late and the clock is read a few dozen times a slice.
    ++TicksThisSlice;
    if (--TicksToNextLook > 0)
        return ReleaseSeen || PauseAsked;
    if (!Slice.isValid() || Slice.elapsed() >= SliceMilliseconds) {
        // Windows repaint in the slice and show the blocks' counters.
        SettleRecords();
        QCoreApplication::processEvents(QEventLoop::AllEvents, SliceMilliseconds / 2 + 1);
        TicksThisSlice = 0;
        LookEvery = 1;
        Slice.start();
    } else {
        LookEvery = std::clamp(std::min(2 * LookEvery, TicksThisSlice / 8), 1, 4096);
    }
    TicksToNextLook = LookEvery;
    return ReleaseSeen || PauseAsked;
}

std::int64_t tGuiRun::SkipPauseChecks(std::int64_t wanted) {
    if (ReleaseSeen || PauseAsked)
        return 0;
    const std::int64_t skipped = std::clamp<std::int64_t>(TicksToNextLook - 1, 0, wanted);
    TicksToNextLook -= static_cast<int>(skipped);
    TicksThisSlice += static_cast<int>(skipped);
    return skipped;
}

void tGuiRun::Refresh(const tRunControl &control) {
    if (Hooks.Refresh)
        Hooks.Refresh(control);
}

void tGuiRun::RepaintWindows() {
    if (Hooks.RepaintWindows)
        Hooks.RepaintWindows();
}

void tGuiRun::CommandStatesChanged() {
    if (Hooks.CommandStatesChanged)
        Hooks.CommandStatesChanged();
}

void tGuiRun::FlashMoves(tRectList &moves) {
    if (Hooks.FlashMoves)
        Hooks.FlashMoves(moves);
    moves.Clear();
}

bool tGuiRun::SaveRecoveryCopies() {
    // Diagnosis copies only: the model keeps its own file name and saved date.
    if (!Session)
        return true;
    const tWriteFailure failure =
        WriteDiagnosisCopies(Session->Directories().Work(), Doc, Session->Preferences());
    if (failure.Result == tWriteResult::Written)
        return true;
    Sink.Show(WriteFailureText(failure.Result, failure.File, failure.Reason), "File Error",
              tIcon::Error);
    return false;
}

void tGuiRun::ShowControlParameters() {
    if (Hooks.ShowControlParameters)
        Hooks.ShowControlParameters();
}

void tGuiRun::SetProgressMax(std::int32_t max) {
    if (Hooks.SetProgressMax)
        Hooks.SetProgressMax(max);
}

void tGuiRun::SetProgress(std::int32_t position) {
    if (Hooks.SetProgress)
        Hooks.SetProgress(position);
}

void tGuiRun::EndProgram() {
    if (Hooks.EndProgram)
        Hooks.EndProgram();
}

} // namespace fv
