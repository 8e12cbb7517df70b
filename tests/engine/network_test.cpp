/*
 * Builds small models in memory and checks what NetworkBuild and FillNodeList derive from them,
 * and whether a run starts or is refused on the result. Most tests place blocks, join them with
 * connectors, build directly or through Run, which builds again by itself, and then read the
 * blocks' nodes and the recorded messages. Order matters throughout: new blocks go to the front of
 * the model, and the lists start in an order the tests must know to predict where equal sort keys
 * end up.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/network.h"
#include "engine/run_control.h"
#include "support/model_builder.h"

namespace fv {
namespace {

using test::BuildChain;
using test::tChain;
using test::tModelBuilder;

// Copies the names out so that a whole ordering is compared in one expectation and a failure
// prints names instead of pointers.
std::vector<std::string> Names(const std::vector<tBlock *> &blocks) {
    std::vector<std::string> out;
    for (const tBlock *b : blocks)
        out.push_back(b->Name);
    return out;
}

std::vector<std::string> Names(const std::vector<tNode *> &nodes) {
    std::vector<std::string> out;
    for (const tNode *n : nodes)
        out.push_back(n->Name);
    return out;
}

TEST(NetworkBuild, RunNodesHoldTheBlocksInReverseModelOrder) {
    tModelBuilder m;
    BuildChain(m, 2); // model order: Stop, P2, P1, Start, then the connectors
    // The label lands at index 0, ahead of the blocks, and must leave no trace in RunNodes, which
    // holds blocks alone.
    m.Doc.Insert(0, std::make_unique<tLabel>(0, 300, "note"));
    EXPECT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    EXPECT_EQ(Names(m.Doc.RunNodes), (std::vector<std::string>{"Start", "P1", "P2", "Stop"}));
    // Block and node must lead to each other: Element points from the node back to its block, and
    // both carry the same name.
    for (const tBlock *b : m.Doc.RunNodes) {
        EXPECT_EQ(b->Node().Name, b->Name);
        EXPECT_EQ(b->Node().Element, b);
    }
}

TEST(NetworkBuild, ModelCheckResults) {
    struct tCase {
        // What is both the trace text and the key that picks the branch in the loop. A spelling
        // that matches no branch tests the plain chain, and the label case would then still pass.
        const char *What;
        tNetworkBuild Result;
        std::string Message; // what Run shows; empty for none
    };
    const tCase cases[] = {
        {"complete chain", tNetworkBuild::Built, ""},
        {"process without output", tNetworkBuild::NoOutput,
         "All nodes except STOP must have output"},
        {"process without input", tNetworkBuild::NoInput, "All nodes except START must have input"},
        {"assembly point without input", tNetworkBuild::NoInput,
         "All nodes except START must have input"},
        {"two load/unload connections", tNetworkBuild::LoadUnload,
         "Nodes can only participate in one Load/Unload operation."},
        {"load/unload from a start point", tNetworkBuild::LoadUnload,
         "Nodes can only participate in one Load/Unload operation."},
        {"connector to a label is skipped", tNetworkBuild::Built, ""},
    };
    // Each case starts from a complete two-process chain and adds at most one irregularity, so the
    // result can have only that cause.
    for (const tCase &c : cases) {
        SCOPED_TRACE(c.What);
        tModelBuilder m;
        m.SetRunLength(1, 4, 10);
        m.SetTick(1.0L);
        const std::string what = c.What;
        tChain chain = BuildChain(m, 2);
        if (what == "process without output") {
            // Fed by the start point but leading nowhere, so only the output rule is broken.
            tProcessBlock &p = m.AddProcess(0, 300, "Dead end");
            m.Connect(*chain.Start, p);
        } else if (what == "process without input") {
            // The mirror case: it leads to the end point, but nothing feeds it.
            tProcessBlock &p = m.AddProcess(0, 300, "Orphan");
            m.Connect(p, *chain.End);
        } else if (what == "assembly point without input") {
            tAssembleBlock &a = m.AddAssemble(0, 300, "Kit");
            m.Connect(a, *chain.End);
        } else if (what == "two load/unload connections") {
            // X first gets an ordinary input and output, so the missing-connection checks have
            // nothing to report. What remains is the second process taking part in two load/unload
            // connections.
            tProcessBlock &x = m.AddProcess(0, 300, "X");
            m.Connect(*chain.Start, x);
            m.Connect(x, *chain.End);
            m.ConnectLoadUnload(*chain.Processes[0], *chain.Processes[1], 50);
            m.ConnectLoadUnload(x, *chain.Processes[1], 50);
        } else if (what == "load/unload from a start point") {
            // A single load/unload connection is enough to be refused here, because one of its
            // ends is a start point; the message is the same as for two.
            m.ConnectLoadUnload(*chain.Start, *chain.Processes[1], 50);
        } else if (what == "connector to a label is skipped") {
            // The reference is taken before the pointer moves into the document. The label keeps
            // its address, so l stays valid once the document owns it.
            auto label = std::make_unique<tLabel>(0, 300, "note");
            tLabel &l = *label;
            m.Doc.Insert(0, std::move(label));
            m.Connect(*chain.Start, l);
        }
        EXPECT_EQ(m.Control.NetworkBuild(), c.Result);
        // Run builds the model anew, so the expectations below also cover a second build over the
        // same nodes.
        m.Run();
        if (c.Message.empty()) {
            EXPECT_EQ(m.Sink.Texts(), std::vector<std::string>{"Normal completion"});
            // Still one output: the connector to the label is not counted, and counts do not add
            // up over the two builds.
            EXPECT_EQ(chain.Start->Node().Outputs, 1);
        } else {
            EXPECT_EQ(m.Sink.Texts(), std::vector<std::string>{c.Message});
            EXPECT_EQ(m.Sink.Entries[0].Caption, "Error");
            EXPECT_EQ(m.Sink.Entries[0].Icon, tIcon::Error);
            // The refusal comes before the first tick and leaves no run behind.
            EXPECT_EQ(m.Control.TicksExecuted(), 0);
            EXPECT_FALSE(m.Control.RunExists());
            EXPECT_EQ(m.Sink.Beeps, 0);
        }
    }
}

// A gather count of 1 has a build result of its own, which Run turns into a question instead of an
// error. No ends in Refused with that question as the only message; Yes lets the same model run to
// normal completion.
TEST(NetworkBuild, SyncBelowTwoAsksAndNoLeavesTheModelUnrun) {
    for (tAnswer answer : {tAnswer::No, tAnswer::Yes}) {
        tModelBuilder m;
        m.SetRunLength(1, 4, 10);
        m.SetTick(1.0L);
        tStartBlock &s = m.AddStart(0, 0);
        tSyncBlock &sync = m.AddSync(160, 0);
        tStopBlock &e = m.AddEnd(320, 0);
        sync.Sync().Gather = 1;
        m.Connect(s, sync);
        m.Connect(sync, e);
        EXPECT_EQ(m.Control.NetworkBuild(), tNetworkBuild::SyncGatherBelowTwo);
        // The answer has to be queued before Run, since the question is asked and answered inside
        // that call.
        m.Sink.Answers.push_back(answer);
        const tRunOutcome outcome = m.Run();
        ASSERT_FALSE(m.Sink.Entries.empty());
        EXPECT_EQ(m.Sink.Entries[0].Text, "Sync point with count < 2. Continue?");
        EXPECT_EQ(m.Sink.Entries[0].Caption, "Warning");
        EXPECT_EQ(m.Sink.Entries[0].Icon, tIcon::Warning);
        EXPECT_TRUE(m.Sink.Entries[0].Question);
        if (answer == tAnswer::No) {
            EXPECT_EQ(outcome, tRunOutcome::Refused);
            EXPECT_EQ(m.Sink.Entries.size(), 1u);
            EXPECT_EQ(m.Control.TicksExecuted(), 0);
            EXPECT_FALSE(m.Control.RunExists());
            EXPECT_EQ(e.Node().Completed, 0);
        } else {
            EXPECT_EQ(outcome, tRunOutcome::Normal);
            EXPECT_GT(e.Node().Completed, 0);
        }
    }
}

TEST(NetworkBuild, RefusedBuildStillResetsEveryRecord) {
    tModelBuilder m;
    m.SetRunLength(1, 4, 10);
    m.SetTick(1.0L);
    tChain chain = BuildChain(m, 2);
    ASSERT_EQ(m.Run(), tRunOutcome::Normal);
    // Without finished work from the first run, the zero checks below would pass even if nothing
    // were reset.
    ASSERT_GT(chain.End->Node().Completed, 0);
    // A block placed after the bad connector would escape a walk that stops there.
    m.ConnectLoadUnload(*chain.Start, *chain.Processes[0], 10);
    tProcessBlock &late = m.AddProcess(0, 300, "Late");
    // Late has never run, so its count is set by hand to give the reset something to clear.
    late.Node().Completed = 7;
    // Delete hands back ownership, so late stays valid while its block moves from the front of the
    // model to the end, past the bad connector.
    std::unique_ptr<tElement> moved = m.Doc.Delete(m.Doc.IndexOf(&late));
    m.Doc.Append(std::move(moved));
    EXPECT_EQ(m.Run(), tRunOutcome::Refused);
    for (int i = 0; i < m.Doc.Count(); ++i)
        if (tBlock *b = m.Doc.At(i)->AsBlock()) {
            SCOPED_TRACE(b->Name);
            EXPECT_EQ(b->Node().Completed, 0);
            EXPECT_EQ(b->Node().ClockAtExit.Count, 0);
            EXPECT_TRUE(b->Node().InputQueue.Empty());
            EXPECT_TRUE(b->Node().OutputQueue.Empty());
        }
    // Emptying the queues is not enough: what the first run still held must also be back in the
    // pool.
    EXPECT_EQ(m.Control.Ctx.Pool.InUse(), 0u);
}

TEST(NetworkBuild, ConnectorBeforeItsBlockStillLinks) {
    tModelBuilder m;
    m.SetRunLength(1, 4, 10);
    m.SetTick(1.0L);
    tChain chain = BuildChain(m, 1);
    // As a hand-edited file may order it: the end point after the connector that feeds it.
    std::unique_ptr<tElement> end = m.Doc.Delete(m.Doc.IndexOf(chain.End));
    m.Doc.Append(std::move(end));
    // Linking may not depend on the end point having been reached first: it is now the last
    // element, yet gets its input and its place in NextNodes.
    EXPECT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    EXPECT_EQ(chain.Processes[0]->Node().Outputs, 1);
    EXPECT_EQ(chain.End->Node().Inputs, 1);
    ASSERT_EQ(chain.Processes[0]->Node().NextNodes.size(), 1u);
    EXPECT_EQ(chain.Processes[0]->Node().NextNodes[0], &chain.End->Node());
}

TEST(NetworkBuild, NextNodesSortedTopToBottomThenLeftToRight) {
    tModelBuilder m;
    tStartBlock &s = m.AddStart(0, 400);
    tProcessBlock &low = m.AddProcess(400, 800, "Low");
    tProcessBlock &right = m.AddProcess(600, 400, "Right");
    tProcessBlock &left = m.AddProcess(400, 400, "Left");
    tProcessBlock &inside = m.AddProcess(400, 1200, "Inside");
    tProcessBlock &top = m.AddProcess(400, 0, "Top");
    // A member takes its compound node's centre: this one sits above everything.
    auto compound = std::make_unique<tCompound>(800, -400);
    compound->AddMember(&inside);
    m.Doc.Insert(0, std::move(compound));
    tStopBlock &e = m.AddEnd(1000, 400);
    struct tLink {
        tProcessBlock *To;
        std::int16_t Weight;
    };
    // The weights number the connections in the order they are made, so each one later tells which
    // connection it came from.
    for (tLink l :
         {tLink{&low, 1}, tLink{&right, 2}, tLink{&left, 3}, tLink{&inside, 4}, tLink{&top, 5}}) {
        m.Connect(s, *l.To, l.Weight);
        m.Connect(*l.To, e);
    }
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    const tNode &n = s.Node();
    // By height: Inside counts as -400 through its compound, not as its own 1200, then Top at 0,
    // Left and Right at 400, Low at 800. Left precedes Right because 400 is less than 600 across.
    EXPECT_EQ(Names(n.NextNodes),
              (std::vector<std::string>{"Inside", "Top", "Left", "Right", "Low"}));
    // Weights runs parallel to NextNodes, so each exchange in the sort must move both, or jobs
    // would be routed by another node's weight.
    EXPECT_EQ(n.Weights, (std::vector<std::int16_t>{4, 5, 3, 2, 1}));
    EXPECT_EQ(n.Outputs, 5);
}

TEST(NetworkBuild, EqualCentresFollowTheShellSortWalk) {
    // Connected in the order K0, Eb, Ea, K1; inserted at the front: [K1, Ea, Eb, K0]. Ea and Eb
    // share a centre. The gap-2 pass moves K0 past Eb, so the equal pair ends up as Eb, Ea: an
    // order a stable sort would not give.
    tModelBuilder m;
    tStartBlock &s = m.AddStart(0, 0);
    tProcessBlock &k1 = m.AddProcess(300, 200, "K1");
    tProcessBlock &ea = m.AddProcess(300, 600, "Ea");
    tProcessBlock &eb = m.AddProcess(300, 600, "Eb");
    tProcessBlock &k0 = m.AddProcess(300, 0, "K0");
    tStopBlock &e = m.AddEnd(600, 0);
    struct tLink {
        tProcessBlock *To;
        std::int16_t Weight;
    };
    for (tLink l : {tLink{&k0, 10}, tLink{&eb, 20}, tLink{&ea, 30}, tLink{&k1, 40}}) {
        m.Connect(s, *l.To, l.Weight);
        m.Connect(*l.To, e);
    }
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    // With heights [200, 600, 600, 0], gap 2 leaves K1 and Eb alone and exchanges Ea with K0,
    // giving [K1, K0, Eb, Ea]. Gap 1 then exchanges K1 with K0 and leaves the equal pair as it is.
    EXPECT_EQ(Names(s.Node().NextNodes), (std::vector<std::string>{"K0", "K1", "Eb", "Ea"}));
    EXPECT_EQ(s.Node().Weights, (std::vector<std::int16_t>{10, 40, 20, 30}));
}

TEST(NetworkBuild, LoadUnloadConnectionMakesPartnersNotALink) {
    tModelBuilder m;
    tStartBlock &s = m.AddStart(0, 0);
    tProcessBlock &stop = m.AddProcess(200, 0, "Stop A");
    tProcessBlock &bus = m.AddProcess(200, 200, "Bus");
    tStartBlock &depot = m.AddStart(0, 200, "Depot");
    tStopBlock &e = m.AddEnd(400, 0);
    m.Connect(s, stop);
    m.Connect(depot, bus);
    m.Connect(stop, e);
    m.Connect(bus, e);
    m.ConnectLoadUnload(stop, bus, 40);
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    const tNode &a = stop.Node();
    const tNode &b = bus.Node();
    EXPECT_EQ(a.Partner, &b);
    EXPECT_EQ(b.Partner, &a);
    // The second block of the connection becomes the carrier and alone holds the percent. The stop
    // keeps -1, since 0 is a valid percent.
    EXPECT_TRUE(b.IsCarrier);
    EXPECT_FALSE(a.IsCarrier);
    EXPECT_EQ(b.UnloadPercent, 40);
    EXPECT_EQ(a.UnloadPercent, -1);
    EXPECT_EQ(a.Inputs, 2); // its feed and the carrier's return
    EXPECT_EQ(a.Outputs, 2);
    EXPECT_EQ(b.Inputs, 2);
    // Outputs is 2 but NextNodes has one entry: the load/unload connection is counted, not routed.
    // Outputs therefore cannot serve as the length of NextNodes.
    EXPECT_EQ(Names(a.NextNodes), std::vector<std::string>{"Stop"});
}

TEST(NetworkBuild, AssemblyPartsOnePerIncomingConnection) {
    tModelBuilder m;
    tStartBlock &x = m.AddStart(0, 0, "Frames from the north");
    tStartBlock &master = m.AddStart(0, 200, "Orders");
    tStartBlock &y = m.AddStart(0, 400, "Wheels");
    tAssembleBlock &a = m.AddAssemble(300, 200);
    tStopBlock &e = m.AddEnd(600, 200);
    m.Connect(x, a).AssemblyCount = 2;
    m.Connect(master, a).AssemblyCount = 0;
    m.Connect(y, a).AssemblyCount = 1;
    m.Connect(a, e);
    // A part left from earlier must be dropped by the build; if it were kept, there would be four
    // parts instead of three.
    a.Assemble().Parts.push_back(tPart{"stale", 1, 1, 5});
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    const std::vector<tPart> &parts = a.Assemble().Parts;
    ASSERT_EQ(parts.size(), 3u);
    // Parts come out in the reverse of the order in which the connections were made: Wheels,
    // Orders, Frames.
    EXPECT_EQ(parts[0].Name, "Wheels");
    EXPECT_EQ(parts[0].Needed, 1);
    EXPECT_EQ(parts[0].SourceQueue, y.Node().OutputQueue.QueueId);
    EXPECT_EQ(parts[1].Name, "Orders");
    // A count of 0 on the connection becomes -1 here, not 0.
    EXPECT_EQ(parts[1].Needed, -1);
    EXPECT_EQ(parts[1].SourceQueue, master.Node().OutputQueue.QueueId);
    EXPECT_EQ(parts[2].Name, "Frames from the nort"); // 20 characters
    EXPECT_EQ(parts[2].Needed, 2);
    for (const tPart &p : parts)
        EXPECT_EQ(p.OnHand, 0);
    EXPECT_EQ(a.Node().Inputs, 3);
}

TEST(NetworkBuild, ResetsThePoolAndRebuildsItsUsage) {
    tModelBuilder m;
    BuildChain(m, 1);
    m.Doc.Pool.Add("CLERK", 3, false);
    m.Doc.Pool.Add("FORM", 10, true);
    // The state in the middle of a run, with 1 of 3 clerks free and 2 busy; the build must bring
    // back the full 3.
    m.Doc.Pool[0].Current = 1;
    m.Doc.Pool[0].InUse = 2;
    m.SetRunLength(1, 24, 60);
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    EXPECT_EQ(m.Doc.Pool[0].Current, 3);
    EXPECT_EQ(m.Doc.Pool[0].InUse, 0);
    // One row for each resource, with 24 entries to match the second number given to SetRunLength.
    ASSERT_EQ(m.Doc.PoolUse.Rows.size(), 2u);
    EXPECT_EQ(m.Doc.PoolUse.Rows[0].size(), 24u);
}

TEST(NodeList, BlocksSortedByLeftEdgeWithTheShellSortWalk) {
    // Model order K0, Eb, Ea, K1 gives the list [K1, Ea, Eb, K0] before sorting; Ea and Eb
    // share a left edge and end up exchanged by the gap-2 pass.
    tModelBuilder m;
    m.AddProcess(256, 0, "K1");
    m.AddProcess(512, 0, "Ea");
    m.AddEnd(512, 256, "Eb");
    m.AddStart(0, 0, "K0");
    m.Doc.Insert(0, std::make_unique<tLabel>(-500, 0, "note"));
    m.Doc.Append(std::make_unique<tCompound>(-400, 0));
    // Left edges start as [256, 512, 512, 0]; gap 2 exchanges Ea with K0, and gap 1 then puts K0
    // before K1. The label and the compound lie further left than any block, so they would come
    // first if they were not left out.
    EXPECT_EQ(Names(FillNodeList(m.Doc)), (std::vector<std::string>{"K0", "K1", "Eb", "Ea"}));
    EXPECT_TRUE(FillNodeList(tScreen()).empty());
}

TEST(NodeList, ResetAllSchedulesGivesEveryBlockAnAllOnRow) {
    tModelBuilder m;
    tChain c = BuildChain(m, 1);
    // The toggle spoils one row and the new cycle length makes the old rows the wrong size, so the
    // reset must both refill and resize.
    c.Processes[0]->Node().Schedule.ToggleBlock(3);
    m.Doc.BlocksPerCycle = 48;
    ResetAllSchedules(m.Doc);
    for (const tBlock *b : FillNodeList(m.Doc)) {
        SCOPED_TRACE(b->Name);
        EXPECT_EQ(b->Node().Schedule.Marks, std::string(48, '*'));
    }
}

} // namespace
} // namespace fv
