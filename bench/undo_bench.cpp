// An edit of the session keeps the model's file image from before and after it, and Undo and
// Redo read one back: their cost grows with the model. A move keeps only the rectangles. Models
// of N process blocks in a chain; users expect an edit and its Undo to take well under the
// tenth of a second a person notices, up to models of thousands of elements.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support.h"
#include "session/session.h"

namespace {

using namespace fv;

struct tChain {
    bench::tQuietSink Sink;
    tRunEnvironment Env;
    tSession Session{Sink, Env};

    explicit tChain(int blocks) {
        Session.Edit("Build", [&](tScreen &doc) {
            tElement *last = nullptr;
            for (int i = 0; i < blocks; ++i) {
                auto b = std::make_unique<tProcessBlock>(160 * (i % 50), 100 * (i / 50), 32);
                b->Name = std::to_string(i);
                b->Name.insert(b->Name.begin(), 'P');
                b->Node().Name = b->Name;
                tElement *made = b.get();
                doc.Insert(0, std::move(b));
                if (last)
                    doc.Append(std::make_unique<tConnector>(last, made));
                last = made;
            }
        });
    }
};

void EditAndUndo(benchmark::State &state) {
    tChain chain(static_cast<int>(state.range(0)));
    float mean = 1.0f;
    for (auto _ : state) {
        mean += 1.0f;
        chain.Session.Edit(
            "Edit Node", [&](tScreen &doc) { doc.At(0)->AsBlock()->Node().Mean = mean; },
            tSession::tRebuild::None);
        chain.Session.Undo();
        chain.Session.Redo();
    }
    state.SetLabel(std::to_string(chain.Session.Doc().Count()) + " elements");
}
BENCHMARK(EditAndUndo)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void MoveAndUndo(benchmark::State &state) {
    tChain chain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        chain.Session.MoveElements({0}, 32, 0);
        chain.Session.Undo();
    }
}
BENCHMARK(MoveAndUndo)->Arg(10)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
