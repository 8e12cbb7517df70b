/*
 * Paints the graph window by way of an off-screen image. InvalidateModel gathers stale areas in
 * BufferDirty and asks Qt for a paint; paintEvent then settles the scroll bars, sizes the buffer,
 * renders the stale part of the model into it and copies it to the window. Flash lines and rubber
 * bands go straight onto the window, so a later copy of the buffer wipes them out. The order in
 * paintEvent matters, because scroll bars change the client size that the buffer is made for.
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

// ---- Painting

tDrawContext tDraw::PaintContext() const {
    tDrawContext ctx = Session.Session().DrawContext();
    ctx.RunDisplay = Session.Control().RunDisplay();
    ctx.Running = Session.Control().Running();
    ctx.Clock = Session.Control().Ctx.Clock;
    ctx.Selected = SelectedElement(Session.Doc());
    // The hook is optional; without it the context keeps the value it came with.
    if (CriticalPath)
        ctx.CriticalPath = CriticalPath();
    return ctx;
}

void tDraw::EnsureBuffer() {
    const qreal ratio = devicePixelRatioF();
    // At least one pixel each way, because a painter cannot start on an empty image.
    const QSize client = ClientSize().expandedTo(QSize(1, 1));
    // The image is sized in device pixels: a client of 800 by 600 at ratio 1.5 needs 1200 by 900.
    const QSize pixels = (QSizeF(client) * ratio).toSize();
    if (Buffer.size() == pixels && Buffer.devicePixelRatio() == ratio)
        return;
    Buffer = QImage(pixels, QImage::Format_RGB32);
    Buffer.setDevicePixelRatio(ratio);
    // Text measured on the picture must be what the window shows.
    SetImageResolution(Buffer, logicalDpiX(), logicalDpiY());
    // A new image has undefined contents, so all of it must be rendered. This replaces the areas
    // gathered so far, which the full client covers.
    BufferDirty = QRegion(QRect(QPoint(0, 0), client));
}

void tDraw::Render(const QRegion &region) {
    if (region.isEmpty())
        return;
    QPainter painter(&Buffer);
    // The fill below takes the bounding rectangle, which can be larger than the region; the clip
    // keeps it off pixels that must stay.
    painter.setClipRegion(region);
    painter.fillRect(region.boundingRect(), ScreenColour(Session.Session().Appearance()));
    tQtCanvas canvas(painter);
    canvas.SetFont(CanvasFontOf(Session.Doc().GraphFont));
    tRecordingSink failures;
    DrawDocument(Session.Doc(), canvas, PaintContext(), failures);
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
        // A paint without failures forgets the last ones, so the same failure is reported again if
        // it comes back.
        LastPaintErrors.clear();
        return;
    }
    if (messages == LastPaintErrors || ReportingPaintErrors)
        return;
    LastPaintErrors = messages;
    // The zero timer runs after control returns to the event loop, and is dropped if the window is
    // destroyed first. While the messages are up, ReportingPaintErrors keeps further paints from
    // queuing more.
    QTimer::singleShot(0, this, [this, messages] {
        ReportingPaintErrors = true;
        for (const auto &[text, caption] : messages)
            Session.Sink().Show(text, caption, tIcon::Error);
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
    // Rounded edges can fall a pixel short, so the rectangle grows by one pixel on each side.
    return QRect(QPoint(View().ScreenX(r.Left), View().ScreenY(r.Top)),
                 QPoint(View().ScreenX(r.Right), View().ScreenY(r.Bottom)))
        .normalized()
        .adjusted(-1, -1, 1, 1);
}

void tDraw::paintEvent(QPaintEvent *event) {
    UpdateCaption();
    {
        // Changing the ranges can move a bar, and its signal would lead to ScrollChanged and a new
        // invalidation from inside the paint. With signals blocked, the scroll position has to be
        // copied to the view by hand.
        const QSignalBlocker blockH(HorzScrollBar), blockV(VertScrollBar);
        const QSize before = ClientSize();
        UpdateScrollRanges();
        View().ScrollX = static_cast<float>(HorzScrollBar->value());
        View().ScrollY = static_cast<float>(VertScrollBar->value());
        if (ClientSize() != before)
            BufferDirty += QRect(QPoint(0, 0), size());
    }
    EnsureBuffer();
    // While the tick loop runs only what was invalidated on purpose is painted
    // again: the connections drawn before the run are not painted during it and
    // must stay.
    const bool running = Session.Control().Running();
    QRegion dirty = BufferDirty;
    if (!running)
        dirty += event->region();
    dirty &= QRect(QPoint(0, 0), ClientSize());
    // Emptied before rendering, so that an area invalidated while the model is drawn is kept for
    // the next paint.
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

} // namespace fv
