// The session's change notifications as Qt signals, for the windows that follow a session. One
// adapter per session; it observes the session from construction to destruction, so it must not
// outlive it.
#pragma once

#include <QObject>

#include "session/session.h"

namespace fv {

class tSessionSignals : public QObject {
    Q_OBJECT

public:
    explicit tSessionSignals(tSession &session, QObject *parent = nullptr);
    ~tSessionSignals() override;

    tSession &Session() const { return Observed; }

signals:
    // New or Open replaced the document's contents.
    void DocumentReplaced();
    // Elements were added, removed, moved or edited.
    void DocumentChanged();
    // The run flags changed.
    void RunStateChanged();

private:
    struct tRelay : tSessionObserver {
        tSessionSignals *Owner = nullptr;
        void DocumentReplaced() override { emit Owner->DocumentReplaced(); }
        void DocumentChanged() override { emit Owner->DocumentChanged(); }
        void RunStateChanged() override { emit Owner->RunStateChanged(); }
    };

    tSession &Observed;
    tRelay Relay;
};

} // namespace fv
