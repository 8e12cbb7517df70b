// What every dialog builds and runs with: a control with its object name and hint, the Help
// button, and the guarded modal show that puts the program's error display around a dialog's
// event handlers. The sink a dialog passes where nobody listens is tRecordingSink
// (model/messages.h); the 16-bit clamp of a typed number is Clamp16 (model/geometry.h). The
// dialogs as the windows open them are in editor/dialogs.h.
#pragma once

#include <functional>
#include <initializer_list>

#include <QDialogButtonBox>

namespace fv {

class MessageSink;
class tSessionSignals;

// The control, named (tests and the help find it by name) and with its hint when there is one.
template<class W> W *Hinted(W *w, const char *name, const char *hint) {
    w->setObjectName(name);
    if (hint)
        w->setToolTip(hint);
    return w;
}

// The same, with the hint also shown on the hint bar while the pointer rests on the control.
template<class W> W *HintedWithStatus(W *w, const char *name, const char *hint) {
    Hinted(w, name, hint);
    if (hint)
        w->setStatusTip(hint);
    return w;
}

// A dialog's Help button: asks the program for the help topic of the context number.
void ConnectHelp(QDialog *dialog, QAbstractButton *button, int context, tSessionSignals &session);

// A dialog's row of buttons, each with its role. The platform orders them (OK, Cancel, Help from
// the left on most desktops) at the far side of the row; each button keeps its own connections,
// the row only places them.
struct tRowButton {
    QAbstractButton *Button;
    QDialogButtonBox::ButtonRole Role;
};
QDialogButtonBox *ButtonRow(std::initializer_list<tRowButton> buttons,
                            Qt::Orientation orientation = Qt::Horizontal);

// The modal show of an editing dialog with the program's error display (the sink) around it.
int ShowDialogGuarded(QDialog &dialog, MessageSink &sink);

// How the last event handler run through RunGuarded ended a dialog.
enum class tDialogError { None, Program, Other };
// Runs an event handler of a dialog. An error it raises is shown (its message, caption "Error")
// and ends the dialog; ShowDialogGuarded then beeps (an error of the program's family) or shows
// the dialog again (any other error). Qt event handlers must not let exceptions through, so every
// handler of a guarded dialog that can fail runs through here. With deferEnd the dialog is ended
// from the event loop (for handlers that run while the dialog is being shown).
void RunGuarded(QDialog &dialog, MessageSink &sink, const std::function<void()> &handler,
                bool deferEnd = false);
tDialogError DialogError(const QDialog &dialog);
// Ends a dialog as RunGuarded does, for an error that has been shown already (an error of a
// nested dialog that ends its opener as well).
void EndDialogWithError(QDialog &dialog, tDialogError error, bool deferEnd = false);

} // namespace fv
