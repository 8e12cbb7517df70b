#include "model/real.h"

#include <cmath>

namespace fv {

namespace {

// The rounding by its definition, for every encoding: nearest 40-bit significand, half to even,
// then 0 below the smallest 6-byte real.
long double RoundGeneral(long double x) {
    if (x == 0.0L || !std::isfinite(x))
        return x == 0.0L ? 0.0L : x;
    int e = 0;
    long double m = std::frexp(x, &e); // |m| in [0.5, 1)
    // 40 significant bits; nearbyint rounds half to even in the default rounding mode.
    long double r = std::nearbyint(std::ldexp(m, 40));
    long double v = std::ldexp(r, e - 40);
    int e2 = 0;
    std::frexp(v, &e2);
    if (e2 + 128 < 1)
        return 0.0L;
    return v;
}

} // namespace

double detail::Real48DoubleRare(long double x) {
    return static_cast<double>(RoundGeneral(x));
}

long double RoundReal48(long double x) {
    double rounded = 0.0;
    if (detail::RoundFortyBits(x, rounded))
        return rounded;
    return RoundGeneral(x);
}

std::array<std::uint8_t, 6> Real48Bytes(long double x) {
    std::array<std::uint8_t, 6> b{};
    long double v = RoundReal48(x);
    if (v == 0.0L || !std::isfinite(v))
        return b;
    int e = 0;
    long double m = std::frexp(std::fabs(v), &e); // v = m * 2^e, m in [0.5, 1)
    int biased = e + 128;
    if (biased > 255) { // beyond the format: the largest value of that sign
        biased = 255;
        m = 1.0L - std::ldexp(1.0L, -40);
    }
    std::uint64_t fraction =
        static_cast<std::uint64_t>(std::ldexp(m * 2.0L - 1.0L, 39)) & ((1ULL << 39) - 1);
    std::uint64_t word = fraction | (v < 0 ? (1ULL << 39) : 0);
    b[0] = static_cast<std::uint8_t>(biased);
    for (int i = 0; i < 5; ++i)
        b[1 + i] = static_cast<std::uint8_t>(word >> (8 * i));
    return b;
}

long double Real48Value(const std::array<std::uint8_t, 6> &b) {
    if (b[0] == 0)
        return 0.0L;
    std::uint64_t word = 0;
    for (int i = 0; i < 5; ++i)
        word |= static_cast<std::uint64_t>(b[1 + i]) << (8 * i);
    long double fraction = static_cast<long double>(word & ((1ULL << 39) - 1));
    long double v = std::ldexp(1.0L + fraction / 549755813888.0L, b[0] - 129);
    return (word >> 39) ? -v : v;
}

} // namespace fv
