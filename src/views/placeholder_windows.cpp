#include "views/placeholder_windows.h"

#include <QPaintEvent>
#include <QPainter>

#include "editor/session_signals.h"
#include "model/appearance.h"

namespace fv {

tEmptyResultWindow::tEmptyResultWindow(const QString &caption, const QString &hint,
                                       const tAppearance *scheme, QWidget *parent)
    : QWidget(parent), Scheme(scheme) {
    setWindowTitle(caption);
    setStatusTip(hint);
    setMinimumSize(120, 60);
}

void tEmptyResultWindow::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    QColor background = palette().window().color();
    if (Scheme) {
        // The colour holds red in its lowest byte, then green, then blue. For 0xFF8040 this gives
        // red 0x40 (64), green 0x80 (128) and blue 0xFF (255).
        const std::uint32_t bgr = ColourOfIndex((*Scheme)[apScreen].BrushColour);
        background = QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                            static_cast<int>((bgr >> 16) & 0xFF));
    }
    // Only the exposed part is filled, but the text is laid out in the full rect(), so it stays in
    // place when just a part is repainted.
    p.fillRect(event->rect(), background);
    p.setPen(Qt::gray);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, EmptyText());
}

// The parent owns the returned window; with a null parent the caller does.
tEmptyResultWindow *NewTableWindow(tSessionSignals &session, QWidget *parent) {
    auto *w = new tEmptyResultWindow("Table",
                                     "Tabular list of current node parameters -- "
                                     "Should use a monospace font (e.g. Courier)",
                                     &session.Session().Appearance(), parent);
    w->setObjectName("tTablForm");
    return w;
}

tEmptyResultWindow *NewSummaryWindow(tSessionSignals &session, QWidget *parent) {
    auto *w = new tEmptyResultWindow(
        "Summary", "Output only - bar shows time range at node, from fastest to slowest",
        &session.Session().Appearance(), parent);
    w->setObjectName("Summary");
    return w;
}

tEmptyResultWindow *NewResourceUseWindow(tSessionSignals &session, QWidget *parent) {
    auto *w =
        new tEmptyResultWindow("Resource Use", "Output only - percent of total resources used",
                               &session.Session().Appearance(), parent);
    w->setObjectName("TResourceDisplay");
    return w;
}

// Takes no scheme, so the background comes from the widget's palette and the session is not used.
tEmptyResultWindow *NewChartsWindow(tSessionSignals &, QWidget *parent) {
    auto *w = new tEmptyResultWindow("Charts", "Chart window, double click on area for details",
                                     nullptr, parent);
    w->setObjectName("TChartForm");
    return w;
}

} // namespace fv
