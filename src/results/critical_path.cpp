#include "results/critical_path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace fv {

namespace {

long double Weight(const tBlock &block, tPathTime time) {
    if (block.Kind != kindProcess)
        return 0.0L;
    const tNode &n = block.Node();
    return static_cast<long double>(n.Mean) +
           static_cast<long double>(static_cast<int>(time)) * static_cast<long double>(n.Variance);
}

long double Fold(long double sum, long double weight) {
    return tReal(sum + weight);
}

// The part of the network the search can walk from a start point: the stop's
// own successors are never looked at.
struct tGraph {
    std::vector<const tBlock *> Blocks; // index 0 is the start
    std::vector<std::vector<int>> Next; // in NextNodes order, duplicates kept
    std::vector<long double> Weights;
    int Stop = -1;
};

tGraph BuildGraph(const tBlock &start, const tBlock &stop, tPathTime time) {
    tGraph g;
    std::unordered_map<const tBlock *, int> index;
    auto add = [&](const tBlock *b) {
        auto [it, inserted] = index.emplace(b, static_cast<int>(g.Blocks.size()));
        if (inserted) {
            g.Blocks.push_back(b);
            g.Next.emplace_back();
            g.Weights.push_back(Weight(*b, time));
            if (b == &stop)
                g.Stop = it->second;
        }
        return std::pair{it->second, inserted};
    };
    add(&start);
    std::vector<int> pending{0};
    while (!pending.empty()) {
        const int v = pending.back();
        pending.pop_back();
        if (v == g.Stop)
            continue;
        for (const tNode *n : g.Blocks[static_cast<std::size_t>(v)]->Node().NextNodes) {
            if (!n || !n->Element)
                continue;
            auto [c, inserted] = add(n->Element);
            g.Next[static_cast<std::size_t>(v)].push_back(c);
            if (inserted)
                pending.push_back(c);
        }
    }
    return g;
}

// Children before parents; false when the graph has a loop.
bool PostOrder(const tGraph &g, std::vector<int> &order) {
    enum : char { White, Grey, Black };
    std::vector<char> colour(g.Blocks.size(), White);
    std::vector<std::pair<int, std::size_t>> stack{{0, 0}};
    colour[0] = Grey;
    while (!stack.empty()) {
        auto &[v, pos] = stack.back();
        const std::vector<int> &next = g.Next[static_cast<std::size_t>(v)];
        if (pos < next.size()) {
            const int c = next[pos++];
            if (colour[static_cast<std::size_t>(c)] == Grey)
                return false;
            if (colour[static_cast<std::size_t>(c)] == White) {
                colour[static_cast<std::size_t>(c)] = Grey;
                stack.emplace_back(c, 0);
            }
        } else {
            colour[static_cast<std::size_t>(v)] = Black;
            order.push_back(v);
            stack.pop_back();
        }
    }
    return true;
}

// The lowest set bit's exponent of a finite non-zero value.
int LowestBit(long double x) {
    int e = 0;
    const long double m = std::frexp(std::fabs(x), &e);
    const auto bits = static_cast<std::uint64_t>(std::ldexp(m, 64));
    return e - 64 + std::countr_zero(bits);
}

// Whether every sum of weights along a route is exactly a 6-byte real (and
// exact in long double): all weights are multiples of 2^q and no route's sum of
// magnitudes reaches 2^(37+q), leaving a margin for the rounding of that bound
// itself.
bool SumsAreExact(const tGraph &g, const std::vector<int> &postOrder) {
    int q = 0;
    bool any = false;
    for (long double w : g.Weights) {
        if (!std::isfinite(w))
            return false;
        if (w == 0.0L)
            continue;
        const int low = LowestBit(w);
        q = any ? std::min(q, low) : low;
        any = true;
    }
    if (!any)
        return true;
    if (q < -100)
        return false;
    std::vector<long double> reach(g.Blocks.size(), 0.0L);
    reach[0] = std::fabs(g.Weights[0]);
    long double bound = reach[0];
    for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
        const auto v = static_cast<std::size_t>(*it);
        for (int c : g.Next[v]) {
            const auto cc = static_cast<std::size_t>(c);
            const long double r = reach[v] + std::fabs(g.Weights[cc]);
            if (r > reach[cc])
                reach[cc] = r;
            if (r > bound)
                bound = r;
        }
    }
    return bound < std::ldexp(1.0L, 37 + q);
}

tPath MakePath(const tGraph &g, const std::vector<int> &route) {
    tPath path;
    for (int v : route)
        path.Elements.push_back(g.Blocks[static_cast<std::size_t>(v)]);
    path.Reached = !path.Elements.empty();
    return path;
}

// The longest route from every node, the first longest child kept: exact when
// the sums are.
tPath LongestFromEachNode(const tGraph &g, const std::vector<int> &postOrder) {
    const std::size_t n = g.Blocks.size();
    std::vector<long double> length(n, 0.0L);
    std::vector<int> choice(n, -1);
    std::vector<char> reaches(n, 0);
    for (int v : postOrder) {
        const auto vv = static_cast<std::size_t>(v);
        if (v == g.Stop) {
            reaches[vv] = 1;
            length[vv] = g.Weights[vv];
            continue;
        }
        long double best = 0.0L;
        for (int c : g.Next[vv]) {
            const auto cc = static_cast<std::size_t>(c);
            if (reaches[cc] && (choice[vv] < 0 || length[cc] > best)) {
                best = length[cc];
                choice[vv] = c;
            }
        }
        if (choice[vv] >= 0) {
            reaches[vv] = 1;
            length[vv] = g.Weights[vv] + best;
        }
    }
    if (!reaches[0] || !(length[0] > 0.0L))
        return {};
    std::vector<int> route{0};
    for (int v = 0; v != g.Stop; v = choice[static_cast<std::size_t>(v)])
        route.push_back(choice[static_cast<std::size_t>(v)]);
    return MakePath(g, route);
}

// The next and the previous 6-byte real of a non-zero one of at least 2^-127 in magnitude, which
// step through the 40-bit significand (its 13 low bits in a double are clear); false otherwise.
bool Neighbour(long double x, bool up, long double &next) {
    const double d = static_cast<double>(x);
    if (!(std::fabs(d) >= 0x1p-127) || !std::isfinite(d) || static_cast<long double>(d) != x)
        return false;
    auto bits = std::bit_cast<std::uint64_t>(d);
    if ((bits & 0x1FFFu) != 0)
        return false;
    // Away from zero is up for a positive value.
    const bool away = up == (d > 0);
    if (!away && (bits & ((std::uint64_t{1} << 52) - 1)) == 0 &&
        ((bits >> 52) & 0x7FFu) <= 1023u - 127u)
        return false; // the smallest magnitude: the next one towards zero is 0
    bits = away ? bits + (std::uint64_t{1} << 13) : bits - (std::uint64_t{1} << 13);
    const double n = std::bit_cast<double>(bits);
    if (!std::isfinite(n))
        return false;
    next = n;
    return true;
}

// The order of doubles as unsigned numbers, and back.
std::uint64_t OrderKey(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}
double FromOrderKey(std::uint64_t key) {
    return std::bit_cast<double>((key >> 63) ? key & ~(std::uint64_t{1} << 63) : ~key);
}

// The smallest 6-byte real q with Fold(q, w) >= m (folding is monotone in q); -infinity when
// every q gives that, +infinity when none does.
long double Threshold(long double m, long double w) {
    constexpr long double none = std::numeric_limits<long double>::infinity();
    auto holds = [&](long double q) { return Fold(q, w) >= m; };
    if (!std::isfinite(m))
        return m > 0 ? none : -none;
    // Nearly always the rounded difference, which one step down must fail.
    const long double guess = tReal(m - w);
    long double below = 0.0L;
    if (holds(guess) && Neighbour(guess, false, below) && !holds(below))
        return guess;
    // Otherwise a search over the doubles in their order, then up to the next 6-byte real.
    const double largest = std::numeric_limits<double>::max();
    if (holds(-largest))
        return -none;
    if (!holds(largest))
        return none;
    std::uint64_t lo = OrderKey(-largest); // fails
    std::uint64_t hi = OrderKey(largest);  // holds
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (holds(FromOrderKey(mid)))
            hi = mid;
        else
            lo = mid;
    }
    // The smallest double that holds; a 6-byte real at or above it holds too, and the rounding up
    // of it is the smallest such one. Rounding to nearest may land below, so step up until it
    // holds.
    long double q = tReal(static_cast<long double>(FromOrderKey(hi)));
    for (int i = 0; i < 4 && !holds(q); ++i)
        if (!Neighbour(q, true, q))
            break;
    return holds(q) ? q : none;
}

// The route the depth-first search below returns, for acyclic graphs, in time linear in the
// graph. The search returns the first route in its order (children in NextNodes order, so
// lexicographic by child positions) whose folded length is the largest, if that exceeds 0. A
// forward pass in topological order finds that largest length L: folding is monotone, so the
// longest prefix into a block gives its longest continuations. A backward pass gives each block
// the smallest prefix (its own time included) from which some continuation still reaches L; a
// walk from the start then takes at every block the first child through which that stays
// possible, which is the search's route, ties included.
tPath ForwardPass(const tGraph &g, const std::vector<int> &postOrder) {
    const std::size_t n = g.Blocks.size();
    constexpr long double unreachable = -std::numeric_limits<long double>::infinity();
    std::vector<long double> longest(n, unreachable);
    longest[0] = Fold(0.0L, g.Weights[0]);
    for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
        const auto v = static_cast<std::size_t>(*it);
        if (longest[v] == unreachable || *it == g.Stop)
            continue;
        for (int c : g.Next[v]) {
            const auto cc = static_cast<std::size_t>(c);
            longest[cc] = std::max(longest[cc], Fold(longest[v], g.Weights[cc]));
        }
    }
    const long double best = longest[static_cast<std::size_t>(g.Stop)];
    if (!(best > 0.0L))
        return {};
    std::vector<long double> needed(n, std::numeric_limits<long double>::infinity());
    for (int v : postOrder) {
        const auto vv = static_cast<std::size_t>(v);
        if (v == g.Stop) {
            needed[vv] = best;
            continue;
        }
        for (int c : g.Next[vv]) {
            const auto cc = static_cast<std::size_t>(c);
            if (std::isfinite(needed[cc]) || needed[cc] < 0)
                needed[vv] = std::min(needed[vv], Threshold(needed[cc], g.Weights[cc]));
        }
    }
    std::vector<int> route{0};
    long double length = longest[0];
    if (!(length >= needed[0]))
        return {};
    for (int v = 0; v != g.Stop;) {
        int chosen = -1;
        for (int c : g.Next[static_cast<std::size_t>(v)]) {
            const long double next = Fold(length, g.Weights[static_cast<std::size_t>(c)]);
            if (next >= needed[static_cast<std::size_t>(c)]) {
                chosen = c;
                length = next;
                break;
            }
        }
        if (chosen < 0)
            return {}; // cannot happen: the start's prefix reaches the longest length
        route.push_back(chosen);
        v = chosen;
    }
    return MakePath(g, route);
}

// The depth-first search over simple paths. With prune set (acyclic graphs
// only) a prefix that reaches a node no longer than an earlier prefix did is
// not followed: for every continuation the earlier prefix gives a route at
// least as long that is met first.
tPath Search(const tGraph &g, bool prune) {
    if (g.Stop < 0)
        return {};
    const std::size_t n = g.Blocks.size();
    std::vector<char> onPath(n, 0);
    std::vector<char> seen(n, 0);
    std::vector<long double> longestPrefix(n, 0.0L);
    struct tFrame {
        int Node;
        std::size_t Child;
        long double Length;
    };
    std::vector<tFrame> stack;
    std::vector<int> best;
    long double bestLength = 0.0L; // the empty best

    auto arrive = [&](int v, long double length) {
        const auto vv = static_cast<std::size_t>(v);
        if (v == g.Stop) {
            if (length > bestLength) {
                bestLength = length;
                best.clear();
                for (const tFrame &f : stack)
                    best.push_back(f.Node);
                best.push_back(v);
            }
            return;
        }
        if (prune) {
            if (std::isnan(length) || (seen[vv] && !(length > longestPrefix[vv])))
                return;
            seen[vv] = 1;
            longestPrefix[vv] = length;
        }
        onPath[vv] = 1;
        stack.push_back({v, 0, length});
    };

    arrive(0, Fold(0.0L, g.Weights[0]));
    while (!stack.empty()) {
        tFrame &top = stack.back();
        const std::vector<int> &next = g.Next[static_cast<std::size_t>(top.Node)];
        if (top.Child < next.size()) {
            const int c = next[top.Child++];
            // A block already on the route ends the branch (a loop).
            if (onPath[static_cast<std::size_t>(c)])
                continue;
            arrive(c, Fold(top.Length, g.Weights[static_cast<std::size_t>(c)]));
        } else {
            onPath[static_cast<std::size_t>(top.Node)] = 0;
            stack.pop_back();
        }
    }
    return MakePath(g, best);
}

} // namespace

const char *PathTimeName(tPathTime time) {
    switch (time) {
    case tPathTime::Fast:
        return "fast";
    case tPathTime::Slow:
        return "slow";
    case tPathTime::Normal:
        break;
    }
    return "normal";
}

tReal PathLength(const tPath &path, tPathTime time) {
    long double sum = 0.0L;
    for (const tBlock *b : path.Elements)
        sum = Fold(sum, Weight(*b, time));
    return sum;
}

tPath LongestPath(const tBlock &start, const tBlock &stop, tPathTime time) {
    const tGraph g = BuildGraph(start, stop, time);
    if (g.Stop < 0)
        return {};
    std::vector<int> order;
    if (!PostOrder(g, order))
        return Search(g, false);
    if (SumsAreExact(g, order))
        return LongestFromEachNode(g, order);
    for (long double w : g.Weights)
        if (!std::isfinite(w))
            return Search(g, true);
    return ForwardPass(g, order);
}

tPath LongestPathBySearch(const tBlock &start, const tBlock &stop, tPathTime time) {
    return Search(BuildGraph(start, stop, time), false);
}

tPath ComputeCriticalPath(const tScreen &doc, tPathTime time) {
    tPath overall;
    tReal overallLength = 0.0L;
    for (const tBlock *s : doc.RunNodes) {
        if (!s || s->Node().Kind != tNodeKind::StartPoint)
            continue;
        for (const tBlock *t : doc.RunNodes) {
            if (!t || t->Node().Kind != tNodeKind::EndPoint)
                continue;
            tPath path = LongestPath(*s, *t, time);
            const tReal length = PathLength(path, time);
            if (length > overallLength) {
                overall = std::move(path);
                overallLength = length;
            }
        }
    }
    return overall;
}

std::vector<tPathPoint> CriticalPathPoints(const tPath &path) {
    std::vector<tPathPoint> points;
    for (const tBlock *b : path.Elements)
        points.push_back({b->CentreX(), b->CentreY()});
    return points;
}

std::uint64_t NetworkFingerprint(const tScreen &doc) {
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ULL;
        }
    };
    auto floatBits = [](float f) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    };
    mix(reinterpret_cast<std::uintptr_t>(&doc));
    mix(doc.RunNodes.size());
    for (const tBlock *b : doc.RunNodes) {
        mix(reinterpret_cast<std::uintptr_t>(b));
        if (!b)
            continue;
        const tNode &n = b->Node();
        mix(static_cast<std::uint64_t>(n.Kind) << 8 | b->Kind);
        mix(static_cast<std::uint64_t>(floatBits(n.Mean)) << 32 | floatBits(n.Variance));
        mix(n.NextNodes.size());
        for (const tNode *next : n.NextNodes)
            mix(reinterpret_cast<std::uintptr_t>(next ? next->Element : nullptr));
    }
    return h;
}

const tPath &tCriticalPathCache::Get(const tScreen &doc, tPathTime time,
                                     std::uint64_t networkRevision) {
    if (!Valid || Doc != &doc || Time != time || Revision != networkRevision) {
        Path = ComputeCriticalPath(doc, time);
        Valid = true;
        Doc = &doc;
        Time = time;
        Revision = networkRevision;
        ++ComputationCount;
    }
    return Path;
}

} // namespace fv
