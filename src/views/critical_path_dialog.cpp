/*
 * Offers the critical path options as a check box and three radio buttons. The constructor loads
 * the widgets from the shared options and accept stores them back, so closing the dialog in
 * another way leaves the options as they were.
 */
#include "views/critical_path_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "views/dialog_buttons.h"

namespace fv {

TPathParameters::TPathParameters(tResultOptions &options, QWidget *parent)
    : QDialog(parent), Options(options) {
    setObjectName("TPathParameters");
    setWindowTitle("Critical Path");
    ShowCritical = new QCheckBox("Show Critical Path", this);
    ShowCritical->setObjectName("ShowCritical");
    ShowCritical->setChecked(options.Path.Show);
    // As parent of the three radio buttons the box makes them exclude each other.
    RadioGroup1 = new QGroupBox("Process Time", this);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->setToolTip("Which time to use in computing path length");
    RadioGroup1->setStatusTip("Which time to use in computing path length");
    Fast = new QRadioButton("Fast (Mean - Variance)", RadioGroup1);
    Fast->setObjectName("Fast");
    Normal = new QRadioButton("Normal (Mean)", RadioGroup1);
    Normal->setObjectName("Normal");
    Slow = new QRadioButton("Slow (Mean + Variance)", RadioGroup1);
    Slow->setObjectName("Slow");
    auto *inner = new QVBoxLayout(RadioGroup1);
    for (QRadioButton *r : {Fast, Normal, Slow})
        inner->addWidget(r);
    (options.Path.Time == tPathTime::Fast   ? Fast
     : options.Path.Time == tPathTime::Slow ? Slow
                                            : Normal)
        ->setChecked(true);
    QDialogButtonBox *buttons = OkHelpButtons(*this, HelpBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ShowCritical);
    layout->addWidget(RadioGroup1);
    layout->addWidget(buttons);
}

void TPathParameters::accept() {
    // Both options are stored before QDialog::accept, which ends the dialog and emits its signals,
    // so whoever reacts to them already reads the new values.
    Options.Path.Show = ShowCritical->isChecked();
    // Normal is the fallback here as in the constructor, for any state that is neither Fast nor
    // Slow.
    Options.Path.Time = Fast->isChecked()   ? tPathTime::Fast
                        : Slow->isChecked() ? tPathTime::Slow
                                            : tPathTime::Normal;
    QDialog::accept();
}

} // namespace fv
