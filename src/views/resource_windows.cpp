/*
 * Draws the use of the resource pool, or leaves it to a chart, and shows lists of text lines in
 * small dialogs. A paint first asks ChartCovers and then draws through DrawOn, which leaves the
 * measured layout in Own; the scroll ranges and the size of the picture are taken from that
 * layout. A list dialog takes its lines once, when it is built, and its display, clipboard text
 * and CSV all come from that listing.
 */
#include "views/resource_windows.h"

#include <algorithm>
#include <sstream>

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "editor/model_text.h"
#include "editor/qt_canvas.h"
#include "results/parts_on_hand.h"
#include "results/resource_views.h"
#include "session/view_csv.h"

namespace fv {

TResourceDisplay::TResourceDisplay(const tScreen &doc, const tResultOptions &options,
                                   const tAppearance &scheme, MessageSink &sink, QWidget *parent)
    : tChartedWindow(sink, "ResourceUseChart", Hint, parent)
    , Doc(doc)
    , Options(options)
    , Scheme(scheme) {
    setObjectName("TResourceDisplay");
    setWindowTitle("Resource Use");
    setStatusTip(Hint);
    viewport()->setStatusTip(Hint);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Built from the document and not from the drawing, so the CSV needs no earlier paint.
    Save.Csv = [this] { return ResourceUseCsv(BuildResourceUse(Doc)); };
    Save.Picture = [this](tPictureSpec &picture) { return Picture(picture); };
}

bool TResourceDisplay::ChartShown() const {
    return Options.PresentationGraphics && Doc.Pool.Count() > 0;
}

void TResourceDisplay::Refresh() {
    RefreshChart();
}

// Stricter than ChartShown: while Doc.Count() is 0 the chart stays hidden even if the pool holds
// resources, and paintEvent fills in the background only.
bool TResourceDisplay::ChartWanted() const {
    return ChartShown() && Doc.Count() > 0;
}

tChartData TResourceDisplay::ChartNow() const {
    return ResourceUseChart(BuildResourceUse(Doc));
}

void TResourceDisplay::DrawOn(Canvas &canvas, int scrollX, int scrollY, bool picture) {
    Own.Draw(canvas, Doc, Scheme, scrollX, scrollY, picture);
}

void TResourceDisplay::paintEvent(QPaintEvent *event) {
    // Comes before the test for an empty document because the call also hides a chart left over
    // from before.
    const bool covered = ChartCovers();
    if (Doc.Count() == 0) {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), ScreenColour(Scheme));
        return;
    }
    if (covered)
        return;
    QPainter painter(viewport());
    painter.fillRect(event->rect(), ScreenColour(Scheme));
    tQtCanvas canvas(painter);
    DrawOn(canvas, horizontalScrollBar()->value(), verticalScrollBar()->value(), false);
    canvas.RestoreAll();
    const tResourceUseLayout &l = Own.Layout;
    // Only valid after the drawing above, which updates the layout. A drawing that ends at 900 in
    // a viewport 600 wide gives a range of 300; one that fits gives 0, and the scroll bar goes
    // away.
    const int hMax = std::max(0, l.RightEnd - viewport()->width());
    const int vMax = std::max(0, l.DrawingHeight - viewport()->height());
    // A new range can show or hide a scroll bar, which resizes the viewport and causes another
    // paint. Setting it only when it differs lets that settle.
    if (horizontalScrollBar()->maximum() != hMax)
        horizontalScrollBar()->setRange(0, hMax);
    if (verticalScrollBar()->maximum() != vMax)
        verticalScrollBar()->setRange(0, vMax);
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
}

bool TResourceDisplay::Picture(tPictureSpec &picture) {
    if (Doc.Pool.Count() == 0)
        return false;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    if (!Own.Measured) {
        // Never painted (hidden or covered by its chart): measure on a picture of the screen.
        QImage probe(1, 1, QImage::Format_RGB32);
        // 3780 dots per metre are 96 dots per inch (3780 * 0.0254 = 96.01), so text is measured as
        // on a 96 dpi screen. One pixel is enough, as only the layout is wanted and not the image.
        probe.setDotsPerMeterX(3780);
        probe.setDotsPerMeterY(3780);
        QPainter painter(&probe);
        tQtCanvas canvas(painter);
        DrawOn(canvas, 0, 0, false);
    }
    const tResourceUseLayout &l = Own.Layout;
    picture.Extent = QSize(l.DrawingWidth, l.DrawingHeight);
    picture.Suggested = QSize(10 * l.DrawingWidth, 10 * l.DrawingHeight);
    // Draws the document as it is when the function is called, and holds this, so the window must
    // outlive the picture's use.
    picture.Paint = [this](QPainter &painter) {
        tQtCanvas canvas(painter);
        DrawOn(canvas, 0, 0, true);
        canvas.RestoreAll();
    };
    return true;
}

// ---- List dialogs

tListDialog::tListDialog(const tListing &listing, MessageSink &sink, QWidget *parent)
    : QDialog(parent), Save(sink), Listing(listing) {
    setWindowTitle(ToQString(listing.Caption));
    // Only the system menu among the border icons.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Menu = new QMenuBar(this);
    QMenu *copy = Menu->addMenu("Copy");
    ToClipboard = copy->addAction("To Clipboard");
    ToClipboard->setObjectName("ToClipboard");
    connect(ToClipboard, &QAction::triggered, this, [this] { CopyClick(); });
    List = new QListWidget(this);
    List->setObjectName("ListBox1");
    List->setSelectionMode(QAbstractItemView::NoSelection);
    List->setFocusPolicy(Qt::NoFocus);
    for (const std::string &line : listing.Lines) {
        auto *item = new QListWidgetItem(ToQString(line), List);
        item->setSizeHint(QSize(0, 16));
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(Menu);
    layout->addWidget(List);
    resize(360, 220);
    // Reads the dialog's own copy of the listing; the one passed in can be a temporary, as in the
    // two classes below.
    Save.Csv = [this] { return ListingCsv(Listing); };
}

std::size_t tListDialog::TextSize() const {
    return ListTextSize(Listing.Lines);
}

void tListDialog::CopyClick() {
    PutOnClipboard(TextMimeData(Listing.Lines));
}

void tListDialog::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    Save.AddTo(menu, this);
    menu.exec(event->globalPos());
}

// The list is built before the base class is constructed, and neither doc nor block is kept, so an
// open dialog goes on showing the state at its creation.
TResourceUse::TResourceUse(const tScreen &doc, const tBlock &block, MessageSink &sink,
                           QWidget *parent)
    : tListDialog(BuildResourceUseList(doc, block), sink, parent) {
    setObjectName("TResourceUse");
}

TPartsOnHand::TPartsOnHand(const tAssemblePoint &point, MessageSink &sink, QWidget *parent)
    : tListDialog(BuildPartsOnHand(point), sink, parent) {
    setObjectName("TPartsOnHand");
    const char *hint = "Parts on hand - press F1 for help";
    setStatusTip(hint);
    List->setStatusTip(hint);
}

} // namespace fv
