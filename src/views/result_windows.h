// The result windows of one open model, as the main window holds them: the Table, Summary,
// Resource Use and Charts child windows with the options they read, their refreshes, the Setup
// dialogs, the windows the graph's popup opens (Statistics, Parts on Hand, Resource Use list),
// the critical path to draw over the graph, and Copy to Clipboard of the result windows. The
// child windows are handed to the main window's frames, which own them; the options and the
// critical path cache live here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/settings.h"
#include "results/critical_path.h"
#include "views/result_options.h"
#include "views/result_output.h"

class QDialog;
class QPushButton;
class QWidget;

namespace fv {

class MessageSink;
class tElement;
class tTablForm;
class TSummaryWindow;
class TResourceDisplay;
class TChartForm;

class tResultWindows {
public:
    tResultWindows(tScreen &doc, const tRunControl &run, MessageSink &sink,
                   const tAppearance &scheme);

    tResultOptions Options;
    // The modal show of a dialog (the guarded show of the program; tests replace it).
    std::function<int(QDialog &)> ShowModal;
    // The parent of the dialogs.
    QWidget *DialogParent = nullptr;
    // After a Setup dialog, the windows it changed are repainted; the Critical Path dialog
    // asks for the graph.
    std::function<void()> RepaintGraph;
    // Opens the help at a context number (the dialogs' Help buttons); unset: they are disabled.
    std::function<void(int)> ShowHelp;

    tTablForm *Table = nullptr;
    TSummaryWindow *Summary = nullptr;
    TResourceDisplay *ResourceUse = nullptr;
    TChartForm *Charts = nullptr;

    // The refresh of a run and RefreshAll (a change of the model): every result window builds
    // what it shows again. A run refreshes far more often than the screen shows it: its
    // refreshes reach the windows once the events flow, one for any number of refreshes since
    // the last, and each window then builds what it shows from the run's values of that moment.
    void RunRefresh();
    void RefreshAll();
    // Presentation Graphics: the Summary and Resource Use windows show charts.
    void SetPresentationGraphics(bool on);

    // Setup > Summary ..., Chart ..., Table ... and Graph > Critical Path ....
    void SummarySetup();
    void ChartSetup();
    void TableSetup();
    void CriticalPathSetup();

    // The graph's popup: Show Statistics (Parts on Hand for an assembly point) and Show Resource
    // Use, modal, for the element.
    void ShowStatistics(tElement &element);
    void ShowPartsOnHand(tElement &element);
    void ShowResourceUse(tElement &element);

    // The dialog of a block, not yet shown, parented to DialogParent: "statistics" (not for an
    // assembly point), "parts" (an assembly point) or "resource-list"; nullptr when the block has
    // no such dialog.
    QDialog *NewDialog(const std::string &view, tBlock &block);

    // The path the graph draws under its elements: empty unless "Show Critical Path" is checked.
    std::vector<const tElement *> CriticalPath();

    // Copy to Clipboard of the Table (text), Summary and Resource Use (pictures) windows by
    // window kind; false when the copy did nothing (the clipboard is unchanged).
    bool Copy(tWindowKind windowKind);

private:
    void ConnectHelpButton(QPushButton *button, int context);

    tScreen &Doc;
    const tRunControl &Run;
    MessageSink &Sink;
    const tAppearance &Scheme;
    tCriticalPathCache Path;
    bool RunRefreshPending = false;
};

} // namespace fv
