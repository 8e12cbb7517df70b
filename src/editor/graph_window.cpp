#include "editor/graph_window.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "editor/dialogs.h"
#include "editor/gui_context.h"
#include "editor/pictures.h"
#include "editor/qt_canvas.h"
#include "engine/network.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/defaults.h"
#include "model/drawing.h"
#include "model/errors.h"
#include "model/geometry.h"
#include "model/real.h"
#include "model/settings.h"
#include "model/text.h"
#include "session/session.h"

namespace fv {

namespace {

constexpr int TextMargin = 5;
constexpr int MembersPerColumn = 16;
constexpr int FlashPenWidth = 3;
constexpr int FlashMilliseconds = 300;

bool IsBox(const tElement *e) {
    return e != nullptr && IsListedBlock(*e);
}

bool IsBoxOfKind(const tElement *e, int kind) {
    return IsBox(e) && e->Kind == kind;
}

tCompound *AsCompound(tElement *e) {
    return dynamic_cast<tCompound *>(e);
}

tConnector *AsConnector(tElement *e) {
    return dynamic_cast<tConnector *>(e);
}

int Round(long double v) {
    return static_cast<int>(RoundHalfEven(v));
}

bool InBand(const tDraw::tBand &band, int x, int y) {
    return band.Left <= x && x <= band.Right && band.Top <= y && y <= band.Bottom;
}

// Runs one stage of the release; any failure inside becomes Mouse with the
// stage's text.
template<class F> void Stage(const char *text, F &&body) {
    try {
        body();
    } catch (...) {
        throw Mouse(text);
    }
}

int HelpContextOf(int kind) {
    switch (kind) {
    case kindLabel:
        return 800;
    case kindStart:
        return 801;
    case kindProcess:
        return 802;
    case kindSync:
        return 803;
    case kindAssemble:
        return 804;
    case kindStop:
        return 805;
    case kindCompound:
        return 807;
    case kindConnector:
        return 120;
    default:
        return -1;
    }
}

} // namespace

tDraw::tDraw(QWidget *parent) : QWidget(parent) {
    setObjectName("Draw");
    setWindowTitle("NONAME.FVG");
    setStatusTip(WindowHint);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);

    HorzScrollBar = new QScrollBar(Qt::Horizontal, this);
    HorzScrollBar->setObjectName("HorzScrollBar");
    VertScrollBar = new QScrollBar(Qt::Vertical, this);
    VertScrollBar->setObjectName("VertScrollBar");
    HorzScrollBar->hide();
    VertScrollBar->hide();
    HorzScrollBar->setRange(0, 0);
    VertScrollBar->setRange(0, 0);
    connect(HorzScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });
    connect(VertScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setSingleShot(true);
    Timer1->setInterval(FlashMilliseconds);

    CreatePopupMenu();

    if (!PictureReader)
        InstallPictureHooks(this);
    if (Gui.Doc)
        Gui.Doc->Modified = false;
}

tDraw::~tDraw() = default;

void tDraw::CreatePopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto item = [this](QMenu *menu, const char *name, const char *caption, const char *hint,
                       auto slot) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, [this, slot] {
            PopupMenu1->hide();
            (this->*slot)();
        });
        return a;
    };
    auto newBlock = [this](QMenu *menu, const char *name, const char *caption, const char *hint,
                           int kind, const char *failure) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, [this, kind, failure] {
            PopupMenu1->hide();
            NewBlock(kind, failure);
        });
        return a;
    };

    HelpOnComponent1 =
        item(PopupMenu1, "HelpOnComponent1", "Help on component",
             "Show help topic for item under the cursor", &tDraw::HelpOnComponentClick);
    PopupMenu1->addSeparator();
    New1 = PopupMenu1->addMenu("New");
    New1->setObjectName("New1Menu");
    New1->menuAction()->setObjectName("New1");
    New1->menuAction()->setStatusTip("Create a new component");
    NewLabel = item(New1, "NewLabel", "New Label ...", "Add a label to the drawing",
                    &tDraw::NewLabelClick);
    NewGenerator = newBlock(New1, "NewGenerator", "New Start Point",
                            "This is a block that generates transactions at specified intervals",
                            kindStart, "Start");
    NewNode2 =
        newBlock(New1, "NewNode2", "New Process",
                 "General purpose. Here is where all of your work is done", kindProcess, "Process");
    NewSyncPoint = newBlock(New1, "NewSyncPoint", "New Sync Point",
                            "Get the parallel tasks back together. (Ticket and laundry must match)",
                            kindSync, "Sync");
    NewAssemblePoint = newBlock(New1, "NewAssemblePoint", "New Assembly Point",
                                "Use this to build an assembly from interchangeable parts.",
                                kindAssemble, "Assemble");
    NewRemover =
        newBlock(New1, "NewRemover", "New End Point",
                 "Remove transactions from running model, gather statistics", kindStop, "Stop");
    NewCompound = item(New1, "NewCompound", "New Compound Node",
                       "Container for other boxes. Drag a box onto compound node "
                       "to include it in the group.",
                       &tDraw::NewCompoundClick);
    New1->addSeparator();
    NewConnector = item(New1, "NewConnector", "New Connection ...",
                        "Use connections to tie boxes together, indicate work flow.",
                        &tDraw::NewConnectorClick);
    CloneNode = item(PopupMenu1, "CloneNode", "Clone",
                     "Make a twin copy of the process. Changes to any of these "
                     "will apply to all of them.",
                     &tDraw::CloneNodeClick);
    MakeDefault = item(PopupMenu1, "MakeDefault", "Make this the default",
                       "From here on a new block of this type will be a copy of this one",
                       &tDraw::MakeDefaultClick);
    PopupMenu1->addSeparator();
    EditNode = item(PopupMenu1, "EditNode", "Edit Node ...",
                    "Change the parameters of the box under the cursor", &tDraw::EditNodeClick);
    EditLabel = item(PopupMenu1, "EditLabel", "Edit Label ...", "Change the label text",
                     &tDraw::EditLabelClick);
    SetWeight = item(PopupMenu1, "SetWeight", "Edit Connection ...",
                     "Set parameters for connection under the cursor", &tDraw::SetWeightClick);
    DeleteItem = item(PopupMenu1, "DeleteItem", "Delete", "Delete the item under the cursor",
                      &tDraw::DeleteItemClick);
    RemoveComponent1 = PopupMenu1->addMenu("Remove Component");
    RemoveComponent1->setObjectName("RemoveComponent1Menu");
    RemoveComponent1->menuAction()->setObjectName("RemoveComponent1");
    RemoveComponent1->menuAction()->setStatusTip("Remove a component from a compound node");
    RemoveComponent1->setEnabled(false);
    PopupMenu1->addSeparator();
    ShowStats = item(PopupMenu1, "ShowStats", "Show Statistics ...",
                     "Show statistics for block under the cursor", &tDraw::ShowStatsClick);
    ShowResource =
        item(PopupMenu1, "ShowResource", "Show Resource Use...",
             "Show resource consumption for process under cursor", &tDraw::ShowResourceClick);

    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    auto hint = [](QAction *a) {
        if (a && Gui.SetHint)
            Gui.SetHint(FromQString(a->statusTip()));
    };
    connect(PopupMenu1, &QMenu::hovered, this, hint);
    connect(New1, &QMenu::hovered, this, hint);
}

// ---- View commands

void tDraw::ZoomIn(bool shift, bool alt) {
    Zoom(true, shift, alt);
}

void tDraw::ZoomOut(bool shift, bool alt) {
    Zoom(false, shift, alt);
}

void tDraw::Zoom(bool in, bool shift, bool alt) {
    if (!Gui.Doc)
        return;
    tScreen &doc = *Gui.Doc;
    if (doc.Count() == 0) {
        if (Gui.Sink)
            Gui.Sink->Show("No model has been defined", "Error", tIcon::Error);
        return;
    }
    EndInteraction();
    // The factor is a 6-byte real.
    const long double f = RoundReal48(in ? 1.1L : 1.0L / 1.1L);
    if (shift) {
        for (int i = 0; i < doc.Count(); ++i) {
            tElement &e = *doc.At(i);
            e.Move(Round(f * e.Left) - e.Left, Round(f * e.Top) - e.Top);
        }
        doc.Modified = true;
        InvalidateAll();
        return;
    }
    if (alt) {
        for (int i = 0; i < doc.Count(); ++i) {
            tElement &e = *doc.At(i);
            if (!IsBox(&e))
                continue;
            const int cx = e.CentreX(), cy = e.CentreY();
            const int w = Round(f * (e.Right - e.Left));
            const int h = Round(f * (e.Bottom - e.Top));
            e.Left = Clamp16(cx - w / 2);
            e.Top = Clamp16(cy - h / 2);
            e.Right = Clamp16(e.Left + w);
            e.Bottom = Clamp16(e.Top + h);
        }
        doc.Modified = true;
        InvalidateAll();
        return;
    }
    const long double zoom = View.Zoom;
    View.Zoom = static_cast<float>(in ? zoom * 1.5L : zoom / 1.5L);
    UpdateScrollRanges();
    const QSize client = ClientSize();
    HorzScrollBar->setValue(
        Round(static_cast<long double>(View.Zoom) * PressWorld[0] - client.width() / 2));
    VertScrollBar->setValue(
        Round(static_cast<long double>(View.Zoom) * PressWorld[1] - client.height() / 2));
    ScrollChanged();
}

void tDraw::FitToWindow() {
    if (!Gui.Doc)
        return;
    tScreen &doc = *Gui.Doc;
    if (doc.Count() == 0) {
        if (Gui.Sink)
            Gui.Sink->Show("No model has been defined", "Error", tIcon::Error);
        return;
    }
    EndInteraction();
    // No scroll bar may take room from the client area that the drawing is fitted
    // into.
    SetScrollRanges(0, 0);
    const QSize client = ClientSize();
    fv::FitToWindow(doc, client.width(), client.height());
    SetScrollRanges(client.width(), client.height());
    ScrollChanged();
}

void tDraw::SetZoomToOne() {
    View.Zoom = 1.0f;
    InvalidateAll();
}

void tDraw::FitBoxesToText() {
    FitBoxesToText((QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0);
}

void tDraw::FitBoxesToText(bool shift) {
    if (!Gui.Doc)
        return;
    tScreen &doc = *Gui.Doc;
    if (!View.HidePictures) {
        if (Gui.Sink)
            Gui.Sink->Show("Pictures must be hidden", "Warning", tIcon::Warning);
        return;
    }
    const float zoom = View.Zoom;
    View.Zoom = 1.0f;
    // A full paint at zoom 1 measures every caption.
    EnsureBuffer();
    Render(QRegion(QRect(QPoint(0, 0), ClientSize())));
    for (int i = 0; i < doc.Count(); ++i) {
        tElement &e = *doc.At(i);
        if (e.Owner != nullptr)
            continue;
        switch (e.Kind) {
        case kindProcess:
        case kindSplit:
        case kindSync:
        case kindStart:
        case kindStop:
        case kindAssemble:
        case kindCompound:
            break;
        default:
            continue;
        }
        const int needed = 2 * TextMargin + e.TextWidth;
        if (shift || e.Right - e.Left < needed) {
            e.Right = Clamp16(e.Left + needed);
            doc.Modified = true;
        }
    }
    View.Zoom = zoom;
    InvalidateAll();
}

void tDraw::SetHidePictures(bool hide) {
    View.HidePictures = hide;
    InvalidateAll();
}

void tDraw::UpdateCaption() {
    if (!Gui.Doc)
        return;
    QString caption = "Graph -- " + QString::fromStdString(Gui.Doc->FileName);
    if (Gui.Doc->Modified)
        caption += " (Modified)";
    if (caption != windowTitle())
        setWindowTitle(caption);
}

void tDraw::FlashMoves(tRectList &moves) {
    if (moves.Count() == 0)
        return;
    FlashSegments.assign(moves.begin(), moves.end());
    QRegion region;
    for (const tSegment &s : FlashSegments)
        region += QRect(QPoint(std::min(s.X1, s.X2), std::min(s.Y1, s.Y2)),
                        QPoint(std::max(s.X1, s.X2), std::max(s.Y1, s.Y2)))
                      .adjusted(-FlashPenWidth, -FlashPenWidth, FlashPenWidth, FlashPenWidth);
    repaint(region);
    // Wait for one tick of the timer; input stays queued for the run's pause
    // test.
    bool fired = false;
    QPointer<tDraw> self(this);
    auto connection = connect(Timer1, &QTimer::timeout, this, [&fired] { fired = true; });
    Timer1->start();
    while (!fired && self)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    if (!self) {
        moves.Clear();
        return;
    }
    Timer1->stop();
    disconnect(connection);
    FlashSegments.clear();
    repaint(region);
    moves.Clear();
}

void tDraw::InvalidateBlocks() {
    if (!Gui.Doc)
        return;
    QRegion region;
    for (int i = 0; i < Gui.Doc->Count(); ++i) {
        const tElement &e = *Gui.Doc->At(i);
        if (e.Owner != nullptr || e.AsBlock() == nullptr)
            continue;
        if (e.ShowsPicture() && !View.Overlay)
            continue;
        const tWorldRect b = e.Bounds();
        region += QRect(QPoint(ScreenX(b.Left), ScreenY(b.Top)),
                        QPoint(ScreenX(b.Right), ScreenY(b.Bottom)))
                      .normalized();
    }
    InvalidateModel(region);
    repaint(region);
}

bool tDraw::Activated() {
    return WindowActivated(wkGraph);
}

void tDraw::SetPressWorld(int x, int y) {
    PressWorld[0] = Clamp16(x);
    PressWorld[1] = Clamp16(y);
}

QSize tDraw::ClientSize() const {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return QSize(std::max(width() - (VertVisible ? extent : 0), 0),
                 std::max(height() - (HorzVisible ? extent : 0), 0));
}

// ---- Interaction

void tDraw::EndInteraction() {
    DefiningAreaFlag = false;
    AreaShownFlag = false;
    ConnectingFlag = false;
    MovingFlag = false;
    EraseDrag();
    EraseBand(AreaBand);
    EraseBand(TargetArea);
    AreaBand = tBand{};
    TargetArea = tBand{};
}

void tDraw::InvalidateBand(const tBand &band) {
    // Only the outline changes on the screen.
    const QRect r = QRect(QPoint(std::min(band.Left, band.Right), std::min(band.Top, band.Bottom)),
                          QPoint(std::max(band.Left, band.Right), std::max(band.Top, band.Bottom)))
                        .adjusted(-1, -1, 1, 1);
    QRegion outline;
    outline += QRect(r.left(), r.top(), r.width(), 3);
    outline += QRect(r.left(), r.bottom() - 2, r.width(), 3);
    outline += QRect(r.left(), r.top(), 3, r.height());
    outline += QRect(r.right() - 2, r.top(), 3, r.height());
    update(outline);
}

void tDraw::DrawBand(tBand &band) {
    band.Drawn = true;
    InvalidateBand(band);
}

void tDraw::EraseBand(tBand &band) {
    if (!band.Drawn)
        return;
    band.Drawn = false;
    InvalidateBand(band);
}

void tDraw::DrawDrag() {
    // A connection drag shows nothing until its release.
    if (ConnectingFlag)
        return;
    DrawBand(Drag);
}

void tDraw::EraseDrag() {
    EraseBand(Drag);
}

// A failure inside a mouse stage is reported as that stage's error.
template<class Stage, class F> void tDraw::GuardedStage(const char *stage, F &&work) {
    try {
        try {
            work();
        } catch (...) {
            throw Stage(stage);
        }
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::mousePressEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    GuardedStage<Mouse>("Down", [&] {
        Press(event->button(), (event->modifiers() & Qt::ShiftModifier) != 0, p.x(), p.y(),
              event->globalPosition().toPoint());
    });
}

void tDraw::mouseMoveEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    GuardedStage<Mouse>("Move", [&] { Move(p.x(), p.y()); });
}

void tDraw::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint p = event->position().toPoint();
    try {
        Release(p.x(), p.y());
    } catch (const Mouse &error) {
        ReportError(error.what());
    } catch (...) {
        if (Gui.Sink)
            Gui.Sink->Show("Unknown error in MouseUp", "Error", tIcon::Error);
    }
}

void tDraw::wheelEvent(QWheelEvent *event) {
    QScrollBar *bar = event->angleDelta().y() != 0 && VertVisible ? VertScrollBar : HorzScrollBar;
    if (bar->isVisible())
        QCoreApplication::sendEvent(bar, event);
}

void tDraw::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    LastHint.clear();
}

void tDraw::Press(Qt::MouseButton button, bool shift, int x, int y, QPoint global) {
    if (!Gui.Doc)
        return;
    tScreen &doc = *Gui.Doc;
    const int old = doc.Selected;
    const int h = doc.ElementAt(x, y);
    doc.Selected = static_cast<std::int16_t>(h);
    if (old != -1 && old != h && old < doc.Count()) {
        tWorldRect r = doc.At(old)->Bounds();
        r = {r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
        InvalidateModel(ScreenRect(r));
    }

    const bool inArea = AreaShownFlag && InBand(AreaBand, x, y);
    if (!inArea) {
        AreaShownFlag = false;
        EraseBand(AreaBand);
        AreaBand = tBand{};
    }
    ConnectingFlag = shift;
    PressScreen[0] = x;
    PressScreen[1] = y;
    PressWorld[0] = Clamp16(WorldX(x));
    PressWorld[1] = Clamp16(WorldY(y));

    if (button == Qt::RightButton) {
        DefiningAreaFlag = false;
        AreaShownFlag = false;
        ConnectingFlag = false;
        MovingFlag = false;
        EraseDrag();
        EraseBand(AreaBand);
        EraseBand(TargetArea);
        AreaBand = tBand{};
        TargetArea = tBand{};
        EnablePopup(h);
        PopupMenu1->popup(global);
        return;
    }
    if (button != Qt::LeftButton && button != Qt::MiddleButton)
        return;

    if (!inArea && h == -1) {
        DefiningAreaFlag = true;
        EraseDrag();
        Drag = tBand{Clamp16(x), Clamp16(y), Clamp16(x), Clamp16(y), false};
        return;
    }
    EraseDrag();
    if (!inArea) {
        tElement *e = doc.At(h);
        ConnectionSource = e;
        if (AsConnector(e))
            return;
        const tWorldRect b = e->Bounds();
        const long double zoom = View.Zoom;
        Drag = tBand{Clamp16(Round(zoom * b.Left)), Clamp16(Round(zoom * b.Top)),
                     Clamp16(Round(zoom * b.Right)), Clamp16(Round(zoom * b.Bottom)), false};
    } else {
        Drag = tBand{AreaBand.Left, AreaBand.Top, AreaBand.Right, AreaBand.Bottom, false};
    }
    MovingFlag = true;
    DragPress = Drag;
    if (!inArea) {
        const int sx = Round(View.ScrollX), sy = Round(View.ScrollY);
        Drag.Left = Clamp16(Drag.Left - sx);
        Drag.Right = Clamp16(Drag.Right - sx);
        Drag.Top = Clamp16(Drag.Top - sy);
        Drag.Bottom = Clamp16(Drag.Bottom - sy);
    }
    DrawDrag();
}

void tDraw::Move(int x, int y) {
    if (!Gui.Doc)
        return;
    if (!DefiningAreaFlag && !MovingFlag) {
        const int h = Gui.Doc->ElementAt(x, y);
        std::string hint;
        if (h >= 0) {
            setCursor(Qt::CrossCursor);
            hint = Gui.Doc->At(h)->Describe();
        } else {
            unsetCursor();
            hint = WindowHint;
        }
        if (hint != LastHint) {
            LastHint = hint;
            setStatusTip(ToQString(hint));
            if (Gui.SetHint)
                Gui.SetHint(hint);
        }
        return;
    }
    if (DefiningAreaFlag) {
        EraseDrag();
        Drag.Right = Clamp16(x);
        Drag.Bottom = Clamp16(y);
        DrawDrag();
        return;
    }
    EraseDrag();
    const int w = Drag.Right - Drag.Left, h = Drag.Bottom - Drag.Top;
    int left = DragPress.Left + (x - PressScreen[0]);
    int top = DragPress.Top + (y - PressScreen[1]);
    if (!AreaShownFlag) {
        left -= Round(View.ScrollX);
        top -= Round(View.ScrollY);
    }
    Drag.Left = Clamp16(left);
    Drag.Top = Clamp16(top);
    Drag.Right = Clamp16(left + w);
    Drag.Bottom = Clamp16(top + h);
    DrawDrag();
}

void tDraw::Release(int x, int y) {
    if (!Gui.Doc)
        return;
    if (DefiningAreaFlag) {
        Stage("Up, DefiningArea", [&] { ReleaseDefiningArea(); });
    } else if (AreaShownFlag) {
        Stage("Up, MovingArea", [&] { ReleaseMovingArea(); });
    } else if (ConnectingFlag) {
        Stage("Up, Connecting", [&] { ReleaseConnecting(x, y); });
    } else if (MovingFlag) {
        ReleaseMoving(x, y);
    }
}

void tDraw::ReleaseDefiningArea() {
    DefiningAreaFlag = false;
    AreaShownFlag = true;
    EraseDrag();
    AreaBand.Left = std::min(Drag.Left, Drag.Right);
    AreaBand.Right = std::max(Drag.Left, Drag.Right);
    AreaBand.Top = std::min(Drag.Top, Drag.Bottom);
    AreaBand.Bottom = std::max(Drag.Top, Drag.Bottom);
    if (!AreaBand.Drawn)
        DrawBand(AreaBand);
}

void tDraw::ReleaseMovingArea() {
    TargetArea = tBand{Drag.Left, Drag.Top, Drag.Right, Drag.Bottom, false};
    MovingFlag = false;
    EraseDrag();
    MoveAreaContents();
    InvalidateAll();
    repaint();
    if (!AreaBand.Drawn)
        DrawBand(AreaBand);
}

void tDraw::MoveAreaContents() {
    tScreen &doc = *Gui.Doc;
    const long double zoom = View.Zoom;
    const int dx = Round((TargetArea.Left - AreaBand.Left) / zoom);
    const int dy = Round((TargetArea.Top - AreaBand.Top) / zoom);
    // Decide first, move afterwards: a member is tested at its compound's centre,
    // which must not have moved already.
    std::vector<tElement *> inside;
    for (int i = 0; i < doc.Count(); ++i) {
        tElement *e = doc.At(i);
        if (AsConnector(e))
            continue;
        if (InBand(AreaBand, ScreenX(e->CentreX()), ScreenY(e->CentreY())))
            inside.push_back(e);
    }
    for (tElement *e : inside) {
        e->Move(dx, dy);
        SnapElement(*e);
    }
    EraseBand(AreaBand);
    AreaBand = tBand{TargetArea.Left, TargetArea.Top, TargetArea.Right, TargetArea.Bottom,
                     TargetArea.Drawn};
    EraseBand(TargetArea);
    TargetArea = tBand{};
    doc.Modified = true;
}

void tDraw::ReleaseConnecting(int x, int y) {
    ConnectingFlag = false;
    MovingFlag = false;
    EraseDrag();
    tScreen &doc = *Gui.Doc;
    const int t = doc.ElementAt(x, y);
    if (t < 0)
        return;
    ConnectionTarget = doc.At(t);
    tElement *source = InDocument(ConnectionSource);
    if (source == nullptr)
        return;
    Connect(*source, *ConnectionTarget);
}

void tDraw::Connect(tElement &source, tElement &target) {
    tRecordingSink quiet;
    if (ConnectElements(*Gui.Doc, source, target, Gui.Sink ? *Gui.Sink : quiet) !=
        tConnectResult::Connected)
        return;
    BuildNetwork();
    RefreshAll();
}

void tDraw::ReleaseMoving(int x, int y) {
    tScreen &doc = *Gui.Doc;
    MovingFlag = false;
    EraseDrag();
    tElement *e = nullptr;
    bool done = false;
    Stage("Up, Dropping", [&] {
        if (doc.Selected < 0 || doc.Selected >= doc.Count()) {
            done = true;
            return;
        }
        e = doc.At(doc.Selected);
        const int c = doc.CompoundAt(x, y, e);
        if (c < 0)
            return;
        done = true;
        if (e->Kind == kindLabel) {
            InvalidateAll();
            return;
        }
        AsCompound(doc.At(c))->AddMember(e);
        doc.Modified = true;
        RefreshAll();
    });
    if (done)
        return;
    Stage("Up, Simple move", [&] {
        const long double zoom = View.Zoom;
        e->Move(Round((x - PressScreen[0]) / zoom), Round((y - PressScreen[1]) / zoom));
        SnapElement(*e);
    });
    Stage("Up, RefreshAll", [&] {
        doc.Modified = true;
        RefreshAll();
    });
}

// ---- Popup menu

void tDraw::EnablePopup(int position) {
    try {
        tScreen &doc = *Gui.Doc;
        tElement *x = position >= 0 && position < doc.Count() ? doc.At(position) : nullptr;
        const bool exists = x != nullptr;
        const bool box = IsBox(x);
        HelpOnComponent1->setEnabled(exists);
        DeleteItem->setEnabled(exists);
        EditNode->setEnabled(box || AsCompound(x) != nullptr);
        EditLabel->setEnabled(dynamic_cast<tLabel *>(x) != nullptr);
        MakeDefault->setEnabled(box);
        CloneNode->setEnabled(IsBoxOfKind(x, kindProcess));
        SetWeight->setEnabled(AsConnector(x) != nullptr);
        ShowResource->setEnabled(IsBoxOfKind(x, kindProcess) &&
                                 !x->AsBlock()->Node().Needs.Empty());

        bool stats = false;
        if (box && x->AsBlock()->Node().Completed != 0)
            stats = x->Kind == kindProcess || x->Kind == kindStart || x->Kind == kindStop;
        if (IsBoxOfKind(x, kindStart) && x->AsBlock()->Node().TimeToExit.Count == 0)
            stats = false;
        if (IsBoxOfKind(x, kindAssemble))
            stats = true;
        ShowStats->setEnabled(stats);
        PopupElement = x;
    } catch (...) {
        throw HalvernError("Unknown in EnablePopup");
    }
}

void tDraw::PopupMenu1Popup() {
    RemoveComponent1->clear();
    for (QAction *a : MemberActions)
        a->deleteLater();
    MemberActions.clear();
    RemoveComponent1->setEnabled(false);

    tCompound *compound = AsCompound(SelectedItem());
    if (compound == nullptr || compound->Members.empty())
        return;
    auto *columns = new QWidget;
    columns->setObjectName("RemoveComponentColumns");
    auto *row = new QHBoxLayout(columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *column = nullptr;
    QVBoxLayout *columnLayout = nullptr;
    for (std::size_t i = 0; i < compound->Members.size(); ++i) {
        if (i % MembersPerColumn == 0) {
            column = new QWidget(columns);
            column->setObjectName(QString("Column%1").arg(i / MembersPerColumn));
            columnLayout = new QVBoxLayout(column);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            columnLayout->setSpacing(0);
            row->addWidget(column, 0, Qt::AlignTop);
        }
        const int member = static_cast<int>(i);
        auto *action = new QAction(ToQString(compound->Members[i]->Name), RemoveComponent1);
        action->setData(member);
        connect(action, &QAction::triggered, this, [this, member] {
            PopupMenu1->hide();
            RemoveMemberClick(member);
        });
        MemberActions.push_back(action);
        auto *button = new QToolButton(column);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        columnLayout->addWidget(button);
    }
    auto *holder = new QWidgetAction(RemoveComponent1);
    holder->setDefaultWidget(columns);
    RemoveComponent1->addAction(holder);
    RemoveComponent1->setEnabled(true);
}

void tDraw::NewBlock(int kind, const char *failure) {
    if (!Gui.Doc)
        return;
    tScreen &doc = *Gui.Doc;
    GuardedStage<CreateNode>(failure, [&] {
        const int x = PressWorld[0], y = PressWorld[1];
        MessageSink *sink = Gui.Sink;
        tRecordingSink quiet;
        InsertNewBlock(doc, kind, x, y, sink ? *sink : quiet);
        if (Gui.AutomaticEdit && Gui.AutomaticEdit()) {
            doc.Selected = 0;
            EditNodeClick();
        }
        doc.Modified = true;
        RefreshAll();
    });
}

void tDraw::NewLabelClick() {
    if (!Gui.Doc)
        return;
    tScreen &doc = *Gui.Doc;
    GuardedStage<CreateNode>("Label", [&] {
        const std::string text = AskText("New Item", "");
        if (text.empty())
            return;
        auto label = std::make_unique<tLabel>(PressWorld[0], PressWorld[1], text);
        label->Font = doc.GraphFont;
        MeasureLabel(*label);
        doc.Insert(0, std::move(label));
        doc.Modified = true;
        InvalidateAll();
    });
}

void tDraw::NewCompoundClick() {
    if (!Gui.Doc)
        return;
    tScreen &doc = *Gui.Doc;
    GuardedStage<CreateNode>("Compound", [&] {
        int position = doc.FirstConnector();
        if (position == doc.Count())
            position = std::max(doc.Count() - 1, 0);
        doc.Insert(position, std::make_unique<tCompound>(PressWorld[0], PressWorld[1]));
        doc.Modified = true;
        RefreshAll();
    });
}

void tDraw::NewConnectorClick() {
    if (Gui.Sink)
        Gui.Sink->Show("No need to use the menu. Just hold down a shift key while dragging "
                       "between boxes in the direction of work flow.",
                       "New Connection", tIcon::Information);
}

void tDraw::CloneNodeClick() {
    auto *process = dynamic_cast<tProcessBlock *>(SelectedItem());
    if (process == nullptr || !IsBoxOfKind(process, kindProcess))
        return;
    try {
        CloneBlock(*Gui.Doc, *process);
        BuildNetwork();
        Gui.Doc->Modified = true;
        RefreshAll();
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::MakeDefaultClick() {
    tElement *e = SelectedItem();
    if (!IsBox(e) || !Gui.Sink)
        return;
    try {
        SaveAsDefault(*e->AsBlock(), *Gui.Sink);
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::EditNodeClick() {
    try {
        try {
            tElement *e = SelectedItem();
            if (e == nullptr || !(IsBox(e) || AsCompound(e)))
                return;
            RunEditNodeDialog(this, *e);
            RefreshAll();
        } catch (...) {
            throw fv::EditNode("EditNodeClick");
        }
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::EditLabelClick() {
    auto *label = dynamic_cast<tLabel *>(SelectedItem());
    if (label == nullptr)
        return;
    try {
        const std::string text = AskText("Edit Item", label->Text);
        if (text.empty())
            return;
        label->Text = fv::Left(text, 255);
        MeasureLabel(*label);
        Gui.Doc->Modified = true;
        InvalidateAll();
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::SetWeightClick() {
    auto *connector = AsConnector(InDocument(PopupElement));
    if (connector == nullptr)
        return;
    try {
        RunConnectionDialog(this, *connector);
        InvalidateAll();
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::DeleteItemClick() {
    if (!Gui.Doc)
        return;
    tScreen &doc = *Gui.Doc;
    tElement *e = SelectedItem();
    if (e == nullptr)
        return;
    try {
        if (IsBoxOfKind(e, kindProcess) && e->AsBlock()->Node().CloneLink != nullptr)
            UnlinkClone(doc, *e->AsBlock());
        doc.DestroyAt(doc.Selected);
        doc.Selected = -1;
        PopupElement = nullptr;
        ConnectionSource = nullptr;
        ConnectionTarget = nullptr;
        doc.Modified = true;
        BuildNetwork();
        RefreshAll();
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::RemoveMemberClick(int member) {
    tCompound *compound = AsCompound(SelectedItem());
    if (compound == nullptr || member < 0 || member >= static_cast<int>(compound->Members.size()))
        return;
    compound->RemoveMember(compound->Members[static_cast<std::size_t>(member)]);
    Gui.Doc->Modified = true;
    InvalidateAll();
}

void tDraw::ShowStatsClick() {
    tElement *e = SelectedItem();
    if (!IsBox(e))
        return;
    try {
        if (e->Kind == kindAssemble) {
            if (ShowPartsOnHand)
                ShowPartsOnHand(*e);
        } else if (ShowStatistics) {
            ShowStatistics(*e);
        }
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::ShowResourceClick() {
    tElement *e = SelectedItem();
    if (!IsBoxOfKind(e, kindProcess) || !ShowResourceUse)
        return;
    try {
        ShowResourceUse(*e);
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::HelpOnComponentClick() {
    tElement *e = SelectedItem();
    if (e == nullptr)
        return;
    const int context = HelpContextOf(e->Kind);
    if (context >= 0 && ShowHelpContext)
        ShowHelpContext(context);
}

// ---- Scroll bars

void tDraw::UpdateScrollRanges() {
    if (!Gui.Doc)
        return;
    const tWorldRect ext = Extents(*Gui.Doc);
    const long double zoom = View.Zoom;
    auto range = [&](int edge) {
        return static_cast<int>(std::clamp<long double>(std::trunc(zoom * (edge + 1)), 0, 1 << 30));
    };
    SetScrollRanges(range(ext.Right), range(ext.Bottom));
}

void tDraw::SetScrollRanges(int horizontal, int vertical) {
    HorzRange = std::max(horizontal, 0);
    VertRange = std::max(vertical, 0);
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool h = false, v = false;
    for (int pass = 0; pass < 3; ++pass) {
        const int cw = width() - (v ? extent : 0), ch = height() - (h ? extent : 0);
        h = HorzRange > cw;
        v = VertRange > ch;
    }
    HorzVisible = h;
    VertVisible = v;
    const QSize client = ClientSize();
    HorzScrollBar->setGeometry(0, height() - extent, client.width(), extent);
    VertScrollBar->setGeometry(width() - extent, 0, extent, client.height());
    HorzScrollBar->setRange(0, std::max(HorzRange - client.width(), 0));
    VertScrollBar->setRange(0, std::max(VertRange - client.height(), 0));
    HorzScrollBar->setPageStep(std::max(client.width(), 1));
    VertScrollBar->setPageStep(std::max(client.height(), 1));
    HorzScrollBar->setSingleStep(16);
    VertScrollBar->setSingleStep(16);
    HorzScrollBar->setVisible(h);
    VertScrollBar->setVisible(v);
}

void tDraw::ScrollChanged() {
    const float x = static_cast<float>(HorzScrollBar->value());
    const float y = static_cast<float>(VertScrollBar->value());
    View.ScrollX = x;
    View.ScrollY = y;
    InvalidateAll();
}

void tDraw::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    SetScrollRanges(HorzRange, VertRange);
    InvalidateAll();
}

// ---- Painting

tDrawContext tDraw::PaintContext() const {
    tDrawContext ctx;
    if (Gui.Run) {
        ctx.RunDisplay = Gui.Run->RunDisplay();
        ctx.Running = Gui.Run->Running;
        ctx.Clock = Gui.Run->Ctx.Clock;
    }
    if (Gui.Doc)
        ctx.Selected = SelectedElement(*Gui.Doc);
    if (CriticalPath)
        ctx.CriticalPath = CriticalPath();
    return ctx;
}

void tDraw::EnsureBuffer() {
    const qreal ratio = devicePixelRatioF();
    const QSize client = ClientSize().expandedTo(QSize(1, 1));
    const QSize pixels = (QSizeF(client) * ratio).toSize();
    if (Buffer.size() == pixels && Buffer.devicePixelRatio() == ratio)
        return;
    Buffer = QImage(pixels, QImage::Format_RGB32);
    Buffer.setDevicePixelRatio(ratio);
    // Text measured on the picture must be what the window shows.
    Buffer.setDotsPerMeterX(static_cast<int>(logicalDpiX() * 39.3700787 + 0.5));
    Buffer.setDotsPerMeterY(static_cast<int>(logicalDpiY() * 39.3700787 + 0.5));
    BufferDirty = QRegion(QRect(QPoint(0, 0), client));
}

void tDraw::Render(const QRegion &region) {
    if (region.isEmpty())
        return;
    QPainter painter(&Buffer);
    painter.setClipRegion(region);
    painter.fillRect(region.boundingRect(),
                     ToQColor(ColourOfIndex(Appearance[apScreen].BrushColour)));
    if (!Gui.Doc)
        return;
    tQtCanvas canvas(painter);
    canvas.SetFont(CanvasFontOf(Gui.Doc->GraphFont));
    tRecordingSink failures;
    DrawDocument(*Gui.Doc, canvas, PaintContext(), failures);
    canvas.RestoreAll();
    std::vector<std::pair<std::string, std::string>> messages;
    for (const auto &entry : failures.Entries)
        messages.emplace_back(entry.Text, entry.Caption);
    ReportPaintErrors(std::move(messages));
}

void tDraw::ReportPaintErrors(std::vector<std::pair<std::string, std::string>> messages) {
    // A model that fails to paint fails at every paint: each failure is shown
    // once, and never from inside the paint itself.
    if (messages.empty()) {
        LastPaintErrors.clear();
        return;
    }
    if (messages == LastPaintErrors || ReportingPaintErrors)
        return;
    LastPaintErrors = messages;
    QTimer::singleShot(0, this, [this, messages] {
        if (!Gui.Sink)
            return;
        ReportingPaintErrors = true;
        for (const auto &[text, caption] : messages)
            Gui.Sink->Show(text, caption, tIcon::Error);
        ReportingPaintErrors = false;
    });
}

void tDraw::InvalidateModel(const QRegion &region) {
    BufferDirty += region;
    update(region);
}

void tDraw::InvalidateAll() {
    InvalidateModel(QRegion(QRect(QPoint(0, 0), size())));
}

QRect tDraw::ScreenRect(const tWorldRect &r) const {
    return QRect(QPoint(ScreenX(r.Left), ScreenY(r.Top)),
                 QPoint(ScreenX(r.Right), ScreenY(r.Bottom)))
        .normalized()
        .adjusted(-1, -1, 1, 1);
}

void tDraw::paintEvent(QPaintEvent *event) {
    UpdateCaption();
    {
        const QSignalBlocker blockH(HorzScrollBar), blockV(VertScrollBar);
        const QSize before = ClientSize();
        UpdateScrollRanges();
        View.ScrollX = static_cast<float>(HorzScrollBar->value());
        View.ScrollY = static_cast<float>(VertScrollBar->value());
        if (ClientSize() != before)
            BufferDirty += QRect(QPoint(0, 0), size());
    }
    EnsureBuffer();
    // While the tick loop runs only what was invalidated on purpose is painted
    // again: the connections drawn before the run are not painted during it and
    // must stay.
    const bool running = Gui.Run && Gui.Run->Running;
    QRegion dirty = BufferDirty;
    if (!running)
        dirty += event->region();
    dirty &= QRect(QPoint(0, 0), ClientSize());
    BufferDirty = QRegion();
    Render(dirty);

    QPainter painter(this);
    painter.setClipRegion(event->region() & QRect(QPoint(0, 0), ClientSize()));
    painter.drawImage(QPoint(0, 0), Buffer);
    tQtCanvas canvas(painter);
    if (!FlashSegments.empty()) {
        canvas.SetPenWidth(FlashPenWidth);
        canvas.SetPenMode(tPenMode::Inverting);
        for (const tSegment &s : FlashSegments)
            canvas.Line(s.X1, s.Y1, s.X2, s.Y2);
        canvas.SetPenMode(tPenMode::Normal);
        canvas.SetPenWidth(1);
    }
    // An empty rectangle shows nothing, as a focus rectangle of no size.
    for (const tBand *band : {&AreaBand, &TargetArea, &Drag})
        if (band->Drawn && band->Left != band->Right && band->Top != band->Bottom)
            canvas.FocusRect(std::min(band->Left, band->Right), std::min(band->Top, band->Bottom),
                             std::max(band->Left, band->Right) + 1,
                             std::max(band->Top, band->Bottom) + 1);
}

// ---- Helpers

void tDraw::RefreshAll() {
    InvalidateAll();
    if (Gui.RefreshAll)
        Gui.RefreshAll();
}

void tDraw::BuildNetwork() {
    if (Gui.Run)
        Gui.Run->NetworkBuild();
}

void tDraw::ReportError(const std::string &text) {
    if (Gui.Sink)
        Gui.Sink->Show(text, "Error", tIcon::Error);
}

tElement *tDraw::SelectedItem() const {
    if (!Gui.Doc)
        return nullptr;
    const tScreen &doc = *Gui.Doc;
    if (doc.Selected < 0 || doc.Selected >= doc.Count())
        return nullptr;
    return doc.At(doc.Selected);
}

tElement *tDraw::InDocument(tElement *e) const {
    if (e == nullptr || !Gui.Doc || Gui.Doc->IndexOf(e) < 0)
        return nullptr;
    return e;
}

std::string tDraw::AskText(const std::string &caption, const std::string &defaultText) {
    if (InputBox)
        return InputBox(caption, "", defaultText);
    QInputDialog dialog(this);
    dialog.setWindowTitle(ToQString(caption));
    dialog.setLabelText(QString());
    dialog.setTextValue(ToQString(defaultText));
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return defaultText;
        const tModelText text = CheckedModelText(dialog.textValue(), 255);
        if (text.Ok)
            return text.Text;
        ReportError(FromQString(text.RefusalMessage()));
    }
}

void tDraw::MeasureLabel(tLabel &label) {
    const tTextSize size = MeasureText(CanvasFontOf(label.Font), label.Text, this);
    label.Right = Clamp16(label.Left + size.Width);
    label.Bottom = Clamp16(label.Top + size.Height);
}

} // namespace fv
