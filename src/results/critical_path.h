// The critical path: the longest route through the model, measured by process
// times (mean plus f times variance, f = -1, 0 or +1 for Fast, Normal and
// Slow), from any start point to any end point, over RunNodes and the records'
// NextNodes as the last network build left them.
//
// The result is the one the exhaustive depth-first search over simple paths
// gives: routes are met in NextNodes order, a route replaces the best only when
// strictly longer (so ties go to the route met first, and a best of length 0 or
// less leaves the path empty), lengths are folded from the start point on in
// 6-byte reals. That search costs time exponential in the branches; on acyclic
// models the same answer is found without it:
// - when every partial sum is exactly a 6-byte real (the weights share a binary
// grid that no
//   route's total outgrows), by the longest path from each node, the first
//   longest child kept;
// - otherwise by a forward pass in topological order for the longest length, a backward pass for
//   the least prefix from which each block can still reach it, and a walk that takes the first
//   child that can (linear in the size of the graph).
// Models with loops get the search itself. A path refers to the document's
// blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "model/document.h"
#include "model/real.h"

namespace fv {

// The dialog's "Process Time": f = the value.
enum class tPathTime { Fast = -1, Normal = 0, Slow = 1 };

// "fast", "normal", "slow".
const char *PathTimeName(tPathTime time);

struct tPath {
    std::vector<const tBlock *> Elements; // start point first
    bool LoopMet = false;
    bool Reached = false;
};

// The sum over the path's blocks of element kind Process (splits and the other
// kinds count 0) of Mean + f x Variance, accumulated in 6-byte reals from the
// first block on.
tReal PathLength(const tPath &path, tPathTime time);

// The longest route from start to stop; empty when stop is not reached or no
// route is longer than 0.
tPath LongestPath(const tBlock &start, const tBlock &stop, tPathTime time);
// The exhaustive search itself, whatever the model (tests and comparisons).
tPath LongestPathBySearch(const tBlock &start, const tBlock &stop, tPathTime time);

// Over every start point and every end point of RunNodes, in that order; the
// first longest.
tPath ComputeCriticalPath(const tScreen &doc, tPathTime time);

// The centres of the path's blocks in world coordinates (a member of a compound
// node at the compound node's centre), for the polyline drawn over the graph.
struct tPathPoint {
    int X = 0, Y = 0;
    bool operator==(const tPathPoint &) const = default;
};
std::vector<tPathPoint> CriticalPathPoints(const tPath &path);

// A hash of everything the path depends on (RunNodes, every record's kind,
// element kind, mean, variance and NextNodes); for a caller without a revision
// counter of its own.
std::uint64_t NetworkFingerprint(const tScreen &doc);

// The graph window computes the path on every paint while it is shown; this
// keeps the last one and computes again only when the document, the network
// revision or the time choice differs, or after Invalidate. The caller changes
// the revision whenever the network or a process's mean or variance changes
// (after every network build and every edit of a block).
class tCriticalPathCache {
public:
    const tPath &Get(const tScreen &doc, tPathTime time, std::uint64_t networkRevision);
    void Invalidate() { Valid = false; }
    // How many times the path was computed (tests).
    int Computations() const { return ComputationCount; }

private:
    bool Valid = false;
    const tScreen *Doc = nullptr;
    tPathTime Time = tPathTime::Normal;
    std::uint64_t Revision = 0;
    tPath Path;
    int ComputationCount = 0;
};

} // namespace fv
