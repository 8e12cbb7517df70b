// The Edit Node dialog on every kind of block and on a compound node: what it shows and enables,
// what OK writes back, a bad number, clone rings and the guarded modal show.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "editor/dialogs.h"
#include "editor/edit_node_dialog.h"
#include "editor/gui_context.h"
#include "editor/resource_dialogs.h"
#include "model/defaults.h"
#include "model/document.h"
#include "model/messages.h"
#include "model/text.h"
#include "support/dialog_driving.h"

using namespace fv;

namespace {

using fv::test::WhenModal;

// Exercises the Edit Node dialog on every kind of block and on a compound node by typing and
// clicking, then compares the node records. A test puts an element into the fixture's document,
// passes it to SetNode, shows the dialog, edits and presses OK. Results are read from the element,
// messages from Sink, and redraw requests from Refreshes, which a callback in Gui counts. The
// local Type and Click bring the control's tab page forward before they use the shared helpers.
// Several tests rely on OK converting fields in a fixed order and stopping at the first bad one.
struct tFixture {
    tScreen Doc;
    tRecordingSink Sink;
    int Refreshes = 0;
};

// Returns the concrete block type, so a test can reach Start, Sync or Assemble without a cast. The
// document owns the block.
template<class B> B &AddBlock(tScreen &doc, int x, int y) {
    auto block = std::make_unique<B>(x, y, doc.BlocksPerCycle);
    // Taken before the move, after which the pointer is empty.
    B &b = *block;
    doc.Insert(0, std::move(block));
    return b;
}

// Creates one element of a kind chosen at run time, at the origin. The return type is the base
// shared by blocks and compounds, and any value without a case of its own gives a compound.
tElement &AddKind(tScreen &doc, int kind) {
    switch (kind) {
    case kindStart:
        return AddBlock<tStartBlock>(doc, 0, 0);
    case kindProcess:
        return AddBlock<tProcessBlock>(doc, 0, 0);
    case kindSync:
        return AddBlock<tSyncBlock>(doc, 0, 0);
    case kindAssemble:
        return AddBlock<tAssembleBlock>(doc, 0, 0);
    case kindStop:
        return AddBlock<tStopBlock>(doc, 0, 0);
    default: {
        auto compound = std::make_unique<tCompound>(0, 0);
        tCompound &c = *compound;
        doc.Insert(0, std::move(compound));
        return c;
    }
    }
}

// Brings the tab page holding a control to the front, as a user does before using it.
void ShowPageOf(QWidget *control) {
    // Climbs from the control through its parents until it meets the Edit Node dialog. A control
    // outside such a dialog reaches the end of the chain and nothing happens.
    for (QWidget *w = control; w; w = w->parentWidget()) {
        auto *dlg = qobject_cast<tGPSSParams *>(w);
        if (!dlg)
            continue;
        // The control may be nested inside group boxes, so each page is asked whether it is an
        // ancestor. A control on no page leaves the current page in front.
        for (int page = 0; page < dlg->TabbedNotebook1->count(); ++page)
            if (dlg->TabbedNotebook1->widget(page)->isAncestorOf(control))
                dlg->TabbedNotebook1->setCurrentIndex(page);
        return;
    }
}

// Replaces the text of a line edit as a user would type it.
void Type(QLineEdit *edit, const QString &text) {
    // The page must be in front first, because the shared helper gives the field the focus and
    // sends it key presses.
    ShowPageOf(edit);
    fv::test::Type(edit, text);
}

// Real numbers are shown padded to a width, such as "  1.50", so tests that care only about the
// digits strip the blanks.
QString Trimmed(const QLineEdit *edit) {
    return edit->text().trimmed();
}

// Hides the name of the shared helper within this file, so every plain Click here switches pages
// before it presses the button.
void Click(QAbstractButton *button) {
    ShowPageOf(button);
    fv::test::Click(button);
}

} // namespace

// The tests share the single fixture F, which init rebuilds before every test and every data row.
class tEditNodeTest : public QObject {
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
        // The callback looks up F when it is called, not when it is installed, so it counts into
        // the fixture of the running test.
        Gui.RefreshAll = [this] { ++F->Refreshes; };
    }
    // Gui goes first, since it holds addresses inside the fixture and the callback that uses it.
    void cleanup() {
        Gui = tGui{};
        F.reset();
        View = tViewState{};
    }

    // Each digit in the last column is one control in the order given below, with 1 for enabled.
    // The blanks only group the digits for reading.
    void ActivationEnablesByKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("inChart");
        QTest::addColumn<QString>("enabled");
        // NodeName | AlwaysAccept FinishWork NormalProcess CanInterrupt NoQueue | MinTime MaxTime
        // | Flat Normal Poisson | OneShot FirstFire | Resources | Gather | Shortest | SpillCount
        // | Fixed PoissonCount StartCount Priority MinCargo MaxCargo
        QTest::newRow("start") << int(kindStart) << "--- Start ---" << false
                               << "1 00000 11 111 11 0 0 1 0 111111";
        // Read in groups: the name, all five queue and work options, both times and the three
        // distributions are on. One shot and first fire are off, Resources is on, Gather is off,
        // Shortest is on, and the spill count and the last six fields are off.
        QTest::newRow("process") << int(kindProcess) << "--- Process ---" << true
                                 << "1 11111 11 111 00 1 0 1 0 000000";
        // The only row with Gather enabled; times and distributions are off.
        QTest::newRow("sync") << int(kindSync) << "--- Sync ---" << false
                              << "1 00000 00 000 00 0 1 1 0 000000";
        QTest::newRow("assemble") << int(kindAssemble) << "--- Assemble ---" << false
                                  << "1 00000 00 000 00 0 0 1 0 111111";
        // A stop block keeps one of the two time fields, hence the group 10.
        QTest::newRow("stop") << int(kindStop) << "--- Stop ---" << false
                              << "1 00000 10 000 00 0 0 0 0 000000";
        // Only the name may be edited among the listed controls.
        QTest::newRow("compound") << int(kindCompound) << "--- Compound ---" << false
                                  << "1 00000 00 000 00 0 0 0 0 000000";
    }
    // Compares the enabled state of 23 controls with the row's digits, then the pages allowed and
    // the page shown first.
    void ActivationEnablesByKind() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(bool, inChart);
        QFETCH(QString, enabled);
        F->Doc.Pool.Add("glue", 5, false); // Resources needs a pool
        tElement &e = AddKind(F->Doc, kind);

        tGPSSParams dlg;
        dlg.SetNode(&e);
        dlg.show();

        QCOMPARE(dlg.windowTitle(), caption);
        QCOMPARE(dlg.InChart->isVisibleTo(&dlg), inChart);
        const char *const controls[] = {
            "NodeName", "AlwaysAccept", "FinishWork", "NormalProcess", "CanInterrupt",
            "NoQueue",  "MinTime",      "MaxTime",    "Flat",          "Normal",
            "Poisson",  "OneShot",      "FirstFire",  "Resources",     "Gather",
            "Shortest", "SpillCount",   "Fixed",      "PoissonCount",  "StartCount",
            "Priority", "MinCargo",     "MaxCargo"};
        const QString flags = QString(enabled).remove(' ');
        // Guards the indexing below: a digit too many or too few in a row fails here instead of
        // shifting every later comparison.
        QCOMPARE(flags.size(), qsizetype(std::size(controls)));
        for (std::size_t i = 0; i < std::size(controls); ++i) {
            // Controls are found by object name, so renaming one in the dialog fails the next
            // check with that name in the message.
            auto *w = dlg.findChild<QWidget *>(controls[i]);
            QVERIFY2(w, controls[i]);
            QVERIFY2(w->isEnabled() == (flags[qsizetype(i)] == '1'), controls[i]);
        }
        const bool compound = kind == kindCompound;
        // The value is a set of bits, one for each page: 63 has six bits set. 24 is 8 + 16 and
        // leaves a compound two pages, which CompoundNodeRefusesTheBoxPages shows to be Block Size
        // and Pictures.
        QCOMPARE(int(dlg.AllowedPages()), compound ? 24 : 63);
        QCOMPARE(dlg.TabbedNotebook1->currentIndex(),
                 compound ? int(tGPSSParams::pageBlockSize) : int(tGPSSParams::pageInput));
    }

    // Fills a start block with values that the dialog must not show as they are stored, and checks
    // each translation.
    void ActivationShowsTheRecord() {
        F->Doc.TimeUnit = 3;
        tStartBlock &b = AddBlock<tStartBlock>(F->Doc, 0, 0);
        b.Name = "Arrivals";
        tStartPoint &n = b.Start();
        n.Mean = 1.5f;
        n.Variance = 0.25f;
        n.FirstFire = 2.0f;
        // With this distribution the variance field shows 1.5 * 1.5 = 2.25 and is locked; the
        // stored 0.25 is not shown.
        n.Distribution = distExponential;
        n.NextQueue = nqSpillOver;
        // Below the least allowed count, so the field must show 1.
        n.SpillCount = 0;
        n.Priority = 7;
        // The sign is a flag: a negative count ticks the Poisson box, and the field shows the
        // plain 4.
        n.StartCount = -4;
        n.MinCargo = 2;
        n.MaxCargo = 9;

        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();

        QCOMPARE(dlg.NodeName->text(), QString("Arrivals"));
        QCOMPARE(dlg.GroupBox1->title(), QString("Hours to do job"));
        QCOMPARE(dlg.MinTime->text(), QString("  1.50"));
        QVERIFY(dlg.Poisson->isChecked());
        QCOMPARE(Trimmed(dlg.MaxTime), QString("2.25")); // the mean squared
        QVERIFY(!dlg.MaxTime->isEnabled());
        QCOMPARE(Trimmed(dlg.FirstFire), QString("2.00"));
        QVERIFY(dlg.SpillOver->isChecked());
        QCOMPARE(dlg.SpillCount->text(), QString("1")); // max(1, stored count)
        QVERIFY(dlg.SpillCount->isEnabled());
        QCOMPARE(dlg.Priority->text(), QString("7"));
        QCOMPARE(dlg.StartCount->text(), QString("4"));
        QVERIFY(dlg.PoissonCount->isChecked());
        QCOMPARE(dlg.MinCargo->text(), QString("2"));
        QCOMPARE(dlg.MaxCargo->text(), QString("9"));
        // A start block gathers nothing, so the field shows a text instead of a number.
        QCOMPARE(dlg.Gather->text(), QString("N/A"));
        QCOMPARE(dlg.SpinWidth->value(), 120);
        QCOMPARE(dlg.SpinHeight->value(), 60);
        QCOMPARE(Trimmed(dlg.Magnification), QString("1.00"));
    }

    // Changes fields of every sort on a process and reads the whole record back after a single OK.
    void OkWritesBackAProcess() {
        tProcessBlock &b = AddBlock<tProcessBlock>(F->Doc, 40, 20);
        // The three flags are preset so that each click below has to flip them: InChart to true,
        // AlwaysAccept to false, FinishWork to true. A value simply left alone would fail.
        b.Node().InChart = false;
        b.Node().AlwaysAccept = true;
        b.Node().FinishWork = false;
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();

        Type(dlg.NodeName, "Packing");
        Click(dlg.InChart);
        Click(dlg.AlwaysAccept);
        Click(dlg.FinishWork);
        Click(dlg.CanInterrupt);
        Type(dlg.MinTime, "4.5");
        Type(dlg.MaxTime, "0.75");
        Click(dlg.Flat);
        Click(dlg.Rotation);
        dlg.SpinWidth->setValue(200);
        dlg.SpinHeight->setValue(80);
        Click(dlg.OKBtn);

        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const tNode &n = b.Node();
        QCOMPARE(b.Name, std::string("Packing"));
        QCOMPARE(n.InChart, true);
        QCOMPARE(n.AlwaysAccept, false);
        QCOMPARE(n.FinishWork, true);
        QCOMPARE(n.CanInterrupt, true);
        QCOMPARE(n.NoQueue, false);
        QCOMPARE(n.Mean, 4.5f);
        QCOMPARE(n.Variance, 0.75f);
        QCOMPARE(int(n.Distribution), int(distUniform));
        QCOMPARE(int(n.NextQueue), int(nqRotation));
        QCOMPARE(int(n.SpillCount), 1); // the field shows 0 unless Spill over is chosen
        QCOMPARE(int(b.Left), 40);
        // Resizing keeps the top left corner, so the edges become 40 + 200 = 240 and 20 + 80 =
        // 100.
        QCOMPARE(int(b.Right), 240);
        QCOMPARE(int(b.Bottom), 100);
        QVERIFY(F->Doc.Modified);
        // One OK asks for one redraw, however many fields it changed.
        QCOMPARE(F->Refreshes, 1);
    }

    // Covers the fields that belong to these two kinds alone: the gather count of a sync block,
    // then priority, start count and cargo limits of an assembly.
    void OkWritesBackSyncAndAssembly() {
        tSyncBlock &s = AddBlock<tSyncBlock>(F->Doc, 0, 0);
        {
            tGPSSParams dlg;
            dlg.SetNode(&s);
            dlg.show();
            Type(dlg.Gather, "3");
            Click(dlg.CopyAll);
            Click(dlg.OKBtn);
        }
        QCOMPARE(int(s.Sync().Gather), 3);
        QCOMPARE(int(s.Node().NextQueue), int(nqCopyAll));

        tAssembleBlock &a = AddBlock<tAssembleBlock>(F->Doc, 200, 0);
        tGPSSParams dlg;
        dlg.SetNode(&a);
        dlg.show();
        Type(dlg.Priority, "20");
        Type(dlg.StartCount, "2");
        Type(dlg.MinCargo, "1");
        Type(dlg.MaxCargo, "6");
        Click(dlg.OKBtn);
        QCOMPARE(int(a.Assemble().Priority), 20);
        QCOMPARE(int(a.Assemble().StartCount), 2);
        QCOMPARE(int(a.Assemble().MinCargo), 1);
        QCOMPARE(int(a.Assemble().MaxCargo), 6);
    }

    // The Poisson choice has no field of its own in the record. Ticking the box with 4 stores -4,
    // and opening the block again must turn that back into a 4 with the box ticked.
    void PoissonCountIsStoredNegative() {
        tStartBlock &b = AddBlock<tStartBlock>(F->Doc, 0, 0);
        {
            tGPSSParams dlg;
            dlg.SetNode(&b);
            dlg.show();
            Click(dlg.PoissonCount);
            Type(dlg.StartCount, "4");
            Click(dlg.OKBtn);
        }
        QCOMPARE(int(b.Start().StartCount), -4);
        {
            tGPSSParams dlg;
            dlg.SetNode(&b);
            dlg.show();
            QCOMPARE(dlg.StartCount->text(), QString("4"));
            QVERIFY(dlg.PoissonCount->isChecked());
        }
        // Zero also counts as Poisson, so the test for the flag has to include it and not only
        // negative numbers.
        b.Start().StartCount = 0;
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        QVERIFY(dlg.PoissonCount->isChecked());
    }

    // While Exponential is chosen, the variance field follows the mean: typing 3 shows 9.00. The
    // typed 1.5 is kept aside and returns when Normal is chosen.
    void ExponentialShowsTheSquaredMeanAndKeepsTheTypedVariance() {
        tProcessBlock &b = AddBlock<tProcessBlock>(F->Doc, 0, 0);
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        Type(dlg.MaxTime, "1.5");
        Click(dlg.Poisson);
        Type(dlg.MinTime, "3");
        QCOMPARE(dlg.MaxTime->text(), QString("  9.00"));
        QVERIFY(!dlg.MaxTime->isEnabled());
        Click(dlg.Normal);
        QCOMPARE(dlg.MaxTime->text(), QString("1.5"));
        QVERIFY(dlg.MaxTime->isEnabled());
        // Choosing it again before OK shows what gets stored: the squared mean 9, not the typed
        // 1.5.
        Click(dlg.Poisson);
        Click(dlg.OKBtn);
        QCOMPARE(b.Node().Mean, 3.0f);
        QCOMPARE(b.Node().Variance, 9.0f);
        QCOMPARE(int(b.Node().Distribution), int(distExponential));
    }

    // Starts from times that are all different from zero, so the zeros in the record can only come
    // from choosing One shot.
    void OneShotZeroesTheTimes() {
        tStartBlock &b = AddBlock<tStartBlock>(F->Doc, 0, 0);
        b.Node().Mean = 5;
        b.Node().Variance = 1;
        b.Node().FirstFire = 2;
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        Click(dlg.OneShot);
        // Both times and the first firing are set to zero and locked as soon as the button is
        // clicked; OK then writes those zeros.
        for (QLineEdit *f : {dlg.MinTime, dlg.MaxTime, dlg.FirstFire}) {
            QCOMPARE(f->text(), QString("0.0"));
            QVERIFY(!f->isEnabled());
        }
        Click(dlg.OKBtn);
        QCOMPARE(b.Node().Mean, 0.0f);
        QCOMPARE(b.Node().Variance, 0.0f);
        QCOMPARE(b.Node().FirstFire, 0.0f);
        QCOMPARE(int(b.Node().Distribution), int(distOneShot));
    }

    // The stored count follows max(1, |typed|): 0 gives 1, -3 gives 3 and 5 stays 5.
    void SpillCountIsAtLeastOneAndPositive_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-3" << 3;
        QTest::newRow("positive") << "5" << 5;
    }
    void SpillCountIsAtLeastOneAndPositive() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        tProcessBlock &b = AddBlock<tProcessBlock>(F->Doc, 0, 0);
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        QVERIFY(!dlg.SpillCount->isEnabled());
        // The count field is disabled until this rule is chosen, so the click must come before the
        // typing.
        Click(dlg.SpillOver);
        QVERIFY(dlg.SpillCount->isEnabled());
        Type(dlg.SpillCount, typed);
        Click(dlg.OKBtn);
        QCOMPARE(int(b.Node().SpillCount), stored);
        QCOMPARE(int(b.Node().NextQueue), int(nqSpillOver));
    }

    // The first OK keeps all typed digits, but the field of a reopened dialog holds two decimals.
    // For "1.234" an unedited second OK therefore changes the stored 1.234 to 1.23.
    void MeanIsStoredAbsoluteAndShownWithTwoDecimals_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("first");
        QTest::addColumn<float>("reopened");
        QTest::newRow("three decimals") << "1.234" << 1.234f << 1.23f;
        QTest::newRow("negative") << "-5" << 5.0f << 5.0f;
        QTest::newRow("empty") << "" << 0.0f << 0.0f;
    }
    void MeanIsStoredAbsoluteAndShownWithTwoDecimals() {
        QFETCH(QString, typed);
        QFETCH(float, first);
        QFETCH(float, reopened);
        tProcessBlock &b = AddBlock<tProcessBlock>(F->Doc, 0, 0);
        // A start value other than zero makes the empty row meaningful: 0 has to be written, not
        // just left over.
        b.Node().Mean = 8;
        {
            tGPSSParams dlg;
            dlg.SetNode(&b);
            dlg.show();
            Type(dlg.MinTime, typed);
            Click(dlg.OKBtn);
        }
        QCOMPARE(b.Node().Mean, first);
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        // Nothing is edited here; the OK alone converts the shown text back into the record.
        Click(dlg.OKBtn);
        QCOMPARE(b.Node().Mean, reopened);
    }

    // OK stores name, size and mean, then fails on the variance "abc". The next-queue rule is
    // converted later, so the record keeps Shortest although Rotation is already chosen in the
    // dialog.
    void BadRealKeepsTheOtherEditsAndTheDialogOpen() {
        tProcessBlock &b = AddBlock<tProcessBlock>(F->Doc, 0, 0);
        b.Node().Variance = 0.5f;
        b.Node().FirstFire = 0.0f;
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        Type(dlg.NodeName, "Renamed");
        dlg.SpinWidth->setValue(150);
        Type(dlg.MinTime, "2.5");
        Type(dlg.MaxTime, "abc");
        Click(dlg.Rotation);
        Click(dlg.OKBtn);

        QVERIFY(dlg.isVisible());
        QCOMPARE(F->Sink.Entries.size(), std::size_t(1));
        QCOMPARE(F->Sink.Entries[0].Text, std::string("Real conversion error \"abc\""));
        QCOMPARE(F->Sink.Entries[0].Caption, std::string("Error"));
        QCOMPARE(F->Sink.Beeps, 0);
        // What was converted before the bad field is stored; the model knows it changed.
        QCOMPARE(b.Name, std::string("Renamed"));
        QCOMPARE(int(b.Right - b.Left), 150);
        QCOMPARE(b.Node().Mean, 2.5f);
        QCOMPARE(b.Node().Variance, 0.5f);
        QCOMPARE(int(b.Node().NextQueue), int(nqShortest));
        QVERIFY(F->Doc.Modified);
        // Every typed field is still there to be mended.
        QCOMPARE(dlg.MinTime->text(), QString("2.5"));
        QVERIFY(dlg.Rotation->isChecked());
        // The dialog turns to the page of the bad field and puts the focus there, so the user can
        // type the correction at once.
        QCOMPARE(dlg.TabbedNotebook1->currentIndex(), int(tGPSSParams::pageProcessing));
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.MaxTime));

        // The second OK runs through every field again, so the Rotation choice that was not
        // reached before is stored now.
        Type(dlg.MaxTime, "1");
        Click(dlg.OKBtn);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(b.Node().Variance, 1.0f);
        QCOMPARE(int(b.Node().NextQueue), int(nqRotation));
    }

    // Real fields are converted before the integers: the mean 6 is stored, "high" stops the run,
    // and the 12 typed for the largest cargo never reaches the record, which keeps 0.
    void BadIntegerKeepsTheRealsConvertedBefore() {
        tStartBlock &b = AddBlock<tStartBlock>(F->Doc, 0, 0);
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        Type(dlg.MinTime, "6");
        Type(dlg.Priority, "high");
        Type(dlg.MaxCargo, "12");
        Click(dlg.OKBtn);
        QVERIFY(dlg.isVisible());
        QCOMPARE(F->Sink.Texts(), std::vector<std::string>{"Integer conversion error \"high\""});
        QCOMPARE(b.Node().Mean, 6.0f);
        QCOMPARE(int(b.Start().MaxCargo), 0);
        QCOMPARE(dlg.TabbedNotebook1->currentIndex(), int(tGPSSParams::pageOutput));
    }

    // Clones form a ring. Editing any member changes the record of all of them, so the dialog is
    // opened on the clone of a clone rather than on the original.
    void EditingACloneChangesTheWholeRing() {
        tProcessBlock &original = AddBlock<tProcessBlock>(F->Doc, 0, 0);
        tProcessBlock &second = CloneBlock(F->Doc, original);
        tProcessBlock &third = CloneBlock(F->Doc, second);
        // An ordinary block in the same document, to show that the change stops at the ring.
        tProcessBlock &outsider = AddBlock<tProcessBlock>(F->Doc, 400, 0);
        // Saved before OK because the record is shared but the position belongs to each member.
        const int secondLeft = second.Left;

        tGPSSParams dlg;
        dlg.SetNode(&third);
        dlg.show();
        Type(dlg.NodeName, "Weld");
        Type(dlg.MinTime, "7");
        Click(dlg.Random);
        Click(dlg.OKBtn);

        for (tProcessBlock *member : {&original, &second, &third}) {
            QCOMPARE(member->Name, std::string("Weld"));
            QCOMPARE(member->Node().Mean, 7.0f);
            QCOMPARE(int(member->Node().NextQueue), int(nqRandom));
        }
        QCOMPARE(int(second.Left), secondLeft); // members keep their places
        // Compared with a newly built process, so the expected mean follows the program's default
        // and is not written out here.
        QCOMPARE(outsider.Node().Mean, tProcessBlock(0, 0, 1).Node().Mean);
    }

    // Switching to a forbidden page is undone at once with one message, while moving to Pictures
    // is accepted without a second one.
    void CompoundNodeRefusesTheBoxPages() {
        tElement &c = AddKind(F->Doc, kindCompound);
        tGPSSParams dlg;
        dlg.SetNode(&c);
        dlg.show();
        QCOMPARE(dlg.TabbedNotebook1->currentIndex(), int(tGPSSParams::pageBlockSize));
        dlg.TabbedNotebook1->setCurrentIndex(tGPSSParams::pageInput);
        QCOMPARE(dlg.TabbedNotebook1->currentIndex(), int(tGPSSParams::pageBlockSize));
        QCOMPARE(
            F->Sink.Texts(),
            std::vector<std::string>{"Only Block Size and Pictures are valid for Compound nodes."});
        QCOMPARE(F->Sink.Entries[0].Caption, std::string("Information"));
        QVERIFY(F->Sink.Entries[0].Icon == tIcon::Information);
        dlg.TabbedNotebook1->setCurrentIndex(tGPSSParams::pagePictures);
        QCOMPARE(dlg.TabbedNotebook1->currentIndex(), int(tGPSSParams::pagePictures));
        QCOMPARE(F->Sink.Entries.size(), std::size_t(1));

        // The size is the part of a compound that this dialog does write back.
        dlg.SpinWidth->setValue(180);
        Click(dlg.OKBtn);
        QCOMPARE(int(c.Right - c.Left), 180);
    }

    void SizeIsLimitedAndDefaultRestoresIt() {
        tProcessBlock &b = AddBlock<tProcessBlock>(F->Doc, 0, 0);
        // Width 300 and height 10 lie outside the limits on purpose, one above and one below.
        b.Right = 300;
        b.Bottom = 10;
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        // The fields cut the size to 240 and 30 on loading, so even an OK without edits changes
        // the block.
        QCOMPARE(dlg.SpinWidth->value(), 240);
        QCOMPARE(dlg.SpinHeight->value(), 30);
        Click(dlg.OKBtn);
        QCOMPARE(int(b.Right), 240);
        QCOMPARE(int(b.Bottom), 30);

        tGPSSParams again;
        again.SetNode(&b);
        again.show();
        // Fills the size fields with 120 and 60. This dialog is not confirmed, so only the fields
        // are checked.
        Click(again.DefaultSize);
        QCOMPARE(again.SpinWidth->value(), 120);
        QCOMPARE(again.SpinHeight->value(), 60);
    }

    // One OK with the size option ticked reaches every block and the compound in the document,
    // gives them all the new size and moves their centres onto the grid.
    void UseForAllBlocksResizesAndSnapsEveryBox() {
        tProcessBlock &a = AddBlock<tProcessBlock>(F->Doc, 0, 0);
        tStopBlock &s = AddBlock<tStopBlock>(F->Doc, 320, 160);
        tElement &c = AddKind(F->Doc, kindCompound);
        // A label is in the document too but is not a box, so its rectangle must come through
        // unchanged.
        auto label = std::make_unique<tLabel>(500, 500, "note");
        tLabel &l = *label;
        F->Doc.Insert(0, std::move(label));
        const tWorldRect labelBefore{l.Left, l.Top, l.Right, l.Bottom};
        // Snapping is switched on only after the elements are in place, since init turns it off
        // for every test.
        View.GridSnap = true;
        View.GridSize = 32;

        tGPSSParams dlg;
        dlg.SetNode(&a);
        dlg.show();
        dlg.SpinWidth->setValue(100);
        dlg.SpinHeight->setValue(50);
        Click(dlg.SizeAll);
        Click(dlg.OKBtn);

        // (0,0)-(100,50): centre (50,25) snaps to (64,32).
        QCOMPARE((tWorldRect{a.Left, a.Top, a.Right, a.Bottom}), (tWorldRect{14, 7, 114, 57}));
        // The compound started at the origin like the first block, so both are shifted by the same
        // 14 and 7 and end up on one rectangle.
        QCOMPARE((tWorldRect{c.Left, c.Top, c.Right, c.Bottom}), (tWorldRect{14, 7, 114, 57}));
        // (320,160)-(420,210): centre (370,185) snaps to (384,192).
        QCOMPARE((tWorldRect{s.Left, s.Top, s.Right, s.Bottom}), (tWorldRect{334, 167, 434, 217}));
        QCOMPARE((tWorldRect{l.Left, l.Top, l.Right, l.Bottom}), labelBefore);
    }

    // OK returns true and stores the name. Cancel returns false and must leave the name "Exit" in
    // place, although "Other" was typed.
    void RunEditNodeDialogConfirmsOrCancels() {
        tStopBlock &b = AddBlock<tStopBlock>(F->Doc, 0, 0);
        const auto modal1 = WhenModal<tGPSSParams>([](tGPSSParams &d) {
            Type(d.NodeName, "Exit");
            Click(d.OKBtn);
        });
        QVERIFY(RunEditNodeDialog(nullptr, b));
        QCOMPARE(b.Name, std::string("Exit"));
        QVERIFY(F->Doc.Modified);

        // Cleared by hand, since the first run set it; otherwise a Cancel that marks the document
        // would go unnoticed.
        F->Doc.Modified = false;
        const auto modal2 = WhenModal<tGPSSParams>([](tGPSSParams &d) {
            Type(d.NodeName, "Other");
            Click(d.CancelBtn);
        });
        QVERIFY(!RunEditNodeDialog(nullptr, b));
        QCOMPARE(b.Name, std::string("Exit"));
        QVERIFY(!F->Doc.Modified);
    }

    // Opens the resource dialog from inside Edit Node. Its own OK stores the need in the node
    // straight away, without waiting for OK in the outer dialog, which must still be open.
    void ResourcesButtonOpensNodeResources() {
        F->Doc.Pool.Add("glue", 5, false);
        tProcessBlock &b = AddBlock<tProcessBlock>(F->Doc, 0, 0);
        tGPSSParams dlg;
        dlg.SetNode(&b);
        dlg.show();
        QVERIFY(dlg.Resources->isEnabled());
        // Queued before the click on Resources, because that click does not return until the inner
        // dialog has closed.
        const auto modal3 = WhenModal<TNodeResources>([](TNodeResources &r) {
            r.SrcList->item(0)->setSelected(true);
            Click(r.IncludeBtn);
            Click(r.OKBtn);
        });
        Click(dlg.Resources);
        QCOMPARE(b.Node().Needs.Count(), 1);
        // The pool was given "glue" in small letters, and the stored need carries the name in
        // capitals.
        QCOMPARE(b.Node().Needs[0].Name, std::string("GLUE"));
        QVERIFY(dlg.isVisible());
    }

    void GuardedShowBeepsOnAProgramErrorAndReshowsOnAnyOther() {
        // A dialog whose first show fails with an error outside the program's family, whose
        // second show fails with a program error.
        QDialog dlg;
        int shows = 0;
        // With an interval of zero it fires whenever the event loop is free, so it also runs
        // inside the loop of each modal show and can raise an error from there.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &dlg, [&] {
            // Ticks that arrive while the dialog is not on screen must not count as a show or
            // raise an error.
            if (!dlg.isVisible())
                return;
            ++shows;
            // RunGuarded catches what the callback throws; an exception must not pass out through
            // Qt's event handling.
            RunGuarded(dlg, [&] {
                if (shows == 1)
                    throw std::runtime_error("out of order");
                throw EditNode("In OkButtonClick");
            });
        });
        timer.start(0);
        // The runtime_error of the first show leads to a second one, and the program error then
        // ends the loop as rejected, which makes two shows in all.
        QCOMPARE(ShowDialogGuarded(dlg), int(QDialog::Rejected));
        QCOMPARE(shows, 2);
        QCOMPARE(F->Sink.Texts(), (std::vector<std::string>{"out of order", "In OkButtonClick"}));
        // Both errors are reported, but only the program error beeps.
        QCOMPARE(F->Sink.Beeps, 1);
        QVERIFY(DialogError(dlg) == tDialogError::Program);
    }
};

// Generates main for the class above, whose moc output has to be included in this same source
// file.
QTEST_MAIN(tEditNodeTest)
#include "edit_node_test.moc"
