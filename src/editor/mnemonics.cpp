/*
 * Hands out mnemonic letters menu by menu. The set of taken letters lasts for one pass over one
 * menu, so each submenu starts afresh. Captions are changed in place, and a pass runs again
 * whenever a menu opens, which catches items added or renamed since.
 */
#include "editor/mnemonics.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace fv {

namespace {

// The position of the mark in the caption, or -1 ("&&" is a plain "&").
int MarkAt(const QString &text) {
    // In "R&&D &Plan" the pair at 1 is skipped whole and 5 is returned. A trailing "&" does not
    // count, so at + 1 is a valid index for the callers.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

QString Marked(const QString &text, QSet<QChar> &taken) {
    if (text.isEmpty())
        return text;
    if (const int at = MarkAt(text); at >= 0) {
        taken.insert(text[at + 1].toLower());
        return text;
    }
    // With "s" taken, "Save As" becomes "Save &As": the first pass looks at word starts, the
    // second at any letter or digit.
    auto freeAt = [&](bool wordStart) {
        for (int i = 0; i < text.size(); ++i) {
            if (!text[i].isLetterOrNumber() || taken.contains(text[i].toLower()))
                continue;
            if (wordStart && i > 0 && text[i - 1].isLetterOrNumber())
                continue;
            return i;
        }
        return -1;
    };
    int at = freeAt(true);
    if (at < 0)
        at = freeAt(false);
    if (at < 0)
        return text;
    taken.insert(text[at].toLower());
    return text.left(at) + '&' + text.mid(at);
}

void MarkItems(const QList<QAction *> &actions) {
    QSet<QChar> taken;
    // The letters already given are kept first, so that a caption set anew does not take them.
    for (QAction *a : actions)
        if (const int at = MarkAt(a->text()); at >= 0)
            taken.insert(a->text()[at + 1].toLower());
    for (QAction *a : actions)
        if (!a->isSeparator())
            a->setText(Marked(a->text(), taken));
}

void Follow(QMenu *menu) {
    MarkItems(menu->actions());
    for (QAction *a : menu->actions())
        if (a->menu())
            GiveMnemonics(a->menu());
}

} // namespace

void GiveMnemonics(QMenu *menu) {
    if (!menu)
        return;
    Follow(menu);
    // Follow comes back here for submenus at each opening; without the property every opening
    // would add another connection.
    if (menu->property("fvMnemonics").toBool())
        return;
    menu->setProperty("fvMnemonics", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { Follow(menu); });
}

void GiveMnemonics(QMenuBar *bar) {
    MarkItems(bar->actions());
    for (QAction *a : bar->actions())
        GiveMnemonics(a->menu());
}

// "&File" gives "File" and "R&&D" gives "R&D"; a trailing "&" stays.
QString PlainCaption(const QString &caption) {
    QString plain;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

} // namespace fv
