// The parts of the main window that introduce the program and lead to its help: the Help menu,
// File > Open Example with the examples installed beside the program, and where the child
// windows go at a first start, when no placements have been saved.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QSize>

class QMenu;
class QMenuBar;

namespace fv {

class tHelp;

struct tHelpMenuHooks {
    tHelp *Help = nullptr;
    std::function<void()> BringGraphForward;
    std::function<void()> ShowAbout;
    std::function<void()> ShowCompany;
    std::function<void()> ShowAboutModel;
    // The model's file name; the About Model item reads "About " + its file-name part.
    std::function<std::string()> ModelFileName;
};

// The Help menu: Getting started, Using the Mouse, Introduction, Contents, Topic Search,
// Glossary, About, Halvern Systems, About Model. Each action is named (GettingStarted1 ...).
QMenu *AddHelpMenu(QMenuBar *bar, const tHelpMenuHooks &hooks);

// The model files (*.FVG) of the "examples" directory beside the program, sorted by name.
std::vector<std::string> ShippedExamples(const std::string &programDir);
// File > "Open Example": one item per example; none, and the submenu is disabled.
QMenu *AddExampleMenu(QMenu *file, const std::vector<std::string> &examples,
                      const std::function<void(const std::string &)> &open);

} // namespace fv
