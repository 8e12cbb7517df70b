// Builds the example models in code, as the editor would lay them out (blocks
// left to right, each new block at the front of the element list, connectors at
// the end), and saves them as model files. Usage: fv_make_examples [DIRECTORY]
// (default: the current directory).
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "model/settings.h"

namespace fv {
namespace {

// The time frame of one of the New Project dialog's examples, with the run
// settings.
struct tTimeFrame {
    std::uint8_t Unit;
    std::int16_t BlockLength;
    std::int16_t Blocks;
    std::int16_t Refresh;
    std::int16_t Cycles;
};
constexpr tTimeFrame Office{2, 15, 32, 30, 5}; // "9-5 Office": a week of 8-hour days
constexpr tTimeFrame Retail{2, 15, 48, 30, 1}; // "9-9 Retail"
constexpr tTimeFrame AllDay{2, 60, 24, 60, 1}; // "24 Hour Convenience"

class tMaker {
public:
    tMaker(const tTimeFrame &f, std::int32_t seed) {
        Doc.TimeUnit = f.Unit;
        Doc.BlockLength = f.BlockLength;
        Doc.BlocksPerCycle = f.Blocks;
        Doc.RefreshInterval = f.Refresh;
        Doc.CyclesToRun = f.Cycles;
        Doc.ComputeTick = false;
        Doc.ClockTick = 0.1L;
        // A stored seed, so that every run of an example repeats.
        Doc.Randomize = false;
        Doc.Seed = seed;
        // The fonts a new model gets; the Table lines up in its fixed-pitch font.
        Doc.SetNewModelFonts();
        Doc.Created = DateNow();
    }

    // Column and row of the editor's drawing: columns 200 apart, rows 120 apart.
    static int X(int column) { return 40 + 200 * column; }
    static int Y(int row) { return 80 + 120 * row; }

    tStartBlock &Start(int column, int row, std::string_view name, float mean, float variance) {
        auto &b = Add(std::make_unique<tStartBlock>(X(column), Y(row), Doc.BlocksPerCycle), name);
        b.Start().Mean = mean;
        b.Start().Variance = variance;
        return b;
    }
    tProcessBlock &Process(int column, int row, std::string_view name, float mean, float variance) {
        auto &b = Add(std::make_unique<tProcessBlock>(X(column), Y(row), Doc.BlocksPerCycle), name);
        b.Process().Mean = mean;
        b.Process().Variance = variance;
        return b;
    }
    tStopBlock &Stop(int column, int row, std::string_view name) {
        return Add(std::make_unique<tStopBlock>(X(column), Y(row), Doc.BlocksPerCycle), name);
    }
    tSyncBlock &Sync(int column, int row, std::string_view name, std::int16_t gather) {
        auto &b = Add(std::make_unique<tSyncBlock>(X(column), Y(row), Doc.BlocksPerCycle), name);
        b.Sync().Gather = gather;
        return b;
    }
    tAssembleBlock &Assemble(int column, int row, std::string_view name) {
        return Add(std::make_unique<tAssembleBlock>(X(column), Y(row), Doc.BlocksPerCycle), name);
    }
    // A note for the reader at the top left; its extent is measured again at
    // every paint.
    void Note(std::string_view text) {
        auto label = std::make_unique<tLabel>(40, 8, text);
        SnapElement(*label, Grid);
        label->Right = static_cast<std::int16_t>(label->Left + 6 * static_cast<int>(text.size()));
        label->Bottom = static_cast<std::int16_t>(label->Top + 14);
        Doc.Insert(0, std::move(label));
    }

    tConnector &Connect(tElement &from, tElement &to, std::int16_t weight = 1) {
        auto c = std::make_unique<tConnector>(&from, &to);
        c->Weight = weight;
        tConnector &ref = *c;
        Doc.Append(std::move(c));
        return ref;
    }

    // Time blocks first..last (both included) of the block's row switched off.
    void Off(tBlock &b, int first, int last) {
        for (int i = first; i <= last; ++i)
            b.Node().Schedule.SetBlock(i, false, Doc.BlocksPerCycle);
    }

    tScreen Doc;

private:
    // The editor's grid as a new installation has it: new elements snap to it.
    const tViewState Grid;

    template<class B> B &Add(std::unique_ptr<B> b, std::string_view name) {
        SnapElement(*b, Grid);
        b->Name = std::string(name);
        b->Node().Name = b->Name;
        B &ref = *b;
        Doc.Insert(0, std::move(b));
        return ref;
    }
};

// Letters come in all day; the clerk stops for lunch and the post room works
// only in the last half hour, so the time line decides when work moves.
void OfficeDay(tMaker &m) {
    m.Note("Time line: the clerk lunches 12:00-13:00, the post room opens "
           "16:30-17:00");
    auto &letters = m.Start(0, 0, "Letters", 5.0f, 2.0f);
    auto &reception = m.Process(1, 0, "Reception", 2.0f, 0.5f);
    auto &clerk = m.Process(2, 0, "Clerk", 4.0f, 1.0f);
    auto &post = m.Process(3, 0, "Post room", 5.0f, 1.0f);
    auto &out = m.Stop(4, 0, "Out tray");
    // 32 blocks of 15 minutes from 9:00: blocks 12 to 15 are 12:00-13:00.
    m.Off(clerk, 12, 15);
    m.Off(post, 0, 29);
    post.Process().NoQueue = true; // the whole tray goes out at once
    m.Connect(letters, reception);
    m.Connect(reception, clerk);
    m.Connect(clerk, post);
    m.Connect(post, out);
}

// Customers pick the till with the shortest line; the third till opens for the
// busy afternoon and accepts no one while it is closed.
void Shop(tMaker &m) {
    m.Note("Shortest waiting line: customers join the shortest open till; Till 3 "
           "opens 13:00-19:00");
    auto &customers = m.Start(0, 1, "Customers", 2.0f, 0.5f);
    auto &shelves = m.Process(1, 1, "Shelves", 12.0f, 4.0f);
    shelves.Process().NoQueue = true; // everyone shops at once
    shelves.Process().NextQueue = nqShortest;
    auto &till1 = m.Process(2, 0, "Till 1", 3.5f, 1.0f);
    auto &till2 = m.Process(2, 1, "Till 2", 3.5f, 1.0f);
    auto &till3 = m.Process(2, 2, "Till 3", 3.5f, 1.0f);
    auto &exit = m.Stop(3, 1, "Exit");
    // 48 blocks of 15 minutes from 9:00: 13:00 is block 16, 19:00 block 40.
    m.Off(till3, 0, 15);
    m.Off(till3, 40, 47);
    till3.Process().AlwaysAccept = false;
    till3.Process().FinishWork = true; // serves its line before closing
    m.Connect(customers, shelves);
    m.Connect(shelves, till1);
    m.Connect(shelves, till2);
    m.Connect(shelves, till3);
    m.Connect(till1, exit);
    m.Connect(till2, exit);
    m.Connect(till3, exit);
}

// Calls arrive at exponential intervals; the switchboard sends each to a desk
// at random, in the proportions of the connection weights 5 : 3 : 2.
void CallCentre(tMaker &m) {
    m.Note("Exponential arrivals; the switchboard picks a desk at random by "
           "weight 5:3:2");
    auto &calls = m.Start(0, 1, "Calls", 1.5f, 1.0f);
    calls.Start().Distribution = distExponential;
    auto &board = m.Process(1, 1, "Switchboard", 0.3f, 0.1f);
    board.Process().Distribution = distUniform;
    board.Process().NextQueue = nqRandom;
    auto &sales = m.Process(2, 0, "Sales", 2.5f, 0.8f);
    auto &support = m.Process(2, 1, "Support", 4.0f, 1.5f);
    auto &billing = m.Process(2, 2, "Billing", 6.0f, 2.0f);
    for (auto *desk : {&sales, &support, &billing})
        desk->Process().Distribution = distExponential;
    auto &ended = m.Stop(3, 1, "Call ended");
    m.Connect(calls, board);
    m.Connect(board, sales, 5);
    m.Connect(board, support, 3);
    m.Connect(board, billing, 2);
    m.Connect(sales, ended);
    m.Connect(support, ended);
    m.Connect(billing, ended);
}

// The registry copies every application to three checks; the file continues
// once all three copies have met again at the sync point.
void Paperwork(tMaker &m) {
    m.Note("Copy All: every application goes to all three checks; the sync point "
           "waits for 3");
    auto &apps = m.Start(0, 1, "Applications", 20.0f, 5.0f);
    auto &registry = m.Process(1, 1, "Registry", 2.0f, 0.5f);
    registry.Process().NextQueue = nqCopyAll;
    auto &credit = m.Process(2, 0, "Credit check", 10.0f, 3.0f);
    auto &refs = m.Process(2, 1, "References", 15.0f, 5.0f);
    auto &medical = m.Process(2, 2, "Medical", 12.0f, 4.0f);
    auto &sync = m.Sync(3, 1, "File complete", 3);
    auto &decision = m.Process(4, 1, "Decision", 5.0f, 1.0f);
    auto &archive = m.Stop(5, 1, "Archive");
    m.Connect(apps, registry);
    m.Connect(registry, credit);
    m.Connect(registry, refs);
    m.Connect(registry, medical);
    m.Connect(credit, sync);
    m.Connect(refs, sync);
    m.Connect(medical, sync);
    m.Connect(sync, decision);
    m.Connect(decision, archive);
}

// Every car is built on a chassis: the chassis connection is the master, so the
// finished car is the chassis's transaction (its age counts from the chassis's
// start); four wheels and one engine are used up per car.
void AssemblyLine(tMaker &m) {
    m.Note("Assembly: the chassis is the master; each car takes 4 wheels and 1 "
           "engine");
    auto &chassis = m.Start(0, 0, "Chassis", 12.0f, 1.0f);
    auto &welding = m.Process(1, 0, "Welding", 8.0f, 2.0f);
    auto &wheels = m.Start(0, 1, "Wheels", 12.0f, 1.0f);
    wheels.Start().StartCount = 4;
    auto &wheelPrep = m.Process(1, 1, "Wheel prep", 3.0f, 1.0f);
    wheelPrep.Process().NoQueue = true;
    auto &engines = m.Start(0, 2, "Engines", 12.0f, 1.0f);
    auto &engineTest = m.Process(1, 2, "Engine test", 6.0f, 2.0f);
    auto &final = m.Assemble(2, 1, "Final assembly");
    auto &inspection = m.Process(3, 1, "Inspection", 5.0f, 1.0f);
    auto &dispatch = m.Stop(4, 1, "Dispatch");
    m.Connect(chassis, welding);
    m.Connect(wheels, wheelPrep);
    m.Connect(engines, engineTest);
    m.Connect(welding, final).AssemblyCount = 0; // the master
    m.Connect(wheelPrep, final).AssemblyCount = 4;
    m.Connect(engineTest, final).AssemblyCount = 1;
    m.Connect(final, inspection);
    m.Connect(inspection, dispatch);
}

// Three buses (carriers of up to 30 riders) circle between two stops. At each
// stop riders board through a load/unload connection, and everyone on board
// gets off (unload 100 %) and leaves.
void BusLoop(tMaker &m) {
    m.Note("Carriers: 3 buses loop Central - Market; riders board and all get "
           "off at the next stop");
    auto &depot = m.Start(0, 0, "Depot", 0.0f, 0.0f);
    depot.Start().Distribution = distOneShot;
    depot.Start().StartCount = 3;
    depot.Start().MinCargo = 0;
    depot.Start().MaxCargo = 30;
    auto &atCentral = m.Process(1, 1, "Bus at Central", 1.0f, 0.0f);
    auto &toMarket = m.Process(2, 0, "Drive to Market", 12.0f, 2.0f);
    toMarket.Process().NoQueue = true; // the road holds every bus
    auto &atMarket = m.Process(3, 1, "Bus at Market", 1.0f, 0.0f);
    auto &toCentral = m.Process(2, 2, "Drive to Central", 12.0f, 2.0f);
    toCentral.Process().NoQueue = true;

    auto &centralRiders = m.Start(0, 3, "Central riders", 2.0f, 1.0f);
    auto &centralStop = m.Process(1, 3, "Central stop", 0.5f, 0.0f);
    auto &offCentral = m.Stop(1, 4, "Off at Central");
    auto &marketRiders = m.Start(4, 3, "Market riders", 3.0f, 1.0f);
    auto &marketStop = m.Process(3, 3, "Market stop", 0.5f, 0.0f);
    auto &offMarket = m.Stop(3, 4, "Off at Market");

    m.Connect(depot, atCentral);
    m.Connect(atCentral, toMarket);
    m.Connect(toMarket, atMarket);
    m.Connect(atMarket, toCentral);
    m.Connect(toCentral, atCentral);
    m.Connect(centralRiders, centralStop);
    m.Connect(marketRiders, marketStop);
    m.Connect(centralStop, atCentral).LoadUnload = 100;
    m.Connect(marketStop, atMarket).LoadUnload = 100;
    m.Connect(centralStop, offCentral);
    m.Connect(marketStop, offMarket);
}

// Two mechanics (held for the length of a job), one lift (locked when the car
// goes up and released when it comes down) and spare parts that each repair
// uses up and deliveries refill.
void Workshop(tMaker &m) {
    m.Note("Resources: MECHANIC held per job, LIFT locked until Lift down, SPARE "
           "PARTS consumed");
    m.Doc.Pool.Add("MECHANIC", 2, false);
    m.Doc.Pool.Add("LIFT", 1, false);
    m.Doc.Pool.Add("SPARE PARTS", 40, true);
    m.Doc.PoolUse.RebuildUsage(m.Doc.Pool, m.Doc.BlocksPerCycle);

    auto &carsIn = m.Start(0, 0, "Cars in", 40.0f, 10.0f);
    auto &inspection = m.Process(1, 0, "Inspection", 10.0f, 3.0f);
    inspection.Process().Needs.Add("MECHANIC", 1, false);
    inspection.Process().Disposition = dispUse;
    auto &liftUp = m.Process(2, 0, "Lift up", 3.0f, 1.0f);
    liftUp.Process().Needs.Add("LIFT", 1, false);
    liftUp.Process().Disposition = dispLock;
    auto &repair = m.Process(3, 0, "Repair", 25.0f, 8.0f);
    repair.Process().Needs.Add("MECHANIC", 1, false);
    repair.Process().Needs.Add("SPARE PARTS", 2, false);
    repair.Process().Disposition = dispUse;
    auto &liftDown = m.Process(4, 0, "Lift down", 3.0f, 1.0f);
    liftDown.Process().Needs.Add("LIFT", 1, false);
    liftDown.Process().Disposition = dispUnlock;
    auto &carsOut = m.Stop(5, 0, "Cars out");

    auto &deliveries = m.Start(0, 1, "Deliveries", 240.0f, 30.0f);
    auto &restock = m.Process(1, 1, "Restock", 5.0f, 1.0f);
    restock.Process().Needs.Add("SPARE PARTS", 20, false);
    restock.Process().Disposition = dispModify;
    auto &stores = m.Stop(2, 1, "Stores");

    m.Connect(carsIn, inspection);
    m.Connect(inspection, liftUp);
    m.Connect(liftUp, repair);
    m.Connect(repair, liftDown);
    m.Connect(liftDown, carsOut);
    m.Connect(deliveries, restock);
    m.Connect(restock, stores);
}

// The splash screen's live demonstration: a small clinic whose connections the splash flashes at
// random; it is also a model that runs.
void SplashDemo(tMaker &m) {
    auto &patients = m.Start(0, 1, "Patients", 6.0f, 2.0f);
    auto &reception = m.Process(1, 1, "Reception", 2.0f, 0.5f);
    reception.Process().NextQueue = nqShortest;
    auto &nurse = m.Process(2, 0, "Nurse", 8.0f, 2.0f);
    auto &doctor = m.Process(2, 1, "Doctor", 10.0f, 3.0f);
    auto &xray = m.Process(2, 2, "X-ray", 12.0f, 3.0f);
    auto &pharmacy = m.Process(3, 1, "Pharmacy", 3.0f, 1.0f);
    auto &home = m.Stop(4, 1, "Home");
    m.Connect(patients, reception);
    m.Connect(reception, nurse);
    m.Connect(reception, doctor);
    m.Connect(reception, xray);
    m.Connect(nurse, pharmacy);
    m.Connect(doctor, pharmacy);
    m.Connect(xray, pharmacy);
    m.Connect(pharmacy, home);
}

struct tExample {
    const char *File;
    const tTimeFrame *Frame;
    std::int32_t Seed;
    void (*Build)(tMaker &);
};

const tExample Examples[] = {
    {"office_day.FVG", &Office, 1001, OfficeDay},       {"shop.FVG", &Retail, 1002, Shop},
    {"call_centre.FVG", &AllDay, 1003, CallCentre},     {"paperwork.FVG", &Office, 1004, Paperwork},
    {"assembly_line.FVG", &Office, 1005, AssemblyLine}, {"bus_loop.FVG", &AllDay, 1006, BusLoop},
    {"workshop.FVG", &Office, 1007, Workshop},          {"splash.dmo", &AllDay, 1008, SplashDemo},
};

} // namespace
} // namespace fv

int main(int argc, char **argv) {
    if (argc > 2) {
        std::fprintf(stderr, "Usage: fv_make_examples [DIRECTORY]\n");
        return 2;
    }
    const std::string dir = fv::WithSeparator(argc == 2 ? argv[1] : ".");
    int failed = 0;
    for (const fv::tExample &e : fv::Examples) {
        fv::tMaker m(*e.Frame, e.Seed);
        e.Build(m);
        fv::tRecordingSink sink;
        const std::string file = dir + e.File;
        if (fv::SaveModel(m.Doc, file, sink)) {
            std::printf("%s\n", file.c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", file.c_str(),
                         sink.Entries.empty() ? "not written" : sink.Entries[0].Text.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
