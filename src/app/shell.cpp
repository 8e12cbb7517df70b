/*
 * Connects the main window to the help, the extra menus, the information boxes and the start and
 * close sequence. The constructor hands out callbacks that capture the shell, and tLifeCycle
 * receives its steps as hooks. Shown and Close then pass control to that object, which calls back
 * into the main window and the boxes here. Because those callbacks point to the shell, it has to
 * be destroyed before the main window, and its destructor takes back the hooks it set there.
 */
#include "app/shell.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/about_boxes.h"
#include "app/help_viewer.h"
#include "app/main_window.h"
#include "app/shell_menus.h"
#include "app/splash.h"
#include "app/start_up.h"
#include "editor/graph_window.h"
#include "editor/help_contexts.h"
#include "editor/mnemonics.h"
#include "model/document.h"
#include "model/settings.h"
#include "session/session.h"

namespace fv {

// Members are initialized in the order of their declaration, so Options is filled before HelpFile
// reads ProgramDir from it. The parameter has been moved from by then and must not be used.
TShell::TShell(TOstrMain &main, MessageSink &sink, tOptions options)
    : Main(main)
    , Sink(sink)
    , Options(std::move(options))
    , HelpFile(std::make_unique<tHelp>(QString::fromStdString(Options.ProgramDir + "HELP.HLP"))) {
    // The callers go through this member at the moment of showing, so a replacement set after
    // construction still takes effect.
    ShowModal = [](QDialog &dialog) { return dialog.exec(); };

    // F1: the context of the widget pressed in, of its dialog, or of the active child window.
    for (const tWindowKind kind : AllWindowKinds)
        if (QWidget *child = Main.ChildWindow(kind))
            child->setProperty(tHelpKey::Property,
                               WindowHelpContexts[static_cast<std::size_t>(kind)]);
    Keys = std::make_unique<tHelpKey>([this](int c) { ShowHelpContext(c); },
                                      [this] { return ActiveWindowContext(); });
    // A filter on the application sees the key events of every window and dialog. Qt drops it when
    // Keys is destroyed.
    qApp->installEventFilter(Keys.get());
    Main.ShowHelp = [this](int c) { ShowHelpContext(c); };
    if (tDraw *graph = Main.Graph())
        graph->ShowHelpContext = [this](int c) { ShowHelpContext(c); };

    tHelpMenuHooks hooks;
    hooks.Help = HelpFile.get();
    hooks.BringGraphForward = [this] { Main.SelectWindow(wkGraph); };
    hooks.ShowAbout = [this] {
        About().show();
        About().raise();
    };
    hooks.ShowCompany = [this] {
        TCompanyInfo box(&Main);
        ShowModal(box);
    };
    // The box is kept between calls, so it is filled again before each show to reflect the present
    // model.
    hooks.ShowAboutModel = [this] {
        AboutModel().Fill();
        AboutModel().show();
        AboutModel().raise();
    };
    hooks.ModelFileName = [this] { return Main.Doc().FileName; };
    AddHelpMenu(Main.menuBar(), hooks);

    if (QMenu *file = Main.Menu("File")) {
        QMenu *examples =
            AddExampleMenu(file, ShippedExamples(Options.ProgramDir), [this](const std::string &f) {
                // The current model gets its closing question first, and the example opens only if
                // the user agrees.
                if (Main.CloseQuery())
                    Main.OpenModel(f);
            });
        const QList<QAction *> items = file->actions();
        const qsizetype open = items.indexOf(Main.Action("FileOpen"));
        // Inserting before the item that follows Open puts the submenu right below it: with Open
        // at 1, it goes before item 2. A null position appends it, which covers Open being last or
        // absent.
        file->insertMenu(open >= 0 && open + 1 < items.size() ? items[open + 1] : nullptr,
                         examples);
    }
    // Comes after the Help and example menus are in place, so that they are part of the menu bar
    // it works on.
    GiveMnemonics(Main.menuBar());

    tLifeCycle::tHooks life;
    // A hook left empty here is a step left out of the start. The splash depends on both options,
    // so a model from the command line still gets the other two boxes.
    if (Options.Dialogs) {
        life.ShowAbout = [this] {
            TAboutBox box(&Main);
            ShowModal(box);
        };
        if (Options.Splash)
            life.ShowSplash = [this] { ShowSplash(); };
        life.ShowCompany = [this] {
            TCompanyInfo box(&Main);
            ShowModal(box);
        };
    }
    life.ApplyDefaultFonts = [this] { Main.ApplyDefaultWindowFonts(); };
    life.RestoreWindows = [this] { RestoreWindows(); };
    life.CloseQuery = [this] { return Main.CloseQuery(); };
    life.SaveWindowPlacements = [this] { Main.SaveWindowPlacements(); };
    life.WriteSettings = [this](std::string &reason) {
        const tSession &session = Main.Model();
        return WriteSettings(session.Preferences(), SettingsFileName(session.Directories()),
                             &reason);
    };
    life.ClearModel = [this] { Main.Model().Close(); };
    life.QuitHelp = [this] { HelpFile->Quit(); };
    Cycle = std::make_unique<tLifeCycle>(
        Options.WorkDir, SettingsFileName(Main.Model().Directories()), Sink, std::move(life));
    // Set last, because Close dereferences Cycle.
    Main.CloseSequence = [this] { return Close(); };
}

TShell::~TShell() {
    // The main window outlives the shell, and these callbacks would otherwise call into a
    // destroyed object.
    Main.CloseSequence = nullptr;
    Main.ShowHelp = nullptr;
    if (tDraw *graph = Main.Graph())
        graph->ShowHelpContext = nullptr;
}

bool TShell::Shown() {
    // The boxes of the start stand over tidy windows; the saved placements follow after them.
    Main.LayOutFirstStart();
    return Cycle->Shown();
}

bool TShell::Close() {
    return Cycle->Close();
}

TAboutBox &TShell::About() {
    // Made on first use and then kept. The box has the main window as its parent but is owned
    // here, which works because the shell goes first: deleting the box removes it from its
    // parent's children.
    if (!AboutBox)
        AboutBox = std::make_unique<TAboutBox>(&Main);
    return *AboutBox;
}

TAboutModel &TShell::AboutModel() {
    if (!AboutModelBox)
        AboutModelBox = std::make_unique<TAboutModel>(Main.Doc(), &Main);
    return *AboutModelBox;
}

void TShell::ShowSplash() {
    TSplashScreen splash(Options.ProgramDir + "splash.dmo", ShippedExamples(Options.ProgramDir),
                         &Main, &Main.Model().Preferences());
    splash.ShowHelp = [this](int c) { ShowHelpContext(c); };
    ShowModal(splash);
    // The choice is carried out after the splash has closed, so the dialogs of Open and New do not
    // appear on top of it.
    switch (splash.Choice()) {
    case TSplashScreen::tChoice::OpenFile:
        Main.OpenClick();
        break;
    case TSplashScreen::tChoice::NewProject:
        Main.NewClick();
        break;
    case TSplashScreen::tChoice::OpenExample:
        Main.OpenModel(splash.ChosenExample());
        break;
    case TSplashScreen::tChoice::None:
        break;
    }
}

void TShell::RestoreWindows() {
    Main.StartUp();
}

void TShell::ShowHelpContext(int context) {
    HelpFile->ShowContext(context);
}

int TShell::ActiveWindowContext() const {
    const tWindowKind kind = Main.ActiveKind();
    // A kind outside the table, as when no child window is active, falls back to the help of the
    // Graph window.
    return kind < WindowKinds ? WindowHelpContexts[static_cast<std::size_t>(kind)]
                              : help::GraphWindow;
}

} // namespace fv
