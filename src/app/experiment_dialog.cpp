/*
 * Turns the controls into an experiment definition, runs it on one worker thread and shows the
 * outcome as a table, a chart and, if asked for, a paired comparison. The worker touches no
 * widget: progress, result and failure come back as queued calls on the dialog's thread. Between
 * the threads stand the cancel flag, the experiment, which the worker reads through a plain
 * pointer, and the paired values. So the worker must be joined before the experiment is replaced,
 * the pairs are read or the dialog goes. Definitions can also be saved to and opened from
 * experiment files.
 */
#include "app/experiment_dialog.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include "app/help_viewer.h"
#include "editor/dialog_support.h"
#include "editor/help_contexts.h"
#include "editor/model_text.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/model_file.h"
#include "model/text.h"
#include "views/chart_fill.h"

namespace fv {

namespace {

QString Number(double v, int decimals = 3) {
    return QString::number(v, 'f', decimals);
}

} // namespace

TExperimentDialog::TExperimentDialog(tScreen &doc, QWidget *parent) : QDialog(parent), Doc(doc) {
    setWindowTitle("Experiment");
    setObjectName("TExperimentDialog");
    setProperty(tHelpKey::Property, help::Experiment);
    auto *form = new QFormLayout;
    Replications = new QSpinBox;
    Replications->setRange(1, 1000000);
    Replications->setValue(10);
    Replications->setToolTip("Independent runs per scenario; with Precision, the first count");
    form->addRow("Replications", Replications);
    Seed = new QLineEdit("1");
    Seed->setToolTip("Replication r runs with a seed derived from this one and r");
    form->addRow("Seed", Seed);
    WarmUp = new QLineEdit;
    WarmUp->setPlaceholderText("none");
    WarmUp->setToolTip("Clear Statistics when the clock first reaches this time");
    form->addRow("Warm-up", WarmUp);
    Confidence = new QDoubleSpinBox;
    Confidence->setRange(0.5, 0.999);
    Confidence->setDecimals(3);
    Confidence->setSingleStep(0.01);
    Confidence->setValue(0.95);
    form->addRow("Confidence", Confidence);
    auto *precisionRow = new QHBoxLayout;
    UsePrecision = new QCheckBox("Until the half-width is within");
    Precision = new QDoubleSpinBox;
    Precision->setRange(0.01, 100.0);
    Precision->setValue(5.0);
    Precision->setSuffix(" %");
    MaxReplications = new QSpinBox;
    MaxReplications->setRange(1, 1000000);
    MaxReplications->setValue(100);
    MaxReplications->setPrefix("at most ");
    precisionRow->addWidget(UsePrecision);
    precisionRow->addWidget(Precision);
    precisionRow->addWidget(MaxReplications);
    // The settings in two columns, so that the tables below keep their room.
    auto *more = new QFormLayout;
    more->addRow("Precision", precisionRow);
    NoVariance = new QCheckBox("Every delay equals its mean");
    more->addRow("No variance", NoVariance);
    auto *compareRow = new QHBoxLayout;
    Compare = new QCheckBox("Paired differences against scenario");
    Compare->setToolTip("Every scenario runs with the same seeds, so replication r of two "
                        "scenarios forms an exact pair");
    CompareTo = new QSpinBox;
    CompareTo->setRange(0, 1000000);
    Goal = new QComboBox;
    Goal->addItems({"no best", "smaller is better", "larger is better"});
    Goal->setToolTip("Names the best scenario per figure and whether the next is separated");
    compareRow->addWidget(Compare);
    compareRow->addWidget(CompareTo);
    compareRow->addWidget(Goal);
    compareRow->addStretch();
    more->addRow("Compare", compareRow);
    Jobs = new QSpinBox;
    // hardware_concurrency may return 0 when the number is not known; the box then starts at 1.
    // More threads than cores can be chosen, up to 256 at least.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Jobs->setRange(1, std::max(cores, 256));
    Jobs->setValue(cores);
    more->addRow("Worker threads", Jobs);
    auto *settings = new QHBoxLayout;
    settings->addLayout(form);
    settings->addSpacing(12);
    settings->addLayout(more, 1);

    Scenarios = new QTableWidget(0, 2);
    Scenarios->setObjectName("Scenarios");
    Scenarios->setHorizontalHeaderLabels({"Setting (BLOCK.FIELD)", "Values (V1,V2,...)"});
    Scenarios->horizontalHeader()->setStretchLastSection(true);
    Scenarios->setColumnWidth(0, 260);
    Scenarios->setMinimumHeight(96);
    Scenarios->setToolTip("Every combination of the rows' values is a scenario. Fields: mean, "
                          "variance, distribution, start_count, gather, spill_count; "
                          "RESOURCE.tokens; run.cycles, run.tick");
    AddRow = new QPushButton("Add setting");
    RemoveRow = new QPushButton("Remove setting");
    auto *rowButtons = new QHBoxLayout;
    rowButtons->addWidget(AddRow);
    rowButtons->addWidget(RemoveRow);
    rowButtons->addStretch();
    // The new row has no cell items yet, so it makes no scenario and the list needs no refresh
    // until a cell is edited.
    connect(AddRow, &QPushButton::clicked, this,
            [this] { Scenarios->insertRow(Scenarios->rowCount()); });
    connect(RemoveRow, &QPushButton::clicked, this, [this] {
        // With no current row the last one goes; in an empty table this gives -1 and nothing is
        // removed.
        const int row =
            Scenarios->currentRow() >= 0 ? Scenarios->currentRow() : Scenarios->rowCount() - 1;
        if (row >= 0)
            Scenarios->removeRow(row);
        // Removing a row emits no itemChanged, so the list must be refreshed by hand.
        ListScenarios();
    });
    ScenarioList = new QListWidget;
    ScenarioList->setObjectName("ScenarioList");
    ScenarioList->setToolTip("The scenarios the rows make, by number as the results name them");
    connect(Scenarios, &QTableWidget::itemChanged, this, [this] { ListScenarios(); });
    OpenExperimentBtn = new QPushButton("Open ...");
    OpenExperimentBtn->setToolTip("Open an experiment file (flowvantage-cli experiment --file)");
    SaveExperimentBtn = new QPushButton("Save ...");
    SaveExperimentBtn->setToolTip("Save the definition as an experiment file");
    rowButtons->addWidget(OpenExperimentBtn);
    rowButtons->addWidget(SaveExperimentBtn);
    connect(OpenExperimentBtn, &QPushButton::clicked, this, [this] { OpenExperiment(); });
    connect(SaveExperimentBtn, &QPushButton::clicked, this, [this] { SaveExperiment(); });

    Figures = new QLineEdit;
    Figures->setPlaceholderText("BLOCK.FIGURE; ... (for the precision rule and the table)");
    AllFigures = new QCheckBox("Show every figure");
    auto *figureRow = new QHBoxLayout;
    figureRow->addWidget(Figures);
    figureRow->addWidget(AllFigures);
    // Only the display changes: the table is filled again from the last result, without a run.
    connect(AllFigures, &QCheckBox::toggled, this, [this] { FillResults(); });

    Problem = new QLabel;
    Problem->setObjectName("Problem");
    Problem->setStyleSheet("color: #b00000");
    Problem->setWordWrap(true);
    Progress = new QProgressBar;
    // A range of 0 to 0 would make Qt show a moving busy bar, so the idle bar runs from 0 to 1.
    Progress->setRange(0, 1);
    Progress->setValue(0);
    Status = new QLabel;

    Results = new QTableWidget(0, 9);
    Results->setObjectName("Results");
    Results->setHorizontalHeaderLabels(
        {"Scenario", "Settings", "Block", "Figure", "Mean", "+/-", "CI low", "CI high", "n"});
    Results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Results->setSelectionBehavior(QAbstractItemView::SelectRows);
    Results->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Room for ResultRows rows of results below the header, whatever the rest of the dialog takes.
    Results->setMinimumHeight(Results->horizontalHeader()->sizeHint().height() +
                              ResultRows * Results->verticalHeader()->defaultSectionSize() +
                              2 * Results->frameWidth());
    ChartFigure = new QComboBox;
    ChartFigure->setObjectName("ChartFigure");
    ChartFigure->setToolTip("The figure the chart draws");
    connect(ChartFigure, &QComboBox::currentIndexChanged, this, [this] { DrawChart(); });
    Chart = NewChartView(this);
    Chart->setObjectName("ExperimentChart");
    Chart->setMinimumSize(320, 240);
    ComparisonView = new QPlainTextEdit;
    ComparisonView->setObjectName("ComparisonView");
    ComparisonView->setReadOnly(true);
    ComparisonView->setLineWrapMode(QPlainTextEdit::NoWrap);
    ComparisonView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ComparisonView->setVisible(false);

    RunBtn = new QPushButton("Run");
    RunBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel");
    CopyBtn = new QPushButton("Copy");
    SaveBtn = new QPushButton("Save CSV ...");
    CloseBtn = new QPushButton("Close");
    // Run and Cancel drive the experiment, at the left; the results and the dialog's end are the
    // platform's row.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(RunBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    buttons->addWidget(ButtonRow({{CopyBtn, QDialogButtonBox::ActionRole},
                                  {SaveBtn, QDialogButtonBox::ActionRole},
                                  {CloseBtn, QDialogButtonBox::RejectRole}}));
    connect(RunBtn, &QPushButton::clicked, this, [this] { Start(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { Copy(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveCsv(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { reject(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(new QLabel("Scenarios"));
    auto *scenarioRow = new QHBoxLayout;
    scenarioRow->addWidget(Scenarios, 3);
    scenarioRow->addWidget(ScenarioList, 2);
    layout->addLayout(scenarioRow, 1);
    layout->addLayout(rowButtons);
    layout->addLayout(figureRow);
    layout->addWidget(Problem);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(Progress, 1);
    progressRow->addWidget(Status, 2);
    layout->addLayout(progressRow);
    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(Results, 3);
    auto *chartColumn = new QVBoxLayout;
    chartColumn->addWidget(ChartFigure);
    chartColumn->addWidget(Chart, 1);
    resultRow->addLayout(chartColumn, 2);
    layout->addLayout(resultRow, 3);
    layout->addWidget(ComparisonView, 1);
    layout->addLayout(buttons);
    resize(1000, 680);

    // The file questions are replaceable function members; the code that calls them takes an empty
    // name, or a member that is not set, as a cancelled question.
    AskSaveFileName = [this] {
        // Read-only list: its context menu and the Delete key remove no file or folder.
        return QFileDialog::getSaveFileName(this, "Save CSV", "summary.csv",
                                            "CSV files (*.csv);;All files (*)", nullptr,
                                            QFileDialog::ReadOnly);
    };
    AskExperimentSaveName = [this] {
        return QFileDialog::getSaveFileName(this, "Save Experiment", "experiment.json",
                                            "Experiment files (*.json);;All files (*)", nullptr,
                                            QFileDialog::ReadOnly);
    };
    AskExperimentOpenName = [this] {
        return QFileDialog::getOpenFileName(this, "Open Experiment", QString(),
                                            "Experiment files (*.json);;All files (*)", nullptr,
                                            QFileDialog::ReadOnly);
    };
    // No signal has fired for the empty table yet, so the list and the buttons get their first
    // state here.
    ListScenarios();
    UpdateEnabled();
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses members of
// this object. The flag is set first so that the wait is for a run told to stop, not for a full
// experiment.
TExperimentDialog::~TExperimentDialog() {
    CancelFlag = true;
    Join();
}

// Does nothing when no thread was started or it was joined before, so callers need not check. It
// blocks the dialog's thread; that cannot deadlock with the worker's reports, because those are
// queued and the worker does not wait for them.
void TExperimentDialog::Join() {
    if (Worker.joinable())
        Worker.join();
}

// Gives each filled row as its table index and the text "target=values": cells "A.mean" and "1,2"
// become "A.mean=1,2". Rows with both cells blank are skipped, so the index is kept for messages
// that name the row. A row with one cell filled is passed on, so that parsing judges it instead of
// the row vanishing unseen.
std::vector<std::pair<int, std::string>> TExperimentDialog::SweepRows() const {
    std::vector<std::pair<int, std::string>> rows;
    for (int row = 0; row < Scenarios->rowCount(); ++row) {
        const QTableWidgetItem *target = Scenarios->item(row, 0);
        const QTableWidgetItem *values = Scenarios->item(row, 1);
        const QString t = target ? target->text().trimmed() : QString();
        const QString v = values ? values->text().trimmed() : QString();
        // A cell that was never edited has no item, hence the null checks above; it counts as
        // blank.
        if (!t.isEmpty() || !v.isEmpty())
            rows.emplace_back(row, (t + "=" + v).toStdString());
    }
    return rows;
}

// Reads the controls into a definition, or puts the first problem found into Problem and returns
// nothing. Only the seed and the warm-up are checked here; whether settings and figures suit the
// model is left to the tExperiment constructor, which Start and SaveExperiment both call. Every
// table row goes in as a sweep, even one with a single value.
std::optional<tExperimentDefinition> TExperimentDialog::Definition() {
    tExperimentDefinition d;
    d.Model = Doc.FileName;
    d.Replications = Replications->value();
    d.Confidence = Confidence->value();
    d.NoVariance = NoVariance->isChecked();
    // The sync point question is the user's to answer in an interactive run; here it is Yes.
    d.Yes = true;
    const std::string seed = Seed->text().trimmed().toStdString();
    long long seedValue = 0;
    // from_chars stops at the first character that does not belong to the number, so the end
    // pointer must be compared: "12a" parses as 12 but leaves "a" over and is refused.
    const auto parsed = std::from_chars(seed.data(), seed.data() + seed.size(), seedValue);
    if (seed.empty() || parsed.ec != std::errc() || parsed.ptr != seed.data() + seed.size() ||
        seedValue < -2147483648LL || seedValue > 4294967295LL) {
        Problem->setText("Seed: \"" + Seed->text() + "\" is not a whole number of 32 bits");
        return std::nullopt;
    }
    // Negative seeds down to -2147483648 are taken and wrap to their 32-bit pattern: -1 becomes
    // 4294967295.
    d.Seed = static_cast<std::uint32_t>(seedValue);
    const QString warm = WarmUp->text().trimmed();
    // A blank field leaves WarmUp unset, which is kept apart from a warm-up time of 0.
    if (!warm.isEmpty()) {
        bool ok = false;
        const double t = warm.toDouble(&ok);
        if (!ok || !(t >= 0.0) || !std::isfinite(t)) {
            Problem->setText("Warm-up: \"" + warm + "\" is not a time of 0 or more");
            return std::nullopt;
        }
        d.WarmUp = t;
    }
    // Unless the box is ticked both values stay unset, whatever the spin boxes show.
    if (UsePrecision->isChecked()) {
        d.PrecisionPercent = Precision->value();
        d.MaxReplications = MaxReplications->value();
    }
    for (const auto &row : SweepRows())
        d.Sweeps.push_back(row.second);
    // Names are parted by semicolons and trimmed; blank parts count for nothing, so "A.x; ; B.y"
    // gives two figures.
    for (const QString &f : Figures->text().split(';', Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            d.Figures.push_back(f.trimmed().toStdString());
    return d;
}

// Runs in a fixed order: join the old worker, read the controls, build the experiment, prepare the
// pairs, reset the flags, start the thread. True means that a worker was started, and its end will
// arrive later as Finish or Fail. On false nothing is running and, unless a run was already going
// on, Problem says why.
bool TExperimentDialog::Start() {
    if (Running())
        return false;
    // Must come before Current is replaced, since an old worker may still read it, and before
    // Worker is assigned: assigning over a joinable std::thread ends the program.
    Join();
    Problem->clear();
    const std::optional<tExperimentDefinition> definition = Definition();
    if (!definition)
        return false;
    const tExperimentDefinition &d = *definition;
    try {
        // A definition that the constructor refuses is reported here, before any thread exists.
        // The model image is made on the dialog's thread as well.
        Current = std::make_unique<tExperiment>(d, ModelImage(Doc));
    } catch (const std::exception &e) {
        Problem->setText(QString::fromStdString(e.what()));
        return false;
    }
    // An empty Chosen means that the user named no figures; the table then falls back on
    // DefaultTableFigure.
    Chosen = d.Figures.empty() ? std::vector<int>{} : Current->ChosenFigures();
    // Only the comparison is dropped here. Last stays, so the earlier results remain in view until
    // Finish replaces them.
    LastComparison.reset();
    Pairs.reset();
    if (Compare->isChecked()) {
        // Scenario numbers start at 0, so a number equal to the count is already one too many:
        // with 3 scenarios, 0 to 2 are valid.
        if (CompareTo->value() >= static_cast<int>(Current->Scenarios().size())) {
            Problem->setText(QString("Compare: there is no scenario %1 (the scenarios are 0 to %2)")
                                 .arg(CompareTo->value())
                                 .arg(Current->Scenarios().size() - 1));
            return false;
        }
        // Shared with the worker, which adds to it during the run. This side reads it in Finish,
        // after the join, so it needs no lock.
        Pairs = std::make_shared<tPairedValues>(TableFigures(Current->Layout(), Chosen));
    }
    // Must be cleared before the thread starts: an earlier Cancel leaves it set, and the new run
    // would see it at once.
    CancelFlag = false;
    Finished = false;
    // A first estimate from the limit per scenario: 4 scenarios with a limit of 10 give 40. The
    // progress reports then set the maximum to the number of planned runs they carry.
    Progress->setRange(0, static_cast<int>(Current->Scenarios().size()) * d.Limit());
    Progress->setValue(0);
    Status->setText("Running ...");
    const tExperiment *experiment = Current.get();
    // Read here and copied into the lambda, because the worker must not read widgets.
    const int jobs = Jobs->value();
    auto work = [this, experiment, jobs, pairs = Pairs] {
        auto progress = [this](const tExperimentProgress &p) {
            // Called on the worker thread, where widgets must not be touched. The queued call runs
            // on the dialog's thread with its own copy of p; if the dialog is destroyed first, Qt
            // drops the call.
            QMetaObject::invokeMethod(
                this,
                [this, p] {
                    // Kept at 1 or more, as a maximum of 0 would turn the bar into a busy
                    // indicator.
                    Progress->setMaximum(std::max(p.Planned, 1));
                    Progress->setValue(p.Done);
                    // An early report may carry no elapsed time, and the rate is then shown as 0.
                    // 30 runs in 4 seconds show as 7.5 runs/s.
                    const double rate = p.Seconds > 0 ? p.Done / p.Seconds : 0.0;
                    Status->setText(QString("%1 of %2 runs, %3 runs/s")
                                        .arg(p.Done)
                                        .arg(p.Planned)
                                        .arg(rate, 0, 'f', 1));
                },
                Qt::QueuedConnection);
        };
        // The replications come to the sink one at a time, in order.
        const tReplicationSink used = [pairs](const tReplication &r) {
            if (pairs)
                pairs->Add(r);
        };
        // No worker thread at all, or no memory for the summaries: the dialog says so and the
        // program goes on.
        try {
            // Held by a shared pointer, so the queued call passes on the result without copying
            // its tables. Without a comparison an empty sink is handed over.
            auto result = std::make_shared<tExperimentResult>(
                experiment->Run(jobs, progress, &CancelFlag, pairs ? used : tReplicationSink{}));
            // Must be queued, not called directly: Finish joins the worker, and a thread cannot
            // join itself.
            QMetaObject::invokeMethod(
                this, [this, result] { Finish(result); }, Qt::QueuedConnection);
        } catch (const std::exception &e) {
            // The text is copied out because the exception is gone by the time the queued call
            // runs.
            const QString message = QString::fromStdString(e.what());
            QMetaObject::invokeMethod(
                this, [this, message] { Fail(message); }, Qt::QueuedConnection);
        }
    };
    // If the system gives no thread, Worker stays empty. Fail can then be called directly, as this
    // is already the dialog's thread and its Join finds nothing to wait for.
    try {
        Worker = std::thread(work);
    } catch (const std::system_error &e) {
        Fail(QString("Cannot start a worker thread (%1)").arg(e.what()));
        return false;
    }
    UpdateEnabled();
    return true;
}

// Ends a run that has no result, either queued by the worker or called by Start. Last is left
// alone, so the table of an earlier run stays and can still be copied or saved.
void TExperimentDialog::Fail(const QString &message) {
    Join();
    Finished = true;
    Status->setText("The experiment could not run");
    Problem->setText(message);
    UpdateEnabled();
    if (OnFinished)
        OnFinished();
}

// Only asks for the stop and returns at once. The controls stay locked until the worker has ended
// and its queued Finish or Fail arrives, so the runs already done can still be shown.
void TExperimentDialog::Cancel() {
    CancelFlag = true;
}

// Runs on the dialog's thread as the last step of a run. The join comes first: it makes all that
// the worker wrote to Pairs visible here. Last must be set before the table, the chart list and
// the comparison are filled, since they read it. OnFinished comes at the very end, when the dialog
// is complete.
void TExperimentDialog::Finish(std::shared_ptr<tExperimentResult> result) {
    Join();
    Finished = true;
    Last = std::move(result);
    int failed = 0;
    for (const tScenarioResult &s : Last->Scenarios)
        failed += static_cast<int>(s.Failed.size());
    QString text = Last->Cancelled ? "Cancelled: the table holds the runs that finished"
                                   : QString("%1 runs done").arg(Last->RunsUsed());
    if (failed > 0)
        text += QString("; %1 runs failed (see the scenarios' failed runs in the csv)").arg(failed);
    Status->setText(text);
    if (failed > 0) {
        // Entries are added while the text has fewer than five line breaks, so a run with hundreds
        // of failures cannot fill the dialog. The status line above gives the full number.
        QString problem;
        for (const tScenarioResult &s : Last->Scenarios)
            for (const tFailedRun &f : s.Failed)
                if (problem.count('\n') < 5)
                    problem += QString("Scenario %1 replication %2 (seed %3): %4 %5\n")
                                   .arg(s.Scenario.Index)
                                   .arg(f.Number)
                                   .arg(f.Seed)
                                   .arg(QString::fromLatin1(RunEndName(f.Outcome())))
                                   .arg(ToQString(f.Message()));
        Problem->setText(problem.trimmed());
    }
    FillResults();
    FillChartFigures();
    // Decided by whether Start made the pairs, so a comparison left over from an earlier run is
    // hidden and cleared when this run had none.
    ComparisonView->setVisible(Pairs != nullptr);
    ComparisonView->clear();
    if (Pairs) {
        // CompareTo and Goal are read only now, but UpdateEnabled keeps both locked during a run,
        // so the scenario number is still the one that Start checked.
        LastComparison = CompareScenarios(*Last, *Pairs, CompareTo->value(), ChosenGoal());
        ComparisonView->setPlainText(
            QString::fromStdString(ComparisonText(*Last, *LastComparison)));
    }
    UpdateEnabled();
    if (OnFinished)
        OnFinished();
}

// Builds the table anew from Last, one row per scenario and shown figure. Also called when
// AllFigures is toggled, possibly before any run, so it must cope with no result.
void TExperimentDialog::FillResults() {
    Results->setRowCount(0);
    if (!Last)
        return;
    const tFigureLayout &l = Last->Layout;
    const bool all = AllFigures->isChecked();
    for (const tScenarioResult &s : Last->Scenarios) {
        QString settings;
        for (const tSetting &t : s.Scenario.Settings)
            settings += (settings.isEmpty() ? "" : " ") + QString::fromStdString(t.Text());
        for (const tFigureOwner &o : l.Owners) {
            const auto &names = l.FiguresOf(o);
            for (int f = 0; f < o.FigureCount; ++f) {
                // Figures are numbered through over all owners: with FirstFigure 7, the owner's
                // third figure (f = 2) has index 9. The names are counted per owner, while the
                // summaries and Chosen use the overall index.
                const int index = o.FirstFigure + f;
                const std::string &name = names[static_cast<std::size_t>(f)];
                // AllFigures wins over everything; next come the figures the user named, and only
                // without those the default choice.
                const bool shown = all || (Chosen.empty() ? DefaultTableFigure(o, name)
                                                          : std::find(Chosen.begin(), Chosen.end(),
                                                                      index) != Chosen.end());
                if (!shown)
                    continue;
                const tFigureSummary &m = s.Figures[static_cast<std::size_t>(index)];
                const int row = Results->rowCount();
                Results->insertRow(row);
                // The order must match the header labels set in the constructor. A summary without
                // an interval gets "-" in its three interval cells, so that no number there is
                // taken for a real bound.
                const QStringList cells{QString::number(s.Scenario.Index),
                                        settings,
                                        ToQString(o.Name),
                                        QString::fromStdString(name),
                                        Number(m.Mean),
                                        m.HasInterval() ? Number(m.HalfWidth) : "-",
                                        m.HasInterval() ? Number(m.Low) : "-",
                                        m.HasInterval() ? Number(m.High) : "-",
                                        QString::number(m.N)};
                for (int c = 0; c < cells.size(); ++c) {
                    auto *item = new QTableWidgetItem(cells[c]);
                    // Columns from 4 on, Mean to n, hold numbers and are aligned right.
                    if (c >= 4)
                        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    Results->setItem(row, c, item);
                }
            }
        }
    }
}

// Gives the table as it is on screen: tab-separated, with the header line, only the rows shown and
// the numbers as rounded for display. A tab between cells lets a spreadsheet paste them into
// columns.
QString TExperimentDialog::TableText() const {
    QStringList lines;
    QStringList header;
    for (int c = 0; c < Results->columnCount(); ++c)
        header << Results->horizontalHeaderItem(c)->text();
    lines << header.join('\t');
    for (int r = 0; r < Results->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < Results->columnCount(); ++c)
            cells << (Results->item(r, c) ? Results->item(r, c)->text() : QString());
        lines << cells.join('\t');
    }
    return lines.join('\n') + '\n';
}

void TExperimentDialog::Copy() {
    QApplication::clipboard()->setText(TableText());
}

// Writes from the result itself and not from the table, so neither AllFigures nor the rounding of
// the display affects the file. False covers no result yet, a cancelled question and a failed
// write; only the last one sets Problem.
bool TExperimentDialog::SaveCsv() {
    if (!Last)
        return false;
    const QString file = AskSaveFileName ? AskSaveFileName() : QString();
    if (file.isEmpty())
        return false;
    try {
        WriteTextFile(file.toStdString(), ExperimentSummaryCsv(*Last));
    } catch (const tExperimentError &e) {
        Problem->setText(QString::fromStdString(e.what()));
        return false;
    }
    Status->setText("Saved " + file);
    return true;
}

// Depends on the order in which the constructor adds the items to Goal; OpenExperiment maps back
// by the same numbers. Change one and all three must change.
tGoal TExperimentDialog::ChosenGoal() const {
    return Goal->currentIndex() == 1   ? tGoal::Min
           : Goal->currentIndex() == 2 ? tGoal::Max
                                       : tGoal::None;
}

// The definition is read and tried against the model before the file name is asked for, so the
// user does not pick a name for something that cannot be saved.
bool TExperimentDialog::SaveExperiment() {
    Problem->clear();
    const std::optional<tExperimentDefinition> d = Definition();
    if (!d)
        return false;
    try {
        // Checked against the model as a run would check it: a saved file runs.
        tExperiment(*d, ModelImage(Doc));
    } catch (const std::exception &e) {
        Problem->setText(QString::fromStdString(e.what()));
        return false;
    }
    const QString file = AskExperimentSaveName ? AskExperimentSaveName() : QString();
    if (file.isEmpty())
        return false;
    tExperimentFile f;
    f.Definition = *d;
    f.Definition.Yes = false; // the dialog answers Yes itself; the file keeps what it was given
    // The path is worked out from the place of the experiment file, so it can only be set once the
    // name is known. A model without a file name leaves it empty.
    f.Definition.Model =
        Doc.FileName.empty() ? std::string() : ModelPathInFile(Doc.FileName, file.toStdString());
    // Without the tick neither the scenario nor the goal is set in the file, even if the controls
    // beside it show values.
    if (Compare->isChecked()) {
        f.CompareTo = CompareTo->value();
        f.Goal = ChosenGoal();
    }
    try {
        WriteTextFile(file.toStdString(), ExperimentFileText(f));
    } catch (const tExperimentError &e) {
        Problem->setText(QString::fromStdString(e.what()));
        return false;
    }
    Status->setText("Saved " + file);
    return true;
}

// Works in two stages: the file is read and parsed and its counts and confidence are checked
// first, and only then are controls changed. A file refused on the way leaves the earlier settings
// as they were, with the reason in Problem. It does not load the model that the file names; the
// settings apply to the open one.
bool TExperimentDialog::OpenExperiment() {
    Problem->clear();
    const QString file = AskExperimentOpenName ? AskExperimentOpenName() : QString();
    if (file.isEmpty())
        return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(file.toStdString(), bytes)) {
        Problem->setText(file + ": Cannot open input file");
        return false;
    }
    tExperimentFile f;
    std::vector<std::pair<QString, QString>> rows;
    try {
        f = ParseExperimentFile(std::string(bytes.begin(), bytes.end()));
        // A fixed setting has no control of its own, so it becomes a row with one value. That
        // multiplies the scenarios by 1, but when saved again it is written as a sweep. These rows
        // come before those of the sweeps.
        for (const std::string &t : f.Definition.Sets) {
            const tSetting one = ParseSetting(t);
            rows.emplace_back(QString::fromStdString(one.Target + "." + one.FieldName),
                              QString::fromStdString(one.Value));
        }
        for (const std::string &t : f.Definition.Sweeps) {
            const tSweep sweep = ParseSweep(t);
            // The values are joined with commas, the form in which SweepRows reads the cell back:
            // 1, 2 and 3 become "1,2,3".
            QStringList values;
            for (const std::string &v : sweep.Values)
                values << QString::fromStdString(v);
            rows.emplace_back(QString::fromStdString(sweep.Target + "." + sweep.FieldName),
                              values.join(','));
        }
    } catch (const tExperimentError &e) {
        Problem->setText(file + ": " + QString::fromStdString(e.what()));
        return false;
    }
    const tExperimentDefinition &d = f.Definition;
    // A value the controls cannot hold is told, not cut to their range.
    auto fits = [&](QSpinBox *box, int v, const char *field) {
        if (v >= box->minimum() && v <= box->maximum())
            return true;
        Problem->setText(QString("%1: field \"%2\": %3 is more than the dialog takes (%4)")
                             .arg(file)
                             .arg(field)
                             .arg(v)
                             .arg(box->maximum()));
        return false;
    };
    if (!fits(Replications, d.Replications, "replications") ||
        (d.MaxReplications && !fits(MaxReplications, *d.MaxReplications, "max_replications")))
        return false;
    // The same guard for the one checked value that is not a whole number: 0.9995 is refused
    // because the box ends at 0.999.
    if (d.Confidence < Confidence->minimum() || d.Confidence > Confidence->maximum()) {
        Problem->setText(QString("%1: field \"confidence\": %2 is outside what the dialog takes "
                                 "(%3 to %4)")
                             .arg(file)
                             .arg(d.Confidence)
                             .arg(Confidence->minimum())
                             .arg(Confidence->maximum()));
        return false;
    }
    // From here on the file is accepted and the controls are overwritten.
    Replications->setValue(d.Replications);
    Seed->setText(QString::number(d.Seed));
    WarmUp->setText(d.WarmUp ? QString::fromStdString(ShortestReal(*d.WarmUp)) : QString());
    Confidence->setValue(d.Confidence);
    UsePrecision->setChecked(d.PrecisionPercent.has_value());
    if (d.PrecisionPercent)
        Precision->setValue(*d.PrecisionPercent);
    if (d.MaxReplications)
        MaxReplications->setValue(*d.MaxReplications);
    NoVariance->setChecked(d.NoVariance);
    // Each setItem would emit itemChanged and list the scenarios again from half-filled rows. The
    // signals are held back and the list is made once, further down.
    Scenarios->blockSignals(true);
    Scenarios->setRowCount(0);
    for (const auto &[target, values] : rows) {
        const int row = Scenarios->rowCount();
        Scenarios->insertRow(row);
        Scenarios->setItem(row, 0, new QTableWidgetItem(target));
        Scenarios->setItem(row, 1, new QTableWidgetItem(values));
    }
    Scenarios->blockSignals(false);
    QStringList figures;
    for (const std::string &t : d.Figures)
        figures << QString::fromStdString(t);
    Figures->setText(figures.join("; "));
    // A file with a goal but no scenario to compare with still switches the comparison on, against
    // scenario 0.
    Compare->setChecked(f.CompareTo || f.Goal != tGoal::None);
    CompareTo->setValue(f.CompareTo.value_or(0));
    Goal->setCurrentIndex(f.Goal == tGoal::Min ? 1 : f.Goal == tGoal::Max ? 2 : 0);
    ListScenarios();
    QString status = "Opened " + file;
    const std::string model = ModelPathFromFile(d.Model, file.toStdString());
    std::error_code ec;
    // Paths are compared in canonical form, so two spellings of one file count as the same. The
    // error_code overload keeps a path that cannot be resolved from throwing. A difference only
    // adds a note to the status; opening still succeeds.
    if (!model.empty() && !Doc.FileName.empty() &&
        std::filesystem::weakly_canonical(model, ec) !=
            std::filesystem::weakly_canonical(Doc.FileName, ec))
        status += " (made for " + QString::fromStdString(model) + "; the model on screen runs)";
    Status->setText(status);
    return true;
}

// Previews the scenarios the rows make, without the model: only the form of each setting is judged
// here, so a row can be listed and still be refused by Start. The first row that does not parse
// replaces the whole list with its message.
void TExperimentDialog::ListScenarios() {
    ScenarioList->clear();
    std::vector<tSweep> sweeps;
    for (const auto &[row, text] : SweepRows()) {
        try {
            sweeps.push_back(ParseSweep(text));
        } catch (const tExperimentError &e) {
            // Table indexes start at 0, users count from 1: index 2 is shown as "Setting 3". The
            // index is that of the table, so blank rows between count too.
            ScenarioList->addItem(QString("Setting %1: %2").arg(row + 1).arg(e.what()));
            return;
        }
    }
    // The number of combinations is the product of the value counts: rows with 3 and 2 values give
    // 6, no rows give 1. The maximum with 1 keeps a sweep without values from making the product
    // 0.
    std::size_t count = 1;
    for (const tSweep &w : sweeps)
        count *= std::max<std::size_t>(1, w.Values.size());
    // A list a user can read: the first thousand, and how many more.
    constexpr std::size_t shownAtMost = 1000;
    if (count > shownAtMost) {
        ScenarioList->addItem(QString("%1 scenarios; the first %2:").arg(count).arg(shownAtMost));
    }
    std::size_t shown = 0;
    // The index comes from the scenario itself, so the numbers in the list are those the results
    // use. The loop breaks at the 1001st scenario.
    for (const tScenario &sc : ScenarioProduct({}, sweeps)) {
        if (++shown > shownAtMost)
            break;
        QString settings;
        for (const tSetting &t : sc.Settings)
            settings += (settings.isEmpty() ? "" : " ") + QString::fromStdString(t.Text());
        ScenarioList->addItem(QString("Scenario %1: %2")
                                  .arg(sc.Index)
                                  .arg(settings.isEmpty() ? "the model as it is" : settings));
    }
}

// Offers the same figures that the table shows without AllFigures, each with its overall index as
// item data. Signals are blocked because clearing and the first added item change the current
// index and would each draw the chart; it is drawn once at the end, also when there is nothing to
// offer.
void TExperimentDialog::FillChartFigures() {
    ChartFigure->blockSignals(true);
    ChartFigure->clear();
    if (Last) {
        const tFigureLayout &l = Last->Layout;
        // The owner is the one whose range holds f: FirstFigure 7 with 4 figures covers 7 to 10.
        // The difference from FirstFigure then picks the name.
        for (int f : TableFigures(l, Chosen))
            for (const tFigureOwner &o : l.Owners)
                if (f >= o.FirstFigure && f < o.FirstFigure + o.FigureCount)
                    ChartFigure->addItem(ToQString(o.Name) + ": " +
                                             QString::fromStdString(l.FiguresOf(
                                                 o)[static_cast<std::size_t>(f - o.FirstFigure)]),
                                         f);
    }
    ChartFigure->blockSignals(false);
    DrawChart();
}

// Draws one figure over all scenarios: a point for each mean and a bar for each interval. The
// chart is emptied first, so with no result or no figure chosen it stays blank instead of showing
// an old drawing.
void TExperimentDialog::DrawChart() {
    QChart *chart = Chart->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    chart->legend()->hide();
    chart->setTitle(QString());
    if (!Last || ChartFigure->currentIndex() < 0)
        return;
    const int f = ChartFigure->currentData().toInt();
    // Rounded, not cut: 0.57 * 100.0 comes out just below 57 in floating point, and a plain cast
    // would give 56.
    const int percent = static_cast<int>(std::lround(Last->Definition.Confidence * 100.0));
    // The figure's name is in the box above the chart.
    chart->setTitle(QString("Mean and %1 % interval per scenario").arg(percent));
    auto *means = new QScatterSeries;
    means->setName("mean");
    means->setMarkerSize(9.0);
    means->setColor(QColor("#c0392b"));
    // Starting from the infinities lets the first value replace both. If lo is still infinite
    // after the loop, no scenario had a finished run and there is nothing to scale the axes by.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    std::vector<QLineSeries *> bars;
    const int scenarios = static_cast<int>(Last->Scenarios.size());
    for (int s = 0; s < scenarios; ++s) {
        const tFigureSummary &m =
            Last->Scenarios[static_cast<std::size_t>(s)].Figures[static_cast<std::size_t>(f)];
        // A scenario without runs has no mean to draw. It leaves a gap, but keeps its number on
        // the axis.
        if (m.N == 0)
            continue;
        means->append(s, m.Mean);
        lo = std::min(lo, m.HasInterval() ? m.Low : m.Mean);
        hi = std::max(hi, m.HasInterval() ? m.High : m.Mean);
        if (m.HasInterval()) {
            // Each interval is a series of its own; in a single line series the bars of
            // neighbouring scenarios would be joined by lines.
            auto *bar = new QLineSeries;
            bar->append(s, m.Low);
            bar->append(s, m.High);
            bar->setPen(QPen(QColor("#1f5fa8"), 3.0));
            bars.push_back(bar);
        }
    }
    if (!std::isfinite(lo))
        return;
    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int s = 0; s < scenarios; ++s)
        x->append(QString::number(s), s);
    // Half a step on either side keeps the outer points off the frame: 3 scenarios give -0.5 to
    // 2.5.
    x->setRange(-0.5, scenarios - 0.5);
    x->setTitleText("scenario");
    auto *y = new QValueAxis;
    // A tenth of the span is added above and below: 10 to 20 becomes 9 to 21. With a single value
    // the span is 0 and the axis would have no height, so the pad comes from the value: 50 gives
    // 45 to 55, and 0 gives -1 to 1.
    const double pad = hi > lo ? (hi - lo) * 0.1 : std::max(1.0, std::fabs(hi) * 0.1);
    y->setRange(lo - pad, hi + pad);
    y->applyNiceNumbers();
    // Axes and series must belong to the chart before attachAxis can link them.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QLineSeries *bar : bars) {
        chart->addSeries(bar);
        bar->attachAxis(x);
        bar->attachAxis(y);
    }
    // Added after the bars so that the points are drawn on top of them.
    chart->addSeries(means);
    means->attachAxis(x);
    means->attachAxis(y);
}

// Called after each change of state, so that the controls match it. The settings are locked during
// a run because Finish reads some of them again. AllFigures and ChartFigure are left out: they
// only show the last result in another way. Copy and Save need a result as well as an idle dialog.
void TExperimentDialog::UpdateEnabled() {
    const bool running = Running();
    RunBtn->setEnabled(!running);
    CancelBtn->setEnabled(running);
    CopyBtn->setEnabled(!running && Last);
    SaveBtn->setEnabled(!running && Last);
    OpenExperimentBtn->setEnabled(!running);
    SaveExperimentBtn->setEnabled(!running);
    for (QWidget *w : std::initializer_list<QWidget *>{
             Replications, Seed, WarmUp, Confidence, UsePrecision, Precision, MaxReplications,
             NoVariance, Jobs, Scenarios, AddRow, RemoveRow, Figures, Compare, CompareTo, Goal})
        w->setEnabled(!running);
}

// The window may close during a run; the worker is stopped and joined first, as it works with
// members of this dialog.
void TExperimentDialog::closeEvent(QCloseEvent *event) {
    CancelFlag = true;
    Join();
    QDialog::closeEvent(event);
}

// Reached by the Close button and the Escape key, which do not pass through closeEvent, so the
// same stop is needed here. Joining a second time does no harm.
void TExperimentDialog::reject() {
    CancelFlag = true;
    Join();
    QDialog::reject();
}

// Returns when the dialog is closed. The dialog refers to doc during all that time, and its
// destructor joins a worker that might be left.
void ShowExperimentDialog(tScreen &doc, QWidget *parent) {
    TExperimentDialog dialog(doc, parent);
    dialog.exec();
}

} // namespace fv
