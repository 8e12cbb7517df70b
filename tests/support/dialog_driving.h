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
#include <memory>
#include <string>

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

// What WhenModal expects: when it goes out of scope without its dialog having been driven, the
// test fails (a Cancel-path test must not pass without running its dialog).
class [[nodiscard]] tModalExpectation {
public:
    explicit tModalExpectation(std::shared_ptr<bool> driven, const char *dialog)
        : Driven(std::move(driven)), Dialog(dialog) {}
    tModalExpectation(tModalExpectation &&) = default;
    tModalExpectation(const tModalExpectation &) = delete;
    tModalExpectation &operator=(const tModalExpectation &) = delete;
    ~tModalExpectation() {
        if (Driven && !*Driven)
            QTest::qFail(("the " + std::string(Dialog) + " dialog never appeared").c_str(),
                         __FILE__, __LINE__);
    }

private:
    std::shared_ptr<bool> Driven;
    const char *Dialog;
};

namespace detail {

template<class D>
void DriveWhenModal(std::function<void(D &)> f, std::shared_ptr<bool> driven, int attempts) {
    QTimer::singleShot(0, [f, driven, attempts] {
        QWidget *w = QApplication::activeModalWidget();
        if (auto *d = qobject_cast<D *>(w)) {
            *driven = true;
            f(*d);
            return;
        }
        if (attempts > 0)
            DriveWhenModal<D>(f, driven, attempts - 1);
        else if (w)
            w->close(); // never leave a test waiting on a dialog it cannot drive
    });
}

} // namespace detail

// Runs f on the modal dialog of type D once it is shown (from inside its modal loop). Keep the
// result until the dialog has run: the test fails when the dialog never appeared.
template<class D> tModalExpectation WhenModal(std::function<void(D &)> f, int attempts = 50) {
    auto driven = std::make_shared<bool>(false);
    detail::DriveWhenModal<D>(std::move(f), driven, attempts);
    return tModalExpectation(driven, D::staticMetaObject.className());
}

} // namespace fv::test
