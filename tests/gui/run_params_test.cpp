// The Control Parameters dialog and the New Project dialog on a document of their own: what they
// show, what OK stores, and that a text that does not convert is reported while the dialog stays
// open with every edit kept.
#include <memory>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "app/new_project.h"
#include "app/run_params_dialog.h"
#include "editor/gui_context.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"

using namespace fv;

namespace {

// Drives the two dialogs as a user would, by setting texts and clicking, against a document that a
// fixture builds afresh for each test and data row. The dialogs take no arguments: they reach the
// document, run control and message sink through the global Gui, which the fixture fills when
// built and clears when destroyed. A test therefore makes its dialog while the fixture is alive,
// acts on it, and then compares the controls, the document's fields and the messages collected by
// the recording sink.
struct tFixture {
    tScreen Doc;
    tRecordingSink Sink;
    tRunEnvironment Env;
    // Members are initialised in the order they are declared, so Doc, Sink and Env have to stay
    // above Run, which is built from them.
    tRunControl Run{Doc, Sink, Env};
    int Refreshes = 0;

    tFixture() {
        Gui = tGui{};
        Gui.Doc = &Doc;
        Gui.Run = &Run;
        Gui.Sink = &Sink;
        // The hook holds this fixture's address, so it must not outlive the fixture; the
        // destructor sees to that by clearing Gui.
        Gui.RefreshAll = [this] { ++Refreshes; };
        // Unit 2 is minutes, so a cycle is 15 x 32 = 480 minutes, the 8.00 hours that the dialogs
        // are expected to show.
        Doc.TimeUnit = 2;
        Doc.BlockLength = 15;
        Doc.BlocksPerCycle = 32;
        Doc.ClockTick = 0.1L;
        Doc.RefreshInterval = 30;
        Doc.CyclesToRun = 5;
        Doc.IgnoreTimeLine = false;
        Doc.ComputeTick = false;
        Doc.Randomize = false;
        Doc.Seed = 42;
    }
    ~tFixture() { Gui = tGui{}; }

    tProcessBlock &AddProcess(int x, float mean, float variance) {
        auto b = std::make_unique<tProcessBlock>(x, 100, Doc.BlocksPerCycle);
        b->Process().Mean = mean;
        b->Process().Variance = variance;
        // Taken before the move, since b no longer owns the block afterwards.
        tProcessBlock &ref = *b;
        Doc.Insert(0, std::move(b));
        return ref;
    }
    std::string LastMessage() const { return Sink.Entries.empty() ? "" : Sink.Entries.back().Text; }
};

// On the box itself: a check box in a form row is wider than its box and text.
void ClickBox(QCheckBox *box) {
    // Without a position QTest clicks the widget's centre, which may lie to the right of the text,
    // where a check box does not react. Six pixels from the left edge at half the height lands on
    // the indicator.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

} // namespace

// QtTest calls the private slots as tests; one ending in _data feeds the slot it is named after,
// and init and cleanup run around every row, so no row sees another's document.
class RunParamsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tFixture> F;

private slots:
    void init() { F = std::make_unique<tFixture>(); }
    // Has to run before the next init: make_unique builds the new fixture before the assignment
    // destroys the old one, whose destructor would then clear the Gui just filled.
    void cleanup() { F.reset(); }

    void showingFillsEveryControlFromTheModel() {
        TRunParams d;
        d.show();
        QCOMPARE(d.windowTitle(), QString("Control Parameters"));
        QCOMPARE(d.TimeUnits->text(), QString("Time in Minutes"));
        // The box is the reverse of the field behind it: IgnoreTimeLine is false, so "Use
        // Timeline" is checked.
        QVERIFY(d.IgnoreSchedule->isChecked());
        QCOMPARE(d.IgnoreSchedule->text(), QString("Use Timeline"));
        QCOMPARE(d.Interval->text(), QString("30"));
        QCOMPARE(d.Duration->text(), QString("5"));
        QCOMPARE(d.NextUp->text(), QString(" (8.00 Hours)*"));
        QCOMPARE(d.Comment->text(), QString("* 32 blocks of 15 Minutes"));
        QVERIFY(!d.AlwaysCompute->isChecked());
        QCOMPARE(d.Tick->text(), QString("0.100"));
        QVERIFY(!d.Randomize->isChecked());
        QCOMPARE(d.Seed->text(), QString("42"));
        QVERIFY(d.Tick->isEnabled());
        QVERIFY(d.Seed->isEnabled());
    }

    void tickText_data() {
        QTest::addColumn<double>("tick");
        QTest::addColumn<QString>("text");
        // 99999 stands for a tick that has not been set.
        QTest::newRow("not set") << 99999.0 << "NULL";
        QTest::newRow("padded to five") << 2.5 << "2.500";
        // Five characters are a minimum, so a longer number is not cut.
        QTest::newRow("longer than five") << 12345.678 << "12345.678";
        // The double nearest to 0.0125 lies just above it, so rounding to three decimals goes up.
        QTest::newRow("three decimals") << 0.0125 << "0.013";
    }
    void tickText() {
        QFETCH(double, tick);
        QFETCH(QString, text);
        QCOMPARE(TickText(static_cast<long double>(tick)), text);
    }

    void checkBoxesDisableTheirEdits() {
        TRunParams d;
        d.show();
        ClickBox(d.AlwaysCompute);
        QVERIFY(d.AlwaysCompute->isChecked());
        QVERIFY(!d.Tick->isEnabled());
        QVERIFY(!d.RecommendBtn->isEnabled());
        ClickBox(d.Randomize);
        QVERIFY(!d.Seed->isEnabled());
        ClickBox(d.AlwaysCompute);
        QVERIFY(d.Tick->isEnabled());
    }

    void okStoresEveryEditAndMarksTheModel() {
        TRunParams d;
        d.show();
        d.Tick->setText("0.25");
        d.Interval->setText("60");
        d.Duration->setText("7");
        // The seed is stored although Randomize is checked further down and locks its edit; the
        // tick is treated differently, as alwaysComputeLeavesTheTickAlone shows.
        d.Seed->setText("-12345");
        // This click unchecks "Use Timeline", which is why IgnoreTimeLine comes out true.
        ClickBox(d.IgnoreSchedule);
        ClickBox(d.Randomize);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        QCOMPARE(static_cast<double>(static_cast<long double>(F->Doc.ClockTick)), 0.25);
        QCOMPARE(F->Doc.RefreshInterval, std::int16_t(60));
        QCOMPARE(F->Doc.CyclesToRun, std::int16_t(7));
        QCOMPARE(F->Doc.Seed, -12345);
        QVERIFY(F->Doc.IgnoreTimeLine);
        QVERIFY(F->Doc.Randomize);
        QVERIFY(F->Doc.Modified);
        QVERIFY(F->Refreshes > 0);
        QVERIFY(F->Sink.Entries.empty());
    }

    void cancelStoresNothing() {
        TRunParams d;
        d.show();
        d.Interval->setText("99");
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(F->Doc.RefreshInterval, std::int16_t(30));
        QVERIFY(!F->Doc.Modified);
    }

    void badTextIsReportedAndTheDialogKeepsEveryEdit_data() {
        // Holds the edit's Qt object name, spelled exactly as the dialog sets it, since findChild
        // compares case: "tick" but "Duration".
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("tick not a number") << "tick"
                                           << "abc"
                                           << "Real conversion error \"abc\"";
        QTest::newRow("tick NULL") << "tick"
                                   << "NULL"
                                   << "Real conversion error \"NULL\"";
        // Zero converts to a number, so it is stopped by the range check instead, with a message
        // of its own.
        QTest::newRow("tick zero") << "tick"
                                   << "0"
                                   << "The Clock Tick must be greater than 0";
        QTest::newRow("tick negative") << "tick"
                                       << "-0.5"
                                       << "The Clock Tick must be greater than 0";
        QTest::newRow("interval real") << "interval"
                                       << "2.5"
                                       << "Integer conversion error \"2.5\"";
        // The field is a 16-bit integer with 32767 as its largest value, so 40000 must be refused,
        // not wrapped.
        QTest::newRow("interval beyond 16 bits") << "interval"
                                                 << "40000"
                                                 << "Integer conversion error \"40000\"";
        QTest::newRow("cycles empty") << "Duration"
                                      << ""
                                      << "Integer conversion error \"\"";
        QTest::newRow("seed beyond 32 bits") << "Seed"
                                             << "99999999999"
                                             << "Integer conversion error \"99999999999\"";
    }
    // Makes one edit bad and three good, clicks OK, and expects one message and an untouched
    // document; then mends the bad edit and clicks OK again in the same dialog. As any of the four
    // can be the bad one, no value may be stored until all of them have been converted.
    void badTextIsReportedAndTheDialogKeepsEveryEdit() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TRunParams d;
        d.show();
        // These differ from the fixture's 0.1, 30, 5 and 42, so a good edit stored ahead of the
        // failure would show up in the checks below.
        d.Tick->setText("0.5");
        d.Interval->setText("45");
        d.Duration->setText("3");
        d.Seed->setText("7");
        QLineEdit *bad = d.findChild<QLineEdit *>(field);
        QVERIFY(bad);
        bad->setText(text);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);

        QCOMPARE(F->Sink.Entries.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(F->LastMessage()), message);
        QCOMPARE(QString::fromStdString(F->Sink.Entries.back().Caption), QString("Error"));
        QVERIFY(F->Sink.Entries.back().Icon == tIcon::Error);
        QVERIFY(d.isVisible());
        QVERIFY(d.result() != QDialog::Accepted);
        // Nothing stored, nothing marked.
        QCOMPARE(static_cast<double>(static_cast<long double>(F->Doc.ClockTick)), 0.1);
        QCOMPARE(F->Doc.RefreshInterval, std::int16_t(30));
        QCOMPARE(F->Doc.CyclesToRun, std::int16_t(5));
        QCOMPARE(F->Doc.Seed, 42);
        QVERIFY(!F->Doc.Modified);
        // The edits stay as typed.
        QCOMPARE(bad->text(), text);
        if (field != "tick")
            QCOMPARE(d.Tick->text(), QString("0.5"));
        if (field != "interval")
            QCOMPARE(d.Interval->text(), QString("45"));
        if (field != "Duration")
            QCOMPARE(d.Duration->text(), QString("3"));
        if (field != "Seed")
            QCOMPARE(d.Seed->text(), QString("7"));

        // Mended, OK goes through.
        bad->setText(field == "tick" ? "0.5" : "9");
        // The refused attempt must leave the dialog usable; "0.5" is valid for the tick and "9"
        // for each of the three integer edits.
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(F->Doc.Modified);
    }

    void alwaysComputeLeavesTheTickAlone() {
        TRunParams d;
        d.show();
        ClickBox(d.AlwaysCompute);
        // setText works on a disabled edit too. With the box checked the text is not converted, so
        // "junk" neither blocks OK nor reaches ClockTick.
        d.Tick->setText("junk");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(F->Doc.ComputeTick);
        QCOMPARE(static_cast<double>(static_cast<long double>(F->Doc.ClockTick)), 0.1);
    }

    void recommendShowsTheRecommendedTick() {
        F->AddProcess(0, 2.0f, 0.5f);
        F->AddProcess(200, 4.0f, 0.0f);
        TRunParams d;
        d.show();
        QTest::mouseClick(d.RecommendBtn, Qt::LeftButton);
        QCOMPARE(d.Tick->text(), QString("0.100"));
        QVERIFY(F->Sink.Entries.empty());
    }

    // With no blocks there is nothing to derive a tick from: the sink gets a message and the edit,
    // which showed 0.100, changes to "NULL".
    void recommendOnAnEmptyModelShowsNull() {
        TRunParams d;
        d.show();
        QTest::mouseClick(d.RecommendBtn, Qt::LeftButton);
        QCOMPARE(d.Tick->text(), QString("NULL"));
        QCOMPARE(F->LastMessage(), std::string("There is no model defined."));
    }

    void redefineTimelineGivesEveryBlockANewSchedule() {
        tProcessBlock &a = F->AddProcess(0, 1.0f, 0.0f);
        tProcessBlock &b = F->AddProcess(200, 1.0f, 0.0f);
        a.Node().Schedule.ToggleBlock(3);
        TRunParams d;
        d.show();
        // The hook stands in for showing the dialog, so the test can operate it without a modal
        // loop waiting for a user.
        d.ShowNewProject = [](QDialog &dialog) {
            auto &np = static_cast<TNewProject &>(dialog);
            np.show();
            np.ChooseExample(6); // "Computer Network"
            // A failing QVERIFY returns from the lambda only; the failure is recorded, but the
            // test goes on after the click.
            QVERIFY(np.Confirm());
        };
        QTest::mouseClick(d.RedefineBtn, Qt::LeftButton);
        QVERIFY(F->Doc.Modified);
        // Example 6 has 100 blocks of 1 ms, refresh 10 and 100 cycles. Each schedule gets one mark
        // per block, and the dialog still open shows the new values at once.
        QCOMPARE(F->Doc.BlocksPerCycle, std::int16_t(100));
        QCOMPARE(a.Node().Schedule.Marks, std::string(100, '*'));
        QCOMPARE(b.Node().Schedule.Marks, std::string(100, '*'));
        QCOMPARE(d.Comment->text(), QString("* 100 blocks of 1 MS"));
        QCOMPARE(d.Interval->text(), QString("10"));
        QCOMPARE(d.Duration->text(), QString("100"));
        QVERIFY(F->Refreshes > 0);
    }

    void redefineTimelineThatIsNotConfirmedKeepsTheSchedules() {
        tProcessBlock &a = F->AddProcess(0, 1.0f, 0.0f);
        a.Node().Schedule.ToggleBlock(3);
        // A copy taken after the toggle; a rebuilt schedule would lose the altered mark and differ
        // from it.
        const std::string marks = a.Node().Schedule.Marks;
        F->Doc.Modified = false;
        // A confirmed New Project dialog earlier does not count for this one.
        {
            TNewProject earlier;
            earlier.show();
            QVERIFY(earlier.Confirm());
        }
        TRunParams d;
        d.show();
        bool shown = false;
        d.ShowNewProject = [&shown](QDialog &dialog) {
            shown = true;
            dialog.hide(); // closed without OK
        };
        QTest::mouseClick(d.RedefineBtn, Qt::LeftButton);
        // Without this check the test would also pass if the button did nothing.
        QVERIFY(shown);
        QCOMPARE(a.Node().Schedule.Marks, marks);
    }

    void helpOpensTheContextOfEachDialog() {
        {
            TRunParams d;
            d.show();
            QVERIFY(!d.HelpBtn->isEnabled());
        }
        int context = 0;
        // The hook captures a local by reference and stays in Gui after the test returns, until
        // cleanup destroys the fixture; by then no dialog is alive to call it.
        Gui.ShowHelp = [&](int c) { context = c; };
        TRunParams control;
        control.show();
        QTest::mouseClick(control.HelpBtn, Qt::LeftButton);
        QCOMPARE(context, 140);
        TNewProject project;
        project.show();
        QTest::mouseClick(project.HelpBtn, Qt::LeftButton);
        QCOMPARE(context, 110);
        QVERIFY(project.isVisible());
    }

    // New Project.

    void examples_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("blockLength");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("refresh");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("nextUp");
        // Units run from 0 for milliseconds to 4 for days. The last column is block length times
        // blocks in the next larger unit, as in 10 x 60 = 600 seconds, shown as 10.00 minutes.
        QTest::newRow("office") << 0 << "9-5 Office" << 2 << 15 << 32 << 30 << 5
                                << "Time Line is 32 blocks of 15 Minutes"
                                << "(8.00 Hours)";
        QTest::newRow("retail") << 1 << "9-9 Retail" << 2 << 15 << 48 << 30 << 1
                                << "Time Line is 48 blocks of 15 Minutes"
                                << "(12.00 Hours)";
        QTest::newRow("convenience") << 2 << "24 Hour Convenience" << 2 << 60 << 24 << 60 << 1
                                     << "Time Line is 24 blocks of 60 Minutes"
                                     << "(24.00 Hours)";
        QTest::newRow("magazine") << 3 << "Weekly News Magazine" << 3 << 8 << 21 << 60 << 1
                                  << "Time Line is 21 blocks of 8 Hours"
                                  << "(7.00 Days)";
        QTest::newRow("trucking") << 4 << "Long Haul Trucking" << 3 << 24 << 28 << 60 << 1
                                  << "Time Line is 28 blocks of 24 Hours"
                                  << "(28.00 Days)";
        QTest::newRow("missile") << 5 << "Missile Launch" << 1 << 10 << 60 << 1 << 1
                                 << "Time Line is 60 blocks of 10 Seconds"
                                 << "(10.00 Minutes)";
        QTest::newRow("network") << 6 << "Computer Network" << 0 << 1 << 100 << 10 << 100
                                 << "Time Line is 100 blocks of 1 MS"
                                 << "(0.10 Seconds)";
        QTest::newRow("dig") << 7 << "Archaeological Dig" << 4 << 7 << 52 << 7 << 1
                             << "Time Line is 52 blocks of 7 Days"
                             << "(52.00 Weeks)";
    }
    void examples() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, unit);
        QFETCH(int, blockLength);
        QFETCH(int, blocks);
        QFETCH(int, refresh);
        QFETCH(int, cycles);
        QFETCH(QString, comment);
        QFETCH(QString, nextUp);
        // An unset tick, so that the 0.1 checked below can only have come from the example.
        F->Doc.ClockTick = 99999.0L;
        TNewProject d;
        d.show();
        QCOMPARE(d.windowTitle(), QString("New Project"));
        const QList<QAction *> items = d.Examples->actions();
        QCOMPARE(items.size(), 8);
        QCOMPARE(items[index]->text(), name);
        items[index]->trigger();
        QCOMPARE(d.ChosenUnit(), unit);
        QCOMPARE(d.Granularity->text(), QString::number(blockLength));
        QCOMPARE(d.Cycle->text(), QString::number(blocks));
        QCOMPARE(d.Comment->text(), comment);
        QCOMPARE(d.NextUp->text(), nextUp);
        const char *names[] = {"MS", "Seconds", "Minutes", "Hours", "Days"};
        QCOMPARE(d.TimeBlock->text(), QString(names[unit]) + " in Block");
        // Tick, refresh and cycles go straight into the model.
        QCOMPARE(static_cast<double>(static_cast<long double>(F->Doc.ClockTick)), 0.1);
        QCOMPARE(int(F->Doc.RefreshInterval), refresh);
        QCOMPARE(int(F->Doc.CyclesToRun), cycles);
        // OK is what stores unit, block length and block count, which the example has so far only
        // put into the controls.
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(int(F->Doc.TimeUnit), unit);
        QCOMPARE(int(F->Doc.BlockLength), blockLength);
        QCOMPARE(int(F->Doc.BlocksPerCycle), blocks);
        QVERIFY(d.Confirmed());
    }

    void descriptionFollowsTheEditsAndTheUnit() {
        TNewProject d;
        d.show();
        QVERIFY(d.Units[2]->isChecked());
        QCOMPARE(d.Comment->text(), QString("Time Line is 32 blocks of 15 Minutes"));
        QTest::mouseClick(d.Units[3], Qt::LeftButton);
        QCOMPARE(d.TimeBlock->text(), QString("Hours in Block"));
        // 15 x 32 = 480, now read as hours: 480 / 24 = 20.00 days.
        QCOMPARE(d.NextUp->text(), QString("(20.00 Days)"));
        d.Cycle->setText("");
        QCOMPARE(d.NextUp->text(), QString());
        QCOMPARE(d.Comment->text(), QString("Time Line is  blocks of 15 Hours"));
        // The cycle's length is a 16-bit product: 1000 x 100 wraps to -31072.
        d.Granularity->setText("1000");
        d.Cycle->setText("100");
        // 100000 - 2 x 65536 = -31072, and -31072 / 24 = -1294.67.
        QCOMPARE(d.NextUp->text(), QString("(-1294.67 Days)"));
    }

    void weeksLeavesTheButtonsAndOkStoresMilliseconds() {
        F->Doc.TimeUnit = 5;
        TNewProject d;
        d.show();
        // -1 means that no button is checked; OK stores 0 for it, so a model in weeks does not
        // keep its unit.
        QCOMPARE(d.ChosenUnit(), -1);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        QCOMPARE(int(F->Doc.TimeUnit), 0);
    }

    void okWithBadTextStaysOpenAndStoresNothing() {
        TNewProject d;
        d.show();
        QTest::mouseClick(d.Units[4], Qt::LeftButton);
        d.Granularity->setText("1.5");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        QCOMPARE(F->LastMessage(), std::string("Integer conversion error \"1.5\""));
        QVERIFY(d.isVisible());
        // The unit chosen was valid, yet it is not stored either: one bad text holds back the
        // whole dialog.
        QCOMPARE(int(F->Doc.TimeUnit), 2);
        QCOMPARE(int(F->Doc.BlockLength), 15);
        QCOMPARE(d.Granularity->text(), QString("1.5"));
        QVERIFY(d.Units[4]->isChecked());
    }

    void escapeDoesNotCloseIt() {
        TNewProject d;
        d.show();
        // QDialog rejects on Escape by default, so the dialog has to stop the key itself.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
    }
};

// Supplies main() with an application object and runs the slots. The class uses Q_OBJECT inside a
// .cpp file, so the .moc file must be included after it.
QTEST_MAIN(RunParamsTest)
#include "run_params_test.moc"
