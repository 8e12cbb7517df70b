// The result windows whose content comes with a later version: Table, Summary, Resource Use and
// Charts. Each is a child window of the main window with its caption and hint, and says plainly
// that it shows nothing yet.
#pragma once

#include <QString>
#include <QWidget>

namespace fv {

class tEmptyResultWindow : public QWidget {
    Q_OBJECT
public:
    // screenColour: whether the background is the Screen colour of the appearance scheme.
    tEmptyResultWindow(const QString &caption, const QString &hint, bool screenColour,
                       QWidget *parent = nullptr);

    static QString EmptyText() { return "Results appear here in a later version"; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool ScreenColour;
};

// The four windows with their captions and hints.
tEmptyResultWindow *NewTableWindow(QWidget *parent = nullptr);
tEmptyResultWindow *NewSummaryWindow(QWidget *parent = nullptr);
tEmptyResultWindow *NewResourceUseWindow(QWidget *parent = nullptr);
tEmptyResultWindow *NewChartsWindow(QWidget *parent = nullptr);

} // namespace fv
