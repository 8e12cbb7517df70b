// Keyboard access to menus: every menu of a menu bar or a popup, and every item in them, gets a
// mnemonic (the underlined letter that Alt, or the open menu, takes): the first letter of a word
// that is not taken yet in its menu, else any letter not taken; a caption that has one keeps it.
// A caption set again while the program runs ("Undo Move", "About shop.FVG") gets its letter when
// its menu opens. The letter is a "&" in the caption, which the menu shows underlined.
#pragma once

#include <QString>

class QMenu;
class QMenuBar;

namespace fv {

void GiveMnemonics(QMenuBar *bar);
void GiveMnemonics(QMenu *menu);
// The caption as the user reads it, without its mnemonic mark.
QString PlainCaption(const QString &caption);

} // namespace fv
