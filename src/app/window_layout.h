// Where the child windows stand in the main window's frame: the first-start layout, laid out on
// the frame's real size and kept through every resize of the main window until the user moves or
// resizes a child window (Window > "Arrange as at start" brings it back and keeps it again), and
// the places of Tile Horizontal and Tile Vertical, in rows and columns that keep every window
// large enough to read.
#pragma once

#include <array>
#include <vector>

#include <QObject>
#include <QRect>

class QMdiArea;
class QMdiSubWindow;

namespace fv {

// The child windows at a first start, by window kind: the Graph window large at the top left,
// the Time Line and Table windows beside it, Summary, Resource Use and Charts in a row below.
std::array<QRect, 6> FirstStartLayout(QSize area);

// The places of n tiled windows in an area: Tile Horizontal (strips) stacks wide windows, in two
// columns from four windows on; Tile Vertical puts tall windows side by side, in two rows from
// four windows on. A last row or column that is not full shares the whole width or height.
std::vector<QRect> TileLayout(QSize area, int n, bool strips);

// Made as a child of the frame area, which owns it.
class tWindowLayout : public QObject {
    Q_OBJECT
public:
    tWindowLayout(QMdiArea &area, const std::array<QMdiSubWindow *, 6> &frames);
    ~tWindowLayout() override;

    // Every child window shown in its normal state at its first-start place on the frame's
    // current size; the layout then follows the frame's resizes.
    void ArrangeAsAtStart();
    // True while the layout follows the frame: no child window has been moved or resized since.
    bool Following() const { return Follow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Place();

    QMdiArea &Area;
    std::array<QMdiSubWindow *, 6> Frames;
    std::array<QRect, 6> Placed{};
    bool Follow = false;
    bool Placing = false;
};

} // namespace fv
