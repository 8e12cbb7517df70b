#include "app/experiment_dialog.h"

#include <charconv>
#include <cmath>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/help_viewer.h"
#include "editor/help_contexts.h"
#include "editor/model_text.h"
#include "model/document.h"
#include "model/model_file.h"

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
    Jobs = new QSpinBox;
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
    connect(AddRow, &QPushButton::clicked, this,
            [this] { Scenarios->insertRow(Scenarios->rowCount()); });
    connect(RemoveRow, &QPushButton::clicked, this, [this] {
        const int row =
            Scenarios->currentRow() >= 0 ? Scenarios->currentRow() : Scenarios->rowCount() - 1;
        if (row >= 0)
            Scenarios->removeRow(row);
    });

    Figures = new QLineEdit;
    Figures->setPlaceholderText("BLOCK.FIGURE; ... (for the precision rule and the table)");
    AllFigures = new QCheckBox("Show every figure");
    auto *figureRow = new QHBoxLayout;
    figureRow->addWidget(Figures);
    figureRow->addWidget(AllFigures);
    connect(AllFigures, &QCheckBox::toggled, this, [this] { FillResults(); });

    Problem = new QLabel;
    Problem->setObjectName("Problem");
    Problem->setStyleSheet("color: #b00000");
    Problem->setWordWrap(true);
    Progress = new QProgressBar;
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

    RunBtn = new QPushButton("Run");
    RunBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel");
    CopyBtn = new QPushButton("Copy");
    SaveBtn = new QPushButton("Save CSV ...");
    CloseBtn = new QPushButton("Close");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(RunBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    buttons->addWidget(CopyBtn);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CloseBtn);
    connect(RunBtn, &QPushButton::clicked, this, [this] { Start(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(CopyBtn, &QPushButton::clicked, this, [this] { Copy(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveCsv(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { reject(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(new QLabel("Scenarios"));
    layout->addWidget(Scenarios, 1);
    layout->addLayout(rowButtons);
    layout->addLayout(figureRow);
    layout->addWidget(Problem);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(Progress, 1);
    progressRow->addWidget(Status, 2);
    layout->addLayout(progressRow);
    layout->addWidget(Results, 3);
    layout->addLayout(buttons);
    resize(760, 640);

    AskSaveFileName = [this] {
        // Read-only list: its context menu and the Delete key remove no file or folder.
        return QFileDialog::getSaveFileName(this, "Save CSV", "summary.csv",
                                            "CSV files (*.csv);;All files (*)", nullptr,
                                            QFileDialog::ReadOnly);
    };
    UpdateEnabled();
}

TExperimentDialog::~TExperimentDialog() {
    CancelFlag = true;
    Join();
}

void TExperimentDialog::Join() {
    if (Worker.joinable())
        Worker.join();
}

bool TExperimentDialog::Start() {
    if (Running())
        return false;
    Join();
    Problem->clear();
    tExperimentDefinition d;
    d.Model = Doc.FileName;
    d.Replications = Replications->value();
    d.Confidence = Confidence->value();
    d.NoVariance = NoVariance->isChecked();
    // The sync point question is the user's to answer in an interactive run; here it is Yes.
    d.Yes = true;
    const std::string seed = Seed->text().trimmed().toStdString();
    long long seedValue = 0;
    const auto parsed = std::from_chars(seed.data(), seed.data() + seed.size(), seedValue);
    if (seed.empty() || parsed.ec != std::errc() || parsed.ptr != seed.data() + seed.size() ||
        seedValue < -2147483648LL || seedValue > 4294967295LL) {
        Problem->setText("Seed: \"" + Seed->text() + "\" is not a whole number of 32 bits");
        return false;
    }
    d.Seed = static_cast<std::uint32_t>(seedValue);
    const QString warm = WarmUp->text().trimmed();
    if (!warm.isEmpty()) {
        bool ok = false;
        const double t = warm.toDouble(&ok);
        if (!ok || !(t >= 0.0) || !std::isfinite(t)) {
            Problem->setText("Warm-up: \"" + warm + "\" is not a time of 0 or more");
            return false;
        }
        d.WarmUp = t;
    }
    if (UsePrecision->isChecked()) {
        d.PrecisionPercent = Precision->value();
        d.MaxReplications = MaxReplications->value();
    }
    for (int row = 0; row < Scenarios->rowCount(); ++row) {
        const QTableWidgetItem *target = Scenarios->item(row, 0);
        const QTableWidgetItem *values = Scenarios->item(row, 1);
        const QString t = target ? target->text().trimmed() : QString();
        const QString v = values ? values->text().trimmed() : QString();
        if (t.isEmpty() && v.isEmpty())
            continue;
        d.Sweeps.push_back((t + "=" + v).toStdString());
    }
    for (const QString &f : Figures->text().split(';', Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            d.Figures.push_back(f.trimmed().toStdString());
    try {
        Current = std::make_unique<tExperiment>(d, ModelImage(Doc));
    } catch (const std::exception &e) {
        Problem->setText(QString::fromStdString(e.what()));
        return false;
    }
    Chosen = d.Figures.empty() ? std::vector<int>{} : Current->ChosenFigures();
    CancelFlag = false;
    Finished = false;
    Progress->setRange(0, static_cast<int>(Current->Scenarios().size()) * d.Limit());
    Progress->setValue(0);
    Status->setText("Running ...");
    const tExperiment *experiment = Current.get();
    const int jobs = Jobs->value();
    Worker = std::thread([this, experiment, jobs] {
        auto progress = [this](const tExperimentProgress &p) {
            QMetaObject::invokeMethod(
                this,
                [this, p] {
                    Progress->setMaximum(std::max(p.Planned, 1));
                    Progress->setValue(p.Done);
                    const double rate = p.Seconds > 0 ? p.Done / p.Seconds : 0.0;
                    Status->setText(QString("%1 of %2 runs, %3 runs/s")
                                        .arg(p.Done)
                                        .arg(p.Planned)
                                        .arg(rate, 0, 'f', 1));
                },
                Qt::QueuedConnection);
        };
        auto result =
            std::make_shared<tExperimentResult>(experiment->Run(jobs, progress, &CancelFlag));
        QMetaObject::invokeMethod(
            this, [this, result] { Finish(result); }, Qt::QueuedConnection);
    });
    UpdateEnabled();
    return true;
}

void TExperimentDialog::Cancel() {
    CancelFlag = true;
}

void TExperimentDialog::Finish(std::shared_ptr<tExperimentResult> result) {
    Join();
    Finished = true;
    Last = std::move(result);
    int failed = 0;
    for (const tScenarioResult &s : Last->Scenarios)
        failed += static_cast<int>(s.Failed.size());
    QString text = Last->Cancelled ? "Cancelled: the table holds the runs that finished"
                                   : QString("%1 runs done").arg(Last->Replications.size());
    if (failed > 0)
        text += QString("; %1 runs failed (see the scenarios' failed runs in the csv)").arg(failed);
    Status->setText(text);
    if (failed > 0) {
        QString problem;
        for (const tScenarioResult &s : Last->Scenarios)
            for (const tReplication &f : s.Failed)
                if (problem.count('\n') < 5)
                    problem += QString("Scenario %1 replication %2 (seed %3): %4 %5\n")
                                   .arg(s.Scenario.Index)
                                   .arg(f.Number)
                                   .arg(f.Seed)
                                   .arg(QString::fromStdString(f.Outcome))
                                   .arg(ToQString(f.Message));
        Problem->setText(problem.trimmed());
    }
    FillResults();
    UpdateEnabled();
    if (OnFinished)
        OnFinished();
}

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
                const int index = o.FirstFigure + f;
                const std::string &name = names[static_cast<std::size_t>(f)];
                const bool shown =
                    all || (Chosen.empty()
                                ? o.Resource || name == "completed" || name == "time_in_node_mean"
                                : std::find(Chosen.begin(), Chosen.end(), index) != Chosen.end());
                if (!shown)
                    continue;
                const tFigureSummary &m = s.Figures[static_cast<std::size_t>(index)];
                const int row = Results->rowCount();
                Results->insertRow(row);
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
                    if (c >= 4)
                        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    Results->setItem(row, c, item);
                }
            }
        }
    }
}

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

void TExperimentDialog::UpdateEnabled() {
    const bool running = Running();
    RunBtn->setEnabled(!running);
    CancelBtn->setEnabled(running);
    CopyBtn->setEnabled(!running && Last);
    SaveBtn->setEnabled(!running && Last);
    for (QWidget *w : std::initializer_list<QWidget *>{
             Replications, Seed, WarmUp, Confidence, UsePrecision, Precision, MaxReplications,
             NoVariance, Jobs, Scenarios, AddRow, RemoveRow, Figures})
        w->setEnabled(!running);
}

void TExperimentDialog::closeEvent(QCloseEvent *event) {
    CancelFlag = true;
    Join();
    QDialog::closeEvent(event);
}

void TExperimentDialog::reject() {
    CancelFlag = true;
    Join();
    QDialog::reject();
}

void ShowExperimentDialog(tScreen &doc, QWidget *parent) {
    TExperimentDialog dialog(doc, parent);
    dialog.exec();
}

} // namespace fv
