/*
 * Builds the Help menu and the Open Example submenu, and finds the example files the latter lists.
 * Every item goes to its target through a callback copied into the item's connection, so the
 * caller's hooks may go away once the menu is built, while the help object they point to must
 * outlive it. Paths found by ShippedExamples are meant to be passed to AddExampleMenu, which hands
 * the chosen one back unchanged.
 */
#include "app/shell_menus.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "app/help_viewer.h"
#include "editor/help_contexts.h"

namespace fv {

namespace {

// The menu is the context of the connection, so it ends with the menu. An empty action leaves an
// item that can be clicked and does nothing.
QAction *Item(QMenu *menu, const char *name, const QString &caption, const QString &hint,
              const std::function<void()> &action) {
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setStatusTip(hint);
    QObject::connect(a, &QAction::triggered, menu, [action] {
        if (action)
            action();
    });
    return a;
}

} // namespace

QMenu *AddHelpMenu(QMenuBar *bar, const tHelpMenuHooks &hooks) {
    QMenu *menu = bar->addMenu("Help");
    menu->setObjectName("HelpMenu");
    tHelp *help = hooks.Help;
    // Makes a callback for one topic; the pointer is captured by value, and a null one turns the
    // topic items into no-ops.
    auto context = [help](int c) {
        return [help, c] {
            if (help)
                help->ShowContext(c);
        };
    };
    // The graph comes forward first, and only then is the topic shown.
    Item(menu, "GettingStarted1", "Getting started", "A quick overview", [hooks, context] {
        if (hooks.BringGraphForward)
            hooks.BringGraphForward();
        context(help::GettingStarted)();
    });
    Item(menu, "UsingtheMouse1", "Using the Mouse", "Read Me", context(help::UsingTheMouse));
    Item(menu, "Introduction1", "Introduction", "What is a simulation about, anyway?",
         context(help::Introduction));
    menu->addSeparator();
    Item(menu, "Contents1", "Contents", "Help table of contents", [help] {
        if (help)
            help->ShowContents();
    });
    Item(menu, "TopicSearch1", "Topic Search", "Search help for topics", [help] {
        if (help)
            help->ShowSearch(QString());
    });
    Item(menu, "Glossary1", "Glossary", "Glossary of terms", context(help::Glossary));
    menu->addSeparator();
    Item(menu, "About1", "About", "Flowvantage information", hooks.ShowAbout);
    Item(menu, "HalvernSystems1", "Halvern Systems", "Contact for support", hooks.ShowCompany);
    QAction *aboutModel = Item(menu, "AboutModel1", "About Model",
                               "Information on the current model", hooks.ShowAboutModel);
    // The caption is made anew at each opening, since the model may have changed its name in
    // between: "/home/u/line.fvg" gives "About line.fvg". Without the hook it stays "About Model".
    QObject::connect(menu, &QMenu::aboutToShow, menu, [aboutModel, hooks] {
        if (!hooks.ModelFileName)
            return;
        const QString name = QFileInfo(QString::fromStdString(hooks.ModelFileName())).fileName();
        aboutModel->setText("About " + name);
    });
    return menu;
}

std::vector<std::string> ShippedExamples(const std::string &programDir) {
    std::vector<std::string> out;
    // The name is joined without a separator, so programDir must end in one: "/opt/fv/" leads to
    // "/opt/fv/examples". A directory that does not exist gives an empty list.
    const QDir dir(QString::fromStdString(programDir) + "examples");
    for (const QFileInfo &f :
         dir.entryInfoList({"*.FVG", "*.fvg"}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        out.push_back(f.absoluteFilePath().toStdString());
    return out;
}

// The file menu becomes the parent and so the owner, but the submenu is not inserted into it here;
// the caller has to add it where it belongs.
QMenu *AddExampleMenu(QMenu *file, const std::vector<std::string> &examples,
                      const std::function<void(const std::string &)> &open) {
    QMenu *menu = new QMenu("Open Example", file);
    menu->setObjectName("OpenExample");
    menu->menuAction()->setObjectName("FileOpenExample");
    menu->menuAction()->setStatusTip("Open one of the example models that come with the program");
    for (const std::string &name : examples) {
        QAction *a = menu->addAction(QFileInfo(QString::fromStdString(name)).fileName());
        a->setStatusTip(QString::fromStdString(name));
        QObject::connect(a, &QAction::triggered, menu, [open, name] {
            if (open)
                open(name);
        });
    }
    menu->setEnabled(!examples.empty());
    return menu;
}

} // namespace fv
