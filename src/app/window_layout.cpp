#include "app/window_layout.h"

#include <algorithm>

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace fv {

std::array<QRect, 6> FirstStartLayout(QSize area) {
    const int w = std::max(area.width(), 300);
    const int h = std::max(area.height(), 200);
    const int graphWidth = w * 3 / 5;
    const int top = h * 5 / 8;
    const int half = top / 2;
    const int third = w / 3;
    std::array<QRect, 6> r;
    r[0] = QRect(0, 0, graphWidth, top);                        // Graph
    r[2] = QRect(graphWidth, 0, w - graphWidth, half);          // Time Line
    r[1] = QRect(graphWidth, half, w - graphWidth, top - half); // Table
    r[3] = QRect(0, top, third, h - top);                       // Summary
    r[4] = QRect(third, top, third, h - top);                   // Resource Use
    r[5] = QRect(2 * third, top, w - 2 * third, h - top);       // Charts
    return r;
}

std::vector<QRect> TileLayout(QSize area, int n, bool strips) {
    std::vector<QRect> places;
    if (n <= 0)
        return places;
    // Along the tiling direction at most three windows; across it as many lines as needed.
    const int lines = (n + 2) / 3;
    const int perLine = (n + lines - 1) / lines;
    for (int i = 0; i < n; ++i) {
        const int line = i / perLine;
        const int at = i % perLine;
        const int inLine = std::min(perLine, n - line * perLine);
        if (strips) {
            // Lines are columns; the windows of a column stack from top to bottom.
            const int x0 = area.width() * line / lines;
            const int x1 = area.width() * (line + 1) / lines;
            const int y0 = area.height() * at / inLine;
            const int y1 = area.height() * (at + 1) / inLine;
            places.emplace_back(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
        } else {
            // Lines are rows; the windows of a row stand side by side.
            const int y0 = area.height() * line / lines;
            const int y1 = area.height() * (line + 1) / lines;
            const int x0 = area.width() * at / inLine;
            const int x1 = area.width() * (at + 1) / inLine;
            places.emplace_back(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
        }
    }
    return places;
}

tWindowLayout::tWindowLayout(QMdiArea &area, const std::array<QMdiSubWindow *, 6> &frames)
    : QObject(&area), Area(area), Frames(frames) {
    Area.viewport()->installEventFilter(this);
    for (QMdiSubWindow *frame : Frames)
        if (frame)
            frame->installEventFilter(this);
}

tWindowLayout::~tWindowLayout() = default;

void tWindowLayout::ArrangeAsAtStart() {
    Follow = true;
    Place();
}

void tWindowLayout::Place() {
    const auto places = FirstStartLayout(Area.viewport()->size());
    Placing = true;
    for (int kind = static_cast<int>(Frames.size()) - 1; kind >= 0; --kind) {
        QMdiSubWindow *frame = Frames[static_cast<std::size_t>(kind)];
        if (!frame)
            continue;
        frame->showNormal();
        frame->setGeometry(places[static_cast<std::size_t>(kind)]);
        Placed[static_cast<std::size_t>(kind)] = frame->geometry();
    }
    Placing = false;
}

bool tWindowLayout::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Resize && type != QEvent::Move)
        return false;
    if (watched == Area.viewport()) {
        if (Follow && type == QEvent::Resize && !Placing)
            Place();
        return false;
    }
    if (!Follow || Placing)
        return false;
    // A child window somewhere else than the layout put it: the user arranges the windows now
    // (a drag, a resize, Tile, Cascade, a restored placement).
    const auto at = std::find(Frames.begin(), Frames.end(), watched);
    if (at != Frames.end() && (*at)->isVisible() &&
        (*at)->geometry() != Placed[static_cast<std::size_t>(at - Frames.begin())])
        Follow = false;
    return false;
}

} // namespace fv
