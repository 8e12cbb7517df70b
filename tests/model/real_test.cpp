#include "model/real.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fv;

namespace {

long double Ulp40(long double x) {
    int e = 0;
    std::frexp(x, &e);
    return std::ldexp(1.0L, e - 40);
}

} // namespace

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
