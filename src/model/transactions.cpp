#include "model/transactions.h"

#include <atomic>
#include <iterator>

#include "model/errors.h"

namespace fv {

std::uint32_t NextSerial() {
    // Shared by every session in the process: the values only need to differ.
    static std::atomic<std::uint32_t> serial{0};
    return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

tTransactionQueue::tTransactionQueue() : QueueId(static_cast<std::int32_t>(NextSerial())) {}

void tTransactionQueue::Join(tTransaction *t, bool stamp, long double clock) {
    // Checked first, so that a refused join leaves the queue and the transaction
    // as they were.
    if (Count() >= MaxListEntries)
        throw QueueOverflow("in tTransactionQueue.Join");
    if (stamp)
        t->ArrivedAt = clock;
    t->TimeLeft = -1.0L;
    auto position = Entries.end();
    while (position != Entries.begin() && (*std::prev(position))->Priority < t->Priority)
        --position;
    Entries.insert(position, t);
    Changed = true;
}

tTransaction *tTransactionQueue::Leave() {
    if (Entries.empty())
        return nullptr;
    tTransaction *t = Entries.front();
    Entries.pop_front();
    t->LastQueue = QueueId;
    Changed = true;
    return t;
}

void tTransactionQueue::RemoveAt(int i) {
    if (i < 0 || i >= Count())
        throw ListIndexError("tTransactionQueue.RemoveAt: index out of range");
    Entries.erase(Entries.begin() + i);
}

void tTransactionQueue::Clear() {
    Entries.clear();
    Changed = false;
}

void tTransactionQueue::Renew() {
    Clear();
    QueueId = static_cast<std::int32_t>(NextSerial());
}

void tTransactionStack::Push(tTransaction *t) {
    if (Count() >= MaxListEntries)
        throw StackOverflow("in tTransactionStack.Push");
    Entries.push_back(t);
}

tTransaction *tTransactionStack::Pop() {
    if (Entries.empty())
        return nullptr;
    tTransaction *t = Entries.back();
    Entries.pop_back();
    return t;
}

void tTransactionStack::RemoveAt(int i) {
    if (i < 0 || i >= Count())
        throw ListIndexError("tTransactionStack.RemoveAt: index out of range");
    Entries.erase(Entries.end() - 1 - i);
}

} // namespace fv
