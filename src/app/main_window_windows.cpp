// The main window's child windows (showing, tiling, the refresh of a run, the hint bar), its
// command states and the Graph menu's view commands.
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QTimer>

#include "app/window_layout.h"
#include "editor/graph_window.h"
#include "editor/mnemonics.h"
#include "session/session.h"
#include "views/result_windows.h"
#include "views/table_window.h"
#include "views/timeline_window.h"

namespace fv {

// ---- Windows

// No placements saved: the Graph window large and in front, every other one readable.
void TOstrMain::LayOutFirstStart() {
    Arrangement->ArrangeAsAtStart();
    SelectWindow(wkGraph);
}

QMdiSubWindow *TOstrMain::SubWindow(tWindowKind kind) const {
    return kind < WindowKinds ? Frames[static_cast<std::size_t>(kind)] : nullptr;
}

QWidget *TOstrMain::ChildWindow(tWindowKind kind) const {
    return kind < WindowKinds ? Children[static_cast<std::size_t>(kind)] : nullptr;
}

void TOstrMain::SelectWindow(tWindowKind kind) {
    QMdiSubWindow *frame = SubWindow(kind);
    if (!frame)
        return;
    frame->show();
    frame->showNormal();
    // A window shrunk too small to read gets its first-start place back.
    if (frame->width() < 240 || frame->height() < 140)
        frame->setGeometry(
            FirstStartLayout(Mdi->viewport()->size())[static_cast<std::size_t>(kind)]);
    frame->raise();
    Mdi->setActiveSubWindow(frame);
}

void TOstrMain::SubWindowActivated(QMdiSubWindow *window) {
    // Only a change between child windows counts; the frame losing and regaining the focus (a
    // dialog, another program) does not.
    const auto at = std::find(Frames.begin(), Frames.end(), window);
    if (!window || at == Frames.end())
        return;
    const auto kind = static_cast<tWindowKind>(at - Frames.begin());
    if (kind == ActiveWindowKind && Session->Preferences().Program.WindowOrder[0] == kind)
        return;
    ActiveWindowKind = kind;
    WindowActivated(Session->Preferences(), kind);
    if (kind == wkTimeLine)
        Script->Activated();
    if (kind == wkTable) {
        Results->Table->Activated();
        Draw->update();
    }
    UpdateCommands();
}

void TOstrMain::TileHorizontal() {
    Tile(true);
}

void TOstrMain::TileVertical() {
    Tile(false);
}

// The shown child windows tiled: wide windows stacked, or tall ones side by side (TileLayout).
void TOstrMain::Tile(bool strips) {
    std::vector<QMdiSubWindow *> shown;
    for (QMdiSubWindow *w : Mdi->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            shown.push_back(w);
    if (shown.empty())
        return;
    const std::vector<QRect> places =
        TileLayout(Mdi->viewport()->size(), static_cast<int>(shown.size()), strips);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i]->showNormal();
        shown[i]->setGeometry(places[i]);
    }
}

// The frame's own cascade shrinks every window to its smallest size; here each keeps the area
// less the offsets, and the most recently used window ends in front.
void TOstrMain::Cascade() {
    std::vector<QMdiSubWindow *> shown;
    const auto order = Session->Preferences().Program.WindowOrder;
    for (int i = WindowKinds - 1; i >= 0; --i) {
        QMdiSubWindow *frame = Frames[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
        if (frame->isVisible() && !frame->isMinimized())
            shown.push_back(frame);
    }
    if (shown.empty())
        return;
    const QRect area = Mdi->viewport()->rect();
    const int step = std::max(20, shown.front()->height() - shown.front()->widget()->height());
    const int n = static_cast<int>(shown.size());
    const int width = std::max(area.width() - (n - 1) * step, area.width() / 2);
    const int height = std::max(area.height() - (n - 1) * step, area.height() / 2);
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *frame = shown[static_cast<std::size_t>(i)];
        frame->showNormal();
        frame->setGeometry(i * step, i * step, width, height);
        frame->raise();
    }
    Mdi->setActiveSubWindow(shown.back());
}

void TOstrMain::ShowRefresh() {
    if (RefreshPending)
        return;
    RefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        RefreshPending = false;
        ShowRefreshNow();
    });
}

void TOstrMain::ShowRefreshNow() {
    // A run that goes on is no longer paused; the caption says so before the run's end is told.
    ShowPauseState();
    Script->RunRefresh();
    Draw->InvalidateBlocks();
    Results->RunRefresh();
}

void TOstrMain::RefreshAll() {
    if (!Draw)
        return;
    Draw->UpdateCaption();
    Draw->update();
    Script->Rebuild();
    Results->RefreshAll();
}

void TOstrMain::SetHint(const QString &text) {
    HintPanel->setText(text);
}

// The hints of the blocks of a model that goes: the graph's own hint is its window's again, and the
// hint bar shows the main window's.
void TOstrMain::ForgetHints() {
    if (Draw)
        Draw->setStatusTip(tDraw::WindowHint);
    SetHint(MainHint);
}

bool TOstrMain::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::StatusTip: {
        // Where nothing has a hint of its own the main window's hint shows.
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        SetHint(tip.isEmpty() ? QString(MainHint) : tip);
        return true;
    }
    case QEvent::WindowActivate:
        Messages->Beep();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

// ---- Command states

QAction *TOstrMain::Action(const QString &objectName) const {
    const auto at = Actions.find(objectName);
    return at == Actions.end() ? nullptr : at->second;
}

QMenu *TOstrMain::Menu(const QString &title) const {
    for (QAction *a : menuBar()->actions())
        if (a->menu() && PlainCaption(a->text()) == title)
            return a->menu();
    return nullptr;
}

void TOstrMain::UpdateCommands() {
    const tRunControl &run = *Control;
    Action("ContinueRun")->setEnabled(run.CanContinue());
    Action("StopRun")->setEnabled(run.CanReset());
    Action("SpeedSimControl")->setEnabled(run.CanEditControl());
    Action("SpeedCopy")->setEnabled(CopyDisabled.count(ActiveWindowKind) == 0);
    UpdateSimulationMenu();
    UpdateWindowMenu();
    ShowPauseState();
    if (Draw)
        Draw->UpdateCaption();
}

// A paused run says so in the caption, the hint bar and the Continue hints until it goes on or is
// reset.
void TOstrMain::ShowPauseState() {
    static const QString suffix = " - Paused";
    static const QString continueHint = "Continue run, click in any window to pause";
    const bool paused = Control->CanContinue() && !Control->Running();
    QString caption = windowTitle();
    if (caption.endsWith(suffix))
        caption.chop(suffix.size());
    if (paused && !windowTitle().endsWith(suffix))
        SetHint("Paused: Continue Run goes on from here, Reset model ends the run");
    setWindowTitle(paused ? caption + suffix : caption);
    const QString hint = paused ? "Paused. " + continueHint : continueHint;
    Action("ContinueRun")->setToolTip(hint);
    Action("ContinueRun")->setStatusTip(hint);
    Action("ContinueRun1")->setStatusTip(hint);
}

void TOstrMain::UpdateSimulationMenu() {
    const tRunControl &run = *Control;
    Action("ContinueRun1")->setEnabled(run.CanContinue());
    Action("ResetModel1")->setEnabled(run.CanReset());
    Action("Control1")->setEnabled(run.CanEditControl());
}

void TOstrMain::CreateEditMenu(QMenu *edit) {
    auto item = [&](const char *name, const char *caption, const char *hint,
                    std::function<void()> action, QList<QKeySequence> keys) {
        QAction *a = MenuItem(edit, name, caption, hint, action);
        a->setShortcuts(keys);
        return a;
    };
    item("EditUndo", "Undo", "Undo the last change to the model", [this] { UndoClick(); },
         {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    item("EditRedo", "Redo", "Redo the change last undone", [this] { RedoClick(); },
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addSeparator();
    item("EditCut", "Cut", "Move the selected elements to the clipboard", [this] { CutClick(); },
         {QKeySequence(Qt::CTRL | Qt::Key_X)});
    item("EditCopy", "Copy", "Copy the selected elements to the clipboard", [this] { CopyClick(); },
         {QKeySequence(Qt::CTRL | Qt::Key_C)});
    item("EditPaste", "Paste", "Paste elements from the clipboard at the pointer",
         [this] { PasteClick(); }, {QKeySequence(Qt::CTRL | Qt::Key_V)});
    item("EditDelete", "Delete", "Delete the selected elements", [this] { DeleteClick(); },
         {QKeySequence(Qt::Key_Delete)});
    edit->addSeparator();
    item("EditSelectAll", "Select All", "Select every element of the graph",
         [this] { SelectAllClick(); }, {QKeySequence(Qt::CTRL | Qt::Key_A)});
    // The items are enabled by what they would do when the menu shows; their keys always work
    // and do nothing when there is nothing to do.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(true); });
    connect(edit, &QMenu::aboutToHide, this, [this] { UpdateEditMenu(false); });
}

void TOstrMain::UpdateEditMenu(bool showing) {
    const tUndoStack &history = Session->History();
    const bool editable = Session->CanEdit();
    for (const char *name : {"EditUndo", "SpeedUndo"})
        Action(name)->setEnabled(editable && history.CanUndo());
    for (const char *name : {"EditRedo", "SpeedRedo"})
        Action(name)->setEnabled(editable && history.CanRedo());
    Action("EditUndo")->setText("&" + QString::fromStdString(history.UndoText()));
    Action("EditRedo")->setText("&" + QString::fromStdString(history.RedoText()));
    // The speed buttons show their pictures; the menu's names go to their tips.
    Action("SpeedUndo")->setToolTip(QString::fromStdString(history.UndoText()));
    Action("SpeedRedo")->setToolTip(QString::fromStdString(history.RedoText()));
    const bool graph = ActiveWindowKind == wkGraph;
    const bool selection = !showing || (graph && Draw && !Draw->Selection().empty());
    Action("EditCut")->setEnabled(editable && selection);
    Action("EditCopy")->setEnabled(!showing || selection || !graph);
    Action("EditDelete")->setEnabled(editable && selection);
    Action("EditPaste")->setEnabled(editable && (!showing || ClipboardHasElements()));
    Action("EditSelectAll")->setEnabled(!showing || Doc().Count() > 0);
    if (Draw)
        Draw->UpdateCaption();
}

void TOstrMain::UpdateWindowMenu() {
    Action("CopyToClipboard1")->setEnabled(ActiveWindowKind != wkCharts);
}

// ---- Graph commands

void TOstrMain::ZoomInClick() {
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    Draw->ZoomIn(keys & Qt::ShiftModifier, keys & Qt::AltModifier);
}

void TOstrMain::ZoomOutClick() {
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    Draw->ZoomOut(keys & Qt::ShiftModifier, keys & Qt::AltModifier);
}

void TOstrMain::FitToWindowClick() {
    Draw->FitToWindow();
}

void TOstrMain::SetZoomToOneClick() {
    Draw->SetZoomToOne();
}

void TOstrMain::FitBoxesToTextClick() {
    Draw->FitBoxesToText();
}

} // namespace fv
