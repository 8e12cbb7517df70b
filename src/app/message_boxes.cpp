/*
 * Shows the program's messages and questions as modal Qt message boxes and turns the button
 * pressed back into the program's own answer type. Show and Ask map the icon, convert the texts
 * and pick the parent window in the same way, then block in exec until the box is closed.
 */
#include "app/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "editor/gui_context.h"
#include "editor/model_text.h"

namespace fv {

namespace {

QMessageBox::Icon BoxIcon(tIcon icon) {
    switch (icon) {
    case tIcon::Information:
        return QMessageBox::Information;
    case tIcon::Warning:
        return QMessageBox::Warning;
    case tIcon::Error:
        return QMessageBox::Critical;
    case tIcon::Question:
        return QMessageBox::Question;
    case tIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Messages are core texts, in the model's code page (they quote names).
QString Text(std::string_view s) {
    return ToQString(s);
}

} // namespace

QWidget *tMessageBoxSink::ParentWidget() const {
    if (Parent)
        return Parent;
    // The open modal dialog is tried before the main window, so that a message raised from inside
    // a dialog stands over that dialog and not behind it.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return Gui.MainWindow;
}

void tMessageBoxSink::Show(std::string_view text, std::string_view caption, tIcon icon) {
    QMessageBox box(BoxIcon(icon), Text(caption), Text(text), QMessageBox::Ok, ParentWidget());
    box.exec();
}

tAnswer tMessageBoxSink::Ask(std::string_view text, std::string_view caption, tIcon icon,
                             tButtons buttons) {
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    // The way out is the button that commits to least: Esc gives No on a Yes/No box and Cancel on
    // a Yes/No/Cancel box.
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (buttons) {
    case tButtons::Ok:
        break;
    case tButtons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::No;
        break;
    case tButtons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    }
    QMessageBox box(BoxIcon(icon), Text(caption), Text(text), set, ParentWidget());
    if (buttons != tButtons::Ok)
        box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(escape);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // clickedButton may be null when the box ended without a press; the escape button then stands
    // in, so the switch below has a button to map.
    const QMessageBox::StandardButton pressed = clicked ? box.standardButton(clicked) : escape;
    switch (pressed) {
    case QMessageBox::Yes:
        return tAnswer::Yes;
    case QMessageBox::No:
        return tAnswer::No;
    case QMessageBox::Cancel:
        return tAnswer::Cancel;
    default:
        return tAnswer::Ok;
    }
}

void tMessageBoxSink::Beep() {
    QApplication::beep();
}

} // namespace fv
