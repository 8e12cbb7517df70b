/*
 * Shows one block's histogram in a dialog whose drawing area is painted through an event filter.
 * Each paint, picture and CSV export reads the block's statistics afresh, so none depends on an
 * earlier one. The Options menu writes straight into the caller's options and repaints the area.
 * Screen and picture share DrawOn, which takes its size from the area.
 */
#include "views/statistics_window.h"

#include <sstream>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "editor/model_text.h"
#include "editor/qt_canvas.h"
#include "model/messages.h"
#include "session/view_csv.h"

namespace fv {

TStatistics::TStatistics(const tScreen &doc, const tBlock &block, tStatisticsOptions &options,
                         const tAppearance &scheme, MessageSink &sink, QWidget *parent)
    : QDialog(parent), Save(sink), Doc(doc), Block(block), Options(options), Scheme(scheme) {
    setObjectName("TStatistics");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setStatusTip(Hint);
    // Built once here for the window title; DrawOn builds it again for each drawing.
    Statistics = BuildStatistics(doc, block);
    setWindowTitle(ToQString(Statistics.Title));

    Menu = new QMenuBar(this);
    QMenu *opts = Menu->addMenu("Options");
    // flag refers to a field of the caller's options, which must therefore outlive the window.
    const auto toggle = [this, opts](const char *name, const char *caption, bool &flag) {
        QAction *a = opts->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        // The initial state is set before the signal is connected. Otherwise a checked item would
        // call the handler while Area is still null, as Area is created further down.
        a->setChecked(flag);
        connect(a, &QAction::toggled, this, [this, &flag](bool on) {
            flag = on;
            Area->update();
        });
        return a;
    };
    ShowHistogram = toggle("ShowHistogram", "Show Histogram", options.Histogram);
    ShowMean = toggle("ShowMean", "Show Mean", options.Mean);
    ShowMedian = toggle("ShowMedian", "Show Median", options.Median);
    ShowFiftyPercent = toggle("ShowFiftyPercent", "Show 50%", options.FiftyPercent);
    ShowRunningTotal = toggle("ShowRunningTotal", "Show Running Total", options.RunningTotal);
    QMenu *copy = Menu->addMenu("Copy");
    ToClipboard = copy->addAction("To Clipboard");
    ToClipboard->setObjectName("ToClipboard");
    connect(ToClipboard, &QAction::triggered, this, [this] { CopyClick(); });

    Area = new QWidget(this);
    Area->setObjectName("StatisticsArea");
    Area->setStatusTip(Hint);
    Area->setAutoFillBackground(false);
    // The area is a plain QWidget, so its painting and context menu are handled in eventFilter
    // instead of in a subclass.
    Area->installEventFilter(this);
    Area->setContextMenuPolicy(Qt::DefaultContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(Menu);
    layout->addWidget(Area);
    resize(520, 380);

    Save.Csv = [this] { return StatisticsCsv(BuildStatistics(Doc, Block)); };
    Save.Picture = [this](tPictureSpec &picture) { return Picture(picture); };
}

void TStatistics::DrawOn(Canvas &canvas, bool picture) {
    Statistics = BuildStatistics(Doc, Block);
    Own.Draw(canvas, Doc, Statistics, Options, Scheme, Area->width(), Area->height(), picture);
}

bool TStatistics::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Area && event->type() == QEvent::Paint) {
        // Painting on Area from here is allowed because the filter runs while Area's paint event
        // is being delivered.
        QPainter painter(Area);
        painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), ScreenColour(Scheme));
        tQtCanvas canvas(painter);
        DrawOn(canvas, false);
        canvas.RestoreAll();
        // True stops the event, so the area's own handler does not run after the drawing.
        return true;
    }
    if (watched == Area && event->type() == QEvent::ContextMenu) {
        QMenu menu(this);
        Save.AddTo(menu, this);
        // exec returns only when the menu has closed, so the menu can live on the stack.
        menu.exec(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TStatistics::Picture(tPictureSpec &picture) {
    picture.Extent = Area->size();
    // Ten hundredths of a millimetre for each pixel: an area 520 pixels wide is suggested as 5200,
    // that is 52 mm.
    picture.Suggested = Area->size() * 10;
    // Paint draws from the live window, so it must run while the window exists and before the area
    // is resized, or the drawing no longer fits Extent.
    picture.Paint = [this](QPainter &painter) {
        tQtCanvas canvas(painter);
        DrawOn(canvas, true);
        canvas.RestoreAll();
    };
    // There is a picture even without samples, so copying is not refused here.
    return true;
}

void TStatistics::CopyClick() {
    // The result needs no check, as Picture does not refuse.
    CopyPicture([this](tPictureSpec &picture) { return Picture(picture); });
}

} // namespace fv
