/*
 * Edits one node of the model, either a box with its full set of process parameters or a compound
 * node with just a name, size and picture. Each show runs Activate, which fills the controls from
 * the element and enables those that fit its kind; the two Refresh methods then settle the fields
 * that depend on a radio button. The typed mean, variance and first time are also kept as texts in
 * the Saved members, so they survive a change of distribution. OKBtnClick checks the name, runs
 * WriteBack inside a session edit and passes the result on to clones. SetNode has to be called
 * before the dialog is shown.
 */
#include "editor/edit_node_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "editor/dialog_support.h"
#include "editor/dialogs.h"
#include "editor/help_contexts.h"
#include "editor/model_text.h"
#include "editor/picture_dialogs.h"
#include "editor/resource_dialogs.h"
#include "editor/session_signals.h"
#include "model/defaults.h"
#include "model/document.h"
#include "model/drawing.h"
#include "model/errors.h"
#include "model/geometry.h"
#include "model/text.h"
#include "model/time_units.h"

namespace fv {

namespace {

// Names, captions and numbers are converted through this pair. The picture file name goes through
// Qt's own std::string conversion instead, which is UTF-8.
QString Q(const std::string &s) {
    return ToQString(s);
}

std::string S(const QString &s) {
    return FromQString(s);
}

// Mean, variance, first time and magnification are shown in this one format, and so is the squared
// mean, which keeps a computed variance looking like a loaded one.
std::string RealField(long double v) {
    return RealText(v, 6, 2);
}

// The variance of an exponential time is its mean squared; a mean that is no number counts as 0.
std::string SquareText(const QString &meanText) {
    // A mean of 3 gives 9. A failed conversion is swallowed because this also runs at each
    // keystroke, when the text may be half typed; the real check comes in WriteBack.
    long double mean = 0;
    try {
        mean = TextToReal(S(meanText));
    } catch (const RealConversion &) {
        mean = 0;
    }
    return RealField(mean * mean);
}

// These helpers return controls without a parent. A control is owned once the layout it is added
// to belongs to a widget.
QRadioButton *Radio(const char *name, const char *caption, const char *hint) {
    return Hinted(new QRadioButton(caption), name, hint);
}

QCheckBox *Check(const char *name, const char *caption, const char *hint) {
    return Hinted(new QCheckBox(caption), name, hint);
}

QLineEdit *Edit(const char *name, const char *hint) {
    return Hinted(new QLineEdit, name, hint);
}

QLabel *Explanation(const char *text) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// The bounds are snapped as a world rectangle and then brought back to the element's 16-bit range,
// since snapping can move any of the edges.
void SnapBounds(tElement &e, const tViewState &view) {
    tWorldRect r{e.Left, e.Top, e.Right, e.Bottom};
    view.SnapToGrid(r);
    e.Left = Clamp16(r.Left);
    e.Top = Clamp16(r.Top);
    e.Right = Clamp16(r.Right);
    e.Bottom = Clamp16(r.Bottom);
}

// The left and top edges are the starting point and the far edges follow: a left edge of 100 and a
// width of 120 put the right edge at 220. The snap comes last, so the final size can differ from
// the one asked for.
void Resize(tElement &e, int width, int height, const tViewState &view) {
    e.Right = Clamp16(e.Left + width);
    e.Bottom = Clamp16(e.Top + height);
    SnapBounds(e, view);
}

} // namespace

// Builds the controls once; the values arrive with Activate at each show. The tab functions must
// run before the connections at the end, because they create the controls that are connected
// there.
tGPSSParams::tGPSSParams(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("GPSSParams");
    setWindowTitle("Edit Node");

    NodeName = Edit("NodeName", "What to call this box");
    // The same limit of 20 is given to CheckedModelText when the name is checked and stored, so
    // change them together.
    NodeName->setMaxLength(20);
    InChart = Check("InChart", "Chart this process", "Include this process in Summary and Charts");

    QWidget *input = InputTab();
    QWidget *processing = ProcessingTab();
    QWidget *output = OutputTab();
    QWidget *blockSize = BlockSizeTab();
    QWidget *pictures = PicturesTab();

    TabbedNotebook1 = Hinted(new QTabWidget, "TabbedNotebook1", nullptr);
    // The order of these calls gives the page numbers, 0 for Input to 4 for Pictures. PageMask has
    // one bit for each number and the page constants name them, so moving a tab means changing
    // those as well.
    TabbedNotebook1->addTab(input, "Input");
    TabbedNotebook1->addTab(processing, "Processing");
    TabbedNotebook1->addTab(output, "Output");
    TabbedNotebook1->addTab(blockSize, "Block Size");
    TabbedNotebook1->addTab(pictures, "Pictures");

    OKBtn = Hinted(new QPushButton("OK"), "OKBtn", nullptr);
    CancelBtn = Hinted(new QPushButton("Cancel"), "CancelBtn", nullptr);
    HelpBtn = Hinted(new QPushButton("Help"), "HelpBtn", nullptr);
    OKBtn->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(NodeName, 1);
    top->addWidget(InChart);
    QDialogButtonBox *buttons = ButtonRow({{OKBtn, QDialogButtonBox::AcceptRole},
                                           {CancelBtn, QDialogButtonBox::RejectRole},
                                           {HelpBtn, QDialogButtonBox::HelpRole}});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(TabbedNotebook1);
    layout->addWidget(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &tGPSSParams::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelp(this, HelpBtn, help::EditNode, Session);
    // Connected after the tabs are in place, because adding the first tab already changes the
    // current page and would call the handler before an element is loaded.
    connect(TabbedNotebook1, &QTabWidget::currentChanged, this, &tGPSSParams::TabbedNotebook1Click);
    connect(DefaultSize, &QPushButton::clicked, this, &tGPSSParams::DefaultSizeClick);
    connect(Resources, &QPushButton::clicked, this, &tGPSSParams::ResourcesClick);
    connect(BitMapBrowse, &QPushButton::clicked, this, &tGPSSParams::BitMapBrowseClick);
    // textEdited reports only the user's typing, not setText. With textChanged, the "0.0" that
    // RefreshTimeFields writes for OneShot would overwrite the saved texts.
    connect(MinTime, &QLineEdit::textEdited, this, &tGPSSParams::MinTimeChange);
    connect(MaxTime, &QLineEdit::textEdited, this, &tGPSSParams::MaxTimeChange);
    connect(FirstFire, &QLineEdit::textEdited, this, &tGPSSParams::FirstFireChange);
    // clicked is not emitted when the program checks a button, so Activate has to call both
    // Refresh methods itself.
    for (QRadioButton *r : {Flat, Normal, OneShot, Poisson})
        connect(r, &QRadioButton::clicked, this, &tGPSSParams::RefreshTimeFields);
    for (QRadioButton *r : {Shortest, FirstEmpty, Random, SpillOver, Rotation, ByName, CopyAll})
        connect(r, &QRadioButton::clicked, this, &tGPSSParams::RefreshSpillCount);
}

// The Input tab: acceptance during breaks and the work schedule.
QWidget *tGPSSParams::InputTab() {
    auto *input = new QWidget;
    AlwaysAccept = Check("AlwaysAccept", "Always Accept Input", "Even during scheduled breaks");
    WorkSchedule = Hinted(new QGroupBox("Work schedule"), "WorkSchedule",
                          "Highest priority transaction always moves to the head of the line");
    NormalProcess = Radio("NormalProcess", "Normal queue", "For example, supermarket line");
    CanInterrupt = Radio("CanInterrupt", "Can Interrupt",
                         "Editing a chapter can be interrupted, baking a cake cannot");
    NoQueue = Radio("NoQueue", "Multiple transactions",
                    "Wait in line only if resources are not available - transactions can get out "
                    "of order");
    {
        // Radio buttons exclude each other among those with the same parent widget. Giving the
        // layout to the group box makes it their parent, so this choice stays independent of
        // others in the dialog.
        auto *g = new QVBoxLayout(WorkSchedule);
        g->addWidget(NormalProcess);
        g->addWidget(CanInterrupt);
        g->addWidget(NoQueue);
        auto *l = new QVBoxLayout(input);
        l->addWidget(AlwaysAccept);
        l->addWidget(Explanation("This block accepts input during a scheduled break. An office IN "
                                 "basket is a good example."));
        l->addWidget(WorkSchedule);
        l->addStretch();
    }
    return input;
}

// The Processing tab: the time to do the job, its distribution, finishing before a break, resources
// and the sync count.
QWidget *tGPSSParams::ProcessingTab() {
    auto *processing = new QWidget;
    GroupBox1 = Hinted(new QGroupBox("Time to do job"), "GroupBox1", nullptr);
    MinTime = Edit("MinTime", "Mean, or normal time to do job");
    MaxTime = Edit("MaxTime", "Usual variation in time to do job - set to zero if this job always "
                              "takes the same time");
    TimeDistribution = Hinted(new QGroupBox("Time Distribution"), "TimeDistribution", nullptr);
    Flat = Radio("Flat", "Uniform", "Flat random distribution, like a roulette wheel");
    Normal = Radio("Normal", "Normal",
                   "Also called Gaussian distribution or bell curve - usual variation in scheduled "
                   "activity");
    OneShot = Radio("OneShot", "OneShot", "Start blocks only - will operate once, and never again");
    Poisson = Radio("Poisson", "Exponential",
                    "External random events - Phone calls, walk in customers, light bulb burn out, "
                    "phone call duration etc.");
    FirstFire =
        Edit("FirstFire", "Time this block first \"fires\" - after that, use the delay parameters");
    FinishWork = Check("FinishWork", "Finish before quitting",
                       "Clean out waiting line before scheduled break");
    Resources = Hinted(new QPushButton("Resources"), "Resources",
                       "Process only - assign resources from the resource pool to this block");
    Gather = Edit("Gather", "Sync blocks only - how many copied needed to proceed to next node");
    {
        auto *g = new QGridLayout(GroupBox1);
        auto *meanLabel = new QLabel("Mean");
        meanLabel->setBuddy(MinTime);
        auto *varianceLabel = new QLabel("Variance");
        varianceLabel->setBuddy(MaxTime);
        g->addWidget(meanLabel, 0, 0);
        g->addWidget(MinTime, 0, 1);
        g->addWidget(varianceLabel, 1, 0);
        g->addWidget(MaxTime, 1, 1);

        // The four distributions share this group box as parent and so form one exclusive choice.
        // FirstFire and its label stand beside them in the row of OneShot.
        auto *d = new QGridLayout(TimeDistribution);
        d->addWidget(Flat, 0, 0);
        d->addWidget(Normal, 1, 0);
        d->addWidget(OneShot, 2, 0);
        d->addWidget(Poisson, 3, 0);
        auto *firstLabel = new QLabel("First");
        firstLabel->setBuddy(FirstFire);
        d->addWidget(firstLabel, 2, 1);
        d->addWidget(FirstFire, 2, 2);

        auto *gatherLabel = new QLabel("Item count needed to resynchronize");
        gatherLabel->setBuddy(Gather);

        auto *l = new QGridLayout(processing);
        l->addWidget(GroupBox1, 0, 0);
        l->addWidget(TimeDistribution, 0, 1);
        l->addWidget(FinishWork, 1, 0);
        l->addWidget(Resources, 1, 1);
        l->addWidget(Explanation("Do not leave work in the IN basket. Finish the input queue "
                                 "before taking a scheduled break."),
                     2, 0, 1, 2);
        l->addWidget(gatherLabel, 3, 0);
        l->addWidget(Gather, 3, 1);
        l->addWidget(Explanation("Number of matching transactions needed."), 4, 0, 1, 2);
        l->setRowStretch(5, 1);
    }
    return processing;
}

// The Output tab: the next block choice and what a start point generates.
QWidget *tGPSSParams::OutputTab() {
    auto *output = new QWidget;
    NextBlockChoice = Hinted(new QGroupBox("Next block choice"), "NextBlockChoice",
                             "Where the work goes after this box is finished");
    Shortest = Radio("Shortest", "Shortest waiting line", "Go to box with shortest waiting line");
    FirstEmpty = Radio("FirstEmpty", "Wait for an idle node",
                       "Wait here until there is an idle node - no queue and no work in progress");
    CopyAll = Radio("CopyAll", "Copy All",
                    "Send a copy to all following nodes. These copies are used in a Sync block.");
    Random = Radio("Random", "Pick one at random",
                   "Pick the next box at random (edit connector to set probability)");
    SpillOver = Radio("SpillOver", "Spill over",
                      "Get in first line shorter than specified value. Wait for such a line. "
                      "(order like rotation)");
    SpillCount = Edit("SpillCount", "Maximum line length");
    Rotation = Radio("Rotation", "Rotation",
                     "Similar to random, but strict order. From top to bottom. (Left to right for "
                     "horizontal)");
    ByName =
        Radio("ByName", "By name", "Pick the node which has a name matching the transaction name");
    HowMany = Hinted(new QGroupBox("How many"), "HowMany", nullptr);
    Fixed = Radio("Fixed", "Fixed count", "Always generate the specified number");
    PoissonCount = Radio("PoissonCount", "Poisson distribution",
                         "Random, like the number of pieces in your mail box, or the number of "
                         "people in a dinner party.");
    StartCount = Edit("StartCount", "How many transactions to generate each time, or mean for "
                                    "Poisson distribution.");
    GenerationParameters =
        Hinted(new QGroupBox("Transaction Generation Parameters"), "GenerationParameters", nullptr);
    Priority = Edit("Priority",
                    "Priority of transactions generated here - higher number is higher priority");
    MinCargo = Edit("MinCargo",
                    "Minimum cargo for carrier  - carrier will not move without at least this");
    MaxCargo = Edit("MaxCargo", "Carrying capacity of carrier");
    {
        // SpillCount sits in the row of SpillOver because it applies to that choice alone;
        // RefreshSpillCount disables it for the other six.
        auto *n = new QGridLayout(NextBlockChoice);
        n->addWidget(Shortest, 0, 0);
        n->addWidget(FirstEmpty, 1, 0);
        n->addWidget(CopyAll, 2, 0);
        n->addWidget(Random, 3, 0);
        n->addWidget(SpillOver, 4, 0);
        n->addWidget(SpillCount, 4, 1);
        n->addWidget(Rotation, 5, 0);
        n->addWidget(ByName, 6, 0);

        // A second group box keeps Fixed and PoissonCount apart from the next-block choice. In one
        // common parent, checking a count type would uncheck the routing.
        auto *h = new QGridLayout(HowMany);
        h->addWidget(Fixed, 0, 0, 1, 2);
        h->addWidget(PoissonCount, 1, 0, 1, 2);
        auto *countLabel = new QLabel("Count");
        countLabel->setBuddy(StartCount);
        h->addWidget(countLabel, 2, 0);
        h->addWidget(StartCount, 2, 1);

        auto *t = new QGridLayout(GenerationParameters);
        const std::pair<const char *, QLineEdit *> fields[] = {
            {"Priority", Priority}, {"Min Cargo", MinCargo}, {"Max Cargo", MaxCargo}};
        int row = 0;
        // Each pair becomes one row, with the label tied to its field; a further parameter needs
        // only another entry in the table.
        for (const auto &[caption, edit] : fields) {
            auto *label = new QLabel(caption);
            label->setBuddy(edit);
            t->addWidget(label, row, 0);
            t->addWidget(edit, row, 1);
            ++row;
        }

        auto *l = new QGridLayout(output);
        l->addWidget(NextBlockChoice, 0, 0, 2, 1);
        l->addWidget(HowMany, 0, 1);
        l->addWidget(GenerationParameters, 1, 1);
    }
    return output;
}

// The Block Size tab.
QWidget *tGPSSParams::BlockSizeTab() {
    auto *blockSize = new QWidget;
    SpinHeight = Hinted(new QSpinBox, "SpinHeight", "Height of box");
    SpinWidth = Hinted(new QSpinBox, "SpinWidth", "Width of box");
    // These ranges also limit what Activate can show. An element 300 wide appears as 240, and OK
    // then gives it that width.
    SpinHeight->setRange(30, 120);
    SpinWidth->setRange(60, 240);
    DefaultSize = Hinted(new QPushButton("Default"), "DefaultSize", "Reset to normal values");
    SizeAll =
        Check("SizeAll", "Use for all blocks", "Apply these settings to every block in the model");
    {
        auto *l = new QGridLayout(blockSize);
        auto *heightLabel = new QLabel("Height");
        heightLabel->setBuddy(SpinHeight);
        auto *widthLabel = new QLabel("Width");
        widthLabel->setBuddy(SpinWidth);
        l->addWidget(heightLabel, 0, 0);
        l->addWidget(SpinHeight, 0, 1);
        l->addWidget(widthLabel, 1, 0);
        l->addWidget(SpinWidth, 1, 1);
        l->addWidget(DefaultSize, 0, 2);
        l->addWidget(SizeAll, 1, 2);
        l->addWidget(Explanation("This is a way to change the block size on the graph. It is "
                                 "rarely needed. Its main use is to widen a block for a very long "
                                 "caption."),
                     2, 0, 1, 3);
        l->setRowStretch(3, 1);
    }
    return blockSize;
}

// The Pictures tab: the bitmap file and its magnification.
QWidget *tGPSSParams::PicturesTab() {
    auto *pictures = new QWidget;
    UIFileName = Edit("UIFileName", "Fully qualified bitmap file name");
    // WriteBack passes the same limit of 80 to Left when it stores the name.
    UIFileName->setMaxLength(80);
    BitMapBrowse = Hinted(new QPushButton("Browse"), "BitMapBrowse", "Open the bitmap browser");
    Magnification = Edit("Magnification", "2.0 will double the area - if you want to double the "
                                          "height, use 4.0, etc.");
    {
        auto *l = new QGridLayout(pictures);
        auto *fileLabel = new QLabel("Bitmap File Name");
        fileLabel->setBuddy(UIFileName);
        auto *magLabel = new QLabel("Area magnification");
        magLabel->setBuddy(Magnification);
        l->addWidget(fileLabel, 0, 0);
        l->addWidget(UIFileName, 0, 1);
        l->addWidget(BitMapBrowse, 0, 2);
        l->addWidget(magLabel, 1, 0);
        l->addWidget(Magnification, 1, 1);
        l->addWidget(Explanation("The bitmaps are NOT stored with the model."), 2, 0, 1, 3);
        l->addWidget(Explanation("If you send a model to another system, you must also send the "
                                 "bitmaps."),
                     3, 0, 1, 3);
        l->setRowStretch(4, 1);
    }
    return pictures;
}

// False when no element is set, so callers need no null check of their own.
bool tGPSSParams::IsKind(tKind kind) const {
    return EditedNode && EditedNode->Kind == kind;
}

// Null both when no element is set and when the element is not a block, such as a compound node.
// The other methods use this as their test for having process parameters.
tBlock *tGPSSParams::Box() const {
    return EditedNode ? EditedNode->AsBlock() : nullptr;
}

void tGPSSParams::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A show event sent by the window system, as after minimising, must not reload the controls
    // over the user's unsaved input.
    if (!event->spontaneous())
        FormActivate();
}

void tGPSSParams::FormActivate() {
    RunGuarded(
        *this, Session.Sink(),
        [this] {
            // Whatever goes wrong while loading is reported as one EditNode error that names the
            // place. Because this runs from inside the show, the dialog is ended later from the
            // event loop.
            try {
                Activate();
            } catch (const std::exception &) {
                throw EditNode("In FormActivate");
            }
        },
        true);
}

// Switches the controls that only a box uses. Name, size and picture are left out because compound
// nodes have them too. Activate uses this as a coarse first setting and then narrows it by kind.
void tGPSSParams::EnableBoxControls(bool enabled) {
    for (QWidget *w : std::initializer_list<QWidget *>{
             MinTime,    MaxTime,      Shortest, FirstEmpty,    CopyAll,      Random,
             SpillOver,  Rotation,     ByName,   SpillCount,    Priority,     Gather,
             Flat,       Normal,       OneShot,  Poisson,       StartCount,   AlwaysAccept,
             FinishWork, CanInterrupt, NoQueue,  NormalProcess, PoissonCount, Fixed})
        w->setEnabled(enabled);
}

void tGPSSParams::Activate() {
    if (!EditedNode)
        return;
    tElement &e = *EditedNode;

    SizeAll->setChecked(false);
    NodeName->setText(Q(e.Name));
    NodeName->setFocus();
    NodeName->selectAll();

    SpinWidth->setValue(e.Right - e.Left);
    SpinHeight->setValue(e.Bottom - e.Top);

    // Without a picture the magnification has nothing to apply to, so it goes back to 1 in the
    // element itself and not only in the field.
    if (e.PictureFile.empty())
        e.Magnification = 1.0f;
    Magnification->setText(Q(RealField(e.Magnification)));
    UIFileName->setText(QString::fromStdString(e.PictureFile));

    setWindowTitle(Q(std::string("--- ") + KindName(e.Kind) + " ---"));

    tBlock *box = Box();
    if (!box) {
        // 24 is 8 + 16, bits 3 and 4, which lets through Block Size and Pictures. The mask has to
        // be set before the page changes, since that change calls TabbedNotebook1Click, which
        // tests it.
        PageMask = 24;
        TabbedNotebook1->setCurrentIndex(pageBlockSize);
        // Set here as well as in the handler, because no change is signalled when the page is
        // already the current one.
        LastValidPage = pageBlockSize;
        InChart->hide();
        EnableBoxControls(false);
        for (QWidget *w :
             std::initializer_list<QWidget *>{FirstFire, MinCargo, MaxCargo, Resources})
            w->setEnabled(false);
        return;
    }

    // 63 has bits 0 to 5 set, which covers all five tabs. Setting it first matters after a
    // compound node was shown, as the old mask would refuse the Input page.
    PageMask = 63;
    TabbedNotebook1->setCurrentIndex(pageInput);
    LastValidPage = pageInput;
    tNode &n = box->Node();
    // These texts, not the node, are the source for RefreshTimeFields from here on. They have to
    // be filled before it is called at the end.
    SavedMean = RealField(n.Mean);
    SavedVariance = RealField(n.Variance);
    SavedFirstFire = RealField(n.FirstFire);
    const int unit = Session.Doc().TimeUnit;
    GroupBox1->setTitle(Q(std::string(TimeUnitName(unit)) + " to do job"));

    const bool isProcess = e.Kind == kindProcess;
    const bool isStart = e.Kind == kindStart;
    tSyncPoint *sync = AsSync(&n);
    tStartPoint *start = AsStart(&n);

    // Undoes what an earlier activation may have disabled; the lines below then switch off what
    // this kind of block does not use.
    EnableBoxControls(true);
    MinTime->setText(Q(SavedMean));
    MaxTime->setText(Q(SavedVariance));

    // NextQueue is used as the index, so the order of the buttons has to follow the numbers of the
    // tNextQueue values. A value of 7 or more has no button and leaves the choice as it is.
    QRadioButton *const choices[] = {Shortest,  FirstEmpty, CopyAll, Random,
                                     SpillOver, Rotation,   ByName};
    if (n.NextQueue < 7)
        choices[n.NextQueue]->setChecked(true);
    SpillCount->setText(Q(IntText(n.SpillCount)));

    // Indexed by Distribution in the same way, so the order of these four follows the numbers of
    // tDistribution.
    QRadioButton *const distributions[] = {Flat, Normal, OneShot, Poisson};
    if (n.Distribution < 4)
        distributions[n.Distribution]->setChecked(true);

    AlwaysAccept->setChecked(n.AlwaysAccept);
    FinishWork->setChecked(n.FinishWork);
    // The normal queue is the default and is checked first. Unchecking does nothing to a button
    // that is already off, so this choice stands unless a flag below is set. If both flags are
    // set, NoQueue wins because it comes last.
    NormalProcess->setChecked(true);
    CanInterrupt->setChecked(n.CanInterrupt);
    NoQueue->setChecked(n.NoQueue);

    InChart->setVisible(isProcess);
    InChart->setChecked(n.InChart);

    for (QWidget *w :
         std::initializer_list<QWidget *>{AlwaysAccept, FinishWork, CanInterrupt, NoQueue})
        w->setEnabled(isProcess);
    // The button needs a process block and at least one resource in the pool; with an empty pool
    // there is nothing to assign.
    Resources->setEnabled(isProcess && !Session.Doc().Pool.Empty());
    OneShot->setEnabled(isStart);

    // "N/A" is not a number and would fail to convert. WriteBack therefore reads this field only
    // where AsSync finds a sync point, the same test as here.
    if (sync) {
        Gather->setText(Q(IntText(sync->Gather)));
        Gather->setEnabled(true);
    } else {
        Gather->setText("N/A");
        Gather->setEnabled(false);
    }

    const bool startLike = start && (e.Kind == kindStart || e.Kind == kindAssemble);
    for (QWidget *w : std::initializer_list<QWidget *>{Fixed, PoissonCount, Priority, StartCount,
                                                       MinCargo, MaxCargo})
        w->setEnabled(startLike);
    // The sign of StartCount holds the kind of count. A stored -4 shows as 4 with PoissonCount
    // checked, a stored 4 as 4 with Fixed, and 0 reads as Poisson. The value is widened to int
    // before its sign is dropped.
    if (startLike) {
        Priority->setText(Q(IntText(start->Priority)));
        StartCount->setText(Q(IntText(std::abs(static_cast<int>(start->StartCount)))));
        MinCargo->setText(Q(IntText(start->MinCargo)));
        MaxCargo->setText(Q(IntText(start->MaxCargo)));
        if (start->StartCount < 1)
            PoissonCount->setChecked(true);
        else
            Fixed->setChecked(true);
    } else {
        for (QLineEdit *f : {Priority, StartCount, MinCargo, MaxCargo})
            f->setText("N/A");
    }

    if (e.Kind == kindStop)
        EnableBoxControls(false);
    // NormalProcess is in no list by kind, so it follows its neighbour NoQueue. This has to wait
    // until both the process test and the stop test have been applied.
    NormalProcess->setEnabled(NoQueue->isEnabled());

    RefreshTimeFields();
    RefreshSpillCount();
}

// Works out the three time fields afresh from the Saved texts, the kind of block and the chosen
// distribution. It runs at the end of Activate and after each click on a distribution.
void tGPSSParams::RefreshTimeFields() {
    if (!Box())
        return;
    // Sync and assembly blocks offer no time or distribution to choose. Disabling Poisson here
    // also keeps MaxTime disabled further down, where its state is tested.
    if (IsKind(kindSync) || IsKind(kindAssemble)) {
        for (QWidget *w : std::initializer_list<QWidget *>{MinTime, MaxTime, Normal, Poisson, Flat})
            w->setEnabled(false);
    } else {
        MinTime->setEnabled(true);
        MaxTime->setEnabled(true);
    }
    // Going back to the saved texts first brings the user's numbers back when the choice leaves
    // Exponential or OneShot, both of which show other values.
    MinTime->setText(Q(SavedMean));
    MaxTime->setText(Q(SavedVariance));
    FirstFire->setText(Q(SavedFirstFire));

    // An exponential time has no variance of its own, so the field is locked and shows the square
    // of the mean. With a mean of 5 it shows 25, while SavedVariance keeps what was typed before.
    MaxTime->setEnabled(Poisson->isEnabled() && !Poisson->isChecked());
    if (Poisson->isChecked())
        MaxTime->setText(Q(SquareText(MinTime->text())));
    FirstFire->setEnabled(IsKind(kindStart));
    // This comes last so that it overrides the settings above. Only the fields are zeroed; the
    // Saved texts remain and return when another distribution is clicked.
    if (OneShot->isChecked()) {
        for (QLineEdit *f : {MinTime, MaxTime, FirstFire}) {
            f->setText("0.0");
            f->setEnabled(false);
        }
    }
}

void tGPSSParams::RefreshSpillCount() {
    tBlock *box = Box();
    if (!box)
        return;
    // The count shown is the node's stored one, raised to at least 1, so a stored 0 appears as 1.
    // Clicking any of the next-block buttons therefore replaces a typed count that has not been
    // confirmed.
    if (SpillOver->isChecked()) {
        SpillCount->setEnabled(SpillOver->isEnabled());
        SpillCount->setText(Q(IntText(std::max<int>(1, box->Node().SpillCount))));
    } else {
        // The 0 shown for the other choices still passes through WriteBack, which raises it to 1
        // before storing it.
        SpillCount->setText("0");
        SpillCount->setEnabled(false);
    }
}

// Keeps the typed mean for later refreshes and, for an exponential time, lets the shown variance
// follow at once: typing 4 shows 16.
void tGPSSParams::MinTimeChange(const QString &text) {
    SavedMean = Left(S(text), 20);
    if (Poisson->isChecked())
        MaxTime->setText(Q(SquareText(text)));
}

void tGPSSParams::MaxTimeChange(const QString &text) {
    // The variance shown for an exponential time is computed, so it must not replace the one the
    // user typed.
    if (!Poisson->isChecked())
        SavedVariance = Left(S(text), 20);
}

void tGPSSParams::FirstFireChange(const QString &text) {
    SavedFirstFire = Left(S(text), 20);
}

void tGPSSParams::TabbedNotebook1Click(int page) {
    // Qt reports page -1 when a tab widget has no current page, and a negative number must not
    // reach the shift below.
    if (page < 0)
        return;
    // The test for page numbers above 7 comes first and keeps the shift small. For a compound
    // node, page 1 gives 24 & 2 = 0 and is refused, while page 3 gives 24 & 8 = 8 and passes.
    if (page > 7 || (PageMask & (1u << page)) == 0) {
        Session.Sink().Show("Only Block Size and Pictures are valid for Compound nodes.",
                            "Information", tIcon::Information);
        // Going back calls this handler again for the earlier page. That page passed the test
        // before, so the second call ends without another message.
        TabbedNotebook1->setCurrentIndex(LastValidPage);
        return;
    }
    LastValidPage = page;
}

void tGPSSParams::DefaultSizeClick() {
    // Both values lie inside the ranges set in BlockSizeTab. Only the spin boxes change here; the
    // element gets its size at OK.
    SpinHeight->setValue(60);
    SpinWidth->setValue(120);
}

void tGPSSParams::ResourcesClick() {
    tBlock *box = Box();
    if (!box)
        return;
    // Shown with plain exec rather than ShowDialogGuarded, so an error inside it has to be picked
    // up from its DialogError value afterwards.
    TNodeResources resources(Session, this);
    resources.SetNode(box);
    resources.exec();
    // An error ends the Node Resources dialog and, as its opener, this one.
    if (DialogError(resources) != tDialogError::None)
        EndDialogWithError(*this, DialogError(resources));
}

void tGPSSParams::BitMapBrowseClick() {
    TImageForm viewer(this);
    viewer.setWindowTitle(NodeName->text());
    viewer.StartAt(UIFileName->text().toStdString());
    // Only the field is changed. The element gets the file name in WriteBack, so cancelling this
    // dialog leaves the picture as it was.
    if (viewer.exec() == QDialog::Accepted)
        UIFileName->setText(QString::fromStdString(viewer.ChosenFile()));
}

// Stores the controls in the element from top to bottom and throws at the first number that does
// not convert, leaving in place what was already written. The converting argument tells the caller
// which field was being read. EditedNode must be set.
void tGPSSParams::WriteBack(QLineEdit *&converting) {
    tElement &e = *EditedNode;
    const int width = SpinWidth->value();
    const int height = SpinHeight->value();

    // Blocks and compound nodes take the new size and other elements, such as connectors, are
    // passed over. Each keeps its own left and top as the starting point.
    if (SizeAll->isChecked()) {
        for (int i = 0; i < Session.Doc().Count(); ++i) {
            tElement &other = *Session.Doc().At(i);
            if (other.AsBlock() || other.Kind == kindCompound)
                Resize(other, width, height, Session.Session().View());
        }
    }
    e.Name = CheckedModelText(NodeName->text(), 20).Text;
    // The edited element is resized whether or not the size is applied to the whole model.
    Resize(e, width, height, Session.Session().View());

    // Records the field before converting it, so that an exception leaves converting on the
    // culprit. The sign is dropped: "-3" is stored as 3.
    auto real = [&converting](QLineEdit *field) {
        converting = field;
        return std::fabs(TextToReal(S(field->text())));
    };
    // Returns a long long so that llabs and the clamps below work on a wider type than the 16-bit
    // or 8-bit targets.
    auto integer = [&converting](QLineEdit *field) {
        converting = field;
        return static_cast<long long>(TextToInt(S(field->text())));
    };

    if (tBlock *box = Box()) {
        tNode &n = box->Node();
        n.InChart = InChart->isChecked();
        n.Mean = static_cast<float>(real(MinTime));
        // The text is taken as shown, so an exponential block stores the squared mean and a
        // OneShot block stores 0.
        n.Variance = static_cast<float>(real(MaxTime));
        n.FirstFire = static_cast<float>(real(FirstFire));
        // Typed values of -5, 0 and 40000 are stored as 5, 1 and 32767. The minimum of 1 also
        // covers the "0" shown while another choice is active.
        n.SpillCount = Clamp16(std::max<long long>(1, std::llabs(integer(SpillCount))));
        n.AlwaysAccept = AlwaysAccept->isChecked();
        n.FinishWork = FinishWork->isChecked();
        n.CanInterrupt = CanInterrupt->isChecked();
        n.NoQueue = NoQueue->isChecked();

        // Here each button is paired with its named value, so unlike the arrays in Activate the
        // order does not matter. If no button is checked, NextQueue keeps its value.
        const std::pair<QRadioButton *, tNextQueue> choices[] = {
            {Shortest, nqShortest}, {Random, nqRandom},       {Rotation, nqRotation},
            {FirstEmpty, nqIdle},   {SpillOver, nqSpillOver}, {ByName, nqByName},
            {CopyAll, nqCopyAll}};
        for (const auto &[radio, value] : choices)
            if (radio->isChecked())
                n.NextQueue = value;
        const std::pair<QRadioButton *, tDistribution> distributions[] = {
            {Flat, distUniform},
            {Normal, distNormal},
            {OneShot, distOneShot},
            {Poisson, distExponential}};
        for (const auto &[radio, value] : distributions)
            if (radio->isChecked())
                n.Distribution = value;

        if (tSyncPoint *sync = AsSync(&n))
            sync->Gather = Clamp16(integer(Gather));
        if (tStartPoint *start = AsStart(&n)) {
            // Clamped before the cast to 8 bits: 300 becomes 255 and -5 becomes 0. A bare cast
            // would turn 300 into 44.
            start->Priority =
                static_cast<std::uint8_t>(std::clamp<long long>(integer(Priority), 0, 255));
            // With PoissonCount checked, a typed 4 or -4 is stored as -4, the form Activate reads
            // back. The clamp leaves at most 32767, so the negated count still fits in 16 bits.
            const std::int16_t count = Clamp16(std::llabs(integer(StartCount)));
            start->StartCount =
                PoissonCount->isChecked() ? static_cast<std::int16_t>(-count) : count;
            start->MinCargo = Clamp16(integer(MinCargo));
            start->MaxCargo = Clamp16(integer(MaxCargo));
        }
    }

    // Outside the block branch, because compound nodes have a magnification as well.
    e.Magnification = static_cast<float>(real(Magnification));
    // No field is being read any more. Should a later step raise a conversion error, OKBtnClick
    // finds null here and does not blame a field for it.
    converting = nullptr;
    e.PictureFile = Left(Trim(UIFileName->text().toStdString()), 80);
    tRecordingSink quiet;
    LoadPicture(e, Session.Session().Pictures(), Session.Sink());
}

void tGPSSParams::OKBtnClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        // Refused before anything is written back: the dialog stays open on the name.
        if (const tModelText name = CheckedModelText(NodeName->text(), 20); !name.Ok) {
            Session.Sink().Show(FromQString(name.RefusalMessage()), "Error", tIcon::Error);
            NodeName->setFocus();
            NodeName->selectAll();
            return;
        }
        // What is written before a field that does not convert is kept: the dialog stays open
        // on that field, and the step holds what was written.
        QLineEdit *converting = nullptr;
        std::string refusal;
        // An exception from outside the program's own family is only noted inside the edit, and
        // EditNode is raised for it after Edit has returned.
        bool failed = false;
        Session.Session().Edit(
            "Edit Node",
            [&](tScreen &) {
                try {
                    WriteBack(converting);
                } catch (const HalvernError &e) {
                    // Only a number that fails to convert while a field is recorded counts as the
                    // user's mistake and keeps the dialog open. Other errors of the family leave
                    // as EditNode and end the dialog through RunGuarded.
                    const bool badNumber = dynamic_cast<const RealConversion *>(&e) ||
                                           dynamic_cast<const IntegerConversion *>(&e);
                    if (!badNumber || !converting)
                        throw EditNode("In OkButtonClick");
                    refusal = e.what();
                    return;
                } catch (const std::exception &) {
                    failed = true;
                    return;
                }
                // Reached only when WriteBack has run to its end, so clones do not receive a
                // half-written block. Compound nodes have no block to pass on.
                if (tBlock *box = Box(); box)
                    PropagateToClones(Session.Doc(), *box);
            },
            tSession::tRebuild::None);
        if (failed)
            throw EditNode("In OkButtonClick");
        if (!refusal.empty()) {
            Session.Sink().Show(refusal, "Error", tIcon::Error);
            // The field may lie on a tab that is not showing, so its page is looked up and brought
            // to the front before it gets the focus.
            for (int page = 0; page < TabbedNotebook1->count(); ++page)
                if (TabbedNotebook1->widget(page)->isAncestorOf(converting))
                    TabbedNotebook1->setCurrentIndex(page);
            converting->setFocus();
            converting->selectAll();
            return;
        }
        try {
            accept();
        } catch (const std::exception &) {
            throw EditNode("In OkButtonClick");
        }
    });
}

} // namespace fv
