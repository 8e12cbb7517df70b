// The Time Line window driven through its viewport: the three click actions, the click that is
// skipped after a pause or an activation, the caption, the period marks and the progress bar.
#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include "app/gui_run.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/time_units.h"
#include "support/run_control_access.h"
#include "support/test_session.h"
#include "views/timeline_window.h"

using namespace fv;

namespace {

// A document with its run control and session, built anew for each test. Members are constructed
// in the order written, which matters: Env and S take references to the ones above them, and Run
// refers into S. Destruction goes the other way, so the session goes before the document it works
// on.
struct tFixture {
    tScreen Doc;
    tRecordingSink Sink;
    tGuiRun Env{Doc, Sink};
    fv::test::tTestSession S{Doc, Sink, Env};
    tRunControl &Run = S.Run();

    // The new element goes to the front of the document, so three calls leave the list in reverse
    // order of the calls; x is what decides the row in the window. The reference is taken before
    // the move, since b is null afterwards, and the document owns the element from then on.
    template<class T> T &Add(int x, const char *name) {
        auto b = std::make_unique<T>(x, 100, Doc.BlocksPerCycle);
        b->Name = name;
        T &ref = *b;
        Doc.Insert(0, std::move(b));
        return ref;
    }
    // Joins two elements that must already be in the document; the connector goes to the end of
    // the list, while Add puts its elements at the front.
    tConnector &Connect(tElement &a, tElement &b) {
        auto c = std::make_unique<tConnector>(&a, &b);
        tConnector &ref = *c;
        Doc.Append(std::move(c));
        return ref;
    }
};

// Building the QColor from the pixel's value drops its alpha, so the result compares equal to an
// opaque colour such as QColor(Qt::black).
QColor Pixel(const QImage &image, int x, int y) {
    return QColor(image.pixel(x, y));
}

} // namespace

// Each test gets a fresh model of three blocks and a shown window, clicks at points worked out
// from the window's own geometry, and then reads the schedules back from the document. Tests that
// change the cycle length must also replace the schedules, then call Layout or Rebuild before they
// ask for a position.
class TimelineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tFixture> F;
    // Built on the signals inside F, so it must be destroyed before F; declaring it after F gives
    // that order even without cleanup.
    std::unique_ptr<TScript> W;
    // Rows in block-list order (left to right): B, C, A.
    tProcessBlock *A = nullptr;
    // These pointers only borrow: F->Doc owns the blocks, so they are valid from init until
    // cleanup drops the fixture.
    tProcessBlock *B = nullptr;
    tProcessBlock *C = nullptr;

    // A failing QVERIFY in here returns from this helper only, so the calling test goes on.
    void Show(int width = 900, int height = 400) {
        W = std::make_unique<TScript>(F->S.Signals);
        W->resize(width, height);
        W->show();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        // Laid out once more after the window is exposed, so that the rectangles the tests ask for
        // fit its real size.
        W->Layout();
    }
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(W->viewport(), button, {}, at);
    }
    QPoint Cell(int row, int column) const { return W->CellRect(row, column).center(); }
    // Two pixels from the left edge is inside the name column, and the height is taken from the
    // row's first cell.
    QPoint Name(int row) const { return QPoint(2, Cell(row, 0).y()); }
    // The fixed height of 20 has to stay less than TScript::TopMargin, where the grid begins, or
    // the click would land in a row.
    QPoint Above(int column) const { return QPoint(Cell(0, column).x(), 20); }
    // One character for each block of the cycle: '*' is on, '-' is off.
    static std::string Marks(const tBlock *b) { return b->Node().Schedule.Marks; }

private slots:
    void init() {
        F = std::make_unique<tFixture>();
        // Set before the blocks are added, because Add hands this count to their constructors and
        // the schedules get their length from it.
        F->Doc.BlocksPerCycle = 8;
        A = &F->Add<tProcessBlock>(640, "Alpha");
        B = &F->Add<tProcessBlock>(0, "Bravo");
        C = &F->Add<tProcessBlock>(320, "Charlie");
        Show();
        // The other tests count on this order. Alpha was added first but has the largest x, so it
        // is the last row.
        QCOMPARE(W->Rows().size(), std::size_t(3));
        QCOMPARE(W->Rows()[0], static_cast<tBlock *>(B));
        QCOMPARE(W->Rows()[2], static_cast<tBlock *>(A));
    }
    void cleanup() {
        W.reset();
        F.reset();
    }

    void measuresColumnsRowsAndNamesFromTheFont() {
        const QFontMetrics fm(FontOfRecord(F->Doc.TimeLineFont));
        // Narrower than the cycle needs: a column is as wide as "o".
        W->resize(120, 300);
        W->Layout();
        QCOMPARE(W->ColumnWidth(), fm.horizontalAdvance('o'));
        QCOMPARE(W->RowHeight(), fm.height());
        // "Charlie" is the longest name: 7 + 1 widths of "M".
        QCOMPARE(W->NameColumnWidth(), fm.horizontalAdvance('M') * 8);
        QCOMPARE(W->GridRect().top(), TScript::TopMargin);
        // right() is thus the line that closes the last column, at left + 8 columns, and not the
        // last pixel inside it.
        QCOMPARE(W->GridRect().right() - W->GridRect().left(), 8 * W->ColumnWidth());
    }

    void columnsShareTheWidthOfAWideWindowUpToThreeTimesTheirWidth_data() {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("width");
        // The Time Line window of the first-start layout at 1024 x 720 is about 410 wide.
        QTest::newRow("32 blocks at the first start") << 32 << 410;
        QTest::newRow("8 blocks, wide window") << 8 << 900;
    }
    void columnsShareTheWidthOfAWideWindowUpToThreeTimesTheirWidth() {
        QFETCH(int, blocks);
        QFETCH(int, width);
        F->Doc.BlocksPerCycle = static_cast<std::int16_t>(blocks);
        // The schedules still have the 8 marks they were built with, so each row gets one of the
        // new length.
        for (tBlock *b : W->Rows())
            b->Node().Schedule = Schedule(blocks);
        W->resize(width, 300);
        W->Layout();
        const QFontMetrics fm(FontOfRecord(F->Doc.TimeLineFont));
        const int least = fm.horizontalAdvance('o');
        const int room = W->viewport()->width() - W->NameColumnWidth() - TScript::DrawingMargin;
        // The room is shared evenly and rounded down, within one to three widths of "o". With an
        // "o" of 7 pixels, a room of 300 for 32 blocks gives 9, while 700 for 8 blocks would give
        // 87 and is held at 21.
        QCOMPARE(W->ColumnWidth(), std::clamp(room / blocks, least, 3 * least));
        QVERIFY(W->ColumnWidth() >= 8);
        // The whole cycle fits: no scrolling is needed to reach its last column.
        QVERIFY(W->DrawingSize().width() <= W->viewport()->width());
        // A click in a widened cell still toggles that cell.
        const QPoint last = W->CellRect(1, blocks - 1).center();
        // Schedules start with all blocks on, so the cell found off below can only come from the
        // click.
        QVERIFY(A->Node().Schedule.IsOn(blocks - 1) && C->Node().Schedule.IsOn(blocks - 1));
        Click(last);
        QVERIFY(!W->Rows()[1]->Node().Schedule.IsOn(blocks - 1));
    }

    void cellClickTogglesThatBlockOnly() {
        Click(Cell(1, 3));
        QCOMPARE(Marks(C), std::string("***-****"));
        QCOMPARE(Marks(A), std::string("********"));
        QCOMPARE(Marks(B), std::string("********"));
        QVERIFY(F->Doc.Modified);
        Click(Cell(1, 3), Qt::RightButton); // any button toggles
        QCOMPARE(Marks(C), std::string("********"));
    }

    void clickRightOfTheRowChangesNothing() {
        // Level with row 0 but three columns past its end, so only the x is outside the grid.
        Click(QPoint(W->GridRect().right() + 3 * W->ColumnWidth(), Cell(0, 0).y()));
        QCOMPARE(Marks(B), std::string("********"));
        QVERIFY(!F->Doc.Modified);
        // Under column 2 but half a row below the last row, so only the y is outside.
        Click(QPoint(Cell(0, 2).x(), W->GridRect().bottom() + W->RowHeight() / 2));
        QCOMPARE(Marks(A), std::string("********"));
        QVERIFY(!F->Doc.Modified);
    }

    // The row is set as a whole, not inverted cell by cell. The first block of "*-*-*-*-" is on,
    // so its new state is off and all eight go off; the second click finds it off and turns all
    // eight on.
    void nameClickGivesTheRowTheNewStateOfItsFirstBlock() {
        A->Node().Schedule.Marks = "*-*-*-*-";
        Click(Name(2));
        QCOMPARE(Marks(A), std::string("--------"));
        Click(Name(2));
        QCOMPARE(Marks(A), std::string("********"));
        QCOMPARE(Marks(B), std::string("********"));
        QVERIFY(F->Doc.Modified);
    }

    // Row 0 decides for the column. Bravo's block 3 is on, so the first click turns it off in all
    // rows, Charlie's lone mark included; the second click turns it on everywhere, which restores
    // Charlie.
    void clickAboveSetsTheColumnInEveryRowFromTheFirstRow() {
        C->Node().Schedule.Marks = "---*----";
        Click(Above(3));
        QCOMPARE(Marks(B), std::string("***-****"));
        QCOMPARE(Marks(C), std::string("--------"));
        QCOMPARE(Marks(A), std::string("***-****"));
        Click(Above(3));
        QCOMPARE(Marks(C), std::string("---*----"));
    }

    void clickAboveBeyondTheFirstRowOrLeftOfItDoesNothing() {
        Click(QPoint(W->GridRect().right() + 2 * W->ColumnWidth(), 20));
        // Over the name column and above the grid, where there is neither a row nor a column to
        // set.
        Click(QPoint(2, 20));
        QCOMPARE(Marks(B), std::string("********"));
        QVERIFY(!F->Doc.Modified);
    }

    void skipNextClickSwallowsOneReleaseAndIsCleared() {
        // The flag lives in the run control, and the window clears it when it swallows a click.
        // That is why the second click on the same cell does toggle.
        F->Run.IgnoreNextClick();
        Click(Cell(0, 0));
        QCOMPARE(Marks(B), std::string("********"));
        QVERIFY(!F->Run.ClickIgnored());
        Click(Cell(0, 0));
        QCOMPARE(Marks(B), std::string("-*******"));
    }

    void activationSkipsTheClickThatActivated() {
        W->Activated();
        QVERIFY(F->Run.ClickIgnored());
        Click(Cell(2, 1));
        QCOMPARE(Marks(A), std::string("********"));
        Click(Cell(2, 1));
        QCOMPARE(Marks(A), std::string("*-******"));
    }

    void captionShowsTheClockWhileARunExists() {
        W->UpdateCaption();
        QCOMPARE(W->windowTitle(), QString("Time Line"));
        F->Run.Ctx.Clock = 2400.25L;
        tRunControlTestAccess::SetRunExists(F->Run, true);
        W->UpdateCaption();
        QCOMPARE(W->windowTitle(), QString("Clock:2400.25"));
        // Either state is enough for the clock to show: here no run exists but one is marked as
        // running, and RunRefresh has to update the caption by itself.
        tRunControlTestAccess::SetRunExists(F->Run, false);
        tRunControlTestAccess::SetRunning(F->Run, true);
        F->Run.Ctx.Clock = 7.0L;
        W->RunRefresh();
        QCOMPARE(W->windowTitle(), QString("Clock:7.00"));
        tRunControlTestAccess::SetRunning(F->Run, false);
    }

    // A mark stands for one of the next larger unit. Blocks of 15 minutes give 60 / 15 = 4
    // columns, and blocks of 6 hours 24 / 6 = 4. With 60 minutes each column would have its line,
    // and 11 blocks of 5 minutes make only 55 minutes, so both go without.
    void periodMarks_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("blockLength");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("spacingInColumns"); // 0: no marks
        QTest::newRow("15 minutes: one line an hour") << 2 << 15 << 96 << 4;
        QTest::newRow("60 minutes: spacing equals the column") << 2 << 60 << 24 << 0;
        QTest::newRow("6 hours: one line a day") << 3 << 6 << 12 << 4;
        QTest::newRow("cycle shorter than an hour") << 2 << 5 << 11 << 0;
    }
    void periodMarks() {
        QFETCH(int, unit);
        QFETCH(int, blockLength);
        QFETCH(int, blocks);
        QFETCH(int, spacingInColumns);
        F->Doc.TimeUnit = static_cast<std::uint8_t>(unit);
        F->Doc.BlockLength = static_cast<std::int16_t>(blockLength);
        F->Doc.BlocksPerCycle = static_cast<std::int16_t>(blocks);
        for (tBlock *b : W->Rows())
            b->Node().Schedule = Schedule(blocks);
        W->resize(1400, 400);
        W->Rebuild();
        const QImage image = W->viewport()->grab().toImage();
        W->Layout();
        const int left = W->GridRect().left();
        const int col = W->ColumnWidth();
        const int y = W->GridRect().top() - 3; // between the progress bar and the grid
        // A line counts when it is at x or one pixel to its left.
        auto lineAt = [&](int x) {
            return Pixel(image, x, y) == QColor(Qt::black) ||
                   Pixel(image, x - 1, y) == QColor(Qt::black);
        };
        if (spacingInColumns == 0) {
            for (int x = left - 2; x < W->GridRect().right() + 2; ++x)
                QVERIFY2(Pixel(image, x, y) != QColor(Qt::black), qPrintable(QString::number(x)));
            return;
        }
        // The factor is made a long double before the division, so a block length that does not
        // divide it evenly keeps its fraction until the final rounding.
        const long long spacing =
            RoundHalfEven(static_cast<long double>(TimeUnitFactor(unit)) / blockLength * col);
        QCOMPARE(spacing, static_cast<long long>(spacingInColumns * col));
        // Both edges of the grid are included: 96 columns with a line every 4 have k from 0 to 24.
        for (int k = 0; left + k * spacing <= W->GridRect().right(); ++k)
            QVERIFY(lineAt(left + static_cast<int>(k * spacing)));
        // The middle of the second column lies between two marks, which shows that the lines found
        // above are not simply everywhere.
        QVERIFY(!lineAt(left + col + col / 2));
    }

    // The value is divided by the number of units in the next one: 480 / 60 = 8 hours, 100 / 1000
    // = 0.1 seconds, 104 / 52 = 2 years.
    void legendTellsTheCycleInTheNextUnit() {
        QCOMPARE(InNextUnit(480.0L, 2), std::string("8.00 Hours"));
        QCOMPARE(InNextUnit(100.0L, 0), std::string("0.10 Seconds"));
        QCOMPARE(InNextUnit(104.0L, 5), std::string("2.00 Years"));
    }

    // The bar shows the clock's place within the current cycle. A cycle is 8 * 15 = 120 long and
    // the clock is at 195, so 75 remain, which is 75 / 15 = 5 columns.
    void progressBarFillsUpToTheClockInTheCycle() {
        F->Doc.BlockLength = 15;
        tRunControlTestAccess::SetRunExists(F->Run, true);
        F->Run.Ctx.Clock = 15.0L * 8 + 15.0L * 5; // one whole cycle and five blocks
        W->Rebuild();
        const QImage image = W->viewport()->grab().toImage();
        const QRect bar = W->ProgressRect();
        const int col = W->ColumnWidth();
        const QColor fill = QColor(255, 255, 0);  // Gauges foreground
        const QColor outline = QColor(0, 0, 255); // Gauges background
        // Half way down the bar, clear of the outline at its top and bottom.
        const int y = bar.top() + bar.height() / 2;
        QCOMPARE(Pixel(image, bar.left() + 2, y), fill);
        QCOMPARE(Pixel(image, bar.left() + 5 * col - 1, y), fill);
        QVERIFY(Pixel(image, bar.left() + 5 * col + 1, y) != fill);
        // The outline goes on past the filled part, here at column 6.
        QCOMPARE(Pixel(image, bar.left() + 6 * col, bar.top()), outline);
    }

    void progressBarScrollsItselfIntoViewWhileRunning() {
        F->Doc.BlocksPerCycle = 96;
        for (tBlock *b : W->Rows())
            b->Node().Schedule = Schedule(96);
        W->resize(260, 300);
        W->Rebuild();
        QCoreApplication::processEvents();
        QCOMPARE(W->horizontalScrollBar()->value(), 0);
        tRunControlTestAccess::SetRunning(F->Run, true);
        F->Run.Ctx.Clock = 15.0L * 50; // the bar's point 50 columns in
        W->Layout();
        const int col = W->ColumnWidth();
        // The target leaves one column visible before the bar's point, but the scroll bar cannot
        // go beyond its maximum.
        const int expected =
            std::min(W->NameColumnWidth() + 50 * col - col, W->horizontalScrollBar()->maximum());
        // repaint paints before it returns, so the scrolling happens while the run is still marked
        // as running.
        W->viewport()->repaint();
        // Reset before the checks: a failing one returns from the test at once and would leave the
        // mark set during cleanup.
        tRunControlTestAccess::SetRunning(F->Run, false);
        QVERIFY(W->AutoScrolling());
        QCOMPARE(W->horizontalScrollBar()->value(), expected);
        W->Activated();
        QVERIFY(!W->AutoScrolling());
    }

    void pausingClickIsDeliveredAfterTheRunAndToggleNothing_data() {
        QTest::addColumn<bool>("throughTheWindow");
        QTest::newRow("click sent to the widget") << false;
        QTest::newRow("click from the platform window") << true;
    }
    void pausingClickIsDeliveredAfterTheRunAndToggleNothing() {
        QFETCH(bool, throughTheWindow);
        // A model that runs long enough for the click to come while it executes.
        tStartBlock &start = F->Add<tStartBlock>(960, "In");
        // Both added blocks stand to the right of the other three, so Bravo stays row 0 and the
        // cell clicked below is his.
        tStopBlock &stop = F->Add<tStopBlock>(1280, "Out");
        F->Connect(start, *B);
        F->Connect(*B, *C);
        F->Connect(*C, *A);
        F->Connect(*A, stop);
        F->Doc.ComputeTick = false;
        F->Doc.Randomize = false;
        F->Doc.ClockTick = 0.1L;
        F->Doc.CyclesToRun = 2000;
        // The events flow at every look at them, however fast the run.
        F->Env.SliceMilliseconds = 0;
        W->Rebuild();
        QCoreApplication::processEvents();
        const QPoint cell = Cell(0, 2);
        // A platform click reaches the window first and the widget through it. It is sent only
        // once the run has executed a tick: on a loaded machine the first look at the event
        // queue can come before the first tick, and a pause there shows nothing of a run.
        std::int64_t clickAfter = 0;
        // Sends the click, or puts itself off by a millisecond while too few ticks have been
        // executed. Waiting in a loop here would hold up the run that has to execute them. It
        // captures the locals by reference, itself included, so it must not fire after the test
        // has returned.
        std::function<void()> click = [&] {
            if (F->Run.TicksExecuted() <= clickAfter) {
                QTimer::singleShot(1, W.get(), click);
                return;
            }
            if (throughTheWindow)
                QTest::mouseClick(W->windowHandle(), Qt::LeftButton, {},
                                  W->viewport()->mapTo(W.get(), cell));
            else
                QTest::mouseClick(W->viewport(), Qt::LeftButton, {}, cell);
        };

        // Nothing happens yet: the timer fires when the run looks at its events.
        QTimer::singleShot(0, W.get(), click);
        tRunOutcome outcome{};
        {
            tRunCommandScope scope(F->Env);
            outcome = F->Run.Run();
            // Held, not delivered: the window has not seen the click yet.
            QCOMPARE(F->Env.HeldEvents(), std::size_t(2));
        }
        QCOMPARE(outcome, tRunOutcome::Paused);
        QVERIFY(F->Run.RunExists());
        QVERIFY(!F->Run.RunFinished());
        // The scope has ended, yet the flag is still set: the click reaches the window only when
        // the events are processed below, and is swallowed there.
        QVERIFY(F->Run.ClickIgnored());
        QVERIFY(F->Run.ResumeTick() > 0);
        QVERIFY(F->Run.ResumeTick() < F->Run.TotalTicks());
        // The pausing tick was not executed.
        QCOMPARE(F->Run.TicksExecuted(), static_cast<std::int64_t>(F->Run.ResumeTick()));
        QCoreApplication::processEvents();
        QVERIFY(!F->Run.ClickIgnored());
        QCOMPARE(Marks(B), std::string("********"));

        // Continue runs from the paused tick; a second click pauses it again.
        const std::int32_t firstPause = F->Run.ResumeTick();
        // The count of executed ticks now equals the resume tick, so the click waits until
        // Continue has executed at least one more. Left at 0, it could pause the run before it
        // moved on.
        clickAfter = firstPause;
        QTimer::singleShot(0, W.get(), click);
        {
            tRunCommandScope scope(F->Env);
            outcome = F->Run.Continue();
        }
        QCOMPARE(outcome, tRunOutcome::Paused);
        QVERIFY(F->Run.ResumeTick() > firstPause);
        QCOMPARE(F->Run.TicksExecuted(), static_cast<std::int64_t>(F->Run.ResumeTick()));
        QCoreApplication::processEvents();
        QCOMPARE(Marks(B), std::string("********"));

        // Paused, the window edits again.
        click();
        // Called directly, the click goes out at once, since the second run went beyond
        // clickAfter. Outside a command scope it is not held, and with the flag cleared it toggles
        // block 2.
        QCOMPARE(Marks(B), std::string("**-*****"));
    }
};

// The class is defined in this source file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TimelineTest)
#include "timeline_test.moc"
