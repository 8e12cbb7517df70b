// A small model built in code for the engine tests: a document, a recording message sink, a
// scripted run environment and the run control, with helpers that add blocks, join them and set
// the run settings. The constructor turns off the computed tick and the randomized seed, so a run
// repeats exactly; the tick stays at the document default (0.1) until SetTick. tStepper runs such
// a model tick by tick.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"

namespace fv::test {

// A histogram of the given bin width holding the samples, as a run would have filled it.
inline void Fill(tHistogram &h, std::initializer_list<long double> samples,
                 long double width = 1.0L) {
    h.Reset(width);
    for (long double x : samples)
        h.AddSample(x);
}

// Records what the run asked of the platform and pauses once at a chosen tick.
class tScriptedEnvironment : public tRunEnvironment {
public:
    const tRunControl *Control = nullptr; // set by tModelBuilder
    std::int32_t PauseAtTick = -1;        // PauseRequested answers true once at this tick

    int Refreshes = 0;
    int Repaints = 0;
    int StateChanges = 0;
    int Flashes = 0;
    int RecoveryCopies = 0;
    bool FailRecoveryCopies = false;
    int ControlDialogs = 0;
    int EndPrograms = 0;
    std::int32_t ProgressMax = 0;
    std::int32_t Progress = 0;
    std::vector<std::int32_t> RefreshTicks; // CurrentTick at every refresh
    // Called by FlashMoves before it empties the list (a test may raise from it).
    std::function<void(tRectList &)> FlashHook;

    bool PauseRequested() override {
        if (PauseAtTick >= 0 && Control && Control->CurrentTick() == PauseAtTick) {
            PauseAtTick = -1;
            return true;
        }
        return false;
    }
    void Refresh(const tRunControl &c) override {
        ++Refreshes;
        RefreshTicks.push_back(c.CurrentTick());
    }
    void RepaintWindows() override { ++Repaints; }
    void CommandStatesChanged() override { ++StateChanges; }
    void FlashMoves(tRectList &moves) override {
        ++Flashes;
        if (FlashHook)
            FlashHook(moves);
        moves.Clear();
    }
    bool SaveRecoveryCopies() override {
        ++RecoveryCopies;
        return !FailRecoveryCopies;
    }
    void ShowControlParameters() override { ++ControlDialogs; }
    void SetProgressMax(std::int32_t m) override { ProgressMax = m; }
    void SetProgress(std::int32_t p) override { Progress = p; }
    void EndProgram() override { ++EndPrograms; }
};

struct tModelBuilder {
    tScreen Doc;
    tRecordingSink Sink;
    tScriptedEnvironment Env;
    tRunControl Control{Doc, Sink, Env};

    tModelBuilder() {
        Env.Control = &Control;
        Doc.ComputeTick = false;
        Doc.Randomize = false;
    }

    // Blocks go to position 0 of the element list, as the editor puts them; the name is given to
    // the element (the network build copies it into the record).
    tStartBlock &AddStart(int x, int y, std::string_view name = "Start") {
        return Add(std::make_unique<tStartBlock>(x, y, Doc.BlocksPerCycle), name);
    }
    tProcessBlock &AddProcess(int x, int y, std::string_view name = "Process") {
        return Add(std::make_unique<tProcessBlock>(x, y, Doc.BlocksPerCycle), name);
    }
    tStopBlock &AddEnd(int x, int y, std::string_view name = "Stop") {
        return Add(std::make_unique<tStopBlock>(x, y, Doc.BlocksPerCycle), name);
    }
    tSyncBlock &AddSync(int x, int y, std::string_view name = "Sync") {
        return Add(std::make_unique<tSyncBlock>(x, y, Doc.BlocksPerCycle), name);
    }
    tAssembleBlock &AddAssemble(int x, int y, std::string_view name = "Assemble") {
        return Add(std::make_unique<tAssembleBlock>(x, y, Doc.BlocksPerCycle), name);
    }

    // A connector from a to b, appended at the end of the element list.
    tConnector &Connect(tElement &a, tElement &b, std::int16_t weight = 1) {
        auto c = std::make_unique<tConnector>(&a, &b);
        c->Weight = weight;
        tConnector &ref = *c;
        Doc.Append(std::move(c));
        return ref;
    }
    // A load/unload connection from the stop a to the carrier b.
    tConnector &ConnectLoadUnload(tElement &a, tElement &b, std::int16_t unloadPercent) {
        tConnector &c = Connect(a, b);
        c.LoadUnload = unloadPercent;
        return c;
    }

    // A fixed clock tick (the computed tick off).
    void SetTick(long double tick) {
        Doc.ComputeTick = false;
        Doc.ClockTick = tick;
    }
    // Run length = cycles x blocks x block length; the schedules of the blocks already added are
    // resized to the new cycle length (new marks on).
    void SetRunLength(int cycles, int blocksPerCycle, int blockLength) {
        Doc.CyclesToRun = static_cast<std::int16_t>(cycles);
        Doc.BlocksPerCycle = static_cast<std::int16_t>(blocksPerCycle);
        Doc.BlockLength = static_cast<std::int16_t>(blockLength);
        for (int i = 0; i < Doc.Count(); ++i)
            if (tBlock *b = Doc.At(i)->AsBlock())
                b->Node().Schedule.Resize(blocksPerCycle);
    }
    void SetSeed(std::int32_t seed) {
        Doc.Randomize = false;
        Doc.Seed = seed;
    }

    tRunOutcome Run() { return Control.Run(); }
    tRunOutcome Continue() { return Control.Continue(); }

    // Whether the sink holds a message with this text.
    bool Said(std::string_view text) const {
        for (const auto &e : Sink.Entries)
            if (e.Text == text)
                return true;
        return false;
    }

private:
    template<class B> B &Add(std::unique_ptr<B> b, std::string_view name) {
        b->Name = std::string(name);
        B &ref = *b;
        Doc.Insert(0, std::move(b));
        return ref;
    }
};

// Runs a model tick by tick: Through(k) runs (the first time) or continues it until tick k is
// done, and pauses there.
struct tStepper {
    tModelBuilder &M;
    bool Started = false;
    tRunOutcome Through(int tick) {
        M.Env.PauseAtTick = tick + 1;
        const tRunOutcome r = Started ? M.Continue() : M.Run();
        Started = true;
        return r;
    }
};

// A start point -> processes in a chain -> end point, laid out left to right.
struct tChain {
    tStartBlock *Start = nullptr;
    std::vector<tProcessBlock *> Processes;
    tStopBlock *End = nullptr;
};
inline tChain BuildChain(tModelBuilder &m, int processes) {
    tChain c;
    int x = 0;
    c.Start = &m.AddStart(x, 0);
    tElement *prev = c.Start;
    for (int i = 0; i < processes; ++i) {
        x += 160;
        std::string name = std::to_string(i + 1);
        name.insert(name.begin(), 'P');
        tProcessBlock &p = m.AddProcess(x, 0, name);
        c.Processes.push_back(&p);
        m.Connect(*prev, p);
        prev = &p;
    }
    x += 160;
    c.End = &m.AddEnd(x, 0);
    m.Connect(*prev, *c.End);
    return c;
}

} // namespace fv::test
