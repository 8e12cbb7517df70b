/*
 * Lets the user set a model's clock unit, block length and block count, working directly on the
 * session's document. Fill copies the document into the controls when the dialog is shown, edits
 * and unit clicks refresh the description labels through UpdateDescription, and Confirm converts
 * both texts before it writes the three values back. ChooseExample fills the same controls from a
 * table, but stores its tick, refresh interval and cycles in the document at once, ahead of OK.
 */
#include "app/new_project.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "editor/dialog_support.h"
#include "editor/dialogs.h"
#include "editor/help_contexts.h"
#include "editor/session_signals.h"
#include "model/document.h"
#include "model/errors.h"
#include "model/messages.h"
#include "model/text.h"
#include "model/time_units.h"
#include "views/timeline_window.h"

namespace fv {

// The order is that of the Examples menu, and ChooseExample finds an entry by its position. Unit
// indexes the radio buttons without a check, so it must stay below 5. The first entry reads as
// unit 2 (Minutes), 15 to a block and 32 blocks, which is 480 minutes or 8 hours, with a tick of
// 0.1, a refresh interval of 30 and 5 cycles.
const std::array<tTimeFrameExample, 8> TimeFrameExamples{{
    {"9-5 Office", 2, 15, 32, 0.1L, 30, 5},
    {"9-9 Retail", 2, 15, 48, 0.1L, 30, 1},
    {"24 Hour Convenience", 2, 60, 24, 0.1L, 60, 1},
    {"Weekly News Magazine", 3, 8, 21, 0.1L, 60, 1},
    {"Long Haul Trucking", 3, 24, 28, 0.1L, 60, 1},
    {"Missile Launch", 1, 10, 60, 0.1L, 1, 1},
    {"Computer Network", 0, 1, 100, 0.1L, 10, 100},
    {"Archaeological Dig", 4, 7, 52, 0.1L, 7, 1},
}};

std::int16_t TextToShort(std::string_view text) {
    const std::int32_t v = TextToInt(text);
    // The check stands before the cast, which would otherwise wrap silently: 40000 fits the 32-bit
    // value but would be stored as -25536.
    if (v < -32768 || v > 32767)
        throw IntegerConversion("Integer conversion error \"" + std::string(text) + "\"");
    return static_cast<std::int16_t>(v);
}

TNewProject::TNewProject(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("TNewProject");
    setWindowTitle("New Project");
    // No border icons: OK is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *layout = new QVBoxLayout(this);
    Bar = new QMenuBar(this);
    Examples = Bar->addMenu("Examples");
    // The index is captured by value, so each menu item keeps its own position in the table after
    // the loop ends.
    for (int i = 0; i < static_cast<int>(TimeFrameExamples.size()); ++i)
        Examples->addAction(TimeFrameExamples[static_cast<std::size_t>(i)].Name, this,
                            [this, i] { ChooseExample(i); });
    layout->setMenuBar(Bar);

    auto *row = new QHBoxLayout;
    auto *group = new QGroupBox("Clock Units", this);
    group->setToolTip("What is the basic time unit for this model");
    group->setStatusTip(group->toolTip());
    auto *groupLayout = new QVBoxLayout(group);
    const char *captions[] = {"MilliSeconds", "Seconds", "Minutes", "Hours", "Days"};
    auto *buttons = new QButtonGroup(this);
    // The position of a caption is the unit number stored in the document, so captions, Units and
    // the numbering of TimeUnitName must keep the same order.
    for (int u = 0; u < 5; ++u) {
        QRadioButton *b = new QRadioButton(captions[u], group);
        b->setObjectName(captions[u]);
        groupLayout->addWidget(b);
        buttons->addButton(b, u);
        Units[static_cast<std::size_t>(u)] = b;
        // The clicked signal comes from the user's click and not from setChecked, so code that
        // checks a button must set the TimeBlock label itself, as Fill and ChooseExample do.
        connect(b, &QRadioButton::clicked, this, [this, u] { UnitClicked(u); });
    }
    row->addWidget(group);

    auto *fields = new QGridLayout;
    TimeBlock = new QLabel("Minutes in Block", this);
    TimeBlock->setObjectName("TimeBlock");
    Granularity = new QLineEdit(this);
    Granularity->setObjectName("Granularity");
    Granularity->setToolTip("How many of these units are in a schedulable block");
    Granularity->setStatusTip(Granularity->toolTip());
    auto *cycleLabel = new QLabel("Blocks in period", this);
    Cycle = new QLineEdit(this);
    Cycle->setObjectName("Cycle");
    Cycle->setToolTip("How many blocks are in the simulation");
    Cycle->setStatusTip(Cycle->toolTip());
    fields->addWidget(TimeBlock, 0, 0);
    fields->addWidget(Granularity, 0, 1);
    fields->addWidget(cycleLabel, 1, 0);
    fields->addWidget(Cycle, 1, 1);
    fields->setRowStretch(2, 1);
    row->addLayout(fields);
    layout->addLayout(row);

    Comment = new QLabel(this);
    Comment->setObjectName("Comment");
    NextUp = new QLabel(this);
    NextUp->setObjectName("NextUp");
    layout->addWidget(Comment);
    layout->addWidget(NextUp);
    layout->addWidget(new QLabel("These values can be changed later if necessary.", this));

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    HelpBtn = new QPushButton("Help", this);
    HelpBtn->setObjectName("HelpBtn");
    // Push buttons in a dialog are auto-default, and with the focus on Help the Enter key would
    // press it in place of OK.
    HelpBtn->setAutoDefault(false);
    ConnectHelp(this, HelpBtn, help::NewProject, Session);
    layout->addWidget(
        ButtonRow({{OKBtn, QDialogButtonBox::AcceptRole}, {HelpBtn, QDialogButtonBox::HelpRole}}));
    connect(OKBtn, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(Granularity, &QLineEdit::textChanged, this, [this] { UpdateDescription(); });
    connect(Cycle, &QLineEdit::textChanged, this, [this] { UpdateDescription(); });
}

void TNewProject::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Filling then would overwrite what the user has typed.
    if (!event->spontaneous())
        Fill();
}

int TNewProject::ChosenUnit() const {
    for (int u = 0; u < 5; ++u)
        if (Units[static_cast<std::size_t>(u)]->isChecked())
            return u;
    return -1;
}

void TNewProject::UnitClicked(int unit) {
    TimeBlock->setText(QString::fromStdString(std::string(TimeUnitName(unit)) + " in Block"));
    UpdateDescription();
}

void TNewProject::Fill() {
    const tScreen *doc = &Session.Doc();
    // Weeks has no button: the buttons stay as they were.
    if (doc->TimeUnit < 5) {
        // The document's unit is an index into the five buttons. A higher unit leaves the buttons
        // and the label alone.
        Units[doc->TimeUnit]->setChecked(true);
        TimeBlock->setText(
            QString::fromStdString(std::string(TimeUnitName(doc->TimeUnit)) + " in Block"));
    }
    {
        // Without the blockers the first setText would run UpdateDescription on the new block
        // length and the old block count. One call at the end describes the finished pair.
        const QSignalBlocker g(Granularity);
        const QSignalBlocker c(Cycle);
        Granularity->setText(QString::fromStdString(IntText(doc->BlockLength)));
        Cycle->setText(QString::fromStdString(IntText(doc->BlocksPerCycle)));
    }
    Comment->clear();
    HelpBtn->setEnabled(Session.Program().HelpAvailable());
    UpdateDescription();
}

// Runs on every keystroke, so half-typed or empty text is normal here and is not reported. Confirm
// is where a bad text brings up a message.
void TNewProject::UpdateDescription() {
    const int chosen = ChosenUnit();
    const int unit = chosen < 0 ? 0 : chosen;
    const std::string granularity = Granularity->text().toStdString();
    const std::string cycle = Cycle->text().toStdString();
    try {
        const std::int32_t g = TextToInt(granularity);
        const std::int32_t c = TextToInt(cycle);
        // The total is a 16-bit product and the quotient a single, as the dialog always showed.
        const auto total = static_cast<std::int16_t>(static_cast<std::uint32_t>(g) *
                                                     static_cast<std::uint32_t>(c));
        const float in = static_cast<float>(total) / static_cast<float>(TimeUnitFactor(unit));
        std::string text = "(";
        // The total is given in the next larger unit, so Days (4) asks for name 5, one past the
        // last button. Trim removes the padding RealText adds to reach 8 characters.
        text += Trim(RealText(in, 8, 2) + " " + TimeUnitName(unit + 1));
        text += ")";
        NextUp->setText(QString::fromStdString(text));
    } catch (const HalvernError &) {
        // The converted total disappears while a text is not a number, but the sentence below is
        // still built from the raw texts.
        NextUp->clear();
    }
    Comment->setText(QString::fromStdString("Time Line is " + Trim(cycle) + " blocks of " +
                                            Trim(granularity) + " " + TimeUnitName(unit)));
}

void TNewProject::ChooseExample(int index) {
    if (index < 0 || index >= static_cast<int>(TimeFrameExamples.size()))
        return;
    const tTimeFrameExample &e = TimeFrameExamples[static_cast<std::size_t>(index)];
    Units[e.Unit]->setChecked(true);
    TimeBlock->setText(QString::fromStdString(std::string(TimeUnitName(e.Unit)) + " in Block"));
    if (index == 1)
        Comment->setText("48 periods of 15 Minutes");
    {
        const QSignalBlocker g(Granularity);
        const QSignalBlocker c(Cycle);
        Granularity->setText(QString::fromStdString(IntText(e.BlockLength)));
        Cycle->setText(QString::fromStdString(IntText(e.Blocks)));
    }
    if (tScreen *doc = &Session.Doc()) {
        // These three have no control in this dialog, so they go straight into the document. The
        // unit and the two block values wait for Confirm.
        doc->ClockTick = e.Tick;
        doc->RefreshInterval = e.Refresh;
        doc->CyclesToRun = e.Cycles;
    }
    UpdateDescription();
}

bool TNewProject::Confirm() {
    tScreen *doc = &Session.Doc();
    if (!doc)
        return false;
    std::int16_t blockLength = 0;
    std::int16_t blocks = 0;
    try {
        blockLength = TextToShort(Granularity->text().toStdString());
        blocks = TextToShort(Cycle->text().toStdString());
    } catch (const HalvernError &e) {
        // Nothing is stored until both convert, and the dialog stays open to mend the text.
        Session.Sink().Show(e.what(), "Error", tIcon::Error);
        return false;
    }
    // With no button checked the unit stored is 0, the same fallback UpdateDescription uses for
    // its text.
    const int chosen = ChosenUnit();
    doc->TimeUnit = static_cast<std::uint8_t>(chosen < 0 ? 0 : chosen);
    doc->BlockLength = blockLength;
    doc->BlocksPerCycle = blocks;
    // Set before the dialog closes. TRunParams::RedefineTimeline reads it afterwards to decide
    // whether the schedules are reset.
    ConfirmedFrame = true;
    accept();
    return true;
}

// Escape and the window's close request both arrive at reject in a QDialog. Doing nothing keeps
// the dialog open, while accept, called by Confirm, does not pass through here.
void TNewProject::reject() {}

} // namespace fv
