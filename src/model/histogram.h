// A statistic of transaction times: exact count, sum, minimum and maximum, and at most 51 equal
// bins whose width starts at the clock tick and doubles whenever more bins would be needed.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/lists.h"
#include "model/real.h"

namespace fv {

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
    // and clock - arrivedAt into timeInNode (each difference a stored real).
    static void AddExitSamples(tHistogram &clockAtExit, tHistogram &ageAtArrival,
                               tHistogram &ageAtExit, tHistogram &timeInNode, tReal clock,
                               tReal arrivedAt, tReal createdAt) {
        // The differences of a block's times mostly need no rounding: one test for the three.
        const double ageAtArrivalValue = arrivedAt.AsDouble() - createdAt.AsDouble();
        const double ageAtExitValue = clock.AsDouble() - createdAt.AsDouble();
        const double timeInNodeValue = clock.AsDouble() - arrivedAt.AsDouble();
        const bool asIs[3] = {detail::StoredAsIs(ageAtArrivalValue),
                              detail::StoredAsIs(ageAtExitValue),
                              detail::StoredAsIs(timeInNodeValue)};
        tReal x[3];
        if (asIs[0] & asIs[1] & asIs[2]) [[likely]] {
            x[0] = tReal::Exact(ageAtArrivalValue);
            x[1] = tReal::Exact(ageAtExitValue);
            x[2] = tReal::Exact(timeInNodeValue);
        } else {
            x[0] = StatisticDifference(arrivedAt, createdAt);
            x[1] = StatisticDifference(clock, createdAt);
            x[2] = StatisticDifference(clock, arrivedAt);
        }
        // Finding a bin changes nothing, so the four are found before any sample is taken; the
        // tests are combined without branching.
        std::int32_t bin[4] = {};
        const bool usual[4] = {clockAtExit.UsualBin(clock.AsDouble(), bin[0]),
                               ageAtArrival.UsualBin(x[0].AsDouble(), bin[1]),
                               ageAtExit.UsualBin(x[1].AsDouble(), bin[2]),
                               timeInNode.UsualBin(x[2].AsDouble(), bin[3])};
        if (usual[0] & usual[1] & usual[2] & usual[3]) [[likely]] {
            clockAtExit.Tally(clock);
            clockAtExit.Bump(bin[0]);
            ageAtArrival.Tally(x[0]);
            ageAtArrival.Bump(bin[1]);
            ageAtExit.Tally(x[1]);
            ageAtExit.Bump(bin[2]);
            timeInNode.Tally(x[2]);
            timeInNode.Bump(bin[3]);
            return;
        }
        clockAtExit.AddSample(clock);
        ageAtArrival.AddSample(x[0]);
        ageAtExit.AddSample(x[1]);
        timeInNode.AddSample(x[2]);
    }
    long double MeanOf() const;
    // p a whole percent; 0 when empty; clamped to Min..Max.
    long double Percentile(int p) const;
    std::int32_t MaxBin() const;

private:
    // The count (saturating), the sum and the extremes (ties move the minimum).
    void Tally(tReal x) {
        Count += Count != std::numeric_limits<std::int32_t>::max();
        Sum = StatisticSum(Sum, x);
        // Stored reals are doubles: comparing them as doubles is comparing their values.
        const double v = x.AsDouble();
        const bool first = Count == 1;
        if (first | (v <= Min.AsDouble()))
            Min = x;
        if (first | (v > Max.AsDouble()))
            Max = x;
    }
    void Bump(std::int32_t i) {
        std::int32_t &cell = Bins.Cells[static_cast<std::size_t>(i)];
        cell += cell != std::numeric_limits<std::int32_t>::max();
    }
    // The usual sample: the width whose reciprocal is kept (so a valid one), the origin at 0, a
    // sample whose bin exists and is decided by the reciprocal. False, with i meaningless, for
    // every other; AddToBins decides those.
    bool UsualBin(double v, std::int32_t &i) const {
        const auto widthBits = std::bit_cast<std::uint64_t>(BinWidth.AsDouble());
        const bool kept = ((widthBits ^ std::bit_cast<std::uint64_t>(InverseOf)) |
                           std::bit_cast<std::uint64_t>(Origin.AsDouble())) == 0;
        // Inverse is NaN while no reciprocal is kept, so that the quotient finds no bin.
        return kept & FastBinIndex(v * Inverse, static_cast<std::uint32_t>(Bins.Count()), i);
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
    // The bin of a sample x by a width's reciprocal, given q = x x (1 / width) in double, when it
    // is below `limit` (at most 2^31): q lies within a relative 2^-52 of x / width and the long
    // double quotient within 2^-64, so the two are closer than |q| x 2^-50. When no half-way point
    // between whole numbers lies that close to q, both round to the same whole number (half to
    // even; a negative q above -0.5 to bin 0, as the quotient does); otherwise, the exact path
    // decides. The tests are combined without branching: a bin outside 0 to limit - 1 (a NaN,
    // infinite or huge q converts to the least int) fails the one unsigned test.
    static bool FastBinIndex(double q, std::uint32_t limit, std::int32_t &index) {
        const double whole = (q + 0x1.8p52) - 0x1.8p52; // nearest, for |q| below 2^51
#if defined(__SSE2__)
        index = _mm_cvttsd_si32(_mm_set_sd(whole));
#else
        index = whole > -1.0 && whole < 2147483647.0 ? static_cast<std::int32_t>(whole) : -1;
#endif
        return (0.5 - std::fabs(q - whole) > std::fabs(q) * 0x1p-50) &
               (static_cast<std::uint32_t>(index) < limit);
    }
    // The bin of x >= 0 by the width's reciprocal; false when the exact division must decide.
    bool Index(double x, std::int32_t &index) const;
    // The width whose reciprocal Inverse holds, and the reciprocal; Inverse is NaN until one is
    // found.
    mutable double InverseOf = std::numeric_limits<double>::quiet_NaN();
    mutable double Inverse = std::numeric_limits<double>::quiet_NaN();
};

} // namespace fv
