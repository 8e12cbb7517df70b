// The Edit menu and the keyboard on the real main window: Undo and Redo of the session's steps
// from the menu, the speed buttons and the standard keys; Cut, Copy, Paste, Delete and Select All
// of the Graph window's selection, within a model and between two; the arrow keys and Escape.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "editor/dialogs.h"
#include "editor/edit_node_dialog.h"
#include "editor/graph_window.h"
#include "editor/mnemonics.h"
#include "model/document.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "session/clipboard.h"
#include "session/session.h"
#include "support/dialog_driving.h"
#include "views/timeline_window.h"

using namespace fv;

namespace {

// Drives a real main window through menu actions, speed buttons, key presses and mouse events,
// then checks the effect on the model, the undo history and the menu captions. init opens the
// workshop example in a fresh window before each test, and cleanup releases it, so no test sees
// another's edits. The common yardstick is Image: a test keeps the model's bytes, makes a step,
// and after Undo or Redo expects exactly those bytes again. The examples' directory comes from the
// environment variable FV_EXAMPLES, without which opening the model in init fails.
std::string Example(const char *name) {
    return qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/" + name;
}

// Tells connectors by their dynamic type. The tests need the number because Select All leaves
// connectors out of the selection while Count includes them.
int CountConnectors(const tScreen &doc) {
    int n = 0;
    for (int i = 0; i < doc.Count(); ++i)
        n += dynamic_cast<const tConnector *>(doc.At(i)) != nullptr ? 1 : 0;
    return n;
}

// Gives a position in the document's list, or -1 when there is no process block. Callers hand the
// result straight to At or Select, so the model in use must hold one. The position goes stale once
// a step adds or removes elements before it.
int FirstProcess(const tScreen &doc) {
    for (int i = 0; i < doc.Count(); ++i)
        if (doc.At(i)->AsBlock() && doc.At(i)->Kind == kindProcess)
            return i;
    return -1;
}

} // namespace

// The members go in reverse order of declaration: the window before the sink it points to, and
// both before the scratch directory.
class EditMenuTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Work;
    std::unique_ptr<tRecordingSink> Sink;
    std::unique_ptr<TOstrMain> W;

    tScreen &Doc() { return W->Doc(); }
    // A misspelt or removed action name ends the whole test program with that name, instead of a
    // null pointer being used later.
    QAction *A(const char *name) {
        QAction *a = W->Action(name);
        if (!a)
            qFatal("no action %s", name);
        return a;
    }
    // The model as its file would hold it once the Graph window has painted it (a paint sets the
    // connectors' ends from their blocks).
    std::vector<std::uint8_t> Image() {
        // Queued events are handled first, then grab paints the window at once even if no repaint
        // is due. Taking an image can therefore itself set the connectors' ends in the document,
        // which is why the state before a step is taken this way too.
        QCoreApplication::processEvents();
        W->Graph()->grab();
        return ModelImage(Doc());
    }
    // The key is sent to the Graph window's widget. Qt matches shortcuts before the widget gets
    // the key, and that works only while the main window is the active one.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(W->Graph(), static_cast<Qt::Key>(key), modifiers);
    }
    // Holds for the view as it stands at the call, so take the point just before the mouse events
    // that use it.
    QPoint ScreenCentre(const tElement &e) {
        const tViewState &view = W->Model().View();
        return {view.ScreenX(e.CentreX()), view.ScreenY(e.CentreY())};
    }

    // Each window made here shares the one sink and the one scratch directory, so it must be gone
    // before either of them is replaced.
    std::unique_ptr<TOstrMain> NewWindow() {
        auto w = std::make_unique<TOstrMain>(Sink.get());
        w->Model().Directories().Scratch = WithSeparator(Work->path().toStdString());
        w->show();
        return w;
    }

private slots:
    // The directory and the sink come first because NewWindow uses both. Focus and activation come
    // last, and the wait for the active window matters: without it the key tests could run before
    // shortcuts work.
    void init() {
        Work = std::make_unique<QTemporaryDir>();
        Sink = std::make_unique<tRecordingSink>();
        W = NewWindow();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        QVERIFY(W->OpenModel(Example("workshop.FVG")));
        W->SelectWindow(wkGraph);
        W->activateWindow();
        W->Graph()->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(W.get()));
        // Drops what opening the model reported, so a test that expects no messages sees only its
        // own.
        Sink->Entries.clear();
    }
    // The window goes here and not in the next init, which replaces the directory and the sink
    // first and would leave an old window pointing to a destroyed sink.
    void cleanup() { W.reset(); }

    void theEditMenuFollowsFileWithItsItemsAndKeys() {
        QStringList titles;
        for (QAction *a : W->menuBar()->actions()) {
            titles << PlainCaption(a->text());
            // Alt and a letter reach every menu and every item.
            QVERIFY(a->text().contains('&'));
            // Sent by hand so that whatever prepares a menu just before it opens has run, without
            // a popup on the screen.
            emit a->menu()->aboutToShow();
            for (QAction *item : a->menu()->actions())
                QVERIFY(item->isSeparator() || item->text().contains('&'));
        }
        // A missing Edit gives -1, which can never equal File's index plus one, as that is 0 at
        // least.
        QCOMPARE(titles.indexOf("Edit"), titles.indexOf("File") + 1);
        const std::pair<const char *, QList<QKeySequence>> items[] = {
            {"EditUndo", {QKeySequence("Ctrl+Z")}},
            {"EditRedo", {QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}},
            {"EditCut", {QKeySequence("Ctrl+X")}},
            {"EditCopy", {QKeySequence("Ctrl+C")}},
            {"EditPaste", {QKeySequence("Ctrl+V")}},
            {"EditDelete", {QKeySequence(Qt::Key_Delete)}},
            {"EditSelectAll", {QKeySequence("Ctrl+A")}},
        };
        for (const auto &[name, keys] : items) {
            // The whole list is compared, order included: an extra key fails as a missing one
            // does. The first key is the one Qt shows in the menu.
            QCOMPARE(A(name)->shortcuts(), keys);
            QVERIFY(!A(name)->statusTip().isEmpty());
        }
        // Nothing done yet: nothing to undo.
        QVERIFY(!A("EditUndo")->isEnabled());
        QVERIFY(!A("SpeedUndo")->isEnabled());
        QCOMPARE(PlainCaption(A("EditUndo")->text()), QString("Undo"));
    }

    void theMostUsedCommandsHaveKeysAndF10OpensTheMenuBar() {
        int opened = 0, saved = 0;
        // Stands in for the file dialog, which would block the test. The empty name leaves nothing
        // to open, and the count shows that the key reached the command once.
        W->AskOpenFileName = [&] {
            ++opened;
            return std::string();
        };
        W->AskSaveFileName = [&] {
            ++saved;
            return std::string();
        };
        Key(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(opened, 1);
        Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(saved, 1);
        const float zoom = W->Model().View().Zoom;
        Key(Qt::Key_Equal, Qt::ControlModifier);
        QVERIFY(W->Model().View().Zoom > zoom);
        Key(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(W->Model().View().Zoom, 1.0f);
        // These commands are checked by their binding alone and not carried out.
        const std::pair<const char *, QKeySequence> keys[] = {
            {"FileNew", QKeySequence("Ctrl+N")},       {"FileSave", QKeySequence("Ctrl+S")},
            {"ZoomOut1", QKeySequence("Ctrl+-")},      {"Run1", QKeySequence("F9")},
            {"ContinueRun1", QKeySequence("Ctrl+F9")}, {"ResetModel1", QKeySequence("Ctrl+F2")},
        };
        for (const auto &[name, key] : keys)
            QCOMPARE(A(name)->shortcut(), key);
        Key(Qt::Key_F10);
        QCOMPARE(W->menuBar()->activeAction(), W->menuBar()->actions().front());
        // Closes the menu if F10 opened it, so no popup is left to take later input.
        W->menuBar()->actions().front()->menu()->hide();
    }

    void deleteThenUndoAndRedoFromTheMenuGiveEachStateBackExactly() {
        const auto opened = Image();
        const int count = Doc().Count();
        W->Model().Select(FirstProcess(Doc()));
        A("EditDelete")->trigger();
        // Asks only for fewer elements, not for exactly one fewer, since connectors may go with
        // the block.
        QVERIFY(Doc().Count() < count);
        QVERIFY(Doc().Modified);
        const auto deleted = Image();
        QCOMPARE(PlainCaption(A("EditUndo")->text()), QString("Undo Delete"));
        QVERIFY(A("SpeedUndo")->isEnabled());
        QVERIFY(W->Graph()->windowTitle().endsWith("(Modified)"));

        A("EditUndo")->trigger();
        QVERIFY(Image() == opened);
        // Undoing back to the opened state also clears the mark, and the window title must follow.
        QVERIFY(!Doc().Modified);
        QVERIFY(!W->Graph()->windowTitle().endsWith("(Modified)"));
        QCOMPARE(PlainCaption(A("EditRedo")->text()), QString("Redo Delete"));
        A("EditRedo")->trigger();
        QVERIFY(Image() == deleted);
        // The speed buttons do the same.
        QWidget *undo = W->SpeedBar->widgetForAction(A("SpeedUndo"));
        QVERIFY(undo->isVisible() && undo->isEnabled());
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY(Image() == opened);
        QTest::mouseClick(W->SpeedBar->widgetForAction(A("SpeedRedo")), Qt::LeftButton);
        QVERIFY(Image() == deleted);
        QVERIFY(Sink->Entries.empty());
    }

    void theStandardKeysUndoRedoDeleteAndSelectAll() {
        const auto opened = Image();
        W->Model().Select(FirstProcess(Doc()));
        Key(Qt::Key_Delete);
        const auto deleted = Image();
        QVERIFY(deleted != opened);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Image() == opened);
        Key(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(Image() == deleted);
        // A second round, so that Ctrl+Shift+Z is tried as well as Ctrl+Y.
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Image() == deleted);

        Key(Qt::Key_A, Qt::ControlModifier);
        QVERIFY(W->Graph()->AreaShown());
        std::vector<int> everything = W->Graph()->Selection();
        QCOMPARE(static_cast<int>(everything.size()), Doc().Count() - CountConnectors(Doc()));
        Key(Qt::Key_Delete);
        // The selection held no connectors, yet none is left: they go with the elements they join.
        // The single Undo below must bring both back.
        QCOMPARE(Doc().Count(), 0);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Image() == deleted);
    }

    void copyAndPasteWithinTheModelKeepTheConnectionsAndRenameRepeats() {
        const auto opened = Image();
        const int count = Doc().Count();
        const int connectors = CountConnectors(Doc());
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        // The clipboard owns this object, so it is read before anything else is copied.
        const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
        QVERIFY(clip->hasFormat(ElementsMimeType));
        QVERIFY(clip->hasFormat("image/svg+xml"));
        QVERIFY(clip->hasImage());
        QVERIFY(Image() == opened); // a copy changes nothing

        Key(Qt::Key_V, Qt::ControlModifier);
        // Connectors are doubled too: 20 elements with 6 connectors become 40 with 12.
        QCOMPARE(Doc().Count(), 2 * count);
        QCOMPARE(CountConnectors(Doc()), 2 * connectors);
        QCOMPARE(PlainCaption(A("EditUndo")->text()), QString("Undo Paste"));
        std::vector<std::string> names;
        for (int i = 0; i < Doc().Count(); ++i)
            if (Doc().At(i)->AsBlock())
                names.push_back(Doc().At(i)->Name);
        // Sorting brings equal names side by side, so adjacent_find finds a repeat anywhere in the
        // model.
        std::sort(names.begin(), names.end());
        QVERIFY(std::adjacent_find(names.begin(), names.end()) == names.end());
        // The pasted elements (on top of the list) are in the selection now.
        const std::vector<int> selection = W->Graph()->Selection();
        // With 20 elements of which 6 are connectors, positions 0 to 13 must be selected.
        for (int p = 0; p < count - connectors; ++p)
            QVERIFY(std::find(selection.begin(), selection.end(), p) != selection.end());
        A("EditUndo")->trigger();
        QVERIFY(Image() == opened);
    }

    void cutAndPasteMoveElementsIntoAnotherModel() {
        const int process = FirstProcess(Doc());
        // Copied by value, because the cut takes the element out of the document.
        const std::string name = Doc().At(process)->Name;
        W->Model().Select(process);
        const int count = Doc().Count();
        Key(Qt::Key_X, Qt::ControlModifier);
        QVERIFY(Doc().Count() < count);
        QCOMPARE(PlainCaption(A("EditUndo")->text()), QString("Undo Cut"));

        auto other = NewWindow();
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
        // The clipboard belongs to the application, so the second window can paste what the first
        // one cut. Its model starts empty, hence the count of 1 here and of 0 after Undo.
        other->Action("EditPaste")->trigger();
        QCOMPARE(other->Doc().Count(), 1);
        QCOMPARE(other->Doc().At(0)->Name, name);
        QVERIFY(other->Doc().Modified);
        other->Action("EditUndo")->trigger();
        QCOMPARE(other->Doc().Count(), 0);
        QVERIFY(!other->Doc().Modified);
        other.reset();
    }

    void arrowKeysMoveTheSelectionByTheGridAsOneStep() {
        const int process = FirstProcess(Doc());
        tElement &e = *Doc().At(process);
        const int left = e.Left, top = e.Top;
        const auto opened = Image();
        W->Model().Select(process);
        const int grid = W->Model().View().GridSize;
        Key(Qt::Key_Right);
        Key(Qt::Key_Right);
        Key(Qt::Key_Down);
        // Looked up again by position, so the check does not rely on the earlier reference
        // outliving the moves. With a grid of 10, two presses right and one down give 20 and 10.
        tElement &moved = *Doc().At(process);
        QCOMPARE(moved.Left - left, 2 * grid);
        QCOMPARE(moved.Top - top, grid);
        // Three key presses make one step in the history, so one Undo takes back the whole move.
        QCOMPARE(W->Model().History().Count(), 1);
        QCOMPARE(PlainCaption(A("EditUndo")->text()), QString("Undo Move"));
        Key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Image() == opened);
    }

    void aConfirmedEditNodeAndATimeLineCellAreStepsTheMenuUndoes() {
        const auto opened = Image();
        tElement &process = *Doc().At(FirstProcess(Doc()));
        const auto modal = test::WhenModal<tGPSSParams>([](tGPSSParams &d) {
            test::Type(d.NodeName, "Renamed");
            test::Click(d.OKBtn);
        });
        // The call comes back only when its dialog has closed, so the typing and clicking must be
        // arranged before it.
        QVERIFY(RunEditNodeDialog(W->ModelSignals(), W.get(), process));
        QCOMPARE(Doc().At(FirstProcess(Doc()))->Name, std::string("Renamed"));
        QCOMPARE(PlainCaption(A("EditUndo")->text()), QString("Undo Edit Node"));
        // A cancelled dialog is no step.
        const auto cancelled =
            test::WhenModal<tGPSSParams>([](tGPSSParams &d) { test::Click(d.CancelBtn); });
        QVERIFY(!RunEditNodeDialog(W->ModelSignals(), W.get(), *Doc().At(FirstProcess(Doc()))));
        QCOMPARE(W->Model().History().Count(), 1);

        W->SelectWindow(wkTimeLine);
        W->Run().KeepNextClick();
        TScript *line = W->TimeLine();
        line->Layout();
        const auto named = Image();
        // A scrolled window gets its mouse events on the viewport, and the cell's rectangle is
        // read after Layout has run.
        QTest::mouseClick(line->viewport(), Qt::LeftButton, {}, line->CellRect(0, 3).center());
        QVERIFY(Image() != named);
        QCOMPARE(PlainCaption(A("EditUndo")->text()), QString("Undo Time Line"));
        // Steps come back last first: the cell, then the node's name, after which the model counts
        // as unmodified again.
        A("EditUndo")->trigger();
        QVERIFY(Image() == named);
        A("EditUndo")->trigger();
        QVERIFY(Image() == opened);
        QVERIFY(!Doc().Modified);
    }

    void escapeEndsAnAreaAndADrag() {
        tDraw *draw = W->Graph();
        // A point 5 pixels inside the lower right corner. In a client area of 800 by 600 it is
        // (795, 595), the press lands on (735, 535) and the move on (765, 565). No element may lie
        // under the press, or no area would begin.
        const QPoint empty(draw->ClientSize().width() - 5, draw->ClientSize().height() - 5);
        QTest::mousePress(draw, Qt::LeftButton, {}, empty - QPoint(60, 60));
        QTest::mouseMove(draw, empty - QPoint(30, 30));
        QVERIFY(draw->DefiningArea());
        Key(Qt::Key_Escape);
        QVERIFY(!draw->DefiningArea());
        // The button was still down when Escape came, so its release must not bring the area back.
        QTest::mouseRelease(draw, Qt::LeftButton, {}, empty);
        QVERIFY(!draw->AreaShown());

        W->SelectAllClick();
        QVERIFY(draw->AreaShown());
        Key(Qt::Key_Escape);
        QVERIFY(!draw->AreaShown());
        // Marking and dropping an area leaves the model alone and so makes no step.
        QCOMPARE(W->Model().History().Count(), 0);
    }

    void aMouseDragIsAStepTheMenuUndoes() {
        const int process = FirstProcess(Doc());
        const auto opened = Image();
        const QPoint from = ScreenCentre(*Doc().At(process));
        tDraw *draw = W->Graph();
        QTest::mousePress(draw, Qt::LeftButton, {}, from);
        // Two moves before the release, as in a real drag: the single Undo below must take back
        // the whole way, not just the last part.
        QTest::mouseMove(draw, from + QPoint(40, 0));
        QTest::mouseMove(draw, from + QPoint(80, 0));
        QTest::mouseRelease(draw, Qt::LeftButton, {}, from + QPoint(80, 0));
        QVERIFY(Image() != opened);
        QCOMPARE(PlainCaption(A("EditUndo")->text()), QString("Undo Move"));
        A("EditUndo")->trigger();
        QVERIFY(Image() == opened);
    }
};

// Runs the private slots in their declared order, with init and cleanup around each test.
QTEST_MAIN(EditMenuTest)
#include "edit_menu_test.moc"
