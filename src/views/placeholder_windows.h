// The result windows whose content comes with a later version: Table, Summary, Resource Use and
// Charts. Each is a child window of the main window with its caption and hint, and says plainly
// that it shows nothing yet.
#pragma once

#include <QString>
#include <QWidget>

#include "model/appearance.h"

namespace fv {

class tSessionSignals;

class tEmptyResultWindow : public QWidget {
    Q_OBJECT
public:
    // With a scheme the background is its Screen colour (the scheme must outlive the window).
    tEmptyResultWindow(const QString &caption, const QString &hint, const tAppearance *scheme,
                       QWidget *parent = nullptr);

    static QString EmptyText() { return "Results appear here in a later version"; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const tAppearance *Scheme;
};

// The four windows with their captions and hints.
tEmptyResultWindow *NewTableWindow(tSessionSignals &session, QWidget *parent = nullptr);
tEmptyResultWindow *NewSummaryWindow(tSessionSignals &session, QWidget *parent = nullptr);
tEmptyResultWindow *NewResourceUseWindow(tSessionSignals &session, QWidget *parent = nullptr);
tEmptyResultWindow *NewChartsWindow(tSessionSignals &session, QWidget *parent = nullptr);

} // namespace fv
