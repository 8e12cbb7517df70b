// Reals of the model. The clock, the tick, firing times, transaction times and the statistics'
// sums are held as 6-byte reals: 40 significant bits (a hidden one and a 39-bit fraction), an
// exponent from -128 to 126, and no denormals. They are computed in long double and rounded, half
// to even, at every store; a seeded run repeats to the last bit only with that rounding, and the
// clock's loss-of-significance test depends on it. Every 6-byte real is exactly a double, so the
// stored value is a double. Means, variances and first-fire times are singles (float).
#pragma once

#include <array>
#include <cstdint>

namespace fv {

// The nearest 6-byte real, half to even; 0 below the smallest one. Magnitudes above the largest
// 6-byte real are kept as they are: no run produces them, and a file cannot hold them.
long double RoundReal48(long double x);

// A stored 6-byte real. Arithmetic happens in long double through the conversion; assigning the
// result rounds it again.
class tReal {
public:
    constexpr tReal() = default;
    tReal(long double x) : Value(static_cast<double>(RoundReal48(x))) {}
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
