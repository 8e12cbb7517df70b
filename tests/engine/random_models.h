// Random models for comparing runs: layered networks of start points, processes, sync and
// assembly points and end points with random schedules, resources, routing choices, carriers and
// the odd loop, and variants of a given model (means, variances, tick, cycles, routing, resources,
// schedules changed). The same seed always gives the same model; the runs are kept short.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/document.h"

namespace fv::test {

// All choices of one model come from this single engine in a fixed order, so an extra, dropped or
// moved draw changes everything drawn after it for the same seed.
class tModelDice {
public:
    explicit tModelDice(std::uint32_t seed) : Engine(seed) {}
    // Both ends are included, and lo must not exceed hi: the distribution is undefined for an
    // empty range, so callers guard counts that could be 0.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Engine); }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    // For 0.5 to 8 the grid case draws 5 to 80 and divides by 10, so both ends can occur.
    float Real(float lo, float hi) {
        // A tenth grid, as analysts type them, with the odd value off the grid.
        if (Chance(80))
            return static_cast<float>(Int(static_cast<int>(lo * 10), static_cast<int>(hi * 10))) /
                   10.0f;
        return std::uniform_real_distribution<float>(lo, hi)(Engine);
    }
    // A value listed more than once is that much likelier: {0, 1, 1, 1, 3, 3} gives 1 half the
    // time. The list must not be empty, since Int would get the range 0 to -1.
    template<class T> T Pick(std::initializer_list<T> list) {
        return *(list.begin() + Int(0, static_cast<int>(list.size()) - 1));
    }

private:
    std::mt19937 Engine;
};

namespace detail {

inline void RandomSchedule(tModelDice &dice, tNode &n, int blocks) {
    if (!dice.Chance(35))
        return;
    // With more than one block, at most blocks - 1 calls are made and repeats hit the same block
    // again, so at least one block keeps its setting: 5 blocks get 1 to 4 calls.
    const int offs = dice.Int(1, blocks > 1 ? blocks - 1 : 1);
    for (int k = 0; k < offs; ++k)
        n.Schedule.SetBlock(dice.Int(0, blocks - 1), false, blocks);
}

inline void RandomDelay(tModelDice &dice, tNode &n, float lo, float hi) {
    n.Distribution = static_cast<tDistribution>(dice.Pick({0, 1, 1, 1, 3, 3}));
    n.Mean = dice.Real(lo, hi);
    n.Variance = dice.Chance(15) ? 0.0f : dice.Real(0.1f, hi / 2);
}

inline void RandomNeeds(tModelDice &dice, tNode &n, const tResourceList &pool) {
    if (pool.Empty() || !dice.Chance(40))
        return;
    const int count = dice.Int(1, pool.Count());
    for (int k = 0; k < count; ++k) {
        const tResource &r = pool[dice.Int(0, pool.Count() - 1)];
        // A name drawn twice is passed over, so a node can end with fewer needs than count. An
        // amount of 2 may exceed a resource that has a single token.
        if (n.Needs.IndexOf(r.Name) < 0)
            n.Needs.Add(r.Name, dice.Int(1, 2), false);
    }
    // Reached only by nodes with needs; the others keep the disposition they were built with.
    n.Disposition = static_cast<std::uint8_t>(dice.Pick({0, 0, 0, 1, 2, 3}));
}

} // namespace detail

// Builds a random model into doc (which should be empty): run settings, pool, blocks and
// connectors in editor order (blocks at the front, connectors at the end).
inline void BuildRandomModel(tScreen &doc, std::uint32_t seed) {
    using namespace detail;
    tModelDice dice(seed);
    doc.ComputeTick = false;
    doc.Randomize = false;
    doc.Seed = dice.Int(0, 1000000);
    doc.BlocksPerCycle = static_cast<std::int16_t>(dice.Int(3, 12));
    doc.BlockLength = static_cast<std::int16_t>(dice.Int(5, 30));
    doc.CyclesToRun = static_cast<std::int16_t>(dice.Int(1, 3));
    doc.ClockTick = dice.Pick({0.1L, 0.2L, 0.25L, 0.5L, 0.05L, 0.3L, 1.0L});
    doc.IgnoreTimeLine = dice.Chance(25);
    doc.RefreshInterval = static_cast<std::int16_t>(dice.Int(0, 60));
    const int blocks = doc.BlocksPerCycle;

    const int resources = dice.Pick({0, 0, 1, 2, 3});
    for (int k = 0; k < resources; ++k)
        doc.Pool.Add(std::string(1, static_cast<char>('A' + k)), dice.Int(1, 5), dice.Chance(25));
    doc.PoolUse.RebuildUsage(doc.Pool, blocks);

    std::vector<std::unique_ptr<tConnector>> links;
    auto connect = [&](tElement &a, tElement &b) -> tConnector & {
        links.push_back(std::make_unique<tConnector>(&a, &b));
        links.back()->Weight = static_cast<std::int16_t>(dice.Int(0, 4));
        return *links.back();
    };
    auto add = [&](std::unique_ptr<tBlock> b, const std::string &name) -> tBlock & {
        b->Name = name;
        b->Node().Name = name;
        tBlock &ref = *b;
        doc.Insert(0, std::move(b));
        return ref;
    };
    int serial = 0;
    auto name = [&](const char *stem) {
        char text[24];
        std::snprintf(text, sizeof text, "%s%d", stem, ++serial);
        return std::string(text);
    };
    // Rows 120 apart, columns 200 apart; the odd equal position keeps the sort's ties in play.
    auto x = [&](int column) { return 40 + 200 * column + (dice.Chance(10) ? 0 : dice.Int(0, 5)); };
    auto y = [&](int row) { return 80 + 120 * row; };

    std::vector<tBlock *> previous;
    const int starts = dice.Int(1, 3);
    for (int k = 0; k < starts; ++k) {
        auto &b = add(std::make_unique<tStartBlock>(x(0), y(k), blocks), name("S"));
        tStartPoint &s = static_cast<tStartPoint &>(b.Node());
        RandomDelay(dice, s, 0.5f, 8.0f);
        if (dice.Chance(8))
            s.Distribution = distOneShot;
        s.StartCount = static_cast<std::int16_t>(dice.Pick({1, 1, 1, 2, 3, -2, 0}));
        s.FirstFire = dice.Chance(30) ? dice.Real(0.0f, 5.0f) : 0.0f;
        s.Priority = static_cast<std::uint8_t>(dice.Int(0, 20));
        s.MaxCargo = static_cast<std::int16_t>(dice.Int(0, 5));
        s.MinCargo = static_cast<std::int16_t>(dice.Int(0, s.MaxCargo));
        RandomSchedule(dice, s, blocks);
        previous.push_back(&b);
    }

    const int layers = dice.Int(1, 4);
    for (int layer = 1; layer <= layers; ++layer) {
        std::vector<tBlock *> current;
        const int width = dice.Int(1, 3);
        for (int k = 0; k < width; ++k) {
            const int kind = dice.Int(0, 99);
            tBlock *b = nullptr;
            if (kind < 75 || layer == 1) {
                b = &add(std::make_unique<tProcessBlock>(x(layer), y(k), blocks), name("P"));
                tNode &n = b->Node();
                RandomDelay(dice, n, 0.2f, 6.0f);
                n.NoQueue = dice.Chance(30);
                n.CanInterrupt = dice.Chance(20);
                n.FinishWork = dice.Chance(30);
                n.AlwaysAccept = dice.Chance(70);
                RandomNeeds(dice, n, doc.Pool);
            } else if (kind < 88) {
                b = &add(std::make_unique<tSyncBlock>(x(layer), y(k), blocks), name("Y"));
                static_cast<tSyncPoint &>(b->Node()).Gather =
                    static_cast<std::int16_t>(dice.Int(2, 3));
            } else {
                b = &add(std::make_unique<tAssembleBlock>(x(layer), y(k), blocks), name("A"));
                tAssemblePoint &a = static_cast<tAssemblePoint &>(b->Node());
                a.StartCount = static_cast<std::int16_t>(dice.Pick({1, 1, 2, -1}));
                a.Priority = static_cast<std::uint8_t>(dice.Int(0, 20));
                a.MaxCargo = static_cast<std::int16_t>(dice.Int(0, 3));
            }
            tNode &n = b->Node();
            n.NextQueue = static_cast<tNextQueue>(dice.Int(0, 6));
            n.SpillCount = static_cast<std::int16_t>(dice.Int(0, 4));
            n.AlwaysAccept = n.AlwaysAccept && dice.Chance(85);
            RandomSchedule(dice, n, blocks);
            current.push_back(b);
        }
        // Every block of the layer gets at least one input; every block of the previous layer at
        // least one output.
        for (std::size_t k = 0; k < current.size(); ++k) {
            tBlock *from = previous[static_cast<std::size_t>(
                dice.Int(0, static_cast<int>(previous.size()) - 1))];
            tConnector &c = connect(*from, *current[k]);
            if (current[k]->Kind == kindAssemble)
                c.AssemblyCount = static_cast<std::int16_t>(dice.Int(0, 3));
        }
        for (tBlock *p : previous) {
            const int outs = dice.Int(1, 2);
            for (int k = 0; k < outs; ++k) {
                tBlock *to = current[static_cast<std::size_t>(
                    dice.Int(0, static_cast<int>(current.size()) - 1))];
                tConnector &c = connect(*p, *to);
                if (to->Kind == kindAssemble)
                    c.AssemblyCount = static_cast<std::int16_t>(dice.Int(0, 3));
            }
        }
        // The odd loop back to an earlier process.
        if (layer > 1 && dice.Chance(15)) {
            tBlock *from = current[0];
            for (tBlock *p : previous)
                if (p->Kind == kindProcess) {
                    connect(*from, *p);
                    break;
                }
        }
        previous = current;
    }

    const int ends = dice.Int(1, 2);
    std::vector<tBlock *> stops;
    for (int k = 0; k < ends; ++k)
        stops.push_back(&add(std::make_unique<tStopBlock>(x(layers + 1), y(k), blocks), name("E")));
    for (tBlock *p : previous)
        connect(*p, *stops[static_cast<std::size_t>(dice.Int(0, ends - 1))]);
    for (tBlock *e : stops) {
        bool fed = false;
        for (auto &c : links)
            fed = fed || c->Target == e;
        if (!fed)
            connect(*previous[0], *e);
        RandomSchedule(dice, e->Node(), blocks);
    }

    // A carrier loop: a one-shot depot, a stop process where riders board and a carrier process
    // that loads and unloads them.
    if (dice.Chance(25)) {
        const int row = 5;
        auto &depot = add(std::make_unique<tStartBlock>(x(0), y(row), blocks), name("D"));
        tStartPoint &d = static_cast<tStartPoint &>(depot.Node());
        d.Distribution = distOneShot;
        d.StartCount = static_cast<std::int16_t>(dice.Int(1, 3));
        d.MaxCargo = static_cast<std::int16_t>(dice.Int(1, 10));
        d.MinCargo = static_cast<std::int16_t>(dice.Int(0, 2));
        auto &bus = add(std::make_unique<tProcessBlock>(x(1), y(row), blocks), name("B"));
        RandomDelay(dice, bus.Node(), 0.5f, 3.0f);
        bus.Node().NoQueue = dice.Chance(30);
        auto &road = add(std::make_unique<tProcessBlock>(x(2), y(row), blocks), name("R"));
        RandomDelay(dice, road.Node(), 2.0f, 10.0f);
        road.Node().NoQueue = dice.Chance(70);
        auto &riders = add(std::make_unique<tStartBlock>(x(0), y(row + 1), blocks), name("S"));
        RandomDelay(dice, riders.Node(), 0.5f, 4.0f);
        auto &stop = add(std::make_unique<tProcessBlock>(x(1), y(row + 1), blocks), name("T"));
        RandomDelay(dice, stop.Node(), 0.1f, 1.0f);
        auto &off = add(std::make_unique<tStopBlock>(x(2), y(row + 1), blocks), name("E"));
        connect(depot, bus);
        connect(bus, road);
        connect(road, bus);
        connect(riders, stop);
        connect(stop, bus).LoadUnload = static_cast<std::int16_t>(dice.Pick({100, 50, 0, 75}));
        connect(stop, off);
    }

    for (auto &c : links)
        doc.Append(std::move(c));
}

// Variant v (0 up to VariantCount) of a model: one kind of change applied to every block it fits.
inline constexpr int VariantCount = 12;
inline void MakeVariant(tScreen &doc, int v, std::uint32_t seed) {
    tModelDice dice(seed);
    std::vector<tBlock *> blocks;
    for (int i = 0; i < doc.Count(); ++i)
        if (tBlock *b = doc.At(i)->AsBlock())
            blocks.push_back(b);
    const int perCycle = doc.BlocksPerCycle;
    for (tBlock *b : blocks) {
        tNode &n = b->Node();
        switch (v) {
        case 0:
            n.Mean *= 0.5f;
            break;
        case 1:
            n.Mean *= 1.7f;
            break;
        case 2:
            n.Variance *= 3.0f;
            break;
        case 3:
            n.Variance = 0.0f;
            break;
        case 4:
            if (n.Distribution != distOneShot)
                n.Distribution = static_cast<tDistribution>(dice.Pick({0, 1, 3}));
            break;
        case 5:
            if (n.NextNodes.size() > 1 || b->Kind == kindProcess)
                n.NextQueue = static_cast<tNextQueue>(dice.Int(0, 6));
            n.SpillCount = static_cast<std::int16_t>(dice.Int(0, 3));
            break;
        case 6:
            detail::RandomSchedule(dice, n, perCycle > 0 ? perCycle : 1);
            n.AlwaysAccept = dice.Chance(50);
            break;
        case 7:
            if (b->Kind == kindProcess) {
                n.NoQueue = !n.NoQueue;
                n.CanInterrupt = dice.Chance(40);
                n.FinishWork = dice.Chance(50);
            }
            break;
        default:
            break;
        }
    }
    switch (v) {
    case 8:
        doc.ClockTick = static_cast<long double>(doc.ClockTick) * 2.5L;
        break;
    case 9:
        doc.ClockTick = 0.05L;
        doc.CyclesToRun = 1;
        break;
    case 10:
        doc.CyclesToRun = static_cast<std::int16_t>(doc.CyclesToRun + 2);
        doc.IgnoreTimeLine = !doc.IgnoreTimeLine;
        break;
    case 11:
        if (doc.Pool.Empty()) {
            doc.Pool.Add("EXTRA", dice.Int(1, 3), false);
            doc.PoolUse.RebuildUsage(doc.Pool, perCycle);
        }
        for (tBlock *b : blocks)
            if (b->Kind == kindProcess && dice.Chance(50) && b->Node().Needs.Empty())
                b->Node().Needs.Add(doc.Pool[0].Name, 1, false);
        break;
    default:
        break;
    }
}

namespace detail {

// Every block of the model with its run-time record.
template<class Visit> void ForEachBlock(tScreen &doc, Visit visit) {
    for (int i = 0; i < doc.Count(); ++i)
        if (tBlock *b = doc.At(i)->AsBlock())
            visit(*b, b->Node());
}

} // namespace detail

// A crowded model: start points that send many transactions at short intervals into processes
// that serve them long, most of them Multiple-jobs processes, so thousands of jobs are in
// progress at once (ties of equal ends included: some delays have no variance).
inline void MakeCrowded(tScreen &doc, std::uint32_t seed) {
    tModelDice dice(seed);
    detail::ForEachBlock(doc, [&](tBlock &b, tNode &n) {
        if (b.Kind == kindStart && n.Distribution != distOneShot) {
            auto &s = static_cast<tStartPoint &>(n);
            s.StartCount = static_cast<std::int16_t>(dice.Int(5, 40));
            s.Mean = dice.Real(0.2f, 2.0f);
        } else if (b.Kind == kindProcess && !n.IsCarrier) {
            n.NoQueue = dice.Chance(80);
            n.Mean = dice.Real(20.0f, 120.0f);
            n.Variance = dice.Chance(30) ? 0.0f : dice.Real(0.5f, 20.0f);
        }
    });
}

// Copies meeting at sync points: start points of different priorities send transactions to a
// process that copies each into two to four branches of random speeds, all of which meet at a
// sync point that gathers two to five of them (so some copies never continue and pile up) and
// works on a schedule (so arrivals wait for the next time block on, and several copies become
// ready in one step).
inline void BuildSyncModel(tScreen &doc, std::uint32_t seed) {
    using namespace detail;
    tModelDice dice(seed);
    doc.ComputeTick = false;
    doc.Randomize = false;
    doc.BlocksPerCycle = static_cast<std::int16_t>(dice.Int(3, 8));
    doc.BlockLength = static_cast<std::int16_t>(dice.Int(5, 20));
    doc.CyclesToRun = static_cast<std::int16_t>(dice.Int(2, 6));
    doc.ClockTick = dice.Pick({0.1L, 0.25L, 0.5L, 1.0L});
    doc.IgnoreTimeLine = false;
    doc.RefreshInterval = static_cast<std::int16_t>(dice.Int(0, 40));
    const int blocks = doc.BlocksPerCycle;
    std::vector<std::unique_ptr<tConnector>> links;
    auto add = [&](std::unique_ptr<tBlock> b, const std::string &name) -> tBlock & {
        b->Name = name;
        b->Node().Name = name;
        tBlock &ref = *b;
        doc.Insert(0, std::move(b));
        return ref;
    };
    auto connect = [&](tElement &a, tElement &b) {
        links.push_back(std::make_unique<tConnector>(&a, &b));
    };
    int row = 0;
    auto &copier = add(std::make_unique<tProcessBlock>(240, 80, blocks), "C");
    RandomDelay(dice, copier.Node(), 0.5f, 3.0f);
    copier.Node().NoQueue = dice.Chance(60);
    copier.Node().NextQueue = nqCopyAll;
    for (int k = dice.Int(1, 3); k > 0; --k) {
        auto &start = add(std::make_unique<tStartBlock>(40, 80 + 120 * row++, blocks), "S");
        tStartPoint &s = static_cast<tStartPoint &>(start.Node());
        RandomDelay(dice, s, 0.5f, 4.0f);
        s.StartCount = static_cast<std::int16_t>(dice.Int(1, 4));
        s.Priority = static_cast<std::uint8_t>(dice.Int(0, 3));
        connect(start, copier);
    }
    auto &sync = add(std::make_unique<tSyncBlock>(640, 80, blocks), "Y");
    static_cast<tSyncPoint &>(sync.Node()).Gather = static_cast<std::int16_t>(dice.Int(2, 5));
    RandomSchedule(dice, sync.Node(), blocks);
    for (int k = dice.Int(2, 4); k > 0; --k) {
        auto &branch = add(std::make_unique<tProcessBlock>(440, 80 + 120 * k, blocks), "B");
        RandomDelay(dice, branch.Node(), 0.2f, 6.0f);
        branch.Node().NoQueue = dice.Chance(50);
        connect(copier, branch);
        connect(branch, sync);
    }
    auto &end = add(std::make_unique<tStopBlock>(840, 80, blocks), "E");
    connect(sync, end);
    for (auto &c : links)
        doc.Append(std::move(c));
}

// A sparse model: few transactions, far apart, on a fine tick, so most ticks see nothing happen
// (long empty stretches, across time blocks whose schedules switch).
inline void MakeSparse(tScreen &doc, std::uint32_t seed) {
    tModelDice dice(seed);
    doc.ClockTick = dice.Pick({0.05L, 0.1L, 0.02L, 0.25L});
    detail::ForEachBlock(doc, [&](tBlock &b, tNode &n) {
        if (b.Kind == kindStart && n.Distribution != distOneShot) {
            n.Mean = dice.Real(10.0f, 60.0f);
            static_cast<tStartPoint &>(n).FirstFire = dice.Real(0.0f, 40.0f);
        } else if (b.Kind == kindProcess) {
            n.Mean = dice.Real(0.5f, 8.0f);
        }
    });
}

// Short time blocks and refresh intervals on a tick that is no binary fraction, short intervals
// and jobs, and always a resource: quiet spans of a few ticks that end at time-block changes,
// refresh points and wakes, with the resource use of every tick counted.
inline void MakeShortSpans(tScreen &doc, std::uint32_t seed) {
    tModelDice dice(seed);
    doc.BlockLength = static_cast<std::int16_t>(dice.Int(1, 3));
    doc.CyclesToRun = static_cast<std::int16_t>(dice.Int(10, 25));
    doc.RefreshInterval = static_cast<std::int16_t>(dice.Int(1, 4));
    doc.ClockTick = dice.Pick({0.1L, 0.3L, 0.7L, 0.15L, 0.35L});
    doc.IgnoreTimeLine = false;
    if (doc.Pool.Empty()) {
        doc.Pool.Add("Z", dice.Int(1, 3), false);
        doc.PoolUse.RebuildUsage(doc.Pool, doc.BlocksPerCycle);
    }
    detail::ForEachBlock(doc, [&](tBlock &b, tNode &n) {
        if (b.Kind == kindStart && n.Distribution != distOneShot)
            n.Mean = dice.Real(0.5f, 3.0f);
        else if (b.Kind == kindProcess)
            n.Mean = dice.Real(0.2f, 2.0f);
    });
}

} // namespace fv::test
