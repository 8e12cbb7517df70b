// The Time Line window: one row per block of the block list (left to right on the graph), one cell
// per time block of the cycle, white when the block works in that time block and silver when it is
// idle. Clicks edit the rows; during a run the window shows where the clock stands in the cycle
// with a progress bar that scrolls itself into view. The window reads the document and the run
// state of the session it is given and owns nothing of them.
//
// Also the time-unit names and factors that every window showing a duration shares.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QFont>
#include <QRect>

#include "results/names.h"
#include "views/result_output.h"

class QPainter;

namespace fv {

class tSessionSignals;

class tBlock;
struct tFontRecord;

// The screen font of a font record (its size taken at 96 pixels per inch, as the record says).
QFont FontOfRecord(const tFontRecord &record);

class TScript : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TScript(tSessionSignals &session, QWidget *parent = nullptr);

    // The run's refresh: the caption and the progress bar.
    void RunRefresh();
    // RefreshAll: the rows are taken again from the block list and everything is repainted.
    void Rebuild();
    // The window became the active child window: the click that activated it toggles nothing.
    void Activated();
    // "Time Line", or "Clock:" and the clock while a run is running or exists.
    void UpdateCaption();

    // The layout of the last measurement, in viewport coordinates.
    int ColumnWidth() const { return Col; }
    int RowHeight() const { return Row; }
    int NameColumnWidth() const { return NameCol; }
    QRect GridRect() const { return Grid; }
    QRect ProgressRect() const;
    QRect CellRect(int row, int column) const;
    bool AutoScrolling() const { return AutoScroll; }
    // The block list as last measured.
    const std::vector<tBlock *> &Rows() const { return RowBlocks; }
    // Measures the font and the rows and places the grid at the current scroll position.
    void Layout();
    // The size of the whole drawing, unscrolled.
    QSize DrawingSize() const;
    // Copy to Clipboard: the whole drawing from its top left corner, painted by the window's own
    // routine; false (nothing to picture) for a model without elements or one that ignores the
    // time line.
    bool Picture(tPictureSpec &picture);

    static constexpr int TopMargin = 40;
    // Room right of the grid in the drawing's width.
    static constexpr int DrawingMargin = 20;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    tSessionSignals &Session;
    void UpdateScrollRanges();
    void DrawProgress(QPainter &p, bool running);
    void PaintTo(QPainter &p, const QRect &region, bool running);
    int ProgressOffset() const;

    std::vector<tBlock *> RowBlocks;
    QFont ScriptFont;
    int Col = 8;
    int Row = 14;
    int NameCol = 8;
    QRect Grid;
    bool AutoScroll = false;
};

} // namespace fv
