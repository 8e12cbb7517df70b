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
#include <vector>

namespace fv {

// The nearest whole number, half to even, as every rounding of the model does (coordinates,
// extents, counts shown); clamped to +-9e18, 0 for a NaN.
long long RoundHalfEven(long double x);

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

namespace detail {

// RN40 of a double s that is the RN53 of some exact value x: the magic-constant addition of
// RoundFortyBits done in double. With E the exponent of s, c = 1.5 x 2^(E + 13) puts the last bit
// of s + c at 2^(E - 39). False when s lies exactly halfway between two 6-byte reals (then s
// itself may be a rounding of x to that point, and only the caller's exact path knows the side),
// and for the values RoundFortyBits leaves.
inline bool RoundFortyBitsOfDouble(double s, double &rounded) {
    const auto bits = std::bit_cast<std::uint64_t>(s);
    const auto biased = static_cast<unsigned>(bits >> 52) & 0x7FFu;
    if (biased < 1023u - 200u || biased > 1023u + 998u || (bits & 0x1FFFu) == 0x1000u)
        return false;
    const double c = std::bit_cast<double>((static_cast<std::uint64_t>(biased + 13u) << 52) |
                                           (std::uint64_t{1} << 51));
    rounded = (s + c) - c;
    if (((std::bit_cast<std::uint64_t>(rounded) >> 52) & 0x7FFu) < 1023u - 128u)
        rounded = 0.0;
    return true;
}

} // namespace detail

// Real48Double(static_cast<long double>(a) + b), bit for bit, mostly without the x87 unit. The
// long double sum y = RN64(a + b) and the double sum s = RN53(a + b) round the same exact value;
// every point halfway between two 6-byte reals has 41 significant bits, so it is a double and a
// long double. RN40(y) can differ from RN40(s) only when a halfway point lies between a + b and y
// or s, which rounding to nearest rules out, or when y or s is that point; y on it puts s on it as
// well (the coarser grid holds the point, and a + b is nearer to it than half a step of either
// grid), and s on it takes the extended path.
inline double Real48Sum(double a, double b) {
    double rounded = 0.0;
    const double s = a + b;
    if (detail::RoundFortyBitsOfDouble(s, rounded))
        return rounded;
    // A double sum of 0 is exact, so the long double one is 0 as well, and it is stored as +0.
    if (s == 0.0)
        return 0.0;
    return Real48Double(static_cast<long double>(a) + static_cast<long double>(b));
}

// Real48Double(static_cast<long double>(a) - b), by the same argument.
inline double Real48Difference(double a, double b) {
    double rounded = 0.0;
    const double s = a - b;
    if (detail::RoundFortyBitsOfDouble(s, rounded))
        return rounded;
    if (s == 0.0)
        return 0.0;
    return Real48Double(static_cast<long double>(a) - static_cast<long double>(b));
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
    // The same for an operand that is a 6-byte real already (a double), on the double path.
    tReal &operator+=(tReal x) { return *this = Exact(Real48Sum(Value, x.Value)); }
    tReal &operator-=(tReal x) { return *this = Exact(Real48Difference(Value, x.Value)); }

    // A value known to be a 6-byte real (the result of a rounding above), stored as it is.
    static tReal Exact(double rounded) {
        tReal r;
        r.Value = rounded;
        return r;
    }

private:
    double Value = 0.0;
};

// tReal(static_cast<long double>(a) + b) and tReal(static_cast<long double>(a) - b) for two stored
// reals, on the double path.
inline tReal RealSum(tReal a, tReal b) {
    return tReal::Exact(Real48Sum(a.AsDouble(), b.AsDouble()));
}
inline tReal RealDifference(tReal a, tReal b) {
    return tReal::Exact(Real48Difference(a.AsDouble(), b.AsDouble()));
}
// tReal(a + x) for any long double x; the double path when x is a double.
inline tReal RealSum(tReal a, long double x) {
    const double d = static_cast<double>(x);
    if (static_cast<long double>(d) == x)
        return tReal::Exact(Real48Sum(a.AsDouble(), d));
    return tReal(static_cast<long double>(a) + x);
}
// tReal(x - y) for any long doubles; the double path when both are doubles.
inline tReal RealDifference(long double x, long double y) {
    const double dx = static_cast<double>(x);
    const double dy = static_cast<double>(y);
    if (static_cast<long double>(dx) == x && static_cast<long double>(dy) == y)
        return tReal::Exact(Real48Difference(dx, dy));
    return tReal(x - y);
}

namespace detail {

// The 40-bit rounding, half to even, of a double from 2^-128 up to below 2^998 (biased exponent
// 895 to 2020), on its bits: adding 0xFFF and bit 13, the last of the 40 significant bits, carries
// into bit 13 exactly when the 13 bits below are more than half a step, or half of one with bit 13
// set (odd); the carry runs on into the exponent when the 40 bits were all ones, which is the
// rounding up to the next power of two. The sign bit is left, so the magnitude rounds, as it does
// to nearest. The result is at least 2^-128: none is flushed to 0.
inline double RoundFortyBitsInRange(std::uint64_t bits) {
    return std::bit_cast<double>((bits + 0xFFFu + ((bits >> 13) & 1u)) & ~std::uint64_t{0x1FFF});
}

// The stored form of x + y for two 6-byte reals, given s, their double sum, when the double path
// decides it (a difference is the sum with y negated): s from 2^-128 up to below 2^998 that is not
// halfway between two 6-byte reals or is the exact sum, and +0. Real48Sum's argument above shows
// that the long double sum rounds to the same 6-byte real as s where s is not halfway; where s is
// halfway and exact (the two-sum's error is 0) the long double sum is s itself and rounds, half to
// even, as RoundFortyBitsInRange does. On the times of a run exact halfway sums are common: their
// bits end far above a double's last place, so sums are exact, and about a quarter of them lie
// halfway. A zero sum is exact, and the long double one is stored as +0. False for the rest (an
// inexact halfway sum, zeros of other signs, tiny, huge and non-finite sums), which the rounding
// of Real48Double decides.
inline bool StoredSum(double x, double y, double s, double &rounded) {
    const auto bits = std::bit_cast<std::uint64_t>(s);
    const auto biased = static_cast<unsigned>(bits >> 52) & 0x7FFu;
    const bool halfway = (bits & 0x1FFFu) == 0x1000u;
    const double yPart = s - x;
    const double error = (x - (s - yPart)) + (y - yPart);
    rounded = RoundFortyBitsInRange(bits);
    return ((biased - (1023u - 128u) < 998u + 128u) | (bits == 0)) & !(halfway & (error != 0.0));
}

// s as the stored form of a sum or difference whose double result it is, when that needs no
// rounding: +0, or s has at most 40 significant bits and lies inside the 6-byte reals' range
// (2^-128 up to 2^126). The long double result then lies within a unit of the last of s's 53
// bits, far nearer than half a step of the 40-bit grid, so it rounds to s as well (a zero result
// is exact, and stored as +0). False for every other s, which StoredSum decides.
inline bool StoredAsIs(double s) {
    const auto bits = std::bit_cast<std::uint64_t>(s);
    const auto biased = static_cast<unsigned>(bits >> 52) & 0x7FFu;
    return ((bits & 0x1FFFu) == 0) & ((biased - (1023u - 128u) < 254u) | (bits == 0));
}

} // namespace detail

// RealSum(a, b) and RealDifference(a, b) of two stored reals, on the double path wherever
// StoredSum decides them. A sum that needs no rounding (common where every sample is one tick) is
// taken as it is first, by a test cheaper than StoredSum.
inline tReal StatisticSum(tReal a, tReal b) {
    const double x = a.AsDouble();
    const double y = b.AsDouble();
    const double s = x + y;
    if (detail::StoredAsIs(s))
        return tReal::Exact(s);
    double rounded = 0.0;
    return detail::StoredSum(x, y, s, rounded) ? tReal::Exact(rounded) : RealSum(a, b);
}
inline tReal StatisticDifference(tReal a, tReal b) {
    const double x = a.AsDouble();
    const double y = b.AsDouble();
    double rounded = 0.0;
    return detail::StoredSum(x, -y, x - y, rounded) ? tReal::Exact(rounded) : RealDifference(a, b);
}

// Repetitions of x = Real48Sum(x, step) for one step, bit for bit, in time proportional to the
// number of binary exponents x passes through rather than to the number of repetitions (the
// clock-tick counters of a block that is not visited every tick). Within an exponent every
// repetition adds the same number of units of the last place, which is found once per exponent
// and kept. WhilePositive for a negative step (a job's time running down) is one division in
// units of the step's last place, with what each exponent's rounding changes found once per step.
class tRealSteps {
public:
    explicit tRealSteps(double step);
    double StepValue() const { return Step; }
    // x after n repetitions.
    double Repeat(double x, std::int64_t n);
    // How many repetitions, at most limit, keep x above 0; x is left at the last such value.
    std::int64_t WhilePositive(double &x, std::int64_t limit);
    // Real48Sum(x, step), by one addition of whole units while x is the last result and the
    // exponent holds (a counter that takes the step at every tick).
    double Next(double x) {
        if (Left > 0 && std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(Last)) {
            --Left;
            LastUnits += LastIncrement;
            Last = static_cast<double>(LastUnits) * LastScale;
            return Last;
        }
        return NextNewBand(x);
    }

private:
    struct tBand {
        std::int64_t Halves = 0;    // twice the step in units of the last place, rounded
        std::int64_t Increment = 0; // of a repetition from an even number of units
        double Inverse = 0.0;       // 1 / |Increment|
        std::uint8_t Known = 0;     // 0 not yet found, 1 found, 2 beyond the bands' rule
    };
    // The band of the exponent e; null outside the range of the bands' rule.
    const tBand *Band(int e);
    void Find(tBand &band, int e) const;
    // Repetitions from units in the band that keep the result at least one unit inside the
    // exponent (when from units the increment is constant).
    static std::int64_t Room(const tBand &band, std::int64_t units);
    double NextNewBand(double x);
    std::int64_t Walk(double &x, std::int64_t limit, bool whilePositive);

    // WhilePositive for a negative step by one division (real.cpp): false where it does not
    // apply, and the walk decides.
    bool Divide(double &x, std::int64_t limit, std::int64_t &count);
    void FindDrops();
    // For the band k of exact differences from 2^(39 + k) to 2^(40 + k) units of the step's
    // last place: that floor divided by the step's units, whole part and remainder, the change
    // of the rounding error of a repetition from band k - 1 to k; and for k as the first band, a
    // bound on the error summed over the repetitions, the error of a repetition in band k (the
    // sum of the changes up to k) and the sum of the whole parts times the changes up to k. A
    // band whose change is 0 adds nothing to the error: the count takes band 1 and the bands with
    // a change, from First of the first band down by Next (0 after band 1).
    struct tDrop {
        std::int64_t Whole = 0;
        std::int64_t Rest = 0;
        std::int64_t Change = 0;
        std::int64_t Margin = 0;
        std::int64_t Error = 0;
        std::int64_t WholeErrors = 0;
        int First = 0;
        int Next = 0;
    };
    static constexpr int DropBands = 22;
    std::vector<tDrop> Drops;    // by band, 0 to DropBands; kept out of the object, which is copied
    std::uint32_t TieBands = 0;  // bit k: the step is an odd number of half units of band k
    std::int64_t StepUnits = 0;  // |step| in units of its last place
    double ToUnits = 0.0;        // 1 / that place
    double FromUnits = 0.0;      // that place
    int TopDrop = 0;             // the highest band the division form takes
    double TopUnits = 0.0;       // 2^(40 + TopDrop): the units of a time it takes are below
    std::uint8_t DropsKnown = 0; // 0 not yet found, 1 found, 2 not applicable to this step

    double Step;
    std::vector<tBand> Bands; // by exponent
    // Next: the last result, units x scale, and how many more repetitions stay in its exponent.
    double Last = 0.0;
    std::int64_t LastUnits = 0;
    std::int64_t LastIncrement = 0;
    double LastScale = 0.0;
    std::int64_t Left = 0;
};

// tRealSteps(step).Repeat(x, n) and tRealSteps(step).WhilePositive(x, limit).
double Real48RepeatSum(double x, double step, std::int64_t n);
std::int64_t Real48StepsWhilePositive(double &x, double step, std::int64_t limit);

// The 6 bytes of the file form: byte 0 the exponent biased by 129 (0 for the value 0), bytes 1
// to 5 a little-endian 40-bit word, sign in the top bit, fraction in the low 39 bits.
std::array<std::uint8_t, 6> Real48Bytes(long double x);
long double Real48Value(const std::array<std::uint8_t, 6> &bytes);

} // namespace fv
