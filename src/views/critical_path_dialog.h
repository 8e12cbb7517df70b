// The Critical Path dialog (TPathParameters): whether the graph shows the longest path through
// the model, and which process time measures it. OK writes both into the options; the owner
// repaints the graph, which draws the path while it is to be shown.
#pragma once

#include <QDialog>

#include "views/result_options.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace fv {

class TPathParameters : public QDialog {
    Q_OBJECT
public:
    explicit TPathParameters(tResultOptions &options, QWidget *parent = nullptr);

    QCheckBox *ShowCritical = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QRadioButton *Fast = nullptr;
    QRadioButton *Normal = nullptr;
    QRadioButton *Slow = nullptr;
    QPushButton *HelpBtn = nullptr;

    void accept() override;

private:
    tResultOptions &Options;
};

} // namespace fv
