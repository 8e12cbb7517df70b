/*
 * Creates the four result windows of a model and keeps them in step with the run, the model and
 * the shared Options. Setup dialogs edit Options, and the window concerned is refreshed once its
 * dialog closes. The block dialogs are made by NewDialog, shown through ShowModal and then
 * destroyed. A run's refreshes are gathered into one per pass of the event loop, while RefreshAll
 * works at once.
 */
#include "views/result_windows.h"

#include <memory>

#include <QPushButton>
#include <QTimer>

#include "editor/help_contexts.h"
#include "model/messages.h"
#include "model/settings.h"
#include "views/charts_window.h"
#include "views/critical_path_dialog.h"
#include "views/resource_windows.h"
#include "views/statistics_window.h"
#include "views/summary_window.h"
#include "views/table_window.h"

namespace fv {

tResultWindows::tResultWindows(tScreen &doc, const tRunControl &run, MessageSink &sink,
                               const tAppearance &scheme)
    : Doc(doc), Run(run), Sink(sink), Scheme(scheme) {
    // The default simply runs the dialog; callers may replace it after construction, as it is
    // looked up at each show.
    ShowModal = [](QDialog &dialog) { return dialog.exec(); };
    Table = new tTablForm(doc, Options, scheme, sink);
    Summary = new TSummaryWindow(doc, Options, scheme, sink);
    ResourceUse = new TResourceDisplay(doc, Options, scheme, sink);
    Charts = new TChartForm(doc, run, Options, sink);
    Charts->ShowDetails = [this](const tBlock &block) {
        // The chart hands over a const block, while ShowStatistics needs a changeable element.
        // Comparing addresses finds the model's own entry, and a block that is no longer in the
        // model opens nothing.
        for (int i = 0; i < Doc.Count(); ++i)
            if (Doc.At(i) == &block)
                ShowStatistics(*Doc.At(i));
    };
}

void tResultWindows::RunRefresh() {
    // A refresh already queued covers this call too: 500 calls before the events flow lead to one
    // refresh.
    if (RunRefreshPending)
        return;
    RunRefreshPending = true;
    // Table is the timer's context object, so the queued call is dropped if Table is destroyed
    // first.
    QTimer::singleShot(0, Table, [this] {
        // Cleared before the windows refresh, so that a call arriving during the refresh queues
        // another one and is not lost.
        RunRefreshPending = false;
        Table->Refresh();
        Summary->Refresh();
        ResourceUse->Refresh();
        Charts->Refresh();
    });
}

// Does not touch RunRefreshPending; a queued run refresh still follows later.
void tResultWindows::RefreshAll() {
    Summary->Refresh();
    ResourceUse->Refresh();
    Table->Refresh();
    Charts->Refresh();
}

void tResultWindows::SetPresentationGraphics(bool on) {
    // The option is set first because the windows read it while they refresh.
    Options.PresentationGraphics = on;
    Summary->Refresh();
    ResourceUse->Refresh();
}

void tResultWindows::SummarySetup() {
    TSumOpt dialog(Options, DialogParent);
    ConnectHelpButton(dialog.HelpBtn, help::SummaryWindow);
    ShowModal(dialog);
    // Refreshes whatever the dialog's result was; after a cancel the options are unchanged and the
    // window is merely built again.
    Summary->Refresh();
}

void tResultWindows::ConnectHelpButton(QPushButton *button, int context) {
    // F1 anywhere in the dialog opens the same topic.
    button->window()->setProperty("HelpContext", context);
    // The button's state is fixed here, so ShowHelp has to be set before the dialog is opened. The
    // click handler tests it again because it could have been cleared since.
    button->setEnabled(static_cast<bool>(ShowHelp));
    QObject::connect(button, &QPushButton::clicked, button, [this, context] {
        if (ShowHelp)
            ShowHelp(context);
    });
}

void tResultWindows::ChartSetup() {
    TChartOptions dialog(Doc, Options, DialogParent);
    ConnectHelpButton(dialog.HelpBtn, help::ChartOptions);
    ShowModal(dialog);
    Charts->Refresh();
}

void tResultWindows::TableSetup() {
    TTableOptions dialog(Options, DialogParent);
    ShowModal(dialog);
    Table->Refresh();
}

void tResultWindows::CriticalPathSetup() {
    TPathParameters dialog(Options, DialogParent);
    ConnectHelpButton(dialog.HelpBtn, help::CriticalPath);
    ShowModal(dialog);
    // The path is drawn by the graph and not by a result window, so only the graph is asked to
    // repaint.
    if (RepaintGraph)
        RepaintGraph();
}

QDialog *tResultWindows::NewDialog(const std::string &view, tBlock &block) {
    // F1 in the Statistics and Parts on Hand windows opens their topic.
    auto withHelp = [](QDialog *dialog, int context) {
        dialog->setProperty("HelpContext", context);
        return dialog;
    };
    // A block whose node has no histogram falls through the later tests to nullptr, as does an
    // unknown view name.
    if (view == "statistics" && StatisticsHistogram(block.Node()))
        return withHelp(new TStatistics(Doc, block, Options.Statistics, Scheme, Sink, DialogParent),
                        help::StatisticsWindow);
    if (view == "parts")
        if (const auto *point = dynamic_cast<const tAssemblePoint *>(&block.Node()))
            return withHelp(new TPartsOnHand(*point, Sink, DialogParent), help::StatisticsWindow);
    if (view == "resource-list")
        return new TResourceUse(Doc, block, Sink, DialogParent);
    return nullptr;
}

namespace {

// Takes ownership of the dialog. It is destroyed as soon as the show returns, even by an
// exception, and so does not pile up under DialogParent. A null dialog means there is nothing to
// show.
void ShowOwned(QDialog *dialog, const std::function<int(QDialog &)> &show) {
    if (!dialog)
        return;
    std::unique_ptr<QDialog> owned(dialog);
    show(*owned);
}

} // namespace

void tResultWindows::ShowStatistics(tElement &element) {
    auto *block = dynamic_cast<tBlock *>(&element);
    if (!block || !StatisticsHistogram(block->Node()))
        return;
    // The warning comes first, then the window opens all the same, with no samples to draw.
    if (!BuildStatistics(Doc, *block).HasData)
        Sink.Show(NoDataHere, "Warning", tIcon::Error);
    ShowOwned(NewDialog("statistics", *block), ShowModal);
}

void tResultWindows::ShowPartsOnHand(tElement &element) {
    if (auto *block = dynamic_cast<tBlock *>(&element))
        ShowOwned(NewDialog("parts", *block), ShowModal);
}

void tResultWindows::ShowResourceUse(tElement &element) {
    if (auto *block = dynamic_cast<tBlock *>(&element))
        ShowOwned(NewDialog("resource-list", *block), ShowModal);
}

std::vector<const tElement *> tResultWindows::CriticalPath() {
    std::vector<const tElement *> elements;
    // Tested before the cache is asked, so no path is worked out while the option is off.
    if (!Options.Path.Show)
        return elements;
    const tPath &path = Path.Get(Doc, Options.Path.Time, NetworkFingerprint(Doc));
    // The caller gets its own list of pointers. The elements still belong to the model, so the
    // list must not be kept beyond their life.
    elements.assign(path.Elements.begin(), path.Elements.end());
    return elements;
}

bool tResultWindows::Copy(tWindowKind windowKind) {
    switch (windowKind) {
    case wkTable:
        return CopyTableText(Table->Lines());
    case wkSummary:
        return CopyPicture([this](tPictureSpec &p) { return Summary->Picture(p); });
    case wkResourceUse:
        return CopyPicture([this](tPictureSpec &p) { return ResourceUse->Picture(p); });
    // Other kinds, the Charts window among them, have no copy here.
    default:
        return false;
    }
}

} // namespace fv
