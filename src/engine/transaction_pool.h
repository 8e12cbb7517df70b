// Memory of the transactions of one run. Transactions come from chunks and go back to a free
// list when disposed of, so a long run needs no more memory than its peak of live transactions;
// a fresh start hands every slot back at once, which also frees the transactions an old run left
// in its queues.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "model/transactions.h"

namespace fv {

class tTransactionPool {
public:
    tTransactionPool() = default;
    tTransactionPool(const tTransactionPool &) = delete;
    tTransactionPool &operator=(const tTransactionPool &) = delete;

    // A transaction with every field as constructed and an empty cargo; the caller gives it its
    // serial and renews the cargo's identifier.
    tTransaction *Allocate();
    void Free(tTransaction *t);
    // Every slot is free again; no transaction handed out before may be used afterwards.
    void ReleaseAll();
    std::size_t InUse() const { return Used; }
    std::size_t Capacity() const { return Chunks.size() * ChunkSize; }

private:
    static constexpr std::size_t ChunkSize = 256;
    std::vector<std::unique_ptr<tTransaction[]>> Chunks;
    std::vector<tTransaction *> FreeList;
    std::size_t Used = 0;
};

} // namespace fv
