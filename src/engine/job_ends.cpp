/*
 * Finds due jobs through a heap on end time and their stack positions through Order, which mirrors
 * the work stack. Rebuild and Pushed fill both and TakeDue removes from both, so pushes and
 * removals on the stack must be matched here.
 */
#include "engine/job_ends.h"

#include <algorithm>
#include <limits>

namespace fv {

namespace {

long double EndOf(const tTransaction &t) {
    return static_cast<long double>(t.ArrivedAt) + static_cast<long double>(t.TimeLeft);
}

} // namespace

void tJobEnds::Rebuild(const tNode &node) {
    Heap.clear();
    Order.clear();
    NextOrder = 0;
    Unending = 0;
    for (int i = node.WorkStack.Count() - 1; i >= 0; --i)
        Pushed(*node.WorkStack.At(i));
}

void tJobEnds::Pushed(tTransaction &t) {
    const std::uint64_t order = NextOrder++;
    Order.push_back(order);
    const long double end = EndOf(t);
    // NaN would break the heap's ordering, so such a job stays out of it but keeps its entry in
    // Order, which positions are counted from.
    if (end != end) {
        ++Unending;
        return;
    }
    Heap.push_back({end, order, &t});
    std::push_heap(Heap.begin(), Heap.end(), Later);
}

long double tJobEnds::Earliest() const {
    return Heap.empty() ? std::numeric_limits<long double>::infinity() : Heap.front().At;
}

const std::vector<tJobEnds::tDue> &tJobEnds::TakeDue(long double clock, int stackCount) {
    Due.clear();
    DueEnds.clear();
    while (!Heap.empty() && Heap.front().At <= clock) {
        std::pop_heap(Heap.begin(), Heap.end(), Later);
        DueEnds.push_back(Heap.back());
        Heap.pop_back();
    }
    if (DueEnds.empty())
        return Due;
    std::sort(DueEnds.begin(), DueEnds.end(),
              [](const tEnd &a, const tEnd &b) { return a.Order < b.Order; });
    int count = stackCount;
    for (const tEnd &e : DueEnds) {
        // Order ascends, so binary search works. With orders 0 to 3 and 1 and 3 due, FromTop is
        // 4-1-1 = 2, then 3-1-2 = 0.
        const auto at = std::lower_bound(Order.begin(), Order.end(), e.Order);
        const int fromBottom = static_cast<int>(at - Order.begin());
        Due.push_back({e.Job, count - 1 - fromBottom});
        Order.erase(at);
        --count;
    }
    return Due;
}

} // namespace fv
