// The resource dialogs: the pool (create, recount, delete with the needs that refer to it, OK's
// reset), Create Resource (upper-case names, duplicates, bad counts) and Node Resources (the
// working copy, token amounts by disposition, Cancel).
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "editor/dialogs.h"
#include "editor/resource_dialogs.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"
#include "support/dialog_driving.h"
#include "support/run_control_access.h"
#include "support/test_session.h"

using namespace fv;

namespace {

using fv::test::Click;
using fv::test::Lines;
using fv::test::Type;
using fv::test::WhenModal;

// The order of the members matters: the session is built on Doc and Sink, and Run is a reference
// into the session, so each must follow what it uses.
struct tFixture {
    tScreen Doc;
    tRecordingSink Sink;
    fv::test::tTestSession S{Doc, Sink};
    tRunControl &Run = S.Run();
};

// The document owns the block. Moving the unique_ptr hands over the pointer and not the object, so
// the reference taken before stays valid. Inserting at 0 puts a later block ahead of an earlier
// one.
tProcessBlock &AddProcess(tScreen &doc, int x, const char *name) {
    auto block = std::make_unique<tProcessBlock>(x, 0, doc.BlocksPerCycle);
    tProcessBlock &b = *block;
    b.Name = name;
    doc.Insert(0, std::move(block));
    return b;
}

// The text must match the whole line, count and mark included, as in "NAILS : 100 *", so selecting
// also checks what is shown. In a list that allows several selections, earlier ones stay.
void Select(QListWidget *list, const QString &text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    items.front()->setSelected(true);
}

// Answers the next input box with a text (OK) or cancels it (no text).
fv::test::tModalExpectation AnswerInput(const std::optional<QString> &text,
                                        QString *prompt = nullptr, QString *shown = nullptr) {
    // The handler runs later, while the box is open, so the text is copied into it, but prompt and
    // shown are bare pointers whose targets must still exist then. The prompt is stored as title,
    // bar, label: "Token|New value for token".
    return WhenModal<QDialog>([text, prompt, shown](QDialog &box) {
        auto *edit = box.findChild<QLineEdit *>("Value");
        if (prompt)
            *prompt = box.windowTitle() + "|" + box.findChild<QLabel *>()->text();
        if (shown && edit)
            *shown = edit->text();
        if (text && edit) {
            Type(edit, *text);
            box.accept();
        } else {
            box.reject();
        }
    });
}

} // namespace

class tResourceDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tFixture> F;

private slots:
    // A new document, sink and session for each test and data row, so pools and messages never
    // carry over.
    void init() { F = std::make_unique<tFixture>(); }
    void cleanup() { F.reset(); }

    // Names are shown in upper case and a consumable resource ends in " *". BENCH comes before
    // NAILS although it was added second. The two buttons need a selected line to act on.
    void PoolListsTheResourcesAndEnablesBySelection() {
        F->Doc.Pool.Add("nails", 100, true);
        F->Doc.Pool.Add("bench", 2, false);
        TEditResource dlg(F->S.Signals);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Resource Pool"));
        QCOMPARE(Lines(dlg.ListBox1), (QStringList{"BENCH : 2", "NAILS : 100 *"}));
        QVERIFY(!dlg.Tokens->isEnabled());
        QVERIFY(!dlg.Delete->isEnabled());
        Select(dlg.ListBox1, "NAILS : 100 *");
        QVERIFY(dlg.Tokens->isEnabled());
        QVERIFY(dlg.Delete->isEnabled());
    }

    void NewResourceAddsToThePool() {
        F->Doc.Pool.Add("bench", 2, false);
        TEditResource dlg(F->S.Signals);
        dlg.show();
        // The handler is set up before the click, because the click opens a modal dialog and does
        // not return until that dialog is closed. The returned object is kept alive for the same
        // time.
        const auto modal1 = WhenModal<TCreateResource>([](TCreateResource &c) {
            QCOMPARE(c.Tokens->text(), QString("1"));
            Type(c.Name, "glue");
            Type(c.Tokens, "5");
            Click(c.Consume);
            Click(c.OKBtn);
        });
        Click(dlg.NewResource);
        QCOMPARE(F->Doc.Pool.Count(), 2);
        // The name was typed as "glue" but is found as "GLUE", so it was put in upper case on its
        // way into the pool.
        const tResource &glue = F->Doc.Pool[F->Doc.Pool.IndexOf("GLUE")];
        QCOMPARE(glue.Total, 5);
        // A new resource starts with all its tokens free: Current equals Total.
        QCOMPARE(glue.Current, 5);
        QVERIFY(glue.Consumable);
        QVERIFY(F->Doc.Modified);
        QCOMPARE(Lines(dlg.ListBox1), (QStringList{"BENCH : 2", "GLUE : 5 *"}));
    }

    // The comparison ignores case, since "glue" meets the "GLUE" already there. The dialog closes
    // as rejected after a warning, and the old total of 3 is not replaced by 9.
    void DuplicateResourceIsRefused() {
        F->Doc.Pool.Add("GLUE", 3, false);
        TCreateResource create(F->S.Signals);
        create.show();
        Type(create.Name, "glue");
        Type(create.Tokens, "9");
        Click(create.OKBtn);
        QVERIFY(!create.isVisible());
        QCOMPARE(create.result(), int(QDialog::Rejected));
        QCOMPARE(F->Sink.Texts(), std::vector<std::string>{"Resource already exists"});
        QCOMPARE(F->Sink.Entries[0].Caption, std::string("Error"));
        QVERIFY(F->Sink.Entries[0].Icon == tIcon::Warning);
        QCOMPARE(F->Doc.Pool.Count(), 1);
        QCOMPARE(F->Doc.Pool[0].Total, 3);
        QVERIFY(!F->Doc.Modified);
    }

    // A count that is no number gives a message and leaves the dialog open, with the name still as
    // typed, so the user can correct the count alone.
    void BadTokenCountKeepsCreateResourceOpen() {
        TCreateResource create(F->S.Signals);
        create.show();
        Type(create.Name, "paper");
        Type(create.Tokens, "many");
        Click(create.OKBtn);
        QVERIFY(create.isVisible());
        QCOMPARE(F->Sink.Texts(), std::vector<std::string>{"Integer conversion error \"many\""});
        QVERIFY(F->Doc.Pool.Empty());
        QCOMPARE(create.Name->text(), QString("paper"));
        // 40000 lies above 32767, the largest signed 16-bit value, so the count must be read and
        // stored in a wider type.
        Type(create.Tokens, "40000"); // more than 16 bits hold
        Click(create.OKBtn);
        QVERIFY(!create.isVisible());
        // The same dialog accepted the corrected count. The name is put in upper case only in the
        // pool; the field above still read "paper".
        QCOMPARE(F->Doc.Pool[0].Name, std::string("PAPER"));
        QCOMPARE(F->Doc.Pool[0].Total, 40000);
    }

    void TokenCountSetsStartAndCurrent() {
        F->Doc.Pool.Add("bench", 2, false);
        // Current is set apart from Total, 1 against 2, so that the checks below can tell which of
        // them the list and the input box show.
        F->Doc.Pool[0].Current = 1;
        TEditResource dlg(F->S.Signals);
        dlg.show();
        // The line shows the current amount, 1, and not the total of 2; the input box starts from
        // the same figure.
        Select(dlg.ListBox1, "BENCH : 1");
        QString prompt, shown;
        const auto modal2 = AnswerInput(QString("12"), &prompt, &shown);
        Click(dlg.Tokens);
        QCOMPARE(prompt, QString("Token|New value for token"));
        QCOMPARE(shown, QString("1"));
        // The new value replaces both amounts, so 12 tokens are in the pool and 12 are free,
        // whatever was taken before.
        QCOMPARE(F->Doc.Pool[0].Total, 12);
        QCOMPARE(F->Doc.Pool[0].Current, 12);
        QCOMPARE(Lines(dlg.ListBox1), QStringList{"BENCH : 12"});
        QVERIFY(F->Doc.Modified);

        Select(dlg.ListBox1, "BENCH : 12");
        // This time the text is no number: the pool dialog stays open, the text is quoted in the
        // message and the total remains 12.
        const auto modal3 = AnswerInput(QString("x"));
        Click(dlg.Tokens);
        QVERIFY(dlg.isVisible());
        QCOMPARE(F->Sink.Texts(), std::vector<std::string>{"Integer conversion error \"x\""});
        QCOMPARE(F->Doc.Pool[0].Total, 12);
    }

    // Two nodes need glue and one of them also needs bench, so the test can tell removing one need
    // from emptying a node's whole list.
    void DeleteRemovesTheResourceAndEveryNeedOfIt() {
        F->Doc.Pool.Add("glue", 5, false);
        F->Doc.Pool.Add("bench", 2, false);
        tProcessBlock &a = AddProcess(F->Doc, 0, "A");
        tProcessBlock &b = AddProcess(F->Doc, 200, "B");
        a.Node().Needs.Add("glue", 1, false);
        a.Node().Needs.Add("bench", 1, false);
        b.Node().Needs.Add("glue", 2, false);

        TEditResource dlg(F->S.Signals);
        dlg.show();
        Select(dlg.ListBox1, "GLUE : 5");
        // The sink gives the scripted answer to the question. With No, neither the pool nor the
        // needs may change.
        F->Sink.Answers = {tAnswer::No};
        Click(dlg.Delete);
        QCOMPARE(F->Doc.Pool.Count(), 2);
        QCOMPARE(a.Node().Needs.Count(), 2);

        Select(dlg.ListBox1, "GLUE : 5");
        F->Sink.Answers = {tAnswer::Yes};
        Click(dlg.Delete);
        // The last entry is read because the refused attempt had already recorded the same
        // question.
        QCOMPARE(F->Sink.Entries.back().Text, std::string("Delete all reference to: GLUE"));
        QCOMPARE(F->Sink.Entries.back().Caption, std::string("Confirm"));
        QVERIFY(F->Sink.Entries.back().Question);
        QCOMPARE(Lines(dlg.ListBox1), QStringList{"BENCH : 2"});
        // Node A keeps its need of BENCH and loses only GLUE, while node B, which needed nothing
        // else, ends with an empty list.
        QCOMPARE(a.Node().Needs.Count(), 1);
        QCOMPARE(a.Node().Needs[0].Name, std::string("BENCH"));
        QVERIFY(b.Node().Needs.Empty());
        QVERIFY(F->Doc.Modified);
    }

    // The resource starts as a run might leave it: 1 of 5 tokens free and 3 in use. OK has to end
    // the run and put the pool back to its starting state.
    void PoolOkResetsTheRunAndTheUsage() {
        F->Doc.Pool.Add("glue", 5, false);
        F->Doc.Pool[0].Current = 1;
        F->Doc.Pool[0].InUse = 3;
        // The flag is set through the test access class, so no simulation has to be run to get an
        // existing run.
        tRunControlTestAccess::SetRunExists(F->Run, true);
        // Set up first, since RunResourcePoolDialog blocks until its dialog closes; the handler
        // presses OK from inside.
        const auto modal4 = WhenModal<TEditResource>([](TEditResource &d) { Click(d.OKBtn); });
        QVERIFY(RunResourcePoolDialog(F->S.Signals, nullptr));
        QVERIFY(!F->Run.RunExists());
        QCOMPARE(F->Doc.Pool[0].Current, 5);
        QCOMPARE(F->Doc.Pool[0].InUse, 0);
        // The usage table is laid out anew, with one row for the one resource and a column for
        // each block of the cycle.
        QCOMPARE(F->Doc.PoolUse.Rows.size(), std::size_t(1));
        QCOMPARE(F->Doc.PoolUse.Rows[0].size(), std::size_t(F->Doc.BlocksPerCycle));
        QVERIFY(F->S.Program.Refreshes >= 1);
    }

    // Follows the needs from the pool list into the working copy and, on OK, into the node.
    void NodeResourcesIncludesExcludesAndWritesOnOk() {
        F->Doc.Pool.Add("nails", 100, true);
        F->Doc.Pool.Add("bench", 2, false);
        tProcessBlock &p = AddProcess(F->Doc, 0, "Joinery");
        TNodeResources dlg(F->S.Signals);
        dlg.SetNode(&p);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Node Resources"));
        QCOMPARE(dlg.DstLabel->text(), QString("Joinery"));
        QVERIFY(dlg.Duration->isChecked());
        QVERIFY(!dlg.IncludeBtn->isEnabled());
        QVERIFY(!dlg.ExcludeBtn->isEnabled());
        QVERIFY(!dlg.Tokens->isEnabled());

        // The second selection adds to the first, so one click on Include takes both lines.
        Select(dlg.SrcList, "NAILS : 100 *");
        Select(dlg.SrcList, "BENCH : 2");
        QVERIFY(dlg.IncludeBtn->isEnabled());
        Click(dlg.IncludeBtn);
        // A resource is needed at most once: the second click neither doubles a line nor raises
        // its count. Each need begins at 1 token, although the pool holds 100 nails and 2 benches.
        Click(dlg.IncludeBtn); // already needed: nothing more
        // A need never shows the consumable mark.
        QCOMPARE(Lines(dlg.DstList), (QStringList{"BENCH : 1", "NAILS : 1"}));
        QCOMPARE(dlg.WorkingCopy().Count(), 2);
        QVERIFY(p.Node().Needs.Empty()); // only OK writes back

        Select(dlg.DstList, "BENCH : 1");
        QVERIFY(dlg.ExcludeBtn->isEnabled());
        QVERIFY(dlg.Tokens->isEnabled());
        Click(dlg.ExcludeBtn);
        QCOMPARE(Lines(dlg.DstList), QStringList{"NAILS : 1"});

        // The choice of Seize reaches the node as dispLock, written together with the needs when
        // OK is pressed.
        Click(dlg.Seize);
        Click(dlg.OKBtn);
        QCOMPARE(p.Node().Needs.Count(), 1);
        QCOMPARE(p.Node().Needs[0].Name, std::string("NAILS"));
        QCOMPARE(p.Node().Needs[0].Total, 1);
        // NAILS is consumable in the pool, but the mark is not copied to the need.
        QVERIFY(!p.Node().Needs[0].Consumable);
        QCOMPARE(int(p.Node().Disposition), int(dispLock));
        QVERIFY(F->Doc.Modified);
    }

    // Every kind of change is made, one need included, one excluded and the disposition switched,
    // so Cancel has to discard all three.
    void NodeResourcesCancelKeepsTheNeeds() {
        F->Doc.Pool.Add("bench", 2, false);
        F->Doc.Pool.Add("glue", 5, false);
        tProcessBlock &p = AddProcess(F->Doc, 0, "P");
        p.Node().Needs.Add("bench", 2, false);
        p.Node().Disposition = dispUnlock;
        TNodeResources dlg(F->S.Signals);
        dlg.SetNode(&p);
        dlg.show();
        // The dialog starts from the node's stored disposition: dispUnlock checks Release, and the
        // button's caption goes with it.
        QVERIFY(dlg.Release->isChecked());
        QCOMPARE(dlg.Tokens->text(), QString("Tokens Released"));
        Select(dlg.SrcList, "GLUE : 5");
        Click(dlg.IncludeBtn);
        Select(dlg.DstList, "BENCH : 2");
        Click(dlg.ExcludeBtn);
        Click(dlg.Refill);
        Click(dlg.CancelBtn);
        QCOMPARE(p.Node().Needs.Count(), 1);
        QCOMPARE(p.Node().Needs[0].Name, std::string("BENCH"));
        QCOMPARE(p.Node().Needs[0].Total, 2);
        QCOMPARE(int(p.Node().Disposition), int(dispUnlock));
        QVERIFY(!F->Doc.Modified);

        // The next opening loads afresh.
        dlg.show();
        QCOMPARE(Lines(dlg.DstList), QStringList{"BENCH : 2"});
    }

    // The first column is the object name of a radio button, used to find it in the dialog. The
    // last is what remains of an entered -3: Refill keeps -3, the other three store 3.
    void TokenAmountsKeepTheirSignOnlyWhenModifyingThePool_data() {
        QTest::addColumn<QString>("disposition");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("stored");
        QTest::newRow("modify") << "Refill"
                                << "+/- Tokens" << -3;
        QTest::newRow("duration") << "Duration"
                                  << "Tokens Needed" << 3;
        QTest::newRow("seize") << "Seize"
                               << "Tokens Needed" << 3;
        QTest::newRow("release") << "Release"
                                 << "Tokens Released" << 3;
    }
    // Each row chooses a disposition, enters -3 for the one need and follows the amount from the
    // list line to the node.
    void TokenAmountsKeepTheirSignOnlyWhenModifyingThePool() {
        QFETCH(QString, disposition);
        QFETCH(QString, caption);
        QFETCH(int, stored);
        F->Doc.Pool.Add("money", 50, true);
        tProcessBlock &p = AddProcess(F->Doc, 0, "Till");
        p.Node().Needs.Add("money", 1, false);
        TNodeResources dlg(F->S.Signals);
        dlg.SetNode(&p);
        dlg.show();
        Click(dlg.findChild<QRadioButton *>(disposition));
        QCOMPARE(dlg.Tokens->text(), caption);
        Select(dlg.DstList, "MONEY : 1");
        QString prompt;
        const auto modal5 = AnswerInput(QString("-3"), &prompt);
        Click(dlg.Tokens);
        // The prompt names the chosen resource without its count, so the name is taken out of the
        // line "MONEY : 1".
        QCOMPARE(prompt, QString("Token|MONEY -- Needed for node"));
        QCOMPARE(Lines(dlg.DstList), QStringList{"MONEY : " + QString::number(stored)});
        Click(dlg.OKBtn);
        // Both amounts of the need get the stored value, sign included; a need has no separate
        // starting and current figure after this.
        QCOMPARE(p.Node().Needs[0].Current, stored);
        QCOMPARE(p.Node().Needs[0].Total, stored);
    }

    // A bad amount is refused without closing the dialog or undoing earlier work: the need stays
    // at 1 token and OK still writes it to the node.
    void BadTokenAmountKeepsNodeResourcesOpen() {
        F->Doc.Pool.Add("money", 50, false);
        tProcessBlock &p = AddProcess(F->Doc, 0, "Till");
        TNodeResources dlg(F->S.Signals);
        dlg.SetNode(&p);
        dlg.show();
        Select(dlg.SrcList, "MONEY : 50");
        Click(dlg.IncludeBtn);
        Select(dlg.DstList, "MONEY : 1");
        const auto modal6 = AnswerInput(QString("lots"));
        Click(dlg.Tokens);
        QVERIFY(dlg.isVisible());
        QCOMPARE(F->Sink.Texts(), std::vector<std::string>{"Integer conversion error \"lots\""});
        QCOMPARE(Lines(dlg.DstList), QStringList{"MONEY : 1"}); // the include is kept
        Click(dlg.OKBtn);
        QCOMPARE(p.Node().Needs.Count(), 1);
    }
};

// Supplies main with a QApplication and runs every private slot as a test, apart from init,
// cleanup and the _data function. The generated moc code must follow the class it describes.
QTEST_MAIN(tResourceDialogsTest)
#include "resource_dialogs_test.moc"
