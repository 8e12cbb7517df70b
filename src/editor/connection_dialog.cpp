/*
 * Lets the user change a connector's weight, assembly count and unload percentage. Each show loads
 * the fields from the connector given to SetConnector, and the change handlers then keep dependent
 * fields in step while the user works. Enabling derives what can be edited from the kinds of the
 * connector's two ends. OKBtnClick converts the texts inside one session edit and keeps the dialog
 * open only when a number does not convert. Sign carries meaning in the stored numbers: an
 * assembly count below 0 marks the master connector, and a load/unload value below 0 means the
 * connector does not load or unload.
 */
#include "editor/connection_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "editor/dialog_support.h"
#include "editor/dialogs.h"
#include "editor/help_contexts.h"
#include "editor/session_signals.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/errors.h"
#include "model/geometry.h"
#include "model/text.h"

namespace fv {

namespace {

// The source block's next-block choice; -1 when the source is not a block.
int SourceChoice(const tConnector &c) {
    const tBlock *s = c.Source ? c.Source->AsBlock() : nullptr;
    return s ? s->Node().NextQueue : -1;
}

} // namespace

// The controls are created without a parent; adding them to the layouts and the button row hands
// them to the dialog, which deletes them. No value is loaded here, because the connector is set
// only after construction.
TConnectionWeight::TConnectionWeight(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("ConnectionWeight");
    setWindowTitle("Connection");

    MaskWeight = Hinted(new QLineEdit, "MaskWeight", "Relative weight to give connector");
    ExplainWeight =
        Hinted(new QLabel("Weight, used in Random and Rotation"), "ExplainWeight", nullptr);
    ExplainWeight->setBuddy(MaskWeight);
    RandomWarning = Hinted(new QLabel("Warning: Neither Random nor Rotation is checked"),
                           "RandomWarning", nullptr);
    QPalette red = RandomWarning->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    RandomWarning->setPalette(red);
    // The warning's line is kept while it is hidden, so the dialog does not jump when it shows.
    QSizePolicy keep = RandomWarning->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    RandomWarning->setSizePolicy(keep);
    RandomWarning->hide();
    MaskCount = Hinted(new QLineEdit, "MaskCount", "How many parts from here to satisfy assembly");
    Label1 = Hinted(new QLabel("Parts needed for Assembly"), "Label1", nullptr);
    Label1->setBuddy(MaskCount);
    Master = Hinted(new QCheckBox("Master transaction for Assembly"), "Master",
                    "Use this transaction as output");
    BusStop = Hinted(new QCheckBox("Load/Unload"), "BusStop", "Make this a loading connector");
    Unload = Hinted(new QLineEdit, "Unload", "Unload this percent when carrier arrives");
    Label2 = Hinted(new QLabel("Percent to unload"), "Label2", nullptr);
    Label2->setBuddy(Unload);
    OKBtn = Hinted(new QPushButton("OK"), "OKBtn", nullptr);
    CancelBtn = Hinted(new QPushButton("Cancel"), "CancelBtn", nullptr);
    BitBtn1 = Hinted(new QPushButton("Help"), "BitBtn1", nullptr);
    OKBtn->setDefault(true);

    auto *grid = new QGridLayout;
    grid->addWidget(ExplainWeight, 0, 0);
    grid->addWidget(MaskWeight, 0, 1);
    grid->addWidget(RandomWarning, 1, 0, 1, 2);
    grid->addWidget(Label1, 2, 0);
    grid->addWidget(MaskCount, 2, 1);
    grid->addWidget(Master, 3, 0, 1, 2);
    grid->addWidget(BusStop, 4, 0, 1, 2);
    grid->addWidget(Label2, 5, 0);
    grid->addWidget(Unload, 5, 1);
    QDialogButtonBox *buttons = ButtonRow({{OKBtn, QDialogButtonBox::AcceptRole},
                                           {CancelBtn, QDialogButtonBox::RejectRole},
                                           {BitBtn1, QDialogButtonBox::HelpRole}});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // The roles in the button row only place the buttons. OK closes the dialog through accept() in
    // OKBtnClick, which is what allows a bad number to keep it open.
    connect(OKBtn, &QPushButton::clicked, this, &TConnectionWeight::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelp(this, BitBtn1, help::Connection, Session);
    // A check box set by the program reacts as to a user's click.
    connect(Master, &QCheckBox::toggled, this, &TConnectionWeight::MasterClick);
    connect(BusStop, &QCheckBox::toggled, this, &TConnectionWeight::BusStopClick);
    connect(MaskWeight, &QLineEdit::textChanged, this, &TConnectionWeight::MaskWeightChange);
}

void TConnectionWeight::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Reloading then would throw away what the user has typed.
    if (!event->spontaneous())
        FormActivate();
}

void TConnectionWeight::Enabling() {
    if (!Edited)
        return;
    const tElement *s = Edited->Source;
    const tElement *d = Edited->Target;
    // Loading needs a process block at both ends, the master and part count only an assembly as
    // target. A connector with a loose end therefore gets neither.
    const bool busStop = s && d && s->Kind == kindProcess && d->Kind == kindProcess;
    BusStop->setEnabled(busStop);
    Unload->setEnabled(busStop);
    Label2->setEnabled(busStop);
    const bool master = d && d->Kind == kindAssemble;
    Master->setEnabled(master);
    MaskCount->setEnabled(master);
    Label1->setEnabled(master);
    MaskWeight->setEnabled(true);
    ExplainWeight->setEnabled(true);
    const int choice = SourceChoice(*Edited);
    // The weight matters only to a random or rotating source, so any weight other than 1 draws the
    // warning elsewhere. With a Shortest source, "2" shows it and "1" hides it. The comparison is
    // on text, so "01" shows it too.
    RandomWarning->setVisible(choice != nqRandom && choice != nqRotation &&
                              MaskWeight->text() != "1");
}

void TConnectionWeight::FormActivate() {
    RunGuarded(
        *this, Session.Sink(),
        [this] {
            if (!Edited)
                return;
            MaskWeight->setText(QString::fromStdString(IntText(Edited->Weight)));
            MaskCount->setText(QString::fromStdString(IntText(Edited->AssemblyCount)));
            // Must follow the text of MaskCount: checking the box fires MasterClick, which
            // overwrites the field. A stored -1 thus appears as a checked box with the count 1.
            Master->setChecked(Edited->AssemblyCount < 0);
            // Must come before the text of Unload. Checking the box fires BusStopClick, which
            // writes "100", and the next line then puts the stored percentage back, say 40.
            BusStop->setChecked(Edited->LoadUnload >= 0);
            Unload->setText(QString::fromStdString(IntText(Edited->LoadUnload)));
            Enabling();
        },
        true);
}

void TConnectionWeight::MasterClick(bool checked) {
    if (checked)
        MaskCount->setText("1");
}

void TConnectionWeight::BusStopClick(bool checked) {
    if (!checked || !Edited)
        return;
    Unload->setText("100");
    tBlock *s = Edited->Source ? Edited->Source->AsBlock() : nullptr;
    // A loading connector does not go with a source that waits for an idle node. The block is
    // changed at once rather than at OK, and this also happens when FormActivate checks the box
    // for a stored connection.
    if (s && s->Node().NextQueue == nqIdle) {
        s->Node().NextQueue = nqShortest;
        Session.Sink().Show("NextQueue changed to Shortest for Source node.", "Warning",
                            tIcon::Warning);
        Enabling();
    }
}

void TConnectionWeight::MaskWeightChange() {
    Enabling();
}

void TConnectionWeight::OKBtnClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        if (!Edited) {
            accept();
            return;
        }
        tConnector &c = *Edited;
        if (Master->isChecked()) {
            // An assembly may have one master among the connectors that lead to it. The connector
            // being edited is left out of the search, so an existing master can be opened and
            // confirmed again. The search runs before the edit, so a refusal stores none of the
            // typed values.
            for (int i = 0; i < Session.Doc().Count(); ++i) {
                const auto *other = dynamic_cast<const tConnector *>(Session.Doc().At(i));
                if (other && other != &c && other->Target == c.Target && other->AssemblyCount < 0) {
                    Session.Sink().Show("Another connector is already checked as master for this "
                                        "assembly",
                                        "Error", tIcon::Error);
                    accept();
                    return;
                }
            }
        }

        // A number stored before a field that does not convert is kept: the dialog stays open
        // on that field, and the step holds what was stored.
        QLineEdit *converting = nullptr;
        // The outcome is carried out of the edit in these variables, so the messages and the focus
        // change come after the step's function has returned.
        std::string refusal;
        bool loadUnload = false;
        Session.Session().Edit(
            "Edit Connection",
            [&](tScreen &) {
                // The field is noted before each conversion so that the handler below knows which
                // one failed. With weight "5" and count "x", the weight 5 is stored and the dialog
                // stops on MaskCount.
                try {
                    converting = MaskWeight;
                    c.Weight = Clamp16(TextToInt(MaskWeight->text().toStdString()));
                    converting = MaskCount;
                    c.AssemblyCount = Clamp16(TextToInt(MaskCount->text().toStdString()));
                    // The master mark replaces the typed count, which still has to convert first.
                    if (Master->isChecked())
                        c.AssemblyCount = -1;
                    if (BusStop->isChecked()) {
                        converting = Unload;
                        c.LoadUnload = Clamp16(TextToInt(Unload->text().toStdString()));
                    } else {
                        c.LoadUnload = -1;
                    }
                } catch (const IntegerConversion &e) {
                    refusal = e.what();
                    return;
                }
                // The network can only be checked with the new percentage already in the
                // connector. When the build reports a load/unload conflict, the percentage is
                // taken out again, while the weight and count stay.
                if (Session.Control().NetworkBuild() == tNetworkBuild::LoadUnload) {
                    loadUnload = true;
                    c.LoadUnload = -1;
                }
            },
            tSession::tRebuild::None);
        if (!refusal.empty()) {
            Session.Sink().Show(refusal, "Error", tIcon::Error);
            converting->setFocus();
            converting->selectAll();
            return;
        }
        accept();
        if (loadUnload)
            Session.Sink().Show("Nodes can only participate in one Load/Unload operation.", "Error",
                                tIcon::Error);
    });
}

} // namespace fv
