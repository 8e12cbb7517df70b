/*
 * Runs the mouse gestures of the drawing: pulling out an area, moving an area or a single element,
 * connecting two elements, and showing hints while the pointer hovers. Press selects what is under
 * the pointer and sets the flags that name the gesture, Move redraws the Drag band accordingly,
 * and Release picks the matching finish from the same flags. The bands Drag, AreaBand and
 * TargetArea hold screen pixels, so distances are divided by the zoom before the session moves
 * elements. A band has to be erased before its coordinates change, because erasing repaints the
 * outline at the coordinates it still holds.
 */
#include "editor/graph_window_parts.h"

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

#include "editor/dialog_support.h"
#include "editor/dialogs.h"
#include "editor/pictures.h"
#include "editor/qt_canvas.h"
#include "editor/session_signals.h"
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

using namespace graph;

// ---- Interaction

void tDraw::EndInteraction() {
    DefiningAreaFlag = false;
    AreaShownFlag = false;
    ConnectingFlag = false;
    MovingFlag = false;
    // The bands are erased before they are reset, since an empty band would no longer tell which
    // outline to repaint.
    EraseDrag();
    EraseBand(AreaBand);
    EraseBand(TargetArea);
    AreaBand = tBand{};
    TargetArea = tBand{};
}

// Accepts corners in either order, as a band may be pulled up or to the left. Each strip is three
// pixels wide, centred on its edge: a left edge at 10 gives the columns 9 to 11.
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

// Nothing is painted here: the flag is set and the outline is queued for the next paint event.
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
    // An exception must not leave a Qt event handler, so errors that are not of type Mouse are
    // caught here too and shown with a general text.
    try {
        Release(p.x(), p.y());
    } catch (const Mouse &error) {
        ReportError(error.what());
    } catch (...) {
        Session.Sink().Show("Unknown error in MouseUp", "Error", tIcon::Error);
    }
}

void tDraw::wheelEvent(QWheelEvent *event) {
    // Without a visible vertical bar, an ordinary wheel turn goes to the horizontal one.
    QScrollBar *bar = event->angleDelta().y() != 0 && VertVisible ? VertScrollBar : HorzScrollBar;
    if (bar->isVisible())
        QCoreApplication::sendEvent(bar, event);
}

void tDraw::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // Forgetting the hint makes the next hover set the status tip again, even over the same
    // element.
    LastHint.clear();
}

void tDraw::Press(Qt::MouseButton button, bool shift, int x, int y, QPoint global) {
    tScreen &doc = Session.Doc();
    const int old = doc.Selected;
    const int h = doc.ElementAt(View().WorldX(x), View().WorldY(y));
    Session.Session().Select(h);
    // The element that loses the selection is repainted with a margin of one world unit on each
    // side. The count is checked because the old position may no longer exist.
    if (old != -1 && old != h && old < doc.Count()) {
        tWorldRect r = doc.At(old)->Bounds();
        r = {r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
        InvalidateModel(ScreenRect(r));
    }

    // A press inside the shown area keeps it, so that the whole area can be dragged; a press
    // elsewhere drops it.
    const bool inArea = AreaShownFlag && InBand(AreaBand, x, y);
    if (!inArea) {
        AreaShownFlag = false;
        EraseBand(AreaBand);
        AreaBand = tBand{};
    }
    ConnectingFlag = shift;
    PressScreen[0] = x;
    PressScreen[1] = y;
    PressWorld[0] = Clamp16(View().WorldX(x));
    PressWorld[1] = Clamp16(View().WorldY(y));

    // The right button ends every gesture before the menu opens, so the release that follows finds
    // no flag set and does nothing.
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

    // Empty ground starts a new area of zero size at the pointer; Move then pulls its right and
    // bottom edges.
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
        // A connector is never dragged, so MovingFlag stays clear. With Shift held it can still be
        // the source of a connection.
        if (AsConnector(e))
            return;
        const tWorldRect b = e->Bounds();
        const long double zoom = View().Zoom;
        Drag = tBand{Clamp16(Round(zoom * b.Left)), Clamp16(Round(zoom * b.Top)),
                     Clamp16(Round(zoom * b.Right)), Clamp16(Round(zoom * b.Bottom)), false};
    } else {
        Drag = tBand{AreaBand.Left, AreaBand.Top, AreaBand.Right, AreaBand.Bottom, false};
    }
    MovingFlag = true;
    // For a single element DragPress keeps the zoomed position without the scroll offset, while
    // Drag has it subtracted. An area is already in screen pixels and needs no correction. With
    // Left 40, zoom 2 and ScrollX 30, DragPress.Left is 80 and Drag.Left is 50.
    DragPress = Drag;
    if (!inArea) {
        const int sx = Round(View().ScrollX), sy = Round(View().ScrollY);
        Drag.Left = Clamp16(Drag.Left - sx);
        Drag.Right = Clamp16(Drag.Right - sx);
        Drag.Top = Clamp16(Drag.Top - sy);
        Drag.Bottom = Clamp16(Drag.Bottom - sy);
    }
    DrawDrag();
}

void tDraw::Move(int x, int y) {
    if (!DefiningAreaFlag && !MovingFlag) {
        const int h = Session.Doc().ElementAt(View().WorldX(x), View().WorldY(y));
        std::string hint;
        if (h >= 0) {
            setCursor(Qt::CrossCursor);
            hint = Session.Doc().At(h)->Describe();
        } else {
            unsetCursor();
            hint = WindowHint;
        }
        if (hint != LastHint) {
            LastHint = hint;
            setStatusTip(ToQString(hint));
        }
        // Said at every move: the pointer may come back from a scroll bar, whose hint replaced it.
        Session.Program().SetHint(hint);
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
    // The place is worked out from the press position each time and not from the previous move, so
    // rounding and clamping do not add up. The scroll offset is read afresh: with DragPress.Left
    // 80, a pointer 7 pixels to the right and ScrollX 30, the left edge is 57.
    int left = DragPress.Left + (x - PressScreen[0]);
    int top = DragPress.Top + (y - PressScreen[1]);
    if (!AreaShownFlag) {
        left -= Round(View().ScrollX);
        top -= Round(View().ScrollY);
    }
    Drag.Left = Clamp16(left);
    Drag.Top = Clamp16(top);
    Drag.Right = Clamp16(left + w);
    Drag.Bottom = Clamp16(top + h);
    DrawDrag();
}

void tDraw::Release(int x, int y) {
    // The order matters because flags overlap. A Shift press on a node sets both ConnectingFlag
    // and MovingFlag, so connecting is tested before moving; an area is tested before both, so
    // dragging it with Shift still moves it.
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
    // The pull may have gone in any direction, so the edges are sorted: from (200, 150) to (80,
    // 40) gives Left 80, Right 200, Top 40 and Bottom 150.
    AreaBand.Left = std::min(Drag.Left, Drag.Right);
    AreaBand.Right = std::max(Drag.Left, Drag.Right);
    AreaBand.Top = std::min(Drag.Top, Drag.Bottom);
    AreaBand.Bottom = std::max(Drag.Top, Drag.Bottom);
    if (!AreaBand.Drawn)
        DrawBand(AreaBand);
}

void tDraw::ReleaseMovingArea() {
    // Drag is copied to TargetArea while AreaBand still holds the old place; MoveAreaContents
    // needs both to find the members and the distance.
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
    const long double zoom = View().Zoom;
    // Pixels become world units: a band dragged from 100 to 130 at zoom 2 moves its contents by
    // 15.
    const int dx = Round((TargetArea.Left - AreaBand.Left) / zoom);
    const int dy = Round((TargetArea.Top - AreaBand.Top) / zoom);
    // Decide first, move afterwards: a member is tested at its compound's centre,
    // which must not have moved already.
    Session.Session().MoveElements(AreaContents(), dx, dy);
    // Only now may AreaBand take the new place, because AreaContents has just tested the elements
    // against the old one.
    EraseBand(AreaBand);
    AreaBand = tBand{TargetArea.Left, TargetArea.Top, TargetArea.Right, TargetArea.Bottom,
                     TargetArea.Drawn};
    EraseBand(TargetArea);
    TargetArea = tBand{};
}

std::vector<int> tDraw::AreaContents() const {
    const tScreen &doc = Session.Doc();
    std::vector<int> inside;
    if (!AreaShownFlag)
        return inside;
    for (int i = 0; i < doc.Count(); ++i) {
        const tElement *e = doc.At(i);
        if (dynamic_cast<const tConnector *>(e))
            continue;
        // The centre decides, so an element partly covered by the band is left out when its centre
        // lies outside.
        if (InBand(AreaBand, View().ScreenX(e->CentreX()), View().ScreenY(e->CentreY())))
            inside.push_back(i);
    }
    return inside;
}

void tDraw::ReleaseConnecting(int x, int y) {
    ConnectingFlag = false;
    MovingFlag = false;
    EraseDrag();
    tScreen &doc = Session.Doc();
    const int t = doc.ElementAt(View().WorldX(x), View().WorldY(y));
    if (t < 0)
        return;
    ConnectionTarget = doc.At(t);
    // The source was remembered at the press and is looked up again before use; a null result
    // drops the connection.
    tElement *source = InDocument(ConnectionSource);
    if (source == nullptr)
        return;
    Connect(*source, *ConnectionTarget);
}

void tDraw::Connect(tElement &source, tElement &target) {
    Session.Session().Connect(source, target);
}

void tDraw::ReleaseMoving(int x, int y) {
    tScreen &doc = Session.Doc();
    MovingFlag = false;
    EraseDrag();
    tElement *e = nullptr;
    bool done = false;
    Stage("Up, Dropping", [&] {
        // Sets done when there is nothing left to move: no valid selection, or a drop on a
        // compound. Only a drop outside any compound goes on to the simple move.
        if (doc.Selected < 0 || doc.Selected >= doc.Count()) {
            done = true;
            return;
        }
        e = doc.At(doc.Selected);
        const int c = doc.CompoundAt(View().WorldX(x), View().WorldY(y), e);
        if (c < 0)
            return;
        done = true;
        // A label does not become a member of the compound; it stays where it was and the drawing
        // is refreshed.
        if (e->Kind == kindLabel) {
            InvalidateAll();
            return;
        }
        Session.Session().Edit(
            "Add Component", [&](tScreen &d) { AsCompound(d.At(c))->AddMember(e); },
            tSession::tRebuild::None);
    });
    if (done)
        return;
    Stage("Up, Simple move", [&] {
        const long double zoom = View().Zoom;
        // The distance runs from press to release in world units, so 10 pixels at zoom 0.5 are 20
        // units.
        Session.Session().MoveElements({doc.Selected}, Round((x - PressScreen[0]) / zoom),
                                       Round((y - PressScreen[1]) / zoom));
    });
}

} // namespace fv
