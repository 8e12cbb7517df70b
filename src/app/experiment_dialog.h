// Simulation > "Experiment ...": the model on screen run many times with independent seeds, for
// every scenario of a small table of settings, on worker threads. The dialog takes a copy of the
// model as it is when Run is pressed (edits made afterwards do not reach the runs), shows the
// progress with Cancel while the window stays responsive, and ends with a result table (figure,
// mean, confidence interval) that can be copied as text and saved as csv, and a chart of the
// means and intervals per scenario of one figure. The definition is kept in experiment files
// (session/experiment_file.h), the same the command line's --save writes and --file reads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <QDialog>

#include "session/experiment.h"

class QChartView;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace fv {

class tScreen;

class TExperimentDialog : public QDialog {
    Q_OBJECT
public:
    TExperimentDialog(tScreen &doc, QWidget *parent = nullptr);
    ~TExperimentDialog() override;

    // The result table shows at least this many rows without scrolling.
    static constexpr int ResultRows = 8;

    // Starts the runs; false (with the reason in Problem) when the definition is not sound.
    bool Start();
    void Cancel();
    bool Running() const { return !Finished; }
    // The result table as tab-separated text with its header (what Copy puts on the clipboard).
    QString TableText() const;
    void Copy();
    // Save CSV: the whole summary (every figure of every scenario).
    bool SaveCsv();

    // Save ... and Open ...: the definition as an experiment file; false (with the reason in
    // Problem) when it is not sound or the file cannot be written or read.
    bool SaveExperiment();
    bool OpenExperiment();

    // The file dialogs of Save CSV, Save and Open; empty when cancelled. Tests replace them.
    std::function<QString()> AskSaveFileName;
    std::function<QString()> AskExperimentSaveName;
    std::function<QString()> AskExperimentOpenName;
    // Called on the dialog's thread when a run of the experiment has ended.
    std::function<void()> OnFinished;

    QSpinBox *Replications = nullptr;
    QLineEdit *Seed = nullptr;
    QLineEdit *WarmUp = nullptr;
    QDoubleSpinBox *Confidence = nullptr;
    QCheckBox *UsePrecision = nullptr;
    QDoubleSpinBox *Precision = nullptr;
    QSpinBox *MaxReplications = nullptr;
    QCheckBox *NoVariance = nullptr;
    QSpinBox *Jobs = nullptr;
    QTableWidget *Scenarios = nullptr; // rows: TARGET.FIELD, then the values V1,V2,...
    QLineEdit *Figures = nullptr;      // BLOCK.FIGURE; BLOCK.FIGURE; ...
    QCheckBox *AllFigures = nullptr;
    QPushButton *AddRow = nullptr;
    QPushButton *RemoveRow = nullptr;
    QPushButton *RunBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *CopyBtn = nullptr;
    QPushButton *SaveBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    QPushButton *OpenExperimentBtn = nullptr;
    QPushButton *SaveExperimentBtn = nullptr;
    QListWidget *ScenarioList = nullptr; // every scenario of the rows: its number and settings
    // The scenario comparison: against scenario CompareTo when Compare is checked, the best by
    // Goal ("-", "smaller is better", "larger is better"); its table in ComparisonText.
    QCheckBox *Compare = nullptr;
    QSpinBox *CompareTo = nullptr;
    QComboBox *Goal = nullptr;
    QPlainTextEdit *ComparisonView = nullptr;
    QComboBox *ChartFigure = nullptr; // the figure the chart draws
    QChartView *Chart = nullptr;
    QProgressBar *Progress = nullptr;
    QLabel *Problem = nullptr;
    QLabel *Status = nullptr;
    QTableWidget *Results = nullptr;

    const tExperimentResult *Result() const { return Last.get(); }
    const tComparison *Comparison() const { return LastComparison ? &*LastComparison : nullptr; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    // The definition as the controls give it; nothing, with the reason in Problem, when a
    // control holds no value.
    std::optional<tExperimentDefinition> Definition();
    // The settings table's rows that hold something: (row, "TARGET.FIELD=V1,V2,...").
    std::vector<std::pair<int, std::string>> SweepRows() const;
    void ListScenarios();
    void FillChartFigures();
    void DrawChart();
    void Finish(std::shared_ptr<tExperimentResult> result);
    void Fail(const QString &message);
    void FillResults();
    void UpdateEnabled();
    void Join();

    tScreen &Doc;
    std::unique_ptr<tExperiment> Current;
    std::shared_ptr<tExperimentResult> Last;
    std::vector<int> Chosen;
    std::thread Worker;
    std::atomic<bool> CancelFlag{false};
    bool Finished = true;
    // The values the comparison pairs, filled by the runs; its result.
    std::shared_ptr<tPairedValues> Pairs;
    std::optional<tComparison> LastComparison;
    tGoal ChosenGoal() const;
};

// The dialog on the document, modal to the parent window.
void ShowExperimentDialog(tScreen &doc, QWidget *parent);

} // namespace fv
