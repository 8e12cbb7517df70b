// The Experiment dialog on an example model: a sweep run on worker threads fills the result table
// with what the experiment itself gives, the table copies as text and saves as csv, a bad setting
// is told in the dialog before anything runs, and Cancel ends a long experiment early while the
// dialog keeps answering.
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/experiment_dialog.h"
#include "app/help_viewer.h"
#include "app/main_window.h"
#include "editor/help_contexts.h"
#include "editor/mnemonics.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "session/session.h"
#include "support/dialog_driving.h"
#include "support/experiment_dialog_driving.h"

using namespace fv;

namespace {

using test::SetRow;
using test::WaitDone;

} // namespace

// Doc is the workshop model that the dialogs are built on. A dialog is a local of its test, so it
// is gone before the next init replaces the model it refers to. The tests work through the
// dialog's own widgets. A run goes on after the click on RunBtn has returned, so results are read
// only once WaitDone has come back.
class ExperimentDialogTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function and skips the function if a check in here fails,
    // so no test runs on a model that did not load.
    void init() {
        tRecordingSink sink;
        Doc = std::make_unique<tScreen>();
        QVERIFY(LoadModel(*Doc, test::ExampleModel("workshop.FVG"), sink).Ok());
    }

    // The viewport is measured without the header. Window and table sizes are settled only once
    // the window is exposed, so the test waits for that first.
    void TheResultTableShowsEightRowsAndTheDialogFitsASmallScreen() {
        TExperimentDialog d(*Doc);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const int row = d.Results->verticalHeader()->defaultSectionSize();
        QVERIFY2(
            d.Results->viewport()->height() >= TExperimentDialog::ResultRows * row,
            qPrintable(
                QString("%1 px for rows of %2 px").arg(d.Results->viewport()->height()).arg(row)));
        // A 1024 x 720 screen holds it with its title bar.
        QVERIFY2(d.height() <= 680 && d.width() <= 1000,
                 qPrintable(QString("%1 x %2").arg(d.width()).arg(d.height())));
    }

    // The context is looked up from a single widget, so a line edit and the table both have to
    // lead to the topic. No key press is sent.
    void F1OpensTheExperimentTopic() {
        TExperimentDialog d(*Doc);
        QCOMPARE(tHelpKey::ContextOf(d.Seed), help::Experiment);
        QCOMPARE(tHelpKey::ContextOf(d.Results), help::Experiment);
    }

    // The same definition is run twice, once through the dialog and once directly, and the two
    // results are compared as text. Both runs need the same seed, since the replications draw
    // random numbers.
    void ASweepFillsTheTableAsTheExperimentGivesIt() {
        TExperimentDialog d(*Doc);
        d.show();
        d.Replications->setValue(4);
        test::Type(d.Seed, "9");
        test::Click(d.AddRow);
        SetRow(d.Scenarios, 0, "Mechanic.tokens", "1,2");
        test::Type(d.Figures, "Cars in.time_to_exit_mean; MECHANIC.percent_busy");
        QTest::mouseClick(d.RunBtn, Qt::LeftButton);
        // A run this small may already be over when the click returns, so a finished result is
        // accepted in place of a running state, here and in the next check.
        QVERIFY(d.Running() || d.Result());
        QVERIFY(!d.RunBtn->isEnabled() || d.Result());
        QVERIFY(WaitDone(d));
        QVERIFY(d.Problem->text().isEmpty());
        QCOMPARE(d.Results->rowCount(), 4); // two scenarios x two figures
        QCOMPARE(d.Progress->value(), d.Progress->maximum());

        // The same definition through the experiment itself.
        tExperimentDefinition def;
        def.Model = Doc->FileName;
        def.Seed = 9;
        def.Replications = 4;
        def.Yes = true;
        def.Sweeps = {"Mechanic.tokens=1,2"};
        def.Figures = {"Cars in.time_to_exit_mean", "MECHANIC.percent_busy"};
        // The experiment works on an image of the loaded document.
        const tExperiment e(def, ModelImage(*Doc));
        const tExperimentResult r = e.Run(2);
        // Scenarios count from 0, so index 1 is the second sweep value, Mechanic.tokens=2.
        // ChosenFigures gives the position of the first chosen figure among all figures of a
        // scenario.
        const tFigureSummary &wait =
            r.Scenarios[1].Figures[static_cast<std::size_t>(e.ChosenFigures()[0])];
        // The row is searched for rather than assumed at a position. Without this flag the loop
        // would pass silently if no row matched.
        bool found = false;
        for (int row = 0; row < d.Results->rowCount(); ++row)
            if (d.Results->item(row, 0)->text() == "1" &&
                d.Results->item(row, 3)->text() == "time_to_exit_mean") {
                QCOMPARE(d.Results->item(row, 1)->text(), QString("Mechanic.tokens=2"));
                QCOMPARE(d.Results->item(row, 2)->text(), QString("Cars in"));
                // The table holds formatted text, so the expected numbers are put through the same
                // three-decimal format before comparing.
                QCOMPARE(d.Results->item(row, 4)->text(), QString::number(wait.Mean, 'f', 3));
                QCOMPARE(d.Results->item(row, 6)->text(), QString::number(wait.Low, 'f', 3));
                QCOMPARE(d.Results->item(row, 8)->text(), QString("4"));
                found = true;
            }
        QVERIFY(found);

        // Copy: the table as tab-separated lines with the header.
        QTest::mouseClick(d.CopyBtn, Qt::LeftButton);
        // SkipEmptyParts drops the empty piece after a final line break. That leaves the header
        // and four result rows, five lines.
        const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].startsWith("Scenario\tSettings\tBlock\tFigure\tMean"));

        // Save CSV: the whole summary, every figure of both scenarios.
        QTemporaryDir dir;
        const QString file = dir.filePath("summary.csv");
        // The hook stands in for the file question, which would otherwise wait for a user.
        d.AskSaveFileName = [file] { return file; };
        QTest::mouseClick(d.SaveBtn, Qt::LeftButton);
        std::vector<std::uint8_t> bytes;
        QVERIFY(ReadWholeFile(file.toStdString(), bytes));
        const std::string csv(bytes.begin(), bytes.end());
        // The file is compared byte for byte, so a change of separator, number format or line
        // ending shows up here.
        QCOMPARE(csv, ExperimentSummaryCsv(r));
    }

    void BadInputIsToldBeforeAnyRun() {
        TExperimentDialog d(*Doc);
        d.show();
        test::Click(d.AddRow);
        SetRow(d.Scenarios, 0, "Nobody.mean", "1,2");
        QTest::mouseClick(d.RunBtn, Qt::LeftButton);
        // The refusal comes within the click itself, so the state can be checked at once without
        // waiting.
        QVERIFY(!d.Running());
        QVERIFY(d.Problem->text().contains("Nobody"));
        QCOMPARE(d.Results->rowCount(), 0);
        SetRow(d.Scenarios, 0, "Repair.mean", "");
        QTest::mouseClick(d.RunBtn, Qt::LeftButton);
        QVERIFY(d.Problem->text().contains("no values"));
        test::Type(d.WarmUp, "soon");
        // The row gets a valid value again, which leaves the warm-up text as the only thing to
        // complain about.
        SetRow(d.Scenarios, 0, "Repair.mean", "20");
        QTest::mouseClick(d.RunBtn, Qt::LeftButton);
        QVERIFY(d.Problem->text().contains("Warm-up"));
    }

    void CancelEndsALongExperimentAndTheDialogAnswers() {
        TExperimentDialog d(*Doc);
        d.show();
        // The count must be large enough that the run cannot end before Cancel is pressed.
        d.Replications->setValue(100000);
        d.Jobs->setValue(2);
        QTest::mouseClick(d.RunBtn, Qt::LeftButton);
        QVERIFY(d.Running());
        QVERIFY(d.CancelBtn->isEnabled());
        // Events are answered while the workers run.
        QTRY_VERIFY_WITH_TIMEOUT(d.Status->text().contains("runs/s"), 5000);
        // Cancel is still enabled after the wait for the status text, so the run is still going
        // when it is clicked.
        QVERIFY(d.CancelBtn->isEnabled());
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
        QVERIFY(WaitDone(d, 10000));
        QVERIFY(d.Result());
        // A cancelled run also leaves a result behind, and its flag tells it from a complete one.
        QVERIFY(d.Result()->Cancelled);
        QVERIFY(d.Status->text().startsWith("Cancelled"));
        QVERIFY(d.RunBtn->isEnabled());
    }

    // Simulation > "Experiment ..." of the main window on the model it has open.
    void TheSimulationMenuOpensItOnTheOpenModel() {
        QTemporaryDir work;
        tRecordingSink sink;
        TOstrMain w(&sink);
        w.Model().Directories().Scratch = WithSeparator(work.path().toStdString());
        w.show();
        QVERIFY(w.OpenModel(test::ExampleModel("shop.FVG")));
        QAction *item = w.Action("Experiment1");
        QVERIFY(item);
        QCOMPARE(PlainCaption(item->text()), QString("Experiment ..."));
        // The start value of -1 makes the row check fail if the dialog never came up.
        int rows = -1;
        QString model;
        // This has to be set up before the trigger, which returns only after the modal dialog has
        // closed. Row count and model name are copied out because the dialog cannot be read
        // afterwards.
        const auto expectation = test::WhenModal<TExperimentDialog>([&](TExperimentDialog &d) {
            d.Replications->setValue(2);
            QTest::mouseClick(d.RunBtn, Qt::LeftButton);
            WaitDone(d);
            rows = d.Results->rowCount();
            model = QString::fromStdString(d.Result()->Definition.Model);
            QTest::mouseClick(d.CloseBtn, Qt::LeftButton);
        });
        item->trigger();
        QCOMPARE(rows, 6 + 6); // completions and mean time in node of the shop's six blocks
        QVERIFY(model.endsWith("shop.FVG"));
    }

private:
    std::unique_ptr<tScreen> Doc;
};

QTEST_MAIN(ExperimentDialogTest)
#include "experiment_dialog_test.moc"
