#include "model/transactions.h"

#include <atomic>
#include <utility>

#include "model/errors.h"

namespace fv {

std::uint32_t NextSerial() {
    // Shared by every session in the process: the values only need to differ.
    static std::atomic<std::uint32_t> serial{0};
    return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

tTransactionQueue::tTransactionQueue() : QueueId(static_cast<std::int32_t>(NextSerial())) {}

void tTransactionQueue::Join(tTransaction *t, bool stamp, tReal clock) {
    // Checked first, so that a refused join leaves the queue and the transaction
    // as they were.
    if (Count() >= MaxListEntries)
        throw QueueOverflow("in tTransactionQueue.Join");
    if (Size == Slots.size())
        Grow();
    if (stamp)
        t->ArrivedAt = clock;
    t->TimeLeft = tReal::Exact(-1.0);
    // Behind every entry of equal or higher priority: the lower ones move back one place.
    std::size_t position = Size;
    while (position > 0 && Slot(position - 1)->Priority < t->Priority) {
        Slot(position) = Slot(position - 1);
        --position;
    }
    Slot(position) = t;
    ++Size;
    Changed = true;
}

void tTransactionQueue::Grow() {
    std::vector<tTransaction *> larger(Slots.empty() ? 8 : 2 * Slots.size());
    for (std::size_t i = 0; i < Size; ++i)
        larger[i] = Slot(i);
    Slots.swap(larger);
    First = 0;
}

tTransaction *tTransactionQueue::Leave() {
    if (Size == 0)
        return nullptr;
    tTransaction *t = Slot(0);
    First = (First + 1) & (Slots.size() - 1);
    --Size;
    t->LastQueue = QueueId;
    Changed = true;
    return t;
}

void tTransactionQueue::RemoveAt(int i) {
    if (i < 0 || i >= Count())
        throw ListIndexError("tTransactionQueue.RemoveAt: index out of range");
    const auto k = static_cast<std::size_t>(i);
    if (k < Size / 2) {
        // Nearer the head: the entries before it move back one place.
        for (std::size_t j = k; j > 0; --j)
            Slot(j) = Slot(j - 1);
        First = (First + 1) & (Slots.size() - 1);
    } else {
        for (std::size_t j = k; j + 1 < Size; ++j)
            Slot(j) = Slot(j + 1);
    }
    --Size;
}

void tTransactionQueue::Clear() {
    First = 0;
    Size = 0;
    Changed = false;
}

void tTransactionQueue::Renew() {
    Clear();
    QueueId = static_cast<std::int32_t>(NextSerial());
}

void tTransactionStack::Push(tTransaction *t) {
    if (Count() >= MaxListEntries)
        throw StackOverflow("in tTransactionStack.Push");
    // The free places at the bottom are given back once they are as many as the entries.
    if (First > 0 && First >= Entries.size() - First) {
        Entries.erase(Entries.begin(), Entries.begin() + static_cast<std::ptrdiff_t>(First));
        First = 0;
    }
    Entries.push_back(t);
}

tTransaction *tTransactionStack::Pop() {
    if (Empty())
        return nullptr;
    tTransaction *t = Entries.back();
    Entries.pop_back();
    if (Empty())
        Clear();
    return t;
}

void tTransactionStack::RemoveAt(int i) {
    if (i < 0 || i >= Count())
        throw ListIndexError("tTransactionStack.RemoveAt: index out of range");
    const std::size_t at = Entries.size() - 1 - static_cast<std::size_t>(i);
    if (at - First < Entries.size() - 1 - at) {
        for (std::size_t k = at; k > First; --k)
            Entries[k] = Entries[k - 1];
        ++First;
        if (Empty())
            Clear();
    } else {
        Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

} // namespace fv
