/*
 * Keeps a relay registered with the session for exactly as long as the adapter exists.
 */
#include "editor/session_signals.h"

namespace fv {

tSessionSignals::tSessionSignals(tSession &session, QObject *parent)
    : QObject(parent), Observed(session) {
    Relay.Owner = this;
    Observed.AddObserver(Relay);
}

tSessionSignals::~tSessionSignals() {
    Observed.RemoveObserver(Relay);
}

} // namespace fv
