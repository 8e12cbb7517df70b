/*
 * Checks the search for the longest route from a start to an end block, over networks that are
 * mostly wired by hand. A route's length adds the times of its process blocks, and the time choice
 * takes the mean, the mean less the variance or the mean plus the variance. ComputeCriticalPath
 * picks among the start and end pairs, LongestPath solves one pair, and LongestPathBySearch is the
 * reference it must match, down to the choice between equal lengths. That choice depends on the
 * order of RunNodes and NextNodes, so the order of the Add and Link calls is part of each case.
 * The cache and the fingerprint are checked last.
 */
#include "results/critical_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/model_builder.h"

namespace fv {
namespace {

// A network wired by hand: NextNodes in the order of the Link calls, RunNodes in the order the
// blocks were added.
class tNetwork {
public:
    tBlock &Start(const std::string &name) {
        return Add(std::make_unique<tStartBlock>(0, 0, 4), name, 0, 0);
    }
    tBlock &End(const std::string &name) {
        return Add(std::make_unique<tStopBlock>(0, 0, 4), name, 0, 0);
    }
    tBlock &Process(const std::string &name, float mean, float variance = 0.0f) {
        return Add(std::make_unique<tProcessBlock>(0, 0, 4), name, mean, variance);
    }
    tBlock &Sync(const std::string &name) {
        // The sync block gets a mean of 7 and a variance of 1 so that a length which wrongly
        // counted it would not be zero.
        return Add(std::make_unique<tSyncBlock>(0, 0, 4), name, 7, 1);
    }
    tBlock &Split(const std::string &name, float mean) {
        tBlock &b = Process(name, mean, 0);
        // The object is still a tProcessBlock and keeps its mean; only Kind sets it apart from a
        // process that counts towards the length.
        b.Kind = kindSplit;
        return b;
    }
    // Appends without looking for duplicates, so linking the same pair twice gives two parallel
    // links.
    void Link(tBlock &from, tBlock &to) { from.Node().NextNodes.push_back(&to.Node()); }
    // Links neighbours in the list from left to right. Chains may share blocks, and a later chain
    // adds its links behind the existing ones, which makes it the later route in the search.
    void Chain(std::initializer_list<tBlock *> blocks) {
        tBlock *previous = nullptr;
        for (tBlock *b : blocks) {
            if (previous)
                Link(*previous, *b);
            previous = b;
        }
    }

    tScreen Doc;

private:
    tBlock &Add(std::unique_ptr<tBlock> b, const std::string &name, float mean, float variance) {
        b->Name = name;
        b->Node().Name = name;
        b->Node().Mean = mean;
        b->Node().Variance = variance;
        // The reference is taken before the move, since b is null afterwards. The document owns
        // the block, and the reference stays good because the block itself does not move.
        tBlock &ref = *b;
        // Inserting at 0 puts the newest block first in the model, while RunNodes grows at its
        // end, so the two orders are opposite.
        Doc.Insert(0, std::move(b));
        Doc.RunNodes.push_back(&ref);
        return ref;
    }
};

std::vector<std::string> Names(const tPath &path) {
    std::vector<std::string> names;
    for (const tBlock *b : path.Elements)
        names.push_back(b->Name);
    return names;
}

using tNames = std::vector<std::string>;

std::string Numbered(char prefix, int i) {
    std::string name(1, prefix);
    name += std::to_string(i);
    return name;
}

TEST(CriticalPath, ParallelRoutesFollowTheTimeChoice) {
    tNetwork n;
    tBlock &s = n.Start("S");
    // A takes 5 normally, 5 - 4 = 1 fast and 5 + 4 = 9 slow. B has no variance and stays at 3, so
    // it wins only in the fast case.
    tBlock &a = n.Process("A", 5, 4);
    tBlock &b = n.Process("B", 3, 0);
    tBlock &e = n.End("E");
    n.Chain({&s, &a, &e});
    n.Chain({&s, &b, &e});
    struct {
        tPathTime Time;
        tNames Route;
        long double Length;
    } cases[] = {{tPathTime::Normal, {"S", "A", "E"}, 5},
                 {tPathTime::Fast, {"S", "B", "E"}, 3},
                 {tPathTime::Slow, {"S", "A", "E"}, 9}};
    for (const auto &c : cases) {
        tPath p = ComputeCriticalPath(n.Doc, c.Time);
        EXPECT_EQ(Names(p), c.Route) << PathTimeName(c.Time);
        EXPECT_EQ(PathLength(p, c.Time), c.Length);
        EXPECT_TRUE(p.Reached);
        EXPECT_FALSE(p.LoopMet);
    }
}

TEST(CriticalPath, NetworkBuildLinksGiveTheSameChoice) {
    test::tModelBuilder m;
    tStartBlock &s = m.AddStart(0, 100, "S");
    tProcessBlock &upper = m.AddProcess(200, 0, "Upper");
    upper.Process().Mean = 5;
    upper.Process().Variance = 4;
    tProcessBlock &lower = m.AddProcess(200, 200, "Lower");
    lower.Process().Mean = 3;
    lower.Process().Variance = 0;
    tStopBlock &e = m.AddEnd(400, 100, "E");
    // The lower process is connected first, though the upper one is longer at normal times, so the
    // result cannot come from the connection order alone.
    m.Connect(s, lower);
    m.Connect(s, upper);
    m.Connect(upper, e);
    m.Connect(lower, e);
    // The build has to succeed before a path is asked for, because here it is the build that
    // supplies the run order and the links.
    ASSERT_EQ(m.Control.NetworkBuild(), tNetworkBuild::Built);
    EXPECT_EQ(Names(ComputeCriticalPath(m.Doc, tPathTime::Normal)), (tNames{"S", "Upper", "E"}));
    EXPECT_EQ(Names(ComputeCriticalPath(m.Doc, tPathTime::Fast)), (tNames{"S", "Lower", "E"}));
}

TEST(CriticalPath, NoReachableEndPointGivesAnEmptyPath) {
    tNetwork n;
    tBlock &s = n.Start("S");
    tBlock &a = n.Process("A", 5);
    // This end block exists but nothing links to it, and A leads nowhere, so no pair of start and
    // end is joined.
    n.End("Alone");
    n.Chain({&s, &a});
    tPath p = ComputeCriticalPath(n.Doc, tPathTime::Normal);
    EXPECT_TRUE(p.Elements.empty());
    EXPECT_FALSE(p.Reached);
    EXPECT_TRUE(CriticalPathPoints(p).empty());
}

TEST(CriticalPath, OnlyProcessBlocksAddLengthAndARouteOfLengthZeroIsNotShown) {
    tNetwork n;
    tBlock &s = n.Start("S");
    tBlock &j = n.Sync("J");
    tBlock &sp = n.Split("Split", 9);
    tBlock &e = n.End("E");
    n.Chain({&s, &j, &sp, &e});
    // The route can be walked to its end, but its length is 0 and a route replaces the best one
    // only when it is strictly longer.
    tPath route = LongestPathBySearch(s, e, tPathTime::Normal);
    EXPECT_TRUE(route.Elements.empty()); // no route is longer than the empty best
    EXPECT_TRUE(ComputeCriticalPath(n.Doc, tPathTime::Normal).Elements.empty());
    tPath manual;
    // Building the path by hand gets past the search and tests the length alone. Counting the sync
    // and the split would give 7 + 1 + 9 = 17 at slow times.
    manual.Elements = {&s, &j, &sp, &e};
    EXPECT_EQ(PathLength(manual, tPathTime::Slow), 0.0L);
}

TEST(CriticalPath, EqualLengthsKeepTheRouteFoundFirst) {
    tNetwork n;
    tBlock &s = n.Start("S");
    tBlock &a = n.Process("A", 2);
    tBlock &b = n.Process("B", 1);
    tBlock &c = n.Process("C", 1);
    tBlock &d = n.Process("D", 2);
    tBlock &e = n.End("E");
    // A comes before B in the run order, but B is the first link out of S. The winner shows that,
    // within one pair, the order of the links decides.
    n.Chain({&s, &b, &c, &e}); // 2, met first
    n.Chain({&s, &a, &e});     // 2
    n.Chain({&s, &d, &e});     // 2
    EXPECT_EQ(Names(ComputeCriticalPath(n.Doc, tPathTime::Normal)), (tNames{"S", "B", "C", "E"}));
}

TEST(CriticalPath, TiesBetweenStartAndEndPairsGoToTheFirstPairInRunOrder) {
    tNetwork n;
    tBlock &s1 = n.Start("S1");
    tBlock &s2 = n.Start("S2");
    tBlock &p = n.Process("P", 4);
    tBlock &q = n.Process("Q", 4);
    tBlock &e1 = n.End("E1");
    tBlock &e2 = n.End("E2");
    n.Chain({&s1, &q, &e2});
    n.Chain({&s2, &p, &e1});
    // This link comes last, so S1 meets Q before P. The routes S1-P-E1, S1-Q-E2 and S2-P-E1 all
    // take 4, and S1-P-E1 wins because the pair S1, E1 is tried first.
    n.Link(s1, p);
    EXPECT_EQ(Names(ComputeCriticalPath(n.Doc, tPathTime::Normal)), (tNames{"S1", "P", "E1"}));
    n.Process("Longer", 5); // not on any route
    // With 4.5 against 4 the route to E2 is strictly longer, so it now beats the earlier pair.
    q.Node().Mean = 4.5f;
    EXPECT_EQ(Names(ComputeCriticalPath(n.Doc, tPathTime::Normal)), (tNames{"S1", "Q", "E2"}));
}

TEST(CriticalPath, LoopsEndTheirBranchAndStayOffOtherRoutes) {
    tNetwork n;
    tBlock &s = n.Start("S");
    tBlock &a = n.Process("A", 1);
    tBlock &b = n.Process("B", 2);
    tBlock &carrier = n.Process("Carrier", 50);
    tBlock &c = n.Process("C", 3);
    tBlock &e = n.End("E");
    // Meeting A again ends that branch, so the loop adds nothing to a length. The route through
    // the carrier counts 1 + 2 + 50 = 53 because of its direct link to E, against 1 + 2 + 3 = 6
    // through C.
    n.Chain({&s, &a, &b, &carrier, &a}); // a carrier route back to A
    n.Chain({&b, &c, &e});
    n.Link(carrier, e);
    tPath p = ComputeCriticalPath(n.Doc, tPathTime::Normal);
    EXPECT_EQ(Names(p), (tNames{"S", "A", "B", "Carrier", "E"}));
    EXPECT_EQ(Names(LongestPath(s, e, tPathTime::Normal)), Names(p));
    // The link to E was added last, so pop_back removes it and leaves the link back to A. The 50
    // of the carrier must not leak into the route through C.
    carrier.Node().NextNodes.pop_back(); // only the loop remains beyond the carrier
    EXPECT_EQ(Names(ComputeCriticalPath(n.Doc, tPathTime::Normal)),
              (tNames{"S", "A", "B", "C", "E"}));
}

TEST(CriticalPath, FoldingInSixByteRealsDecidesWhatCountsAsLonger) {
    // 2^40 + 1 is not a 6-byte real (40 significant bits): it rounds to 2^40, so the route
    // 2^40, 1, 1 folds to 2^40 while 2^40, 2 keeps its 2; the exact sums tie.
    tNetwork n;
    tBlock &s = n.Start("S");
    tBlock &big = n.Process("Big", 1099511627776.0f);
    tBlock &x = n.Process("X", 1);
    tBlock &y = n.Process("Y", 1);
    tBlock &z = n.Process("Z", 2);
    tBlock &e = n.End("E");
    // This chain is linked before the one through Z, so a tie would go to X and Y. Z can win only
    // if its folded length is strictly greater.
    n.Chain({&s, &big, &x, &y, &e});
    n.Chain({&big, &z, &e});
    const tNames expected{"S", "Big", "Z", "E"};
    EXPECT_EQ(Names(LongestPathBySearch(s, e, tPathTime::Normal)), expected);
    EXPECT_EQ(Names(LongestPath(s, e, tPathTime::Normal)), expected);
}

// Stages between joins J0 .. J40, each of two parallel processes A (mean 3, variance 2) and
// B (mean 5, variance 4), every join a process of mean 1.
struct tDiamonds {
    tNetwork Net;
    tBlock *Start = nullptr, *End = nullptr;
    // With two choices at each stage the number of routes doubles, so 40 stages give 2^40, about
    // 1.1 million million. A is linked before B and is therefore the route met first when both
    // take the same time.
    explicit tDiamonds(int stages) {
        Start = &Net.Start("S");
        tBlock *join = &Net.Process("J0", 1);
        Net.Link(*Start, *join);
        for (int i = 0; i < stages; ++i) {
            tBlock &a = Net.Process(Numbered('A', i), 3, 2);
            tBlock &b = Net.Process(Numbered('B', i), 5, 4);
            tBlock &next = Net.Process(Numbered('J', i + 1), 1);
            Net.Chain({join, &a, &next});
            Net.Chain({join, &b, &next});
            // The join that closes this stage opens the next one, so n stages have n + 1 joins.
            join = &next;
        }
        End = &Net.End("E");
        Net.Link(*join, *End);
    }
};

TEST(CriticalPath, FortyDiamondStagesAreSolvedWithoutEnumeratingTheirRoutes) {
    tDiamonds d(40);
    struct {
        tPathTime Time;
        char Branch;
        // The 41 joins add 1 each and the 40 branches add the rest: 41 + 200 = 241 normally, 41 +
        // 360 = 401 slow and 41 + 40 = 81 fast.
        long double Length;
    } cases[] = {{tPathTime::Normal, 'B', 41 + 40 * 5},
                 {tPathTime::Slow, 'B', 41 + 40 * 9},
                 {tPathTime::Fast, 'A', 41 + 40 * 1}}; // A 1 against B 1: the first wins
    for (const auto &c : cases) {
        tPath p = ComputeCriticalPath(d.Net.Doc, c.Time);
        // The start and the end, 41 joins and 40 branches make 83 elements. A wrong size must stop
        // the test here, as the loop below indexes without a check.
        ASSERT_EQ(p.Elements.size(), 2u + 41u + 40u);
        // The start is element 0 and J0 is element 1, so the branch of stage i is at 2 + 2 * i:
        // stage 0 at 2 and stage 39 at 80.
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(p.Elements[static_cast<std::size_t>(2 + 2 * i)]->Name, Numbered(c.Branch, i));
        EXPECT_EQ(PathLength(p, c.Time), c.Length);
    }
}

TEST(CriticalPath, MatchesTheExhaustiveSearchOnRandomAcyclicModels) {
    // Weights on a coarse binary grid (solved by longest path per node) and awkward ones that
    // round (solved by the pruned search), with ties, zero and negative lengths, splits and
    // repeated links.
    const std::vector<float> exact = {0, 1, 2, 3, 5, 0.5f, 0.25f, 8};
    const std::vector<float> awkward = {0.1f, 0.3f, 1e6f, 12345.678f, 3, 0, 7e-4f, 1e7f};
    // The seed is fixed, so a failing round can be met again by running the same build once more.
    std::mt19937 random(20240611u);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        // Even rounds draw from the exact values and odd rounds from the awkward ones, 200 rounds
        // of each.
        const std::vector<float> &values = round % 2 ? awkward : exact;
        auto pick = [&] { return values[random() % values.size()]; };
        tNetwork n;
        std::vector<tBlock *> blocks{&n.Start("S")};
        const int count = 6 + static_cast<int>(random() % 10);
        for (int i = 0; i < count; ++i) {
            if (random() % 7 == 0)
                blocks.push_back(&n.Split(Numbered('X', i), pick()));
            else
                blocks.push_back(&n.Process(Numbered('P', i), pick(), pick()));
        }
        blocks.push_back(&n.End("E"));
        // The loop stops before the end block, which gets no outgoing link. The others link only
        // to later blocks, so the network has no loops and the end can be reached from every
        // block.
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
            const int links = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < links; ++k) {
                // The target is one of the next four blocks, or fewer near the end. With 10
                // blocks, block 7 can link to 8 or 9, and block 8 only to 9. The minimum is never
                // 0, because i stops one short of the last block.
                const std::size_t to =
                    i + 1 + random() % std::min<std::size_t>(4, blocks.size() - i - 1);
                n.Link(*blocks[i], *blocks[to]);
            }
        }
        for (tPathTime time : {tPathTime::Fast, tPathTime::Normal, tPathTime::Slow}) {
            const tPath fast = LongestPath(*blocks.front(), *blocks.back(), time);
            const tPath search = LongestPathBySearch(*blocks.front(), *blocks.back(), time);
            // Block names are unique within a model, so equal name lists mean the same blocks in
            // the same order, which also covers the choice among ties.
            ASSERT_EQ(Names(fast), Names(search)) << "round " << round;
            ++compared;
        }
    }
    // 400 rounds at three times each; the count shows that no comparison was skipped.
    EXPECT_EQ(compared, 1200);
}

// Where a huge time swallows the small ones, routes that differ before it tie after it: the
// route met first must win, as the search has it, and shorter prefixes must not be dropped.
TEST(CriticalPath, RoutesThatTieOnlyByRoundingKeepTheSearchOrder) {
    // With 40 significant bits the step near 1e12 is 1, so adding 1e-3 or 2e-4 there changes
    // nothing, while 7 still counts. Before the huge value is added, the same small values do make
    // a difference.
    const std::vector<float> values = {1e12f, 3e12f, 1e-3f, 3e-3f, 0.5f, 7, 0, 2e-4f};
    std::mt19937 random(7u);
    for (int round = 0; round < 600; ++round) {
        auto pick = [&] { return values[random() % values.size()]; };
        tNetwork n;
        std::vector<tBlock *> blocks{&n.Start("S")};
        const int count = 5 + static_cast<int>(random() % 12);
        // About two blocks in three have no variance, so their length is the same at all three
        // times.
        for (int i = 0; i < count; ++i)
            blocks.push_back(&n.Process(Numbered('P', i), pick(), random() % 3 ? 0 : pick()));
        blocks.push_back(&n.End("E"));
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
            const int links = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < links; ++k)
                n.Link(*blocks[i],
                       *blocks[i + 1 + random() % std::min<std::size_t>(5, blocks.size() - i - 1)]);
        }
        for (tPathTime time : {tPathTime::Fast, tPathTime::Normal, tPathTime::Slow})
            ASSERT_EQ(Names(LongestPath(*blocks.front(), *blocks.back(), time)),
                      Names(LongestPathBySearch(*blocks.front(), *blocks.back(), time)))
                << "round " << round;
    }
}

TEST(CriticalPath, PointsAreTheCentresWithCompoundMembersAtTheirCompound) {
    tNetwork n;
    tBlock &s = n.Start("S");
    tBlock &p = n.Process("P", 1);
    tBlock &e = n.End("E");
    n.Chain({&s, &p, &e});
    // The centres are halfway between the edges: (0 + 100) / 2 = 50 and 40 / 2 = 20 for S, and
    // 460, 130 for E.
    s.Left = 0, s.Top = 0, s.Right = 100, s.Bottom = 40;
    p.Left = 200, p.Top = 0, p.Right = 320, p.Bottom = 60;
    e.Left = 400, e.Top = 100, e.Right = 520, e.Bottom = 160;
    auto compound = std::make_unique<tCompound>(0, 0);
    compound->Left = 600, compound->Top = 600, compound->Right = 700, compound->Bottom = 700;
    // The member has to be added before the compound is moved into the document, as the local
    // pointer is null after that. P's own centre would be 260, 30, but its point is the compound's
    // centre, 650, 650.
    compound->AddMember(&p);
    n.Doc.Append(std::move(compound));
    const std::vector<tPathPoint> points =
        CriticalPathPoints(ComputeCriticalPath(n.Doc, tPathTime::Normal));
    EXPECT_EQ(points, (std::vector<tPathPoint>{{50, 20}, {650, 650}, {460, 130}}));
}

TEST(CriticalPathCache, ComputesOnlyWhenTheRevisionOrTheTimeChanges) {
    tNetwork n;
    tBlock &s = n.Start("S");
    tBlock &a = n.Process("A", 5, 4);
    tBlock &b = n.Process("B", 3, 0);
    tBlock &e = n.End("E");
    n.Chain({&s, &a, &e});
    n.Chain({&s, &b, &e});
    tCriticalPathCache cache;
    EXPECT_EQ(Names(cache.Get(n.Doc, tPathTime::Normal, 1)), (tNames{"S", "A", "E"}));
    // The same revision and time are asked for again, so the count must stay at 1.
    cache.Get(n.Doc, tPathTime::Normal, 1);
    EXPECT_EQ(cache.Computations(), 1);
    EXPECT_EQ(Names(cache.Get(n.Doc, tPathTime::Fast, 1)), (tNames{"S", "B", "E"}));
    EXPECT_EQ(cache.Computations(), 2);
    // The fast time of B drops to 0.5, below A's 5 - 4 = 1. The cache does not see this by itself:
    // the old route stays until the caller passes a new revision.
    b.Node().Mean = 0.5f;
    EXPECT_EQ(Names(cache.Get(n.Doc, tPathTime::Fast, 1)), (tNames{"S", "B", "E"})); // stale
    EXPECT_EQ(Names(cache.Get(n.Doc, tPathTime::Fast, 2)), (tNames{"S", "A", "E"}));
    // Revision and time are unchanged after this, so only the invalidation can cause the fourth
    // computation.
    cache.Invalidate();
    cache.Get(n.Doc, tPathTime::Fast, 2);
    EXPECT_EQ(cache.Computations(), 4);
}

TEST(CriticalPathCache, FingerprintFollowsTheNetworkAndTheTimes) {
    tNetwork n;
    tBlock &s = n.Start("S");
    tBlock &a = n.Process("A", 5, 4);
    tBlock &e = n.End("E");
    n.Chain({&s, &a, &e});
    const std::uint64_t first = NetworkFingerprint(n.Doc);
    // An unchanged network must give the same value again, or comparing fingerprints would report
    // changes that did not happen.
    EXPECT_EQ(NetworkFingerprint(n.Doc), first);
    a.Node().Variance = 3;
    const std::uint64_t second = NetworkFingerprint(n.Doc);
    EXPECT_NE(second, first);
    // Only a link is added here and the times stay as they are, so the links must enter the
    // fingerprint too.
    n.Link(s, e);
    EXPECT_NE(NetworkFingerprint(n.Doc), second);
}

} // namespace
} // namespace fv
