// The transaction record, the priority queue every waiting line uses and a process's job stack.
// Queues and stacks refer to transactions, they do not own them: a transaction is owned by the
// engine's per-run pool (engine/transaction_pool.h), which creates, copies and disposes of them
// and keeps the live and created counters. Each transaction is in at most one queue, stack or
// cargo at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/real.h"

namespace fv {

class tNode;
struct tTransaction;

// The program's serial counter: 0 at start, never reset; the first value handed out is 1.
// Transaction serials and queue identifiers both come from it; only their equality matters, so
// sessions running in several threads may share it: each thread takes a block of 1,024 values
// at a time from the shared count and hands them out one by one (one thread alone counts up by
// one), so that threads running side by side do not all write one word for every transaction.
std::uint32_t NextSerial();

// A queue, stack or list holds at most this many entries.
inline constexpr int MaxListEntries = 16368;

class tTransactionQueue {
public:
    tTransactionQueue(); // QueueId from NextSerial
    // A queue whose identifier is given (a transaction's cargo until the engine renews it).
    explicit tTransactionQueue(std::int32_t id) : QueueId(id) {}
    ~tTransactionQueue();
    tTransactionQueue(const tTransactionQueue &) = delete;
    tTransactionQueue &operator=(const tTransactionQueue &) = delete;

    std::int32_t QueueId = 0;
    bool Changed = false;

    int Count() const { return static_cast<int>(Size); }
    bool Empty() const { return Size == 0; }
    tTransaction *At(int i) const { return Slot(static_cast<std::uint32_t>(i)); }
    tTransaction *Head() const { return Size == 0 ? nullptr : Slots[First]; }

    // Stamps ArrivedAt with the clock when asked, sets TimeLeft to -1, inserts behind every
    // entry of equal or higher priority and sets Changed. Raises QueueOverflow
    // ("in tTransactionQueue.Join") when full, leaving the entries as they were.
    void Join(tTransaction *t, bool stamp, tReal clock);
    // The head, or nullptr when empty; sets its LastQueue to QueueId and sets Changed.
    tTransaction *Leave();
    // Removes entry i without touching LastQueue or Changed.
    void RemoveAt(int i);
    // Removes every entry (the transactions are not destroyed) and clears Changed.
    void Clear();
    // Clear, and a fresh identifier (a recycled transaction's new cargo queue).
    void Renew();

    // Head first.
    class tIterator {
    public:
        tIterator(const tTransactionQueue &q, int i) : Queue(&q), Index(i) {}
        tTransaction *operator*() const { return Queue->At(Index); }
        tIterator &operator++() {
            ++Index;
            return *this;
        }
        bool operator==(const tIterator &other) const { return Index == other.Index; }

    private:
        const tTransactionQueue *Queue;
        int Index;
    };
    tIterator begin() const { return {*this, 0}; }
    tIterator end() const { return {*this, Count()}; }

private:
    // A ring buffer: entry i at Slots[(First + i) & Mask], of a power-of-two size. Most queues
    // hold a few entries: those live in the queue itself, so a move touches no other memory; a
    // longer queue moves to an array of its own, kept until the queue is destroyed.
    static constexpr std::uint32_t InlineSlots = 4;
    tTransaction *&Slot(std::uint32_t i) { return Slots[(First + i) & Mask]; }
    tTransaction *Slot(std::uint32_t i) const { return Slots[(First + i) & Mask]; }
    void Grow();

    tTransaction **Slots = Inline;
    std::uint32_t Mask = InlineSlots - 1;
    std::uint32_t First = 0;
    std::uint32_t Size = 0;
    tTransaction *Inline[InlineSlots] = {};
};

// Entry 0 is the top.
class tTransactionStack {
public:
    tTransactionStack() = default;
    ~tTransactionStack();
    tTransactionStack(const tTransactionStack &) = delete;
    tTransactionStack &operator=(const tTransactionStack &) = delete;

    int Count() const { return static_cast<int>(End - First); }
    bool Empty() const { return End == First; }
    // Entry i counted from the top.
    tTransaction *At(int i) const { return Data[End - 1 - static_cast<std::uint32_t>(i)]; }
    tTransaction *Top() const { return Empty() ? nullptr : Data[End - 1]; }
    // Raises StackOverflow ("in tTransactionStack.Push") when full.
    void Push(tTransaction *t) {
        if (Count() >= MaxListEntries)
            Overflow();
        if (End == Capacity || (First > 0 && First >= End - First))
            MakeRoom();
        Data[End++] = t;
    }
    tTransaction *Pop() {
        if (Empty())
            return nullptr;
        tTransaction *t = Data[--End];
        if (Empty())
            Clear();
        return t;
    }
    // Moves the entries on the shorter side of i, so removing near either end is cheap.
    void RemoveAt(int i);
    void Clear() {
        First = 0;
        End = 0;
    }

private:
    // Data[First] is the bottom, Data[End - 1] the top; the places before First are free
    // (removals near the bottom leave them). A job stack of one or two entries lives in the stack
    // itself; a longer one moves to an array of its own, kept until the stack is destroyed.
    static constexpr std::uint32_t InlineEntries = 2;
    // Gives the free places at the bottom back once they are as many as the entries, and makes the
    // array larger when it is full.
    void MakeRoom();
    [[noreturn]] static void Overflow();

    tTransaction **Data = Inline;
    std::uint32_t Capacity = InlineEntries;
    std::uint32_t First = 0;
    std::uint32_t End = 0;
    tTransaction *Inline[InlineEntries] = {};
};

struct tTransaction {
    std::string Name;         // the creating block's name, at most 20 characters
    std::uint32_t Serial = 0; // copies keep the serial of what they copy
    std::int32_t LastQueue = -1;
    tNode *Creator = nullptr; // keeps the time-to-exit statistic
    std::int16_t Count = 1;   // not used by the engine
    tReal CreatedAt;
    tReal ArrivedAt;
    tReal TimeLeft;
    std::uint8_t Priority = 0; // higher is served first
    std::int16_t MinCargo = 0;
    std::int16_t MaxCargo = 0;
    std::int16_t Tag = 0;       // the creator's transaction value; not read
    tTransactionQueue Cargo{0}; // transactions carried; renewed for every new transaction
};

inline tTransaction *tTransactionQueue::Leave() {
    if (Size == 0)
        return nullptr;
    tTransaction *t = Slots[First];
    First = (First + 1) & Mask;
    --Size;
    t->LastQueue = QueueId;
    Changed = true;
    return t;
}

} // namespace fv
