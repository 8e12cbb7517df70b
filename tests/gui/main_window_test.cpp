// The main window with its real child windows: menus and speed buttons with their captions and
// hints, the command states that follow the run flags and the active window, the file commands
// through the model file, and runs started, paused by a click and continued from the GUI.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "app/experiment_dialog.h"
#include "app/gui_run.h"
#include "app/main_window.h"
#include "app/new_project.h"
#include "app/run_params_dialog.h"
#include "editor/graph_window.h"
#include "editor/mnemonics.h"
#include "editor/session_signals.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/document.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/settings.h"
#include "support/dialog_driving.h"
#include "support/run_control_access.h"
#include "views/result_windows.h"
#include "views/table_window.h"
#include "views/timeline_window.h"

using namespace fv;

namespace {

// A recording sink that also tells the test of each message as it is shown.
struct tWatchingSink : tRecordingSink {
    // Left empty unless a test sets it. A callback that captures locals by reference has to be
    // cleared before they go out of scope, because the sink lives on until cleanup.
    std::function<void(const std::string &)> OnShow;
    // The base class records the message first, so a callback already finds it among the entries.
    // The check is needed because calling an empty std::function throws. The copy to std::string
    // is needed because a string_view does not convert implicitly.
    void Show(std::string_view text, std::string_view caption, tIcon icon) override {
        tRecordingSink::Show(text, caption, icon);
        if (OnShow)
            OnShow(std::string(text));
    }
};

// Matches a whole message exactly. A text that merely contains the wanted words does not count.
bool Contains(const std::vector<std::string> &texts, const std::string &text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it, and does so
// again for each row of a _data slot. Each test therefore starts with its own directory, sink and
// window. The helpers above the slots are not slots, so they are not run as tests.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Work;
    // The window keeps a raw pointer to this sink, so the sink has to outlive it. Members are
    // destroyed in reverse order of declaration, which is why this one stands before the window.
    std::unique_ptr<tWatchingSink> Sink;
    std::unique_ptr<TOstrMain> W;
    // Counts the calls of the ShowModal hook that init installs, while LastModal keeps the object
    // name of the last dialog. A window that a test builds for itself does not carry this hook and
    // leaves both untouched.
    int ModalShows = 0;
    std::string LastModal;

    // Asks the current window on each call, because some tests replace it. A reference kept from
    // here ends with the window it came from.
    tScreen &Doc() { return W->Doc(); }
    tRunControl &Run() { return W->Run(); }
    // Returns an action that is never null. A misspelt name ends the whole test program through
    // qFatal, since QVERIFY returns without a value and cannot be used in a function that returns
    // one.
    QAction *A(const char *name) {
        QAction *a = W->Action(name);
        if (!a)
            qFatal("no action %s", name);
        return a;
    }
    // The name is appended as it stands, so the directory has to end in a separator already.
    std::string WorkFile(const char *name) const { return W->Model().Directories().Work() + name; }

    // Start -> Process -> Stop, run settings fixed; cycles decide the length of the run.
    void BuildModel(int cycles) {
        // Nothing is cleared first, so a second call adds five more elements to those already
        // there: three blocks and two connectors. closeQueryGuardsNewAndOpen counts on this when
        // it expects 10.
        tScreen &doc = Doc();
        // The blocks are built with the cycle length the document has at this moment. The value 32
        // is set only further down.
        auto start = std::make_unique<tStartBlock>(40, 80, doc.BlocksPerCycle);
        auto process = std::make_unique<tProcessBlock>(240, 80, doc.BlocksPerCycle);
        auto stop = std::make_unique<tStopBlock>(440, 80, doc.BlocksPerCycle);
        start->Name = "Arrivals";
        process->Name = "Desk";
        stop->Name = "Leave";
        // The addresses are taken before the blocks move into the document, because the
        // unique_ptrs are null afterwards and the connectors still need both ends. Moving a
        // unique_ptr does not move the block, so the pointers stay valid.
        tElement *s = start.get();
        tElement *p = process.get();
        tElement *e = stop.get();
        for (tElement *made : {s, p, e})
            SnapElement(*made, W->Model().View()); // as the editor makes them
        doc.Insert(0, std::move(start));
        doc.Insert(0, std::move(process));
        doc.Insert(0, std::move(stop));
        doc.Append(std::make_unique<tConnector>(s, p));
        doc.Append(std::make_unique<tConnector>(p, e));
        // From here on the settings are fixed so that a run has a known length. One cycle is 32
        // blocks of 15, which makes 480 time units, or about 4800 ticks of 0.1. With 30 cycles it
        // is 14400 units and about 144000 ticks, long enough to be interrupted.
        doc.ComputeTick = false;
        doc.Randomize = false;
        doc.Seed = 7;
        doc.ClockTick = 0.1L;
        doc.TimeUnit = 2;
        doc.BlockLength = 15;
        doc.BlocksPerCycle = 32;
        // The field has 16 bits, so the cycle count must not exceed 32767.
        doc.CyclesToRun = static_cast<std::int16_t>(cycles);
        doc.RefreshInterval = 30;
        // A changed model makes New, Open and Exit ask whether to save. A test that goes that way
        // after this helper has to queue an answer or clear the flag. The fields are written
        // directly here, past the editor, so the windows are refreshed by hand.
        doc.Modified = true;
        W->RefreshAll();
    }
    // Presses the real button with the mouse instead of triggering the action. The call returns
    // when the handler is done, so after "Play" the run has already ended or paused. A failed
    // QVERIFY in here leaves only this helper: the test is marked as failed, but the caller goes
    // on.
    void ClickSpeedButton(const char *name) {
        QWidget *button = W->SpeedBar->widgetForAction(A(name));
        QVERIFY(button);
        // A click on a disabled button does nothing, and without this check a later comparison
        // would fail for a reason hard to find.
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The colour most of a widget's pixels have.
    static QRgb MostCommonColour(QWidget &widget) {
        // Renders the widget and counts its pixels by colour. The alpha byte is forced to 255, so
        // the result can be compared with a qRgb value. The widget needs a size above zero,
        // because the end iterator of an empty map must not be dereferenced.
        const QImage shot = widget.grab().toImage();
        std::map<QRgb, int> counts;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ++counts[shot.pixel(x, y) | 0xFF000000u];
        return std::max_element(counts.begin(), counts.end(),
                                [](auto &a, auto &b) { return a.second < b.second; })
            ->first;
    }
    // Gives the middle of a cell in the coordinates of the Time Line's viewport, which is where
    // the callers send their clicks. The layout is brought up to date first, because the rectangle
    // is asked for without waiting for a paint.
    QPoint TimeLineCell(int row, int column) {
        TScript *t = W->TimeLine();
        t->Layout();
        return t->CellRect(row, column).center();
    }

private slots:
    void init() {
        // A fresh directory for each test, removed again with its object, so no settings or model
        // files pass from one test to the next.
        Work = std::make_unique<QTemporaryDir>();
        // The window goes before the sink it reports to.
        W.reset();
        Sink = std::make_unique<tWatchingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        W->Model().Directories().Scratch = WithSeparator(Work->path().toStdString());
        ModalShows = 0;
        LastModal.clear();
        // Modal dialogs are shown without their own loop and closed by the test.
        W->ShowModal = [this](QDialog &dialog) {
            // show() returns at once, unlike exec(), so the dialog can be answered in the same
            // call. The caller gets the result code that Confirm or reject has left behind.
            ++ModalShows;
            LastModal = dialog.objectName().toStdString();
            dialog.show();
            if (auto *np = qobject_cast<TNewProject *>(&dialog)) {
                // The New Project dialog is the one that is confirmed, with its first example, so
                // File > New goes through to the end. The round trip test relies on the clock tick
                // this example sets.
                np->ChooseExample(0);
                np->Confirm();
            } else {
                // Rejecting stands for the user pressing Cancel.
                dialog.reject();
            }
            return dialog.result();
        };
        // An empty name stands for a cancelled file dialog. Tests that need a file put their own
        // function here. Without these two hooks a real dialog would open and wait for a user.
        W->AskOpenFileName = [] { return std::string(); };
        W->AskSaveFileName = [] { return std::string(); };
        W->show();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        // Several commands depend on the active window, so each test starts from the same one.
        W->SelectWindow(wkGraph);
        // Done last, so that messages shown while the window was being built do not count in the
        // tests.
        Sink->Entries.clear();
    }
    // Qt Test calls this after a failed test as well. The window goes first, while the sink it
    // reports to and the directory it writes to still exist.
    void cleanup() {
        W.reset();
        Sink.reset();
        Work.reset();
    }

    void menusCarryTheirCaptionsAndHints_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        // The row is named "menu/caption", since a caption alone would be ambiguous when read in a
        // failure report: "Graph" is both a menu and a Window command. The temporary string lives
        // to the end of the statement, long enough for newRow. The plain C strings turn into
        // QString as they are streamed into the columns.
        auto row = [](const char *menu, const char *caption, const char *hint) {
            QTest::newRow((std::string(menu) + "/" + caption).c_str()) << menu << caption << hint;
        };
        row("File", "New", "Start a new project");
        row("File", "Open ...", "Open an existing project");
        row("File", "Save", "Save current project");
        row("File", "Save As ...", "Save current project with a different name");
        row("File", "Exit", "Exit program");
        row("Graph", "Critical Path ...", "Show the longest path through the model");
        // Hints are compared character by character, so trailing blanks count. "Zoom In" ends in
        // two blanks and "Zoom Out" in one, while on the speed bar it is the other way round.
        row("Graph", "Zoom In",
            "Enlarge graph, use shift key to just stretch connectors, Alt to just stretch boxes  ");
        row("Graph", "Zoom Out",
            "Reduce graph, use shift key to just shrink connectors, Alt to just shrink boxes ");
        row("Graph", "Fit to window", "Fit graph in window");
        row("Graph", "Set Zoom to 1", "No Zoom -- This is how the graph will look when printed");
        row("Graph", "Fit boxes to text",
            "Widen boxes to fit text. (Shift to allow narrowing) Pictures must be hidden.");
        row("Graph", "Hide Pictures", "Show normal blocks instead of bitmaps");
        row("Options", "Change Font ...", "Set typeface, type size, style");
        row("Options", "Set Colors ...", "Set colors, line widths for graph");
        row("Options", "Grid ...", "Set grid snap options");
        row("Options", "Automatic Edit", "Open edit dialog when a new node is created");
        row("Options", "Presentation Graphics",
            "Use presentation graphics on Resource Use and Summary windows");
        // The order of the rows is free, because each row looks up its menu by name. That is why
        // the Setup rows can stand between two groups of Options rows.
        row("Setup", "Summary ...", "Set options for summary window");
        row("Setup", "Chart ...", "Set options for chart window");
        row("Setup", "Table ...", "Set options for table window");
        row("Options", "Clear defaults", "Reset all defaults to initial \"factory\" settings");
        row("Resources", "Edit Resource ...", "Modify or delete an existing resource");
        row("Simulation", "Control ...", "Set screen refresh, low level clock tick");
        row("Simulation", "Run (click to pause)", "Run, click in any window to pause");
        row("Simulation", "Continue Run", "Continue run, click in any window to pause");
        row("Simulation", "Clear Statistics",
            "You may want to clear the ststistics in a paused run to get away from startup "
            "conditions.");
        row("Simulation", "Reset model", "Reset model, restore design mode display");
        row("Simulation", "No variance", "Run model with all times set to mean");
        row("Simulation", "Animate",
            "Hilite connector when a transaction moves. Slows the simulation");
        row("Window", "Tile Horizontal", "Tile horizontal if possible");
        row("Window", "Tile Vertical", "Tile vertical if possible");
        row("Window", "Cascade", "Cascade windows");
        row("Window", "Graph", "Select graph window");
        row("Window", "Table", "Select table window");
        row("Window", "Time Line", "Select timeline window");
        row("Window", "Summary", "Select summary window");
        row("Window", "Resource Use", "Select resource use window");
        row("Window", "Charts", "Select Chart Window");
        row("Window", "Copy to Clipboard", "Copy selected window to clipboard");
    }
    // Looks for the caption among the actions of one menu, so the same caption in another menu
    // cannot satisfy the row. Should two actions in the menu carry it, the last one is compared.
    void menusCarryTheirCaptionsAndHints() {
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QMenu *m = W->Menu(menu);
        QVERIFY(m);
        QAction *found = nullptr;
        for (QAction *a : m->actions())
            if (PlainCaption(a->text()) == caption)
                found = a;
        QVERIFY(found);
        QCOMPARE(found->statusTip(), hint);
    }

    // The whole list is compared, so a menu that is added, dropped or moved fails here. This is
    // also where the Edit menu is checked, as it has no rows in the table of hints.
    void menuBarHasTheShellMenusInOrder() {
        QStringList titles;
        for (QAction *a : W->menuBar()->actions())
            titles << PlainCaption(a->text());
        QCOMPARE(titles, QStringList({"File", "Edit", "Graph", "Setup", "Options", "Resources",
                                      "Simulation", "Window"}));
    }

    void speedBarHasItsButtonsInOrderWithSplitHints() {
        struct tButton {
            const char *Name;
            const char *Tip;
            const char *Hint;
        };
        // Stands in the order of the bar from left to right. A new button needs its entry at the
        // same place here, and changes the count of pictures in
        // speedButtonsAndWindowsShowTheirPictures.
        const tButton buttons[] = {
            {"SpeedNewFile", "New", "Create new project"},
            {"SpeedOpenFile", "Open", "Open existing project"},
            {"SpeedSave", "Save", "Save project"},
            {"SpeedSaveAs", "Save as", "Save with different name"},
            {"SpeedUndo", "Undo", "Undo the last change to the model"},
            {"SpeedRedo", "Redo", "Redo the change last undone"},
            {"SpeedButton3", "Zoom in",
             "Enlarge graph, use shift key to just stretch connectors, Alt to just stretch boxes "},
            {"SpeedButton4", "Zoom out",
             "Reduce graph, use shift key to just shrink connectors, Alt to just shrink boxes  "},
            {"SpeedFitToWindow", "Make fit", "Fit graph to window"},
            {"SpeedCopy", "Copy", "Copy window to clipboard"},
            {"SpeedGeeWiz", "Presentation",
             "Use presentation graphics on Resource Use and Summary windows"},
            {"SummarySetup", "Summary", "Set summary options"},
            {"ChartSetup", "Chart", "Set chart options"},
            {"SpeedTableSetup", "Table", "Set table options"},
            {"SpeedFont", "Fonts", "Change font, style, color"},
            {"SpeedButton1", "Appearance",
             "Set colors, line widths, shadows, frames, bitmap overlay"},
            {"SpeedButton2", "Grid", "Use grid snap"},
            {"SpeedHidePictures", "Hide Pictures",
             "Show normal blocks instead of bitmaps and stop loading bitmaps"},
            {"SpeedEditResource", "Edit resource pool",
             "Add, modify, delete items in resource pool"},
            {"SpeedSimControl", "Control", "Simulation control parameters"},
            {"LockVariance", "Lock", "Consider all variances to be zero"},
            {"SpeedAnimate", "Animate", "Hilite connector when a transaction moves"},
            {"Play", "Run, click in any window to pause", "Run, click in any window to pause"},
            {"ContinueRun", "Continue run, click in any window to pause",
             "Continue run, click in any window to pause"},
            {"ClearStats", "Clear statistics",
             "Clear statistics to get away from startup conditions"},
            {"StopRun", "Reset", "Reset model, restore design mode display"},
        };
        std::vector<QAction *> onBar;
        for (QAction *a : W->SpeedBar->actions())
            if (!a->isSeparator())
                onBar.push_back(a);
        // Has to come before the loop. It returns from the test when the counts differ, so the
        // index below cannot run past the end of the table.
        QCOMPARE(onBar.size(), std::size(buttons));
        for (std::size_t i = 0; i < onBar.size(); ++i) {
            QCOMPARE(onBar[i]->objectName(), QString(buttons[i].Name));
            QCOMPARE(onBar[i]->toolTip(), QString(buttons[i].Tip));
            QCOMPARE(onBar[i]->statusTip(), QString(buttons[i].Hint));
            // ClickSpeedButton needs a widget for each action it presses, so its presence is
            // checked here as well.
            QVERIFY(W->SpeedBar->widgetForAction(onBar[i]));
        }
    }

    // Every button and window shows its picture from the icon files, each a different one.
    void speedButtonsAndWindowsShowTheirPictures() {
        // Collects the 26 button pictures and then one for each of the six child windows, 32 in
        // all. Since each window shares its picture with a button, 26 different ones remain.
        std::vector<QIcon> icons;
        for (QAction *a : W->SpeedBar->actions())
            if (!a->isSeparator())
                icons.push_back(a->icon());
        for (tWindowKind kind : AllWindowKinds)
            icons.push_back(W->SubWindow(kind)->windowIcon());
        std::set<QByteArray> distinct;
        for (const QIcon &icon : icons) {
            const QImage image = icon.pixmap(20, 20).toImage();
            QVERIFY(!image.isNull());
            // Counts the pixels that are not fully transparent. An icon that could not be drawn
            // may still give an image of the right size, so the size alone would prove nothing.
            int inked = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
            // The bytes are copied into the set because the image ends with this pass of the loop.
            // Equal pixels in images of the same size and format give equal arrays, which the set
            // keeps once.
            distinct.insert(
                QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        }
        // The Graph window shares "Make fit", the other windows their speed buttons' pictures.
        QCOMPARE(distinct.size(), std::size_t(26));
        QVERIFY(!W->windowIcon().isNull());
    }

    void hintBarShowsTheHintOfWhatIsUnderTheMouse() {
        // A new window is needed, because the one from init has been shown and may already have
        // changed its first hint. The new one has none of the hooks from init, and no step below
        // opens a dialog.
        W.reset();
        W = std::make_unique<TOstrMain>(Sink.get());
        QCOMPARE(W->HintPanel->text(), QString("Flowvantage"));
        W->show();
        QCOMPARE(W->HintPanel->statusTip(), QString("Hint bar -- Look here for quick tips"));
        QCOMPARE(W->SimProgress->statusTip(), QString("Simulation progress gauge"));
        // This is the event Qt sends when the pointer enters a widget with a status tip. Sending
        // it directly makes the test independent of the real pointer. A button does not handle it,
        // so it travels up through the parents to the main window.
        QStatusTipEvent tip("Create new project");
        QCoreApplication::sendEvent(W->SpeedBar->widgetForAction(A("SpeedNewFile")), &tip);
        QCOMPARE(W->HintPanel->text(), QString("Create new project"));
        // An empty tip is what follows when the pointer leaves, and the hint bar then falls back
        // to its standing text.
        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(W->SpeedBar, &none);
        QCOMPARE(W->HintPanel->text(),
                 QString("Press F1 at any time for help on the active window"));
        // The second way to the hint bar: a child window hands its text to the program object,
        // with no event involved.
        W->ModelSignals().Program().SetHint("From a window");
        QCOMPARE(W->HintPanel->text(), QString("From a window"));
    }

    void aBlocksHintGoesWithItsModel() {
        // The pointer over a block of one model: its description is the hint.
        BuildModel(1);
        tDraw *graph = W->Graph();
        // The point lies 10 units inside the corner at which BuildModel places "Desk".
        const tElement *desk = Doc().At(Doc().ElementAt(250, 90));
        QVERIFY(desk);
        const tViewState &view = W->Model().View();
        // The block's position is in model units and the mouse needs window pixels, so the view
        // converts it, zoom and scroll included. Four units inside the corner are enough to hit
        // the block. The cast is needed because the addition yields an int.
        const QPoint over(view.ScreenX(static_cast<std::int16_t>(desk->Left + 4)),
                          view.ScreenY(static_cast<std::int16_t>(desk->Top + 4)));
        QTest::mouseMove(graph, over);
        // The move may be handled only when events are processed, so the macro keeps processing
        // them until the texts agree or its time is up.
        QTRY_COMPARE(W->HintPanel->text().toStdString(), desk->Describe());
        // A copy of the text, because the block behind "desk" belongs to the old model and must
        // not be used once another one is open.
        const QString blockHint = W->HintPanel->text();
        // Another model opens: neither the hint bar nor the graph's own hint keeps that text.
        W->Doc().Modified = false;
        // The variable FV_EXAMPLES has to name the folder with the example models. Without it the
        // path becomes "/shop.FVG" and the test fails here.
        QVERIFY(W->OpenModel(qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/shop.FVG"));
        QVERIFY(W->HintPanel->text() != blockHint);
        QCOMPARE(graph->statusTip(), QString(tDraw::WindowHint));
        // Repeats what Qt does when the pointer enters the graph again: it sends the widget's own
        // status tip, which by now has to be the general one.
        QStatusTipEvent back(graph->statusTip());
        QCoreApplication::sendEvent(graph, &back);
        QCOMPARE(W->HintPanel->text(), QString(tDraw::WindowHint));
        // The same after File > New.
        QTest::mouseMove(graph, QPoint(2, 2));
        // The ShowModal hook from init confirms the New Project dialog that this opens, so the
        // call comes back without a user.
        W->NewClick();
        QCOMPARE(graph->statusTip(), QString(tDraw::WindowHint));
    }

    void sixChildWindowsWithTheirCaptions() {
        QCOMPARE(W->Area()->subWindowList().size(), 6);
        W->RefreshAll();
        QCOMPARE(W->SubWindow(wkGraph)->windowTitle(), QString("Graph -- NONAME.FVG"));
        // The Table's caption names its listing once it has painted.
        QCOMPARE(W->SubWindow(wkTable)->windowTitle(),
                 QString("Table - Node Summary (Double click to edit)"));
        QCOMPARE(W->SubWindow(wkTimeLine)->windowTitle(), QString("Time Line"));
        QCOMPARE(W->SubWindow(wkSummary)->windowTitle(), QString("Summary"));
        QCOMPARE(W->SubWindow(wkResourceUse)->windowTitle(), QString("Resource Use"));
        QCOMPARE(W->SubWindow(wkCharts)->windowTitle(), QString("Charts"));
        QVERIFY(qobject_cast<tDraw *>(W->ChildWindow(wkGraph)));
        // Closing a child window keeps it: the Window menu brings it back.
        W->SubWindow(wkSummary)->close();
        // Closing only minimizes the window, so the object behind it stays valid and the command
        // below can restore it.
        QVERIFY(W->SubWindow(wkSummary)->isMinimized());
        A("WindowSummary")->trigger();
        QVERIFY(!W->SubWindow(wkSummary)->isMinimized());
        QCOMPARE(W->Area()->activeSubWindow(), W->SubWindow(wkSummary));
        QCOMPARE(W->ActiveKind(), int(wkSummary));
        // The first entry of WindowOrder is the window activated last. Start-up reads it to choose
        // the active window, as startUpRestoresThePlacementsOfTheLastClose shows.
        QCOMPARE(int(W->Model().Preferences().Program.WindowOrder[0]), int(wkSummary));
    }

    // The three states a run can be in. Continue needs a run that exists and is not finished,
    // Reset needs one that exists, and Control is open only while there is none.
    void commandStatesFollowTheRunFlags_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("canContinue");
        QTest::addColumn<bool>("canReset");
        QTest::addColumn<bool>("canControl");
        QTest::newRow("design") << false << false << false << false << true;
        QTest::newRow("paused") << true << false << true << true << false;
        QTest::newRow("finished") << true << true << false << true << false;
    }
    void commandStatesFollowTheRunFlags() {
        QFETCH(bool, exists);
        QFETCH(bool, finished);
        QFETCH(bool, canContinue);
        QFETCH(bool, canReset);
        QFETCH(bool, canControl);
        // The flags are set directly, so each state is reached without simulating anything and
        // without a model.
        tRunControlTestAccess::SetRunExists(Run(), exists);
        tRunControlTestAccess::SetRunFinished(Run(), finished);
        W->UpdateCommands();
        QCOMPARE(A("ContinueRun")->isEnabled(), canContinue);
        QCOMPARE(A("StopRun")->isEnabled(), canReset);
        QCOMPARE(A("SpeedSimControl")->isEnabled(), canControl);
        QVERIFY(A("Play")->isEnabled());
        // The menu decides again when it opens.
        A("ContinueRun1")->setEnabled(!canContinue);
        // Emitting the signal stands for opening the menu, without a popup on the screen. The
        // action was put in the wrong state just before, so the checks below pass only if the
        // handler really decides anew.
        emit W->Menu("Simulation")->aboutToShow();
        QCOMPARE(A("ContinueRun1")->isEnabled(), canContinue);
        QCOMPARE(A("ResetModel1")->isEnabled(), canReset);
        QCOMPARE(A("Control1")->isEnabled(), canControl);
    }

    void copyFollowsTheActiveWindowAndPresentationGraphics() {
        for (bool presentation : {false, true}) {
            W->SetPresentationGraphics(presentation);
            QCOMPARE(A("SpeedGeeWiz")->isChecked(), presentation);
            QCOMPARE(A("PresentationGraphics1")->isChecked(), presentation);
            for (tWindowKind kind : AllWindowKinds) {
                W->SelectWindow(kind);
                QCOMPARE(W->ActiveKind(), kind);
                // Relies on the order of tWindowKind, in which Summary, Resource Use and Charts
                // come last. The button and the menu command follow different rules: with
                // presentation graphics on and Summary active, the button is off while Copy to
                // Clipboard stays on. With Charts active both are off in either mode.
                const bool maskedOut = presentation ? kind >= wkSummary : kind == wkCharts;
                QCOMPARE(A("SpeedCopy")->isEnabled(), !maskedOut);
                emit W->Menu("Window")->aboutToShow();
                QCOMPARE(A("CopyToClipboard1")->isEnabled(), kind != wkCharts);
            }
        }
    }

    void togglesMirrorMenuAndButtonAndReachTheRun() {
        // Switched on from the menu and off again from the button. This works only if both act on
        // one state, since two separate ones would leave the flag set after the second step.
        A("NoVariance1")->trigger();
        QVERIFY(Run().Ctx.NoVariance);
        QVERIFY(A("LockVariance")->isChecked());
        A("LockVariance")->trigger();
        QVERIFY(!Run().Ctx.NoVariance);
        QVERIFY(!A("NoVariance1")->isChecked());

        ClickSpeedButton("SpeedAnimate");
        QVERIFY(Run().Ctx.Animate);
        QVERIFY(A("Animate1")->isChecked());

        A("HidePictures")->trigger();
        QVERIFY(Doc().HidePictures);
        QVERIFY(A("SpeedHidePictures")->isChecked());

        // Makes sure the setting starts off, so the change seen after the trigger comes from the
        // command.
        QVERIFY(!W->ModelSignals().Program().AutomaticEdit());
        A("AutomaticEdit1")->trigger();
        QVERIFY(W->ModelSignals().Program().AutomaticEdit());
    }

    void runOnAnEmptyModelSaysSo() {
        ClickSpeedButton("Play");
        // Comparing the whole list also proves that no second message followed. Zooming on an
        // empty model has a wording of its own, checked below.
        QCOMPARE(Sink->Texts(), std::vector<std::string>{"No model defined"});
        QCOMPARE(Sink->Entries[0].Caption, std::string("Error"));
        QVERIFY(!Run().RunExists());
        A("ZoomIn1")->trigger();
        QCOMPARE(Sink->Entries.back().Text, std::string("No model has been defined"));
    }

    void runWithoutATickOpensControlParameters() {
        BuildModel(1);
        // Takes back the tick that BuildModel has set, so it is the only setting missing for a
        // run.
        Doc().ClockTick = TickNotSet;
        A("Run1")->trigger();
        QCOMPARE(Sink->Texts(), std::vector<std::string>{"The Clock Tick value has not been set"});
        QCOMPARE(ModalShows, 1);
        QCOMPARE(LastModal, std::string("TRunParams"));
        // The hook rejected the dialog, so the tick is still not set. The run must then not start
        // at all, and no half-started run may remain.
        QVERIFY(!Run().RunExists());
        QVERIFY(!Run().Running());
    }

    void runsASmallModelToNormalCompletion() {
        BuildModel(1);
        ClickSpeedButton("Play");
        QVERIFY(Contains(Sink->Texts(), "Normal completion"));
        QVERIFY(Sink->Beeps >= 1);
        QVERIFY(Run().RunExists());
        QVERIFY(Run().RunFinished());
        QVERIFY(!Run().Running());
        // 480 / 0.1 with the tick as a 6-byte real, a little above 0.1.
        QCOMPARE(Run().TotalTicks(), 4799);
        // The gauge counts in ticks, with the last tick as its maximum, so at the end position and
        // maximum are equal.
        QCOMPARE(W->SimProgress->Max(), 4799);
        QCOMPARE(W->SimProgress->Position(), 4799);
        // One cycle of 32 blocks of 15 units ends at 480. While a run exists, the caption of the
        // Time Line carries the clock, and a reset gives it back its name.
        QCOMPARE(W->TimeLine()->windowTitle(), QString("Clock:480.00"));
        QVERIFY(!A("ContinueRun")->isEnabled());
        QVERIFY(A("StopRun")->isEnabled());
        QVERIFY(!A("SpeedSimControl")->isEnabled());
        // The fresh run left its diagnosis copies in the work directory.
        QVERIFY(std::filesystem::exists(WorkFile("fvg.qmz")));
        QVERIFY(std::filesystem::file_size(WorkFile("ini.qmz")) == SettingsFileSize);
        QVERIFY(Doc().RunNodes.size() == 3);
        QVERIFY(Doc().RunNodes.front()->Node().Completed > 0);

        // Clears the counters but keeps the run. The Reset button pressed next is enabled only
        // while a run exists.
        A("ClearStatistics1")->trigger();
        for (tBlock *b : Doc().RunNodes)
            QCOMPARE(b->Node().Completed, 0);

        ClickSpeedButton("StopRun");
        QVERIFY(!Run().RunExists());
        QCOMPARE(W->SimProgress->Position(), 0);
        QCOMPARE(W->TimeLine()->windowTitle(), QString("Time Line"));
        QVERIFY(A("SpeedSimControl")->isEnabled());
        QVERIFY(!A("StopRun")->isEnabled());
    }

    void aClickPausesBeforeTheNextTickAndContinueFinishes() {
        BuildModel(30);
        // The events flow at the first tick, however fast the run.
        W->RunEnvironment().SliceMilliseconds = 0;
        W->SelectWindow(wkTimeLine);
        Run().KeepNextClick();
        // Worked out before the run starts, so the callback has nothing to do but click. The cell
        // is one of the schedule marks, which the click must not change.
        const QPoint cell = TimeLineCell(0, 4);
        QWidget *viewport = W->TimeLine()->viewport();
        // A timer of zero fires the next time events are processed, and that happens inside the
        // run started below. The references it captures stay valid, because the click on "Play"
        // returns only when the run has paused or ended.
        QTimer::singleShot(0, W.get(), [&] {
            // Proves that the timer fired during the run. When it fails, only the callback returns
            // and no click is sent.
            QVERIFY(Run().Running());
            QTest::mouseClick(viewport, Qt::LeftButton, {}, cell);
        });
        ClickSpeedButton("Play");
        QVERIFY(!Contains(Sink->Texts(), "Normal completion"));
        QVERIFY(Run().RunExists());
        QVERIFY(!Run().RunFinished());
        QVERIFY(Run().ResumeTick() < Run().TotalTicks());
        // Ticks count from 0 and ResumeTick is the first one still to do. When it is 5, for
        // example, ticks 0 to 4 are done, which makes five.
        QCOMPARE(Run().TicksExecuted(), static_cast<std::int64_t>(Run().ResumeTick()));
        QVERIFY(A("ContinueRun")->isEnabled());
        QVERIFY(A("StopRun")->isEnabled());
        QVERIFY(!A("SpeedSimControl")->isEnabled());
        // The click reaches the Time Line after the run and toggles nothing there.
        QVERIFY(Run().ClickIgnored());
        QCoreApplication::processEvents();
        QVERIFY(!Run().ClickIgnored());
        // One mark for each of the 32 blocks in the cycle. Had the click got through to the
        // schedule, one of them would be different.
        for (tBlock *b : Doc().RunNodes)
            QCOMPARE(b->Node().Schedule.Marks, std::string(32, '*'));

        // Kept now, because continuing moves the resume tick on.
        const std::int32_t paused = Run().ResumeTick();
        ClickSpeedButton("ContinueRun");
        QVERIFY(Contains(Sink->Texts(), "Normal completion"));
        QVERIFY(Run().RunFinished());
        // Ticks 0 to TotalTicks are both included, hence one more than the total. The sum fits
        // only if the pause neither lost a tick nor ran one twice.
        QCOMPARE(Run().TicksExecuted(), static_cast<std::int64_t>(Run().TotalTicks()) + 1);
        QVERIFY(Run().TotalTicks() > paused);
        QVERIFY(!A("ContinueRun")->isEnabled());
    }

    void theCaptionSaysPausedOnlyWhileTheRunIsPaused() {
        BuildModel(30);
        // The events flow at the first tick, however fast the run.
        W->RunEnvironment().SliceMilliseconds = 0;
        W->SelectWindow(wkTimeLine);
        Run().KeepNextClick();
        QWidget *viewport = W->TimeLine()->viewport();
        const QPoint cell = TimeLineCell(0, 4);
        QTimer::singleShot(0, W.get(),
                           [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, cell); });
        ClickSpeedButton("Play");
        QVERIFY(Run().CanContinue());
        QVERIFY(W->windowTitle().endsWith(" - Paused"));
        // Lets the click that paused the run be dealt with before the run goes on.
        QCoreApplication::processEvents();
        // Going on, the run is no longer paused; its end says "Normal completion" under a
        // caption without it.
        QString titleAtTheEnd;
        // The caption has to be read at the moment the message appears, in the middle of
        // ContinueRun, because later it may have changed again.
        Sink->OnShow = [&](const std::string &text) {
            if (text == "Normal completion")
                titleAtTheEnd = W->windowTitle();
        };
        ClickSpeedButton("ContinueRun");
        // The callback refers to a local variable, while the sink outlives this function. Left in
        // place, a message shown during cleanup would write to memory that is gone.
        Sink->OnShow = nullptr;
        QVERIFY(Run().RunFinished());
        // An empty title would mean that the message never came, and the next check would then
        // pass without proving anything.
        QVERIFY(!titleAtTheEnd.isEmpty());
        QVERIFY2(!titleAtTheEnd.contains("Paused"), qPrintable(titleAtTheEnd));
        QVERIFY(!W->windowTitle().contains("Paused"));
    }

    void closingDuringARunPausesItAndKeepsTheWindow() {
        BuildModel(30);
        // The events flow at the first tick, however fast the run.
        W->RunEnvironment().SliceMilliseconds = 0;
        // Fires inside the run, like the clicks in the tests above, and asks the window to close
        // as the user would.
        QTimer::singleShot(0, W.get(), [&] { W->close(); });
        A("Run1")->trigger();
        QVERIFY(W->isVisible());
        QVERIFY(Run().RunExists());
        QVERIFY(!Run().RunFinished());
        // The model is modified, so a normal close would ask this question. During a run the close
        // request only pauses and must not get that far.
        QVERIFY(!Contains(Sink->Texts(), "Save current project?"));
    }

    void saveNewOpenRoundTripThroughTheModelFile() {
        BuildModel(1);
        const std::string file = Work->filePath("office.fvg").toStdString();
        int saveAsks = 0;
        // Counts the questions as well, so the test can tell a plain Save from one that went
        // through Save As.
        W->AskSaveFileName = [&] {
            ++saveAsks;
            return file;
        };
        ClickSpeedButton("SpeedSave"); // NONAME goes to Save As
        QCOMPARE(saveAsks, 1);
        QVERIFY(std::filesystem::exists(file));
        QVERIFY(!Doc().Modified);
        QCOMPARE(Doc().FileName, file);
        QCOMPARE(W->Graph()->windowTitle(), QString::fromStdString("Graph -- " + file));

        // The model has just been saved, so New asks nothing and goes straight to its dialog.
        ClickSpeedButton("SpeedNewFile");
        QCOMPARE(ModalShows, 1);
        QCOMPARE(LastModal, std::string("TNewProject"));
        QCOMPARE(Doc().Count(), 0);
        QCOMPARE(Doc().FileName, std::string("NONAME.FVG"));
        QVERIFY(!Doc().Modified);
        QVERIFY(Doc().Created > 0.0);
        // The example chosen in the dialog set the tick that New had cleared.
        QCOMPARE(static_cast<double>(static_cast<long double>(Doc().ClockTick)), 0.1);
        QCOMPARE(W->Graph()->windowTitle(), QString("Graph -- NONAME.FVG"));

        W->AskOpenFileName = [&] { return file; };
        ClickSpeedButton("SpeedOpenFile");
        // Three blocks and two connectors, as BuildModel made them. Run nodes and Time Line rows
        // number only three, as connectors have none.
        QCOMPARE(Doc().Count(), 5);
        QCOMPARE(Doc().FileName, file);
        QVERIFY(!Doc().Modified);
        QCOMPARE(Doc().RunNodes.size(), std::size_t(3));
        QCOMPARE(W->TimeLine()->Rows().size(), std::size_t(3));
        QCOMPARE(Doc().CyclesToRun, std::int16_t(1));
        // Covers the whole way from saving through New to opening: none of these steps showed a
        // message or a question.
        QVERIFY(Sink->Entries.empty());

        // A named model saves without asking.
        Doc().Modified = true;
        A("FileSave")->trigger();
        QCOMPARE(saveAsks, 1);
        QVERIFY(!Doc().Modified);

        // Saving ends a run: Continue is off.
        ClickSpeedButton("Play");
        W->UpdateCommands();
        // The one-cycle run has finished, which switches Continue off anyway. Taking back the flag
        // makes it look paused, so Continue being off at the end is due to the save.
        tRunControlTestAccess::SetRunFinished(Run(), false);
        A("FileSave")->trigger();
        QVERIFY(!Run().RunExists());
        QVERIFY(!A("ContinueRun")->isEnabled());
    }

    void openAFileThatIsNoModelReportsIt() {
        const std::string file = Work->filePath("junk.FVG").toStdString();
        {
            // Written and closed before the command runs, so the program finds the whole text on
            // disk.
            FILE *f = std::fopen(file.c_str(), "wb");
            std::fputs("this is not a model", f);
            std::fclose(f);
        }
        W->AskOpenFileName = [&] { return file; };
        A("FileOpen")->trigger();
        QVERIFY(!Sink->Entries.empty());
        // A file that cannot be read leaves an empty model and no run, not a half-loaded one.
        QCOMPARE(Doc().Count(), 0);
        QVERIFY(!Run().RunExists());
    }

    void closeQueryGuardsNewAndOpen_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("proceeds");
        QTest::addColumn<int>("saveAsks");
        QTest::newRow("cancel changes nothing") << int(tAnswer::Cancel) << false << 0;
        QTest::newRow("no discards") << int(tAnswer::No) << true << 0;
        QTest::newRow("yes saves, even when Save As is cancelled")
            << int(tAnswer::Yes) << true << 1;
    }
    // Runs New and then Open with the same answer. The document has no name yet, so Yes leads to
    // the Save As hook, which counts the call and returns an empty name. The command goes on even
    // so.
    void closeQueryGuardsNewAndOpen() {
        QFETCH(int, answer);
        QFETCH(bool, proceeds);
        QFETCH(int, saveAsks);
        int asked = 0;
        W->AskSaveFileName = [&] {
            ++asked;
            return std::string();
        };
        BuildModel(1);
        // Queued before the command, because the question is asked and answered inside the
        // trigger.
        Sink->Answers.push_back(static_cast<tAnswer>(answer));
        A("FileNew")->trigger();
        QCOMPARE(Sink->Entries.size(), std::size_t(1));
        QCOMPARE(Sink->Entries[0].Text, std::string("Save current project?"));
        QCOMPARE(Sink->Entries[0].Caption, std::string("Warning"));
        QVERIFY(Sink->Entries[0].Question);
        QCOMPARE(asked, saveAsks);
        // Cancel keeps the five elements and opens no dialog. Both other answers end with an empty
        // model after the New Project dialog.
        QCOMPARE(Doc().Count(), proceeds ? 0 : 5);
        QCOMPARE(ModalShows, proceeds ? 1 : 0);

        // Open asks the same question before its file dialog.
        BuildModel(1);
        // The second BuildModel adds to whatever New has left. After Cancel that is 5 + 5 = 10
        // elements, otherwise 0 + 5 = 5. Open changes neither number, since its dialog is refused
        // or cancelled.
        int opened = 0;
        W->AskOpenFileName = [&] {
            ++opened;
            return std::string();
        };
        Sink->Entries.clear();
        Sink->Answers.push_back(static_cast<tAnswer>(answer));
        A("FileOpen")->trigger();
        QCOMPARE(opened, proceeds ? 1 : 0);
        // A cancelled file dialog keeps the model.
        QCOMPARE(Doc().Count(), proceeds ? 5 : 10);
    }

    // The hook from init returns an empty name, so Save As is cancelled. SaveClick reports this as
    // false, and the document keeps both its name and its modified flag.
    void saveOfANonameModelCancelledStaysModified() {
        BuildModel(1);
        QVERIFY(!W->SaveClick());
        QVERIFY(Doc().Modified);
        QCOMPARE(Doc().FileName, std::string("NONAME.FVG"));
    }

    void changeFontFollowsTheActiveWindow() {
        QFont chosen("Liberation Serif");
        chosen.setPointSize(14);
        chosen.setBold(true);
        // The hook writes the chosen font into its argument and returns true for OK. Returning
        // false stands for Cancel, as in the last part of this test.
        W->AskFont = [&](QFont &font) {
            font = chosen;
            return true;
        };
        // A copy and not a reference, so it keeps the font from before the changes.
        const tFontRecord graph = Doc().GraphFont;
        W->SelectWindow(wkCharts);
        A("ChangeFont1")->trigger();
        QVERIFY(Doc().Modified);
        // With Charts active the command marks the document as changed, yet the fonts of the Graph
        // and the Time Line stay as they were.
        QVERIFY(Doc().GraphFont == graph);
        QVERIFY(Doc().TimeLineFont == graph);

        Doc().Modified = false;
        W->SelectWindow(wkTimeLine);
        A("ChangeFont1")->trigger();
        QVERIFY(Doc().Modified);
        QCOMPARE(Doc().TimeLineFont.FaceName, std::string("Liberation Serif"));
        QCOMPARE(int(Doc().TimeLineFont.Size), 14);
        // The font was chosen bold and nothing else, which the record keeps as style 1.
        QCOMPARE(int(Doc().TimeLineFont.Style), 1);
        QVERIFY(Doc().GraphFont == graph);

        W->AskFont = [](QFont &) { return false; };
        Doc().Modified = false;
        W->SelectWindow(wkGraph);
        A("ChangeFont1")->trigger();
        QVERIFY(!Doc().Modified);
    }

    void exitWritesTheSettingsAndClosesAfterTheQuestion() {
        BuildModel(1);
        // No lets the window close without saving the model. The settings are written
        // nevertheless, as the file size below shows.
        Sink->Answers.push_back(tAnswer::No);
        A("FileExit")->trigger();
        QVERIFY(!W->isVisible());
        QCOMPARE(std::filesystem::file_size(WorkFile("Flowvant.INI")), SettingsFileSize);
        QCOMPARE(Sink->Texts(), std::vector<std::string>{"Save current project?"});
    }

    void startUpRestoresThePlacementsOfTheLastClose() {
        // init only builds and shows the window, so the start-up step has to be called by the
        // test.
        W->StartUp();
        QCOMPARE(W->windowTitle(), QString("Flowvantage v2.0"));
        QCOMPARE(W->ActiveKind(), int(wkGraph));
        W->SelectWindow(wkTable);
        W->SubWindow(wkTable)->setGeometry(30, 40, 300, 200);
        W->SubWindow(wkCharts)->showMinimized();
        // Selected last, so Summary and not Table has to be the active window after the restart.
        W->SelectWindow(wkSummary);
        // Has to return true: the model is unchanged, so nothing asks. Closing writes the
        // placements that the second window reads.
        QVERIFY(W->close());

        // The window goes before the sink it reports to.
        W.reset();
        Sink = std::make_unique<tWatchingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        // The same directory as before, set ahead of StartUp, so the new window finds the settings
        // of the first one.
        W->Model().Directories().Scratch = WithSeparator(Work->path().toStdString());
        W->show();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        W->StartUp();
        QCOMPARE(W->SubWindow(wkTable)->geometry(), QRect(30, 40, 300, 200));
        QVERIFY(W->SubWindow(wkCharts)->isMinimized());
        QCOMPARE(W->ActiveKind(), int(wkSummary));
        QCOMPARE(int(W->Model().Preferences().Program.WindowOrder[0]), int(wkSummary));
    }
    void theScreenColourPaintsTheSixWindowsAlsoAfterARestart() {
        // Olive (colour 3) as the "Screen" item's brush, kept over a close and a start.
        W->Model().Appearance()[apScreen].BrushColour = 3;
        // Closing writes the colours to the settings. What the second window shows can therefore
        // come only from the file.
        QVERIFY(W->close());
        // The window goes before the sink it reports to.
        W.reset();
        Sink = std::make_unique<tWatchingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        W->Model().Directories().Scratch = WithSeparator(Work->path().toStdString());
        // The hooks from init went with the first window. This test needs no dialog's outcome, so
        // each one is simply rejected.
        W->ShowModal = [](QDialog &dialog) {
            dialog.reject();
            return dialog.result();
        };
        W->show();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        W->StartUp();
        QCOMPARE(int(W->Model().Appearance()[apScreen].BrushColour), 3);
        // A finished run gives the result windows something to draw, so the colour is checked
        // behind real content and not on empty windows.
        BuildModel(1);
        W->RunClick();
        QVERIFY(Run().RunFinished());
        const QRgb olive = qRgb(128, 128, 0);
        // Five child windows are checked here and the statistics window of "Desk" below is the
        // sixth. Charts is not among them.
        for (tWindowKind kind : {wkGraph, wkTable, wkTimeLine, wkSummary, wkResourceUse}) {
            W->SelectWindow(kind);
            // Made large enough for the background to outweigh text and lines, since the check
            // goes by the most frequent colour.
            W->SubWindow(kind)->resize(500, 400);
            QWidget *child = W->ChildWindow(kind);
            // A scroll area draws its content on its viewport. Grabbing the whole widget would
            // count scroll bars and frame as well.
            auto *area = qobject_cast<QAbstractScrollArea *>(child);
            QWidget &painted = area ? *area->viewport() : *child;
            QVERIFY2(MostCommonColour(painted) == olive, child->objectName().toUtf8());
        }
        QWidget *statistics = W->ShowForPicture("statistics:Desk");
        QVERIFY(statistics);
        QVERIFY(QTest::qWaitForWindowExposed(statistics));
        QCOMPARE(MostCommonColour(*statistics->findChild<QWidget *>("StatisticsArea")), olive);
        statistics->close();
    }
    void fileDialogsKeepTheirListsReadOnly() {
        // A folder with files in the dialogs' directory: no dialog of the program offers to
        // delete or rename it.
        QVERIFY(QDir(Work->path()).mkpath("keepme"));
        // Each entry pairs the caption a dialog must have with a call that opens it. Open and Save
        // As go through a new main window, because init has replaced those two functions in the
        // shared one. The flag of AskEventLogName chooses between the captions "Record events" and
        // "Export event log".
        const std::vector<std::pair<const char *, std::function<void()>>> dialogs = {
            {"Open", [this] { TOstrMain(Sink.get()).AskOpenFileName(); }},
            {"Save As", [this] { TOstrMain(Sink.get()).AskSaveFileName(); }},
            {"Save as CSV",
             [this] { W->ResultWindows().Table->Save.SaveCsvClick(W->ResultWindows().Table); }},
            {"Save CSV", [this] { TExperimentDialog(Doc(), W.get()).AskSaveFileName(); }},
            {"Record events",
             [this] {
                 tEventFormat format = tEventFormat::Csv;
                 W->AskEventLogName(format, true);
             }},
            {"Export event log",
             [this] {
                 tEventFormat format = tEventFormat::Csv;
                 W->AskEventLogName(format, false);
             }},
        };
        for (const auto &[caption, ask] : dialogs) {
            // Both flags start as false, so a dialog that never appears fails the test instead of
            // passing unseen.
            bool readOnly = false;
            bool listReadOnly = false;
            QString title;
            {
                // Has to be set up before ask(), which blocks until its dialog is closed. The
                // handler notes what it needs and rejects the dialog, and only then does ask()
                // return. The block keeps the helper object alive for that time.
                auto expected = test::WhenModal<QFileDialog>([&](QFileDialog &d) {
                    title = d.windowTitle();
                    readOnly = d.testOption(QFileDialog::ReadOnly);
                    // This model exists in Qt's own file dialog. When it is not found the flag
                    // stays false, so a dialog of another kind fails as well.
                    auto *model = d.findChild<QFileSystemModel *>();
                    listReadOnly = model && model->isReadOnly();
                    d.reject();
                });
                ask();
            }
            QCOMPARE(title, QString(caption));
            QVERIFY2(readOnly && listReadOnly, caption);
        }
        // Opening and cancelling all these dialogs must leave the folder where it was.
        QVERIFY(QDir(Work->path()).exists("keepme"));
    }
};

// Supplies main() with the application object that widgets need and runs the slots. The .moc file
// is included after it because a class with Q_OBJECT in a .cpp file needs its generated code in
// the same unit.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
