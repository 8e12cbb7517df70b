// The copies waiting at a sync point counted by serial, so a step costs what arrived since the
// last one, not the length of the queue. Copies leave only in the sync point's own step, and a
// serial continues once its count reaches Gather; so after a step that examined the queue only
// the serials of later arrivals can be ready, and one whose copies are found from the tail of the
// queue costs the distance to its copy nearest the head. Kept for a sync point with Gather 2 or
// more (below that the queue empties at every examination).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/node.h"

namespace fv {

struct tRunContext;

class tSyncCounts {
public:
    // The copies of the node's input queue as they are now.
    void Rebuild(const tSyncPoint &node);
    // t joined the input queue.
    void Arrived(const tTransaction &t) { Pending.push_back(t.Serial); }
    // What the sync point's examination of its input queue does: every serial with Gather copies
    // or more continues, in the order of its copy nearest the head.
    void Examine(tSyncPoint &node, tRunContext &ctx);

private:
    void Count(std::uint32_t serial, int gather);
    std::unordered_map<std::uint32_t, int> Counts; // copies in the queue by serial
    std::vector<std::uint32_t> Pending;            // serials of arrivals not yet counted
    std::vector<std::uint32_t> Ready;              // serials with Gather copies or more
    std::vector<std::pair<int, std::uint32_t>> Order;
};

} // namespace fv
