// The Charts window (TChartForm): a chart covering the window with one of six bar charts about
// the charted processes or the resources, filled again at every refresh; and the Chart Options
// dialog (TChartOptions) that chooses it. The window has no drawing of its own and is not copied
// to the clipboard.
#pragma once

#include <functional>

#include <QDialog>
#include <QWidget>

#include "engine/run_control.h"
#include "views/chart_fill.h"
#include "views/result_options.h"
#include "views/result_output.h"

class QPushButton;
class QRadioButton;

namespace fv {

class MessageSink;

class TChartForm : public QWidget {
    Q_OBJECT
public:
    TChartForm(const tScreen &doc, const tRunControl &run, const tResultOptions &options,
               MessageSink &sink, QWidget *parent = nullptr);

    static constexpr const char *Hint = "Chart window, double click on area for details";

    // A refresh of the run or RefreshAll: the chart is filled again once the events flow (a run
    // refreshes faster than the screen shows it).
    void Refresh();
    // Fills the chart now from the document and the run's clock.
    void Fill();
    const tChartData &ChartData() const { return Filled; }
    QChartView *ChartView() const { return Chart; }
    tSaveCommands Save;

    // The charted process of a process chart's bars under a point of the chart view; null for the
    // resource charts and away from the bars.
    const tBlock *ProcessAt(QPoint viewPoint) const;
    // A double-click on a process chart opens the details of the process under the pointer: its
    // Statistics window. Unset: nothing opens.
    std::function<void(const tBlock &)> ShowDetails;

protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const tScreen &Doc;
    const tRunControl &Run;
    const tResultOptions &Options;
    bool FillPending = false;
    tChartData Filled;
    QChartView *Chart = nullptr;
};

// Chart Options: six radio buttons under "Process data" and "Resource data"; the resource charts
// are enabled only when the pool holds a resource of their sort. OK writes the choice.
class TChartOptions : public QDialog {
    Q_OBJECT
public:
    TChartOptions(const tScreen &doc, tResultOptions &options, QWidget *parent = nullptr);

    QRadioButton *ShowProcActivity = nullptr;
    QRadioButton *ShowTransactions = nullptr;
    QRadioButton *QueueLength = nullptr;
    QRadioButton *QueueTime = nullptr;
    QRadioButton *NormalResource = nullptr;
    QRadioButton *ConsumableResource = nullptr;
    QPushButton *HelpBtn = nullptr;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void EnableByPool();
    const tScreen &Doc;
    tResultOptions &Options;
};

} // namespace fv
