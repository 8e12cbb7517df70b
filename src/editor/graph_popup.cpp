/*
 * Builds the context menu of the graph window and carries out its commands. The fixed entries are
 * made once; EnablePopup then switches them to suit the element at a given position, and the list
 * of compound members is rebuilt each time the menu is about to show. A command looks its target
 * up again when it is clicked and returns quietly if the element is gone or of the wrong kind. New
 * elements are placed at PressWorld, and changes to the model go through the session.
 */
#include "editor/graph_window_parts.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "editor/dialog_support.h"
#include "editor/dialogs.h"
#include "editor/mnemonics.h"
#include "editor/pictures.h"
#include "editor/qt_canvas.h"
#include "editor/session_signals.h"
#include "engine/network.h"
#include "engine/run_control.h"
#include "model/appearance.h"
#include "model/defaults.h"
#include "model/drawing.h"
#include "model/errors.h"
#include "model/geometry.h"
#include "model/real.h"
#include "model/settings.h"
#include "model/text.h"
#include "session/session.h"

namespace fv {

using namespace graph;

void tDraw::CreatePopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Makes an entry that runs a member function without arguments. The menu is hidden first, so
    // it is out of the way before the function opens a dialog.
    auto item = [this](QMenu *menu, const char *name, const char *caption, const char *hint,
                       auto slot) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, [this, slot] {
            PopupMenu1->hide();
            (this->*slot)();
        });
        return a;
    };
    // Like item, but the entry carries the block kind and the stage name for NewBlock. Only the
    // failure pointer is captured, so the text must outlive the action; string literals do.
    auto newBlock = [this](QMenu *menu, const char *name, const char *caption, const char *hint,
                           tKind kind, const char *failure) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, [this, kind, failure] {
            PopupMenu1->hide();
            NewBlock(kind, failure);
        });
        return a;
    };

    HelpOnComponent1 =
        item(PopupMenu1, "HelpOnComponent1", "Help on component",
             "Show help topic for item under the cursor", &tDraw::HelpOnComponentClick);
    PopupMenu1->addSeparator();
    New1 = PopupMenu1->addMenu("New");
    New1->setObjectName("New1Menu");
    New1->menuAction()->setObjectName("New1");
    New1->menuAction()->setStatusTip("Create a new component");
    NewLabel = item(New1, "NewLabel", "New Label ...", "Add a label to the drawing",
                    &tDraw::NewLabelClick);
    NewGenerator = newBlock(New1, "NewGenerator", "New Start Point",
                            "This is a block that generates transactions at specified intervals",
                            kindStart, "Start");
    NewNode2 =
        newBlock(New1, "NewNode2", "New Process",
                 "General purpose. Here is where all of your work is done", kindProcess, "Process");
    NewSyncPoint = newBlock(New1, "NewSyncPoint", "New Sync Point",
                            "Get the parallel tasks back together. (Ticket and laundry must match)",
                            kindSync, "Sync");
    NewAssemblePoint = newBlock(New1, "NewAssemblePoint", "New Assembly Point",
                                "Use this to build an assembly from interchangeable parts.",
                                kindAssemble, "Assemble");
    NewRemover =
        newBlock(New1, "NewRemover", "New End Point",
                 "Remove transactions from running model, gather statistics", kindStop, "Stop");
    NewCompound = item(New1, "NewCompound", "New Compound Node",
                       "Container for other boxes. Drag a box onto compound node "
                       "to include it in the group.",
                       &tDraw::NewCompoundClick);
    New1->addSeparator();
    NewConnector = item(New1, "NewConnector", "New Connection ...",
                        "Use connections to tie boxes together, indicate work flow.",
                        &tDraw::NewConnectorClick);
    CloneNode = item(PopupMenu1, "CloneNode", "Clone",
                     "Make a twin copy of the process. Changes to any of these "
                     "will apply to all of them.",
                     &tDraw::CloneNodeClick);
    MakeDefault = item(PopupMenu1, "MakeDefault", "Make this the default",
                       "From here on a new block of this type will be a copy of this one",
                       &tDraw::MakeDefaultClick);
    PopupMenu1->addSeparator();
    EditNode = item(PopupMenu1, "EditNode", "Edit Node ...",
                    "Change the parameters of the box under the cursor", &tDraw::EditNodeClick);
    EditLabel = item(PopupMenu1, "EditLabel", "Edit Label ...", "Change the label text",
                     &tDraw::EditLabelClick);
    SetWeight = item(PopupMenu1, "SetWeight", "Edit Connection ...",
                     "Set parameters for connection under the cursor", &tDraw::SetWeightClick);
    DeleteItem = item(PopupMenu1, "DeleteItem", "Delete", "Delete the item under the cursor",
                      &tDraw::DeleteItemClick);
    RemoveComponent1 = PopupMenu1->addMenu("Remove Component");
    RemoveComponent1->setObjectName("RemoveComponent1Menu");
    RemoveComponent1->menuAction()->setObjectName("RemoveComponent1");
    RemoveComponent1->menuAction()->setStatusTip("Remove a component from a compound node");
    // Stays off until PopupMenu1Popup finds a selected compound that has members.
    RemoveComponent1->setEnabled(false);
    PopupMenu1->addSeparator();
    ShowStats = item(PopupMenu1, "ShowStats", "Show Statistics ...",
                     "Show statistics for block under the cursor", &tDraw::ShowStatsClick);
    ShowResource =
        item(PopupMenu1, "ShowResource", "Show Resource Use...",
             "Show resource consumption for process under cursor", &tDraw::ShowResourceClick);

    // aboutToShow comes before the menu is visible, so the member list is already right when the
    // user sees it.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    // Comes after the fixed entries have been added; the member entries made later in
    // PopupMenu1Popup do not pass through here.
    GiveMnemonics(PopupMenu1);
    // Passes the status tip of the entry under the pointer on to the program's hint. The New
    // submenu gets a connection of its own below.
    auto hint = [this](QAction *a) {
        if (a)
            Session.Program().SetHint(FromQString(a->statusTip()));
    };
    connect(PopupMenu1, &QMenu::hovered, this, hint);
    connect(New1, &QMenu::hovered, this, hint);
}

// ---- Popup menu

void tDraw::EnablePopup(int position) {
    try {
        tScreen &doc = Session.Doc();
        tElement *x = position >= 0 && position < doc.Count() ? doc.At(position) : nullptr;
        const bool exists = x != nullptr;
        const bool box = IsBox(x);
        HelpOnComponent1->setEnabled(exists);
        DeleteItem->setEnabled(exists);
        EditNode->setEnabled(box || AsCompound(x) != nullptr);
        EditLabel->setEnabled(dynamic_cast<tLabel *>(x) != nullptr);
        MakeDefault->setEnabled(box);
        // Narrower than the box test above: of the boxes, only a process can be cloned.
        CloneNode->setEnabled(IsBoxOfKind(x, kindProcess));
        SetWeight->setEnabled(AsConnector(x) != nullptr);
        // The kind is tested first, so the block is read only when x is a process. A process that
        // needs no resources has nothing to show.
        ShowResource->setEnabled(IsBoxOfKind(x, kindProcess) &&
                                 !x->AsBlock()->Node().Needs.Empty());

        // Statistics need at least one completed transaction, and then only for a process, start
        // or stop block. A start block must also have exit times: with Completed 5 and
        // TimeToExit.Count 0 the flag goes true and then back to false. A sync block with
        // Completed 5 stays off, and an assembly block is on whatever its counts.
        bool stats = false;
        if (box && x->AsBlock()->Node().Completed != 0)
            stats = x->Kind == kindProcess || x->Kind == kindStart || x->Kind == kindStop;
        if (IsBoxOfKind(x, kindStart) && x->AsBlock()->Node().TimeToExit.Count == 0)
            stats = false;
        if (IsBoxOfKind(x, kindAssemble))
            stats = true;
        ShowStats->setEnabled(stats);
        // Kept for SetWeightClick, which takes its connector from here and not from the selection.
        PopupElement = x;
    } catch (...) {
        // Whatever was thrown, the caller sees one exception type with a fixed text; the first
        // cause is not passed on.
        throw HalvernError("Unknown in EnablePopup");
    }
}

// Rebuilds the Remove Component submenu from the members of the selected compound. It is left
// empty and disabled when something else is selected or the compound has no members.
void tDraw::PopupMenu1Popup() {
    RemoveComponent1->clear();
    // clear() deals only with actions that were added to the menu. The member actions were given
    // to tool buttons instead, so they have to be deleted separately.
    for (QAction *a : MemberActions)
        a->deleteLater();
    MemberActions.clear();
    RemoveComponent1->setEnabled(false);

    tCompound *compound = AsCompound(SelectedItem());
    if (compound == nullptr || compound->Members.empty())
        return;
    // Made without a parent; the widget action takes ownership in setDefaultWidget below and
    // deletes it when the submenu is cleared.
    auto *columns = new QWidget;
    columns->setObjectName("RemoveComponentColumns");
    auto *row = new QHBoxLayout(columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *column = nullptr;
    QVBoxLayout *columnLayout = nullptr;
    for (std::size_t i = 0; i < compound->Members.size(); ++i) {
        // Starts a new column whenever the last one is full. With ten to a column, member 23 would
        // be the fourth entry of Column2. Index 0 opens the first column, so column and
        // columnLayout are set before they are used.
        if (i % MembersPerColumn == 0) {
            column = new QWidget(columns);
            column->setObjectName(QString("Column%1").arg(i / MembersPerColumn));
            columnLayout = new QVBoxLayout(column);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            columnLayout->setSpacing(0);
            row->addWidget(column, 0, Qt::AlignTop);
        }
        // The action keeps the index and not a pointer to the member, so no pointer can go stale
        // while the menu is open. RemoveMemberClick checks the index again.
        const int member = static_cast<int>(i);
        auto *action = new QAction(ToQString(compound->Members[i]->Name), RemoveComponent1);
        action->setData(member);
        connect(action, &QAction::triggered, this, [this, member] {
            // The entry is a button inside a widget action, and a click on it does not close the
            // menu as a plain entry would.
            PopupMenu1->hide();
            RemoveMemberClick(member);
        });
        MemberActions.push_back(action);
        // The button takes its text from the action and triggers it when clicked, so the code that
        // removes a member hangs on the action alone.
        auto *button = new QToolButton(column);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        columnLayout->addWidget(button);
    }
    auto *holder = new QWidgetAction(RemoveComponent1);
    holder->setDefaultWidget(columns);
    RemoveComponent1->addAction(holder);
    RemoveComponent1->setEnabled(true);
}

// Adds a block of this kind at the last pressed point and, when the program is set to automatic
// editing, opens its dialog at once. failure names the stage for GuardedStage.
void tDraw::NewBlock(tKind kind, const char *failure) {
    GuardedStage<CreateNode>(failure, [&] {
        const int x = PressWorld[0], y = PressWorld[1];
        Session.Session().NewBlock(kind, x, y);
        if (Session.Program().AutomaticEdit()) {
            // EditNodeClick works on the selected element, so index 0 is selected first. This
            // counts on the session having put the new block at the front of the document.
            Session.Session().Select(0);
            EditNodeClick();
        }
    });
}

void tDraw::NewLabelClick() {
    GuardedStage<CreateNode>("Label", [&] {
        // The default is empty, so Cancel and a blank answer look the same here: no label is made.
        const std::string text = AskText("New Item", "");
        if (text.empty())
            return;
        auto label = std::make_unique<tLabel>(PressWorld[0], PressWorld[1], text);
        // Position and font are settled before measuring, because MeasureLabel works out the right
        // and bottom edges from Left, Top and the font.
        SnapElement(*label, View());
        label->Font = Session.Doc().GraphFont;
        MeasureLabel(*label);
        // Ownership passes to the session; label is null after this and must not be used.
        Session.Session().AddElement("New Label", std::move(label));
    });
}

void tDraw::NewCompoundClick() {
    GuardedStage<CreateNode>("Compound", [&] {
        auto compound = std::make_unique<tCompound>(PressWorld[0], PressWorld[1]);
        SnapElement(*compound, View());
        Session.Session().AddElement("New Compound Node", std::move(compound));
    });
}

// Makes nothing: connections are drawn with the mouse, and this entry only tells the user how.
void tDraw::NewConnectorClick() {
    Session.Sink().Show("No need to use the menu. Just hold down a shift key while dragging "
                        "between boxes in the direction of work flow.",
                        "New Connection", tIcon::Information);
}

void tDraw::CloneNodeClick() {
    auto *process = dynamic_cast<tProcessBlock *>(SelectedItem());
    // Both tests are needed, since the class alone does not settle the kind of block.
    if (process == nullptr || !IsBoxOfKind(process, kindProcess))
        return;
    try {
        Session.Session().Clone(*process);
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::MakeDefaultClick() {
    tElement *e = SelectedItem();
    // Only a box has a block to save, so this test also guards the dereference of AsBlock() below.
    if (!IsBox(e))
        return;
    try {
        SaveAsDefault(Session.Session().Directories(), *e->AsBlock(), Session.Sink());
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::EditNodeClick() {
    try {
        try {
            tElement *e = SelectedItem();
            if (e == nullptr || !(IsBox(e) || AsCompound(e)))
                return;
            RunEditNodeDialog(Session, this, *e);
        } catch (...) {
            // The inner handler turns anything thrown, even what is not a std::exception, into one
            // type that the outer handler reports. The fv:: is needed because inside this class
            // the plain name EditNode means the menu action.
            throw fv::EditNode("EditNodeClick");
        }
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::EditLabelClick() {
    auto *label = dynamic_cast<tLabel *>(SelectedItem());
    if (label == nullptr)
        return;
    try {
        const std::string text = AskText("Edit Item", label->Text);
        // A label cannot be emptied this way; it keeps its old text and no edit is made.
        if (text.empty())
            return;
        Session.Session().Edit(
            "Edit Label",
            [&](tScreen &) {
                // AskText checks the length only when it shows its own dialog. Text from the
                // InputBox hook arrives unchecked, so the limit of 255 is applied here too.
                label->Text = fv::Left(text, 255);
                // Part of the same edit, so the label's text and its edges change together.
                MeasureLabel(*label);
            },
            tSession::tRebuild::None);
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::SetWeightClick() {
    // PopupElement was stored when the menu was prepared, so it is looked up in the document
    // before it is used.
    auto *connector = AsConnector(InDocument(PopupElement));
    if (connector == nullptr)
        return;
    try {
        RunConnectionDialog(Session, this, *connector);
        InvalidateAll();
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::DeleteItemClick() {
    tElement *e = SelectedItem();
    if (e == nullptr)
        return;
    try {
        // These may point at the element about to be deleted, so they are let go first.
        PopupElement = nullptr;
        ConnectionSource = nullptr;
        ConnectionTarget = nullptr;
        Session.Session().Delete(Session.Doc().Selected);
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

// The index comes from a menu entry made earlier, so it is checked against the compound selected
// now: with three members, only 0 to 2 are accepted.
void tDraw::RemoveMemberClick(int member) {
    tCompound *compound = AsCompound(SelectedItem());
    if (compound == nullptr || member < 0 || member >= static_cast<int>(compound->Members.size()))
        return;
    Session.Session().Edit(
        "Remove Component",
        [&](tScreen &) {
            // The member is looked up by index inside the edit, before RemoveMember changes the
            // list.
            compound->RemoveMember(compound->Members[static_cast<std::size_t>(member)]);
        },
        tSession::tRebuild::None);
}

void tDraw::ShowStatsClick() {
    tElement *e = SelectedItem();
    if (!IsBox(e))
        return;
    try {
        // An assembly block shows its parts on hand instead of the usual statistics. Either hook
        // may be unset, and then the click does nothing.
        if (e->Kind == kindAssemble) {
            if (ShowPartsOnHand)
                ShowPartsOnHand(*e);
        } else if (ShowStatistics) {
            ShowStatistics(*e);
        }
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::ShowResourceClick() {
    tElement *e = SelectedItem();
    // The kind is checked again here, because the element is taken from the selection and not from
    // what EnablePopup saw.
    if (!IsBoxOfKind(e, kindProcess) || !ShowResourceUse)
        return;
    try {
        ShowResourceUse(*e);
    } catch (const std::exception &error) {
        ReportError(error.what());
    }
}

void tDraw::HelpOnComponentClick() {
    tElement *e = SelectedItem();
    if (e == nullptr)
        return;
    const int context = HelpContextOf(e->Kind);
    // A negative context means that this kind has no help topic.
    if (context >= 0 && ShowHelpContext)
        ShowHelpContext(context);
}

} // namespace fv
