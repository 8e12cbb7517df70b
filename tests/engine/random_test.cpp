#include "engine/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/node.h"
#include "model/real.h"

namespace fv {
namespace {

// The state before the one step that gives 2^31, the state whose Random draw is
// exactly 0.
constexpr std::uint32_t SeedBeforeZeroDraw = 2796574515u;

std::uint32_t Step(std::uint32_t s) {
    return s * 134775813u + 1u;
}

TEST(Random, SeedZeroStepsThroughTheKnownStates) {
    tRandom r;
    r.SetSeed(0);
    EXPECT_EQ(r.Random(), (1.0L + 2147483648.0L) / 4294967296.0L);
    EXPECT_EQ(r.RandSeed, 1u);
    EXPECT_GT(r.Random(), 0.5L); // state 134775814
    EXPECT_EQ(r.RandSeed, 134775814u);
    EXPECT_EQ(r.RandomInt(65535), 56428); // state 3698175007
    EXPECT_EQ(r.RandSeed, 3698175007u);
}

TEST(Random, RandomReadsTheStateAsSigned) {
    tRandom r;
    r.SetSeed(SeedBeforeZeroDraw);
    EXPECT_EQ(r.Random(), 0.0L);
    EXPECT_EQ(r.RandSeed, 0x80000000u);
    r.SetSeed(3445665382u); // steps to 0x7FFFFFFF, the largest signed state
    EXPECT_EQ(r.Random(), 1.0L - 1.0L / 4294967296.0L);
}

// The single draw against the extended one, from states that give 0, the largest signed state
// (rounding up to 1 as a single), its neighbours, the halfway cases of the single's rounding and
// a stretch of the sequence.
TEST(Random, SingleDrawIsTheExtendedDrawRounded) {
    std::vector<std::uint32_t> states;
    for (const std::int64_t s :
         {std::int64_t{-2147483648}, std::int64_t{-2147483647}, std::int64_t{2147483647},
          std::int64_t{2147483646}, std::int64_t{0}, std::int64_t{-1}, std::int64_t{1}})
        states.push_back(static_cast<std::uint32_t>(s));
    // States whose 32-bit draw lies halfway between two singles: 25 significant bits, the last set.
    for (std::uint32_t k = 0; k < 64; ++k)
        states.push_back((((0x1000001u + 2 * k) << 7) ^ 0x80000000u));
    for (std::uint32_t start : states) {
        // Random() steps the state first: find the state before this one.
        // 134775813 x 3645876429 = 1 mod 2^32
        const std::uint32_t previous = (start - 1u) * 3645876429u;
        tRandom a;
        tRandom b;
        a.RandSeed = b.RandSeed = previous;
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(a.RandomSingle(), static_cast<float>(b.Random())) << start << " " << i;
    }
}

TEST(Random, RandomIntScalesTheUnsignedState) {
    struct Case {
        std::uint32_t seed;
        int n;
        int expected;
    };
    // seed 0 -> state 1; seed 1 -> state 134775814; state 0xFFFFFFFF from its
    // predecessor.
    const std::uint32_t beforeTop = 1298181734u; // steps to 0xFFFFFFFF
    for (Case c : {Case{0, 65535, 0}, Case{1, 100, 3}, Case{1, 65535, 2056},
                   Case{beforeTop, 65535, 65534}, Case{beforeTop, 1, 0}}) {
        tRandom r;
        r.SetSeed(c.seed);
        EXPECT_EQ(r.RandomInt(c.n), c.expected) << "seed " << c.seed << " n " << c.n;
        EXPECT_EQ(r.RandSeed, Step(c.seed));
    }
}

TEST(Random, RandomRangeCoversBothEnds) {
    tRandom r;
    r.SetSeed(7);
    bool sawLow = false;
    bool sawHigh = false;
    for (int i = 0; i < 5000; ++i) {
        int v = r.RandomRange(1, 100);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 100);
        sawLow = sawLow || v == 1;
        sawHigh = sawHigh || v == 100;
    }
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
}

TEST(Random, RandomizeFromATimeOfDay) {
    tRandom r;
    r.Randomize(13, 45, 30, 99);
    EXPECT_EQ(r.RandSeed, (30u << 24) + (99u << 16) + (13u << 8) + 45u);
    r.Randomize(23, 59, 59, 99);
    EXPECT_EQ(r.RandSeed, 0x3B63173Bu);
}

// The deviate from the two single-precision draws, u1 first, with the single 2
// pi.
long double ExpectedNormal(std::uint32_t &state) {
    state = Step(state);
    auto u1 =
        static_cast<float>((static_cast<std::int32_t>(state) + 2147483648.0L) / 4294967296.0L);
    state = Step(state);
    auto u2 =
        static_cast<float>((static_cast<std::int32_t>(state) + 2147483648.0L) / 4294967296.0L);
    return static_cast<float>(std::sqrt(-2.0L * std::log(static_cast<long double>(u1))) *
                              std::sin(static_cast<long double>(6.2831855f) * u2));
}

TEST(Random, Normal01FollowsTheSinglePrecisionFormula) {
    tRandom r;
    r.SetSeed(314159);
    std::uint32_t state = 314159;
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(r.Normal01(), ExpectedNormal(state)) << "draw " << i;
    EXPECT_EQ(r.RandSeed, state);
}

TEST(Random, Normal01HasUnitSpread) {
    tRandom r;
    r.SetSeed(99);
    long double sum = 0.0L;
    long double squares = 0.0L;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        long double z = r.Normal01();
        sum += z;
        squares += z * z;
    }
    EXPECT_NEAR(static_cast<double>(sum / n), 0.0, 0.03);
    EXPECT_NEAR(static_cast<double>(squares / n), 1.0, 0.05);
}

TEST(Random, ZeroDrawBeforeALogarithmIsDrawnAgain) {
    tRandom r;
    r.SetSeed(SeedBeforeZeroDraw);
    float z = r.Normal01();
    EXPECT_TRUE(std::isfinite(z));
    // The pair with u1 = 0 is dropped: the deviate comes from the next two
    // states.
    std::uint32_t state = Step(Step(SeedBeforeZeroDraw));
    EXPECT_EQ(z, ExpectedNormal(state));
    EXPECT_EQ(r.RandSeed, state);

    r.SetSeed(SeedBeforeZeroDraw);
    float e = r.Exponential(2.0f);
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_EQ(r.RandSeed, Step(Step(SeedBeforeZeroDraw)));
}

TEST(Random, ExponentialIsMinusMeanTimesLogOfASingleDraw) {
    tRandom r;
    r.SetSeed(0);
    // First draw 0.5 + 2^-32, which is 0.5 as a single.
    EXPECT_EQ(r.Exponential(3.0f), static_cast<float>(-3.0L * std::log(0.5L)));
    tRandom big;
    big.SetSeed(5);
    long double sum = 0.0L;
    for (int i = 0; i < 20000; ++i)
        sum += big.Exponential(4.0f);
    EXPECT_NEAR(static_cast<double>(sum / 20000), 4.0, 0.15);
}

TEST(Random, PoissonCountByCumulativeSum) {
    tRandom r;
    r.SetSeed(0); // u = 0.5: P(0) = 0.368 < 0.5 <= P(0) + P(1)
    EXPECT_EQ(r.PoissonCount(1.0f), 1.0f);
    EXPECT_EQ(r.RandSeed, 1u); // one draw per count

    r.SetSeed(11);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(r.PoissonCount(0.0f), 0.0f);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(r.PoissonCount(200.0f), 99.0f); // e^-200 is 0 as a single

    long double sum = 0.0L;
    for (int i = 0; i < 20000; ++i) {
        float k = r.PoissonCount(3.0f);
        ASSERT_EQ(k, std::floor(k));
        ASSERT_GE(k, 0.0f);
        ASSERT_LE(k, 99.0f);
        sum += k;
    }
    EXPECT_NEAR(static_cast<double>(sum / 20000), 3.0, 0.06);
}

TEST(Random, PoissonCountOfZeroStaysZeroWhenTheDrawRoundsToOne) {
    // The state before the step that yields 0x7FFFFFFF, the largest draw: it is 1.0 as a single.
    std::uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i) // Newton's iteration for the inverse of an odd number mod 2^32
        inverse *= 2u - 134775813u * inverse;
    tRandom r;
    r.SetSeed((0x7FFFFFFFu - 1u) * inverse);
    EXPECT_EQ(static_cast<float>(tRandom(r).Random()), 1.0f);
    EXPECT_EQ(r.PoissonCount(0.0f), 0.0f);
}

TEST(Delay, WithoutVarianceReturnsTheMeanAndDrawsNothing) {
    struct Case {
        long double mean;
        long double variance;
        tDistribution distribution;
        bool noVariance;
    };
    for (Case c : {Case{5.0L, 0.0L, distNormal, false}, Case{5.0L, 0.0L, distUniform, false},
                   Case{5.0L, 0.0L, distExponential, false}, Case{2.5L, 3.0L, distNormal, true},
                   Case{2.5L, 3.0L, distExponential, true}, Case{2.5L, 3.0L, distOneShot, false},
                   Case{2.5L, 3.0L, static_cast<tDistribution>(17), false}}) {
        tRandom r;
        r.SetSeed(42);
        EXPECT_EQ(r.Delay(c.mean, c.variance, c.distribution, c.noVariance), c.mean)
            << "distribution " << int(c.distribution);
        EXPECT_EQ(r.RandSeed, 42u);
    }
}

TEST(Delay, NormalIsRedrawnUntilNotNegative) {
    tRandom r;
    r.SetSeed(1);
    tRandom twin;
    twin.SetSeed(1);
    int redraws = 0;
    for (int i = 0; i < 5000; ++i) {
        long double x = r.Delay(1.0L, 10.0L, distNormal, false);
        ASSERT_GE(x, 0.0L);
        long double expected = 0.0L;
        do {
            expected = RoundReal48(1.0L + 10.0L * static_cast<long double>(twin.Normal01()));
            redraws += expected < 0.0L;
        } while (expected < 0.0L);
        ASSERT_EQ(x, expected);
        ASSERT_EQ(r.RandSeed, twin.RandSeed);
    }
    EXPECT_GT(redraws, 0);
}

TEST(Delay, UniformSpansMeanPlusMinusVarianceWithOneDrawEach) {
    tRandom r;
    r.SetSeed(3);
    tRandom twin;
    twin.SetSeed(3);
    const long double mean = static_cast<float>(2.2f);
    const long double variance = static_cast<float>(0.7f);
    const long double lo = RoundReal48(mean - variance);
    const long double hi = RoundReal48(mean + variance);
    for (int i = 0; i < 2000; ++i) {
        long double x = r.Delay(mean, variance, distUniform, false);
        ASSERT_EQ(x, RoundReal48(lo + (hi - lo) * twin.Random()));
        ASSERT_GE(x, lo);
        ASSERT_LE(x, hi);
        ASSERT_EQ(r.RandSeed, twin.RandSeed);
    }
    // A spread wider than the mean: negatives are redrawn.
    for (int i = 0; i < 2000; ++i)
        ASSERT_GE(r.Delay(1.0L, 5.0L, distUniform, false), 0.0L);
}

TEST(Delay, ExponentialUsesTheMeanAsASingle) {
    tRandom r;
    r.SetSeed(8);
    tRandom twin;
    twin.SetSeed(8);
    const long double mean = 0.1L; // not a single: it must be rounded to one first
    EXPECT_EQ(r.Delay(mean, 1.0L, distExponential, false),
              static_cast<long double>(twin.Exponential(0.1f)));
}

TEST(Delay, UnreachableNonNegativeDelayEndsWithZero) {
    // Only a damaged file holds a negative mean; the run must go on.
    tRandom r;
    r.SetSeed(4);
    EXPECT_EQ(r.Delay(-1000.0L, 1.0L, distNormal, false), 0.0L);
    EXPECT_EQ(r.Delay(-1000.0L, 1.0L, distUniform, false), 0.0L);
}

TEST(Delay, EveryDrawNegativeIsRecognisedOnlyWhenNoDrawCanSucceed) {
    struct tCase {
        long double Mean, Variance;
        tDistribution Distribution;
        bool Expected;
    };
    // The largest normal deviate is 6.6604 (u1 = 2^-32); a uniform draw lies between its ends.
    const tCase cases[] = {
        {-1e30L, 1.0L, distNormal, true},         {-1000.0L, 1.0L, distNormal, true},
        {-6.8L, 1.0L, distNormal, true},          {-6.8L, -1.0L, distNormal, true},
        {-6.6L, 1.0L, distNormal, false},         {-1.0L, 10.0L, distNormal, false},
        {-1000.0L, 1.0L, distUniform, true},      {-2.0L, 1.5L, distUniform, true},
        {-2.0L, -1.5L, distUniform, true},        {-2.0L, 2.5L, distUniform, false},
        {-1000.0L, 1.0L, distExponential, false}, {-1000.0L, 1.0L, distOneShot, false},
    };
    for (const tCase &c : cases)
        EXPECT_EQ(EveryDelayDrawNegative(c.Mean, c.Variance, c.Distribution), c.Expected)
            << c.Mean << " " << c.Variance << " " << int(c.Distribution);
}

// The draw for a record's singles, in double, against the long double draw: the same delays bit
// for bit and the same generator state after each, for every distribution, negative and
// impossible means, a negative spread, no variance, values beyond a 6-byte real's range and NaN.
TEST(Delay, DrawsForSinglesAreTheExtendedDraws) {
    struct tCase {
        float Mean, Variance;
        tDistribution Distribution;
        bool NoVariance;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const tCase cases[] = {
        {4.0f, 1.0f, distNormal, false},        {5.0f, 1.0f, distExponential, false},
        {2.2f, 0.7f, distUniform, false},       {1.0f, 10.0f, distNormal, false},
        {1.0f, 5.0f, distUniform, false},       {0.1f, 0.03f, distNormal, false},
        {-6.0f, 1.0f, distNormal, false},       {-1e30f, 1.0f, distNormal, false},
        {-1e30f, 1.0f, distUniform, false},     {3.0f, -2.0f, distNormal, false},
        {3.0f, 0.0f, distNormal, false},        {3.0f, 2.0f, distNormal, true},
        {2.5f, 3.0f, distOneShot, false},       {2.5f, 3.0f, static_cast<tDistribution>(17), false},
        {1e-30f, 1e-31f, distNormal, false},    {3e38f, 1e38f, distNormal, false},
        {1e-39f, 1.0f, distExponential, false}, {nan, 1.0f, distNormal, false},
        {1.0f, nan, distNormal, false},
    };
    for (const tCase &c : cases) {
        tRandom singles;
        singles.SetSeed(2027);
        tRandom extended;
        extended.SetSeed(2027);
        // Means that no draw or only a rare one reaches redraw up to 100000 times.
        const int draws = std::isnan(c.Mean) || std::isnan(c.Variance) || c.Mean < -5.0f ? 2 : 3000;
        for (int i = 0; i < draws; ++i) {
            const double fast = singles.Delay(c.Mean, c.Variance, c.Distribution, c.NoVariance);
            const long double slow =
                extended.Delay(static_cast<long double>(c.Mean),
                               static_cast<long double>(c.Variance), c.Distribution, c.NoVariance);
            ASSERT_TRUE(static_cast<long double>(fast) == slow ||
                        (std::isnan(fast) && std::isnan(slow)))
                << c.Mean << " " << c.Variance << " " << int(c.Distribution) << " draw " << i;
            ASSERT_EQ(std::signbit(fast), std::signbit(slow));
            ASSERT_EQ(singles.RandSeed, extended.RandSeed);
        }
    }
}

TEST(Delay, AnImpossibleDelayIsZeroWithoutDrawing) {
    tRandom r;
    r.SetSeed(4);
    for (tDistribution distribution : {distNormal, distUniform}) {
        EXPECT_EQ(r.Delay(-1e30L, 1.0L, distribution, false), 0.0L);
        EXPECT_EQ(r.RandSeed, 4u);
    }
    // A possible but unlikely delay is still drawn for.
    EXPECT_GE(r.Delay(-6.0L, 1.0L, distNormal, false), 0.0L);
    EXPECT_NE(r.RandSeed, 4u);
}

} // namespace
} // namespace fv

namespace fv {
namespace {

TEST(RandomDoublePath, SingleNearRefusesValuesCloseToARoundingBoundary) {
    float single = 0.0f;
    // Halfway between 1 and the next single, and within the margin of it on either side.
    EXPECT_FALSE(detail::SingleOfNear(1.0 + std::ldexp(1.0, -24), single));
    EXPECT_FALSE(detail::SingleOfNear(1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -45), single));
    EXPECT_FALSE(
        detail::SingleOfNear(-(1.0 + std::ldexp(1.0, -24) - std::ldexp(1.0, -45)), single));
    // Far from it.
    ASSERT_TRUE(detail::SingleOfNear(1.0 + std::ldexp(1.0, -30), single));
    EXPECT_EQ(single, 1.0f);
    ASSERT_TRUE(detail::SingleOfNear(-0.0, single));
    EXPECT_EQ(single, 0.0f);
    EXPECT_TRUE(std::signbit(single));
}

// Uniform singles as the generator gives them.
float NextSingle(std::uint32_t &state) {
    state = state * 134775813u + 1u;
    const long double u =
        (static_cast<long double>(static_cast<std::int32_t>(state)) + 2147483648.0L) /
        4294967296.0L;
    return static_cast<float>(u);
}

TEST(RandomDoublePath, NormalAndExponentialMatchTheExtendedFormulas) {
    std::uint32_t state = 12345;
    for (int i = 0; i < 300000; ++i) {
        const float u1 = NextSingle(state);
        const float u2 = NextSingle(state);
        if (u1 == 0.0f)
            continue;
        ASSERT_EQ(detail::Normal01Fast(u1, u2), detail::Normal01Extended(u1, u2))
            << u1 << " " << u2;
        for (float m : {5.0f, 1.5f, 0.3f})
            ASSERT_EQ(detail::ExponentialFast(m, u1), detail::ExponentialExtended(m, u1)) << u1;
    }
}

// Draws whose double value lies near a rounding boundary of the single take the extended path;
// they are found by scanning, and each must give the extended result.
TEST(RandomDoublePath, DrawsNearABoundaryTakeTheExtendedPath) {
    std::uint32_t state = 1;
    int normalFallbacks = 0;
    int exponentialFallbacks = 0;
    float single = 0.0f;
    for (int i = 0; i < 3000000 && (normalFallbacks < 5 || exponentialFallbacks < 5); ++i) {
        const float u1 = NextSingle(state);
        const float u2 = NextSingle(state);
        if (u1 == 0.0f)
            continue;
        const double normal = std::sqrt(-2.0 * std::log(static_cast<double>(u1))) *
                              std::sin(static_cast<double>(6.2831855f) * static_cast<double>(u2));
        if (!detail::SingleOfNear(normal, single)) {
            ++normalFallbacks;
            ASSERT_EQ(detail::Normal01Fast(u1, u2), detail::Normal01Extended(u1, u2));
        }
        const double exponential = -5.0 * std::log(static_cast<double>(u1));
        if (!detail::SingleOfNear(exponential, single)) {
            ++exponentialFallbacks;
            ASSERT_EQ(detail::ExponentialFast(5.0f, u1), detail::ExponentialExtended(5.0f, u1));
        }
    }
    EXPECT_GE(normalFallbacks, 5);
    EXPECT_GE(exponentialFallbacks, 5);
}

} // namespace
} // namespace fv
