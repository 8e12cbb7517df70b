// The Graph window driven as a user drives it: popup commands at a point,
// Shift-drags that connect boxes (and the refusals), areas drawn and moved,
// boxes dropped into compound nodes, the view commands, and what the window
// shows (grabbed pictures).
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "editor/graph_window.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/defaults.h"
#include "model/document.h"
#include "model/drawing.h"
#include "model/geometry.h"
#include "model/settings.h"
#include "support/run_control_access.h"
#include "support/test_session.h"

using namespace fv;

namespace {

// Opaque white with the alpha byte set, which is how QImage::pixel gives a white pixel of an RGB32
// image such as Grab returns.
constexpr QRgb White = 0xFFFFFFFF;

// Copies the element's edges, so a test can keep the position from before an action and compare it
// afterwards.
tWorldRect RectOf(const tElement &e) {
    return {e.Left, e.Top, e.Right, e.Bottom};
}

// Counts the pixels that are not pure white. Both edges are included, as QRect's bottom and right
// are the last row and column inside it: QRect(140, 200, 241, 1) covers x from 140 to 380 in row
// 200. The area must lie within the image.
int InkCount(const QImage &image, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) != White ? 1 : 0;
    return n;
}

} // namespace

namespace fv {
// Failure messages show the rectangle.
char *toString(const tWorldRect &r) {
    // QCOMPARE finds this overload through the namespace of tWorldRect. QTest::toString returns an
    // allocated string, which QtTest frees after printing.
    return QTest::toString(
        QString("(%1, %2)-(%3, %4)").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom));
}
} // namespace fv

// The offscreen platform cannot raise windows or grab the keyboard for popups;
// it says so at every popup.
namespace {
// The handler that was active before the test's own. QuietPlatform passes messages on to it, so
// initTestCase has to set it.
QtMessageHandler PlatformMessages = nullptr;
void QuietPlatform(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    // Only messages with this beginning are dropped, and all others go on to the previous handler.
    if (text.startsWith("This plugin does not support"))
        return;
    PlatformMessages(type, context, text);
}
} // namespace

// The fixture is a document, a sink for messages, a session on both and a Graph window on the
// session's signals, built anew for each test. Tests send mouse events or trigger menu actions,
// then check the document, the sink's entries, the view state or grabbed pixels. Painting is part
// of the behaviour: it updates the caption, label sizes, connection ends and scroll position, so
// many tests call Grab before they measure or click.
class GraphWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tScreen> Doc;
    // Records the messages the editor would show and answers its questions, so no message box
    // holds up a test.
    std::unique_ptr<tRecordingSink> Sink;
    // The session refers to the document and the sink, and the window to the session. This fixes
    // the order in init and cleanup.
    std::unique_ptr<fv::test::tTestSession> S;
    std::unique_ptr<tDraw> Draw;
    // The directory lives as long as the test object and is shared by the tests, so a file written
    // by one would still be there for the next.
    QTemporaryDir WorkDir;

    tScreen &doc() { return *Doc; }
    // The session's view state, the settings it follows and its directories.
    tViewState &View() { return S->Session.View(); }
    tDirectories &Directories() { return S->Session.Directories(); }

    // Converts the world centre to window pixels with the current zoom and scroll. The point is
    // stale once either changes or the element moves, so it is worked out just before use.
    QPoint CentreOf(const tElement &e) {
        return QPoint(View().ScreenX(e.CentreX()), View().ScreenY(e.CentreY()));
    }
    // The rectangle is taken by value, so the caller gets a snapped copy. Expected positions pass
    // through the same grid code as the element and hold for any grid size.
    tWorldRect Snapped(tWorldRect r) {
        View().SnapToGrid(r);
        return r;
    }

    // A right press at a point, the popup command, the menu closed again.
    void Popup(QPoint at, QAction *command) {
        // The press opens the menu and also sets the element and the point that the command works
        // on.
        QTest::mousePress(Draw.get(), Qt::RightButton, {}, at);
        QVERIFY(Draw->PopupMenu1->isVisible());
        // Triggering a disabled action does nothing, so without this check a test could fail later
        // for no visible reason.
        QVERIFY2(command->isEnabled(), qPrintable(command->objectName()));
        command->trigger();
        // An open popup would take the mouse events that follow, so it is hidden before the
        // release.
        Draw->PopupMenu1->hide();
        QTest::mouseRelease(Draw.get(), Qt::RightButton, {}, at);
    }

    // Runs a command that opens modal dialogs; each is closed as it comes up and named by its
    // object name and caption.
    template<class F> QStringList ClosingModals(F &&command) {
        // A modal dialog holds up command() until it is closed. The timer still fires inside the
        // dialog's own event loop, notes the dialog and closes it. The names come back in the
        // order of appearance, and the list is empty if no dialog opened.
        QStringList shown;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *w = QApplication::activeModalWidget()) {
                shown << w->objectName() + " " + w->windowTitle();
                w->close();
            }
        });
        closer.start(20);
        command();
        return shown;
    }

    // Sends press, a move to the midpoint, a move to the end and release. The modifiers go with
    // the press and the release only.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(Draw.get(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(Draw.get(), (from + to) / 2);
        QTest::mouseMove(Draw.get(), to);
        QTest::mouseRelease(Draw.get(), Qt::LeftButton, modifiers, to);
    }

    // Both ends are box centres, so the press and the release each land on an element at the
    // current zoom and scroll.
    void Connect(const tElement &from, const tElement &to) {
        Drag(CentreOf(from), CentreOf(to), Qt::ShiftModifier);
    }

    // A new element snaps to the grid as one the editor makes.
    template<class T> T &Add(std::unique_ptr<T> e) {
        // The reference is taken before the pointer is moved into the document, which owns the
        // element from then on. Insertion at 0 puts the newest element first, so indexes run
        // against the order of creation. Tests that name exact coordinates switch GridSnap off
        // before calling this.
        T &ref = *e;
        SnapElement(ref, View());
        doc().Insert(0, std::move(e));
        return ref;
    }

    tConnector &Join(tElement &a, tElement &b) {
        // Makes the connection directly, without the checks a Shift-drag goes through. It is
        // appended, so connections come after the boxes, and tests rely on the Modified mark
        // staying clear.
        auto c = std::make_unique<tConnector>(&a, &b);
        tConnector &ref = *c;
        doc().Append(std::move(c));
        return ref;
    }

    // The repaint comes first because painting also updates state that tests read. RGB32 pixels
    // read back with full alpha, so they compare equal to qRgb values.
    QImage Grab() {
        Draw->repaint();
        return Draw->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Pictures are written only when FV_GRAPH_SHOTS names a directory. No check depends on them.
    void Save(const QImage &image, const char *name) {
        const QString dir = qEnvironmentVariable("FV_GRAPH_SHOTS");
        if (!dir.isEmpty())
            image.save(QDir(dir).filePath(name));
    }

private slots:
    // Runs once before all tests. qInstallMessageHandler returns the handler it replaces, which
    // QuietPlatform then forwards to.
    void initTestCase() { PlatformMessages = qInstallMessageHandler(QuietPlatform); }

    // Builds from the document outwards. The scratch directory must be set before ClearDefaults,
    // which works on it; otherwise a default saved by an earlier test could shape the blocks made
    // in this one.
    void init() {
        Doc = std::make_unique<tScreen>();
        Sink = std::make_unique<tRecordingSink>();
        S = std::make_unique<fv::test::tTestSession>(*Doc, *Sink);
        Directories().Scratch = WorkDir.path().toStdString() + "/";
        ClearDefaults(Directories());
        Draw = std::make_unique<tDraw>(S->Signals);
        Draw->resize(640, 400);
        Draw->show();
        QVERIFY(QTest::qWaitForWindowExposed(Draw.get()));
    }

    // Takes the objects down against the order of init, so the window goes before the session it
    // listens to, and the session before the document and sink it refers to.
    void cleanup() {
        Draw.reset();
        S.reset();
        Doc.reset();
        Sink.reset();
    }

    // A window that has not painted yet shows the bare name. The file name and the mark are set on
    // the document directly, so it is the painting in Grab that brings the caption up to date.
    void captionFollowsFileNameAndModifiedMark() {
        tDraw fresh(S->Signals);
        QCOMPARE(fresh.windowTitle(), QString("NONAME.FVG"));
        QCOMPARE(fresh.objectName(), QString("Draw"));
        Grab();
        QCOMPARE(Draw->windowTitle(), QString("Graph -- NONAME.FVG"));
        doc().FileName = "/models/shop.FVG";
        doc().Modified = true;
        Grab();
        QCOMPARE(Draw->windowTitle(), QString("Graph -- /models/shop.FVG (Modified)"));
    }

    void popupBuildsBlocksAtThePressPoint() {
        Popup({40, 40}, Draw->NewGenerator);
        Popup({240, 40}, Draw->NewNode2);
        Popup({440, 40}, Draw->NewRemover);
        Popup({40, 200}, Draw->NewSyncPoint);
        Popup({240, 200}, Draw->NewAssemblePoint);
        QVERIFY(Sink->Entries.empty());
        QCOMPARE(doc().Count(), 5);
        // Each new block goes to the front of the document, so both arrays list the blocks in
        // reverse order of creation.
        const int kinds[] = {kindAssemble, kindSync, kindStop, kindProcess, kindStart};
        const QPoint at[] = {{240, 200}, {40, 200}, {440, 40}, {240, 40}, {40, 40}};
        for (int i = 0; i < 5; ++i) {
            const tElement &e = *doc().At(i);
            QCOMPARE(int(e.Kind), kinds[i]);
            // A new block is 120 by 60 with its top left corner at the press point, and is then
            // snapped to the grid.
            QCOMPARE(RectOf(e), Snapped({at[i].x(), at[i].y(), at[i].x() + 120, at[i].y() + 60}));
            QCOMPARE(e.AsBlock()->Node().Schedule.Marks, std::string(32, '*'));
        }
        QVERIFY(doc().Modified);
        // Five commands ran, and each must ask for at least one refresh.
        QVERIFY(S->Program.Refreshes >= 5);
        Grab();
        QVERIFY(Draw->windowTitle().endsWith(" (Modified)"));
    }

    void madeDefaultIsCopiedWithAFreshSchedule() {
        View().GridSnap = false;
        tProcessBlock &model = Add(std::make_unique<tProcessBlock>(40, 40, 32));
        model.Name = "Paint";
        model.Process().Mean = 7.5f;
        // The marks are set to '-' so that a copied schedule could be told from a fresh one, which
        // has '*' throughout.
        model.Node().Schedule.Marks = std::string(32, '-');
        // Making a default asks for confirmation, and the sink answers Yes in place of the user.
        Sink->DefaultAnswer = tAnswer::Yes;
        Popup(CentreOf(model), Draw->MakeDefault);
        QCOMPARE(Sink->Entries.size(), std::size_t(1)); // the confirmation
        QVERIFY(Sink->Entries[0].Question);
        QVERIFY(QFile::exists(WorkDir.filePath("proc.dft")));
        // Saving a default writes a file but does not change the model.
        QVERIFY(!doc().Modified);
        // The cycle length is changed after the default was saved. The new block has 8 marks and
        // not 32, so its schedule follows the document and not the saved file.
        doc().BlocksPerCycle = 8;
        Popup({300, 100}, Draw->NewNode2);
        const tBlock &made = *doc().At(0)->AsBlock();
        QCOMPARE(made.Name, std::string("Paint"));
        QCOMPARE(made.Node().Mean, 7.5f);
        QCOMPARE(made.Left, 300);
        QCOMPARE(made.Top, 100);
        QCOMPARE(made.Node().Schedule.Marks, std::string(8, '*'));
    }

    void automaticEditOpensEditNodeOnTheNewBlock() {
        // With AutoEdit on, making a block opens its edit dialog at once. ClosingModals has to be
        // in place around the command, or the test would hang in that dialog.
        S->Program.AutoEdit = true;
        const QStringList shown = ClosingModals([&] { Popup({100, 100}, Draw->NewNode2); });
        QCOMPARE(shown, QStringList({"GPSSParams --- Process ---"}));
        QCOMPARE(doc().Count(), 1);
        QCOMPARE(doc().Selected, 0);
        QVERIFY(doc().Modified);
    }

    void editNodeOpensForTheSelectedElement() {
        View().GridSnap = false;
        tElement &group = Add(std::make_unique<tCompound>(300, 200));
        tElement &label = Add(std::make_unique<tLabel>(20, 20, "Note"));
        // Painting gives the label its size, without which CentreOf would not point at its middle.
        Grab();
        QCOMPARE(ClosingModals([&] { Popup(CentreOf(group), Draw->EditNode); }),
                 QStringList({"GPSSParams --- Compound ---"}));
        // Not offered for a label.
        QTest::mousePress(Draw.get(), Qt::RightButton, {}, CentreOf(label));
        // Popup insists on an enabled command, so the press, hide and release are written out for
        // this refusal.
        QVERIFY(!Draw->EditNode->isEnabled());
        Draw->PopupMenu1->hide();
        QTest::mouseRelease(Draw.get(), Qt::RightButton, {}, CentreOf(label));
    }

    void shiftDragsConnectAFlow() {
        Popup({40, 40}, Draw->NewGenerator);
        Popup({240, 40}, Draw->NewNode2);
        Popup({440, 40}, Draw->NewRemover);
        // The newest element is first, so the start made first is at 2, the process at 1 and the
        // stop at 0. The connections are appended behind them at 3 and 4.
        tElement &start = *doc().At(2), &process = *doc().At(1), &stop = *doc().At(0);
        // The popups have already marked the document. Clearing the mark ties the later check to
        // the connections.
        doc().Modified = false;
        Connect(start, process);
        Connect(process, stop);
        QVERIFY(Sink->Entries.empty());
        QCOMPARE(doc().Count(), 5);
        auto *first = dynamic_cast<tConnector *>(doc().At(3));
        auto *second = dynamic_cast<tConnector *>(doc().At(4));
        QVERIFY(first && second);
        QCOMPARE(first->Source, &start);
        QCOMPARE(first->Target, &process);
        QCOMPARE(second->Source, &process);
        QCOMPARE(second->Target, &stop);
        QCOMPARE(first->Weight, 1);
        QCOMPARE(first->AssemblyCount, 1);
        QCOMPARE(first->LoadUnload, -1);
        QCOMPARE(doc().Selected, 4);
        QVERIFY(doc().Modified);
        // The network build ran: the process knows where its work goes.
        QCOMPARE(process.AsBlock()->Node().NextNodes.size(), std::size_t(1));
        QCOMPARE(process.AsBlock()->Node().NextNodes[0], &stop.AsBlock()->Node());
        QCOMPARE(S->Run().NetworkBuild(), tNetworkBuild::Built);
        // Connections are never dragged.
        const tWorldRect before = RectOf(start);
        // Halfway between the two centres lies in the gap between the boxes, so the press hits the
        // connection and not a box.
        Drag(QPoint((View().ScreenX(start.CentreX()) + View().ScreenX(process.CentreX())) / 2,
                    View().ScreenY(start.CentreY())),
             {300, 300});
        QCOMPARE(RectOf(start), before);
        QCOMPARE(doc().Count(), 5);

        const QImage shot = Grab();
        Save(shot, "flow.png");
        // Start point lime, process white, end point red inside; the connection red
        // between.
        QCOMPARE(shot.pixel(CentreOf(start) + QPoint(0, 20)), qRgb(0, 255, 0));
        QCOMPARE(shot.pixel(CentreOf(process) + QPoint(0, 20)), qRgb(255, 255, 255));
        QCOMPARE(shot.pixel(CentreOf(stop) + QPoint(0, 20)), qRgb(255, 0, 0));
        // The middle of the gap between the two boxes, where only the connection is painted.
        const int gapX = (View().ScreenX(start.Right) + View().ScreenX(process.Left)) / 2;
        QCOMPARE(shot.pixel(gapX, CentreOf(start).y()), qRgb(255, 0, 0));
    }

    void invalidConnectionsAreRefused_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("message");
        // Elements: 0 start, 1 process A, 2 process B, 3 stop, 4 label, 5 compound,
        // 6 connection A -> B.
        QTest::newRow("into a start") << 3 << 0 << "No input to Start block";
        QTest::newRow("out of a stop") << 3 << 1 << "No exit from Stop block";
        QTest::newRow("from a label") << 4 << 1 << "Must connect to a box";
        QTest::newRow("onto a label") << 1 << 4 << "Must connect to a box";
        QTest::newRow("from a connection") << 6 << 1 << "Must connect to a box";
        QTest::newRow("onto a compound") << 1 << 5 << "Cannot connect directly to compound node";
        QTest::newRow("from a compound") << 5 << 1 << "Cannot connect directly to compound node";
        QTest::newRow("onto itself") << 1 << 1 << "Cannot connect a box to itself";
        QTest::newRow("already joined") << 1 << 2 << "Nodes are already connected";
        // A pair counts as joined whichever way the existing connection runs.
        QTest::newRow("already joined backwards") << 2 << 1 << "Nodes are already connected";
    }

    void invalidConnectionsAreRefused() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, message);
        View().GridSnap = false;
        std::vector<tElement *> e;
        e.push_back(&Add(std::make_unique<tStartBlock>(20, 20, 32)));
        e.push_back(&Add(std::make_unique<tProcessBlock>(220, 20, 32)));
        e.push_back(&Add(std::make_unique<tProcessBlock>(220, 220, 32)));
        e.push_back(&Add(std::make_unique<tStopBlock>(420, 20, 32)));
        auto label = std::make_unique<tLabel>(20, 300, "Note");
        // The label gets its size by hand here, so it can be hit without having been painted
        // first.
        label->Right = 80;
        label->Bottom = 320;
        e.push_back(&Add(std::move(label)));
        e.push_back(&Add(std::make_unique<tCompound>(420, 220)));
        e.push_back(&Join(*e[1], *e[2]));
        // A connection is hit on its line, away from both boxes.
        auto pointOf = [&](int i) {
            // Box A spans y from 20 to 80 and box B from 220 to 280, both centred on x = 280. The
            // point (280, 160) is therefore on the connecting line and clear of both boxes.
            if (i == 6)
                return QPoint(280, 160);
            return CentreOf(*e[static_cast<std::size_t>(i)]);
        };
        Grab(); // the connection's ends are set by painting
        const int count = doc().Count();
        Drag(pointOf(from), pointOf(to), Qt::ShiftModifier);
        QCOMPARE(doc().Count(), count);
        QCOMPARE(Sink->Entries.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(Sink->Entries[0].Text), message);
        QCOMPARE(Sink->Entries[0].Caption, std::string("Error"));
        QCOMPARE(Sink->Entries[0].Icon, tIcon::Error);
        // The refused drag must not mark the model either. Add and Join leave the mark clear, so
        // only the drag could have set it.
        QVERIFY(!doc().Modified);
    }

    void shiftDragOntoEmptySpaceDoesNothing() {
        tElement &a = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        const tWorldRect before = RectOf(a);
        Drag(CentreOf(a), {500, 300}, Qt::ShiftModifier);
        QCOMPARE(doc().Count(), 1);
        QVERIFY(Sink->Entries.empty());
        // With Shift held the drag is an attempt to connect, so the box must not move with the
        // pointer.
        QCOMPARE(RectOf(a), before);
        QVERIFY(!doc().Modified);
        // Nothing is drawn while connecting.
        QTest::mousePress(Draw.get(), Qt::LeftButton, Qt::ShiftModifier, CentreOf(a));
        QTest::mouseMove(Draw.get(), {400, 300});
        QVERIFY(!Draw->DragRect().Drawn);
        QTest::mouseRelease(Draw.get(), Qt::LeftButton, Qt::ShiftModifier, {400, 300});
    }

    void clickWithoutMovingSnapsAndMarksModified() {
        View().GridSnap = false;
        tElement &a = Add(std::make_unique<tProcessBlock>(45, 50, 32));
        // Snapping is off while the box is placed and on for the click, so the box starts off the
        // grid and the click has something to correct.
        View().GridSnap = true;
        QTest::mouseClick(Draw.get(), Qt::LeftButton, {}, CentreOf(a));
        QCOMPARE(RectOf(a), Snapped({45, 50, 165, 110}));
        // Makes sure that the grid really changes this rectangle. If it did not, the comparison
        // above would prove nothing.
        QVERIFY(RectOf(a) != (tWorldRect{45, 50, 165, 110}));
        QVERIFY(doc().Modified);
        QCOMPARE(doc().Selected, 0);
    }

    void dragMovesABoxByTheDistanceAtTheZoom() {
        View().GridSnap = false;
        View().Zoom = 2.0f;
        tElement &a = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        const QPoint from = CentreOf(a);
        QTest::mousePress(Draw.get(), Qt::LeftButton, {}, from);
        QVERIFY(Draw->Moving());
        QVERIFY(Draw->DragRect().Drawn);
        // At zoom 2 the box from x = 20 to 140 covers 40 to 280 on the screen, and the drag
        // rectangle is kept in screen pixels.
        QCOMPARE(Draw->DragRect().Left, 40);
        QTest::mouseMove(Draw.get(), from + QPoint(100, 40));
        QCOMPARE(Draw->DragRect().Left, 140);
        QCOMPARE(Draw->DragRect().Top, 80);
        QCOMPARE(Draw->DragRect().Right, 380);
        const QImage band = Grab();
        Save(band, "drag.png");
        // The band now spans x from 140 to 380 with its bottom at 160 + 40 = 200. The edge is
        // dotted, so only part of the 241 pixels can be dark.
        QVERIFY(InkCount(band, QRect(140, 200, 241, 1)) > 60); // the band's dotted bottom edge
        QTest::mouseRelease(Draw.get(), Qt::LeftButton, {}, from + QPoint(100, 40));
        // 100 by 40 screen pixels at zoom 2 are 50 by 20 world units, which takes (20, 20) to (70,
        // 40).
        QCOMPARE(RectOf(a), (tWorldRect{70, 40, 190, 100}));
        QVERIFY(!Draw->DragRect().Drawn);
        QVERIFY(S->Program.Refreshes > 0);
    }

    void areaIsDrawnAndMovedWithItsContents() {
        View().GridSnap = false;
        tElement &inside = Add(std::make_unique<tProcessBlock>(40, 40, 32));
        tElement &outside = Add(std::make_unique<tProcessBlock>(300, 40, 32));
        Join(inside, outside);
        // Drawn from bottom right to top left: the area is normalised.
        Drag({200, 150}, {20, 20});
        QVERIFY(Draw->AreaShown());
        QCOMPARE(Draw->Area().Left, 20);
        QCOMPARE(Draw->Area().Top, 20);
        QCOMPARE(Draw->Area().Right, 200);
        QCOMPARE(Draw->Area().Bottom, 150);
        QVERIFY(Draw->Area().Drawn);
        QVERIFY(!doc().Modified);
        const QImage band = Grab();
        Save(band, "area.png");
        QVERIFY(InkCount(band, QRect(20, 150, 181, 1)) > 40); // dotted bottom edge
        // An upper limit as well as a lower one, since a solid line would darken all 181 pixels.
        QVERIFY(InkCount(band, QRect(20, 150, 181, 1)) < 150);

        View().GridSnap = true;
        // Pressed exactly on the right edge: inside.
        Drag({200, 100}, {264, 132});
        // The pointer moves by (64, 32), which takes the box from (40, 40) to (104, 72) before
        // snapping. The area itself is not snapped: it goes from (20, 20) to exactly (84, 52).
        QCOMPARE(RectOf(inside), Snapped({104, 72, 224, 132}));
        // The connected box lies outside the area and stays where it was, so moving does not
        // follow connections.
        QCOMPARE(RectOf(outside), (tWorldRect{300, 40, 420, 100}));
        QVERIFY(Draw->AreaShown());
        QCOMPARE(Draw->Area().Left, 84);
        QCOMPARE(Draw->Area().Top, 52);
        QVERIFY(Draw->Area().Drawn);
        QVERIFY(doc().Modified);

        // A press outside ends the area; its release leaves an empty one at the
        // point.
        QTest::mousePress(Draw.get(), Qt::LeftButton, {}, {600, 380});
        QVERIFY(!Draw->AreaShown());
        QVERIFY(!Draw->Area().Drawn);
        QTest::mouseRelease(Draw.get(), Qt::LeftButton, {}, {600, 380});
        QVERIFY(Draw->AreaShown());
        QCOMPARE(Draw->Area().Left, 600);
        QCOMPARE(Draw->Area().Right, 600);
        // Row 182 is the old bottom edge, 150 + 32, over the old width. No ink there means the
        // band was erased.
        QCOMPARE(InkCount(Grab(), QRect(84, 182, 181, 1)), 0);
    }

    void areaMoveWhileScrolledMovesByTheDistanceDragged() {
        View().GridSnap = false;
        tElement &a = Add(std::make_unique<tProcessBlock>(300, 100, 32));
        Add(std::make_unique<tProcessBlock>(1500, 1200,
                                            32)); // makes the window scroll
        Grab();
        QVERIFY(Draw->HorzScrollBar->isVisible());
        // The scroll bars exist only after the painting above has found the drawing larger than
        // the window. The view takes over their new values at the next painting, so Grab follows
        // before ScrollX is read.
        Draw->HorzScrollBar->setValue(200);
        Draw->VertScrollBar->setValue(50);
        Grab();
        QCOMPARE(View().ScrollX, 200.0f);
        const QPoint c = CentreOf(a);
        // The world centre (360, 130) less the scroll of (200, 50).
        QCOMPARE(c, QPoint(160, 80));
        Drag(c + QPoint(-80, -50), c + QPoint(80, 50));
        QVERIFY(Draw->AreaShown());
        Drag(c, c + QPoint(40, 24));
        // At zoom 1 the box moves by just the (40, 24) dragged. A scroll offset counted twice or
        // left out would show here.
        QCOMPARE(RectOf(a), (tWorldRect{340, 124, 460, 184}));
    }

    void rightPressEndsTheArea() {
        Add(std::make_unique<tProcessBlock>(300, 100, 32));
        Drag({10, 10}, {100, 100});
        QVERIFY(Draw->AreaShown());
        QTest::mousePress(Draw.get(), Qt::RightButton, {}, {50, 50});
        QVERIFY(!Draw->AreaShown());
        QVERIFY(!Draw->Area().Drawn);
        Draw->PopupMenu1->hide();
        QTest::mouseRelease(Draw.get(), Qt::RightButton, {}, {50, 50});
    }

    void boxDroppedIntoCompoundDisappearsIntoIt() {
        View().GridSnap = false;
        tElement &box = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        tCompound &group = Add(std::make_unique<tCompound>(300, 200));
        auto text = std::make_unique<tLabel>(20, 200, "Note");
        tLabel &label = Add(std::move(text));
        Grab(); // measures the label
        const tWorldRect boxBefore = RectOf(box), labelBefore = RectOf(label);

        Drag(CentreOf(label), CentreOf(group));
        // A label cannot become a member. It goes back to its old place, with no owner set.
        QCOMPARE(RectOf(label), labelBefore);
        QVERIFY(label.Owner == nullptr);
        QVERIFY(group.Members.empty());

        Drag(CentreOf(box), CentreOf(group));
        QCOMPARE(box.Owner, &group);
        QCOMPARE(group.Members.size(), std::size_t(1));
        // The box keeps its own coordinates while it belongs to the compound.
        QCOMPARE(RectOf(box), boxBefore);
        QVERIFY(doc().Modified);
        // Neither hit nor drawn on its own any more.
        QCOMPARE(doc().ElementAt(80, 50), -1);
        const QImage shot = Grab();
        Save(shot, "compound.png");
        QCOMPARE(InkCount(shot, QRect(21, 21, 100, 50)), 0);
    }

    void zoomCommandsChangeTheView() {
        View().GridSnap = false;
        tElement &a = Add(std::make_unique<tProcessBlock>(100, 50, 32));
        Draw->ZoomIn(false, false);
        // Each step multiplies or divides the zoom by 1.5, giving 1, 1.5, 2.25 and back to 1.
        QCOMPARE(View().Zoom, 1.5f);
        Draw->ZoomIn(false, false);
        QCOMPARE(View().Zoom, 2.25f);
        Draw->ZoomOut(false, false);
        Draw->ZoomOut(false, false);
        QCOMPARE(View().Zoom, 1.0f);
        QVERIFY(!doc().Modified);

        Draw->ZoomIn(true, false);
        // With the first flag the positions grow by a tenth while the size and the zoom stay:
        // (100, 50) becomes (110, 55), still 120 by 60. This changes the model, so it is marked.
        QCOMPARE(RectOf(a), (tWorldRect{110, 55, 230, 115}));
        QCOMPARE(View().Zoom, 1.0f);
        QVERIFY(doc().Modified);
        Draw->ZoomOut(true, false);
        QCOMPARE(RectOf(a), (tWorldRect{100, 50, 220, 110}));

        Draw->ZoomIn(false, true);
        // With the second flag the box grows by a tenth about its centre: 120 by 60 becomes 132 by
        // 66, so the left edge goes from 100 to 94 and the top from 50 to 47.
        QCOMPARE(RectOf(a), (tWorldRect{94, 47, 226, 113}));
        QCOMPARE(View().Zoom, 1.0f);

        View().Zoom = 3.0f;
        Draw->SetZoomToOne();
        QCOMPARE(View().Zoom, 1.0f);
        for (int i = 0; i < 40; ++i)
            Draw->ZoomIn(false, false);
        // Forty steps of 1.5 give about 11 million, so the zoom is not held at a limit below that.
        QVERIFY(View().Zoom > 1e6f);
        QVERIFY(Sink->Entries.empty());
    }

    void zoomCentresOnThePressPoint() {
        View().GridSnap = false;
        // The far box makes the drawing large enough for the scroll bars to reach the values
        // expected below.
        Add(std::make_unique<tProcessBlock>(1000, 800, 32));
        QTest::mouseClick(Draw.get(), Qt::LeftButton, {}, {400, 300});
        QCOMPARE(Draw->PressWorldX(), 400);
        Draw->ZoomIn(false, false);
        const QSize client = Draw->ClientSize();
        // The pressed point (400, 300) is at (600, 450) after zooming by 1.5. Taking off half the
        // window puts it in the middle.
        QCOMPARE(Draw->HorzScrollBar->value(), 600 - client.width() / 2);
        QCOMPARE(Draw->VertScrollBar->value(), 450 - client.height() / 2);
        Grab();
        QCOMPARE(View().ScrollX, float(600 - client.width() / 2));
    }

    void zoomAndFitEndTheAreaAndRefuseAnEmptyModel() {
        Draw->ZoomIn(false, false);
        Draw->ZoomOut(true, false);
        Draw->FitToWindow();
        // Each of the three commands reports the empty model once.
        QCOMPARE(Sink->Texts(), std::vector<std::string>(3, "No model has been defined"));
        QCOMPARE(Sink->Entries[0].Caption, std::string("Error"));
        QCOMPARE(View().Zoom, 1.0f);

        Add(std::make_unique<tProcessBlock>(300, 100, 32));
        Drag({10, 10}, {100, 100});
        QVERIFY(Draw->AreaShown());
        Draw->ZoomIn(false, false);
        QVERIFY(!Draw->AreaShown());
        QVERIFY(!Draw->Area().Drawn);
    }

    void fitToWindowPutsTheDrawingInTheCornerAndFitsIt() {
        View().GridSnap = false;
        tElement &a = Add(std::make_unique<tProcessBlock>(400, 300, 32));
        tElement &b = Add(std::make_unique<tProcessBlock>(1400, 900, 32));
        Draw->FitToWindow();
        // Grid 32: the top left corner lands on (17, 17).
        QCOMPARE(RectOf(a), (tWorldRect{17, 17, 137, 77}));
        // Both boxes shift by (-383, -283), so the distance between them is kept.
        QCOMPARE(RectOf(b), (tWorldRect{1017, 617, 1137, 677}));
        QVERIFY(!doc().Modified);
        const QSize client = Draw->ClientSize();
        // The client area is the whole window, so no room is taken off for scroll bars.
        QCOMPARE(client, Draw->size());
        const long double sx = RoundReal48((client.width() - 1) / (1137.0L + 17));
        const long double sy = RoundReal48((client.height() - 1) / (677.0L + 17));
        // The margin of 17 is counted on the far side too. For a window of 640 x 400 the ratios
        // are 639 / 1154 = 0.554 and 399 / 694 = 0.575, and the smaller one makes both directions
        // fit. The expected value is rounded through RoundReal48 as well, because the comparison
        // is exact.
        QCOMPARE(View().Zoom, static_cast<float>(std::min(sx, sy)));
        Grab();
        QVERIFY(!Draw->HorzScrollBar->isVisible());
        QVERIFY(!Draw->VertScrollBar->isVisible());
        Save(Grab(), "fit.png");
    }

    void fitBoxesToText() {
        View().GridSnap = false;
        doc().GraphFont.Size = 14;
        tElement &narrow = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        narrow.Name = "A rather long name";
        tElement &wide = Add(std::make_unique<tProcessBlock>(20, 200, 32));
        wide.Name = "Cut";
        wide.Right = 400;
        Draw->FitBoxesToText(false);
        QCOMPARE(Sink->Texts(), std::vector<std::string>{"Pictures must be hidden"});
        QCOMPARE(Sink->Entries[0].Caption, std::string("Warning"));
        // Still 20 + 120, so the refused command has changed nothing.
        QCOMPARE(narrow.Right, 140);

        Draw->SetHidePictures(true);
        View().Zoom = 2.0f;
        Draw->FitBoxesToText(false);
        // The fit works in world units and must leave the user's zoom as it found it.
        QCOMPARE(View().Zoom, 2.0f);
        QVERIFY(narrow.TextWidth > 110);
        // The text width plus 10 units becomes the new box width.
        QCOMPARE(narrow.Right, narrow.Left + narrow.TextWidth + 10);
        // With false, boxes are only widened. With true, as below, a box that is too wide is
        // narrowed to its text as well.
        QCOMPARE(wide.Right, 400);
        QVERIFY(doc().Modified);
        Draw->FitBoxesToText(true);
        QCOMPARE(wide.Right, wide.Left + wide.TextWidth + 10);
        QVERIFY(wide.Right < 200);
    }

    void popupEnablesByTheElementUnderThePointer() {
        View().GridSnap = false;
        tProcessBlock &process = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        tStartBlock &start = Add(std::make_unique<tStartBlock>(20, 200, 32));
        tAssembleBlock &assemble = Add(std::make_unique<tAssembleBlock>(220, 200, 32));
        tSyncBlock &sync = Add(std::make_unique<tSyncBlock>(420, 200, 32));
        tCompound &group = Add(std::make_unique<tCompound>(420, 20));
        auto text = std::make_unique<tLabel>(220, 20, "Note");
        tLabel &label = Add(std::move(text));
        Join(process, sync);
        Grab();

        auto enabled = [&](QPoint at) {
            QTest::mousePress(Draw.get(), Qt::RightButton, {}, at);
            QStringList on;
            // The list is walked in this fixed order, so the expected lists have to follow it.
            for (QAction *a :
                 {Draw->HelpOnComponent1, Draw->CloneNode, Draw->MakeDefault, Draw->EditNode,
                  Draw->EditLabel, Draw->SetWeight, Draw->DeleteItem,
                  Draw->RemoveComponent1->menuAction(), Draw->ShowStats, Draw->ShowResource})
                if (a->isEnabled())
                    on << a->objectName();
            // The commands of the New menu are reported only when disabled, so the lists below
            // also state that they are available everywhere.
            for (QAction *a : Draw->New1->actions())
                if (!a->isSeparator() && !a->isEnabled())
                    on << "disabled " + a->objectName();
            Draw->PopupMenu1->hide();
            QTest::mouseRelease(Draw.get(), Qt::RightButton, {}, at);
            return on;
        };
        QCOMPARE(enabled({600, 380}), QStringList());
        QCOMPARE(enabled(CentreOf(process)),
                 QStringList(
                     {"HelpOnComponent1", "CloneNode", "MakeDefault", "EditNode", "DeleteItem"}));
        // Statistics need completed work and the resource window needs a listed resource, so both
        // entries appear in the next list.
        process.Node().Completed = 3;
        process.Node().Needs.Add("Crane", 1, false);
        QCOMPARE(enabled(CentreOf(process)),
                 QStringList({"HelpOnComponent1", "CloneNode", "MakeDefault", "EditNode",
                              "DeleteItem", "ShowStats", "ShowResource"}));
        // For a start block completed work is not enough. The statistics are offered only once
        // TimeToExit has counted something.
        start.Node().Completed = 3;
        QCOMPARE(enabled(CentreOf(start)),
                 QStringList({"HelpOnComponent1", "MakeDefault", "EditNode", "DeleteItem"}));
        start.Node().TimeToExit.Count = 2;
        QVERIFY(enabled(CentreOf(start)).contains("ShowStats"));
        // An assemble block offers the entry without any results, while a sync block does not
        // offer it even after completed work.
        QVERIFY(enabled(CentreOf(assemble)).contains("ShowStats"));
        sync.Node().Completed = 9;
        QVERIFY(!enabled(CentreOf(sync)).contains("ShowStats"));
        QCOMPARE(enabled(CentreOf(label)),
                 QStringList({"HelpOnComponent1", "EditLabel", "DeleteItem"}));
        QCOMPARE(enabled(CentreOf(group)),
                 QStringList({"HelpOnComponent1", "EditNode", "DeleteItem"}));
        // The line runs from (80, 50) to (480, 230). At x = 280, halfway, it is at y = 140, clear
        // of the boxes.
        QCOMPARE(enabled(QPoint(280, 140)),
                 QStringList({"HelpOnComponent1", "SetWeight", "DeleteItem"}));
    }

    void removeComponentListsMembersInColumnsOfSixteen() {
        View().GridSnap = false;
        tCompound &group = Add(std::make_unique<tCompound>(300, 200));
        std::vector<tElement *> members;
        for (int i = 0; i < 20; ++i) {
            tElement &b = Add(std::make_unique<tProcessBlock>(20, 20, 32));
            b.Name = "Member " + std::to_string(i);
            group.AddMember(&b);
            members.push_back(&b);
        }
        QTest::mousePress(Draw.get(), Qt::RightButton, {}, CentreOf(group));
        QVERIFY(Draw->RemoveComponent1->isEnabled());
        auto *columns = Draw->RemoveComponent1->findChild<QWidget *>("RemoveComponentColumns");
        QVERIFY(columns);
        auto buttons = [&](const char *name) {
            auto *column = columns->findChild<QWidget *>(name);
            return column ? column->findChildren<QToolButton *>().size() : -1;
        };
        // Twenty members fill one column of 16 and leave 4 for the second. The lambda gives -1 for
        // a column that does not exist.
        QCOMPARE(buttons("Column0"), 16);
        QCOMPARE(buttons("Column1"), 4);
        QCOMPARE(buttons("Column2"), -1);
        auto *firstButton =
            columns->findChild<QWidget *>("Column0")->findChildren<QToolButton *>()[0];
        QCOMPARE(firstButton->text(),
                 QString("Member 19")); // member order: the last added first
        auto *fifth = columns->findChild<QWidget *>("Column1")->findChildren<QToolButton *>()[0];
        // The second column starts with the 17th entry. Counting down from Member 19, that is 19 -
        // 16 = 3.
        QCOMPARE(fifth->text(), QString("Member 3"));
        // Triggering the button's action takes that one member out. The compound keeps the other
        // 19.
        fifth->defaultAction()->trigger();
        QVERIFY(members[3]->Owner == nullptr);
        QCOMPARE(group.Members.size(), std::size_t(19));
        QVERIFY(doc().Modified);
        QTest::mouseRelease(Draw.get(), Qt::RightButton, {}, CentreOf(group));

        // Anything else: the submenu is empty and disabled.
        QTest::mousePress(Draw.get(), Qt::RightButton, {}, {600, 20});
        QVERIFY(!Draw->RemoveComponent1->isEnabled());
        QVERIFY(Draw->RemoveComponent1->actions().isEmpty());
        Draw->PopupMenu1->hide();
        QTest::mouseRelease(Draw.get(), Qt::RightButton, {}, {600, 20});
    }

    void deleteTakesTheConnectionsAlong() {
        View().GridSnap = false;
        tElement &a = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        tElement &b = Add(std::make_unique<tProcessBlock>(220, 20, 32));
        tElement &c = Add(std::make_unique<tStopBlock>(420, 20, 32));
        Join(a, b);
        Join(b, c);
        Popup(CentreOf(b), Draw->DeleteItem);
        // Three boxes and two connections make five elements. Both connections touch the deleted
        // box, so only the outer two boxes remain.
        QCOMPARE(doc().Count(), 2);
        QCOMPARE(doc().IndexOf(&a) >= 0, true);
        QCOMPARE(doc().IndexOf(&c) >= 0, true);
        QCOMPARE(doc().Selected, -1);
        QVERIFY(doc().Modified);
        // The list of nodes for the run is rebuilt too, so it holds no pointer to the deleted
        // block.
        QCOMPARE(doc().RunNodes.size(), std::size_t(2));
    }

    void cloneFollowsTheOriginalAndDeleteUnlinksIt() {
        View().GridSnap = false;
        tProcessBlock &original = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        Popup(CentreOf(original), Draw->CloneNode);
        QCOMPARE(doc().Count(), 2);
        QVERIFY(doc().Modified);
        tBlock &clone = *doc().At(0)->AsBlock();
        QVERIFY(&clone != &original);
        // The link goes both ways, so deleting either block has to clear it in the other. The last
        // checks of this test see to that.
        QCOMPARE(original.Node().CloneLink, &clone);
        QCOMPARE(clone.Node().CloneLink, static_cast<tBlock *>(&original));
        Popup(CentreOf(clone), Draw->DeleteItem);
        QCOMPARE(doc().Count(), 1);
        QVERIFY(original.Node().CloneLink == nullptr);
        QVERIFY(original.Describe().rfind("Cloned", 0) != 0);
    }

    void compoundLandsBeforeTheFirstConnectionOrTheLastElement() {
        Popup({300, 200}, Draw->NewCompound);
        QCOMPARE(doc().Count(), 1);
        QCOMPARE(doc().At(0)->Name, std::string("Compound"));
        tElement &a = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        Popup({300, 300}, Draw->NewCompound);
        // The document was the box followed by the first compound. The new one goes in front of
        // that last element, so the compounds are at 1 and 2.
        QCOMPARE(int(doc().At(1)->Kind),
                 int(kindCompound)); // in front of the last element
        QCOMPARE(doc().At(2)->Kind, doc().At(1)->Kind);
        QCOMPARE(doc().At(0), &a);
        tElement &b = Add(std::make_unique<tProcessBlock>(220, 20, 32));
        Join(a, b);
        Popup({500, 300}, Draw->NewCompound);
        QCOMPARE(doc().Count(), 6);
        // With four boxes and one connection the new compound takes index 4 and pushes the
        // connection to 5. Boxes thus stay ahead of connections.
        QCOMPARE(int(doc().At(4)->Kind), int(kindCompound));
        QCOMPARE(int(doc().At(5)->Kind), int(kindConnector));
    }

    void labelsAreAskedForAndMeasured() {
        View().GridSnap = false;
        std::vector<std::string> asked;
        std::string answer = "Paint shop";
        // The hook records caption, prompt and default text, and gives back whatever answer holds
        // at that moment. The test changes answer between the commands.
        Draw->InputBox = [&](const std::string &caption, const std::string &prompt,
                             const std::string &defaultText) {
            asked.push_back(caption + "|" + prompt + "|" + defaultText);
            return answer;
        };
        Popup({100, 100}, Draw->NewLabel);
        QCOMPARE(doc().Count(), 1);
        auto *label = dynamic_cast<tLabel *>(doc().At(0));
        QVERIFY(label);
        QCOMPARE(label->Text, answer);
        QCOMPARE(label->Left, 100);
        QVERIFY(label->Right - label->Left > 30);
        QVERIFY(label->Bottom - label->Top > 8);
        QCOMPARE(label->Font, doc().GraphFont);
        const int width = label->Right - label->Left;

        answer = "Paint shop and drying room";
        // The label starts at (100, 100), so this point lies within it.
        Popup({110, 105}, Draw->EditLabel);
        QCOMPARE(label->Text, answer);
        QVERIFY(label->Right - label->Left > width);
        // An empty answer counts as giving up: the edited label keeps its text, and no new label
        // is made.
        answer.clear();
        Popup({110, 105}, Draw->EditLabel);
        QCOMPARE(label->Text, std::string("Paint shop and drying room"));
        Popup({400, 300}, Draw->NewLabel);
        QCOMPARE(doc().Count(), 1);
        QCOMPARE(asked,
                 (std::vector<std::string>{"New Item||", "Edit Item||Paint shop",
                                           "Edit Item||Paint shop and drying room", "New Item||"}));
    }

    void windowsOfOtherPartsOpenForTheSelectedBlock() {
        View().GridSnap = false;
        std::vector<std::string> opened;
        // The three hooks stand in for windows outside the editor and record which one was asked
        // for and for which element.
        Draw->ShowStatistics = [&](tElement &e) { opened.push_back("statistics " + e.Name); };
        Draw->ShowPartsOnHand = [&](tElement &e) { opened.push_back("parts " + e.Name); };
        Draw->ShowResourceUse = [&](tElement &e) { opened.push_back("resources " + e.Name); };
        tProcessBlock &process = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        process.Node().Completed = 1;
        process.Node().Needs.Add("Crane", 1, false);
        tAssembleBlock &assemble = Add(std::make_unique<tAssembleBlock>(220, 20, 32));
        Popup(CentreOf(process), Draw->ShowStats);
        Popup(CentreOf(process), Draw->ShowResource);
        // The same command leads to the parts window when the block is an assemble block.
        Popup(CentreOf(assemble), Draw->ShowStats);
        QCOMPARE(opened, (std::vector<std::string>{"statistics Process", "resources Process",
                                                   "parts Assemble"}));
    }

    void editConnectionOpensForTheConnectionUnderThePointer() {
        View().GridSnap = false;
        tElement &a = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        tElement &b = Add(std::make_unique<tStopBlock>(320, 20, 32));
        tConnector &c = Join(a, b);
        // Painting sets the ends of the connection, which the click below needs in order to hit
        // its line.
        Grab();
        QCOMPARE(ClosingModals([&] {
                     // The boxes end at x = 140 and begin at 320, both centred on y = 50, so (230,
                     // 50) is in the middle of the visible line.
                     Popup({230, 50}, Draw->SetWeight);
                 }),
                 QStringList({"ConnectionWeight Connection"}));
        QCOMPARE(doc().Count(), 3);
        // Closing the dialog without confirming leaves the weight as it was.
        QCOMPARE(c.Weight, 1);
        QVERIFY(Sink->Entries.empty());
    }

    void newConnectionOnlyExplains() {
        Popup({100, 100}, Draw->NewConnector);
        // The command leaves the document empty and puts one message into the sink.
        QCOMPARE(doc().Count(), 0);
        QCOMPARE(Sink->Entries.size(), std::size_t(1));
        QCOMPARE(Sink->Entries[0].Text,
                 std::string("No need to use the menu. Just hold down a shift key "
                             "while dragging "
                             "between boxes in the direction of work flow."));
        QCOMPARE(Sink->Entries[0].Caption, std::string("New Connection"));
        QCOMPARE(Sink->Entries[0].Icon, tIcon::Information);
    }

    void helpOnComponentOpensTheKindsTopic() {
        View().GridSnap = false;
        std::vector<int> topics;
        Draw->ShowHelpContext = [&](int context) { topics.push_back(context); };
        tElement &process = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        // A plain element has no topic of its own. The command is enabled for it, but only the
        // process adds an entry to topics.
        tElement &image = Add(std::make_unique<tElement>(220, 20, 340, 80, "Picture"));
        Popup(CentreOf(process), Draw->HelpOnComponent1);
        Popup(CentreOf(image), Draw->HelpOnComponent1);
        QCOMPARE(topics, std::vector<int>{802});
    }

    void hoverShowsTheElementDescription() {
        View().GridSnap = false;
        tElement &process = Add(std::make_unique<tProcessBlock>(20, 20, 32));
        process.Name = "Weld";
        QTest::mouseMove(Draw.get(), CentreOf(process));
        QCOMPARE(Draw->cursor().shape(), Qt::CrossCursor);
        QTest::mouseMove(Draw.get(), {500, 300});
        QCOMPARE(Draw->cursor().shape(), Qt::ArrowCursor);
        // Two moves give two hints: the element's description over the box, and the window's own
        // hint over empty ground.
        QCOMPARE(S->Program.Hints,
                 (std::vector<std::string>{"Process: 'Weld'", tDraw::WindowHint}));
    }

    void flashShowsTheMovesForAMomentThenErasesThem() {
        tRectList moves;
        moves.AddUnique(50, 100, 400, 100);
        Grab();
        QImage during;
        // FlashMoves returns only after the lines are gone again. The picture has to be taken by a
        // timer that fires while it waits.
        QTimer::singleShot(100, [&] { during = Draw->grab().toImage(); });
        Draw->FlashMoves(moves);
        // The flash empties the list, so the same moves are not shown a second time.
        QCOMPARE(moves.Count(), 0);
        QVERIFY(!during.isNull());
        QCOMPARE(during.pixel(200, 100), qRgb(0, 0, 0));
        QCOMPARE(during.pixel(200, 101), qRgb(0, 0, 0));
        // Rows 100 and 101 are dark and row 103 is white, which bounds the thickness of the line.
        QCOMPARE(during.pixel(200, 103), qRgb(255, 255, 255));
        const QImage after = Grab();
        QCOMPARE(after.pixel(200, 100), qRgb(255, 255, 255));
    }

    void connectionsStayOnTheScreenWhileTheRunRepaintsBlocks() {
        View().GridSnap = false;
        tElement &a = Add(std::make_unique<tStartBlock>(20, 20, 32));
        tElement &b = Add(std::make_unique<tStopBlock>(320, 20, 32));
        Join(a, b);
        Grab();
        // Sets the running state directly, with no simulation behind it, so the painting used
        // during a run can be tested alone.
        tRunControlTestAccess::SetRunning(S->Run(), true);
        a.Name = "Renamed";
        // Asks for a repaint of the blocks. The connection between them must survive it, and (230,
        // 50) lies on its line in the gap from 140 to 320.
        Draw->InvalidateBlocks();
        Draw->update();
        QImage during = Grab();
        Save(during, "running.png");
        QCOMPARE(during.pixel(230, 50), qRgb(255, 0, 0)); // the connection is still there
        // The flag is cleared before the last picture, which checks ordinary painting, and before
        // cleanup takes the session down.
        tRunControlTestAccess::SetRunning(S->Run(), false);
        Draw->update();
        QCOMPARE(Grab().pixel(230, 50), qRgb(255, 0, 0));
    }
};

QTEST_MAIN(GraphWindowTest)
#include "graph_window_test.moc"
