// The program's messages as message boxes: the MessageSink of the GUI. Captions and icons are the
// ones the caller gives; questions answer with the button pressed, and a box closed without a
// button answers with the question's way out (Cancel, or No where there is no Cancel).
#pragma once

#include "model/messages.h"

class QWidget;

namespace fv {

class tMessageBoxSink : public MessageSink {
public:
    // Boxes are centred over the parent; without one, over the open modal dialog, else over the
    // main window.
    explicit tMessageBoxSink(QWidget *parent = nullptr) : Parent(parent) {}

    // The main window sets itself here while it exists.
    QWidget *MainWindow = nullptr;

    void Show(std::string_view text, std::string_view caption, tIcon icon) override;
    tAnswer Ask(std::string_view text, std::string_view caption, tIcon icon,
                tButtons buttons) override;
    void Beep() override;

private:
    QWidget *ParentWidget() const;
    QWidget *Parent;
};

} // namespace fv
