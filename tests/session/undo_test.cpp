/*
 * Checks undo and redo on two levels: the command stack alone, driven by small commands that add
 * to a counter, and a whole session, whose states are compared as bytes. The session tests open an
 * example model, take its state, act, and expect Undo and Redo to give back exactly the bytes seen
 * before and after. The clean index ties the two levels together, since the document's Modified
 * flag must agree with it. A last test plays random actions on every example model and keeps a
 * list of states parallel to the stack's index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/defaults.h"
#include "model/drawing.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "session/clipboard.h"
#include "session/session.h"
#include "support/examples.h"

namespace fv {
namespace {

// ---- The stack on its own

struct tCounter {
    // Sum of the steps now done. Commands hold the counter by reference, so it has to be declared
    // before the stack that owns them.
    int Value = 0;
};

// Adds Step to the counter; commands of id 7 merge by adding their steps.
class tAdd : public tCommand {
public:
    // An id of -1 stands for no merging: two such steps pushed in a row stay two steps, as the
    // first test counts.
    tAdd(tCounter &c, int step, int id = -1)
        : tCommand("Add " + std::to_string(step)), C(c), Step(step), MergeId(id) {}
    void Do() override { C.Value += Step; }
    void Undo() override { C.Value -= Step; }
    int Id() const override { return MergeId; }
    // Joins the next step into this one. The counter is left alone, because the next command's own
    // Do accounts for its effect; the one Undo then takes back the sum. The cast is unchecked, so
    // an id used here must belong to tAdd or a class derived from it.
    bool MergeWith(const tCommand &next) override {
        Step += static_cast<const tAdd &>(next).Step;
        return true;
    }

private:
    tCounter &C;
    int Step;
    int MergeId;
};

// Changed must fire once for each real move of the index: two pushes, two undos, one redo and the
// last push make 6. The third Undo finds nothing to undo and must not be counted.
TEST(UndoStack, UndoAndRedoWalkTheStepsAndNameThem) {
    tCounter c;
    tUndoStack stack;
    int told = 0;
    stack.Changed = [&] { ++told; };
    EXPECT_EQ(stack.UndoText(), "Undo");
    EXPECT_EQ(stack.RedoText(), "Redo");
    stack.Push(std::make_unique<tAdd>(c, 1));
    stack.Push(std::make_unique<tAdd>(c, 10));
    EXPECT_EQ(c.Value, 11);
    EXPECT_EQ(stack.UndoText(), "Undo Add 10");
    stack.Undo();
    EXPECT_EQ(c.Value, 1);
    EXPECT_EQ(stack.RedoText(), "Redo Add 10");
    stack.Undo();
    stack.Undo(); // nothing left: no change
    EXPECT_EQ(c.Value, 0);
    EXPECT_FALSE(stack.CanUndo());
    stack.Redo();
    EXPECT_EQ(c.Value, 1);
    // A push drops the undone steps.
    stack.Push(std::make_unique<tAdd>(c, 100));
    // The index stood at 1 with "Add 10" undone, so the push leaves the steps 1 and 100 and
    // nothing to redo.
    EXPECT_FALSE(stack.CanRedo());
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(told, 6);
}

// The clean index is the stack position that matches the saved state. It starts at 0, so a new
// stack is clean, and becomes -1 once no sequence of undos and redos can lead back to that state.
TEST(UndoStack, TheCleanIndexFollowsSaveAndIsLostWhenItsStepIsDropped) {
    tCounter c;
    tUndoStack stack;
    EXPECT_TRUE(stack.IsClean());
    stack.Push(std::make_unique<tAdd>(c, 1));
    EXPECT_FALSE(stack.IsClean());
    stack.SetClean();
    stack.Push(std::make_unique<tAdd>(c, 2));
    stack.Undo();
    EXPECT_TRUE(stack.IsClean()); // back at the saved state
    stack.Undo();
    EXPECT_FALSE(stack.IsClean());
    // The index is 0 and the clean index 1. The push discards both undone steps, and the new step
    // at index 1 is a different state from the saved one, so keeping 1 as the clean index would
    // wrongly report the document as saved.
    stack.Push(std::make_unique<tAdd>(c, 3)); // the saved state's step is gone
    EXPECT_EQ(stack.CleanIndex(), -1);
    // Index 0 was clean when the stack was new, but the later SetClean replaced that mark, so
    // returning there does not count as saved.
    stack.Undo();
    EXPECT_FALSE(stack.IsClean());
    // Clearing keeps the document modified; a clean stack stays clean.
    stack.Clear();
    EXPECT_FALSE(stack.IsClean());
    stack.SetClean();
    stack.Clear();
    EXPECT_TRUE(stack.IsClean());
}

// Merging needs the same id on the step directly below. Steps 1 and 2 become one step of 3, while
// 8 cannot reach past the step without an id. The four steps left are 3, 4, 8 and 16, and undoing
// them brings the counter from 31 to 0.
TEST(UndoStack, CommandsOfOneIdMergeExceptAcrossTheCleanState) {
    tCounter c;
    tUndoStack stack;
    stack.Push(std::make_unique<tAdd>(c, 1, 7));
    stack.Push(std::make_unique<tAdd>(c, 2, 7));
    EXPECT_EQ(stack.Count(), 1);
    stack.Push(std::make_unique<tAdd>(c, 4)); // no id: its own step
    stack.Push(std::make_unique<tAdd>(c, 8, 7));
    EXPECT_EQ(stack.Count(), 3);
    stack.SetClean();
    // The step below has id 7 too, but it ends at the clean index. Merged, it would become one
    // step of 24, and Undo would jump from the modified state past the saved one.
    stack.Push(std::make_unique<tAdd>(c, 16, 7)); // the saved state stays reachable
    EXPECT_EQ(stack.Count(), 4);
    stack.Undo();
    EXPECT_TRUE(stack.IsClean());
    stack.Undo();
    stack.Undo();
    stack.Undo();
    EXPECT_EQ(c.Value, 0);
}

// Moves the counter without counting as a change.
class tArrange : public tAdd {
public:
    using tAdd::tAdd;
    // Tells the stack that doing or undoing this step leaves a saved document saved. If the stack
    // is clean, its clean index travels along; otherwise the clean index stays where it is.
    bool KeepsClean() const override { return true; }
};

// The clean index goes from 0 to 1 with the push, back to 0 with Undo and to 1 again with Redo. It
// then stays at 1 while the steps of 2 and 4 bring the index to 3, so two undos reach the clean
// state with the counter at 1.
TEST(UndoStack, AStepThatKeepsCleanMovesTheCleanStateWithIt) {
    tCounter c;
    tUndoStack stack;
    stack.Push(std::make_unique<tArrange>(c, 1));
    EXPECT_TRUE(stack.IsClean());
    stack.Undo();
    EXPECT_TRUE(stack.IsClean());
    stack.Redo();
    EXPECT_TRUE(stack.IsClean());
    stack.Push(std::make_unique<tAdd>(c, 2));
    stack.Push(std::make_unique<tArrange>(c, 4)); // a modified model stays modified
    EXPECT_FALSE(stack.IsClean());
    stack.Undo();
    stack.Undo();
    EXPECT_TRUE(stack.IsClean());
    EXPECT_EQ(c.Value, 1);
}

// Keeps Size bytes.
class tHeavy : public tAdd {
public:
    // No id is passed on, so these steps do not merge and each one's size is counted by itself.
    tHeavy(tCounter &c, int step, std::size_t size) : tAdd(c, step), Size(size) {}
    std::size_t Bytes() const override { return Size; }

private:
    std::size_t Size;
};

TEST(UndoStack, KeepsStepsOfAtMostItsByteLimitButAlwaysTheLast) {
    tCounter c;
    // The first argument limits the number of steps, the second the sum of their Bytes. With at
    // most four pushes against 200 steps, the byte limit alone decides here.
    tUndoStack stack(200, 100);
    stack.Push(std::make_unique<tHeavy>(c, 1, 40));
    stack.Push(std::make_unique<tHeavy>(c, 2, 40));
    EXPECT_EQ(stack.Count(), 2);
    stack.Push(std::make_unique<tHeavy>(c, 4, 40)); // 120 bytes: the oldest goes
    EXPECT_EQ(stack.Count(), 2);
    // The clean state was index 0, before the first step. With that step dropped it can no longer
    // be reached by undoing.
    EXPECT_EQ(stack.CleanIndex(), -1);
    stack.Push(std::make_unique<tHeavy>(c, 8, 500)); // alone above the limit: kept
    EXPECT_EQ(stack.Count(), 1);
    // Dropping a step forgets how to undo it but does not undo it. The one step left takes back 8
    // of 15, and the 7 from the dropped steps remains.
    stack.Undo();
    EXPECT_EQ(c.Value, 1 + 2 + 4);
}

// Five pushes against a limit of three leave the steps 3, 4 and 5. Undoing all of them ends at 1 +
// 2, the effect of the two dropped steps, and not at 0.
TEST(UndoStack, KeepsAtMostItsLimitOfStepsDroppingTheOldest) {
    tCounter c;
    tUndoStack stack(3);
    for (int i = 1; i <= 5; ++i)
        stack.Push(std::make_unique<tAdd>(c, i));
    EXPECT_EQ(stack.Count(), 3);
    EXPECT_EQ(stack.CleanIndex(), -1);
    while (stack.CanUndo())
        stack.Undo();
    EXPECT_EQ(c.Value, 1 + 2);
    EXPECT_EQ(tUndoStack().Limit(), 200);
}

// ---- Every command of the session: Do, Undo and Redo are exact

// The state a step covers: the model's file image, the scheme and the grid.
std::vector<std::uint8_t> State(tSession &s) {
    // The scheme and grid are appended in a fixed order, so two states can be compared as plain
    // vectors and a change to colours or grid shows up even when the document itself has not
    // changed.
    std::vector<std::uint8_t> bytes = ModelImage(s.Doc());
    for (const tAppearanceItem &item : s.Appearance()) {
        bytes.push_back(item.PenColour);
        bytes.push_back(item.BrushColour);
        bytes.push_back(item.PenWidth);
    }
    bytes.push_back(s.View().GridSnap ? 1 : 0);
    bytes.push_back(s.View().GridSize);
    return bytes;
}

// Returns -1 when no listed block has this kind. Most callers hand the result straight to At,
// which is why SetUp asserts the kinds they look for.
int FirstOfKind(const tScreen &doc, tKind kind) {
    for (int i = 0; i < doc.Count(); ++i)
        if (IsListedBlock(*doc.At(i)) && doc.At(i)->Kind == kind)
            return i;
    return -1;
}

// Finds a connector by its type and gives -1 if there is none. It is separate from the document's
// own FirstConnector, which the compound helpers use as an insertion position.
int FirstConnector(const tScreen &doc) {
    for (int i = 0; i < doc.Count(); ++i)
        if (dynamic_cast<const tConnector *>(doc.At(i)))
            return i;
    return -1;
}

// Gives each test a session with the same example open. SetUp is also called by hand to start over
// between the cases of a table, so it has to work on a session that already has a document and
// steps.
class SessionCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(S.Open(test::Example("workshop.FVG")).Ok());
        // The tests use these elements by index without checking for -1, so an example that lacks
        // one must fail here.
        ASSERT_GE(FirstOfKind(S.Doc(), kindProcess), 0);
        ASSERT_GE(FirstOfKind(S.Doc(), kindStop), 0);
        ASSERT_GE(FirstConnector(S.Doc()), 0);
    }
    // Inserts a compound just before the first connector, which keeps the connectors behind it.
    // The insertion moves that connector up by one, so the compound's index is FirstConnector() -
    // 1, a position the compound cases use to find it again.
    int AddCompound() {
        S.Edit("New Compound Node", [](tScreen &doc) {
            doc.Insert(doc.FirstConnector(), std::make_unique<tCompound>(600, 600));
        });
        return S.Doc().FirstConnector() - 1;
    }

    // The session is built from the sink and the environment, so both are declared before it:
    // members are constructed in this order and destroyed in reverse.
    tRecordingSink Sink;
    tRunEnvironment Env;
    tSession S{Sink, Env};
};

// One row of the command table. Prepare may be null; otherwise it brings the document into the
// state that Act needs, and its own steps lie below the one under test. Act must push exactly one
// step.
struct tCommandCase {
    const char *Name;
    const char *What; // the step's name in the Edit menu
    std::function<void(tSession &)> Prepare;
    std::function<void(tSession &)> Act;
    bool Modifies = true; // Fit to window arranges the drawing and asks for no Save
};

// Each case runs do, undo, redo and undo, and the state must match byte for byte at every stop. A
// new command is covered by adding a row whose Act changes something that State can see.
TEST_F(SessionCommands, DoUndoAndRedoOfEveryCommandAreExact) {
    const tCommandCase cases[] = {
        {"new block", "New Process", nullptr,
         [](tSession &s) { s.NewBlock(kindProcess, 500, 400); }},
        {"new label", "New Label", nullptr,
         [](tSession &s) {
             s.Edit("New Label", [](tScreen &doc) {
                 doc.Insert(0, std::make_unique<tLabel>(40, 40, "A note", doc.GraphFont));
             });
         }},
        {"new compound node", "New Compound Node", nullptr, [this](tSession &) { AddCompound(); }},
        {"delete", "Delete", nullptr,
         [](tSession &s) { s.Delete(FirstOfKind(s.Doc(), kindProcess)); }},
        {"delete several", "Delete", nullptr,
         [](tSession &s) {
             s.DeleteElements({FirstOfKind(s.Doc(), kindProcess), FirstOfKind(s.Doc(), kindStop),
                               FirstConnector(s.Doc())});
         }},
        {"move", "Move", nullptr,
         [](tSession &s) { s.MoveElements({FirstOfKind(s.Doc(), kindProcess)}, 64, 32); }},
        {"resize", "Resize", nullptr,
         [](tSession &s) {
             s.Edit(
                 "Resize", [](tScreen &doc) { doc.At(0)->Right += 40; }, tSession::tRebuild::None);
         }},
        {"connect", "Connect", [](tSession &s) { s.NewBlock(kindProcess, 900, 900); },
         [](tSession &s) {
             // A fatal assertion in a lambda leaves the lambda and not the test. If the connection
             // is refused, the loop's own check that the state has changed then ends the test.
             ASSERT_EQ(s.Connect(*s.Doc().At(0), *s.Doc().At(FirstOfKind(s.Doc(), kindStop))),
                       tConnectResult::Connected);
         }},
        {"edit node", "Edit Node", nullptr,
         [](tSession &s) {
             s.Edit("Edit Node", [](tScreen &doc) {
                 tNode &n = doc.At(FirstOfKind(doc, kindProcess))->AsBlock()->Node();
                 n.Mean += 3.5f;
                 n.Name = "Renamed";
                 n.Element->Name = "Renamed";
             });
         }},
        // The dialog renames the block; its record takes the name at the next network build.
        {"rename a block", "Edit Node", nullptr,
         [](tSession &s) {
             s.Edit(
                 "Edit Node",
                 [](tScreen &doc) { doc.At(FirstOfKind(doc, kindProcess))->Name = "Renamed"; },
                 tSession::tRebuild::None);
         }},
        {"edit connection", "Edit Connection", nullptr,
         [](tSession &s) {
             s.Edit("Edit Connection", [](tScreen &doc) {
                 static_cast<tConnector *>(doc.At(FirstConnector(doc)))->Weight = 7;
             });
         }},
        {"resource pool", "Resources", nullptr,
         [](tSession &s) {
             s.Edit("Resources", [](tScreen &doc) { doc.Pool.Add("Forklift", 3, false); });
         }},
        {"block resources", "Edit Node", nullptr,
         [](tSession &s) {
             s.Edit("Edit Node", [](tScreen &doc) {
                 doc.At(FirstOfKind(doc, kindProcess))
                     ->AsBlock()
                     ->Node()
                     .Needs.Add("Clerk", 1, false);
             });
         }},
        {"time line cell", "Time Line", nullptr,
         [](tSession &s) {
             s.Edit("Time Line", [](tScreen &doc) {
                 doc.At(FirstOfKind(doc, kindProcess))->AsBlock()->Node().Schedule.ToggleBlock(3);
             });
         }},
        {"colours", "Colors", nullptr,
         [](tSession &s) {
             // The edit works on the session's scheme and ignores the document it is given, so it
             // can be undone only if a step covers more than the document. The grid case does the
             // same with the view.
             s.Edit(
                 "Colors", [&s](tScreen &) { s.Appearance()[apProcess].BrushColour = 4; },
                 tSession::tRebuild::None);
         }},
        {"grid", "Grid", nullptr,
         [](tSession &s) {
             s.Edit(
                 "Grid", [&s](tScreen &) { s.View().GridSize = 16; }, tSession::tRebuild::None);
         }},
        {"picture", "Picture", nullptr,
         [](tSession &s) {
             s.Edit("Picture", [](tScreen &doc) {
                 doc.At(0)->PictureFile = "truck.bmp";
                 doc.At(0)->Magnification = 2.0f;
             });
         }},
        {"fonts", "Fonts", nullptr,
         [](tSession &s) { s.Edit("Fonts", [](tScreen &doc) { doc.GraphFont.Size = 14; }); }},
        {"compound add", "Add Component", [this](tSession &) { AddCompound(); },
         [](tSession &s) {
             s.Edit("Add Component", [](tScreen &doc) {
                 // The compound is looked up by position, relying on AddCompound having put it
                 // last before the connectors.
                 auto *c = dynamic_cast<tCompound *>(doc.At(doc.FirstConnector() - 1));
                 c->AddMember(doc.At(FirstOfKind(doc, kindProcess)));
             });
         }},
        {"compound remove", "Remove Component",
         [this](tSession &s) {
             // Adding the member is a separate edit, so this case starts with two steps on the
             // stack and tests the removal as the third.
             AddCompound();
             s.Edit("Add Component", [](tScreen &doc) {
                 auto *c = dynamic_cast<tCompound *>(doc.At(doc.FirstConnector() - 1));
                 c->AddMember(doc.At(FirstOfKind(doc, kindProcess)));
             });
         },
         [](tSession &s) {
             s.Edit("Remove Component", [](tScreen &doc) {
                 auto *c = dynamic_cast<tCompound *>(doc.At(doc.FirstConnector() - 1));
                 c->RemoveMember(c->Members.front());
             });
         }},
        {"clone", "Clone", nullptr,
         [](tSession &s) {
             s.Clone(static_cast<tProcessBlock &>(
                 *s.Doc().At(FirstOfKind(s.Doc(), kindProcess))->AsBlock()));
         }},
        {"fit to window", "Fit to Window", nullptr,
         [](tSession &s) {
             s.Edit(
                 "Fit to Window", [&s](tScreen &doc) { FitToWindow(doc, s.View(), 300, 200); },
                 tSession::tRebuild::Layout);
         },
         false},
        {"new project settings", "New Project", nullptr,
         [](tSession &s) {
             s.Edit("New Project", [](tScreen &doc) {
                 doc.BlocksPerCycle = 48;
                 doc.TimeUnit = 3;
                 ResetAllSchedules(doc);
             });
         }},
        {"cut", "Cut", nullptr,
         [](tSession &s) { s.DeleteElements({FirstOfKind(s.Doc(), kindProcess)}, "Cut"); }},
        {"paste", "Paste", nullptr,
         [](tSession &s) {
             const auto clip = CopyElements(
                 s.Doc(), {FirstOfKind(s.Doc(), kindProcess), FirstOfKind(s.Doc(), kindStop)});
             ASSERT_FALSE(s.Paste(clip, std::array<int, 2>{800, 800}).empty());
         }},
    };
    for (const tCommandCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        if (c.Prepare)
            c.Prepare(S);
        // Steps left by Prepare, 0 when there is none. The checks below are relative to this
        // index.
        const int steps = S.History().Index();
        const auto before = State(S);
        c.Act(S);
        const auto after = State(S);
        // Without this check, a case whose Act does nothing would pass the comparisons below
        // trivially.
        ASSERT_NE(after, before);
        ASSERT_EQ(S.History().Index(), steps + 1);
        EXPECT_EQ(S.History().UndoText(), std::string("Undo ") + c.What);
        // A case with a Prepare starts from a modified document and stays modified whatever Act
        // does. With no steps before it, fitting to the window leaves the flag off and the other
        // commands set it.
        EXPECT_EQ(S.Doc().Modified, c.Modifies || steps != 0);
        S.Undo();
        EXPECT_EQ(State(S), before);
        EXPECT_EQ(S.History().RedoText(), std::string("Redo ") + c.What);
        // Undoing Act returns to the index after Prepare. That is the opened state if there were
        // no steps, and for "connect", with steps at 1, a document still modified by the added
        // block.
        EXPECT_EQ(S.Doc().Modified, steps != 0);
        S.Redo();
        EXPECT_EQ(State(S), after);
        S.Undo();
        EXPECT_EQ(State(S), before);
        EXPECT_TRUE(Sink.Entries.empty()) << Sink.Entries.front().Text;
    }
}

// Edit returns whether it made a step. An action that leaves everything as it was must push
// nothing, or the user would meet an Undo without effect.
TEST_F(SessionCommands, AnEditThatChangesNothingIsNoStep) {
    EXPECT_FALSE(S.Edit("Edit Node", [](tScreen &) {}));
    EXPECT_EQ(S.History().Count(), 0);
    EXPECT_FALSE(S.Doc().Modified);
}

TEST_F(SessionCommands, AnEditThatFailsLeavesTheDocumentAsItWas) {
    const auto before = State(S);
    EXPECT_THROW(S.Edit("Edit Node",
                        [](tScreen &doc) {
                            // The pool is changed before the throw, so the test can tell a real
                            // rollback from an edit that had not yet begun. The exception must
                            // still reach the caller.
                            doc.Pool.Add("Half", 1, false);
                            throw HalvernError("refused");
                        }),
                 HalvernError);
    EXPECT_EQ(State(S), before);
    EXPECT_EQ(S.History().Count(), 0);
}

// The three moves add up to 64 across and 32 down in one step. Moving a different set of elements
// starts a second step, since one offset could no longer describe both.
TEST_F(SessionCommands, ConsecutiveMovesOfTheSameElementsAreOneStep) {
    const int p = FirstOfKind(S.Doc(), kindProcess);
    const auto before = State(S);
    S.MoveElements({p}, 32, 0);
    S.MoveElements({p}, 32, 0);
    S.MoveElements({p}, 0, 32);
    EXPECT_EQ(S.History().Count(), 1);
    S.MoveElements({p, FirstOfKind(S.Doc(), kindStop)}, 32, 0);
    EXPECT_EQ(S.History().Count(), 2);
    S.Undo();
    S.Undo();
    EXPECT_EQ(State(S), before);
    EXPECT_FALSE(S.Doc().Modified);
}

// Save marks index 1 as clean in place of index 0. Undoing the second block therefore gives an
// unmodified document, and undoing the first one as well makes it modified again, as it then lacks
// a block that the saved file has.
TEST_F(SessionCommands, UndoBackToTheSavedStateIsUnmodifiedAndSaveMovesIt) {
    S.NewBlock(kindStop, 100, 100);
    const std::string file = ::testing::TempDir() + "undo_saved.FVG";
    ASSERT_TRUE(S.Save(file));
    EXPECT_FALSE(S.Doc().Modified);
    S.NewBlock(kindStop, 300, 100);
    EXPECT_TRUE(S.Doc().Modified);
    S.Undo();
    EXPECT_FALSE(S.Doc().Modified);
    S.Undo();
    EXPECT_TRUE(S.Doc().Modified);
    std::remove(file.c_str());
}

TEST_F(SessionCommands, ARunOpenAndNewForgetTheStepsButKeepTheModifiedFlag) {
    S.Edit("Control Parameters", [](tScreen &doc) {
        doc.ClockTick = 0.5L;
        doc.ComputeTick = false;
        doc.CyclesToRun = 1;
    });
    ASSERT_EQ(S.Run(), tRunOutcome::Normal);
    // The step is gone but its change is still in the document, so the flag must stay set although
    // there is nothing left to undo.
    EXPECT_FALSE(S.History().CanUndo());
    EXPECT_TRUE(S.Doc().Modified);
    S.MoveElements({0}, 32, 0);
    EXPECT_TRUE(S.History().CanUndo());
    S.Reset();
    EXPECT_FALSE(S.History().CanUndo());
    S.NewBlock(kindProcess, 100, 100);
    S.New();
    EXPECT_FALSE(S.History().CanUndo());
    EXPECT_FALSE(S.Doc().Modified);
}

TEST_F(SessionCommands, UndoAfterARunForgetsThatRunAndLeavesNoHalfState) {
    // Written directly to the document and not through Edit, so these settings make no step and
    // the undo below does not touch them.
    S.Doc().ClockTick = 0.5L;
    S.Doc().ComputeTick = false;
    S.Doc().CyclesToRun = 1;
    S.Run();
    ASSERT_TRUE(S.Control().RunExists());
    S.Edit(
        "Edit Connection",
        [](tScreen &doc) { static_cast<tConnector *>(doc.At(FirstConnector(doc)))->Weight = 3; },
        tSession::tRebuild::None);
    // Undo must drop the results of the run as a whole: the control no longer reports a run, and
    // the counts in the nodes are back at 0.
    S.Undo();
    EXPECT_FALSE(S.Control().RunExists());
    for (const tBlock *b : S.Doc().RunNodes)
        EXPECT_EQ(b->Node().Completed, 0);
}

TEST_F(SessionCommands, PasteKeepsTheConnectionsAmongTheElementsAndRenamesRepeats) {
    tScreen &doc = S.Doc();
    auto *c = static_cast<tConnector *>(doc.At(FirstConnector(doc)));
    // Taken as indices, and the name as a copy, so that nothing below depends on the connector
    // pointer once the paste has changed the document.
    const int source = doc.IndexOf(c->Source), target = doc.IndexOf(c->Target);
    const std::string name = doc.At(source)->Name;
    const auto clip = CopyElements(doc, {source, target});
    const int count = doc.Count();
    const auto pasted = S.Paste(clip);
    // Two blocks were copied, and the connector between them comes along without being asked for,
    // which makes three.
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(doc.Count(), count + 3);
    int connectors = 0;
    for (int p : pasted)
        if (auto *pc = dynamic_cast<tConnector *>(doc.At(p))) {
            ++connectors;
            // Both ends of the pasted connector must be pasted blocks. The greater index checked
            // below keeps a connector behind the blocks it joins.
            EXPECT_NE(std::find(pasted.begin(), pasted.end(), doc.IndexOf(pc->Source)),
                      pasted.end());
            EXPECT_GT(p, doc.IndexOf(pc->Source));
            EXPECT_GT(p, doc.IndexOf(pc->Target));
        } else {
            EXPECT_NE(doc.At(p)->Name, "");
        }
    EXPECT_EQ(connectors, 1);
    // Names that would repeat are made unique; the model still loads.
    std::vector<std::string> names;
    for (int i = 0; i < doc.Count(); ++i)
        if (doc.At(i)->AsBlock())
            names.push_back(doc.At(i)->Name);
    // Sorting puts equal names side by side, so a single pass over neighbours finds any repeat.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(PastedName(doc, "no such name"), "no such name");
    EXPECT_LE(PastedName(doc, std::string(20, 'x')).size(), 20u);
    doc.At(0)->Name = std::string(20, 'x');
    // Names hold at most 20 characters, so the base is cut to make room for the suffix: 16 letters
    // and the 4 characters of " (2)" make 20.
    EXPECT_EQ(PastedName(doc, std::string(20, 'x')), std::string(16, 'x') + " (2)");
    // The list was collected before element 0 was renamed, so it still shows the names as the
    // paste left them.
    EXPECT_NE(std::find(names.begin(), names.end(), name + " (2)"), names.end());

    // Into another model.
    tSession other{Sink, Env};
    ASSERT_FALSE(other.Paste(clip, std::array<int, 2>{0, 0}).empty());
    EXPECT_EQ(other.Doc().Count(), 3);
    EXPECT_TRUE(other.Doc().Modified);
    // Bytes that are no model paste nothing.
    const std::vector<std::uint8_t> junk{1, 2, 3};
    EXPECT_TRUE(S.Paste(junk).empty());
}

// ---- Random sequences over every example

TEST(UndoProperty, RandomEditsUndosAndRedosAlwaysGiveBackTheStepsStates) {
    for (const auto &file : test::ExampleModels()) {
        SCOPED_TRACE(file.string());
        tRecordingSink sink;
        tRunEnvironment env;
        tSession s{sink, env};
        ASSERT_TRUE(s.Open(file.string()).Ok());
        // The fixed seed makes a failure repeatable with the same standard library; the mapping
        // from engine output to a range may differ between libraries.
        std::mt19937 random(20270102u);
        auto pick = [&](int n) {
            // Gives -1 for an empty range, so an empty document passes -1 on to the calls below
            // that take an index straight from pick.
            return n <= 0 ? -1 : std::uniform_int_distribution<int>(0, n - 1)(random);
        };
        auto pickKind = [&](tKind kind) {
            std::vector<int> found;
            for (int i = 0; i < s.Doc().Count(); ++i)
                if (IsListedBlock(*s.Doc().At(i)) && s.Doc().At(i)->Kind == kind)
                    found.push_back(i);
            return found.empty()
                       ? -1
                       : found[static_cast<std::size_t>(pick(static_cast<int>(found.size())))];
        };
        // states[i]: the state at stack index i.
        std::vector<std::vector<std::uint8_t>> states{State(s)};
        for (int step = 0; step < 120; ++step) {
            // Action 0 undoes, 1 redoes, and 2 to 10 edit, with 10 falling to the default. Edits
            // outnumber undos, so the stack tends to grow.
            const int action = pick(11);
            const int index = s.History().Index();
            if (action == 0) {
                s.Undo();
            } else if (action == 1) {
                s.Redo();
            } else {
                switch (action) {
                case 2:
                    s.NewBlock(
                        static_cast<tKind>(std::vector<int>{
                            kindStart, kindProcess, kindStop}[static_cast<std::size_t>(pick(3))]),
                        pick(800), pick(600));
                    break;
                case 3:
                    s.Delete(pick(s.Doc().Count()));
                    break;
                case 4:
                    // Offsets are -32, -16, 0, 16 or 32 on each axis, so a move by nothing can
                    // occur, as can repeated moves that merge.
                    s.MoveElements({pick(s.Doc().Count())}, pick(5) * 16 - 32, pick(5) * 16 - 32);
                    break;
                case 5: {
                    const int a = pickKind(kindProcess), b = pickKind(kindStop);
                    if (a >= 0 && b >= 0)
                        s.Connect(*s.Doc().At(a), *s.Doc().At(b));
                    break;
                }
                case 6: {
                    const int p = pickKind(kindProcess);
                    if (p >= 0)
                        s.Clone(static_cast<tProcessBlock &>(*s.Doc().At(p)->AsBlock()));
                    break;
                }
                case 7: {
                    const int p = pickKind(kindProcess);
                    const float mean = static_cast<float>(pick(50));
                    // Renamed without a build: the block and its record differ until one.
                    s.Edit(
                        "Edit Node",
                        [&](tScreen &doc) {
                            // With no process in the document the edit does nothing, and the check
                            // below then expects no step. Clones are updated last, so they receive
                            // the new mean and name.
                            if (p >= 0) {
                                doc.At(p)->AsBlock()->Node().Mean = mean;
                                doc.At(p)->Name = "R" + std::to_string(step);
                                PropagateToClones(doc, *doc.At(p)->AsBlock());
                            }
                        },
                        tSession::tRebuild::None);
                    break;
                }
                case 8:
                    // Both picks may give the same element, so repeated indices are tried here and
                    // in the deletion of two elements below.
                    s.Paste(CopyElements(s.Doc(), {pick(s.Doc().Count()), pick(s.Doc().Count())}));
                    break;
                case 9: {
                    const int p = pickKind(kindProcess);
                    const int cell = pick(8);
                    s.Edit("Time Line", [&](tScreen &doc) {
                        // The cell is drawn from 0 to 7 without looking at the schedule, so a
                        // shorter one is left alone.
                        if (p >= 0 && doc.At(p)->AsBlock()->Node().Schedule.Length() > cell)
                            doc.At(p)->AsBlock()->Node().Schedule.ToggleBlock(cell);
                    });
                    break;
                }
                default:
                    s.DeleteElements({pick(s.Doc().Count()), pick(s.Doc().Count())});
                    break;
                }
                const int now = s.History().Index();
                if (now == index + 1) {
                    // A new step discards the undone ones, so their states go too. With index 3
                    // and six states, the list shrinks to states 0 to 3 and the new one becomes
                    // number 4.
                    states.resize(static_cast<std::size_t>(index + 1));
                    states.push_back(State(s));
                } else if (now == index) {
                    // No change, or a move that merged into the step before it.
                    if (action == 4)
                        states.at(static_cast<std::size_t>(now)) = State(s);
                } else {
                    FAIL() << "a command moved the stack from " << index << " to " << now;
                }
            }
            // After an undo or redo this compares with the state recorded when the step was made.
            // After an edit that left the index alone, other than a move, it proves that nothing
            // changed.
            ASSERT_EQ(State(s), states.at(static_cast<std::size_t>(s.History().Index())))
                << "step " << step << " action " << action;
            ASSERT_EQ(s.Doc().Modified, !s.History().IsClean());
        }
        // Everything undone: the file as it was opened.
        while (s.History().CanUndo())
            s.Undo();
        EXPECT_EQ(State(s), states.front());
        EXPECT_FALSE(s.Doc().Modified);
        // Guards against a sequence in which nearly every action was refused, which would have
        // tested very little.
        EXPECT_GT(states.size(), 10u);
    }
}

} // namespace
} // namespace fv
