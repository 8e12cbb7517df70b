#include "engine/transaction_pool.h"

#include <memory>

namespace fv {

tTransaction *tTransactionPool::Allocate() {
    if (FreeList.empty()) {
        Chunks.push_back(std::make_unique<tTransaction[]>(ChunkSize));
        tTransaction *chunk = Chunks.back().get();
        FreeList.reserve(FreeList.size() + ChunkSize);
        // Reversed, so that a new chunk hands out its slots from the first.
        for (std::size_t i = ChunkSize; i > 0; --i)
            FreeList.push_back(chunk + (i - 1));
    }
    tTransaction *t = FreeList.back();
    FreeList.pop_back();
    // A recycled slot keeps whatever its last life left in it; rebuild it as new.
    std::destroy_at(t);
    std::construct_at(t);
    ++Used;
    return t;
}

void tTransactionPool::Free(tTransaction *t) {
    if (t == nullptr)
        return;
    t->Cargo.Clear();
    FreeList.push_back(t);
    if (Used > 0)
        --Used;
}

void tTransactionPool::ReleaseAll() {
    FreeList.clear();
    FreeList.reserve(Chunks.size() * ChunkSize);
    for (auto c = Chunks.rbegin(); c != Chunks.rend(); ++c) {
        tTransaction *chunk = c->get();
        for (std::size_t i = ChunkSize; i > 0; --i) {
            chunk[i - 1].Cargo.Clear();
            FreeList.push_back(chunk + (i - 1));
        }
    }
    Used = 0;
}

} // namespace fv
