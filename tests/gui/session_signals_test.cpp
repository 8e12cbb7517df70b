// The session's notifications reach Qt as signals, and an adapter that is gone is told nothing.
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "editor/session_signals.h"
#include "model/messages.h"
#include "session/session.h"

using namespace fv;

class tSessionSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void CommandsEmitTheirSignals() {
        tRecordingSink sink;
        tRunEnvironment env;
        tSession session(sink, env);
        tSessionSignals signals_(session);
        QCOMPARE(&signals_.Session(), &session);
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
        QCOMPARE(runState.count(), 2);
    }

    void AnAdapterThatIsGoneIsNotTold() {
        tRecordingSink sink;
        tRunEnvironment env;
        tSession session(sink, env);
        auto first = std::make_unique<tSessionSignals>(session);
        tSessionSignals second(session);
        QSignalSpy changed(&second, &tSessionSignals::DocumentChanged);
        first.reset();
        session.NewBlock(kindProcess, 0, 0);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(tSessionSignalsTest)
#include "session_signals_test.moc"
