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

bool RunEditNodeDialog(tSessionSignals &session, QWidget *parent, tElement &element) {
    tGPSSParams dialog(session, parent);
    dialog.SetNode(&element);
    return ShowDialogGuarded(dialog, session.Sink()) == QDialog::Accepted;
}

bool RunConnectionDialog(tSessionSignals &session, QWidget *parent, tConnector &connector) {
    TConnectionWeight dialog(session, parent);
    dialog.SetConnector(&connector);
    return ShowDialogGuarded(dialog, session.Sink()) == QDialog::Accepted;
}

bool RunResourcePoolDialog(tSessionSignals &session, QWidget *parent) {
    TEditResource dialog(session, parent);
    return ShowDialogGuarded(dialog, session.Sink()) == QDialog::Accepted;
}

bool RunNodeResourcesDialog(tSessionSignals &session, QWidget *parent, tBlock &block) {
    TNodeResources dialog(session, parent);
    dialog.SetNode(&block);
    return ShowDialogGuarded(dialog, session.Sink()) == QDialog::Accepted;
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
    if (viewer.exec() != QDialog::Accepted)
        return false;
    fileName = viewer.ChosenFile();
    return true;
}

} // namespace fv
