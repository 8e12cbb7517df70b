/*
 * Checks the serial counter, the priority queue of transactions and the transaction stack; queue
 * and stack hold plain pointers to transactions owned elsewhere. Small tests fix the exact effects
 * of single operations: the order of entries, the marks left on a joining or leaving transaction,
 * the queue's Changed flag, and the outcome of calls on empty or full lists or with an index out
 * of range. Two longer tests then run random operations next to an ordinary vector and compare
 * both after every step, which covers changes of storage that a few fixed calls would not reach.
 */
#include "model/transactions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "model/errors.h"

namespace fv {
namespace {

// Transactions owned by the test; the queues only refer to them.
class TransactionsFixture : public ::testing::Test {
protected:
    // Each transaction has its own heap allocation, so the returned pointer stays valid while
    // Owned grows and for as long as the fixture lives.
    tTransaction *Make(std::uint8_t priority, std::uint32_t serial = 0) {
        Owned.push_back(std::make_unique<tTransaction>());
        Owned.back()->Priority = priority;
        Owned.back()->Serial = serial;
        return Owned.back().get();
    }
    std::vector<std::unique_ptr<tTransaction>> Owned;
};

using TransactionQueue = TransactionsFixture;
using TransactionStack = TransactionsFixture;

// Queues draw from the same counter as NextSerial, one value at creation and one at Renew. With
// first = 10 the steps give 11, then 12 for the queue, 13, and 14 for the renewed queue.
TEST(SerialCounter, CountsUpByOneAndQueuesTakeTheirIdentifiersFromIt) {
    std::uint32_t first = NextSerial();
    EXPECT_EQ(NextSerial(), first + 1);
    tTransactionQueue q;
    EXPECT_EQ(static_cast<std::uint32_t>(q.QueueId), first + 2);
    EXPECT_EQ(NextSerial(), first + 3);
    q.Renew();
    EXPECT_EQ(static_cast<std::uint32_t>(q.QueueId), first + 4);
}

// Sessions on threads side by side (experiment workers) take serials at once: none is handed
// out twice, and each thread's own values still count up.
TEST(SerialCounter, ThreadsSideBySideNeverShareAValue) {
    constexpr int threads = 8;
    constexpr int each = 5000; // several blocks of every thread
    // The outer vector has its full size before the threads start, and each thread appends only to
    // its own inner vector, so no lock is needed.
    std::vector<std::vector<std::uint32_t>> taken(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&taken, t] {
            for (int i = 0; i < each; ++i)
                taken[static_cast<std::size_t>(t)].push_back(NextSerial());
        });
    for (std::thread &t : pool)
        t.join();
    std::set<std::uint32_t> all;
    for (const std::vector<std::uint32_t> &values : taken) {
        // is_sorted lets equal neighbours pass; the set catches those, since a repeated value
        // would leave it with fewer than 8 * 5000 = 40000 entries.
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        all.insert(values.begin(), values.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * each));
}

TEST_F(TransactionQueue, HigherPriorityFirstAndEqualPrioritiesKeepArrivalOrder) {
    struct Case {
        std::vector<std::uint8_t> joins;
        std::vector<int> expected; // positions in joins, head first
    };
    // The first case by hand, as positions in joins: 0, then 1 0, then 1 0 2, then 1 3 0 2, and
    // finally 4 goes behind its equal 1 to give 1 4 3 0 2. In the second case a signed byte would
    // turn 200 into -56 and put it behind 100.
    const Case cases[] = {
        {{1, 3, 1, 2, 3}, {1, 4, 3, 0, 2}},
        {{100, 200}, {1, 0}}, // compared as unsigned bytes
        {{255, 0, 128, 0, 255}, {0, 4, 2, 1, 3}},
        {{5, 5, 5}, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        tTransactionQueue q;
        std::vector<tTransaction *> joined;
        for (std::uint8_t p : c.joins) {
            joined.push_back(Make(p));
            q.Join(joined.back(), false, 0.0L);
        }
        ASSERT_EQ(q.Count(), static_cast<int>(c.expected.size()));
        for (int i = 0; i < q.Count(); ++i)
            EXPECT_EQ(q.At(i), joined[static_cast<std::size_t>(c.expected[i])])
                << "entry " << i << " of case starting with priority " << int(c.joins[0]);
        for (int expectedIndex : c.expected)
            EXPECT_EQ(q.Leave(), joined[static_cast<std::size_t>(expectedIndex)]);
    }
}

// TimeLeft becomes -1 either way, while the arrival time is overwritten only with the flag set. A
// transaction that joins with the flag off keeps its earlier arrival.
TEST_F(TransactionQueue, JoinStampsOnlyWhenAskedAndAlwaysMarksTimeLeft) {
    tTransactionQueue q;
    tTransaction *stamped = Make(1);
    tTransaction *kept = Make(1);
    stamped->ArrivedAt = 2.0L;
    stamped->TimeLeft = 7.0L;
    kept->ArrivedAt = 2.0L;
    kept->TimeLeft = 7.0L;
    q.Join(stamped, true, 12.5L);
    q.Join(kept, false, 12.5L);
    EXPECT_EQ(static_cast<long double>(stamped->ArrivedAt), 12.5L);
    EXPECT_EQ(static_cast<long double>(kept->ArrivedAt), 2.0L);
    EXPECT_EQ(static_cast<long double>(stamped->TimeLeft), -1.0L);
    EXPECT_EQ(static_cast<long double>(kept->TimeLeft), -1.0L);
    EXPECT_TRUE(q.Changed);
}

// A leaving transaction carries the queue's QueueId in LastQueue, which is -1 until then. An empty
// queue gives null and does not count as a change.
TEST_F(TransactionQueue, LeaveSetsLastQueueAndChangedButNotWhenEmpty) {
    tTransactionQueue q;
    EXPECT_EQ(q.Leave(), nullptr);
    EXPECT_FALSE(q.Changed);

    tTransaction *t = Make(3);
    q.Join(t, false, 0.0L);
    q.Changed = false;
    EXPECT_EQ(q.Head(), t);
    EXPECT_EQ(t->LastQueue, -1);
    EXPECT_EQ(q.Leave(), t);
    EXPECT_EQ(t->LastQueue, q.QueueId);
    EXPECT_TRUE(q.Changed);
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.Head(), nullptr);
}

// Unlike Leave, RemoveAt takes an entry out without a trace in the transaction or in Changed. With
// one of the two entries gone, index 1 is already past the end.
TEST_F(TransactionQueue, RemoveAtLeavesLastQueueAndChangedAlone) {
    tTransactionQueue q;
    tTransaction *a = Make(1);
    tTransaction *b = Make(1);
    q.Join(a, false, 0.0L);
    q.Join(b, false, 0.0L);
    q.Changed = false;
    q.RemoveAt(1);
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(q.Head(), a);
    EXPECT_EQ(b->LastQueue, -1);
    EXPECT_FALSE(q.Changed);
    EXPECT_THROW(q.RemoveAt(1), ListIndexError);
    EXPECT_THROW(q.RemoveAt(-1), ListIndexError);
}

// Join has set Changed, so both calls must reset it. Clear keeps QueueId, while Renew takes a new
// and higher one. The arrival time of 4 survives both.
TEST_F(TransactionQueue, ClearAndRenewEmptyWithoutTouchingTheTransactions) {
    tTransactionQueue q;
    tTransaction *t = Make(1);
    q.Join(t, true, 4.0L);
    std::int32_t id = q.QueueId;
    q.Clear();
    EXPECT_TRUE(q.Empty());
    EXPECT_FALSE(q.Changed);
    EXPECT_EQ(q.QueueId, id);
    q.Join(t, false, 0.0L);
    q.Renew();
    EXPECT_TRUE(q.Empty());
    EXPECT_FALSE(q.Changed);
    EXPECT_GT(q.QueueId, id);
    EXPECT_EQ(static_cast<long double>(t->ArrivedAt), 4.0L);
}

TEST_F(TransactionQueue, JoinBeyondCapacityRaisesAndLeavesTheQueueAsItWas) {
    tTransactionQueue q;
    for (int i = 0; i < MaxListEntries; ++i)
        q.Join(Make(static_cast<std::uint8_t>(i % 7)), false, 0.0L);
    ASSERT_EQ(q.Count(), 16368);
    tTransaction *head = q.Head();
    q.Changed = false;
    // Priority 255 would put this transaction at the head, and joining would replace its TimeLeft
    // of 3. The checks below therefore show that a full queue is noticed before anything changes.
    tTransaction *extra = Make(255);
    extra->TimeLeft = 3.0L;
    try {
        q.Join(extra, true, 9.0L);
        FAIL() << "no QueueOverflow";
    } catch (const QueueOverflow &e) {
        EXPECT_STREQ(e.what(), "in tTransactionQueue.Join");
    }
    EXPECT_EQ(q.Count(), 16368);
    EXPECT_EQ(q.Head(), head);
    EXPECT_FALSE(q.Changed);
    EXPECT_EQ(static_cast<long double>(extra->TimeLeft), 3.0L);
    // Room again after one leaves.
    q.Leave();
    q.Join(extra, false, 0.0L);
    EXPECT_EQ(q.Head(), extra);
}

TEST_F(TransactionStack, EntryZeroIsTheTopAndPopTakesIt) {
    tTransactionStack s;
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
    tTransaction *a = Make(1);
    tTransaction *b = Make(1);
    tTransaction *c = Make(1);
    s.Push(a);
    s.Push(b);
    s.Push(c);
    EXPECT_EQ(s.Top(), c);
    EXPECT_EQ(s.At(0), c);
    EXPECT_EQ(s.At(2), a);
    s.RemoveAt(1); // b, counted from the top
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.Pop(), c);
    EXPECT_EQ(s.Pop(), a);
    EXPECT_TRUE(s.Empty());
    EXPECT_THROW(s.RemoveAt(0), ListIndexError);
}

TEST_F(TransactionStack, PushBeyondCapacityRaisesAndLeavesTheStackAsItWas) {
    tTransactionStack s;
    // The same transaction goes in until the stack is full, since Push does not look for
    // duplicates.
    tTransaction *t = Make(1);
    for (int i = 0; i < MaxListEntries; ++i)
        s.Push(t);
    tTransaction *extra = Make(2);
    try {
        s.Push(extra);
        FAIL() << "no StackOverflow";
    } catch (const StackOverflow &e) {
        EXPECT_STREQ(e.what(), "in tTransactionStack.Push");
    }
    EXPECT_EQ(s.Count(), 16368);
    EXPECT_EQ(s.Top(), t);
}

// Random joins, leaves and removals against a plain list, across the growth from the few entries a
// queue holds in itself to a longer array, and around the ring: the same entries in the same
// order after every step.
TEST_F(TransactionQueue, StaysInOrderThroughGrowthAndWrapAround) {
    // The C++ standard fixes the output of mt19937 for a given seed, so a failing step comes back
    // on every run.
    std::mt19937 dice(20);
    for (int limit : {3, 4, 5, 9, 40}) {
        tTransactionQueue q;
        std::vector<tTransaction *> plain;
        for (int step = 0; step < 3000; ++step) {
            // Half of the draws are joins, a quarter leaves and a quarter removals. A join drawn
            // at the limit becomes a removal instead, so the queue keeps moving around its limit.
            const auto action = static_cast<unsigned>(dice() % 4);
            if (action < 2 && static_cast<int>(plain.size()) < limit) {
                tTransaction *t = Make(static_cast<std::uint8_t>(dice() % 3));
                q.Join(t, false, 0.0L);
                // The model walks back from the end past lower priorities only: joining 1 to 2 1 0
                // passes the 0, stops behind the 1 and gives 2 1 1 0.
                auto at = plain.end();
                while (at != plain.begin() && (*(at - 1))->Priority < t->Priority)
                    --at;
                plain.insert(at, t);
            } else if (action == 2 && !plain.empty()) {
                EXPECT_EQ(q.Leave(), plain.front());
                plain.erase(plain.begin());
            } else if (!plain.empty()) {
                const int i = static_cast<int>(dice() % plain.size());
                q.RemoveAt(i);
                plain.erase(plain.begin() + i);
            }
            ASSERT_EQ(q.Count(), static_cast<int>(plain.size())) << "step " << step;
            for (int i = 0; i < q.Count(); ++i)
                ASSERT_EQ(q.At(i), plain[static_cast<std::size_t>(i)]) << "step " << step;
            ASSERT_EQ(q.Head(), plain.empty() ? nullptr : plain.front());
        }
    }
}

// The same for a job stack: pushes, pops and removals near either end (which leave free places at
// the bottom) against a plain list.
TEST_F(TransactionStack, StaysInOrderThroughGrowthAndRemovals) {
    std::mt19937 dice(21);
    for (int limit : {1, 2, 3, 17, 300}) {
        tTransactionStack s;
        std::vector<tTransaction *> plain; // bottom first
        for (int step = 0; step < 3000; ++step) {
            const auto action = static_cast<unsigned>(dice() % 5);
            if (action < 2 && static_cast<int>(plain.size()) < limit) {
                tTransaction *t = Make(1);
                s.Push(t);
                plain.push_back(t);
            } else if (action == 2) {
                EXPECT_EQ(s.Pop(), plain.empty() ? nullptr : plain.back());
                if (!plain.empty())
                    plain.pop_back();
            } else if (!plain.empty()) {
                // From the top (entry 0) or near the bottom.
                const int n = static_cast<int>(plain.size());
                // Action 3 removes anywhere; the others take one of the two lowest entries, which
                // is 4 or 3 with n = 5. The % n keeps a single entry at index 0. Entries count
                // from the top but plain runs from the bottom, hence entry i is erased at end - 1
                // - i.
                const int i = action == 3 ? static_cast<int>(dice() % static_cast<unsigned>(n))
                                          : n - 1 - static_cast<int>(dice() % 2 % n);
                s.RemoveAt(i);
                plain.erase(plain.end() - 1 - i);
            }
            ASSERT_EQ(s.Count(), static_cast<int>(plain.size())) << "step " << step;
            for (int i = 0; i < s.Count(); ++i)
                ASSERT_EQ(s.At(i), plain[plain.size() - 1 - static_cast<std::size_t>(i)])
                    << "step " << step;
            ASSERT_EQ(s.Top(), plain.empty() ? nullptr : plain.back());
        }
    }
}

} // namespace
} // namespace fv
