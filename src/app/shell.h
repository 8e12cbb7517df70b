// The program around the main window (TShell): the help (viewer, F1 in every window and dialog,
// the Help menu, the Graph window's Help on component, the dialogs' Help buttons), File > Open
// Example, the About, About Model and company boxes, the splash screen, and the start and close
// sequence with the crash marker. It is made once the main window exists and goes before it: the
// main window's menus and hooks lead into it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>

class QDialog;

namespace fv {

class MessageSink;
class TOstrMain;
class TAboutBox;
class TAboutModel;
class tHelp;
class tHelpKey;
class tLifeCycle;

class TShell : public QObject {
    Q_OBJECT
public:
    struct tOptions {
        std::string ProgramDir; // ends in "/": HELP.HLP, splash.dmo, examples/
        std::string WorkDir;    // ends in "/": the crash marker
        // Without dialogs (a scripted start) the About box, the splash and the company box are
        // left out.
        bool Dialogs = true;
        // A model given on the command line opens in place of the splash screen's choice.
        bool Splash = true;
    };
    TShell(TOstrMain &main, MessageSink &sink, tOptions options);
    ~TShell() override;

    // The start once the main window is shown.
    bool Shown();
    // The orderly close; false when the user keeps the program running.
    bool Close();

    tHelp &Help() { return *HelpFile; }
    const tLifeCycle &Life() const { return *Cycle; }
    TAboutBox &About();
    TAboutModel &AboutModel();

    // The modal show of the About box, the splash screen and the company box; tests replace it.
    std::function<int(QDialog &)> ShowModal;

private:
    void ShowSplash();
    void RestoreWindows();
    void ShowHelpContext(int context);
    int ActiveWindowContext() const;

    TOstrMain &Main;
    MessageSink &Sink;
    tOptions Options;
    std::unique_ptr<tHelp> HelpFile;
    std::unique_ptr<tHelpKey> Keys;
    std::unique_ptr<tLifeCycle> Cycle;
    std::unique_ptr<TAboutBox> AboutBox;
    std::unique_ptr<TAboutModel> AboutModelBox;
};

} // namespace fv
