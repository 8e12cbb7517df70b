// The session's notifications reach Qt as signals, and an adapter that is gone is told nothing.
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "editor/session_signals.h"
#include "model/messages.h"
#include "session/session.h"
#include "support/test_session.h"

using namespace fv;

// Drives a tSession through commands and checks what its tSessionSignals adapters pass on, both as
// Qt signals and as requests to a program object. Each test builds sink, environment and session
// before the adapters that refer to them, so the adapters are destroyed first. The spies add up
// emissions over a whole test, so the expected counts are running totals and depend on the order
// of the commands.
class tSessionSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void CommandsEmitTheirSignals() {
        tRecordingSink sink;
        tRunEnvironment env;
        tSession session(sink, env);
        tSessionSignals signals_(session);
        QCOMPARE(&signals_.Session(), &session);
        // The spies attach before the first command because a QSignalSpy counts only what is
        // emitted after its construction.
        QSignalSpy replaced(&signals_, &tSessionSignals::DocumentReplaced);
        QSignalSpy changed(&signals_, &tSessionSignals::DocumentChanged);
        QSignalSpy runState(&signals_, &tSessionSignals::RunStateChanged);

        session.New();
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(runState.count(), 1);
        tBlock &start = session.NewBlock(kindStart, 0, 0);
        tBlock &stop = session.NewBlock(kindStop, 200, 0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(session.Connect(start, stop), tConnectResult::Connected);
        QCOMPARE(changed.count(), 3);
        // A refused connection changes nothing and says nothing to the windows.
        QCOMPARE(session.Connect(stop, start), tConnectResult::TargetIsStart);
        QCOMPARE(changed.count(), 3);
        session.Reset();
        // New() gave the first run state signal and Reset() the second, while the commands between
        // them added none.
        QCOMPARE(runState.count(), 2);
    }

    // A window's requests reach the program the adapter was given; without one they do nothing.
    void RequestsGoToTheProgramOrNowhere() {
        tRecordingSink sink;
        tRunEnvironment env;
        tSession session(sink, env);
        test::tTestProgram program;
        int helped = 0;
        program.Help = [&](int context) { helped = context; };
        program.AutoEdit = true;
        tSessionSignals answered(session, program);
        QCOMPARE(&answered.Doc(), &session.Doc());
        QCOMPARE(&answered.Control(), &session.Control());
        answered.Program().UpdateCommands();
        answered.Program().SetHint("Weld");
        answered.Program().ShowHelp(130);
        QCOMPARE(program.CommandUpdates, 1);
        QCOMPARE(program.Hints, std::vector<std::string>{"Weld"});
        QCOMPARE(helped, 130);
        QVERIFY(answered.Program().AutomaticEdit());
        QVERIFY(answered.Program().HelpAvailable());

        // This adapter shares the session with the one above but has no program. The counter
        // staying at 1 and helped at 130, not 140, shows that its requests do not leak to the
        // other adapter's program.
        tSessionSignals alone(session);
        alone.Program().UpdateCommands();
        alone.Program().ShowHelp(140);
        QCOMPARE(program.CommandUpdates, 1);
        QCOMPARE(helped, 130);
        QVERIFY(!alone.Program().AutomaticEdit());
        QVERIFY(!alone.Program().HelpAvailable());
    }

    void AnAdapterThatIsGoneIsNotTold() {
        tRecordingSink sink;
        tRunEnvironment env;
        tSession session(sink, env);
        auto first = std::make_unique<tSessionSignals>(session);
        tSessionSignals second(session);
        QSignalSpy changed(&second, &tSessionSignals::DocumentChanged);
        // The session outlives this adapter, so the next command would call into a destroyed
        // object if it were still registered. The count of 1 also shows that the remaining adapter
        // is still told.
        first.reset();
        session.NewBlock(kindProcess, 0, 0);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(tSessionSignalsTest)
#include "session_signals_test.moc"
