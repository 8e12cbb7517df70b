#include "model/real.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace fv;

namespace {

long double Ulp40(long double x) {
    int e = 0;
    std::frexp(x, &e);
    return std::ldexp(1.0L, e - 40);
}

// The rounding as defined, step by step through the library: the fast rounding must give exactly
// this for every value.
long double ReferenceRound(long double x) {
    if (x == 0.0L || !std::isfinite(x))
        return x == 0.0L ? 0.0L : x;
    int e = 0;
    const long double m = std::frexp(x, &e);
    const long double v = std::ldexp(std::nearbyint(std::ldexp(m, 40)), e - 40);
    int e2 = 0;
    std::frexp(v, &e2);
    return e2 + 128 < 1 ? 0.0L : v;
}

// The value significand x 2^(exponent - 63): the top bit of a 64-bit significand has the weight
// 2^exponent.
long double Make(std::uint64_t significand, int exponent, bool negative = false) {
    const long double v = std::ldexp(static_cast<long double>(significand), exponent - 63);
    return negative ? -v : v;
}

::testing::AssertionResult SameAsReference(long double x) {
    const long double want = ReferenceRound(x);
    const long double got = RoundReal48(x);
    const auto same = [](long double a, long double b) {
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    };
    if (!same(got, want))
        return ::testing::AssertionFailure() << "RoundReal48(" << static_cast<double>(x) << ")";
    const double stored = tReal(x).AsDouble();
    const double wantStored = static_cast<double>(want);
    if (!(std::isnan(stored) && std::isnan(wantStored)) &&
        !(stored == wantStored && std::signbit(stored) == std::signbit(wantStored)))
        return ::testing::AssertionFailure() << "tReal(" << static_cast<double>(x) << ")";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(RoundHalfEven, WholeNumbersHalfToEven) {
    struct Case {
        long double In;
        long long Out;
    } cases[] = {{0.5L, 0},   {1.5L, 2},    {2.5L, 2},      {-0.5L, 0}, {-1.5L, -2},
                 {-2.5L, -2}, {2.4999L, 2}, {-2.5001L, -3}, {7.0L, 7}};
    for (const Case &c : cases)
        EXPECT_EQ(RoundHalfEven(c.In), c.Out) << static_cast<double>(c.In);
}

TEST(Real48, RoundsToFortyBitsHalfToEven) {
    const long double half = std::ldexp(1.0L, -40); // half a unit at 1.0
    struct Case {
        long double In, Out;
    } cases[] = {
        {1.0L + half, 1.0L},                              // tie, even is below
        {1.0L + 3 * half, 1.0L + 4 * half},               // tie, even is above
        {1.0L + half + half / 4, 1.0L + 2 * half},        // above the tie
        {-(1.0L + 3 * half), -(1.0L + 4 * half)},         // symmetric for negatives
        {std::ldexp(1.0L, -128), std::ldexp(1.0L, -128)}, // smallest stored value
        {std::ldexp(1.0L, -129), 0.0L},                   // below it: no denormals
        {0.0L, 0.0L},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundReal48(c.In), c.Out) << static_cast<double>(c.In);
}

TEST(Real48, StoredValuesHaveFortyBits) {
    for (long double x : {0.1L, 1.0L / 3.0L, 2.0L / 3.0L, 1e10L / 7.0L, 123456.789L}) {
        long double r = RoundReal48(x);
        EXPECT_LE(std::fabs(r - x), Ulp40(x) / 2) << static_cast<double>(x);
        long double scaled = std::ldexp(r, 40 - std::ilogb(r) - 1);
        EXPECT_EQ(scaled, std::trunc(scaled)) << static_cast<double>(x);
    }
}

TEST(Real48, AssignmentRounds) {
    tReal r = 0.1L;
    EXPECT_EQ(static_cast<long double>(r), RoundReal48(0.1L));
    EXPECT_NE(r.AsDouble(), 0.1); // 40 bits are fewer than a double's 53
    r += 0.2L;
    EXPECT_EQ(static_cast<long double>(r), RoundReal48(RoundReal48(0.1L) + 0.2L));
}

TEST(Real48, ByteFormOfKnownValues) {
    using B = std::array<std::uint8_t, 6>;
    EXPECT_EQ(Real48Bytes(0.0L), (B{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Real48Bytes(1.0L), (B{0x81, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Real48Bytes(-1.0L), (B{0x81, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(Real48Bytes(0.5L), (B{0x80, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Real48Bytes(0.1L), (B{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
    EXPECT_EQ(Real48Bytes(99999.0L), (B{0x91, 0x00, 0x00, 0x80, 0x4F, 0x43}));
}

TEST(Real48, ByteFormRoundTrips) {
    for (long double x : {0.1L, 1.0L / 3.0L, -2.5L, 99999.0L, 1e-30L, 1e30L, 0.0L}) {
        EXPECT_EQ(Real48Value(Real48Bytes(x)), RoundReal48(x)) << static_cast<double>(x);
    }
}

TEST(Real48, FastRoundingMatchesTheDefinitionAtTheEdges) {
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    constexpr std::uint64_t tie = 0x800000; // half a unit of the 40th bit
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double values[] = {
        // Exact ties with an even and an odd 40th bit, and their neighbours.
        Make(top | tie, 0), Make(top | (tie << 1) | tie, 0), Make(top | tie, 5, true),
        Make(top | tie | 1, 0), Make(top | (tie - 1), 0), Make(top | (tie << 1) | tie, -60),
        // Rounding up into the next binade.
        Make(~std::uint64_t{0}, 0), Make(0xFFFFFFFFFF800000, 10), Make(0xFFFFFFFFFF7FFFFF, 10),
        // The smallest 6-byte real, values rounding up to it, and values below it.
        Make(top, -128), Make(top, -128, true), Make(0xFFFFFFFFFF800000, -129),
        Make(0xFFFFFFFFFF7FFFFF, -129), Make(0xFFFFFFFFFFFFFFFF, -129, true), Make(top, -129),
        Make(top | tie, -150), 1e-300L, std::numeric_limits<long double>::min(),
        std::numeric_limits<long double>::denorm_min(),
        -std::numeric_limits<long double>::min() / 8,
        // Large exponents: beyond what a double holds, and up to the largest extended value.
        Make(top | tie, 998), Make(top | tie, 999), Make(0xFFFFFFFFFF800000, 1023),
        Make(top, 1024, true), 1e4000L, std::numeric_limits<long double>::max(),
        -std::numeric_limits<long double>::max(),
        // Values every run stores.
        0.1L, -0.1L, 1.0L / 3.0L, 719.9999995613471L, 12345678.9L,
        // Zeros, infinities and NaN.
        0.0L, -0.0L, inf, -inf, std::numeric_limits<long double>::quiet_NaN()};
    for (long double x : values)
        EXPECT_TRUE(SameAsReference(x));
}

TEST(Real48, FastRoundingMatchesTheDefinitionOnRandomValues) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 300000; ++i) {
        std::uint64_t significand = random() | (std::uint64_t{1} << 63);
        if (i % 3 == 0) // on or next to a tie
            significand = (significand & ~std::uint64_t{0xFFFFFF}) + 0x800000 + (random() % 3) - 1;
        int exponent = 0;
        switch (i % 4) {
        case 0: // anywhere a double reaches, and beyond
            exponent = static_cast<int>(random() % 2400) - 1200;
            break;
        case 1: // around the smallest 6-byte real
            exponent = static_cast<int>(random() % 24) - 140;
            break;
        default: // the magnitudes of clocks, delays and sums
            exponent = static_cast<int>(random() % 80) - 40;
            break;
        }
        ASSERT_TRUE(SameAsReference(Make(significand, exponent, (random() & 1) != 0)))
            << std::hex << significand << " " << std::dec << exponent;
    }
}

namespace {

// What the double path must reproduce: the long double sum or difference, rounded.
double ExtendedSum(double a, double b) {
    return Real48Double(static_cast<long double>(a) + static_cast<long double>(b));
}
double ExtendedDifference(double a, double b) {
    return Real48Double(static_cast<long double>(a) - static_cast<long double>(b));
}

} // namespace

TEST(Real48, DoubleSumsTakeTheExtendedPathAtAHalfwayPoint) {
    const double one = 1.0;
    struct tCase {
        double B;
        double Expected; // the long double sum, rounded
    };
    const tCase cases[] = {
        // Exactly halfway: even, down.
        {std::ldexp(1.0, -40), 1.0},
        // Just above halfway, but below the last bit of a long double: its sum rounds onto the
        // halfway point and then to even; a double sum lands there too.
        {std::ldexp(1.0, -40) + std::ldexp(1.0, -100), 1.0},
        // Above halfway by a bit a long double keeps and a double loses: up. Rounding the
        // double sum to forty bits without the extended path would give 1.
        {std::ldexp(1.0, -40) + std::ldexp(1.0, -60), 1.0 + std::ldexp(1.0, -39)},
        // Halfway from an odd neighbour: even, up.
        {std::ldexp(3.0, -40), 1.0 + std::ldexp(1.0, -38)},
    };
    for (const tCase &c : cases) {
        EXPECT_EQ(Real48Sum(one, c.B), c.Expected) << c.B;
        EXPECT_EQ(ExtendedSum(one, c.B), c.Expected) << c.B;
        EXPECT_EQ(Real48Difference(-one, c.B), -c.Expected) << c.B;
    }
}

TEST(Real48, DoubleSumsMatchTheExtendedPathOnRandomOperands) {
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::uniform_int_distribution<int> gap(0, 70);
    for (int i = 0; i < 2000000; ++i) {
        const int e = exponent(gen);
        const double a = Real48Double(std::ldexp(mantissa(gen), e));
        // Operands on the tick's grid, near it, and far below the other's last bit.
        const double b = (i % 3 == 0) ? Real48Double(0.2L)
                                      : Real48Double(std::ldexp(mantissa(gen), e - gap(gen)));
        const double sa = (i & 4) ? -a : a;
        ASSERT_EQ(Real48Sum(sa, b), ExtendedSum(sa, b)) << sa << " + " << b;
        ASSERT_EQ(Real48Difference(sa, b), ExtendedDifference(sa, b)) << sa << " - " << b;
        ASSERT_EQ(Real48Sum(b, sa), ExtendedSum(b, sa)) << b << " + " << sa;
    }
}

TEST(Real48, RepeatedTicksOnTheDoublePathMatchTheExtendedClock) {
    for (long double tick : {0.1L, 0.2L, 0.05L, 0.3L, 1.0L / 3.0L}) {
        tReal t = tick;
        tReal fast;
        long double slow = 0.0L;
        for (int i = 0; i < 200000; ++i) {
            fast = RealSum(fast, t);
            slow = Real48Double(slow + static_cast<long double>(t));
            ASSERT_EQ(fast.AsDouble(), static_cast<double>(slow)) << tick << " at " << i;
        }
    }
}

TEST(Real48, RepeatedSumsMatchTheStepByStepLoop) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> mantissa(0.5, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<int> gap(-2, 40);
    for (int i = 0; i < 3000; ++i) {
        const int e = exponent(gen);
        double x = Real48Double(std::ldexp(mantissa(gen), e));
        double step = Real48Double(std::ldexp(mantissa(gen), e - gap(gen)));
        if (i % 2)
            step = -step;
        // A step whose long double sum rounds exactly halfway: the parity of x decides.
        if (i % 7 == 0)
            step = std::ldexp(1.0, e - 40) * (i % 14 == 0 ? 1 : -1);
        const std::int64_t n = i % 500;
        double slow = x;
        std::int64_t positive = 0;
        bool stillPositive = true;
        for (std::int64_t k = 0; k < n; ++k) {
            slow = Real48Sum(slow, step);
            if (stillPositive && slow > 0)
                ++positive;
            else
                stillPositive = false;
        }
        ASSERT_EQ(Real48RepeatSum(x, step, n), slow) << x << " " << step << " " << n;
        double left = x;
        const std::int64_t count = Real48StepsWhilePositive(left, step, n);
        if (x > 0) {
            ASSERT_EQ(count, positive) << x << " " << step << " " << n;
            double check = x;
            for (std::int64_t k = 0; k < count; ++k)
                check = Real48Sum(check, step);
            ASSERT_EQ(left, check);
        }
    }
}

TEST(Real48, RepeatedSumsCrossManyExponents) {
    // A counter growing from 0 by the tick, and a job time running down to 0.
    for (double tick : {Real48Double(0.2L), Real48Double(0.1L), Real48Double(1.0L / 3.0L), 0.25}) {
        double slow = 0.0;
        for (int k = 0; k < 100000; ++k)
            slow = Real48Sum(slow, tick);
        EXPECT_EQ(Real48RepeatSum(0.0, tick, 100000), slow);
        double left = Real48Double(4321.123L);
        double loop = left;
        std::int64_t steps = 0;
        while (Real48Sum(loop, -tick) > 0) {
            loop = Real48Sum(loop, -tick);
            ++steps;
        }
        EXPECT_EQ(Real48StepsWhilePositive(left, -tick, 1 << 30), steps);
        EXPECT_EQ(left, loop);
    }
}

// The band stepping against the extended sum by its definition, on steps built to sit on the
// rounding points: halfway on the long double grid g / 2^24 (either parity), halfway between two
// multiples of g (the fallback), just beside both, steps below one unit with bits past the double
// fraction of 1 + r, and steps from a quarter to half of x.
TEST(Real48, BandSteppingKeepsEveryRoundingPoint) {
    struct tCase {
        double Units;  // the step in units of g = 2^(e - 39) of the start value
        bool Negative; // the step runs the value down
    };
    const double fine = std::ldexp(1.0, -24);
    const std::vector<tCase> cases = {{1000.0 + fine / 2, false},
                                      {1000.0 + 3 * fine / 2, false},
                                      {1000.0 + fine / 2, true},
                                      {1000.0 + 3 * fine / 2, true},
                                      {1000.5, false},
                                      {1000.5, true},
                                      {1000.5 + fine / 2, false},
                                      {1000.5 - fine / 2, false},
                                      {1000.5 + fine / 2, true},
                                      {1000.5 - fine / 2, true},
                                      {1000.5 + fine, true},
                                      {1000.5 - fine, false},
                                      {0.5 - fine / 2, false},
                                      {0.5 - fine / 2 - std::ldexp(1.0, -60), true},
                                      {std::ldexp(1.0, -60), true},
                                      {1.0 - fine / 2 - std::ldexp(1.0, -70), true},
                                      {std::ldexp(0.3, 39), true},
                                      {std::ldexp(0.45, 39), true},
                                      {std::ldexp(0.3, 39) + 0.5, true}};
    for (const double start : {std::ldexp(1.0, 39) + 12345.0, std::ldexp(1.0, 40) - 4.0,
                               std::ldexp(1.0, 39) * 1.7 + 1.0}) {
        for (int e : {-20, 0, 3, 40}) {
            const double x = std::ldexp(start, e - 39);
            for (const tCase &c : cases) {
                const double step = std::ldexp(c.Negative ? -c.Units : c.Units, e - 39);
                double slow = x;
                std::int64_t positive = 0;
                bool stillPositive = true;
                for (int k = 0; k < 3000; ++k) {
                    slow = Real48Double(static_cast<long double>(slow) +
                                        static_cast<long double>(step));
                    if (stillPositive && slow > 0)
                        ++positive;
                    else
                        stillPositive = false;
                    if (k < 64 || k % 97 == 0) {
                        ASSERT_EQ(Real48RepeatSum(x, step, k + 1), slow)
                            << x << " " << step << " " << k;
                    }
                }
                double left = x;
                ASSERT_EQ(Real48StepsWhilePositive(left, step, 3000), positive) << x << " " << step;
            }
        }
    }
}

// The clock's one-tick step against Real48Sum: from 0 across many exponents, a counter set back
// or elsewhere in between (the kept band must not be used for it), a step whose halves are odd in
// some exponents, and a step too small to move the value (the loss of significance).
TEST(Real48, NextTickMatchesTheSum) {
    for (const double tick : {Real48Double(0.2L), Real48Double(1.0L / 3.0L), 0.25,
                              std::ldexp(1.0, -30) * 3.0, Real48Double(1.0e-7L)}) {
        tRealSteps steps(tick);
        double fast = 0.0;
        double slow = 0.0;
        for (int k = 0; k < 200000; ++k) {
            if (k == 70000) {
                fast = slow = Real48Double(1.5L);
            } else if (k == 140000) {
                fast = slow = Real48Double(12345.678L);
            }
            fast = steps.Next(fast);
            slow = Real48Sum(slow, tick);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(slow))
                << tick << " at " << k;
        }
    }
    tRealSteps tiny(std::ldexp(1.0, -60));
    const double big = Real48Double(1.0e6L);
    EXPECT_EQ(tiny.Next(big), big);
    EXPECT_EQ(tiny.Next(tiny.Next(big)), big);
}

namespace {

// WhilePositive by its definition: the extended difference, rounded, one repetition at a time.
std::int64_t PlainWhilePositive(double &x, double step, std::int64_t limit) {
    std::int64_t count = 0;
    while (count < limit) {
        const double next =
            Real48Double(static_cast<long double>(x) + static_cast<long double>(step));
        if (!(next > 0.0))
            break;
        x = next;
        ++count;
    }
    return count;
}

// A 6-byte real of units x 2^(exponent - 39).
double Units40(std::int64_t units, int exponent) {
    return std::ldexp(static_cast<double>(units), exponent - 39);
}

} // namespace

// A job's end, found by one division, against the repetitions themselves: ticks whose units in
// the last place hit the tie of every exponent above them (odd, or a one followed by k zeros),
// the extreme units, common and random ticks; job times at the edges of the exponents, times that
// put a repetition just beside an edge (within the error the roundings add up to, and just
// outside it), odd units where the first repetition is a tie, times below, at and just above the
// tick, and the limit falling at random inside the run, at its end and just before.
TEST(Real48, JobEndsByDivisionMatchTheRepetitions) {
    std::mt19937_64 gen(20);
    std::vector<double> ticks = {Real48Double(0.2L),
                                 Real48Double(0.1L),
                                 Real48Double(1.0L / 3.0L),
                                 0.25,
                                 Real48Double(0.05L),
                                 Units40((std::int64_t{1} << 40) - 1, 0),
                                 Units40(std::int64_t{1} << 39, -3)};
    std::uniform_int_distribution<std::int64_t> significand(std::int64_t{1} << 39,
                                                            (std::int64_t{1} << 40) - 1);
    std::uniform_int_distribution<int> exponent(-60, 60);
    for (int k = 1; k <= 24; ++k) {
        // M = ...1 followed by k - 1 zeros: a tie in band k and in every band below it.
        const std::int64_t base = significand(gen) >> k << k;
        ticks.push_back(Units40(base | (std::int64_t{1} << (k - 1)), exponent(gen)));
        ticks.push_back(Units40(base | (std::int64_t{1} << (k - 1)) | 1, exponent(gen)));
    }
    for (int i = 0; i < 40; ++i)
        ticks.push_back(Units40(significand(gen), exponent(gen)));

    std::uniform_int_distribution<std::int64_t> offset(-3000, 3000);
    std::uniform_int_distribution<int> edge(0, 14);
    std::uniform_int_distribution<int> ratio(0, 4000);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (const double tick : ticks) {
        int et = 0;
        std::frexp(tick, &et);
        --et; // tick in [2^et, 2^(et + 1))
        const double g = std::ldexp(1.0, et - 39);
        std::vector<double> starts = {tick,         tick + g,     tick - g, 2 * tick,
                                      2 * tick + g, 3 * tick - g, 0.0,      -tick};
        for (int e = et - 1; e <= et + 14; ++e) {
            starts.push_back(std::ldexp(1.0, e));
            starts.push_back(std::ldexp(1.0, e) + std::ldexp(1.0, e - 39));
            starts.push_back(std::ldexp(1.0, e) - std::ldexp(1.0, e - 40));
        }
        for (int i = 0; i < 60; ++i) {
            // A repetition lands within a few thousand units of the edge of an exponent.
            const long double near = std::ldexp(1.0L, et + 1 + edge(gen)) +
                                     (i % 5 + 1) * static_cast<long double>(tick) +
                                     offset(gen) * static_cast<long double>(g) / (i % 3 + 1);
            starts.push_back(Real48Double(near));
            // A random time, and the same with odd units.
            const double x = Real48Double(static_cast<long double>(tick) *
                                          (ratio(gen) + static_cast<long double>(fraction(gen))));
            starts.push_back(x);
            int ex = 0;
            std::frexp(x, &ex);
            if (x > 0.0)
                starts.push_back(std::ldexp(std::ldexp(x, 40 - ex) + (i % 2 ? 1.0 : 0.0), ex - 40));
        }
        tRealSteps down(-tick);
        tRealSteps up(tick);
        for (const double start : starts) {
            // Every value the repetitions take while above 0.
            std::vector<double> values = {start};
            for (double next = start;;) {
                double x = next;
                if (PlainWhilePositive(x, -tick, 1) == 0)
                    break;
                values.push_back(next = x);
            }
            const auto steps = static_cast<std::int64_t>(values.size()) - 1;
            // No limit, the limit inside the run, at its last repetition and just before.
            for (const std::int64_t limit :
                 {std::int64_t{1} << 40, std::int64_t{0}, std::int64_t{1}, steps / 3, steps / 2 + 1,
                  steps - 1, steps}) {
                if (limit < 0)
                    continue;
                const std::int64_t n = std::min(limit, steps);
                double left = start;
                ASSERT_EQ(down.WhilePositive(left, limit), n) << start << " - " << tick;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(left),
                          std::bit_cast<std::uint64_t>(values[static_cast<std::size_t>(n)]))
                    << start << " - " << tick << " limit " << limit;
            }
            // A positive step never reaches 0: every repetition counts.
            if (start > 0.0 && steps < 3000) {
                double plainUp = start;
                const std::int64_t upSteps = PlainWhilePositive(plainUp, tick, steps + 5);
                double left = start;
                ASSERT_EQ(up.WhilePositive(left, steps + 5), upSteps) << start << " + " << tick;
                ASSERT_EQ(left, plainUp) << start << " + " << tick;
            }
        }
    }
    // Jobs of 2^10 to 2^23 ticks: the highest bands the division form takes and the first it
    // leaves to the walk, for ticks whose rounding errors add up fast or not at all.
    for (const double tick : {Real48Double(0.2L), Real48Double(1.0L / 3.0L), 0.25,
                              Units40((std::int64_t{1} << 40) - 1, -2)}) {
        tRealSteps down(-tick);
        for (int j = 10; j <= 23; ++j) {
            for (const long double part : {1.0L, 1.9L}) {
                const double start =
                    Real48Double(static_cast<long double>(tick) * std::ldexp(part, j));
                // On the double path (Real48Sum is the extended sum, tested above): millions
                // of repetitions.
                double plain = start;
                std::int64_t steps = 0;
                for (double next = Real48Sum(plain, -tick); next > 0.0;
                     next = Real48Sum(plain, -tick)) {
                    plain = next;
                    ++steps;
                }
                double left = start;
                ASSERT_EQ(down.WhilePositive(left, std::int64_t{1} << 30), steps)
                    << tick << " 2^" << j << " x " << static_cast<double>(part);
                ASSERT_EQ(left, plain);
            }
        }
    }
    // Jobs far longer than the division form's bands, and a step too small to move the time.
    for (const double tick : {Real48Double(0.2L), Units40(std::int64_t{1} << 39 | 1, -5)}) {
        const double start = Real48Double(static_cast<long double>(tick) * 5000000.5L);
        double plain = start;
        const std::int64_t steps = PlainWhilePositive(plain, -tick, std::int64_t{1} << 30);
        double left = start;
        tRealSteps down(-tick);
        ASSERT_EQ(down.WhilePositive(left, std::int64_t{1} << 30), steps);
        ASSERT_EQ(left, plain);
    }
    tRealSteps tiny(-std::ldexp(1.0, -60));
    double big = Real48Double(1.0e6L);
    EXPECT_EQ(tiny.WhilePositive(big, 12345), 12345);
    EXPECT_EQ(big, Real48Double(1.0e6L));
}

// Repetitions whose last result lands on the edge of the exponent they start in, or a few units
// beside it, from above and below: whole steps, steps of an odd number of half units from even
// units, and steps with a fraction of a unit; one repetition and many.
TEST(Real48, RepeatedSumsEndingAtAnExponentsEdge) {
    const std::int64_t top = std::int64_t{1} << 40;
    const std::int64_t bottom = std::int64_t{1} << 39;
    for (const double units : {1.0, 3.0, 1000.0, 1000.5, 1001.5, 999.25, 4321.75, 12345.0}) {
        for (const std::int64_t n : {1, 2, 7, 100, 3000}) {
            for (int beside = -4; beside <= 4; ++beside) {
                for (const bool down : {false, true}) {
                    // The exact end lies `beside` units from the edge the steps run to.
                    const auto travel =
                        static_cast<std::int64_t>(std::ceil(units * static_cast<double>(n)));
                    std::int64_t start = down ? bottom + beside + travel : top + beside - travel;
                    if (units != std::floor(units))
                        start &= ~std::int64_t{1}; // even units: a tie goes the same way each time
                    if (start < bottom || start >= top)
                        continue;
                    for (const int e : {-10, 0, 17}) {
                        const double x = Units40(start, e);
                        const double step = std::ldexp(down ? -units : units, e - 39);
                        double slow = x;
                        for (std::int64_t k = 0; k < n; ++k)
                            slow = Real48Double(static_cast<long double>(slow) +
                                                static_cast<long double>(step));
                        ASSERT_EQ(Real48RepeatSum(x, step, n), slow)
                            << start << " " << units << " x " << n << (down ? " down" : " up");
                        tRealSteps steps(step);
                        double left = x;
                        const std::int64_t count = steps.WhilePositive(left, n);
                        ASSERT_EQ(count, n);
                        ASSERT_EQ(left, slow);
                    }
                }
            }
        }
    }
}
