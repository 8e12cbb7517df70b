// The program's shell on the real main window: the start with and without a crash marker left by a
// killed run, the first-start layout, the orderly close, F1 in every child window, the Help buttons
// of the dialogs, Help on component, the Help menu's About Model caption and File > Open Example.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "app/about_boxes.h"
#include "app/help_viewer.h"
#include "app/main_window.h"
#include "app/new_project.h"
#include "app/run_params_dialog.h"
#include "app/shell.h"
#include "app/shell_menus.h"
#include "app/start_up.h"
#include "app/window_layout.h"
#include "editor/dialogs.h"
#include "editor/graph_window.h"
#include "editor/help_contexts.h"
#include "editor/mnemonics.h"
#include "editor/session_signals.h"
#include "model/document.h"
#include "model/messages.h"
#include "model/settings.h"
#include "session/session.h"

using namespace fv;

namespace {

// The titles of the topics the contexts lead to, as a reader sees them.
const std::map<int, QString> Titles = {
    {help::GraphWindow, "Graph window"},
    {help::TableWindow, "Table window"},
    {help::TimeLineWindow, "Time Line window"},
    {help::SummaryWindow, "Summary window and Summary Options"},
    {help::ResourceUseWindow, "Resource Use window and Create Resource"},
    {help::ChartsWindow, "Charts window"},
    {help::NewProject, "New Project dialog"},
    {help::ControlParameters, "Control Parameters dialog"},
    {help::EditNode, "Edit Node dialog"},
    {help::Connection, "Connection dialog"},
    {help::ResourcePool, "Resource Pool dialog"},
    {help::NodeResources, "Node Resources dialog"},
    {help::Process, "Process"},
    {help::CriticalPath, "Critical Path dialog"},
    {help::ChartOptions, "Chart Options dialog"},
    {help::StatisticsWindow, "Statistics window and Parts on Hand"},
};

} // namespace

// Runs the real main window and its shell against a temporary working folder, with a recording
// sink in place of message boxes. Before each test init() makes a new folder and calls
// MakeWindow(), which builds sink, window and shell in that order and replaces the modal dialog
// hooks so that no box waits for a user. The tests then call Shell->Shown() to carry out the
// start, and go on through actions, key presses and clicks. Help is checked by comparing the
// viewer's current title with the topic expected for the context.
class ShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Work;
    // The window holds a pointer to the sink and the shell is built on both, so the members are
    // declared in order of dependence and destroyed in reverse.
    std::unique_ptr<tRecordingSink> Sink;
    std::unique_ptr<TOstrMain> W;
    std::unique_ptr<TShell> Shell;
    // Object names of the boxes shown through the shell's hook, in order of appearance. Dialogs
    // shown through the window's own hook are not recorded here.
    std::vector<QString> Modals;

    // The result ends in a separator, so the tests can append a file name such as crash.qmz
    // directly.
    std::string WorkDir() const { return WithSeparator(Work->path().toStdString()); }
    std::string ProgramDir() const {
        return qEnvironmentVariable("FV_PROGRAM_DIR").toStdString() + "/";
    }
    // Gives an empty string while there is no viewer, so a topic that failed to open shows up as a
    // failed comparison and not as a crash.
    QString ViewerTitle() {
        THelpViewer *v = Shell->Help().Viewer();
        return v ? v->CurrentTitle() : QString();
    }

    // Also called in the middle of a test to act as the next start of the program: the working
    // folder is kept, so files left by the previous window are found again. The old shell and
    // window go before the sink is replaced, because they still refer to it.
    void MakeWindow() {
        Shell.reset();
        W.reset();
        Sink = std::make_unique<tRecordingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        // Scratch files are sent to the temporary folder before the shell is built, so that a test
        // leaves nothing behind outside it.
        W->Model().Directories().Scratch = WorkDir();
        Shell =
            std::make_unique<TShell>(*W, *Sink, TShell::tOptions{ProgramDir(), WorkDir(), true});
        // The boxes are shown and closed at once; the splash goes on without a choice.
        Shell->ShowModal = [this](QDialog &dialog) {
            Modals.push_back(dialog.objectName());
            dialog.show();
            dialog.reject();
            return dialog.result();
        };
        W->ShowModal = [](QDialog &dialog) {
            dialog.show();
            dialog.reject();
            return dialog.result();
        };
        W->resize(1024, 720);
        W->show();
        // Later checks read the size of the child window area, so the window must really be on
        // screen first. A failure here returns from this helper only; the calling test runs on but
        // is marked as failed.
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
    }

private slots:
    void init() {
        Work = std::make_unique<QTemporaryDir>();
        Modals.clear();
        MakeWindow();
    }
    // Users go before what they use. The folder goes last, so it still exists while the window and
    // shell are being destroyed.
    void cleanup() {
        Shell.reset();
        W.reset();
        Sink.reset();
        Work.reset();
    }

    void startAfterAKilledRunShowsTheMessageAndANormalCloseRemovesTheMarker() {
        // Leaves the marker a killed run would leave. The shell already exists at this point but
        // has not started, so it is Shown() that has to find it.
        QVERIFY(tCrashMarker(WorkDir()).Write());
        QVERIFY(Shell->Shown());
        QCOMPARE(Modals, (std::vector<QString>{"TAboutBox", "TSplashScreen"}));
        QCOMPARE(Sink->Texts(), std::vector<std::string>{PreviousRunText});
        // The marker is expected during a running session too. Its absence after a close, not
        // after a start, is what tells the next start that all went well.
        QVERIFY(std::filesystem::exists(WorkDir() + "crash.qmz"));
        // Emptied so that the checks after close() see only what the closing itself shows.
        Sink->Entries.clear();
        Modals.clear();
        // An orderly close removes the marker, writes the settings file and shows the company box,
        // with no message to the sink.
        QVERIFY(W->close());
        QVERIFY(!std::filesystem::exists(WorkDir() + "crash.qmz"));
        QVERIFY(std::filesystem::exists(WorkDir() + "Flowvant.INI"));
        QCOMPARE(Modals, std::vector<QString>{"TCompanyInfo"});
        QVERIFY(Sink->Entries.empty());

        // The next start has nothing to report.
        MakeWindow();
        // Same folder, new window and shell: the outcome now depends only on the files the closed
        // run left on disk.
        QVERIFY(Shell->Shown());
        QVERIFY(Sink->Entries.empty());
        QVERIFY(!Shell->Life().PreviousRunFailed());
    }

    void closeCancelledInTheSaveQuestionKeepsEverything() {
        QVERIFY(Shell->Shown());
        W->Doc().Modified = true;
        // The answer is queued before close(), which asks its save question while it runs and
        // takes the reply from the sink.
        Sink->Answers.push_back(tAnswer::Cancel);
        Modals.clear();
        QVERIFY(!W->close());
        QVERIFY(W->isVisible());
        // A refused close leaves the program running, so the marker must stay; otherwise a later
        // crash would go unnoticed. The closing box must not have appeared either.
        QVERIFY(std::filesystem::exists(WorkDir() + "crash.qmz"));
        QVERIFY(Modals.empty());
    }

    void firstStartLaysTheWindowsOutWithTheGraphInFront() {
        QVERIFY(Shell->Shown());
        // The expected places are computed from the area's present size, so this checks that the
        // layout is applied, while its proportions are tested separately on FirstStartLayout.
        const auto places = FirstStartLayout(W->Area()->viewport()->size());
        for (tWindowKind kind : AllWindowKinds) {
            // The window kind serves as the index into the layout, so the enumeration and the
            // array must keep the same order.
            QCOMPARE(W->SubWindow(kind)->geometry(), places[static_cast<std::size_t>(kind)]);
            QVERIFY(!W->SubWindow(kind)->isMinimized());
        }
        QCOMPARE(W->Area()->activeSubWindow(), W->SubWindow(wkGraph));
        QCOMPARE(W->ActiveKind(), int(wkGraph));
        QVERIFY(W->SubWindow(wkGraph)->width() >= 600);
    }

    void firstStartLayoutFollowsTheMainWindowUntilAWindowIsMoved() {
        QVERIFY(Shell->Shown());
        // Calculates the places anew on each call, which lets QTRY_VERIFY poll it while the resize
        // is still being processed.
        const auto laidOut = [this] {
            const auto places = FirstStartLayout(W->Area()->viewport()->size());
            for (tWindowKind kind : AllWindowKinds)
                if (W->SubWindow(kind)->geometry() != places[static_cast<std::size_t>(kind)])
                    return false;
            return true;
        };
        const auto allInside = [this] {
            const QRect area = W->Area()->viewport()->rect();
            for (tWindowKind kind : AllWindowKinds)
                if (!area.contains(W->SubWindow(kind)->geometry()))
                    return false;
            return true;
        };
        QVERIFY(W->Layout().Following());
        // Larger and smaller again: the layout fills the frame and nothing is cut off.
        for (const QSize size : {QSize(1280, 900), QSize(1024, 720), QSize(1600, 1000)}) {
            W->resize(size);
            // A resize can take effect later, through the event loop, so the new size is awaited
            // before the layout is judged.
            QTRY_COMPARE(W->size(), size);
            QTRY_VERIFY(laidOut());
            QVERIFY(allInside());
            QVERIFY(W->SubWindow(wkGraph)->width() >= W->Area()->viewport()->width() / 2);
        }
        // The user moves the Table: it stays where it was put through the next resize.
        const QRect moved(40, 30, 420, 260);
        // Setting the geometry from code counts as a move by the user and ends the following at
        // once, without waiting for events.
        W->SubWindow(wkTable)->setGeometry(moved);
        QVERIFY(!W->Layout().Following());
        W->resize(1024, 720);
        QTRY_COMPARE(W->size(), QSize(1024, 720));
        QCOMPARE(W->SubWindow(wkTable)->geometry(), moved);
        // Window > Arrange as at start brings the layout back and keeps it again.
        QAction *arrange = W->Action("ArrangeAsAtStart");
        QVERIFY(arrange);
        // The ampersand that marks the shortcut letter is removed, so the check does not depend on
        // which letter is chosen.
        QCOMPARE(arrange->text().remove(QChar('&')), QString("Arrange as at start"));
        QVERIFY(W->Menu("Window")->actions().contains(arrange));
        arrange->trigger();
        QVERIFY(laidOut());
        // Arranging does more than place the windows once: following is switched on again, which
        // the next resize confirms.
        QVERIFY(W->Layout().Following());
        QCOMPARE(W->Area()->activeSubWindow(), W->SubWindow(wkGraph));
        W->resize(1280, 900);
        QTRY_VERIFY(laidOut());
        // Tiling is an arrangement of the user's: the layout lets go.
        W->Action("TileHorizontal1")->trigger();
        QVERIFY(!W->Layout().Following());
    }

    void tilingKeepsSixWindowsReadable_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("horizontal") << "TileHorizontal1";
        QTest::newRow("vertical") << "TileVertical1";
    }
    void tilingKeepsSixWindowsReadable() {
        QFETCH(QString, command);
        QVERIFY(Shell->Shown());
        W->resize(1024, 720);
        QTRY_COMPARE(W->size(), QSize(1024, 720));
        // The converted bytes live until the end of this statement, so the pointer is valid for
        // the call and must not be stored.
        W->Action(command.toUtf8().constData())->trigger();
        const QRect area = W->Area()->viewport()->rect();
        for (tWindowKind kind : AllWindowKinds) {
            const QRect g = W->SubWindow(kind)->geometry();
            // Six windows must fit the area of a 1024 x 720 frame with at least 300 x 180 each,
            // without overlapping or sticking out.
            QVERIFY2(area.contains(g) && g.width() >= 300 && g.height() >= 180,
                     qPrintable(
                         QString("window %1 is %2 x %3").arg(kind).arg(g.width()).arg(g.height())));
            for (tWindowKind other : AllWindowKinds)
                if (other > kind)
                    QVERIFY(!g.intersects(W->SubWindow(other)->geometry()));
        }
    }

    void windowMenuKeepsEveryWindowReadable() {
        QVERIFY(Shell->Shown());
        const QRect area = W->Area()->viewport()->rect();
        // Makes the Table the most recently used window, so that the cascade has a known window to
        // leave in front.
        W->SelectWindow(wkTable);
        W->Action("Cascade1")->trigger();
        for (tWindowKind kind : AllWindowKinds) {
            const QRect g = W->SubWindow(kind)->geometry();
            QVERIFY2(g.width() >= area.width() / 2 && g.height() >= area.height() / 2,
                     qPrintable(
                         QString("window %1 is %2 x %3").arg(kind).arg(g.width()).arg(g.height())));
        }
        // The most recently used window ends in front.
        QCOMPARE(W->Area()->activeSubWindow(), W->SubWindow(wkTable));
        // A window shrunk to its title bar comes back readable from the Window menu.
        W->SubWindow(wkGraph)->setGeometry(0, 0, 120, 28);
        // At 120 x 28 the graph is too small to read, so choosing it from the menu must enlarge it
        // to at least 240 x 140 as well as activate it.
        W->Action("WindowGraph")->trigger();
        QVERIFY(W->SubWindow(wkGraph)->width() >= 240);
        QVERIFY(W->SubWindow(wkGraph)->height() >= 140);
        QCOMPARE(W->Area()->activeSubWindow(), W->SubWindow(wkGraph));
    }

    void f1InEveryWindowOpensItsTopic() {
        QVERIFY(Shell->Shown());
        for (tWindowKind kind : AllWindowKinds) {
            W->SelectWindow(kind);
            QWidget *child = W->ChildWindow(kind);
            QTest::keyClick(child, Qt::Key_F1);
            const int context = WindowHelpContexts[static_cast<std::size_t>(kind)];
            // Titles.at throws when a context has no entry, so a new window context needs a title
            // in the map above.
            QCOMPARE(ViewerTitle(), Titles.at(context));
        }
        // F1 on the frame itself (the speed bar) opens the active window's topic.
        W->SelectWindow(wkTimeLine);
        // The speed bar belongs to no child window, so the topic has to come from the active one,
        // here the Time Line.
        QTest::keyClick(W->SpeedBar, Qt::Key_F1);
        QCOMPARE(ViewerTitle(), Titles.at(help::TimeLineWindow));
    }

    void helpButtonsOfTheDialogsOpenTheirTopics() {
        QVERIFY(Shell->Shown());
        TNewProject newProject(W->ModelSignals(), W.get());
        // Shown without exec(), so control returns to the test and the button can be clicked from
        // here.
        newProject.show();
        auto *help = newProject.findChild<QAbstractButton *>("HelpBtn");
        QVERIFY(help && help->isEnabled());
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(ViewerTitle(), Titles.at(help::NewProject));
        newProject.hide();

        TRunParams control(W->ModelSignals(), W.get());
        control.show();
        help = control.findChild<QAbstractButton *>("HelpBtn");
        QVERIFY(help && help->isEnabled());
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(ViewerTitle(), Titles.at(help::ControlParameters));
    }

    // Each editing dialog, shown modally as the program shows it: its Help button and F1 inside it
    // open its topic over the dialog; the dialog then closes as cancelled.
    void helpButtonsAndF1OfTheEditingDialogs() {
        QVERIFY(Shell->Shown());
        tScreen &doc = W->Doc();
        doc.Pool.Add("CLERK", 2, false);
        auto *start = new tStartBlock(40, 40, doc.BlocksPerCycle);
        auto *process = new tProcessBlock(240, 40, doc.BlocksPerCycle);
        // The document takes ownership here; the raw pointers stay usable only as long as the
        // elements remain in it.
        doc.Insert(0, std::unique_ptr<tElement>(start));
        doc.Insert(0, std::unique_ptr<tElement>(process));
        auto *link = new tConnector(start, process);
        doc.Append(std::unique_ptr<tElement>(link));

        struct tCase {
            const char *Name;
            std::function<void()> Open;
            std::vector<const char *> Path; // buttons clicked to reach the dialog, then Help
            int Context;
        };
        const std::vector<tCase> cases = {
            {"Edit Node",
             [&] { RunEditNodeDialog(W->ModelSignals(), W.get(), *process); },
             {"HelpBtn"},
             help::EditNode},
            {"Connection",
             [&] { RunConnectionDialog(W->ModelSignals(), W.get(), *link); },
             {"BitBtn1"},
             help::Connection},
            {"Resource Pool",
             [&] { RunResourcePoolDialog(W->ModelSignals(), W.get()); },
             {"HelpBtn"},
             help::ResourcePool},
            {"Create Resource",
             [&] { RunResourcePoolDialog(W->ModelSignals(), W.get()); },
             {"NewResource", "HelpBtn"},
             help::ResourceUseWindow},
            {"Node Resources",
             [&] { RunNodeResourcesDialog(W->ModelSignals(), W.get(), *process); },
             {"HelpBtn"},
             help::NodeResources},
        };
        for (const tCase &c : cases) {
            QString byButton, byKey;
            // Plays the user for one button of the path. The dialogs block inside their own event
            // loops, so the work is done by timers that fire there. The lambdas refer to locals of
            // this loop, which stay alive because Open() does not return until the dialogs are
            // closed.
            std::function<void(std::size_t)> step = [&](std::size_t i) {
                QTimer::singleShot(20, [&, i] {
                    QWidget *dialog = QApplication::activeModalWidget();
                    // Fails if no dialog is open, or if the help viewer is the modal window in
                    // place of the dialog under test.
                    QVERIFY2(dialog && !qobject_cast<THelpViewer *>(dialog), c.Name);
                    auto *button = dialog->findChild<QAbstractButton *>(c.Path[i]);
                    QVERIFY2(button, c.Path[i]);
                    if (i + 1 < c.Path.size()) {
                        // The next step is scheduled before the click because the click returns
                        // only after the dialog it opens has closed. For Create Resource, step 0
                        // clicks NewResource and step 1 clicks HelpBtn in the second dialog.
                        step(i + 1);
                        button->click(); // opens the next dialog modally
                        return;
                    }
                    button->click();
                    byButton = ViewerTitle();
                    // The viewer is closed after each reading, so that only the dialogs remain for
                    // the closing loop below.
                    Shell->Help().Viewer()->close();
                    QTest::keyClick(dialog, Qt::Key_F1);
                    byKey = ViewerTitle();
                    Shell->Help().Viewer()->close();
                    // Every dialog on the way closes as cancelled.
                    QTimer::singleShot(0, [] {
                        // Closing one dialog makes the one beneath it the active modal window, so
                        // nested dialogs close from the inside out. The loop ends when none is
                        // left, so a dialog that refused to close would keep it running.
                        while (QWidget *open = QApplication::activeModalWidget())
                            open->close();
                    });
                });
            };
            // The first timer must be set before Open(), which blocks; set afterwards, it would
            // find no dialog.
            step(0);
            c.Open();
            QCOMPARE(byButton, Titles.at(c.Context));
            QCOMPARE(byKey, Titles.at(c.Context));
        }
    }

    // The result windows' dialogs: Summary Options, Chart Options and Critical Path by their Help
    // buttons and F1, the Statistics and Parts on Hand windows by F1.
    void helpOfTheResultDialogs() {
        QVERIFY(Shell->Shown());
        QVERIFY(
            W->OpenModel(qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/assembly_line.FVG"));
        // The model is run first so that the result dialogs have a finished simulation behind
        // them.
        W->RunClick();
        QString byButton, byKey;
        // Replaces the hook set in MakeWindow(). It runs inside the action's trigger, so both
        // titles are filled in by the time trigger() returns and no timers are needed.
        W->ShowModal = [&](QDialog &dialog) {
            dialog.show();
            // Without this, a dialog that has no Help button would appear to keep the title found
            // in the previous one.
            byButton.clear();
            if (auto *help = dialog.findChild<QAbstractButton *>("HelpBtn")) {
                help->click();
                byButton = ViewerTitle();
            }
            QTest::keyClick(&dialog, Qt::Key_F1);
            byKey = ViewerTitle();
            Shell->Help().Viewer()->close();
            dialog.reject();
            return dialog.result();
        };
        const std::pair<const char *, int> items[] = {{"SetupSummary", help::SummaryWindow},
                                                      {"SetupChart", help::ChartOptions},
                                                      {"CriticalPath1", help::CriticalPath}};
        for (const auto &[item, context] : items) {
            W->Action(item)->trigger();
            QCOMPARE(byButton, Titles.at(context));
            QCOMPARE(byKey, Titles.at(context));
        }
        tScreen &doc = W->Doc();
        tBlock *assembly = nullptr;
        tBlock *process = nullptr;
        // Going through the whole list keeps the last block of each kind; which one is taken does
        // not matter to the test.
        for (int i = 0; i < doc.Count(); ++i) {
            if (doc.At(i)->Kind == kindAssemble)
                assembly = static_cast<tBlock *>(doc.At(i));
            if (doc.At(i)->Kind == kindProcess)
                process = static_cast<tBlock *>(doc.At(i));
        }
        QVERIFY(assembly && process);
        for (tBlock *block : {process, assembly}) {
            // Both blocks expect the same topic, so a title left over from the first would hide a
            // second window that never opened.
            byKey.clear();
            if (block == assembly)
                W->Graph()->ShowPartsOnHand(*block);
            else
                W->Graph()->ShowStatistics(*block);
            QCOMPARE(byKey, Titles.at(help::StatisticsWindow));
        }
    }

    void helpOnComponentOpensTheElementsTopic() {
        QVERIFY(Shell->Shown());
        tScreen &doc = W->Doc();
        doc.Insert(0, std::make_unique<tProcessBlock>(40, 40, doc.BlocksPerCycle));
        // The block was put straight into the document, so the windows are brought up to date by
        // hand before the click.
        W->RefreshAll();
        W->SelectWindow(wkGraph);
        tDraw *graph = W->Graph();
        // The point lies 20 right of and 20 below the block's corner at 40, 40, so that the press
        // lands on the block and not on empty ground.
        const QPoint at(60, 60);
        QTest::mousePress(graph, Qt::RightButton, {}, at);
        // The menu is expected on the press already, before the button is released.
        QVERIFY(graph->PopupMenu1->isVisible());
        graph->HelpOnComponent1->trigger();
        // Triggering an action from code does not close the popup, so it is hidden here, and the
        // release then completes the earlier press.
        graph->PopupMenu1->hide();
        QTest::mouseRelease(graph, Qt::RightButton, {}, at);
        QCOMPARE(ViewerTitle(), Titles.at(help::Process));
    }

    void helpMenuNamesTheModelAndOffersTheExamples() {
        QVERIFY(Shell->Shown());
        QMenu *helpMenu = W->findChild<QMenu *>("HelpMenu");
        QVERIFY(helpMenu);
        emit helpMenu->aboutToShow();
        QCOMPARE(PlainCaption(W->findChild<QAction *>("AboutModel1")->text()),
                 QString("About NONAME.FVG"));

        QMenu *file = W->Menu("File");
        QStringList captions;
        for (QAction *a : file->actions())
            captions << PlainCaption(a->text());
        // Open Example must come directly after Open. If it were missing, its index would be -1,
        // which can never equal the other index plus one, since that is at least 0.
        QCOMPARE(captions.indexOf("Open Example"), captions.indexOf("Open ...") + 1);
        QMenu *examples = W->findChild<QMenu *>("OpenExample");
        QAction *shop = nullptr;
        // Searches by caption and not by position, so further examples can be added without
        // disturbing this test.
        for (QAction *a : examples->actions())
            if (PlainCaption(a->text()) == "shop.FVG")
                shop = a;
        QVERIFY(shop);
        shop->trigger();
        QVERIFY(W->Doc().FileName.ends_with("shop.FVG"));
        QVERIFY(!W->Doc().Modified);
        // The caption changes only when the menu is about to show, so the signal is sent again
        // after the new model is opened.
        emit helpMenu->aboutToShow();
        QCOMPARE(PlainCaption(W->findChild<QAction *>("AboutModel1")->text()),
                 QString("About shop.FVG"));
        W->findChild<QAction *>("AboutModel1")->trigger();
        // The box has already been closed by the hook, but the shell keeps it and its labels can
        // still be read. The count of 14 belongs to the contents of shop.FVG and changes with that
        // file.
        QCOMPARE(Shell->AboutModel().Count->text(), QString("Elements in model: 14"));
    }
};

// The tests need a full QApplication with widgets, and the program and example folders set in the
// environment, before they can run.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
