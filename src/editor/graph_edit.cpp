/*
 * Shows a selection as a band on the screen, reads it back as element positions and moves it with
 * the arrow keys. ShowArea ends whatever is in progress and puts up a new band; Selection then
 * works out from the band which elements it holds. An arrow key moves those elements in world
 * units through the session and shifts the band by the matching number of pixels, so the two stay
 * together.
 */
#include "editor/graph_window_parts.h"

#include <QCursor>
#include <QKeyEvent>

#include <algorithm>

#include "editor/session_signals.h"
#include "model/drawing.h"
#include "session/session.h"

namespace fv {

using namespace graph;

std::vector<int> tDraw::Selection() const {
    std::vector<int> positions = AreaContents();
    // The single selected element counts only when no shown area holds anything.
    if (positions.empty() && SelectedItem() != nullptr)
        positions.push_back(Session.Doc().Selected);
    return positions;
}

void tDraw::ShowArea(const tWorldRect &world) {
    // Must come first: it erases the old band at its old place and clears AreaShownFlag, which is
    // set again below.
    EndInteraction();
    AreaBand = tBand{
        Clamp16(View().ScreenX(world.Left) - 2), Clamp16(View().ScreenY(world.Top) - 2),
        Clamp16(View().ScreenX(world.Right) + 2), Clamp16(View().ScreenY(world.Bottom) + 2), false};
    AreaShownFlag = true;
    DrawBand(AreaBand);
}

void tDraw::SelectAll() {
    const tScreen &doc = Session.Doc();
    if (doc.Count() == 0)
        return;
    ShowArea(Extents(doc));
}

void tDraw::SelectPasted(const std::vector<int> &positions) {
    const tScreen &doc = Session.Doc();
    bool first = true;
    tWorldRect all;
    for (int p : positions) {
        // Positions out of range and connectors add nothing to the extents; if nothing else
        // remains, the present area is left alone.
        if (p < 0 || p >= doc.Count() || AsConnector(doc.At(p)))
            continue;
        const tWorldRect b = doc.At(p)->Bounds();
        if (first) {
            all = b;
            first = false;
        } else {
            all = {std::min(all.Left, b.Left), std::min(all.Top, b.Top),
                   std::max(all.Right, b.Right), std::max(all.Bottom, b.Bottom)};
        }
    }
    if (!first)
        ShowArea(all);
}

std::optional<std::array<int, 2>> tDraw::PointerWorld() const {
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (!QRect(QPoint(0, 0), ClientSize()).contains(at))
        return std::nullopt;
    return std::array<int, 2>{View().WorldX(at.x()), View().WorldY(at.y())};
}

bool tDraw::CancelInteraction() {
    if (!DefiningAreaFlag && !AreaShownFlag && !ConnectingFlag && !MovingFlag)
        return false;
    EndInteraction();
    return true;
}

void tDraw::keyPressEvent(QKeyEvent *event) {
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Escape:
        if (!CancelInteraction())
            QWidget::keyPressEvent(event);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // One grid step, one merging "Move" step of the undo stack however often it is pressed.
    const std::vector<int> positions = Selection();
    if (positions.empty() || DefiningAreaFlag || MovingFlag)
        return;
    // A grid size of zero still moves by one unit.
    const int step = std::max<int>(1, View().GridSize);
    const bool area = AreaShownFlag;
    Session.Session().MoveElements(positions, dx * step, dy * step);
    if (area) {
        // The step is in world units, the band in pixels: a step of 10 at zoom 1.5 shifts the band
        // by 15.
        const int sx = Round(View().Zoom * static_cast<float>(dx * step));
        const int sy = Round(View().Zoom * static_cast<float>(dy * step));
        EraseBand(AreaBand);
        AreaBand.Left = Clamp16(AreaBand.Left + sx);
        AreaBand.Right = Clamp16(AreaBand.Right + sx);
        AreaBand.Top = Clamp16(AreaBand.Top + sy);
        AreaBand.Bottom = Clamp16(AreaBand.Bottom + sy);
        AreaShownFlag = true;
        DrawBand(AreaBand);
    }
}

} // namespace fv
