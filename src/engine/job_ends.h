// The jobs of a Multiple-jobs process ordered by their ends, so a step visits only the jobs that
// are due. A job is due in a step whose clock reaches ArrivedAt + TimeLeft (in long double, as the
// step compares them); due jobs leave oldest first, as the walk over the whole job stack takes
// them. Kept for a process that is not a carrier (a carrier loads every job in every step, so it
// walks them all anyway): its jobs' times do not change while they are in progress.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "model/node.h"

namespace fv {

class tJobEnds {
public:
    // The jobs of the node's work stack as they are now.
    void Rebuild(const tNode &node);
    // The job t went onto the top of the work stack.
    void Pushed(tTransaction &t);
    // The earliest end of a job, or +infinity; a job whose end is NaN never ends.
    long double Earliest() const;
    bool AnyUnending() const { return Unending != 0; }
    // The jobs due at clock, oldest first, each with its index from the top of the work stack at
    // the time it leaves (the jobs before it in the list having left). They are no longer kept.
    struct tDue {
        tTransaction *Job;
        int FromTop;
    };
    const std::vector<tDue> &TakeDue(long double clock, int stackCount);

private:
    struct tEnd {
        long double At;
        std::uint64_t Order; // push order: older jobs lower
        tTransaction *Job;
    };
    static bool Later(const tEnd &a, const tEnd &b) {
        return a.At > b.At || (a.At == b.At && a.Order > b.Order);
    }
    std::vector<tEnd> Heap;          // a min-heap by Later
    std::deque<std::uint64_t> Order; // of the work stack's entries, bottom first
    std::uint64_t NextOrder = 0;
    int Unending = 0;
    std::vector<tEnd> DueEnds;
    std::vector<tDue> Due;
};

} // namespace fv
