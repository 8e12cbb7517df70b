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
#include <cstdint>
#include <cstring>

namespace fv {

// The nearest 6-byte real, half to even; 0 below the smallest one. Magnitudes above the largest
// 6-byte real are kept as they are: no run produces them, and a file cannot hold them.
long double RoundReal48(long double x);

namespace detail {
// The encodings Real48Double leaves to the general rounding: zeros, denormals, infinities, NaNs.
double Real48DoubleRare(long double x);
} // namespace detail

// The stored form of a value: RoundReal48(x) as a double (infinite beyond the range of a double).
// Every store of a tReal rounds, so this runs for nearly every arithmetic result of a run: the
// 64-bit significand of the x87 extended format is cut to 40 bits with integer operations and put
// together as a double directly.
inline double Real48Double(long double x) {
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && FLT_RADIX == 2
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, &x, sizeof significand);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char *>(&x) + 8,
                sizeof signAndExponent);
    const int biased = signAndExponent & 0x7FFF;
    if (biased == 0 || biased == 0x7FFF || (significand >> 63) == 0)
        return detail::Real48DoubleRare(x);
    std::uint64_t kept = significand >> 24; // the hidden one and 39 fraction bits
    const std::uint64_t dropped = significand & 0xFFFFFFu;
    kept += (dropped + (kept & 1u)) > 0x800000u ? 1u : 0u;              // half to even
    const int exponent = biased - 16383 + static_cast<int>(kept >> 40); // a carry adds a binade
    const std::uint64_t sign = static_cast<std::uint64_t>(signAndExponent >> 15) << 63;
    if (exponent < -128)
        return 0.0;
    if (exponent > 1023)
        return std::bit_cast<double>(sign | 0x7FF0000000000000u);
    const std::uint64_t fraction = (kept & ((std::uint64_t{1} << 39) - 1)) << 13;
    return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                                 fraction);
#else
    return static_cast<double>(RoundReal48(x));
#endif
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
