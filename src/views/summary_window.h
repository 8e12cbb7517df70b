// The Summary window: one bar per charted process from the fastest to the slowest time, the
// middle half and the mean, drawn by the window itself or, while Presentation Graphics is on, as
// floating bars of a chart that covers the window. Also the Summary Options dialog (TSumOpt).
//
// The bar list is built again from the run's statistics on every paint (and at every Refresh for
// the chart). The layout values and the has-data flag of the last own drawing are kept for the
// clipboard picture.
#pragma once

#include <QDialog>

#include "model/appearance.h"
#include "views/charted_window.h"
#include "views/result_options.h"
#include "views/result_output.h"
#include "views/view_drawing.h"

class QCheckBox;
class QRadioButton;

namespace fv {

class MessageSink;

class TSummaryWindow : public tChartedWindow {
    Q_OBJECT
public:
    TSummaryWindow(const tScreen &doc, const tResultOptions &options, const tAppearance &scheme,
                   MessageSink &sink, QWidget *parent = nullptr);

    static constexpr const char *Hint =
        "Output only - bar shows time range at node, from fastest to slowest";

    // A refresh of the run or RefreshAll: the drawing is repainted, or the chart filled again
    // as soon as the events flow.
    void Refresh();
    // The own drawing on a canvas, as a paint does it (picture: with the kept layout).
    void DrawOn(Canvas &canvas, int scrollY, bool picture);
    // The picture for the clipboard; false (nothing copied) before any data exists. Scrolls the
    // window to its top, as the copy leaves it.
    bool Picture(tPictureSpec &picture);

    const tSummaryDrawing &Drawing() const { return Own; }
    bool HasData() const { return Own.HasData; }

protected:
    // The chart shows while Presentation Graphics is on.
    bool ChartWanted() const override;
    tChartData ChartNow() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    const tScreen &Doc;
    const tResultOptions &Options;
    const tAppearance &Scheme;
    tSummaryDrawing Own;
};

// Summary Options: the time display, the order of the bars and the two check boxes, which the
// Gantt chart renames. OK writes them into the options.
class TSumOpt : public QDialog {
    Q_OBJECT
public:
    explicit TSumOpt(tResultOptions &options, QWidget *parent = nullptr);

    QRadioButton *AgeAtExit = nullptr;
    QRadioButton *TimeWaiting = nullptr;
    QRadioButton *ClockAtExit = nullptr;
    QRadioButton *ClassicGantt = nullptr;
    QRadioButton *TimeLine = nullptr;
    QRadioButton *Lowest = nullptr;
    QRadioButton *Mean = nullptr;
    QRadioButton *Highest = nullptr;
    QCheckBox *ShowInner = nullptr;
    QCheckBox *ShowMean = nullptr;
    QPushButton *HelpBtn = nullptr;

    void accept() override;

private:
    void Relabel();
    tTimeDisplay ChosenTime() const;
    tResultOptions &Options;
};

} // namespace fv
