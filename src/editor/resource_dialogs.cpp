/*
 * Lets the user keep the document's resource pool and say which resources a node needs. The pool
 * dialog opens the creation dialog and the one-line prompt, and its changes reach the document
 * straight away, each as a named Edit of the session. The node dialog works differently: it edits
 * a private copy of the node's needs and writes it back only on OK. Lists show display texts, so
 * handlers turn a selected line back into a resource name and look that name up again instead of
 * trusting the row number. Handlers that change data run inside RunGuarded, while a badly typed
 * number is caught and reported on the spot.
 */
#include "editor/resource_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "editor/dialog_support.h"
#include "editor/dialogs.h"
#include "editor/help_contexts.h"
#include "editor/model_text.h"
#include "editor/session_signals.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/errors.h"
#include "model/text.h"

namespace fv {

namespace {

QString Q(const std::string &s) {
    return ToQString(s);
}

std::string S(const QString &s) {
    return FromQString(s);
}

QPushButton *Button(const char *name, const char *caption, const char *hint = nullptr) {
    return Hinted(new QPushButton(caption), name, hint);
}

// Shows the conversion's own message, so the number prompts and the creation dialog report a bad
// number alike.
void ShowBadNumber(tSessionSignals &session, const IntegerConversion &e) {
    session.Sink().Show(e.what(), "Error", tIcon::Error);
}

// The selected rows of a list, from the last to the first.
std::vector<int> SelectedRowsDescending(const QListWidget &list) {
    std::vector<int> rows;
    for (const QListWidgetItem *item : list.selectedItems())
        rows.push_back(list.row(item));
    // Sorting through reverse iterators gives descending order. A caller that removes rows relies
    // on it: with rows 1 and 3 selected, taking 3 first leaves 1 valid, whereas taking 1 first
    // would move the other to row 2.
    std::sort(rows.rbegin(), rows.rend());
    return rows;
}

} // namespace

// Asks for one line of text and waits for the answer. The caller's text is both the initial value
// and the result; it changes only when the user accepts. What was typed is returned unchecked, so
// callers that want a number convert it themselves.
bool InputQuery(QWidget *parent, const std::string &caption, const std::string &prompt,
                std::string &text, int maxLength) {
    QDialog box(parent);
    box.setObjectName("InputQuery");
    box.setWindowTitle(Q(caption));
    auto *label = new QLabel(Q(prompt));
    auto *edit = new QLineEdit;
    edit->setObjectName("Value");
    // The limit is set before the text because QLineEdit also cuts an initial text that is too
    // long.
    edit->setMaxLength(maxLength);
    edit->setText(Q(text));
    // With everything selected, the first key typed replaces the old value.
    edit->selectAll();
    label->setBuddy(edit);
    auto *ok = Button("OKBtn", "OK");
    auto *cancel = Button("CancelBtn", "Cancel");
    ok->setDefault(true);
    QDialogButtonBox *buttons =
        ButtonRow({{ok, QDialogButtonBox::AcceptRole}, {cancel, QDialogButtonBox::RejectRole}});
    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &box, &QDialog::reject);
    if (box.exec() != QDialog::Accepted)
        return false;
    text = S(edit->text());
    return true;
}

// ---- Create Resource

TCreateResource::TCreateResource(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("CreateResource");
    setWindowTitle("Create Resource");
    Name = Hinted(new QLineEdit, "Name", "What is the name of the resource");
    Tokens = Hinted(new QLineEdit, "Tokens", "How many units do you have to start");
    Consume = Hinted(new QCheckBox("Consumed during use, not returned to pool"), "Consume",
                     "This material will be expended during use - nails, glue, paper, money and "
                     "so on");
    OKBtn = Button("OKBtn", "OK");
    CancelBtn = Button("CancelBtn", "Cancel");
    HelpBtn = Button("HelpBtn", "Help");
    OKBtn->setDefault(true);

    auto *grid = new QGridLayout;
    auto *nameLabel = new QLabel("Resource Name");
    nameLabel->setBuddy(Name);
    auto *tokensLabel = new QLabel("Tokens");
    tokensLabel->setBuddy(Tokens);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(Name, 0, 1);
    grid->addWidget(tokensLabel, 1, 0);
    grid->addWidget(Tokens, 1, 1);
    grid->addWidget(Consume, 2, 0, 1, 2);
    QDialogButtonBox *buttons = ButtonRow({{OKBtn, QDialogButtonBox::AcceptRole},
                                           {CancelBtn, QDialogButtonBox::RejectRole},
                                           {HelpBtn, QDialogButtonBox::HelpRole}});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TCreateResource::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelp(this, HelpBtn, help::ResourceUseWindow, Session);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Skipping them keeps what the user has already typed.
void TCreateResource::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

// Every opening starts with an empty name and one token, with the cursor in the name field.
void TCreateResource::FormActivate() {
    Name->clear();
    Name->setFocus();
    Tokens->setText("1");
}

// Checks the name, then whether it is taken, then the number, and edits the pool only after all
// three. A refused name or number leaves the dialog open with the field selected for retyping; a
// name already in the pool closes it.
void TCreateResource::OKBtnClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        const tModelText typed = CheckedModelText(Name->text(), 20);
        if (!typed.Ok) {
            Session.Sink().Show(FromQString(typed.RefusalMessage()), "Error", tIcon::Error);
            Name->setFocus();
            Name->selectAll();
            return;
        }
        // Names are put in upper case before both the lookup and the adding, so "nails" and
        // "NAILS" count as the same resource.
        const std::string name = UpperCaseOf(typed.Text);
        // A resource without a name could not be told apart in any list; nothing to create yet.
        if (Trim(name).empty()) {
            Name->setFocus();
            return;
        }
        if (Session.Doc().Pool.IndexOf(name) >= 0) {
            Session.Sink().Show("Resource already exists", "Error", tIcon::Warning);
            // Closing as rejected leaves the existing resource as it is; neither the tokens nor
            // the check box are applied to it.
            reject();
            return;
        }
        std::int32_t tokens = 0;
        try {
            // The conversion throws on text that is no number. It stands before the Edit so that a
            // failure leaves the pool untouched.
            tokens = TextToInt(S(Tokens->text()));
        } catch (const IntegerConversion &e) {
            ShowBadNumber(Session, e);
            Tokens->setFocus();
            Tokens->selectAll();
            return;
        }
        const bool consume = Consume->isChecked();
        // The change captures local variables by reference, so it is only valid while this handler
        // is running.
        Session.Session().Edit(
            "New Resource", [&](tScreen &doc) { doc.Pool.Add(name, tokens, consume); },
            tSession::tRebuild::None);
        accept();
    });
}

// ---- Resource Pool

TEditResource::TEditResource(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("EditResource");
    setWindowTitle("Resource Pool");
    ListBox1 = Hinted(new QListWidget, "ListBox1", "Select resource here");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    NewResource = Button("NewResource", "New Resource", "Create a new resource");
    Delete = Button("Delete", "Delete Resource", "Delete the resource and all references to it");
    Tokens = Button("Tokens", "Token Count", "Change the number of units available at the start");
    OKBtn = Button("OKBtn", "OK");
    HelpBtn = Button("HelpBtn", "Help");
    OKBtn->setDefault(true);

    auto *side = new QVBoxLayout;
    side->addWidget(NewResource);
    side->addWidget(Delete);
    side->addWidget(Tokens);
    side->addStretch();
    side->addWidget(
        ButtonRow({{OKBtn, QDialogButtonBox::AcceptRole}, {HelpBtn, QDialogButtonBox::HelpRole}},
                  Qt::Vertical));
    auto *top = new QHBoxLayout;
    top->addWidget(ListBox1, 1);
    top->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel("* indicates consumable resource"));

    // The selection signal drives the enabled state of the buttons that need a resource; New
    // Resource needs none and stays enabled.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TEditResource::ListBox1Click);
    connect(NewResource, &QPushButton::clicked, this, &TEditResource::NewResourceClick);
    connect(Delete, &QPushButton::clicked, this, &TEditResource::DeleteClick);
    connect(Tokens, &QPushButton::clicked, this, &TEditResource::TokensClick);
    connect(OKBtn, &QPushButton::clicked, this, &TEditResource::OKBtnClick);
    ConnectHelp(this, HelpBtn, help::ResourcePool, Session);
}

void TEditResource::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

// Refills the list from the pool, in pool order. The handlers that may change the pool call it
// afterwards, which also drops the selection, so the user has to select again before the next
// change.
void TEditResource::FormActivate() {
    ListBox1->clear();
    for (int i = 0; i < Session.Doc().Pool.Count(); ++i)
        ListBox1->addItem(Q(Session.Doc().Pool.DisplayText(i)));
    // Called directly so that the buttons are right even if refilling the list sends no selection
    // signal, as when it was already empty.
    ListBox1Click();
}

void TEditResource::ListBox1Click() {
    const bool selected = !ListBox1->selectedItems().isEmpty();
    Tokens->setEnabled(selected);
    Delete->setEnabled(Tokens->isEnabled());
}

// Finds the pool index through the name in the selected line, not through its row. The result is
// negative when nothing is selected or the name is not in the pool, and callers must test for that
// before indexing.
int TEditResource::SelectedResource() const {
    const QList<QListWidgetItem *> items = ListBox1->selectedItems();
    if (items.isEmpty())
        return -1;
    return Session.Doc().Pool.IndexOf(tResourceList::NameFromDisplay(S(items.front()->text())));
}

void TEditResource::NewResourceClick() {
    TCreateResource create(Session, this);
    ShowDialogGuarded(create, Session.Sink());
    // The list is refilled whether or not a resource was created, so cancelling clears the
    // selection too.
    FormActivate();
}

// Offers the current count for editing and stores the new one only if it converts to an integer.
// The list is refilled after a cancelled or failed entry as well.
void TEditResource::TokensClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        // The index is found before the prompt and used after it, so the pool must keep its order
        // while the prompt is open.
        const int index = SelectedResource();
        if (index < 0)
            return;
        std::string text = IntText(Session.Doc().Pool[index].Current);
        if (InputQuery(this, "Token", "New value for token", text, 10)) {
            try {
                const std::int32_t tokens = TextToInt(text);
                Session.Session().Edit(
                    "Token Count",
                    [&](tScreen &doc) {
                        tResource &r = doc.Pool[index];
                        // The available count and the total are set together: typing 8 for a
                        // resource with 5 tokens makes both 8, whatever they were before.
                        r.Current = tokens;
                        r.Total = tokens;
                    },
                    tSession::tRebuild::None);
            } catch (const IntegerConversion &e) {
                ShowBadNumber(Session, e);
            }
        }
        FormActivate();
    });
}

// Removes the resource from the pool and from the needs of every block, after asking. Both happen
// in one Edit, so no block is left needing a resource that this step took out of the pool.
void TEditResource::DeleteClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        const int index = SelectedResource();
        if (index < 0)
            return;
        tScreen &doc = Session.Doc();
        // The name is copied because the pool entry it comes from is gone after Remove, while the
        // loop over the blocks still needs the name.
        const std::string name = doc.Pool[index].Name;
        const bool yes = Session.Sink().Ask("Delete all reference to: " + name, "Confirm",
                                            tIcon::Question, tButtons::YesNo) == tAnswer::Yes;
        if (yes)
            Session.Session().Edit(
                "Delete Resource",
                [&](tScreen &d) {
                    d.Pool.Remove(name);
                    for (int i = 0; i < d.Count(); ++i) {
                        // Elements that are not blocks give null here and have no needs to clean
                        // up.
                        tBlock *b = d.At(i)->AsBlock();
                        if (!b)
                            continue;
                        tResourceList &needs = b->Node().Needs;
                        // A block that does not use the resource gives a negative index and stays
                        // unchanged.
                        const int need = needs.IndexOf(name);
                        if (need >= 0)
                            needs.Items.erase(needs.Items.begin() + need);
                    }
                },
                tSession::tRebuild::None);
        FormActivate();
    });
}

// The pool changes made with the other buttons are already in the document, so OK does not apply
// them. It resets the session, then brings the pool and its usage records in line with the new
// resources before closing.
void TEditResource::OKBtnClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        Session.Session().Reset();
        Session.Session().Edit(
            "Resources",
            [](tScreen &doc) {
                // The pool is reset first because the usage is rebuilt from it.
                doc.Pool.ResetPool();
                doc.PoolUse.RebuildUsage(doc.Pool, doc.BlocksPerCycle);
            },
            tSession::tRebuild::None);
        accept();
    });
}

// ---- Node Resources

TNodeResources::TNodeResources(tSessionSignals &session, QWidget *parent)
    : QDialog(parent), Session(session) {
    setObjectName("NodeResources");
    setWindowTitle("Node Resources");
    setToolTip("Assign resources to node");

    SrcLabel = Hinted(new QLabel("Resource Pool"), "SrcLabel", nullptr);
    DstLabel = Hinted(new QLabel, "DstLabel", nullptr);
    SrcList = Hinted(new QListWidget, "SrcList", nullptr);
    DstList = Hinted(new QListWidget, "DstList", nullptr);
    SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Sorting means that a row here need not match the index in Working. The handlers therefore go
    // through the name for each item.
    DstList->setSortingEnabled(true);
    IncludeBtn = Hinted(new QToolButton, "IncludeBtn", "Add resource to what the process needs");
    IncludeBtn->setText(">");
    ExcludeBtn =
        Hinted(new QToolButton, "ExcludeBtn", "Remove resource from what the process needs");
    ExcludeBtn->setText("<");
    Tokens = Button("Tokens", "Tokens Needed", "Set number of units the process needs");

    auto *allocation = Hinted(new QGroupBox("Resource allocation"), "ResourceAllocation",
                              "How resources are to be handled by this process");
    Duration = Hinted(new QRadioButton("Lock resources for duration of process"), "Duration",
                      "Wait for resources. Hold resources until end of process, automatic release "
                      "at end.");
    Refill = Hinted(new QRadioButton("Modify resource pool"), "Refill",
                    "Add/Subtract to resource pool - No waiting for resources");
    Seize = Hinted(new QRadioButton("Lock resources until released later"), "Seize",
                   "Wait for resources. Hold resource until released in a later process");
    Release = Hinted(new QRadioButton("Release previously locked resources"), "Release",
                     "Resources must have been previously locked - No waiting for resources");
    auto *careful =
        Hinted(new QFrame, "LockFrame", "These can cause lockup if you are not careful");
    careful->setFrameShape(QFrame::StyledPanel);
    // Qt makes radio buttons exclusive by themselves only among children of one parent. Two of
    // these sit in the inner frame and two in the group box, so without the shared group one of
    // each pair could be checked together.
    auto *group = new QButtonGroup(this);
    for (QRadioButton *r : {Duration, Refill, Seize, Release})
        group->addButton(r);
    {
        auto *c = new QVBoxLayout(careful);
        c->addWidget(Seize);
        c->addWidget(Release);
        auto *a = new QVBoxLayout(allocation);
        a->addWidget(Duration);
        a->addWidget(Refill);
        a->addWidget(careful);
    }

    OKBtn = Button("OKBtn", "OK");
    CancelBtn = Button("CancelBtn", "Cancel");
    HelpBtn = Button("HelpBtn", "Help");
    OKBtn->setDefault(true);

    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(IncludeBtn);
    middle->addWidget(ExcludeBtn);
    middle->addStretch();
    auto *lists = new QGridLayout;
    lists->addWidget(SrcLabel, 0, 0);
    lists->addWidget(DstLabel, 0, 2);
    lists->addWidget(SrcList, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(DstList, 1, 2);
    lists->addWidget(Tokens, 2, 2);
    QDialogButtonBox *buttons = ButtonRow({{OKBtn, QDialogButtonBox::AcceptRole},
                                           {CancelBtn, QDialogButtonBox::RejectRole},
                                           {HelpBtn, QDialogButtonBox::HelpRole}});
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(allocation);
    layout->addWidget(buttons);

    connect(SrcList, &QListWidget::itemSelectionChanged, this, &TNodeResources::UpdateButtons);
    connect(DstList, &QListWidget::itemSelectionChanged, this, &TNodeResources::UpdateButtons);
    // A list drawn with a current line (the one the keyboard focus gives it) shows it
    // as chosen: it is selected too, so that the buttons agree with what the user sees.
    for (QListWidget *list : {SrcList, DstList})
        connect(list, &QListWidget::currentItemChanged, this, [list](QListWidgetItem *current) {
            if (current && list->selectedItems().isEmpty())
                current->setSelected(true);
        });
    // The caption of the Tokens button depends on the chosen handling, so a change of radio button
    // refreshes it as a change of selection does.
    for (QRadioButton *r : {Duration, Refill, Seize, Release})
        connect(r, &QRadioButton::toggled, this, &TNodeResources::UpdateButtons);
    connect(IncludeBtn, &QToolButton::clicked, this, &TNodeResources::IncludeBtnClick);
    connect(ExcludeBtn, &QToolButton::clicked, this, &TNodeResources::ExcludeBtnClick);
    connect(Tokens, &QPushButton::clicked, this, &TNodeResources::TokensClick);
    connect(OKBtn, &QPushButton::clicked, this, &TNodeResources::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelp(this, HelpBtn, help::NodeResources, Session);
}

void TNodeResources::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

// Loads the node once for each opening. Edited must be set before the dialog is shown, otherwise
// nothing is loaded. The Loaded flag keeps a repeated show from overwriting changes the user has
// not confirmed yet; done clears it for the next node.
void TNodeResources::FormActivate() {
    if (Loaded || !Edited)
        return;
    Loaded = true;
    tNode &n = Edited->Node();
    // The dialog changes this copy alone, so Cancel has nothing to undo in the node.
    Working = n.Needs.Copy();
    DstLabel->setText(Q(Edited->Name));
    switch (n.Disposition) {
    case dispModify:
        Refill->setChecked(true);
        break;
    case dispUse:
        Duration->setChecked(true);
        break;
    case dispLock:
        Seize->setChecked(true);
        break;
    case dispUnlock:
        Release->setChecked(true);
        break;
    // A disposition outside these four checks no button, and whatever was checked before stays.
    default:
        break;
    }
    DstList->clear();
    for (int i = 0; i < Working.Count(); ++i)
        DstList->addItem(Q(Working.DisplayText(i)));
    SrcList->clear();
    for (int i = 0; i < Session.Doc().Pool.Count(); ++i)
        SrcList->addItem(Q(Session.Doc().Pool.DisplayText(i)));
    // Needed even though the radio buttons refresh on a change: if the right one was already
    // checked, no signal comes.
    UpdateButtons();
}

// Brings the buttons in line with the selections and the chosen handling. It only reads the
// widgets, so it can be called at any time and as often as needed.
void TNodeResources::UpdateButtons() {
    IncludeBtn->setEnabled(!SrcList->selectedItems().isEmpty());
    ExcludeBtn->setEnabled(!DstList->selectedItems().isEmpty());
    // Token counts belong to the node's needs, so this button follows the right-hand list, as the
    // exclude button does.
    Tokens->setEnabled(ExcludeBtn->isEnabled());
    if (Refill->isChecked())
        Tokens->setText("+/- Tokens");
    else if (Release->isChecked())
        Tokens->setText("Tokens Released");
    else
        Tokens->setText("Tokens Needed");
}

// Adds the selected pool resources to the needs, each with one token. Resources stay in the left
// list, and one that is already needed is skipped, so including it twice neither doubles it nor
// resets its count.
void TNodeResources::IncludeBtnClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        for (int row : SelectedRowsDescending(*SrcList)) {
            // The name is cut to 20 characters and put in upper case, the same limit and form the
            // creation dialog uses, so the lookup compares like with like.
            const std::string name = UpperCaseOf(
                Left(tResourceList::NameFromDisplay(S(SrcList->item(row)->text())), 20));
            if (Working.IndexOf(name) >= 0)
                continue;
            Working.Add(name, 1, false);
            // The line is made from the entry just added, found again by name; the sorted list
            // places it itself.
            DstList->addItem(Q(Working.DisplayText(Working.IndexOf(name))));
        }
        UpdateButtons();
    });
}

// Removes the selected needs from the working copy and from the list together, so the two keep the
// same names.
void TNodeResources::ExcludeBtnClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        // The rows must run from last to first here, because each removal moves up the rows below
        // it.
        for (int row : SelectedRowsDescending(*DstList)) {
            Working.Remove(tResourceList::NameFromDisplay(S(DstList->item(row)->text())));
            // takeItem hands the item over to the caller, so it has to be deleted here or it would
            // leak.
            delete DstList->takeItem(row);
        }
        UpdateButtons();
    });
}

// Asks for a count for each selected resource in turn. Cancelling one prompt goes on to the next
// resource, while a bad number ends the round; counts entered before that are kept in the working
// copy.
void TNodeResources::TokensClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        for (QListWidgetItem *item : DstList->selectedItems()) {
            const std::string name = tResourceList::NameFromDisplay(S(item->text()));
            const int index = Working.IndexOf(name);
            // The exception leaves the whole handler body, so the remaining resources are not
            // asked about and UpdateButtons below is skipped.
            if (index < 0)
                throw InvalidResource(UpperCaseOf(name));
            std::string text = IntText(Working[index].Current);
            if (!InputQuery(this, "Token", name + " -- Needed for node", text, 10))
                continue;
            std::int32_t tokens = 0;
            try {
                tokens = TextToInt(text);
            } catch (const IntegerConversion &e) {
                ShowBadNumber(Session, e);
                break;
            }
            // Only a block that modifies the pool adds or takes out tokens by sign.
            if (!Refill->isChecked())
                tokens = tokens == INT32_MIN ? INT32_MAX : std::abs(tokens);
            // Unless the pool is being modified, the count is no longer negative here: -5 has
            // become 5. INT32_MIN has no positive counterpart in 32 bits, so it has become
            // INT32_MAX.
            Working[index].Current = tokens;
            Working[index].Total = tokens;
            // The new text may move the item in the sorted list. The loop is unaffected because
            // selectedItems returned its own list of pointers.
            item->setText(Q(Working.DisplayText(index)));
        }
        UpdateButtons();
    });
}

// Writes the needs and the handling to the node in one Edit. If no node was set, the dialog just
// closes.
void TNodeResources::OKBtnClick() {
    RunGuarded(*this, Session.Sink(), [this] {
        if (Edited)
            Session.Session().Edit(
                "Node Resources",
                [&](tScreen &) {
                    tNode &n = Edited->Node();
                    // The node gets its own copy, since Working is cleared as the dialog closes.
                    n.Needs = Working.Copy();
                    const std::pair<QRadioButton *, std::uint8_t> radios[] = {
                        {Refill, dispModify},
                        {Duration, dispUse},
                        {Seize, dispLock},
                        {Release, dispUnlock}};
                    // The group allows one checked button, so at most one row applies; with none
                    // checked the node keeps its disposition.
                    for (const auto &[radio, disposition] : radios)
                        if (radio->isChecked())
                            n.Disposition = disposition;
                },
                tSession::tRebuild::None);
        // This must come after the Edit: accept ends in done, which empties Working, and the node
        // would otherwise receive no needs.
        accept();
    });
}

// OK, Cancel and closing the window all end here, so this is the one place that drops the working
// copy. Clearing Loaded lets the next opening load its node afresh.
void TNodeResources::done(int result) {
    Working.Clear();
    Loaded = false;
    QDialog::done(result);
}

} // namespace fv
