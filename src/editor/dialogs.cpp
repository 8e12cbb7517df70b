/*
 * Opens each editing dialog on the stack, hands it the object to edit and reports whether the user
 * confirmed it. The four dialogs that change the model run through OneStep, which holds a session
 * edit open for as long as the dialog is shown. Colors and Grid Use change only preferences and
 * are shown guarded without such a step.
 */
#include "editor/dialogs.h"

#include <QDialog>

#include "editor/appearance_dialogs.h"
#include "editor/connection_dialog.h"
#include "editor/dialog_support.h"
#include "editor/edit_node_dialog.h"
#include "editor/picture_dialogs.h"
#include "editor/resource_dialogs.h"
#include "editor/session_signals.h"

namespace fv {

namespace {

// Everything the dialog changes while it is open (its OK, and the buttons that change the model
// at once) is one step of the undo stack.
bool OneStep(tSessionSignals &session, const char *what, QDialog &dialog) {
    // The flag is captured by reference and read after Edit returns. The dialog's own OK handler
    // may call Edit again inside this one.
    bool accepted = false;
    session.Session().Edit(
        what,
        [&](tScreen &) {
            accepted = ShowDialogGuarded(dialog, session.Sink()) == QDialog::Accepted;
        },
        tSession::tRebuild::None);
    return accepted;
}

} // namespace

bool RunEditNodeDialog(tSessionSignals &session, QWidget *parent, tElement &element) {
    tGPSSParams dialog(session, parent);
    dialog.SetNode(&element);
    return OneStep(session, "Edit Node", dialog);
}

bool RunConnectionDialog(tSessionSignals &session, QWidget *parent, tConnector &connector) {
    TConnectionWeight dialog(session, parent);
    dialog.SetConnector(&connector);
    return OneStep(session, "Edit Connection", dialog);
}

bool RunResourcePoolDialog(tSessionSignals &session, QWidget *parent) {
    TEditResource dialog(session, parent);
    return OneStep(session, "Resources", dialog);
}

bool RunNodeResourcesDialog(tSessionSignals &session, QWidget *parent, tBlock &block) {
    TNodeResources dialog(session, parent);
    dialog.SetNode(&block);
    return OneStep(session, "Node Resources", dialog);
}

bool RunColorsDialog(tSessionSignals &session, QWidget *parent) {
    TColorDlg dialog(session, parent);
    return ShowDialogGuarded(dialog, session.Sink()) == QDialog::Accepted;
}

bool RunGridDialog(tSessionSignals &session, QWidget *parent) {
    TGridDialog dialog(session, parent);
    return ShowDialogGuarded(dialog, session.Sink()) == QDialog::Accepted;
}

bool RunBitmapViewer(QWidget *parent, std::string &fileName) {
    TImageForm viewer(parent);
    viewer.StartAt(fileName);
    // The viewer is run with plain exec, as no session or sink is at hand here. On Cancel the
    // caller's file name stays as it was.
    if (viewer.exec() != QDialog::Accepted)
        return false;
    fileName = viewer.ChosenFile();
    return true;
}

} // namespace fv
