// The Experiment dialog and experiment files: what the dialog saves the command line runs, what
// the command line saves the dialog opens, a bad file is told naming its field, the rows' scenarios
// are listed by number, and the chart draws the means and intervals of the chosen figure.
#include <memory>
#include <sstream>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtTest>

#include "app/experiment_dialog.h"
#include "cli/runner.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "model/text.h"
#include "support/dialog_driving.h"
#include "support/experiment_dialog_driving.h"

using namespace fv;

namespace {

using test::SetRow;
using test::WaitDone;

// Runs the command line inside the test process and returns its exit status. When out is given it
// receives normal output followed by error output, so a test can look for either kind of text in
// one string.
int Cli(const std::vector<std::string> &args, std::string *out = nullptr) {
    std::ostringstream o, e;
    const int status = cli::CliMain(args, o, e);
    if (out)
        *out = o.str() + e.str();
    return status;
}

// A failing QCOMPARE returns from this helper only. The failure is recorded, but the calling test
// goes on.
void Write(const QString &file, const std::string &text) {
    QCOMPARE(
        WriteFileReplacing(file.toStdString(), std::vector<std::uint8_t>(text.begin(), text.end())),
        tWriteResult::Written);
}

} // namespace

// Each test starts from a freshly loaded workshop model. The dialog is checked against two outside
// views of the same definition: the command line run through Cli, and a second dialog that opens
// the saved file. The file name questions are replaced by lambdas that return a path in a
// temporary directory.
class ExperimentFileDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        tRecordingSink sink;
        Doc = std::make_unique<tScreen>();
        QVERIFY(LoadModel(*Doc, test::ExampleModel("workshop.FVG"), sink).Ok());
    }

    void WhatTheDialogSavesTheCommandLineRunsAndOpensBack() {
        QTemporaryDir dir;
        const QString file = dir.filePath("workshop.json");
        TExperimentDialog d(*Doc);
        d.show();
        d.Replications->setValue(6);
        test::Type(d.Seed, "11");
        test::Type(d.WarmUp, "480");
        test::Click(d.AddRow);
        SetRow(d.Scenarios, 0, "Mechanic.tokens", "1,2");
        test::Click(d.AddRow);
        SetRow(d.Scenarios, 1, "Lift.tokens", "1,2");
        test::Type(d.Figures, "MECHANIC.percent_busy");
        // The rows' scenarios, by the numbers the results give them.
        QCOMPARE(d.ScenarioList->count(), 4);
        // Scenarios count from 0 and the last row changes fastest. Two rows of two values give 0:
        // (1,1), 1: (1,2), 2: (2,1), 3: (2,2), so number 2 has Mechanic at 2 and Lift at 1.
        QCOMPARE(d.ScenarioList->item(2)->text(),
                 QString("Scenario 2: Mechanic.tokens=2 Lift.tokens=1"));
        d.AskExperimentSaveName = [file] { return file; };
        QTest::mouseClick(d.SaveExperimentBtn, Qt::LeftButton);
        QVERIFY2(d.Problem->text().isEmpty(), qPrintable(d.Problem->text()));

        // The command line runs the saved file as the dialog runs its definition.
        std::string out;
        const QString json = dir.filePath("cli.json");
        // The model is not named here, so the command line has to find it through the saved file.
        QCOMPARE(
            Cli({"experiment", "--file", file.toStdString(), "--json", json.toStdString()}, &out),
            0);
        QTest::mouseClick(d.RunBtn, Qt::LeftButton);
        QVERIFY(WaitDone(d));
        std::vector<std::uint8_t> bytes;
        QVERIFY(ReadWholeFile(json.toStdString(), bytes));
        const std::string text(bytes.begin(), bytes.end());
        // Scenario 3 has both tokens at 2. Layout.Find turns the figure's name into its index in
        // the scenario's Figures.
        const tFigureSummary &busy = d.Result()->Scenarios[3].Figures[static_cast<std::size_t>(
            d.Result()->Layout.Find(*Doc, "MECHANIC.percent_busy"))];
        // The mean is searched for as text, written in its shortest form. This works only as long
        // as the json writer uses the same form.
        QVERIFY(text.find("\"mean\": " + ShortestReal(busy.Mean)) != std::string::npos);

        // A second dialog opens the file into its controls.
        TExperimentDialog e(*Doc);
        // The second dialog starts with default controls, so the values checked below can only
        // have come from the file.
        e.AskExperimentOpenName = [file] { return file; };
        QTest::mouseClick(e.OpenExperimentBtn, Qt::LeftButton);
        QVERIFY2(e.Problem->text().isEmpty(), qPrintable(e.Problem->text()));
        QCOMPARE(e.Replications->value(), 6);
        QCOMPARE(e.Seed->text(), QString("11"));
        QCOMPARE(e.WarmUp->text(), QString("480"));
        QCOMPARE(e.Scenarios->rowCount(), 2);
        QCOMPARE(e.Scenarios->item(1, 0)->text(), QString("Lift.tokens"));
        // The sweep values come back as the text that was typed.
        QCOMPARE(e.Scenarios->item(1, 1)->text(), QString("1,2"));
        QCOMPARE(e.Figures->text(), QString("MECHANIC.percent_busy"));
        QCOMPARE(e.ScenarioList->count(), 4);
        QVERIFY(e.Status->text().startsWith("Opened"));
        // File and dialog share one model here, so the status is expected without the words "made
        // for".
        QVERIFY(!e.Status->text().contains("made for"));
    }

    void TheComparisonIsTheCommandLinesAndTravelsInTheFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath("compare.json");
        TExperimentDialog d(*Doc);
        d.show();
        d.Replications->setValue(8);
        test::Type(d.WarmUp, "480");
        test::Click(d.AddRow);
        SetRow(d.Scenarios, 0, "Mechanic.tokens", "1,2,3");
        test::Type(d.Figures, "Cars in.time_to_exit_mean; MECHANIC.percent_busy");
        test::Click(d.Compare);
        // Three values make scenarios 0, 1 and 2, so the reference is the one with
        // Mechanic.tokens=2.
        d.CompareTo->setValue(1);
        d.Goal->setCurrentIndex(1); // smaller is better
        QTest::mouseClick(d.RunBtn, Qt::LeftButton);
        QVERIFY(WaitDone(d));
        QVERIFY(d.Comparison());
        QVERIFY(d.ComparisonView->isVisible());
        const std::string shown = d.ComparisonView->toPlainText().toStdString();
        // rfind with position 0 finds only a match at the very start, so this is a prefix test.
        QVERIFY(shown.rfind("Compared with scenario 1", 0) == 0);
        std::string out;
        // The arguments repeat the dialog's settings one by one. The seed is given on neither
        // side, so the match also needs both defaults to be equal.
        QCOMPARE(Cli({"experiment", Doc->FileName, "--replications", "8", "--warm-up", "480",
                      "--sweep", "Mechanic.tokens=1,2,3", "--figure", "Cars in.time_to_exit_mean",
                      "--figure", "MECHANIC.percent_busy", "--compare-to", "1", "--goal", "min"},
                     &out),
                 0);
        // The command line prints more than the comparison, so the dialog's text only has to occur
        // within it, but unchanged.
        QVERIFY2(out.find(shown) != std::string::npos, shown.c_str());

        // Saved and opened again, the comparison's controls come back.
        d.AskExperimentSaveName = [file] { return file; };
        QVERIFY(d.SaveExperiment());
        TExperimentDialog e(*Doc);
        e.AskExperimentOpenName = [file] { return file; };
        QVERIFY(e.OpenExperiment());
        QVERIFY(e.Compare->isChecked());
        QCOMPARE(e.CompareTo->value(), 1);
        QCOMPARE(e.Goal->currentIndex(), 1);
        // A reference the rows do not make is told before any run.
        e.CompareTo->setValue(3);
        // The highest scenario number is 2, so a reference of 3 does not exist. Start reports this
        // by returning false.
        QVERIFY(!e.Start());
        QVERIFY(e.Problem->text().contains("no scenario 3"));
    }

    void ABadFileIsToldNamingItsField() {
        QTemporaryDir dir;
        const QString file = dir.filePath("bad.json");
        // Apart from the unknown field the content is usable. Had any of it been applied before
        // the refusal, the replications would read 5 and a sweep row would appear.
        Write(file, "{\"replications\": 5, \"sweeps\": [\"Lift.tokens=1,2\"], \"colour\": 1}");
        TExperimentDialog d(*Doc);
        d.Replications->setValue(3);
        d.AskExperimentOpenName = [file] { return file; };
        QVERIFY(!d.OpenExperiment());
        QVERIFY2(d.Problem->text().contains("unknown field \"colour\""),
                 qPrintable(d.Problem->text()));
        QCOMPARE(d.Replications->value(), 3); // nothing taken from it
        QCOMPARE(d.Scenarios->rowCount(), 0);
        // This time the field is known but its value is refused, and the message must name the
        // field in quotes.
        Write(file, "{\"replications\": 5000000}");
        QVERIFY(!d.OpenExperiment());
        QVERIFY(d.Problem->text().contains("\"replications\""));
    }

    void TheChartDrawsTheMeansAndIntervalsOfTheChosenFigure() {
        TExperimentDialog d(*Doc);
        d.show();
        d.Replications->setValue(5);
        test::Click(d.AddRow);
        SetRow(d.Scenarios, 0, "Mechanic.tokens", "1,2,3");
        test::Type(d.Figures, "MECHANIC.percent_busy; Cars in.time_to_exit_mean");
        QTest::mouseClick(d.RunBtn, Qt::LeftButton);
        QVERIFY(WaitDone(d));
        QCOMPARE(d.ChartFigure->count(), 2);
        // The entry is found by its label, so the order of the list does not matter.
        d.ChartFigure->setCurrentIndex(d.ChartFigure->findText("MECHANIC: percent_busy"));
        QChart *chart = d.Chart->chart();
        QCOMPARE(chart->title(), QString("Mean and 95 % interval per scenario"));
        // The item's data is the index into a scenario's Figures, which need not be the entry's
        // position in the list.
        const int f = d.ChartFigure->currentData().toInt();
        QScatterSeries *means = nullptr;
        int bars = 0;
        for (QAbstractSeries *s : chart->series()) {
            // Scatter and line series are sibling classes in Qt Charts, so neither cast can catch
            // the other kind.
            if (auto *m = qobject_cast<QScatterSeries *>(s))
                means = m;
            else if (auto *b = qobject_cast<QLineSeries *>(s)) {
                // Each interval is a line series of its own. Its x value is the scenario number,
                // which ties it to the result whatever the order of the series. Point 0 is the low
                // end and point 1 the high end.
                const int scenario = static_cast<int>(b->at(0).x());
                const tFigureSummary &figure =
                    d.Result()->Scenarios[static_cast<std::size_t>(scenario)].Figures[f];
                QCOMPARE(b->at(0).y(), figure.Low);
                QCOMPARE(b->at(1).y(), figure.High);
                ++bars;
            }
        }
        QVERIFY(means);
        // The means share one series with a point per scenario, while the intervals make three
        // separate series.
        QCOMPARE(means->count(), 3);
        QCOMPARE(bars, 3);
        QCOMPARE(means->at(1).y(), d.Result()->Scenarios[1].Figures[f].Mean);
    }

private:
    std::unique_ptr<tScreen> Doc;
};

QTEST_MAIN(ExperimentFileDialogTest)
#include "experiment_file_dialog_test.moc"
