/*
 * Shows one of several plain-text listings of the model in a scrolling viewport and builds it
 * late: a refresh as a rule just marks it stale, and the next paint, double-click or request for
 * its lines builds it. A build takes the lines from BuildTable, measures them off screen in the
 * table font and sets the scroll ranges from the result; a paint then draws the stored lines at
 * the current scroll position. The options dialog at the end writes its choice into the options
 * that Refresh compares with the listing on show.
 */
#include "views/table_window.h"

#include <algorithm>
#include <sstream>

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "editor/model_text.h"
#include "editor/qt_canvas.h"
#include "model/drawing.h"
#include "model/messages.h"
#include "session/view_csv.h"
#include "views/view_drawing.h"

namespace fv {

tTablForm::tTablForm(tScreen &doc, const tResultOptions &options, const tAppearance &scheme,
                     MessageSink &sink, QWidget *parent)
    : QAbstractScrollArea(parent)
    , Save(sink)
    , Doc(doc)
    , Options(options)
    , Scheme(scheme)
    , Sink(sink) {
    setObjectName("tTablForm");
    setWindowTitle("Table");
    setStatusTip(Hint);
    viewport()->setStatusTip(Hint);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // View is read when the command runs, not now, so a later rebuild is picked up.
    Save.Csv = [this] { return ListingCsv(View); };
    // Built at once, so that the caption, the line height and the scroll ranges hold real values
    // before the first paint or resize.
    Rebuild();
}

void tTablForm::Rebuild() {
    Stale = false;
    View = BuildTable(Doc, Options.Table);
    TableLines = View.Lines;
    setWindowTitle(ToQString(View.Caption));
    // Measured as the paint measures, in the table font on this window.
    QImage probe(1, 1, QImage::Format_RGB32);
    // Nothing is drawn on this one-pixel image; it just lends the painter a device with the
    // window's resolution.
    SetImageResolution(probe, logicalDpiX(), logicalDpiY());
    QPainter painter(&probe);
    tQtCanvas canvas(painter);
    canvas.SetFont(CanvasFontOf(Doc.TableFont));
    ProbeGrids.SetResolution(logicalDpiX(), logicalDpiY());
    const tTableGrid &grid = ProbeGrids.Measure(canvas, TableLines);
    TextHeight = grid.LineHeight;
    Widest = grid.Width;
    // Comes last because the ranges need TableLines and TextHeight from this same build.
    UpdateScrollRanges(Widest);
}

void tTablForm::Refresh() {
    if (View.Contents != Options.Table)
        Rebuild();
    else
        Stale = true;
    viewport()->update();
}

// The accessors go through here, so the lines, the blocks and the line height a caller gets belong
// to one build.
void tTablForm::BuildIfStale() {
    if (Stale)
        Rebuild();
}

// The reference is to the window's own list, which the next rebuild overwrites.
const std::vector<std::string> &tTablForm::Lines() {
    BuildIfStale();
    return TableLines;
}

const std::vector<tBlock *> &tTablForm::NodeList() {
    BuildIfStale();
    return View.NodeList;
}

int tTablForm::LineHeight() {
    BuildIfStale();
    return TextHeight;
}

void tTablForm::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // Just the viewport changed, so the last measured width still holds and nothing is measured
    // again.
    UpdateScrollRanges(Widest);
}

void tTablForm::UpdateScrollRanges(int widest) {
    // Two spare lines follow the last one: 40 lines of 13 pixels make 42 * 13 = 546, so a viewport
    // 300 high scrolls up to 246.
    const int height = (static_cast<int>(TableLines.size()) + 2) * TextHeight;
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const int hMax = std::max(0, widest - viewport()->width());
    const int vMax = std::max(0, height - viewport()->height());
    // A new range can show or hide a scroll bar, which resizes the viewport and leads back here
    // through resizeEvent; an unchanged range is left alone.
    if (h->maximum() != hMax)
        h->setRange(0, hMax);
    if (v->maximum() != vMax)
        v->setRange(0, vMax);
    h->setPageStep(std::max(1, viewport()->width()));
    v->setPageStep(std::max(1, viewport()->height()));
    v->setSingleStep(TextHeight);
}

void tTablForm::Activated() {
    Doc.Selected = -1;
    viewport()->update();
}

void tTablForm::paintEvent(QPaintEvent *event) {
    // Done before the painter opens, since a build measures with a painter of its own and may move
    // the scroll positions used below.
    BuildIfStale();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), ScreenColour(Scheme));
    tQtCanvas canvas(painter);
    PaintGrids.SetResolution(viewport()->logicalDpiX(), viewport()->logicalDpiY());
    DrawTable(canvas, Doc, TableLines, horizontalScrollBar()->value(), verticalScrollBar()->value(),
              tTextSize{viewport()->width(), viewport()->height()}, &PaintGrids);
    canvas.RestoreAll();
}

void tTablForm::scrollContentsBy(int, int) {
    viewport()->update();
}

void tTablForm::mouseMoveEvent(QMouseEvent *event) {
    LastMouseY = event->position().toPoint().y();
    QAbstractScrollArea::mouseMoveEvent(event);
}

void tTablForm::mouseDoubleClickEvent(QMouseEvent *event) {
    event->accept();
    DoubleClickAt(event->position().toPoint());
}

void tTablForm::DoubleClickAt(QPoint at) {
    LastMouseY = at.y();
    if (Options.Table != tTableContents::NodeSummary)
        return;
    // The click is resolved with View and TextHeight, so both must match the present model; View
    // holds plain block pointers.
    BuildIfStale();
    tBlock *block = TableBlockAt(View, LastMouseY, verticalScrollBar()->value(), TextHeight);
    if (!block) {
        Sink.Beep();
        return;
    }
    if (EditBlock)
        EditBlock(*block);
    viewport()->update();
}

void tTablForm::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    Save.AddTo(menu, this);
    menu.exec(event->globalPos());
}

// ---- Table options

TTableOptions::TTableOptions(tResultOptions &options, QWidget *parent)
    : QDialog(parent), Options(options) {
    setObjectName("TTableOptions");
    setWindowTitle("Table");
    auto *group = new QGroupBox("Contents", this);
    group->setObjectName("Contents");
    // The three buttons share the group as parent, which makes them exclusive.
    NodeSummary = new QRadioButton(NodeSummaryCaption, group);
    NodeSummary->setObjectName("NodeSummary");
    ResourceSummary = new QRadioButton(ResourcesByNodeCaption, group);
    ResourceSummary->setObjectName("ResourceSummary");
    ResourceNode = new QRadioButton(ResourcesByResourceCaption, group);
    ResourceNode->setObjectName("ResourceNode");
    auto *inner = new QVBoxLayout(group);
    inner->addWidget(NodeSummary);
    inner->addWidget(ResourceSummary);
    inner->addWidget(ResourceNode);
    switch (options.Table) {
    case tTableContents::NodeSummary:
        NodeSummary->setChecked(true);
        break;
    case tTableContents::ResourcesByNode:
        ResourceSummary->setChecked(true);
        break;
    case tTableContents::ResourcesByResource:
        ResourceNode->setChecked(true);
        break;
    }
    // Closing the dialog in another way rejects it and leaves Options as they were.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void TTableOptions::accept() {
    // Tested in this order, as the listing builders are.
    if (NodeSummary->isChecked())
        Options.Table = tTableContents::NodeSummary;
    else if (ResourceSummary->isChecked())
        Options.Table = tTableContents::ResourcesByNode;
    else if (ResourceNode->isChecked())
        Options.Table = tTableContents::ResourcesByResource;
    // Called after the choice is stored, so whoever waits for the dialog to close finds it in the
    // options.
    QDialog::accept();
}

} // namespace fv
