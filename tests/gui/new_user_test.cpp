// What a new user met when trying the program, each mended: a failed Open leaves no document that
// a reflex Save would write over the damaged file; the hint bar lets go of an element; Node
// Resources' ">" follows the line that looks chosen; the Connection dialog keeps room for its
// warning; Edit Node's groups have their hints; a metafile is said to be unshowable; a paused run
// says so.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "app/gui_run.h"
#include "app/main_window.h"
#include "editor/connection_dialog.h"
#include "editor/edit_node_dialog.h"
#include "editor/graph_window.h"
#include "editor/picture_dialogs.h"
#include "editor/resource_dialogs.h"
#include "editor/session_signals.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/file_io.h"
#include "model/geometry.h"
#include "model/messages.h"
#include "model/settings.h"
#include "session/session.h"

using namespace fv;

namespace {

// The bytes come back whole, so a test can compare a file's content exactly and not merely its
// size or date.
std::vector<std::uint8_t> Bytes(const std::string &file) {
    std::vector<std::uint8_t> out;
    ReadWholeFile(file, out);
    return out;
}

// QVERIFY returns from the function it stands in, so this helper has to stay void. A failed write
// marks the running test as failed.
void Write(const std::string &file, const std::vector<std::uint8_t> &bytes) {
    QVERIFY(WriteFileReplacing(file, bytes) == tWriteResult::Written);
}

} // namespace

class NewUserTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> Work;
    // The main window is given a bare pointer to the sink, so the sink is declared before it:
    // members are destroyed in reverse order, and the window goes first.
    std::unique_ptr<tRecordingSink> Sink;
    std::unique_ptr<TOstrMain> W;

private slots:
    // Qt Test calls this before each test function and each data row, so every case starts with a
    // new window, an empty message record and its own temporary directory.
    void init() {
        Work = std::make_unique<QTemporaryDir>();
        Sink = std::make_unique<tRecordingSink>();
        W = std::make_unique<TOstrMain>(Sink.get());
        // Scratch files go into the temporary directory, which removes itself with its contents
        // when Work is reset.
        W->Model().Directories().Scratch = WithSeparator(Work->path().toStdString());
        // A dialog run through this hook would otherwise wait for a user. Here it is shown,
        // rejected at once, and its result handed back, so the caller sees a cancelled dialog.
        W->ShowModal = [](QDialog &dialog) {
            dialog.show();
            dialog.reject();
            return dialog.result();
        };
        W->show();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
    }
    // The window goes first because it was built on the sink's pointer; the directory goes last,
    // when nothing is left that might use its files.
    void cleanup() {
        W.reset();
        Sink.reset();
        Work.reset();
    }

    void aFailedOpenNeverLeadsASaveOntoTheDamagedFile_data() {
        QTest::addColumn<int>("keep"); // bytes of shop.FVG kept; 0: not a model file at all
        QTest::addColumn<QString>("message");
        QTest::newRow("cut short") << 600 << "Cannot read model";
        QTest::newRow("not a model") << 0 << "File is not a valid data file";
    }
    // Each row damages a copy of the example in the temporary directory, tries to open it, then
    // presses Save and closes the window as a user might without thinking.
    void aFailedOpenNeverLeadsASaveOntoTheDamagedFile() {
        QFETCH(int, keep);
        QFETCH(QString, message);
        const std::string source = qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/shop.FVG";
        std::vector<std::uint8_t> bytes = Bytes(source);
        // Guards the first row: resize(600) cuts only a longer file. A shorter one would be padded
        // with zeros and no longer be a file cut short.
        QVERIFY(bytes.size() > 600);
        if (keep > 0)
            bytes.resize(static_cast<std::size_t>(keep));
        else
            bytes = std::vector<std::uint8_t>(300, 'x');
        const std::string damaged = Work->filePath("damaged.FVG").toStdString();
        Write(damaged, bytes);

        QVERIFY(!W->OpenModel(damaged));
        bool said = false;
        // Only the start of the message is compared, and in any recorded entry, so further text
        // after it does no harm. On failure the last message is printed, or "nothing" if there was
        // none.
        for (const std::string &t : Sink->Texts())
            said = said || QString::fromStdString(t).startsWith(message);
        QVERIFY2(said, qPrintable(QString::fromStdString(
                           Sink->Texts().empty() ? "nothing" : Sink->Texts().back())));
        // The document carries the default name and not that of the damaged file, which is why
        // Save below has to ask for one.
        QCOMPARE(W->Doc().FileName, std::string("NONAME.FVG"));
        QVERIFY(!W->Doc().Modified);

        // A reflex Save asks for a name; cancelled, the damaged file is as it was.
        int asked = 0;
        W->AskSaveFileName = [&] {
            ++asked;
            return std::string();
        };
        // SaveClick reports that nothing was saved, and the counter proves that the name was asked
        // for exactly once rather than taken from the failed Open.
        QVERIFY(!W->SaveClick());
        QCOMPARE(asked, 1);
        QCOMPARE(Bytes(damaged), bytes);
        // Closing asks nothing: there is nothing of the user's to save.
        Sink->Entries.clear();
        // The entries were cleared just before, since the failed Open had left its own message
        // there; any entry now would come from closing.
        QVERIFY(W->CloseQuery());
        QVERIFY(Sink->Entries.empty());
    }

    // The pointer is moved by simulated events, and the queue is emptied after each move so that
    // the hint bar has caught up before its text is read.
    void theHintBarLetsGoOfAnElementOnceThePointerLeavesIt() {
        const std::string source = qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/shop.FVG";
        QVERIFY(W->OpenModel(source));
        W->resize(1024, 720);
        // The two windows lie side by side: the graph covers x from 0 to 599 and the table begins
        // at 600. Neither hides the other, so a move to the table's centre really leaves the
        // graph.
        W->SubWindow(wkGraph)->setGeometry(0, 0, 600, 400);
        W->SubWindow(wkTable)->setGeometry(600, 0, 300, 300);
        W->SelectWindow(wkGraph);
        tDraw *graph = W->Graph();
        graph->update();
        QCoreApplication::processEvents();
        // Over the start point, whose name the hint bar then shows.
        const tElement *customers = nullptr;
        // The loop does not stop at the first match, so with several start points the last one in
        // the document would be used.
        for (int i = 0; i < W->Doc().Count(); ++i)
            if (W->Doc().At(i)->Kind == kindStart)
                customers = W->Doc().At(i);
        QVERIFY(customers);
        // Elements are placed in the document's coordinates, so the view's current state turns the
        // centre into the pixel where the pointer must go.
        const tViewState &view = W->Model().View();
        const QPoint on(view.ScreenX(customers->CentreX()), view.ScreenY(customers->CentreY()));
        QTest::mouseMove(graph, on);
        QCoreApplication::processEvents();
        const QString over = W->HintPanel->text();
        QVERIFY2(over.contains("Customers"), qPrintable(over));
        // Onto the Graph window's scroll bar: the element's text is gone.
        QTest::mouseMove(graph->HorzScrollBar, graph->HorzScrollBar->rect().center());
        QCoreApplication::processEvents();
        QVERIFY2(!W->HintPanel->text().contains("Customers"), qPrintable(W->HintPanel->text()));
        // The pointer goes back onto the element so that its text is showing again; without this
        // the next check would pass on a hint already cleared.
        QTest::mouseMove(graph, on);
        QCoreApplication::processEvents();
        QVERIFY(W->HintPanel->text().contains("Customers"));
        // Out of the Graph window onto the Table window: the element's text is gone.
        QWidget *table = W->ChildWindow(wkTable);
        QTest::mouseMove(table, table->rect().center());
        QCoreApplication::processEvents();
        QVERIFY2(!W->HintPanel->text().contains("Customers"), qPrintable(W->HintPanel->text()));
        // Back into the Graph window over empty space: the window's own hint.
        QTest::mouseMove(graph, QPoint(10, 150));
        QCoreApplication::processEvents();
        QCOMPARE(W->HintPanel->text(), QString::fromStdString(tDraw::WindowHint));
    }

    // Drives the dialog as the keyboard would: a line becomes current without being selected by
    // the caller, and the button has to follow what the list then shows.
    void nodeResourcesAddsTheLineThatLooksChosen() {
        tScreen &doc = W->Doc();
        doc.Pool.Add("CLERK", 2, false);
        doc.Pool.Add("DESK", 1, false);
        // The document takes ownership through the unique_ptr; the bare pointer stays usable for
        // as long as the element remains in the document.
        auto *process = new tProcessBlock(40, 40, doc.BlocksPerCycle);
        doc.Insert(0, std::unique_ptr<tElement>(process));
        TNodeResources dialog(W->ModelSignals(), W.get());
        dialog.SetNode(process);
        dialog.show();
        QVERIFY(!dialog.IncludeBtn->isEnabled());
        // The keyboard's current line (what focus gives a list) is drawn as chosen.
        dialog.SrcList->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        QVERIFY(dialog.SrcList->item(1)->isSelected());
        QVERIFY(dialog.IncludeBtn->isEnabled());
        QTest::mouseClick(dialog.IncludeBtn, Qt::LeftButton);
        QCOMPARE(dialog.DstList->count(), 1);
        // Row 1 was DESK, the second resource in the pool. Only the start is compared because the
        // token count follows the name on the line.
        QVERIFY(dialog.DstList->item(0)->text().startsWith("DESK"));
        // Nothing current and nothing selected: the button stays off.
        dialog.SrcList->clearSelection();
        QVERIFY(!dialog.IncludeBtn->isEnabled());
        dialog.reject();
    }

    void connectionDialogKeepsRoomForItsWarning() {
        tScreen &doc = W->Doc();
        auto *start = new tStartBlock(40, 40, doc.BlocksPerCycle);
        auto *process = new tProcessBlock(240, 40, doc.BlocksPerCycle);
        doc.Insert(0, std::unique_ptr<tElement>(start));
        doc.Insert(0, std::unique_ptr<tElement>(process));
        // The connector refers to both blocks, so they are made first; all three then belong to
        // the document.
        auto *link = new tConnector(start, process);
        doc.Append(std::unique_ptr<tElement>(link));
        TConnectionWeight dialog(W->ModelSignals(), W.get());
        dialog.SetConnector(link);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.RandomWarning->isVisible());
        // Size and position are taken while the warning is hidden, to be compared after it
        // appears. A layout that made room only then would move or stretch something.
        const QSize before = dialog.size();
        const QRect count = dialog.MaskCount->geometry();
        // End puts the cursor after the existing text, so the 2 is appended to the weight and not
        // put in front of it.
        QTest::keyClick(dialog.MaskWeight, Qt::Key_End);
        QTest::keyClicks(dialog.MaskWeight, "2");
        // Qt delays layout work by posting events. Without this the sizes could be compared before
        // a new layout had taken effect.
        QCoreApplication::processEvents();
        QVERIFY(dialog.RandomWarning->isVisible());
        QCOMPARE(dialog.size(), before);
        QCOMPARE(dialog.MaskCount->geometry(), count);
        dialog.reject();
    }

    // No node is set and the dialog is not shown, so the hints must already be in place when the
    // constructor returns.
    void editNodeGroupsHaveTheirHints() {
        tGPSSParams dialog(W->ModelSignals(), W.get());
        QCOMPARE(dialog.WorkSchedule->toolTip(),
                 QString("Highest priority transaction always moves to the head of the line"));
        QCOMPARE(dialog.NextBlockChoice->toolTip(),
                 QString("Where the work goes after this box is finished"));
    }

    void bitmapViewerSaysAMetafileCannotBeShown() {
        QTemporaryDir pictures;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(pictures.filePath("box.BMP"), "BMP"));
        // These 64 equal bytes are no real drawing; the viewer has to list and mark the file all
        // the same.
        Write(pictures.filePath("drawing.WMF").toStdString(), std::vector<std::uint8_t>(64, 1));
        TImageForm viewer(W.get());
        viewer.FileEdit->setText("*.BMP;*.WMF");
        viewer.ApplyMask();
        viewer.SetDirectory(pictures.path());
        // The directory holds just the two files and the mask admits both, so the metafile is
        // listed with a remark and not left out.
        QCOMPARE(viewer.FileListBox1->count(), 2);
        QListWidgetItem *bitmap = viewer.FileListBox1->item(0);
        QListWidgetItem *metafile = viewer.FileListBox1->item(1);
        QCOMPARE(bitmap->text(), QString("box.BMP"));
        QVERIFY(bitmap->flags() & Qt::ItemIsEnabled);
        QVERIFY(metafile->text().startsWith("drawing.WMF"));
        QVERIFY(metafile->text().contains("cannot be shown"));
        QVERIFY(!(metafile->flags() & Qt::ItemIsEnabled));
        // A click on it chooses nothing.
        viewer.FileEdit->setText("box.BMP");
        // The signal is emitted directly, so the viewer's handler is tested whatever the list
        // itself does with a mouse click on a disabled line. The name set before would show any
        // change.
        emit viewer.FileListBox1->itemClicked(metafile);
        QCOMPARE(viewer.FileEdit->text(), QString("box.BMP"));
    }

    void aPausedRunSaysSoUntilItGoesOnOrIsReset() {
        const std::string source =
            qEnvironmentVariable("FV_EXAMPLES").toStdString() + "/office_day.FVG";
        QVERIFY(W->OpenModel(source));
        // Taken after the model is open, so that the paused title can be checked as this text plus
        // a suffix and the reset title as exactly this text.
        const QString caption = W->windowTitle();
        // The events flow at the first tick, however fast the run.
        W->RunEnvironment().SliceMilliseconds = 0;
        // The timer fires once events are processed, which happens inside RunClick. It has to be
        // set beforehand, because RunClick does not return until the run has paused or ended.
        QTimer::singleShot(0, W.get(), [&] {
            QVERIFY(W->Run().Running());
            W->RunEnvironment().RequestPause();
        });
        W->RunClick();
        // The run was paused and not finished: it can still be continued, and the title, both
        // actions and the hint bar all have to say so.
        QVERIFY(W->Run().CanContinue());
        QCOMPARE(W->windowTitle(), caption + " - Paused");
        QVERIFY(W->Action("ContinueRun")->toolTip().startsWith("Paused"));
        QVERIFY(W->Action("ContinueRun1")->statusTip().startsWith("Paused"));
        QVERIFY(W->HintPanel->text().startsWith("Paused"));

        // Reset drops the paused run, so the title and the tips must return to their ordinary
        // wording, compared here in full.
        W->ResetClick();
        QCOMPARE(W->windowTitle(), caption);
        QCOMPARE(W->Action("ContinueRun")->toolTip(),
                 QString("Continue run, click in any window to pause"));
        QCOMPARE(W->Action("ContinueRun1")->statusTip(),
                 QString("Continue run, click in any window to pause"));
    }
};

// Supplies main with a QApplication, which widgets need. The class with Q_OBJECT is defined in
// this source file, so the generated moc code is included after it.
QTEST_MAIN(NewUserTest)
#include "new_user_test.moc"
