// The Connection dialog: which numbers a connection may carry between which blocks, the warning
// on weights, the master of an assembly and the load/unload rules.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "editor/connection_dialog.h"
#include "editor/dialogs.h"
#include "editor/gui_context.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"
#include "support/dialog_driving.h"

using namespace fv;

namespace {

using fv::test::Click;
using fv::test::Type;

// Checks the Connection dialog by joining two blocks in a real document, opening the dialog on the
// connector and comparing Weight, AssemblyCount and LoadUnload after OK or Cancel. init builds a
// new fixture for each test and hands its document, sink and run control to the dialog through the
// global Gui. The order is fixed: blocks first, then the connector, which takes the addresses of
// both ends, and then SetConnector and show. Refusals are read from the recording sink, so no
// message box has to be answered.
struct tFixture {
    tScreen Doc;
    tRecordingSink Sink;
    tRunEnvironment Env;
    // Takes the three members above, so it must stay last: members are constructed in order of
    // declaration and destroyed in reverse.
    tRunControl Run{Doc, Sink, Env};
};

// Builds a block of the given kind, passes ownership to the document and returns a reference for
// the test to work with.
tBlock &AddBlock(tScreen &doc, int kind, int x, int y) {
    std::unique_ptr<tBlock> b;
    switch (kind) {
    case kindStart:
        b = std::make_unique<tStartBlock>(x, y, doc.BlocksPerCycle);
        break;
    case kindSync:
        b = std::make_unique<tSyncBlock>(x, y, doc.BlocksPerCycle);
        break;
    case kindAssemble:
        b = std::make_unique<tAssembleBlock>(x, y, doc.BlocksPerCycle);
        break;
    case kindStop:
        b = std::make_unique<tStopBlock>(x, y, doc.BlocksPerCycle);
        break;
    // Serves kindProcess and also any kind without a case of its own.
    default:
        b = std::make_unique<tProcessBlock>(x, y, doc.BlocksPerCycle);
        break;
    }
    // Must be taken before the move, which leaves b empty.
    tBlock &r = *b;
    doc.Insert(0, std::move(b));
    return r;
}

// Joins two elements that must already be in the document, since the connector is built from their
// plain addresses. The document owns the connector as well.
tConnector &Connect(tScreen &doc, tElement &from, tElement &to) {
    auto c = std::make_unique<tConnector>(&from, &to);
    tConnector &r = *c;
    doc.Append(std::move(c));
    return r;
}

} // namespace

// Two stored numbers double as flags in these tests: LoadUnload is -1 when the connection has no
// load/unload rule, and AssemblyCount is -1 when it is the master of its assembly. Otherwise they
// hold the percentage and the count.
class tConnectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tFixture> F;

private slots:
    void init() {
        View = tViewState{};
        View.GridSnap = false;
        F = std::make_unique<tFixture>();
        Gui = tGui{};
        Gui.Doc = &F->Doc;
        Gui.Sink = &F->Sink;
        Gui.Run = &F->Run;
    }
    // Gui is cleared before the fixture goes, so it is never left holding addresses of a destroyed
    // document, sink or run control.
    void cleanup() {
        Gui = tGui{};
        F.reset();
    }

    // Load/unload is expected only between two process blocks, and the master and count controls
    // only where the connection ends at an assembly.
    void EnablingFollowsTheEnds_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("busStop");
        QTest::addColumn<bool>("master");
        QTest::newRow("start to process") << int(kindStart) << int(kindProcess) << false << false;
        QTest::newRow("process to process")
            << int(kindProcess) << int(kindProcess) << true << false;
        QTest::newRow("process to assembly")
            << int(kindProcess) << int(kindAssemble) << false << true;
        QTest::newRow("process to sync") << int(kindProcess) << int(kindSync) << false << false;
    }
    // The controls switch in two groups, load/unload and assembly, while the weight stays editable
    // in every row. A new connection shows weight 1, count 1 and load/unload -1.
    void EnablingFollowsTheEnds() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, busStop);
        QFETCH(bool, master);
        tBlock &a = AddBlock(F->Doc, from, 0, 0);
        tBlock &b = AddBlock(F->Doc, to, 300, 0);
        tConnector &c = Connect(F->Doc, a, b);
        TConnectionWeight dlg;
        dlg.SetConnector(&c);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Connection"));
        QCOMPARE(dlg.BusStop->isEnabled(), busStop);
        QCOMPARE(dlg.Unload->isEnabled(), busStop);
        QCOMPARE(dlg.Label2->isEnabled(), busStop);
        QCOMPARE(dlg.Master->isEnabled(), master);
        QCOMPARE(dlg.MaskCount->isEnabled(), master);
        QCOMPARE(dlg.Label1->isEnabled(), master);
        QVERIFY(dlg.MaskWeight->isEnabled());
        QCOMPARE(dlg.MaskWeight->text(), QString("1"));
        QCOMPARE(dlg.MaskCount->text(), QString("1"));
        QCOMPARE(dlg.Unload->text(), QString("-1"));
        QVERIFY(!dlg.BusStop->isChecked());
    }

    // The warning depends on the characters in the field, not on the number they stand for.
    void WeightWarningComparesTheText() {
        tBlock &a = AddBlock(F->Doc, kindProcess, 0, 0);
        tBlock &b = AddBlock(F->Doc, kindProcess, 300, 0);
        tConnector &c = Connect(F->Doc, a, b);
        TConnectionWeight dlg;
        dlg.SetConnector(&c);
        dlg.show();
        QVERIFY(!dlg.RandomWarning->isVisible());
        Type(dlg.MaskWeight, "2");
        QVERIFY(dlg.RandomWarning->isVisible());
        Type(dlg.MaskWeight, "1");
        QVERIFY(!dlg.RandomWarning->isVisible());
        // As a number this is still 1, but the text differs from "1", so the warning must appear.
        Type(dlg.MaskWeight, "01");
        QVERIFY(dlg.RandomWarning->isVisible());
        QCOMPARE(dlg.RandomWarning->text(),
                 QString("Warning: Neither Random nor Rotation is checked"));

        // With Rotation set on the source before a new dialog opens, weight 3 gives no warning and
        // OK stores it.
        a.Node().NextQueue = nqRotation;
        TConnectionWeight rotation;
        rotation.SetConnector(&c);
        rotation.show();
        Type(rotation.MaskWeight, "3");
        QVERIFY(!rotation.RandomWarning->isVisible());
        Click(rotation.OKBtn);
        QCOMPARE(int(c.Weight), 3);
        QVERIFY(F->Doc.Modified);
    }

    // Ticking the box changes the source node's rule in the model on the spot, and the sink
    // receives one warning about it.
    void LoadUnloadSwitchesAnIdleSourceAtOnce() {
        tBlock &a = AddBlock(F->Doc, kindProcess, 0, 0);
        tBlock &b = AddBlock(F->Doc, kindProcess, 300, 0);
        tConnector &c = Connect(F->Doc, a, b);
        a.Node().NextQueue = nqIdle;
        TConnectionWeight dlg;
        dlg.SetConnector(&c);
        dlg.show();
        Click(dlg.BusStop);
        QCOMPARE(dlg.Unload->text(), QString("100"));
        QCOMPARE(int(a.Node().NextQueue), int(nqShortest));
        QCOMPARE(F->Sink.Texts(),
                 std::vector<std::string>{"NextQueue changed to Shortest for Source node."});
        QCOMPARE(F->Sink.Entries[0].Caption, std::string("Warning"));
        QVERIFY(F->Sink.Entries[0].Icon == tIcon::Warning);
        Click(dlg.CancelBtn);
        QCOMPARE(int(a.Node().NextQueue), int(nqShortest)); // even after Cancel
        // Cancel does drop the percentage: the 100 in the field never reaches the connector, which
        // keeps -1.
        QCOMPARE(int(c.LoadUnload), -1);
    }

    // The source is not on the idle rule here, so ticking the box brings no message and the typed
    // 40 is stored.
    void LoadUnloadStoresThePercent() {
        tBlock &a = AddBlock(F->Doc, kindProcess, 0, 0);
        tBlock &b = AddBlock(F->Doc, kindProcess, 300, 0);
        tConnector &c = Connect(F->Doc, a, b);
        TConnectionWeight dlg;
        dlg.SetConnector(&c);
        dlg.show();
        Click(dlg.BusStop);
        Type(dlg.Unload, "40");
        Click(dlg.OKBtn);
        QCOMPARE(int(c.LoadUnload), 40);
        QVERIFY(F->Sink.Entries.empty());

        TConnectionWeight reopen;
        reopen.SetConnector(&c);
        reopen.show();
        QVERIFY(reopen.BusStop->isChecked());
        QCOMPARE(reopen.Unload->text(), QString("40"));
        // Unticking the box on a connection that holds 40 must store -1 again, not the number
        // still known to the field.
        Click(reopen.BusStop);
        Click(reopen.OKBtn);
        QCOMPARE(int(c.LoadUnload), -1);
    }

    // Both connections leave block a, and the first already has a load/unload rule, so the second
    // is refused one. The dialog still closes as accepted, and the first keeps its 100.
    void ABlockTakesPartInOneLoadUnloadOnly() {
        tBlock &a = AddBlock(F->Doc, kindProcess, 0, 0);
        tBlock &b = AddBlock(F->Doc, kindProcess, 300, 0);
        tBlock &d = AddBlock(F->Doc, kindProcess, 300, 200);
        tConnector &first = Connect(F->Doc, a, b);
        // Set directly on the connector, so the conflict exists before the dialog under test
        // opens.
        first.LoadUnload = 100;
        tConnector &second = Connect(F->Doc, a, d);
        TConnectionWeight dlg;
        dlg.SetConnector(&second);
        dlg.show();
        Click(dlg.BusStop);
        Click(dlg.OKBtn);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(F->Sink.Texts(), std::vector<std::string>{
                                      "Nodes can only participate in one Load/Unload operation."});
        QCOMPARE(F->Sink.Entries[0].Caption, std::string("Error"));
        QCOMPARE(int(second.LoadUnload), -1);
        QCOMPARE(int(first.LoadUnload), 100);
    }

    // The field and the stored value differ for a master: ticking the box changes the shown 3 to
    // 1, but OK stores -1.
    void MasterPutsOneAndStoresMinusOne() {
        tBlock &a = AddBlock(F->Doc, kindProcess, 0, 0);
        tBlock &m = AddBlock(F->Doc, kindAssemble, 300, 0);
        tConnector &c = Connect(F->Doc, a, m);
        c.AssemblyCount = 3;
        TConnectionWeight dlg;
        dlg.SetConnector(&c);
        dlg.show();
        QCOMPARE(dlg.MaskCount->text(), QString("3"));
        Click(dlg.Master);
        QCOMPARE(dlg.MaskCount->text(), QString("1"));
        Click(dlg.OKBtn);
        QCOMPARE(int(c.AssemblyCount), -1);
    }

    // A refused master discards the whole OK, including the valid weight 5, and the document stays
    // unmodified although the dialog closes as accepted. Compare a bad number, where the fields
    // converted earlier are kept.
    void ASecondMasterIsRefused() {
        tBlock &a = AddBlock(F->Doc, kindProcess, 0, 0);
        tBlock &b = AddBlock(F->Doc, kindProcess, 0, 200);
        tBlock &m = AddBlock(F->Doc, kindAssemble, 300, 0);
        tConnector &master = Connect(F->Doc, a, m);
        master.AssemblyCount = -1;
        tConnector &c = Connect(F->Doc, b, m);
        TConnectionWeight dlg;
        dlg.SetConnector(&c);
        dlg.show();
        Type(dlg.MaskWeight, "5");
        Click(dlg.Master);
        Click(dlg.OKBtn);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(F->Sink.Texts(),
                 std::vector<std::string>{
                     "Another connector is already checked as master for this assembly"});
        QCOMPARE(F->Sink.Entries[0].Caption, std::string("Error"));
        QVERIFY(F->Sink.Entries[0].Icon == tIcon::Error);
        QCOMPARE(int(c.AssemblyCount), 1);
        QCOMPARE(int(c.Weight), 1); // nothing is stored
        QVERIFY(!F->Doc.Modified);
    }

    // The count field is disabled for a sync block, and OK must leave the stored 3 alone.
    void ASyncConnectionKeepsItsPartsCount() {
        tBlock &a = AddBlock(F->Doc, kindProcess, 0, 0);
        tBlock &s = AddBlock(F->Doc, kindSync, 300, 0);
        tConnector &c = Connect(F->Doc, a, s);
        c.AssemblyCount = 3;
        TConnectionWeight dlg;
        dlg.SetConnector(&c);
        dlg.show();
        QVERIFY(!dlg.MaskCount->isEnabled());
        Click(dlg.OKBtn);
        QCOMPARE(int(c.AssemblyCount), 3);
    }

    // OK converts the weight before the count, so 4 is already stored when "two" fails. The dialog
    // stays open with the bad text in place and reports without a beep.
    void BadIntegerKeepsTheDialogOpen() {
        tBlock &a = AddBlock(F->Doc, kindProcess, 0, 0);
        tBlock &m = AddBlock(F->Doc, kindAssemble, 300, 0);
        tConnector &c = Connect(F->Doc, a, m);
        TConnectionWeight dlg;
        dlg.SetConnector(&c);
        dlg.show();
        Type(dlg.MaskWeight, "4");
        Type(dlg.MaskCount, "two");
        Click(dlg.OKBtn);
        QVERIFY(dlg.isVisible());
        QCOMPARE(F->Sink.Texts(), std::vector<std::string>{"Integer conversion error \"two\""});
        QCOMPARE(F->Sink.Beeps, 0);
        QCOMPARE(int(c.Weight), 4); // converted before the bad field
        QVERIFY(F->Doc.Modified);
        QCOMPARE(dlg.MaskCount->text(), QString("two"));

        // Mending the one bad field is enough for a second OK to store the count and close the
        // dialog.
        Type(dlg.MaskCount, "2");
        Click(dlg.OKBtn);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(int(c.AssemblyCount), 2);
    }

    // RunConnectionDialog blocks until the dialog closes, so the clicks are queued beforehand. The
    // zero timer fires once events are processed, which happens inside the modal loop.
    void RunConnectionDialogReportsConfirmation() {
        tBlock &a = AddBlock(F->Doc, kindStart, 0, 0);
        tBlock &b = AddBlock(F->Doc, kindProcess, 300, 0);
        tConnector &c = Connect(F->Doc, a, b);
        QTimer::singleShot(0, [] {
            // The cast gives null when no Connection dialog is the active modal window, and the
            // action then does nothing.
            auto *d = qobject_cast<TConnectionWeight *>(QApplication::activeModalWidget());
            if (!d)
                return;
            Type(d->MaskWeight, "6");
            Click(d->OKBtn);
        });
        QVERIFY(RunConnectionDialog(nullptr, c));
        QCOMPARE(int(c.Weight), 6);

        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<TConnectionWeight *>(QApplication::activeModalWidget()))
                Click(d->CancelBtn);
        });
        QVERIFY(!RunConnectionDialog(nullptr, c));
    }
};

// Supplies main for this test class; the moc include below is needed because the class is defined
// in a source file.
QTEST_MAIN(tConnectionTest)
#include "connection_test.moc"
