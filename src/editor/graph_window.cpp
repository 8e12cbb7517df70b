/*
 * Sets up the graph window and keeps its view in step with the model. Zoom and scroll position
 * live in the session's view state; the scroll bars are worked out from the extents of the model,
 * and their values are copied back into the view before a repaint. Commands that alter elements
 * run inside a session edit, and the session's change signals bring the window up to date. The
 * helpers at the end serve the menu commands as well.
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

tDraw::tDraw(tSessionSignals &session, QWidget *parent) : QWidget(parent), Session(session) {
    setObjectName("Draw");
    setWindowTitle("NONAME.FVG");
    setStatusTip(WindowHint);
    // Without tracking, mouse moves would arrive only while a button is held down.
    setMouseTracking(true);
    // Qt does not clear the background before a paint; the window fills its client area from its
    // own image, which avoids flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);

    HorzScrollBar = new QScrollBar(Qt::Horizontal, this);
    HorzScrollBar->setObjectName("HorzScrollBar");
    VertScrollBar = new QScrollBar(Qt::Vertical, this);
    // The pointer on a scroll bar is off every element: the window's own hint shows.
    HorzScrollBar->setStatusTip(WindowHint);
    VertScrollBar->setStatusTip(WindowHint);
    VertScrollBar->setObjectName("VertScrollBar");
    HorzScrollBar->hide();
    VertScrollBar->hide();
    HorzScrollBar->setRange(0, 0);
    VertScrollBar->setRange(0, 0);
    // Qt also sends valueChanged when a new range forces the value to move, so ScrollChanged can
    // run from within SetScrollRanges.
    connect(HorzScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });
    connect(VertScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Fires once for each start; FlashMoves starts it for every flash.
    Timer1->setSingleShot(true);
    Timer1->setInterval(FlashMilliseconds);

    CreatePopupMenu();

    // Hooks that are already in place are kept, so a later window on the same session does not
    // replace them.
    if (!Session.Session().Pictures().Reader)
        InstallPictureHooks(Session.Session().Pictures(), this);
    // The model changes through the session, from this window or any other.
    auto changed = [this] {
        // Elements may have left or been made anew: nothing kept may point at them.
        if (InDocument(PopupElement) == nullptr)
            PopupElement = nullptr;
        if (InDocument(ConnectionSource) == nullptr)
            ConnectionSource = nullptr;
        if (InDocument(ConnectionTarget) == nullptr)
            ConnectionTarget = nullptr;
        // The extents may have changed with the model, so the ranges are brought up to date before
        // the repaint is asked for.
        UpdateScrollRanges();
        InvalidateAll();
        UpdateCaption();
    };
    connect(&Session, &tSessionSignals::DocumentChanged, this, changed);
    connect(&Session, &tSessionSignals::DocumentReplaced, this, changed);
    connect(&Session, &tSessionSignals::HistoryChanged, this, [this] { UpdateCaption(); });
    setFocusPolicy(Qt::StrongFocus);
}

tDraw::~tDraw() = default;

tViewState &tDraw::View() const {
    return Session.Session().View();
}

// ---- View commands

void tDraw::ZoomIn(bool shift, bool alt) {
    Zoom(true, shift, alt);
}

void tDraw::ZoomOut(bool shift, bool alt) {
    Zoom(false, shift, alt);
}

// Works in three ways: Shift spreads or gathers the elements, Alt resizes the boxes where they
// stand, and neither changes only the view. Shift wins if both are held.
void tDraw::Zoom(bool in, bool shift, bool alt) {
    tScreen &doc = Session.Doc();
    if (doc.Count() == 0) {
        Session.Sink().Show("No model has been defined", "Error", tIcon::Error);
        return;
    }
    EndInteraction();
    // The factor is a 6-byte real.
    const long double f = RoundReal48(in ? 1.1L : 1.0L / 1.1L);
    if (shift) {
        Session.Session().Edit(
            in ? "Stretch Connectors" : "Shrink Connectors",
            [&](tScreen &d) {
                for (int i = 0; i < d.Count(); ++i) {
                    tElement &e = *d.At(i);
                    // Move takes an offset, so the old position is subtracted. With a factor of
                    // 1.1 an element at 100 moves by 10 to 110, while one at 4 rounds back to 4
                    // and stays. Sizes do not change.
                    e.Move(Round(f * e.Left) - e.Left, Round(f * e.Top) - e.Top);
                }
            },
            tSession::tRebuild::None);
        return;
    }
    if (alt) {
        Session.Session().Edit(
            in ? "Stretch Boxes" : "Shrink Boxes",
            [&](tScreen &d) {
                for (int i = 0; i < d.Count(); ++i) {
                    tElement &e = *d.At(i);
                    if (!IsBox(&e))
                        continue;
                    // The centre is read before any edge changes, so the box grows or shrinks
                    // around it. A box from 100 to 140 with its centre at 120 becomes 44 wide at
                    // 1.1 and runs from 98 to 142.
                    const int cx = e.CentreX(), cy = e.CentreY();
                    const int w = Round(f * (e.Right - e.Left));
                    const int h = Round(f * (e.Bottom - e.Top));
                    e.Left = Clamp16(cx - w / 2);
                    e.Top = Clamp16(cy - h / 2);
                    // Measured from the new left edge, which may have been clamped, so the width
                    // is kept unless this edge is clamped as well.
                    e.Right = Clamp16(e.Left + w);
                    e.Bottom = Clamp16(e.Top + h);
                }
            },
            tSession::tRebuild::None);
        return;
    }
    const long double zoom = View().Zoom;
    View().Zoom = static_cast<float>(in ? zoom * 1.5L : zoom / 1.5L);
    // The ranges must follow the new zoom first, because setValue cuts its argument to the current
    // range.
    UpdateScrollRanges();
    const QSize client = ClientSize();
    // Brings the last pressed point to the middle of the window. At zoom 1.5, a point at 200 in a
    // client 400 wide gives 300 - 200 = 100.
    HorzScrollBar->setValue(
        Round(static_cast<long double>(View().Zoom) * PressWorld[0] - client.width() / 2));
    VertScrollBar->setValue(
        Round(static_cast<long double>(View().Zoom) * PressWorld[1] - client.height() / 2));
    // The bars signal only when their values change. The call here makes sure of a repaint even if
    // neither moved.
    ScrollChanged();
}

void tDraw::FitToWindow() {
    tScreen &doc = Session.Doc();
    if (doc.Count() == 0) {
        Session.Sink().Show("No model has been defined", "Error", tIcon::Error);
        return;
    }
    EndInteraction();
    // No scroll bar may take room from the client area that the drawing is fitted
    // into.
    SetScrollRanges(0, 0);
    // Read after the bars are gone, so this is the full window.
    const QSize client = ClientSize();
    Session.Session().Edit(
        "Fit to Window",
        [&](tScreen &d) { fv::FitToWindow(d, View(), client.width(), client.height()); },
        tSession::tRebuild::Layout);
    // A range no larger than the client needs no bar and leaves 0 as the only value, so the view
    // goes back to the origin.
    SetScrollRanges(client.width(), client.height());
    ScrollChanged();
}

void tDraw::SetZoomToOne() {
    // The scroll ranges for the new zoom are worked out in paintEvent.
    View().Zoom = 1.0f;
    InvalidateAll();
}

void tDraw::FitBoxesToText() {
    // Shift is read from the keyboard at the moment of the call, for callers that have no event at
    // hand.
    FitBoxesToText((QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0);
}

// Widens boxes whose caption does not fit. With shift, every box handled here gets exactly the
// width it needs, so wide ones shrink too.
void tDraw::FitBoxesToText(bool shift) {
    tScreen &doc = Session.Doc();
    if (!doc.HidePictures) {
        Session.Sink().Show("Pictures must be hidden", "Warning", tIcon::Warning);
        return;
    }
    // Caption widths are compared with box widths in model units, so they must be measured at zoom
    // 1. The user's zoom is put back at the end.
    const float zoom = View().Zoom;
    View().Zoom = 1.0f;
    // A full paint at zoom 1 measures every caption.
    EnsureBuffer();
    Render(QRegion(QRect(QPoint(0, 0), ClientSize())));
    Session.Session().Edit(
        "Fit Boxes to Text",
        [&](tScreen &d) {
            for (int i = 0; i < d.Count(); ++i) {
                tElement &e = *d.At(i);
                // Elements that belong to a compound are left as they are.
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
                // The margin counts once on each side. Only the right edge moves, so the box stays
                // where it starts.
                const int needed = 2 * TextMargin + e.TextWidth;
                if (shift || e.Right - e.Left < needed)
                    e.Right = Clamp16(e.Left + needed);
            }
        },
        tSession::tRebuild::None);
    View().Zoom = zoom;
    InvalidateAll();
}

void tDraw::SetHidePictures(bool hide) {
    Session.Session().SetHidePictures(hide);
    InvalidateAll();
}

void tDraw::UpdateCaption() {
    QString caption = "Graph -- " + QString::fromStdString(Session.Doc().FileName);
    if (Session.Doc().Modified)
        caption += " (Modified)";
    // paintEvent calls this at each paint, so the title is set only when it differs.
    if (caption != windowTitle())
        setWindowTitle(caption);
}

// Shows the segments for one timer interval and returns after they have been wiped out again. The
// list is emptied on every path.
void tDraw::FlashMoves(tRectList &moves) {
    if (moves.Count() == 0)
        return;
    // The paint reads this copy, both now and if the window is painted again during the wait.
    FlashSegments.assign(moves.begin(), moves.end());
    QRegion region;
    for (const tSegment &s : FlashSegments)
        region += QRect(QPoint(std::min(s.X1, s.X2), std::min(s.Y1, s.Y2)),
                        QPoint(std::max(s.X1, s.X2), std::max(s.Y1, s.Y2)))
                      .adjusted(-FlashPenWidth, -FlashPenWidth, FlashPenWidth, FlashPenWidth);
    // repaint draws at once; update would leave the lines to a later turn of the event loop.
    repaint(region);
    // Wait for one tick of the timer; input stays queued for the run's pause
    // test.
    bool fired = false;
    // Handling events can destroy this window. The pointer then turns null, and after the loop no
    // member may be touched; moves belongs to the caller and can still be cleared.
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
    // The slot holds a reference to the local fired, so it must be cut off before the function
    // returns.
    disconnect(connection);
    // Emptied before the second repaint, which then copies the plain buffer over the lines.
    FlashSegments.clear();
    repaint(region);
    moves.Clear();
}

void tDraw::InvalidateBlocks() {
    QRegion region;
    for (int i = 0; i < Session.Doc().Count(); ++i) {
        const tElement &e = *Session.Doc().At(i);
        // Members of a compound and elements without a block, such as connectors, are passed over.
        if (e.Owner != nullptr || e.AsBlock() == nullptr)
            continue;
        // A block shown as a picture is redrawn only when the overlay is on.
        if (e.ShowsPicture() && !View().Overlay)
            continue;
        const tWorldRect b = e.Bounds();
        region += QRect(QPoint(View().ScreenX(b.Left), View().ScreenY(b.Top)),
                        QPoint(View().ScreenX(b.Right), View().ScreenY(b.Bottom)))
                      .normalized();
    }
    // Painted when the events flow next, once for any number of refreshes since the last paint.
    InvalidateModel(region);
}

bool tDraw::Activated() {
    return WindowActivated(Session.Session().Preferences(), wkGraph);
}

void tDraw::SetPressWorld(int x, int y) {
    PressWorld[0] = Clamp16(x);
    PressWorld[1] = Clamp16(y);
}

// The room left for the drawing. The vertical bar takes width and the horizontal one height, so
// the result depends on the visibility last set by SetScrollRanges.
QSize tDraw::ClientSize() const {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return QSize(std::max(width() - (VertVisible ? extent : 0), 0),
                 std::max(height() - (HorzVisible ? extent : 0), 0));
}

// ---- Scroll bars

void tDraw::UpdateScrollRanges() {
    const tWorldRect ext = Extents(Session.Doc());
    const long double zoom = View().Zoom;
    // The edge pixel itself counts, hence the 1: an edge at 299 and zoom 1.5 give 450. The clamp
    // keeps the value within an int at large zooms.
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
    // One bar takes room that may make the other necessary. Take a window of 100 by 100, bars 16
    // thick and ranges of 90 and 120: the first pass turns on the vertical bar, the second finds
    // 90 > 84 and turns on the horizontal one, and the third confirms both.
    for (int pass = 0; pass < 3; ++pass) {
        const int cw = width() - (v ? extent : 0), ch = height() - (h ? extent : 0);
        h = HorzRange > cw;
        v = VertRange > ch;
    }
    // Stored before ClientSize is called, which reads them.
    HorzVisible = h;
    VertVisible = v;
    const QSize client = ClientSize();
    HorzScrollBar->setGeometry(0, height() - extent, client.width(), extent);
    VertScrollBar->setGeometry(width() - extent, 0, extent, client.height());
    // The largest value brings the far edge just into view: a range of 500 in a client of 300
    // scrolls up to 200.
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
    View().ScrollX = x;
    View().ScrollY = y;
    InvalidateAll();
}

void tDraw::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The model has not changed, so the stored ranges are used again; only the bars and their
    // limits depend on the new size.
    SetScrollRanges(HorzRange, VertRange);
    InvalidateAll();
}

// ---- Helpers

void tDraw::ReportError(const std::string &text) {
    Session.Sink().Show(text, "Error", tIcon::Error);
}

// Gives null when the selected index lies outside the document, so callers can test the result
// alone.
tElement *tDraw::SelectedItem() const {
    const tScreen &doc = Session.Doc();
    if (doc.Selected < 0 || doc.Selected >= doc.Count())
        return nullptr;
    return doc.At(doc.Selected);
}

// Gives e back only if the document still holds it. The element may already be destroyed, so
// nothing is read through the pointer here.
tElement *tDraw::InDocument(tElement *e) const {
    if (e == nullptr || Session.Doc().IndexOf(e) < 0)
        return nullptr;
    return e;
}

std::string tDraw::AskText(const std::string &caption, const std::string &defaultText) {
    // The hook takes the place of the dialog, and its answer is returned without the length check
    // below.
    if (InputBox)
        return InputBox(caption, "", defaultText);
    QInputDialog dialog(this);
    dialog.setWindowTitle(ToQString(caption));
    dialog.setLabelText(QString());
    dialog.setTextValue(ToQString(defaultText));
    // Asks until the text is accepted or the user cancels, which returns the default. The same
    // dialog is used each time, so refused text is still there to be corrected.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return defaultText;
        const tModelText text = CheckedModelText(dialog.textValue(), 255);
        if (text.Ok)
            return text.Text;
        ReportError(FromQString(text.RefusalMessage()));
    }
}

// Sets the right and bottom edges from the size of the text, so Left, Top, Font and Text must be
// final before the call.
void tDraw::MeasureLabel(tLabel &label) {
    const tTextSize size = MeasureText(CanvasFontOf(label.Font), label.Text, this);
    label.Right = Clamp16(label.Left + size.Width);
    label.Bottom = Clamp16(label.Top + size.Height);
}

} // namespace fv
