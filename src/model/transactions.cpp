#include "model/transactions.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "model/errors.h"

namespace fv {

std::uint32_t NextSerial() {
    // The values only need to differ: each thread takes a block of them at a time.
    constexpr std::uint32_t block = 1024; // divides 2^32: a block never crosses the wrap
    static std::atomic<std::uint32_t> taken{0};
    thread_local std::uint32_t next = 0, left = 0;
    if (left == 0) {
        next = taken.fetch_add(block, std::memory_order_relaxed);
        left = block;
    }
    --left;
    return ++next;
}

tTransactionQueue::tTransactionQueue() : QueueId(static_cast<std::int32_t>(NextSerial())) {}

tTransactionQueue::~tTransactionQueue() {
    if (Slots != Inline)
        delete[] Slots;
}

void tTransactionQueue::Join(tTransaction *t, bool stamp, tReal clock) {
    // Checked first, so that a refused join leaves the queue and the transaction
    // as they were.
    if (Count() >= MaxListEntries)
        throw QueueOverflow("in tTransactionQueue.Join");
    if (Size == Mask + 1)
        Grow();
    if (stamp)
        t->ArrivedAt = clock;
    t->TimeLeft = tReal::Exact(-1.0);
    // Behind every entry of equal or higher priority: the lower ones move back one place.
    std::uint32_t position = Size;
    while (position > 0 && Slot(position - 1)->Priority < t->Priority) {
        Slot(position) = Slot(position - 1);
        --position;
    }
    Slot(position) = t;
    ++Size;
    Changed = true;
}

void tTransactionQueue::Grow() {
    const std::uint32_t size = 2 * (Mask + 1);
    auto *larger = new tTransaction *[size];
    for (std::uint32_t i = 0; i < Size; ++i)
        larger[i] = Slot(i);
    if (Slots != Inline)
        delete[] Slots;
    Slots = larger;
    Mask = size - 1;
    First = 0;
}

void tTransactionQueue::RemoveAt(int i) {
    if (i < 0 || i >= Count())
        throw ListIndexError("tTransactionQueue.RemoveAt: index out of range");
    const auto k = static_cast<std::uint32_t>(i);
    if (k < Size / 2) {
        // Nearer the head: the entries before it move back one place.
        for (std::uint32_t j = k; j > 0; --j)
            Slot(j) = Slot(j - 1);
        First = (First + 1) & Mask;
    } else {
        for (std::uint32_t j = k; j + 1 < Size; ++j)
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

tTransactionStack::~tTransactionStack() {
    if (Data != Inline)
        delete[] Data;
}

void tTransactionStack::Overflow() {
    throw StackOverflow("in tTransactionStack.Push");
}

void tTransactionStack::MakeRoom() {
    const std::uint32_t count = End - First;
    if (First > 0 && First >= count) {
        for (std::uint32_t k = 0; k < count; ++k)
            Data[k] = Data[First + k];
        First = 0;
        End = count;
    }
    if (End < Capacity)
        return;
    const std::uint32_t capacity = 2 * Capacity;
    auto *larger = new tTransaction *[capacity];
    for (std::uint32_t k = First; k < End; ++k)
        larger[k] = Data[k];
    if (Data != Inline)
        delete[] Data;
    Data = larger;
    Capacity = capacity;
}

void tTransactionStack::RemoveAt(int i) {
    if (i < 0 || i >= Count())
        throw ListIndexError("tTransactionStack.RemoveAt: index out of range");
    const std::uint32_t at = End - 1 - static_cast<std::uint32_t>(i);
    if (at - First < End - 1 - at) {
        std::copy_backward(Data + First, Data + at, Data + at + 1);
        ++First;
        if (Empty())
            Clear();
    } else {
        std::copy(Data + at + 1, Data + End, Data + at);
        --End;
    }
}

} // namespace fv
