/*
 * Fills one bar chart from the model and the run's clock, maps a double-click back to the process
 * whose bars lie there, and lets a dialog choose the chart. The form and the dialog work on shared
 * options: the dialog writes Options.Chart on OK and the form reads it at its next fill, so a new
 * choice appears only after Refresh, Fill or a show event. Refreshes are gathered into one fill on
 * the event loop, while showing the window fills it at once.
 */
#include "views/charts_window.h"

#include <cmath>
#include <sstream>

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/dialog_support.h"
#include "editor/model_text.h"
#include "editor/qt_canvas.h"
#include "session/view_csv.h"
#include "views/dialog_buttons.h"

namespace fv {

TChartForm::TChartForm(const tScreen &doc, const tRunControl &run, const tResultOptions &options,
                       MessageSink &sink, QWidget *parent)
    : QWidget(parent), Save(sink), Doc(doc), Run(run), Options(options) {
    setObjectName("TChartForm");
    setWindowTitle("Charts");
    setStatusTip(Hint);
    Chart = NewChartView(this);
    Chart->setObjectName("Chart");
    Chart->setStatusTip(Hint);
    // With this policy the chart view leaves a right click to its parent, so contextMenuEvent of
    // this form gets it and can offer the Save commands.
    Chart->setContextMenuPolicy(Qt::NoContextMenu);
    // The mouse events go to the view's viewport and not to this form, so double-clicks have to be
    // caught in eventFilter.
    Chart->viewport()->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Chart);
    // Built anew for each save, so the CSV has the figures of that moment, which can be newer than
    // those in Filled.
    Save.Csv = [this] { return ChartCsv(BuildChart(Doc, Options.Chart, Run.Ctx.Clock)); };
    Save.Picture = [this](tPictureSpec &picture) {
        picture.Extent = Chart->size();
        // A chart of 600 by 400 pixels suggests a picture of 6000 by 4000.
        picture.Suggested = Chart->size() * 10;
        picture.Paint = [this](QPainter &painter) { Chart->render(&painter); };
        return true;
    };
}

void TChartForm::Refresh() {
    if (FillPending)
        return;
    FillPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the visibility test, so a refresh that finds the window hidden does not
        // block the later ones.
        FillPending = false;
        // A hidden window is filled when it is shown.
        if (isVisible())
            Fill();
    });
}

void TChartForm::Fill() {
    Filled = BuildChart(Doc, Options.Chart, Run.Ctx.Clock);
    // FillChart sets the title from the data, so the notice below has to come after it. The title
    // is escaped there because the notice makes it HTML, where a < or & of its own would be read
    // as markup.
    FillChart(*Chart->chart(), Filled);
    // A resource chart chosen for a model that has no resource of its sort stays chosen (the
    // Chart Options show it greyed); the empty chart says why.
    if (!ChartChoiceEnabled(Doc, Options.Chart))
        Chart->chart()->setTitle(
            ToQString(Filled.Title).toHtmlEscaped() + "<br><small>" +
            (Options.Chart == tChartKind::ConsumableResources ? "No consumable resources"
                                                              : "No normal resources") +
            " in this model: Setup &gt; Chart ... chooses another chart</small>");
}

void TChartForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    Fill();
}

const tBlock *TChartForm::ProcessAt(QPoint viewPoint) const {
    // The kinds are listed without a default, so that a compiler can warn when a new tChartKind is
    // not sorted into either group.
    switch (Options.Chart) {
    case tChartKind::Activity:
    case tChartKind::Transactions:
    case tChartKind::QueueCount:
    case tChartKind::QueueTime:
        break;
    case tChartKind::NormalResources:
    case tChartKind::ConsumableResources:
        return nullptr;
    }
    QChart *chart = Chart->chart();
    // The point goes from view to scene to chart coordinates, in which plotArea is given. A click
    // on the title, the legend or the axis labels falls outside that area and yields null, and the
    // test for an empty chart keeps front() from being called on an empty list.
    const QPointF scene = Chart->mapToScene(viewPoint);
    if (chart->series().isEmpty() || !chart->plotArea().contains(chart->mapFromScene(scene)))
        return nullptr;
    // The category axis counts its points 0, 1, ... at the middle of each group of bars.
    const QPointF value = chart->mapToValue(chart->mapFromScene(scene), chart->series().front());
    // Group n reaches from n - 0.5 to n + 0.5: x = 1.4 gives floor(1.9) = 1 and x = 1.7 gives
    // floor(2.2) = 2. A plain cast would turn x = -0.7 into point 0; floor makes it -1, which the
    // range test rejects.
    const auto point = static_cast<long>(std::floor(value.x() + 0.5));
    // The index fits only while ChartedProcesses returns the processes in the order of the chart's
    // points. The list is read from the document now, the bars date from the last fill, so the
    // list can have become shorter than the chart.
    const std::vector<const tBlock *> processes = ChartedProcesses(Doc);
    if (point < 0 || point >= static_cast<long>(processes.size()))
        return nullptr;
    return processes[static_cast<std::size_t>(point)];
}

bool TChartForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Chart->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (const tBlock *block = ProcessAt(mouse->position().toPoint()); block && ShowDetails)
            ShowDetails(*block);
        // The double-click is consumed even when it hits no process or ShowDetails is unset; the
        // other events go on to the chart view.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TChartForm::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    Save.AddTo(menu, this);
    menu.exec(event->globalPos());
}

// ---- Chart Options

namespace {

QRadioButton *Radio(QWidget *parent, const char *name, const char *caption, const char *hint) {
    return HintedWithStatus(new QRadioButton(caption, parent), name, hint);
}

} // namespace

TChartOptions::TChartOptions(const tScreen &doc, tResultOptions &options, QWidget *parent)
    : QDialog(parent), Doc(doc), Options(options) {
    setObjectName("TChartOptions");
    setWindowTitle("Chart Options");
    auto *group = new QGroupBox(this);
    group->setObjectName("RadioGroup");
    group->setToolTip("Data you want to chart");
    group->setStatusTip("Data you want to chart");
    ShowProcActivity =
        Radio(group, "ShowProcActivity", "Show Process Activity", "Time busy, running and idle");
    ShowTransactions = Radio(group, "ShowTransactions", "Show All Transactions",
                             "Totoal transaction count ( queue + in work + ready + passengers)");
    QueueLength =
        Radio(group, "QueueLength", "Queue Length (Count)", "Transactions in input queue");
    QueueTime = Radio(group, "QueueTime", "Queue Length(Estimated Time)",
                      "Transactions in input queue * mean process time");
    NormalResource = Radio(group, "NormalResource", "Normal Resource", "Percent of time busy");
    ConsumableResource =
        Radio(group, "ConsumableResource", "Consumable Resource", "Parts on hand, total used");
    auto *inner = new QVBoxLayout(group);
    auto *process = new QLabel("Process data", group);
    process->setObjectName("ProcessLabel");
    inner->addWidget(process);
    for (QRadioButton *r : {ShowProcActivity, ShowTransactions, QueueLength, QueueTime})
        inner->addWidget(r);
    auto *resource = new QLabel("Resource data", group);
    resource->setObjectName("ResourceLabel");
    inner->addWidget(resource);
    inner->addWidget(NormalResource);
    inner->addWidget(ConsumableResource);
    // Indexed by the numeric value of tChartKind, so this order must follow the enum: a kind added
    // or moved there needs the same change here.
    QRadioButton *byKind[] = {ShowProcActivity, ShowTransactions, QueueLength,
                              QueueTime,        NormalResource,   ConsumableResource};
    byKind[static_cast<int>(options.Chart)]->setChecked(true);

    QDialogButtonBox *buttons = OkHelpButtons(*this, HelpBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    // Disabling a button does not uncheck it, so a resource chart chosen earlier stays checked and
    // OK keeps it.
    EnableByPool();
}

void TChartOptions::EnableByPool() {
    NormalResource->setEnabled(ChartChoiceEnabled(Doc, tChartKind::NormalResources));
    ConsumableResource->setEnabled(ChartChoiceEnabled(Doc, tChartKind::ConsumableResources));
}

void TChartOptions::showEvent(QShowEvent *event) {
    // The pool can change between two showings of the same dialog, so the resource choices are
    // tested again each time.
    EnableByPool();
    QDialog::showEvent(event);
}

void TChartOptions::accept() {
    // Tested in the order the window fills its charts.
    const std::pair<QRadioButton *, tChartKind> order[] = {
        {ShowTransactions, tChartKind::Transactions},
        {QueueLength, tChartKind::QueueCount},
        {QueueTime, tChartKind::QueueTime},
        {ShowProcActivity, tChartKind::Activity},
        {NormalResource, tChartKind::NormalResources},
        {ConsumableResource, tChartKind::ConsumableResources}};
    // Radio buttons with one parent exclude each other, so at most one matches; with none checked
    // Options.Chart keeps its value.
    for (const auto &[radio, kind] : order)
        if (radio->isChecked()) {
            Options.Chart = kind;
            break;
        }
    QDialog::accept();
}

} // namespace fv
