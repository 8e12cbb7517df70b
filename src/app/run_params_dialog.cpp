/*
 * Edits the run settings of the session's document and gives access to the redefinition of its
 * time line. Fill loads the controls on showing, and Confirm converts the texts into locals before
 * a single session edit stores them together with the check boxes. RedefineTimeline runs the New
 * Project dialog inside an edit of its own, so its changes are in the document before this
 * dialog's OK, and it then calls Fill again. Recommend changes just the tick's text, which reaches
 * the document through Confirm.
 */
#include "app/run_params_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/new_project.h"
#include "editor/dialog_support.h"
#include "editor/dialogs.h"
#include "editor/help_contexts.h"
#include "editor/session_signals.h"
#include "engine/network.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/errors.h"
#include "model/messages.h"
#include "model/text.h"
#include "model/time_units.h"
#include "views/timeline_window.h"

namespace fv {

QString TickText(long double tick) {
    // The marker for an unset tick is compared exactly, so it has to be assigned as it is and not
    // computed. Other values get three decimals, so 0.1 shows as 0.100.
    if (tick == TickNotSet)
        return "NULL";
    return QString::fromStdString(RealText(tick, 5, 3));
}

TRunParams::TRunParams(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("TRunParams");
    setWindowTitle("Control Parameters");

    auto *layout = new QVBoxLayout(this);
    TimeUnits = new QLabel(this);
    TimeUnits->setObjectName("TimeUnits");
    layout->addWidget(TimeUnits);

    auto *form = new QFormLayout;
    IgnoreSchedule = new QCheckBox("Use Timeline", this);
    IgnoreSchedule->setObjectName("IgnoreSchedule");
    form->addRow(IgnoreSchedule);
    Interval = new QLineEdit(this);
    Interval->setObjectName("interval");
    Interval->setToolTip("How often to redraw the screen");
    Interval->setStatusTip(Interval->toolTip());
    form->addRow("Refresh Screen Interval", Interval);
    Duration = new QLineEdit(this);
    Duration->setObjectName("Duration");
    form->addRow("Cycles to run", Duration);
    NextUp = new QLabel(this);
    NextUp->setObjectName("NextUp");
    form->addRow(NextUp);
    Comment = new QLabel(this);
    Comment->setObjectName("Comment");
    form->addRow(Comment);
    AlwaysCompute = new QCheckBox("Always Compute the Clock Tick", this);
    AlwaysCompute->setObjectName("AlwaysCompute");
    form->addRow(AlwaysCompute);
    Tick = new QLineEdit(this);
    Tick->setObjectName("tick");
    RecommendBtn = new QPushButton("Recommend", this);
    RecommendBtn->setObjectName("Recommend");
    auto *tickRow = new QHBoxLayout;
    tickRow->addWidget(Tick);
    tickRow->addWidget(RecommendBtn);
    form->addRow("Clock Tick", tickRow);
    Randomize = new QCheckBox("Randomize", this);
    Randomize->setObjectName("Randomize");
    form->addRow(Randomize);
    Seed = new QLineEdit(this);
    Seed->setObjectName("Seed");
    form->addRow("Random generator seed", Seed);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    RedefineBtn = new QPushButton("Redefine Timeline", this);
    RedefineBtn->setObjectName("RedefineTimeline");
    RedefineBtn->setToolTip("You will erase any schedules you have defined");
    RedefineBtn->setStatusTip(RedefineBtn->toolTip());
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    buttons->addWidget(RedefineBtn);
    HelpBtn = new QPushButton("Help", this);
    HelpBtn->setObjectName("HelpBtn");
    buttons->addWidget(ButtonRow({{OKBtn, QDialogButtonBox::AcceptRole},
                                  {CancelBtn, QDialogButtonBox::RejectRole},
                                  {HelpBtn, QDialogButtonBox::HelpRole}}),
                       1);
    layout->addLayout(buttons);

    // These two boxes decide which edits are usable. Their clicked signal does not fire for
    // setChecked, which is why Fill ends with its own call of UpdateEnabled.
    connect(AlwaysCompute, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(Randomize, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(RecommendBtn, &QPushButton::clicked, this, [this] { Recommend(); });
    connect(RedefineBtn, &QPushButton::clicked, this, [this] { RedefineTimeline(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelp(this, HelpBtn, help::ControlParameters, Session);
}

void TRunParams::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only a show made by the program loads the document. A restore by the window system must
    // leave unconfirmed edits standing.
    if (!event->spontaneous())
        Fill();
}

// A tick that is computed needs neither an edit nor a recommendation, and a randomized run needs
// no seed. The texts stay in the disabled edits.
void TRunParams::UpdateEnabled() {
    Tick->setEnabled(!AlwaysCompute->isChecked());
    RecommendBtn->setEnabled(!AlwaysCompute->isChecked());
    Seed->setEnabled(!Randomize->isChecked());
}

void TRunParams::Fill() {
    const tScreen *doc = &Session.Doc();
    const std::string unit = TimeUnitName(doc->TimeUnit);
    TimeUnits->setText(QString::fromStdString("Time in " + unit));
    // The box says the opposite of the stored flag: checked means the time line is used, so
    // IgnoreTimeLine is false. Confirm inverts it again on the way back.
    IgnoreSchedule->setChecked(!doc->IgnoreTimeLine);
    Interval->setText(QString::fromStdString(IntText(doc->RefreshInterval)));
    Duration->setText(QString::fromStdString(IntText(doc->CyclesToRun)));
    // Computed in long double, so a long cycle keeps its full length: 200 blocks of 200 units make
    // 40000 here, with no cut to 16 bits.
    const long double cycle = static_cast<long double>(doc->BlocksPerCycle) * doc->BlockLength;
    NextUp->setText(QString::fromStdString(" (" + InNextUnit(cycle, doc->TimeUnit) + ")*"));
    Comment->setText(QString::fromStdString("* " + IntText(doc->BlocksPerCycle) + " blocks of " +
                                            IntText(doc->BlockLength) + " " + unit));
    AlwaysCompute->setChecked(doc->ComputeTick);
    Tick->setText(TickText(doc->ClockTick));
    Randomize->setChecked(doc->Randomize);
    Seed->setText(QString::fromStdString(IntText(doc->Seed)));
    HelpBtn->setEnabled(Session.Program().HelpAvailable());
    UpdateEnabled();
}

void TRunParams::Recommend() {
    // The result passes through the edit as text with three decimals, and the user can still
    // change it or cancel.
    Tick->setText(TickText(Session.Control().RecommendedTick()));
}

void TRunParams::RedefineTimeline() {
    bool confirmed = false;
    // The dialog runs inside the edit, so the values an example writes at once, those written by
    // its OK and the reset of the schedules all belong to one "Time Frame" change.
    Session.Session().Edit(
        "Time Frame",
        [&](tScreen &doc) {
            TNewProject dialog(Session, this);
            if (ShowNewProject)
                ShowNewProject(dialog);
            else
                ShowDialogGuarded(dialog, Session.Sink());
            // Read while the dialog still exists, and kept outside the lambda because the code
            // after the edit needs it too.
            confirmed = dialog.Confirmed();
            // The schedules are laid out by block, so they are reset after the new block count is
            // in the document, and left alone when the time frame was not confirmed.
            if (confirmed)
                ResetAllSchedules(doc);
        },
        tSession::tRebuild::None);
    if (!confirmed)
        return;
    // The examples write the tick, the refresh interval and the cycles into the model: show what it
    // holds now.
    Fill();
}

bool TRunParams::Confirm() {
    tScreen *doc = &Session.Doc();
    if (!doc)
        return false;
    // Starts from the stored tick, which is written back unchanged when the tick is always
    // computed. The text is then not read at all, so a shown "NULL" does no harm.
    long double tick = doc->ClockTick;
    std::int16_t interval = 0;
    std::int16_t cycles = 0;
    std::int32_t seed = 0;
    try {
        if (!AlwaysCompute->isChecked()) {
            tick = TextToReal(Tick->text().toStdString());
            // Written as a negated comparison so that a NaN is refused along with 0 and negative
            // values, since every comparison with NaN is false.
            if (!(tick > 0.0L))
                throw RealConversion("The Clock Tick must be greater than 0");
        }
        // The interval and the cycles are 16-bit fields and reject text such as 40000, while the
        // seed takes the full 32-bit range. The seed's text must convert even when Randomize has
        // disabled its edit.
        interval = TextToShort(Interval->text().toStdString());
        cycles = TextToShort(Duration->text().toStdString());
        seed = TextToInt(Seed->text().toStdString());
    } catch (const HalvernError &e) {
        // The conversions stop at the first failure, so one message appears at a time, with the
        // tick checked first. The document has not been touched at this point.
        Session.Sink().Show(e.what(), "Error", tIcon::Error);
        return false;
    }
    // All the fields change in one edit. The numbers are converted by now, so no bad text can
    // interrupt the edit halfway and leave some settings new and others old.
    Session.Session().Edit(
        "Control Parameters",
        [&](tScreen &d) {
            d.ClockTick = tick;
            d.RefreshInterval = interval;
            d.CyclesToRun = cycles;
            d.IgnoreTimeLine = !IgnoreSchedule->isChecked();
            d.ComputeTick = AlwaysCompute->isChecked();
            d.Randomize = Randomize->isChecked();
            d.Seed = seed;
        },
        tSession::tRebuild::None);
    accept();
    return true;
}

} // namespace fv
