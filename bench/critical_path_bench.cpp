// The critical path of N diamond stages (a join, then two parallel processes, then the next join)
// has 2^N routes; the graph window asks for it at every paint, so it must take time linear in N.
// Weights on a binary grid are solved by the longest path per node; weights whose sums round
// (tenths next to millions) by the forward and backward passes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/document.h"
#include "results/critical_path.h"

namespace {

using namespace fv;

struct tDiamondModel {
    tScreen Doc;

    tBlock &Add(std::unique_ptr<tBlock> b, const std::string &name, float mean, float variance) {
        b->Name = name;
        b->Node().Name = name;
        b->Node().Mean = mean;
        b->Node().Variance = variance;
        tBlock &ref = *b;
        Doc.Insert(0, std::move(b));
        Doc.RunNodes.push_back(&ref);
        return ref;
    }
    tBlock &Process(const std::string &name, float mean, float variance) {
        return Add(std::make_unique<tProcessBlock>(0, 0, 4), name, mean, variance);
    }
    static void Link(tBlock &a, tBlock &b) { a.Node().NextNodes.push_back(&b.Node()); }

    tDiamondModel(int stages, float shortMean, float longMean) {
        tBlock *join = &Add(std::make_unique<tStartBlock>(0, 0, 4), "S", 1, 0);
        for (int i = 0; i < stages; ++i) {
            std::string n = std::to_string(i);
            tBlock &a = Process(std::string("A") + n, shortMean, 0.5f);
            tBlock &b = Process(std::string("B") + n, longMean, 0.25f);
            tBlock &next = Process(std::string("J") + n, 0.1f * static_cast<float>(i % 3), 0);
            Link(*join, a);
            Link(*join, b);
            Link(a, next);
            Link(b, next);
            join = &next;
        }
        tBlock &end = Add(std::make_unique<tStopBlock>(0, 0, 4), "E", 0, 0);
        Link(*join, end);
    }
};

void Run(benchmark::State &state, float shortMean, float longMean) {
    tDiamondModel model(static_cast<int>(state.range(0)), shortMean, longMean);
    for (auto _ : state) {
        tPath path = ComputeCriticalPath(model.Doc, tPathTime::Normal);
        benchmark::DoNotOptimize(path.Elements.data());
    }
}

void BM_DiamondsOnABinaryGrid(benchmark::State &state) {
    Run(state, 3.0f, 5.0f);
}
void BM_DiamondsWithRoundingSums(benchmark::State &state) {
    Run(state, 0.1f, 1234567.0f);
}

BENCHMARK(BM_DiamondsOnABinaryGrid)->Arg(40)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiamondsWithRoundingSums)
    ->Arg(40)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
