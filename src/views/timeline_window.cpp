/*
 * Draws a grid of on and off cells, one row per block, and turns mouse releases into edits of the
 * schedules behind it. Layout takes the rows, the font, the cell sizes and the scrolled grid
 * position afresh; painting, the progress bar and hit testing read those fields, so it has to run
 * before them and again after a scroll. PaintTo draws the whole content for the window and for the
 * clipboard picture, while the refresh of a run asks for the progress bar alone. Clicks change the
 * marks inside the session's Edit, and the commands are updated if a mark really changed.
 */
#include "views/timeline_window.h"

#include <algorithm>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "editor/model_text.h"
#include "editor/qt_canvas.h"
#include "editor/session_signals.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/canvas.h"
#include "model/document.h"
#include "model/geometry.h"
#include "model/text.h"
#include "model/time_units.h"

namespace fv {

namespace {

// Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255.
QColor ColourOf(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

const QColor OnColour = Qt::white;
const QColor OffColour(192, 192, 192);

// Text with its top-left corner at the point, as every window of the program writes it.
void TextAt(QPainter &p, int x, int y, const QString &text) {
    // Qt places text by its baseline, so the ascent is added to turn a top edge into one.
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

// A cell as the grid draws it: outlined with the pen, one pixel wider and higher than the spacing
// so that neighbours share their borders.
void Cell(QPainter &p, int x, int y, int w, int h, const QColor &fill) {
    p.setBrush(fill);
    p.drawRect(x, y, w, h);
}

} // namespace

QFont FontOfRecord(const tFontRecord &record) {
    QFont font(ToQString(record.FaceName));
    // Points at 96 pixels per inch, rounded as the platform rounds MulDiv.
    const int pixels = (record.Size * 96 + 36) / 72;
    // Adding 36, half of 72, rounds to the nearest pixel: 10 points give 996 / 72 = 13. Qt refuses
    // a pixel size below 1, hence the lower bound.
    font.setPixelSize(std::max(1, pixels));
    // The style is a bit set, so a value of 5 means bold and underlined.
    font.setBold((record.Style & 1) != 0);
    font.setItalic((record.Style & 2) != 0);
    font.setUnderline((record.Style & 4) != 0);
    font.setStrikeOut((record.Style & 8) != 0);
    return font;
}

TScript::TScript(tSessionSignals &session, QWidget *parent)
    : QAbstractScrollArea(parent), Session(session) {
    setObjectName("TScript");
    setWindowTitle("Time Line");
    setStatusTip("This is where you schedule block on/off time");
    viewport()->setStatusTip(statusTip());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TScript::UpdateCaption() {
    const tRunControl *run = &Session.Control();
    if (run && (run->Running() || run->RunExists()))
        setWindowTitle(QString::fromStdString(
            "Clock:" + Trim(RealText(static_cast<long double>(run->Ctx.Clock), 0, 2))));
    else
        setWindowTitle("Time Line");
}

void TScript::RunRefresh() {
    UpdateCaption();
    Layout();
    // paintEvent tests for this same widened rectangle. If the one here grew beyond that one, each
    // refresh of a run would repaint the whole window.
    viewport()->update(ProgressRect().adjusted(-1, -1, 1, 1));
}

void TScript::Rebuild() {
    UpdateCaption();
    Layout();
    // The ranges come from the sizes Layout has just measured, so it must run first.
    UpdateScrollRanges();
    viewport()->update();
}

void TScript::Activated() {
    // mouseReleaseEvent asks for this with TakeIgnoredClick and then drops the release.
    Session.Control().IgnoreNextClick();
    // Lets paintEvent take its short path, the bar alone, again.
    AutoScroll = false;
}

void TScript::Layout() {
    // The block pointers are fetched anew at each layout, so none is carried over from before an
    // edit of the model.
    RowBlocks.clear();
    const tScreen *doc = &Session.Doc();
    if (doc)
        RowBlocks = FillNodeList(*doc);
    if (doc)
        ScriptFont = FontOfRecord(doc->TimeLineFont);
    const QFontMetrics fm(ScriptFont);
    // Row and Col are divisors in mouseReleaseEvent and must not be 0.
    Row = std::max(1, fm.height());
    std::size_t longest = 0;
    for (const tBlock *b : RowBlocks)
        longest = std::max(longest, b->Name.size());
    // The names are not measured; each character counts as wide as an M, with one more as a gap. A
    // longest name of 7 and an M of 10 pixels give 80.
    NameCol = fm.horizontalAdvance('M') * static_cast<int>(longest + 1);

    const int blocks = doc ? doc->BlocksPerCycle : 0;
    // A column is at least as wide as "o"; where the window has room, the cycle's columns share
    // its width, up to three times that, so that a cell is large enough to hit with the mouse.
    const int least = std::max(1, fm.horizontalAdvance('o'));
    const int room = viewport()->width() - NameCol - DrawingMargin;
    // With a room of 500 pixels and an "o" of 7, 24 blocks get 20 pixels each; 100 blocks would
    // get 5, are held at 7 and make the window scroll. The test for 0 blocks avoids a division by
    // zero.
    Col = blocks > 0 ? std::clamp(room / blocks, least, 3 * least) : least;
    // The grid is kept in viewport coordinates, so it goes out of date as soon as a scroll bar
    // moves.
    const int left = NameCol - horizontalScrollBar()->value();
    const int top = TopMargin - verticalScrollBar()->value();
    const int right = blocks * Col + left;
    const int bottom = static_cast<int>(RowBlocks.size()) * Row + top;
    // A QRect made from two points includes both, so right() returns exactly this value and
    // right() - left() is blocks * Col, the span ProgressOffset works with.
    Grid = QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect TScript::ProgressRect() const {
    // left, top - 20 up to (not including) right + 1, top - 10.
    return QRect(Grid.left(), Grid.top() - 20, Grid.right() + 1 - Grid.left(), 10);
}

QRect TScript::CellRect(int row, int column) const {
    // Neither index is checked; one past the grid simply gives a rectangle past it.
    return QRect(column * Col + Grid.left(), row * Row + Grid.top(), Col + 1, Row + 1);
}

void TScript::UpdateScrollRanges() {
    const QSize drawing = DrawingSize();
    const int width = drawing.width();
    const int height = drawing.height();
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const int hMax = std::max(0, width - viewport()->width());
    const int vMax = std::max(0, height - viewport()->height());
    // This runs in full paints and bar paints alike, so a range that still fits is left alone; a
    // new one may resize the viewport and cause another layout.
    if (h->maximum() != hMax)
        h->setRange(0, hMax);
    if (v->maximum() != vMax)
        v->setRange(0, vMax);
    h->setPageStep(std::max(1, viewport()->width()));
    v->setPageStep(std::max(1, viewport()->height()));
    h->setSingleStep(Col);
    v->setSingleStep(Row);
}

void TScript::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The column width depends on the viewport's width, so the cells are measured again before the
    // ranges.
    Layout();
    UpdateScrollRanges();
}

void TScript::scrollContentsBy(int, int) {
    viewport()->update();
}

int TScript::ProgressOffset() const {
    const tScreen *doc = &Session.Doc();
    const tRunControl *run = &Session.Control();
    const int span = Grid.right() - Grid.left();
    // Without a block length or a grid width there is nothing to divide by, and the bar stays
    // empty.
    if (!doc || !run || doc->BlockLength <= 0 || span <= 0)
        return 0;
    const long double clock = run->Ctx.Clock;
    const long long x = RoundHalfEven(clock / doc->BlockLength * Col);
    // The remainder starts the bar afresh in every cycle. With blocks of 60, columns of 20 and 24
    // blocks the span is 480; a clock of 1500 lies at 500 and shows at 20.
    return static_cast<int>(x % span);
}

void TScript::DrawProgress(QPainter &p, bool running) {
    int x = ProgressOffset();
    if (running) {
        const int point = Grid.left() + x;
        if (point < 0 || point >= viewport()->width()) {
            // Bring the bar's point into view and paint everything once at the new position.
            QScrollBar *h = horizontalScrollBar();
            // Adding the scroll value turns the point into an unscrolled position, and taking off
            // Col leaves one column visible before it. A point at 700 with the bar at 100 and Col
            // 20 scrolls to 780, which puts the point at 20, if the range reaches that far.
            h->setValue(point + h->value() - Col);
            // Sends the queued paint down paintEvent's full path, since the cells have to follow
            // the new scroll position too.
            AutoScroll = true;
            viewport()->update();
            Layout();
            x = ProgressOffset();
        }
    }
    const QRect bar = ProgressRect();
    const tAppearanceItem &gauges = Session.Session().Appearance()[apGauges];
    p.setBrush(ScreenColour(Session.Session().Appearance()));
    p.setPen(ColourOf(ColourOfIndex(gauges.BrushColour)));
    // drawRect covers one pixel more than the size it is given, so the rectangle is shrunk to keep
    // the outline inside the bar.
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    if (x > 0)
        p.fillRect(QRect(bar.left(), bar.top(), x, bar.height()),
                   ColourOf(ColourOfIndex(gauges.PenColour)));
}

void TScript::paintEvent(QPaintEvent *event) {
    QPainter p(viewport());
    UpdateCaption();
    Layout();
    // Follows Layout, whose sizes it reads, and precedes the drawing.
    UpdateScrollRanges();
    const bool running = Session.Control().Running();
    p.setFont(ScriptFont);

    // A run's refresh repaints the bar alone; any other paint draws everything in its region.
    if (running && !AutoScroll && ProgressRect().adjusted(-1, -1, 1, 1).contains(event->rect())) {
        DrawProgress(p, true);
        return;
    }
    PaintTo(p, event->rect(), running);
}

QSize TScript::DrawingSize() const {
    const tScreen *doc = &Session.Doc();
    const int blocks = doc ? doc->BlocksPerCycle : 0;
    // The six extra rows and 20 pixels make room for the total and the legend, whose last line
    // starts six rows under the grid. Four blocks of 14 pixels give 40 + 14 * 10 + 20 = 200. Col,
    // Row and NameCol must already be measured.
    return QSize(blocks * Col + NameCol + DrawingMargin,
                 TopMargin + Row * (static_cast<int>(RowBlocks.size()) + 6) + 20);
}

bool TScript::Picture(tPictureSpec &picture) {
    const tScreen *doc = &Session.Doc();
    if (!doc || doc->Count() == 0 || doc->IgnoreTimeLine)
        return false;
    Layout();
    picture.Extent = DrawingSize();
    picture.Suggested = picture.Extent * 10;
    // The function keeps a pointer to the window, so it has to be run while the window exists.
    picture.Paint = [this](QPainter &p) {
        // Drawn from the top left corner; the window keeps its scroll position.
        QScrollBar *h = horizontalScrollBar();
        QScrollBar *v = verticalScrollBar();
        const int oldH = h->value();
        const int oldV = v->value();
        {
            // With their signals blocked the bars move without scrollContentsBy being called, so
            // the window is not repainted at the top.
            const QSignalBlocker blockH(h);
            const QSignalBlocker blockV(v);
            h->setValue(0);
            v->setValue(0);
            Layout();
            p.setFont(ScriptFont);
            // Passed as not running, because DrawProgress would otherwise scroll the window in the
            // middle of the picture.
            PaintTo(p, QRect(QPoint(0, 0), DrawingSize()), false);
            h->setValue(oldH);
            v->setValue(oldV);
        }
        // The scroll values are back, so the grid is placed for the window again.
        Layout();
    };
    return true;
}

void TScript::PaintTo(QPainter &p, const QRect &region, bool running) {
    const tScreen *doc = &Session.Doc();
    p.fillRect(region, ScreenColour(Session.Session().Appearance()));
    const QColor textColour = ColourOf(doc->TimeLineFont.Colour);
    const int hPos = horizontalScrollBar()->value();
    const int vPos = verticalScrollBar()->value();
    const int left = Grid.left();
    const int top = Grid.top();
    const int right = Grid.right();
    const int bottom = Grid.bottom();

    p.setPen(textColour);
    TextAt(p, left, -vPos,
           QString::fromStdString("Time Line (One Block is " + IntText(doc->BlockLength) + " " +
                                  TimeUnitName(doc->TimeUnit) + ")"));

    for (std::size_t i = 0; i < RowBlocks.size(); ++i) {
        const int y = static_cast<int>(i) * Row + top;
        p.setPen(textColour);
        // Names move with the horizontal scroll like the cells do; they are not pinned to the left
        // edge.
        TextAt(p, -hPos, y, ToQString(RowBlocks[i]->Name));
        p.setPen(Qt::black);
        const Schedule &row = RowBlocks[i]->Node().Schedule;
        // The row's own length sets the number of cells. '*' is the on mark, and any other mark
        // shows as idle.
        for (int j = 0; j < row.Length(); ++j)
            Cell(p, j * Col + left, y, Col, Row, row.MarkAt(j) == '*' ? OnColour : OffColour);
    }

    // One line per hour, day, week ... when a cycle spans at least one larger unit.
    const int factor = TimeUnitFactor(doc->TimeUnit);
    if (doc->BlockLength > 0 &&
        static_cast<long>(doc->BlocksPerCycle) * doc->BlockLength >= factor) {
        // The width of one larger unit in pixels: with a factor of 60, blocks of 15 and columns of
        // 20 it is 80, a line after every fourth column.
        const long long spacing =
            RoundHalfEven(static_cast<long double>(factor) / doc->BlockLength * Col);
        // Lines one column apart would merely thicken the cell borders, and a spacing of 0 would
        // keep the loop from ending.
        if (spacing != Col && spacing > 0) {
            p.setPen(QPen(Qt::black, 2));
            for (long long x = left; x <= right; x += spacing)
                p.drawLine(static_cast<int>(x), top - 5, static_cast<int>(x), bottom);
        }
    }

    DrawProgress(p, running);

    p.setPen(textColour);
    // Converted before the multiplication, so that a long cycle does not overflow an integer.
    const long double cycle = static_cast<long double>(doc->BlocksPerCycle) * doc->BlockLength;
    TextAt(p, left, bottom,
           QString::fromStdString("Total time is " + InNextUnit(cycle, doc->TimeUnit)));
    // The legend starts one column from the drawing's left edge, under the names rather than under
    // the grid.
    const int legendX = Col - hPos;
    TextAt(p, legendX, bottom + 2 * Row, "Click on block to turn on/off");
    TextAt(p, legendX, bottom + 3 * Row, "Click to left to turn row on/off");
    TextAt(p, legendX, bottom + 4 * Row, "Click above to turn column on/off");
    p.setPen(Qt::black);
    Cell(p, legendX, bottom + 5 * Row, Col, Row, OnColour);
    Cell(p, legendX, bottom + 6 * Row, Col, Row, OffColour);
    p.setPen(textColour);
    TextAt(p, 2 * Col - hPos, bottom + 5 * Row, " Schedule block to run during this period");
    TextAt(p, 2 * Col - hPos, bottom + 6 * Row, " Make block idle during this period");
}

// The window acts on the release alone.
void TScript::mousePressEvent(QMouseEvent *event) {
    event->accept();
}

void TScript::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // Tested before anything else, so the click that activated the window makes no edit.
    if (Session.Control().TakeIgnoredClick())
        return;
    tScreen *doc = &Session.Doc();
    Layout();
    const QPoint pos = event->position().toPoint();
    const int dx = pos.x() + horizontalScrollBar()->value() - NameCol;
    const int dy = pos.y() + verticalScrollBar()->value() - TopMargin;
    // Negative distances are caught first, because integer division rounds towards zero: -5 / 20
    // would give 0 and hit the first column. -1 stands for the name column, or for the area above
    // the grid in the row.
    const int c = dx < 0 ? -1 : dx / Col;
    const int r = dy < 0 ? -1 : dy / Row;
    const int rows = static_cast<int>(RowBlocks.size());
    // Each click is one step of the session's undo stack.
    bool changed = false;
    Session.Session().Edit(
        "Time Line",
        [&](tScreen &) {
            if (c >= 0 && r >= 0) {
                if (r < rows) {
                    Schedule &row = RowBlocks[static_cast<std::size_t>(r)]->Node().Schedule;
                    const std::string before = row.Marks;
                    row.ToggleBlock(c);
                    // The marks are compared, so a toggle without effect does not count as a
                    // change.
                    changed = row.Marks != before;
                    viewport()->update(CellRect(r, c).adjusted(-1, -1, 1, 1));
                }
            } else if (c < 0 && r >= 0) {
                if (r < rows) {
                    Schedule &row = RowBlocks[static_cast<std::size_t>(r)]->Node().Schedule;
                    const std::string before = row.Marks;
                    // The first cell is turned over and then copied along the row, so a row whose
                    // first cell was on goes off as a whole, however mixed it was.
                    row.ToggleBlock(0);
                    row.CopyFirstToAll();
                    changed = row.Marks != before;
                    viewport()->update(
                        QRect(0, r * Row + Grid.top() - 1, viewport()->width(), Row + 3));
                }
            } else if (r < 0 && c >= 0) {
                if (rows > 0 && c < RowBlocks.front()->Node().Schedule.Length()) {
                    // The first row decides for the column: if its cell is on, the cells of all
                    // rows go off, even where they differed.
                    const bool on = !RowBlocks.front()->Node().Schedule.IsOn(c);
                    for (tBlock *b : RowBlocks) {
                        Schedule &row = b->Node().Schedule;
                        const std::string before = row.Marks;
                        row.SetBlock(c, on, doc->BlocksPerCycle);
                        // One altered row is enough, so earlier results are kept.
                        changed = changed || row.Marks != before;
                    }
                    viewport()->update(
                        QRect(CellRect(0, c).left() - 1, Grid.top() - 1, Col + 3, rows * Row + 3));
                }
            }
        },
        tSession::tRebuild::None);
    if (changed)
        Session.Program().UpdateCommands();
}

} // namespace fv
