#include "model/histogram.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "model/errors.h"

namespace fv {
namespace {

tHistogram Filled(long double width, const std::vector<long double> &samples) {
    tHistogram h;
    h.Reset(width);
    for (long double x : samples)
        h.AddSample(x);
    return h;
}

long double Binned(const tHistogram &h) {
    return std::accumulate(h.Bins.Cells.begin(), h.Bins.Cells.end(), 0.0L);
}

TEST(Histogram, ResetEmptiesEverythingAndTakesTheWidth) {
    tHistogram h = Filled(1.0L, {3.0L, 9.0L});
    h.Reset(0.25L);
    EXPECT_EQ(h.Count, 0);
    EXPECT_EQ(static_cast<long double>(h.Sum), 0.0L);
    EXPECT_EQ(static_cast<long double>(h.Min), 0.0L);
    EXPECT_EQ(static_cast<long double>(h.Max), 0.0L);
    EXPECT_EQ(static_cast<long double>(h.Origin), 0.0L);
    EXPECT_EQ(static_cast<long double>(h.BinWidth), 0.25L);
    EXPECT_EQ(h.Bins.Count(), 0);
    EXPECT_EQ(h.MaxBin(), 0);
    EXPECT_EQ(h.MeanOf(), 0.0L);
}

TEST(Histogram, KeepsCountSumMinMaxAndBinsExactly) {
    tHistogram h = Filled(1.0L, {0.0L, 1.0L, 1.0L, 2.0L});
    EXPECT_EQ(h.Bins.Cells, (std::vector<std::int32_t>{1, 2, 1}));
    EXPECT_EQ(h.Count, 4);
    EXPECT_EQ(static_cast<long double>(h.Sum), 4.0L);
    EXPECT_EQ(static_cast<long double>(h.Min), 0.0L);
    EXPECT_EQ(static_cast<long double>(h.Max), 2.0L);
    EXPECT_EQ(h.MeanOf(), 1.0L);
    EXPECT_EQ(h.MaxBin(), 2);
    EXPECT_EQ(h.Percentile(50), 1.5L);
}

TEST(Histogram, BinIndexRoundsHalfToEven) {
    struct Case {
        long double sample;
        int bin;
    };
    for (Case c : {Case{0.5L, 0}, Case{1.5L, 2}, Case{2.5L, 2}, Case{0.49L, 0}, Case{0.51L, 1},
                   Case{-0.5L, 0}}) {
        tHistogram h = Filled(1.0L, {c.sample});
        ASSERT_EQ(h.Bins.Count(), c.bin + 1) << "sample " << double(c.sample);
        EXPECT_EQ(h.Bins.Cells[static_cast<std::size_t>(c.bin)], 1);
    }
}

TEST(Histogram, SampleBelowTheOriginIsCountedButNotBinned) {
    tHistogram h = Filled(1.0L, {-3.0L, 2.0L});
    EXPECT_EQ(h.Count, 2);
    EXPECT_EQ(static_cast<long double>(h.Min), -3.0L);
    EXPECT_EQ(static_cast<long double>(h.Sum), -1.0L);
    EXPECT_EQ(Binned(h), 1.0L);
}

TEST(Histogram, GrowingCompressesPairsAndDoublesTheWidth) {
    tHistogram h = Filled(1.0L, {100.0L});
    EXPECT_EQ(static_cast<long double>(h.BinWidth), 4.0L);
    ASSERT_EQ(h.Bins.Count(), 26);
    EXPECT_EQ(h.Bins.Cells[25], 1);

    // Earlier samples move to the merged bins: 3 -> bin 3 -> bin 1 -> bin 0
    // (width 4).
    tHistogram g = Filled(1.0L, {3.0L, 5.0L, 100.0L});
    EXPECT_EQ(g.Bins.Cells[0], 1);
    EXPECT_EQ(g.Bins.Cells[1], 1);
    EXPECT_EQ(g.Bins.Cells[25], 1);
    EXPECT_EQ(Binned(g), 3.0L);
}

// The growth by its rule, one bin and one compression at a time: append a bin while the sample's
// bin (half to even of sample / width) does not exist, and past 50 bins merge pairs and double
// the width.
struct tPlainBins {
    std::vector<std::int32_t> Cells;
    long double Width;
    void Add(long double x) {
        auto index = [&] { return static_cast<long long>(std::nearbyint(x / Width)); };
        long long i = index();
        while (i >= static_cast<long long>(Cells.size())) {
            Cells.push_back(0);
            if (Cells.size() > 50) {
                if (Cells.size() % 2 != 0)
                    Cells.push_back(0);
                Width = static_cast<long double>(tReal(2.0L * Width));
                for (std::size_t k = 0; k < Cells.size() / 2; ++k)
                    Cells[k] = Cells[2 * k] + Cells[2 * k + 1];
                Cells.resize(Cells.size() / 2);
                i = index();
            }
        }
        ++Cells[static_cast<std::size_t>(i)];
    }
};

TEST(Histogram, GrowingByManyDoublingsAtOnceIsGrowingOneAtATime) {
    std::mt19937 dice(20);
    for (long double width : {0.1L, 0.25L, 1.0L, 0.05L}) {
        tHistogram h;
        h.Reset(width);
        tPlainBins plain{{}, static_cast<long double>(tReal(width))};
        // Samples of growing and falling sizes: some need one doubling, some twenty.
        for (int n = 0; n < 400; ++n) {
            const double scale = std::ldexp(1.0, static_cast<int>(dice() % 24));
            const long double x = static_cast<long double>(tReal(
                static_cast<long double>(scale * static_cast<double>(dice() % 1000) / 997.0)));
            h.AddSample(x);
            plain.Add(x);
            ASSERT_EQ(h.Bins.Cells, plain.Cells) << "sample " << n;
            ASSERT_EQ(static_cast<long double>(h.BinWidth), plain.Width) << "sample " << n;
        }
    }
}

TEST(Histogram, StaysSmallWhateverTheScale) {
    struct Case {
        long double width;
        long double sample;
    };
    for (Case c :
         {Case{0.1L, 10000.0L}, Case{1.0L, 100000.0L}, Case{0.001L, 1.0e30L}, Case{1.0L, 3.0e9L}}) {
        tHistogram h = Filled(c.width, {c.sample, 0.0L});
        EXPECT_LE(h.Bins.Count(), 51);
        EXPECT_EQ(Binned(h), 2.0L) << "sample " << double(c.sample);
        long double i = std::nearbyint(c.sample / static_cast<long double>(h.BinWidth));
        ASSERT_LT(i, h.Bins.Count());
        EXPECT_EQ(h.Bins.Cells[static_cast<std::size_t>(i)], 1);
    }
}

TEST(Histogram, ManySamplesNeverExceedFiftyOneBins) {
    tHistogram h;
    h.Reset(0.5L);
    for (int i = 0; i < 5000; ++i) {
        h.AddSample(static_cast<long double>((i * 7919) % 3001));
        ASSERT_LE(h.Bins.Count(), 51);
    }
    EXPECT_EQ(Binned(h), 5000.0L);
}

TEST(Histogram, NonFiniteSampleIsCountedButNotBinned) {
    tHistogram h;
    h.Reset(1.0L);
    h.AddSample(std::numeric_limits<long double>::quiet_NaN());
    h.AddSample(std::numeric_limits<long double>::infinity());
    EXPECT_EQ(h.Count, 2);
    EXPECT_EQ(Binned(h), 0.0L);
}

TEST(Histogram, BinsThatCannotGrowRaise) {
    for (long double width : {0.0L, -1.0L, std::numeric_limits<long double>::infinity()}) {
        tHistogram h;
        h.Reset(width);
        try {
            h.AddSample(5.0L);
            FAIL() << "no HistogramError for width " << double(width);
        } catch (const HistogramError &e) {
            EXPECT_STREQ(e.what(), "Histogram error, Clock tick may be too small");
        }
    }
}

TEST(Histogram, PercentileInterpolatesInsideTheBinAndClampsToTheSamples) {
    tHistogram empty;
    empty.Reset(1.0L);
    EXPECT_EQ(empty.Percentile(50), 0.0L);

    tHistogram single = Filled(1.0L, {7.0L});
    EXPECT_EQ(single.Percentile(50), 7.0L); // 7 + 1 interpolated, clamped to Max
    EXPECT_EQ(single.Percentile(0), 7.0L);

    struct Case {
        int p;
        long double expected;
    };
    // Bins [1, 2, 1] of width 1; target = Round(4 p / 100), at least 1.
    tHistogram h = Filled(1.0L, {0.0L, 1.0L, 1.0L, 2.0L});
    for (Case c : {Case{0, 1.0L}, Case{25, 1.0L}, Case{50, 1.5L}, Case{62, 1.5L}, Case{63, 2.0L},
                   Case{75, 2.0L}, Case{100, 2.0L}}) {
        // 25: target 1 reached in bin 0 at 0 + 1 = 1. 62: 2.48 -> 2. 63: 2.52 -> 3
        // -> 1 + 2/2.
        EXPECT_EQ(h.Percentile(c.p), c.expected) << "p " << c.p;
    }
    // Round half to even: 10 samples, p 25 -> 2.5 -> target 2.
    tHistogram ten = Filled(1.0L, std::vector<long double>(10, 4.0L));
    std::vector<long double> more = {0.0L, 0.0L, 0.0L, 0.0L, 0.0L, 0.0L, 0.0L, 0.0L, 0.0L, 4.0L};
    tHistogram mixed = Filled(1.0L, more);
    // Bin 0 holds 9: target 2 -> 0 + 2/9; clamped from below by Min 0 it stays.
    EXPECT_EQ(mixed.Percentile(25), 2.0L / 9.0L);
    EXPECT_EQ(ten.Percentile(25), 4.0L);
}

TEST(Histogram, PercentileBeyondTheBinnedSamplesIsTheMaximum) {
    tHistogram h = Filled(1.0L, {-5.0L, -4.0L, -3.0L, 2.0L});
    EXPECT_EQ(h.Percentile(100), 2.0L);
}

} // namespace
} // namespace fv

namespace {

// The bin a single sample lands in, from the cells.
int BinOfOnlySample(const fv::tHistogram &h) {
    for (std::size_t i = 0; i < h.Bins.Cells.size(); ++i)
        if (h.Bins.Cells[i] != 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// The reciprocal shortcut must give the bin of the long double quotient, also for samples within
// a rounding error of halfway between two bins, where it hands over to the division.
TEST(Histogram, BinByReciprocalMatchesTheQuotientNearHalfway) {
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> width(0.01, 10.0);
    std::uniform_int_distribution<int> bin(0, 48);
    std::uniform_int_distribution<int> nudge(-3, 3);
    for (int i = 0; i < 200000; ++i) {
        // Widths on a short binary grid put some samples exactly halfway.
        const fv::tReal w = i % 3 == 0 ? static_cast<long double>(1 + i % 997) / 64.0L : width(gen);
        const long double half = (bin(gen) + 0.5L) * static_cast<long double>(w);
        // The 6-byte reals next to halfway, and halfway itself where it is one.
        const long double x = static_cast<long double>(fv::tReal(half)) +
                              nudge(gen) * std::ldexp(1.0L, std::ilogb(half) - 39);
        const fv::tReal sample = x;
        fv::tHistogram h;
        h.Reset(w);
        h.AddSample(sample);
        const long double q = std::rint(static_cast<long double>(sample) / w);
        if (q > 49)
            continue;
        ASSERT_EQ(BinOfOnlySample(h), static_cast<int>(q))
            << sample.AsDouble() << " / " << w.AsDouble();
    }
}

namespace fv {
namespace {

// Many samples into one histogram, so that all but the first take the kept reciprocal: each one
// lands in the bin of the extended quotient, halfway cases and their neighbours included; and a
// width that cannot grow still raises after a valid width's reciprocal was kept.
TEST(Histogram, KeptReciprocalBinsLikeTheQuotient) {
    std::mt19937_64 gen(11);
    std::uniform_int_distribution<int> bin(0, 45);
    std::uniform_int_distribution<int> nudge(-3, 3);
    for (const long double width : {0.2L, 0.25L, 1.0L / 3.0L, 7.0L / 64.0L, 3.7L}) {
        tHistogram h;
        h.Reset(width);
        const tReal w = h.BinWidth;
        h.AddSample(tReal(47.0L * static_cast<long double>(w))); // the bins up to 47 exist
        ASSERT_EQ(h.Bins.Count(), 48);
        for (int i = 0; i < 20000; ++i) {
            const long double half = (bin(gen) + 0.5L) * static_cast<long double>(w);
            const tReal sample = static_cast<long double>(tReal(half)) +
                                 nudge(gen) * std::ldexp(1.0L, std::ilogb(half) - 39);
            const auto q =
                static_cast<std::size_t>(std::rint(static_cast<long double>(sample) / w));
            const std::vector<std::int32_t> before = h.Bins.Cells;
            h.AddSample(sample);
            ASSERT_EQ(h.Bins.Count(), 48);
            for (std::size_t k = 0; k < before.size(); ++k)
                ASSERT_EQ(h.Bins.Cells[k], before[k] + (k == q ? 1 : 0))
                    << sample.AsDouble() << " / " << w.AsDouble();
        }
        h.Reset(0.0L);
        EXPECT_THROW(h.AddSample(tReal(1.0L)), HistogramError);
    }
}

} // namespace
} // namespace fv

namespace fv {
namespace {

// A histogram by its rule, one sample and one bin at a time, in long double arithmetic: the count
// saturates, the sum is rounded to a 6-byte real at every sample, ties move the minimum, and a
// sample's bin is appended one at a time, past 50 bins the pairs merged (saturating) and the width
// doubled.
struct tRuleHistogram {
    std::int32_t Count = 0;
    tReal Min, Max, Sum, Width;
    std::vector<std::int32_t> Cells;

    explicit tRuleHistogram(long double width) : Width(width) {}
    void Add(tReal x) {
        constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
        if (Count < most)
            ++Count;
        Sum = tReal(static_cast<long double>(Sum) + static_cast<long double>(x));
        if (Count == 1) {
            Min = x;
            Max = x;
        } else {
            if (static_cast<long double>(x) <= Min)
                Min = x;
            if (static_cast<long double>(x) > Max)
                Max = x;
        }
        const long double v = x;
        if (!std::isfinite(v))
            return;
        if (!(Width > 0.0L) || !std::isfinite(static_cast<long double>(Width)))
            throw HistogramError("Histogram error, Clock tick may be too small");
        auto index = [&] {
            const long double q = std::rint(v / Width);
            return q >= 2147483647.0L ? std::int64_t{most} : static_cast<std::int64_t>(q);
        };
        std::int64_t i = index();
        if (i < 0)
            return;
        while (i >= static_cast<std::int64_t>(Cells.size())) {
            Cells.push_back(0);
            if (Cells.size() > 50) {
                Cells.push_back(0);
                Width = 2.0L * Width;
                for (std::size_t k = 0; k < Cells.size() / 2; ++k)
                    Cells[k] = static_cast<std::int32_t>(std::min<std::int64_t>(
                        most, std::int64_t{Cells[2 * k]} + Cells[2 * k + 1]));
                Cells.resize(Cells.size() / 2);
                if (!std::isfinite(static_cast<long double>(Width)))
                    throw HistogramError("Histogram error, Clock tick may be too small");
                i = index();
            }
        }
        if (Cells[static_cast<std::size_t>(i)] < most)
            ++Cells[static_cast<std::size_t>(i)];
    }
};

std::uint64_t Bits(tReal x) {
    return std::bit_cast<std::uint64_t>(x.AsDouble());
}

// Every public part of the two, to the last bit.
::testing::AssertionResult Same(const tHistogram &h, const tRuleHistogram &r) {
    if (h.Count != r.Count || Bits(h.Sum) != Bits(r.Sum) || Bits(h.Min) != Bits(r.Min) ||
        Bits(h.Max) != Bits(r.Max) || Bits(h.BinWidth) != Bits(r.Width) ||
        h.Origin.AsDouble() != 0.0 || h.Bins.Cells != r.Cells)
        return ::testing::AssertionFailure()
               << "count " << h.Count << "/" << r.Count << " sum " << h.Sum.AsDouble() << "/"
               << r.Sum.AsDouble() << " min " << h.Min.AsDouble() << "/" << r.Min.AsDouble()
               << " max " << h.Max.AsDouble() << "/" << r.Max.AsDouble() << " width "
               << h.BinWidth.AsDouble() << "/" << r.Width.AsDouble() << " bins "
               << h.Bins.Cells.size() << "/" << r.Cells.size();
    return ::testing::AssertionSuccess();
}

// Runs f, giving the message of the HistogramError it raises, or "" when it raises none.
template<class F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const HistogramError &e) {
        return e.what();
    }
    return "";
}

// The four statistics of a block and their rule counterparts.
struct tExitCase {
    tHistogram H[4];
    std::vector<tRuleHistogram> R;

    explicit tExitCase(long double width) : R(4, tRuleHistogram(width)) {
        for (tHistogram &h : H)
            h.Reset(width);
    }
    // One exit, both ways; the same error (or none) and the same four statistics afterwards.
    ::testing::AssertionResult Exit(tReal clock, tReal arrived, tReal created) {
        const std::string got = ErrorOf(
            [&] { tHistogram::AddExitSamples(H[0], H[1], H[2], H[3], clock, arrived, created); });
        const tReal x[4] = {clock, tReal(static_cast<long double>(arrived) - created),
                            tReal(static_cast<long double>(clock) - created),
                            tReal(static_cast<long double>(clock) - arrived)};
        const std::string expected = ErrorOf([&] {
            for (int k = 0; k < 4; ++k)
                R[static_cast<std::size_t>(k)].Add(x[k]);
        });
        if (got != expected)
            return ::testing::AssertionFailure()
                   << "error '" << got << "', expected '" << expected << "'";
        for (int k = 0; k < 4; ++k)
            if (auto same = Same(H[k], R[static_cast<std::size_t>(k)]); !same)
                return same << " in statistic " << k;
        return ::testing::AssertionSuccess();
    }
};

TEST(Histogram, ExitSamplesInOnePassAreTheRuleSampleBySample) {
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        const char *what;
        long double width;
        std::vector<std::array<long double, 3>> exits; // clock, arrived, created
    };
    const std::vector<Case> cases = {
        {"ties", 0.25L, {{1.0L, 1.0L, 1.0L}, {1.0L, 1.0L, 1.0L}, {2.0L, 1.0L, 0.0L}}},
        // Zeros of both signs compare equal: a tie moves the minimum to the later one.
        {"signed zeros", 1.0L, {{0.0L, 0.0L, 0.0L}, {-0.0L, 0.0L, 0.0L}, {0.0L, 0.0L, 0.0L}}},
        {"bin edges and halfway points",
         0.1L,
         {{0.05L, 0.0L, 0.0L}, {0.15L, 0.05L, 0.0L}, {0.25L, 0.15L, 0.05L}, {4.95L, 0.1L, 0.0L}}},
        {"negative differences", 1.0L, {{3.0L, 5.0L, 7.0L}, {-2.0L, -1.0L, 4.0L}}},
        {"NaN and infinities",
         0.5L,
         {{nan, 1.0L, 0.0L}, {inf, 2.0L, 1.0L}, {3.0L, -inf, 0.0L}, {2.0L, 1.0L, nan}}},
        {"huge samples", 0.1L, {{1.0e30L, 1.0L, 0.0L}, {3.0e9L, 2.0e9L, 1.0L}, {1.0e300L, 0, 0}}},
        {"growth and shrinking samples",
         0.2L,
         {{9.8L, 9.0L, 0.2L}, {10.0L, 9.8L, 9.0L}, {250.0L, 10.0L, 0.0L}, {0.4L, 0.2L, 0.0L}}},
        {"zero width", 0.0L, {{1.0L, 0.5L, 0.0L}}},
        {"negative width", -1.0L, {{-1.0L, -2.0L, -3.0L}, {1.0L, 0.5L, 0.0L}}},
        {"infinite width", inf, {{1.0L, 0.5L, 0.0L}}},
        {"NaN width", nan, {{0.0L, 0.0L, 0.0L}}},
        {"width that is no double", 1.0L / 3.0L, {{1.0L, 2.0L / 3.0L, 1.0L / 3.0L}, {50.0L, 1, 0}}},
    };
    // A value that is a double is taken as it is (a signed zero, a double that is no 6-byte real).
    auto sample = [](long double x) {
        const double d = static_cast<double>(x);
        return static_cast<long double>(d) == x ? tReal::Exact(d) : tReal(x);
    };
    for (const Case &c : cases) {
        tExitCase e(c.width);
        for (const auto &x : c.exits)
            ASSERT_TRUE(e.Exit(sample(x[0]), sample(x[1]), sample(x[2])))
                << c.what << " at " << double(x[0]) << " " << double(x[1]) << " " << double(x[2]);
    }
}

// Long sequences: many exits whose samples land on halfway points and their neighbours, beyond
// the bins, below the origin, with the width changed by a Reset between them and the count and a
// bin at the saturation limit.
TEST(Histogram, ManyExitsInOnePassStayTheRule) {
    std::mt19937_64 gen(20);
    for (const long double width : {0.1L, 0.2L, 0.25L, 1.0L / 3.0L, 7.0L / 64.0L}) {
        tExitCase e(width);
        long double clock = 0.0L;
        for (int n = 0; n < 4000; ++n) {
            const tReal w = e.H[0].BinWidth;
            const int kind = static_cast<int>(gen() % 8);
            long double created = clock * static_cast<long double>(gen() % 100) / 100.0L;
            long double arrived = created + (clock - created) * (gen() % 2 ? 1.0L : 0.5L);
            if (kind == 0) // the time in the block halfway between two bins, and next to it
                arrived = clock -
                          (static_cast<long double>(gen() % 40) + 0.5L) *
                              static_cast<long double>(e.H[3].BinWidth) +
                          static_cast<long double>(static_cast<int>(gen() % 5) - 2) *
                              std::ldexp(1.0L, std::ilogb(clock + 1.0L) - 39);
            if (kind == 1)
                clock += static_cast<long double>(gen() % 3000) * static_cast<long double>(w);
            if (kind == 2)
                arrived = clock + 1.0L; // negative time in the block
            ASSERT_TRUE(e.Exit(tReal(clock), tReal(arrived), tReal(created)))
                << "exit " << n << " width " << double(width);
            clock += 0.1L * static_cast<long double>(gen() % 7);
            if (n == 2000) {
                // A new run at another width, the statistics full to the limit.
                for (std::size_t k = 0; k < 4; ++k) {
                    e.H[k].Reset(width * 2.0L);
                    e.R[k] = tRuleHistogram(width * 2.0L);
                    e.H[k].Count = e.R[k].Count = std::numeric_limits<std::int32_t>::max() - 3;
                }
            }
            if (n == 3000)
                for (std::size_t k = 0; k < 4; ++k)
                    if (!e.H[k].Bins.Cells.empty())
                        e.H[k].Bins.Cells[0] = e.R[k].Cells[0] =
                            std::numeric_limits<std::int32_t>::max();
        }
    }
}

// Samples exactly halfway between two bins, at widths that are no binary fractions: the kept
// reciprocal's product can land on either side of the half, the quotient lies on it and rounds to
// the even bin.
TEST(Histogram, ExactlyHalfwaySamplesGoToTheEvenBinThroughTheKeptReciprocal) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> widths(0.01, 10.0);
    for (int n = 0; n < 3000; ++n) {
        const tReal w = widths(gen);
        tExitCase e(w);
        ASSERT_TRUE(e.Exit(tReal(47.0L * w), 0.0L, 0.0L)); // the bins up to 47, the reciprocal kept
        for (int odd = 1; odd < 90; odd += 2) {
            const long double half = static_cast<long double>(w) * odd / 2.0L;
            if (static_cast<long double>(tReal(half)) != half)
                continue; // no 6-byte real
            ASSERT_TRUE(e.Exit(tReal(half), 0.0L, 0.0L)) << w.AsDouble() << " x " << odd << "/2";
        }
    }
}

// The statistics' sums and differences, exact results first, against the 6-byte arithmetic in
// long double: operands on a tick's grid, of far apart magnitudes, near the ends of the range,
// zeros of both signs and results halfway between two 6-byte reals.
TEST(Histogram, StatisticSumsAndDifferencesAreTheRealArithmetic) {
    std::mt19937_64 gen(40);
    std::vector<double> values = {
        0.0,      -0.0,         1.0,       -1.0,    0x1p-128,           -0x1p-128,
        0x1p-127, 0x1p125,      0x1.8p125, 0x1p126, 0x1.fffffffffep126, 0.5,
        0x1p-39,  1.0 + 0x1p-39};
    for (int n = 0; n < 400; ++n) {
        const int e = static_cast<int>(gen() % 300) - 150;
        values.push_back(
            tReal(std::ldexp(static_cast<long double>(gen() % (1ull << 40)), e - 40)).AsDouble());
        values.push_back(tReal(0.1L * static_cast<long double>(gen() % 100000)).AsDouble());
    }
    for (double a : values)
        for (double b : values) {
            const tReal x = tReal::Exact(a), y = tReal::Exact(b);
            ASSERT_EQ(Bits(StatisticSum(x, y)),
                      Bits(tReal(static_cast<long double>(a) + static_cast<long double>(b))))
                << a << " + " << b;
            ASSERT_EQ(Bits(StatisticDifference(x, y)),
                      Bits(tReal(static_cast<long double>(a) - static_cast<long double>(b))))
                << a << " - " << b;
        }
}

// Sums that land exactly halfway between two 6-byte reals as doubles: exact ones round to the even
// neighbour; inexact ones round as the long double sum does, which is halfway too when the error
// is below half its last place (then to even) and beyond it otherwise (then to the error's side).
// Both signs, odd and even neighbours, differences as well.
TEST(Histogram, HalfwayStatisticSumsRoundAsTheLongDoubleSum) {
    struct Case {
        const char *what;
        long double nudge; // of the addend, in units of 2^-79 of the sum's magnitude
    };
    const std::vector<Case> cases = {
        {"exact", 0.0L},
        {"error of one unit", 1.0L},
        {"error just below half the long double step", 32767.0L},
        {"error of half the long double step", 32768.0L},
        {"error just beyond half the long double step", 32769.0L},
        {"error far beyond it", 1048576.0L},
        {"error below it, downwards", -32767.0L},
        {"error beyond it, downwards", -32769.0L},
    };
    for (const Case &c : cases)
        for (const int e : {-80, -1, 0, 17, 40, 120})
            for (const long double m : {0x1.0000000002p0L, 0x1.0000000004p0L, 0x1.7777777776p0L,
                                        0x1.7777777778p0L, 0x1.fffffffffep0L})
                for (const long double sign : {1.0L, -1.0L}) {
                    // a has 40 bits; b is half of its last place, moved by the nudge.
                    const long double a = sign * std::ldexp(m, e);
                    const long double b = sign * std::ldexp(1.0L + c.nudge * 0x1p-39L, e - 40);
                    const tReal x = tReal::Exact(static_cast<double>(a));
                    const tReal y = tReal(b);
                    ASSERT_EQ(static_cast<long double>(x), a) << c.what;
                    ASSERT_EQ(static_cast<long double>(y), b) << c.what;
                    for (const tReal z : {y, tReal::Exact(-y.AsDouble())}) {
                        ASSERT_EQ(Bits(StatisticSum(x, z)),
                                  Bits(tReal(static_cast<long double>(x) + z)))
                            << c.what << " at 2^" << e << " " << double(m) << " " << double(sign);
                        ASSERT_EQ(Bits(StatisticDifference(x, z)),
                                  Bits(tReal(static_cast<long double>(x) - z)))
                            << c.what << " at 2^" << e << " " << double(m) << " " << double(sign);
                    }
                }
}

// A sample at a time keeps the rule too, through a width changed between samples.
TEST(Histogram, AddSampleIsTheRuleThroughResets) {
    std::mt19937_64 gen(7);
    tHistogram h;
    h.Reset(0.1L);
    tRuleHistogram r(0.1L);
    for (int n = 0; n < 3000; ++n) {
        const double scale = std::ldexp(1.0, static_cast<int>(gen() % 40) - 8);
        const tReal x = static_cast<long double>(scale * static_cast<double>(gen() % 1001) / 7.0);
        ASSERT_EQ(ErrorOf([&] { h.AddSample(x); }), ErrorOf([&] { r.Add(x); })) << n;
        ASSERT_TRUE(Same(h, r)) << "sample " << n << " " << x.AsDouble();
        if (n % 500 == 499) {
            const long double width = static_cast<long double>(1 + gen() % 9) / 8.0L;
            h.Reset(width);
            r = tRuleHistogram(width);
        }
    }
}

} // namespace
} // namespace fv
