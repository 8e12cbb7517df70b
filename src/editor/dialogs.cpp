/*
 * Shows the editing dialogs modally and turns errors raised in their handlers into a message and
 * an orderly end. RunGuarded catches the error, shows it and records its kind as a property on the
 * dialog. ShowDialogGuarded reads that property once the modal loop has ended and decides whether
 * to return or to show the dialog again. The Run functions build a dialog on the stack, hand it
 * the object to edit before the show, and report whether it was accepted.
 */
#include "editor/dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

#include "editor/appearance_dialogs.h"
#include "editor/connection_dialog.h"
#include "editor/edit_node_dialog.h"
#include "editor/gui_context.h"
#include "editor/picture_dialogs.h"
#include "editor/resource_dialogs.h"
#include "model/errors.h"
#include "model/messages.h"

namespace fv {

void ConnectHelp(QDialog *dialog, QAbstractButton *button, int context) {
    // F1 anywhere in the dialog opens the same topic.
    dialog->setProperty("HelpContext", context);
    // Gui.ShowHelp is looked up at the click, so it may be set after the dialog is built; while it
    // is empty the button does nothing.
    QObject::connect(button, &QAbstractButton::clicked, dialog, [context] {
        if (Gui.ShowHelp)
            Gui.ShowHelp(context);
    });
}

namespace {

constexpr const char *ErrorProperty = "fvDialogError";

void ShowError(const std::exception &e) {
    if (Gui.Sink)
        Gui.Sink->Show(e.what(), "Error", tIcon::Error);
}

void SetDialogError(QDialog &dialog, tDialogError error) {
    dialog.setProperty(ErrorProperty, static_cast<int>(error));
}

} // namespace

tDialogError DialogError(const QDialog &dialog) {
    // A dialog that never had the property set gives an invalid QVariant, which counts as no
    // error.
    const QVariant v = dialog.property(ErrorProperty);
    if (!v.isValid())
        return tDialogError::None;
    return static_cast<tDialogError>(v.toInt());
}

void EndDialogWithError(QDialog &dialog, tDialogError error, bool deferEnd) {
    SetDialogError(dialog, error);
    if (!deferEnd) {
        dialog.done(QDialog::Rejected);
        return;
    }
    // Ending a dialog from inside its own show would hide it before its modal loop starts; the
    // loop would then wait for a window nobody can see.
    QPointer<QDialog> guard(&dialog);
    // The queued call runs when the event loop next turns, by which time the dialog's own loop is
    // running and done can end it.
    QMetaObject::invokeMethod(
        &dialog,
        [guard] {
            if (guard)
                guard->done(QDialog::Rejected);
        },
        Qt::QueuedConnection);
}

void RunGuarded(QDialog &dialog, const std::function<void()> &handler, bool deferEnd) {
    try {
        // HalvernError must be caught before std::exception, or its errors would be recorded as
        // Other and the dialog shown again instead of closed.
        handler();
    } catch (const HalvernError &e) {
        ShowError(e);
        EndDialogWithError(dialog, tDialogError::Program, deferEnd);
    } catch (const std::exception &e) {
        ShowError(e);
        EndDialogWithError(dialog, tDialogError::Other, deferEnd);
    }
}

int ShowDialogGuarded(QDialog &dialog) {
    for (;;) {
        // Cleared on each pass, since an error left from the previous show would otherwise be
        // taken for a new one and the loop could not end with a result.
        SetDialogError(dialog, tDialogError::None);
        int result = QDialog::Rejected;
        try {
            result = dialog.exec();
        } catch (const HalvernError &e) {
            // A handler that did not run through RunGuarded: Qt passed the error on.
            ShowError(e);
            // The exception left exec before the dialog was closed, so it is hidden here by hand
            // before it is shown again or given up.
            dialog.hide();
            SetDialogError(dialog, tDialogError::Program);
        } catch (const std::exception &e) {
            ShowError(e);
            dialog.hide();
            SetDialogError(dialog, tDialogError::Other);
        }
        switch (DialogError(dialog)) {
        case tDialogError::None:
            return result;
        case tDialogError::Program:
            if (Gui.Sink)
                Gui.Sink->Beep();
            return QDialog::Rejected;
        case tDialogError::Other:
            break; // show it again; its activation refills it from the model
        }
    }
}

bool RunEditNodeDialog(QWidget *parent, tElement &element) {
    tGPSSParams dialog(parent);
    // The dialog keeps a pointer to the element and loads from it when shown, so the node has to
    // be set before the show.
    dialog.SetNode(&element);
    return ShowDialogGuarded(dialog) == QDialog::Accepted;
}

bool RunConnectionDialog(QWidget *parent, tConnector &connector) {
    TConnectionWeight dialog(parent);
    dialog.SetConnector(&connector);
    return ShowDialogGuarded(dialog) == QDialog::Accepted;
}

bool RunResourcePoolDialog(QWidget *parent) {
    TEditResource dialog(parent);
    return ShowDialogGuarded(dialog) == QDialog::Accepted;
}

bool RunNodeResourcesDialog(QWidget *parent, tBlock &block) {
    TNodeResources dialog(parent);
    dialog.SetNode(&block);
    return ShowDialogGuarded(dialog) == QDialog::Accepted;
}

bool RunColorsDialog(QWidget *parent) {
    TColorDlg dialog(parent);
    return ShowDialogGuarded(dialog) == QDialog::Accepted;
}

bool RunGridDialog(QWidget *parent) {
    TGridDialog dialog(parent);
    return ShowDialogGuarded(dialog) == QDialog::Accepted;
}

bool RunBitmapViewer(QWidget *parent, std::string &fileName) {
    TImageForm viewer(parent);
    viewer.StartAt(fileName);
    // Runs without the guarded loop; fileName is changed only when the viewer is accepted.
    if (viewer.exec() != QDialog::Accepted)
        return false;
    fileName = viewer.ChosenFile();
    return true;
}

} // namespace fv
