// Small helpers every dialog builds with: a control with its object name and hint. The sink a
// dialog passes where nobody listens is tRecordingSink (model/messages.h); the 16-bit clamp of a
// typed number is Clamp16 (model/geometry.h).
#pragma once

namespace fv {

// The control, named (tests and the help find it by name) and with its hint when there is one.
template<class W> W *Hinted(W *w, const char *name, const char *hint) {
    w->setObjectName(name);
    if (hint)
        w->setToolTip(hint);
    return w;
}

} // namespace fv
