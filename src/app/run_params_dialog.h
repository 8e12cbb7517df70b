// The Control Parameters dialog: the run settings of the session's document (clock tick, refresh
// interval, cycles, use of the time line, random seed), the recommended tick and the redefinition
// of the time line. OK converts every edit first and stores nothing unless all of them convert; a
// text that does not convert, or a clock tick of 0 or less, is reported and the dialog stays open
// with the user's edits.
#pragma once

#include <functional>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fv {

class tSessionSignals;

class TRunParams : public QDialog {
    Q_OBJECT
public:
    explicit TRunParams(tSessionSignals &session, QWidget *parent = nullptr);

    // Showing the dialog: the controls from the document.
    void Fill();
    // OK: stores, marks the model modified and closes; false when something did not convert.
    bool Confirm();
    // Recommend: the recommended tick into the tick edit.
    void Recommend();
    // Redefine Timeline: the New Project dialog, then a new all-on schedule for every block.
    void RedefineTimeline();
    // How Redefine Timeline shows the New Project dialog (tests drive it themselves).
    std::function<void(QDialog &)> ShowNewProject;

    QLabel *TimeUnits = nullptr;
    QCheckBox *IgnoreSchedule = nullptr; // "Use Timeline"
    QLineEdit *Interval = nullptr;
    QLineEdit *Duration = nullptr;
    QLabel *NextUp = nullptr;
    QLabel *Comment = nullptr;
    QCheckBox *AlwaysCompute = nullptr;
    QLineEdit *Tick = nullptr;
    QCheckBox *Randomize = nullptr;
    QLineEdit *Seed = nullptr;
    QPushButton *RecommendBtn = nullptr;
    QPushButton *RedefineBtn = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *HelpBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    tSessionSignals &Session;
    void UpdateEnabled();
};

// The clock tick as the dialog shows it: 3 decimals padded to 5 characters, "NULL" when not set.
QString TickText(long double tick);

} // namespace fv
