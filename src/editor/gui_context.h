// What the windows and dialogs of the program share: the one model document, run control, the
// message sink, and the program-wide commands a window may ask for. The main window fills it at
// start-up; tests fill it with their own document and sink.
#pragma once

#include <functional>
#include <string>

class QWidget;
class QDialog;

namespace fv {

class tScreen;
class tRunControl;
class MessageSink;
class tElement;
class tConnector;

struct tGui {
    tScreen *Doc = nullptr;
    tRunControl *Run = nullptr;
    MessageSink *Sink = nullptr;
    QWidget *MainWindow = nullptr;
    std::string WorkDir; // ends in "/" or is empty

    // Repaint every model view: Graph, Time Line (rows rebuilt), Summary, Resource Use, Table,
    // Charts, in this order.
    std::function<void()> RefreshAll;
    // The run flags or the selection changed: menu items and speed buttons follow.
    std::function<void()> UpdateCommands;
    // The hint bar text.
    std::function<void(const std::string &)> SetHint;
    // Whether "Automatic Edit" is checked (open Edit Node after a new box is created).
    std::function<bool()> AutomaticEdit;
    // Open the help file at a context number (the Help buttons of the dialogs).
    std::function<void(int)> ShowHelp;
};

// The program's one context.
extern tGui Gui;

} // namespace fv
