#include "model/real.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace fv {

long long RoundHalfEven(long double x) {
    if (std::isnan(x))
        return 0;
    // Far outside any coordinate; clamped so the conversion stays defined.
    constexpr long double limit = 9.0e18L;
    if (x >= limit)
        return static_cast<long long>(limit);
    if (x <= -limit)
        return -static_cast<long long>(limit);
    long double lower = std::floor(x);
    long double diff = x - lower;
    long long r = static_cast<long long>(lower);
    if (diff > 0.5L || (diff == 0.5L && (r % 2 != 0)))
        ++r;
    return r;
}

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

// Within one binary exponent e of a positive x (a 6-byte real, so a whole multiple X of
// g = 2^(e - 39), 2^39 <= X < 2^40) adding step changes X by the same whole number D while the
// result stays inside that exponent: the long double sum rounds x + step to the grid g / 2^24,
// of which x is an even multiple, so that rounding (its ties included) depends on step alone, and
// rounding the result to the grid g then adds D x g, the nearest multiple of g to that rounded
// step, unless it lies exactly halfway (then the tie goes by the parity of X, which varies). The
// exact sum is within g of the result, so a result at least g inside the exponent's range has an
// exact sum inside it too. Returns false where this does not apply (the caller takes one step).
bool ConstantStep(double x, double step, std::int64_t &units, std::int64_t &increment,
                  int &exponent) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7FFu);
    // x > 0, a 6-byte real (the low 13 bits of its significand clear), exponent -100 to 900.
    if ((bits >> 63) != 0 || biased < 1023 - 100 || biased > 1023 + 900 || (bits & 0x1FFFu) != 0 ||
        !std::isfinite(step) || !(std::fabs(step) < x / 4))
        return false;
    const int e = biased - 1023; // x in [2^e, 2^(e + 1))
    units = static_cast<std::int64_t>(
        ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) >> 13);
    exponent = e - 39;
    // step in units of the grid 2^(e - 39); a power-of-two scaling, exact.
    const double r = step * std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 39 - e) << 52);
    auto whole = static_cast<std::int64_t>(r); // |r| < 2^38
    double fraction = r - static_cast<double>(whole);
    if (fraction < 0.0) {
        fraction += 1.0;
        --whole;
    }
    // The long double sum keeps step whole when step lies on its grid, 2^-24 units.
    const double scaled = fraction * 16777216.0;
    if (scaled != static_cast<double>(static_cast<std::int64_t>(scaled))) {
        const long double rounded =
            (static_cast<long double>(x) + static_cast<long double>(step)) - x; // exact
        const long double q = std::ldexp(rounded, 39 - e);
        const long double below = std::floor(q);
        if (q - below == 0.5L)
            return false;
        increment = static_cast<std::int64_t>(q - below < 0.5L ? below : below + 1.0L);
        return true;
    }
    if (fraction == 0.5)
        return false;
    increment = whole + (fraction > 0.5 ? 1 : 0);
    return true;
}

// units x 2^exponent, exactly (units below 2^40, exponent -139 to 861).
double Units(std::int64_t units, int exponent) {
    return static_cast<double>(units) *
           std::bit_cast<double>(static_cast<std::uint64_t>(1023 + exponent) << 52);
}

constexpr std::int64_t LowUnits = (std::int64_t{1} << 39) + 1;
constexpr std::int64_t HighUnits = (std::int64_t{1} << 40) - 2;

// room / step rounded down, for 0 <= room < 2^41 and 0 < step: the double quotient of two whole
// numbers below 2^53 is within one of the exact one, and the product checks it.
std::int64_t WholeQuotient(std::int64_t room, std::int64_t step) {
    auto q = static_cast<std::int64_t>(static_cast<double>(room) / static_cast<double>(step));
    if (q * step > room)
        --q;
    else if ((q + 1) * step <= room)
        ++q;
    return q;
}

// Repetitions that keep the result within [LowUnits, HighUnits].
std::int64_t StepsInside(std::int64_t units, std::int64_t increment) {
    if (increment > 0)
        return units > HighUnits ? 0 : WholeQuotient(HighUnits - units, increment);
    if (increment < 0)
        return units < LowUnits ? 0 : WholeQuotient(units - LowUnits, -increment);
    return std::numeric_limits<std::int64_t>::max();
}

} // namespace

double Real48RepeatSum(double x, double step, std::int64_t n) {
    while (n > 0) {
        std::int64_t units = 0;
        std::int64_t increment = 0;
        int exponent = 0;
        if (ConstantStep(x, step, units, increment, exponent)) {
            const std::int64_t k = std::min(n, StepsInside(units, increment));
            if (k > 0) {
                x = Units(units + k * increment, exponent);
                n -= k;
                continue;
            }
        }
        x = Real48Sum(x, step);
        --n;
    }
    return x;
}

std::int64_t Real48StepsWhilePositive(double &x, double step, std::int64_t limit) {
    std::int64_t count = 0;
    while (count < limit) {
        std::int64_t units = 0;
        std::int64_t increment = 0;
        int exponent = 0;
        if (ConstantStep(x, step, units, increment, exponent)) {
            // Inside the exponent the value stays above 0.
            const std::int64_t k = std::min(limit - count, StepsInside(units, increment));
            if (k > 0) {
                x = Units(units + k * increment, exponent);
                count += k;
                continue;
            }
        }
        const double next = Real48Sum(x, step);
        if (!(next > 0.0))
            break;
        x = next;
        ++count;
    }
    return count;
}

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
