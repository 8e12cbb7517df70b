// Reals of the model. The clock, the tick, firing times, transaction times and the statistics'
// sums are held as 6-byte reals: 40 significant bits (a hidden one and a 39-bit fraction), an
// exponent from -128 to 126, and no denormals. They are computed in long double and rounded, half
// to even, at every store; a seeded run repeats to the last bit only with that rounding, and the
// clock's loss-of-significance test depends on it. Every 6-byte real is exactly a double, so the
// stored value is a double. Means, variances and first-fire times are singles (float).
#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace fv {

// The nearest 6-byte real, half to even; 0 below the smallest one. Magnitudes above the largest
// 6-byte real are kept as they are: no run produces them, and a file cannot hold them.
long double RoundReal48(long double x);

namespace detail {

// The 40-bit rounding of x as a double, for the x whose nearest double has a binary exponent from
// -200 to 998 (every value of a run); false for the others (zeros, tiny and huge magnitudes,
// infinities, NaNs), which take the general path. With E that exponent, c = 1.5 x 2^(E + 24) puts
// the last bit of x + c at 2^(E - 39), the last of 40 significant bits of x, so the extended
// addition rounds x there, half to even; subtracting c is exact. This stays in the x87 registers
// apart from two eight-byte round trips: reading the bits of the extended value back right after
// storing it would stall the processor far longer.
inline bool RoundFortyBits(long double x, double &rounded) {
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && FLT_RADIX == 2
    const auto nearBits = std::bit_cast<std::uint64_t>(static_cast<double>(x));
    const auto biased = static_cast<unsigned>(nearBits >> 52) & 0x7FFu;
    if (biased < 1023u - 200u || biased > 1023u + 998u)
        return false;
    const double c = std::bit_cast<double>((static_cast<std::uint64_t>(biased + 24u) << 52) |
                                           (std::uint64_t{1} << 51));
    const long double r = (x + static_cast<long double>(c)) - static_cast<long double>(c);
    rounded = static_cast<double>(r); // 40 bits: exact
    // Below the smallest 6-byte real, 2^-128.
    if (((std::bit_cast<std::uint64_t>(rounded) >> 52) & 0x7FFu) < 1023u - 128u)
        rounded = 0.0;
    return true;
#else
    (void)x;
    (void)rounded;
    return false;
#endif
}

// RoundReal48 as a double, for the values RoundFortyBits leaves.
double Real48DoubleRare(long double x);

} // namespace detail

// The stored form of a value: RoundReal48(x) as a double (infinite beyond the range of a double).
// Every store of a tReal rounds, so this runs for nearly every arithmetic result of a run.
inline double Real48Double(long double x) {
    double rounded = 0.0;
    if (detail::RoundFortyBits(x, rounded))
        return rounded;
    return detail::Real48DoubleRare(x);
}

// std::trunc, without the two changes of the x87 rounding mode that std::trunc costs: for
// 0 < q < 2^63 the last bit of q + 2^63 is the unit, so the addition rounds q to a whole number,
// which is one too many when it rounded up.
inline long double TruncReal(long double q) {
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && FLT_RADIX == 2
    if (q > 0.0L && q < 9223372036854775808.0L) {
        const long double r = (q + 9223372036854775808.0L) - 9223372036854775808.0L;
        return r > q ? r - 1.0L : r;
    }
#endif
    return std::trunc(q);
}

// A stored 6-byte real. Arithmetic happens in long double through the conversion; assigning the
// result rounds it again.
class tReal {
public:
    constexpr tReal() = default;
    tReal(long double x) : Value(Real48Double(x)) {}
    operator long double() const { return Value; }
    double AsDouble() const { return Value; }

    tReal &operator+=(long double x) { return *this = tReal(static_cast<long double>(Value) + x); }
    tReal &operator-=(long double x) { return *this = tReal(static_cast<long double>(Value) - x); }

private:
    double Value = 0.0;
};

// The 6 bytes of the file form: byte 0 the exponent biased by 129 (0 for the value 0), bytes 1
// to 5 a little-endian 40-bit word, sign in the top bit, fraction in the low 39 bits.
std::array<std::uint8_t, 6> Real48Bytes(long double x);
long double Real48Value(const std::array<std::uint8_t, 6> &bytes);

} // namespace fv
