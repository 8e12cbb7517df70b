// A statistic of transaction times: exact count, sum, minimum and maximum, and at most 51 equal
// bins whose width starts at the clock tick and doubles whenever more bins would be needed.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/lists.h"
#include "model/real.h"

namespace fv {

namespace detail {

// s as the stored form of a sum or difference whose double result it is, when that needs no
// rounding: s has at most 40 significant bits and lies inside the 6-byte reals' range (2^-128 up
// to 2^126). The long double result then lies within a unit of the last of s's 53 bits, far nearer
// than half a step of the 40-bit grid, so it rounds to s as well. False for every other s (zeros
// included), which the rounding decides.
inline bool StoredAsIs(double s) {
    const auto bits = std::bit_cast<std::uint64_t>(s);
    const auto biased = static_cast<unsigned>(bits >> 52) & 0x7FFu;
    return (bits & 0x1FFFu) == 0 && biased - (1023u - 128u) < 254u;
}

} // namespace detail

// RealSum(a, b) and RealDifference(a, b) of two stored reals, the exact results first (the
// statistics add and subtract times on the tick's grid, which mostly need no rounding).
inline tReal StatisticSum(tReal a, tReal b) {
    const double s = a.AsDouble() + b.AsDouble();
    return detail::StoredAsIs(s) ? tReal::Exact(s) : RealSum(a, b);
}
inline tReal StatisticDifference(tReal a, tReal b) {
    const double s = a.AsDouble() - b.AsDouble();
    return detail::StoredAsIs(s) ? tReal::Exact(s) : RealDifference(a, b);
}

class tHistogram {
public:
    std::int32_t Count = 0;
    tReal Min;
    tReal Max;
    tReal Sum;
    tReal BinWidth;
    tReal Origin; // lower edge of bin 0; always 0
    tIntegerList Bins;

    // Empty, with the given bin width (the model's current clock tick).
    void Reset(long double binWidth);
    // Raises HistogramError ("Histogram error, Clock tick may be too small") when the bins
    // cannot grow.
    void AddSample(tReal x) {
        std::int32_t i = 0;
        const bool usual = UsualBin(x.AsDouble(), i);
        Tally(x);
        if (usual)
            Bump(i);
        else
            AddToBins(x.AsDouble());
    }
    // The samples of a transaction leaving a block, the same as AddSample in this order: the clock
    // into clockAtExit, arrivedAt - createdAt into ageAtArrival, clock - createdAt into ageAtExit
    // and clock - arrivedAt into timeInNode (each difference a stored real). When the usual path
    // decides all four bins they are found first and the four samples taken in one pass.
    static void AddExitSamples(tHistogram &clockAtExit, tHistogram &ageAtArrival,
                               tHistogram &ageAtExit, tHistogram &timeInNode, tReal clock,
                               tReal arrivedAt, tReal createdAt) {
        const tReal x[4] = {clock, StatisticDifference(arrivedAt, createdAt),
                            StatisticDifference(clock, createdAt),
                            StatisticDifference(clock, arrivedAt)};
        tHistogram *const h[4] = {&clockAtExit, &ageAtArrival, &ageAtExit, &timeInNode};
        std::int32_t bin[4] = {};
        // Finding a bin changes nothing, so the four are found before any sample is taken; the
        // tests are combined without branching.
        bool usual = true;
        for (int k = 0; k < 4; ++k)
            usual &= h[k]->UsualBin(x[k].AsDouble(), bin[k]);
        if (!usual) [[unlikely]] {
            for (int k = 0; k < 4; ++k)
                h[k]->AddSample(x[k]);
            return;
        }
        for (int k = 0; k < 4; ++k) {
            h[k]->Tally(x[k]);
            h[k]->Bump(bin[k]);
        }
    }
    long double MeanOf() const;
    // p a whole percent; 0 when empty; clamped to Min..Max.
    long double Percentile(int p) const;
    std::int32_t MaxBin() const;

private:
    // The count (saturating), the sum and the extremes (ties move the minimum).
    void Tally(tReal x) {
        if (Count < std::numeric_limits<std::int32_t>::max())
            ++Count;
        Sum = StatisticSum(Sum, x);
        const double v = x.AsDouble();
        if (Count == 1) {
            Min = x;
            Max = x;
        } else {
            // Stored reals are doubles: comparing them as doubles is comparing their values.
            if (v <= Min.AsDouble())
                Min = x;
            if (v > Max.AsDouble())
                Max = x;
        }
    }
    void Bump(std::int32_t i) {
        std::int32_t &cell = Bins.Cells[static_cast<std::size_t>(i)];
        if (cell < std::numeric_limits<std::int32_t>::max())
            ++cell;
    }
    // The usual sample: the width whose reciprocal is kept (so a valid one), the origin at 0, a
    // sample at or above 0 whose bin exists and is decided by the reciprocal (a negative, infinite
    // or NaN sample fails the quotient's range test). False, with i meaningless, for every other;
    // AddToBins decides those.
    bool UsualBin(double v, std::int32_t &i) const {
        const auto widthBits = std::bit_cast<std::uint64_t>(BinWidth.AsDouble());
        const bool kept = ((widthBits ^ std::bit_cast<std::uint64_t>(InverseOf)) |
                           std::bit_cast<std::uint64_t>(Origin.AsDouble())) == 0;
        // Inverse is NaN while no reciprocal is kept, so that the quotient fails its range test.
        const bool decided = FastBinIndex(v, Inverse, i);
        return kept & decided & (i < Bins.Count());
    }
    // The bin of a sample that the usual path above does not decide, growing the bins for it.
    void AddToBins(double x);
    // Appends and compresses bins, by the rule, until bin i of the sample x exists; i is the bin
    // of x at the width reached.
    void Grow(double x, std::int32_t &i);
    // BinWidth = 2 x BinWidth, as a 6-byte real; a reciprocal kept for the old width is kept,
    // halved, for the new one.
    void DoubleWidth();
    // Doublings, at most `most`, after each of which the bin of x is certainly still 50 or beyond,
    // made at once: by the kept reciprocal q = x / width within a relative 2^-50, so while
    // q / 2^k is at least 64 the bin after k doublings is at least 63. The width (a 6-byte real
    // well inside the range) and its reciprocal are scaled by 2^k exactly, as k doublings by
    // DoubleWidth would. Returns k; 0, changing nothing, where the reciprocal is not kept.
    int SkipDoublings(double x, int most);
    // The bin of x: by the kept reciprocal where it decides, else by the exact quotient.
    std::int32_t BinOf(double x) const;
    // The bin of x >= 0 by a width's reciprocal: q = x x (1 / width) in double lies within a
    // relative 2^-52 of x / width, and the long double quotient within 2^-64, so the two are
    // closer than q x 2^-50. When no half-way point between whole numbers lies that close to q,
    // both round to the same whole number (half to even); otherwise, the exact path decides.
    // The tests are combined without branching; index is 0 when the quotient is out of range.
    static bool FastBinIndex(double x, double inverse, std::int32_t &index) {
        const double q = x * inverse;
        const bool inRange = (q >= 0.0) & (q < 1073741824.0);
        const double whole = (q + 4503599627370496.0) - 4503599627370496.0; // nearest, q < 2^51
        const bool decided = 0.5 - std::fabs(q - whole) > q * 0x1p-50;
        index = static_cast<std::int32_t>(inRange ? whole : 0.0);
        return inRange & decided;
    }
    // The bin of x >= 0 by the width's reciprocal; false when the exact division must decide.
    bool Index(double x, std::int32_t &index) const;
    // The width whose reciprocal Inverse holds, and the reciprocal; Inverse is NaN until one is
    // found.
    mutable double InverseOf = std::numeric_limits<double>::quiet_NaN();
    mutable double Inverse = std::numeric_limits<double>::quiet_NaN();
};

} // namespace fv
