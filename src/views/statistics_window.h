// The Statistics window (TStatistics): the histogram of one block's transaction times with its
// running total, mean, median and 50 % range, shown modally for the block chosen in the graph.
// The Options menu chooses what is drawn (the choices outlive the window); Copy > To Clipboard
// puts the drawing on the clipboard as a picture of the client size. A histogram without samples
// is drawn as an empty window (its opener says "There is no data here" first).
#pragma once

#include <QDialog>

#include "model/appearance.h"
#include "results/statistics.h"
#include "views/result_options.h"
#include "views/result_output.h"
#include "views/view_drawing.h"

class QMenuBar;

namespace fv {

class MessageSink;

class TStatistics : public QDialog {
    Q_OBJECT
public:
    TStatistics(const tScreen &doc, const tBlock &block, tStatisticsOptions &options,
                const tAppearance &scheme, MessageSink &sink, QWidget *parent = nullptr);

    static constexpr const char *Hint = "Histogram of transaction times - press F1 for help";

    // The view of the histogram, read again at every paint.
    const tStatisticsView &View() const { return Statistics; }
    const tStatisticsDrawing &Drawing() const { return Own; }
    QWidget *Client() const { return Area; }
    void DrawOn(Canvas &canvas, bool picture);
    bool Picture(tPictureSpec &picture);
    void CopyClick();

    QMenuBar *Menu = nullptr;
    QAction *ShowHistogram = nullptr;
    QAction *ShowMean = nullptr;
    QAction *ShowMedian = nullptr;
    QAction *ShowFiftyPercent = nullptr;
    QAction *ShowRunningTotal = nullptr;
    QAction *ToClipboard = nullptr;
    tSaveCommands Save;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const tScreen &Doc;
    const tBlock &Block;
    tStatisticsOptions &Options;
    const tAppearance &Scheme;
    tStatisticsView Statistics;
    tStatisticsDrawing Own;
    QWidget *Area = nullptr;
};

} // namespace fv
