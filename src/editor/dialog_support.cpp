#include "editor/dialog_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

#include "editor/session_signals.h"
#include "model/errors.h"
#include "model/messages.h"

namespace fv {

void ConnectHelp(QDialog *dialog, QAbstractButton *button, int context, tSessionSignals &session) {
    // F1 anywhere in the dialog opens the same topic.
    dialog->setProperty("HelpContext", context);
    tProgramRequests &program = session.Program();
    QObject::connect(button, &QAbstractButton::clicked, dialog,
                     [&program, context] { program.ShowHelp(context); });
}

QDialogButtonBox *ButtonRow(std::initializer_list<tRowButton> buttons,
                            Qt::Orientation orientation) {
    auto *row = new QDialogButtonBox(orientation);
    for (const tRowButton &b : buttons)
        row->addButton(b.Button, b.Role);
    return row;
}

namespace {

constexpr const char *ErrorProperty = "fvDialogError";

void ShowError(MessageSink &sink, const std::exception &e) {
    sink.Show(e.what(), "Error", tIcon::Error);
}

void SetDialogError(QDialog &dialog, tDialogError error) {
    dialog.setProperty(ErrorProperty, static_cast<int>(error));
}

} // namespace

tDialogError DialogError(const QDialog &dialog) {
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
    QMetaObject::invokeMethod(
        &dialog,
        [guard] {
            if (guard)
                guard->done(QDialog::Rejected);
        },
        Qt::QueuedConnection);
}

void RunGuarded(QDialog &dialog, MessageSink &sink, const std::function<void()> &handler,
                bool deferEnd) {
    try {
        handler();
    } catch (const HalvernError &e) {
        ShowError(sink, e);
        EndDialogWithError(dialog, tDialogError::Program, deferEnd);
    } catch (const std::exception &e) {
        ShowError(sink, e);
        EndDialogWithError(dialog, tDialogError::Other, deferEnd);
    }
}

int ShowDialogGuarded(QDialog &dialog, MessageSink &sink) {
    for (;;) {
        SetDialogError(dialog, tDialogError::None);
        int result = QDialog::Rejected;
        try {
            result = dialog.exec();
        } catch (const HalvernError &e) {
            // A handler that did not run through RunGuarded: Qt passed the error on.
            ShowError(sink, e);
            dialog.hide();
            SetDialogError(dialog, tDialogError::Program);
        } catch (const std::exception &e) {
            ShowError(sink, e);
            dialog.hide();
            SetDialogError(dialog, tDialogError::Other);
        }
        switch (DialogError(dialog)) {
        case tDialogError::None:
            return result;
        case tDialogError::Program:
            sink.Beep();
            return QDialog::Rejected;
        case tDialogError::Other:
            break; // show it again; its activation refills it from the model
        }
    }
}

} // namespace fv
