// Driving dialogs from Qt Test: clicks that reach check boxes and radio buttons, typing over a
// field, reading a list, and acting on a modal dialog from inside its own modal loop.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace fv::test {

inline void Click(QAbstractButton *button) {
    // Check boxes and radio buttons take clicks on their indicator and text only.
    const QPoint near(std::min(8, button->width() / 2), button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, {}, near);
}

// Replaces the field's text as a user would: select all, then type (or delete for no text).
inline void Type(QLineEdit *edit, const QString &text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

inline QStringList Lines(const QListWidget *list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Runs f on the modal dialog of type D once it is shown (from inside its modal loop).
template<class D> void WhenModal(std::function<void(D &)> f, int attempts = 50) {
    QTimer::singleShot(0, [f, attempts] {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *d = qobject_cast<D *>(w)) {
            f(*d);
            return;
        }
        if (attempts > 0)
            WhenModal<D>(f, attempts - 1);
        else if (w)
            w->close(); // never leave a test waiting on a dialog it cannot drive
    });
}

} // namespace fv::test
