// A statistic of transaction times: exact count, sum, minimum and maximum, and at most 51 equal
// bins whose width starts at the clock tick and doubles whenever more bins would be needed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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
        if (Count < std::numeric_limits<std::int32_t>::max())
            ++Count;
        Sum += x;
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
        // The usual sample: the width whose reciprocal is kept (so a valid one), the origin at 0,
        // a finite sample at or above 0 whose bin exists and is decided by the reciprocal.
        std::int32_t i = 0;
        if (BinWidth.AsDouble() == InverseOf && Origin.AsDouble() == 0.0 && v >= 0.0 &&
            v <= std::numeric_limits<double>::max() && FastBinIndex(v, Inverse, i) &&
            i < Bins.Count()) {
            std::int32_t &cell = Bins.Cells[static_cast<std::size_t>(i)];
            if (cell < std::numeric_limits<std::int32_t>::max())
                ++cell;
            return;
        }
        AddToBins(v);
    }
    long double MeanOf() const;
    // p a whole percent; 0 when empty; clamped to Min..Max.
    long double Percentile(int p) const;
    std::int32_t MaxBin() const;

private:
    // The bin of a sample that the usual path above does not decide, growing the bins for it.
    void AddToBins(double x);
    // The bin of x >= 0 by a width's reciprocal: q = x x (1 / width) in double lies within a
    // relative 2^-52 of x / width, and the long double quotient within 2^-64, so the two are
    // closer than q x 2^-50. When no half-way point between whole numbers lies that close to q,
    // both round to the same whole number (half to even); otherwise, the exact path decides.
    static bool FastBinIndex(double x, double inverse, std::int32_t &index) {
        const double q = x * inverse;
        if (!(q >= 0.0 && q < 1073741824.0))
            return false;
        const double whole = (q + 4503599627370496.0) - 4503599627370496.0; // nearest, q < 2^51
        if (!(0.5 - std::fabs(q - whole) > q * 0x1p-50))
            return false;
        index = static_cast<std::int32_t>(whole);
        return true;
    }
    // The bin of x >= 0 by the width's reciprocal; false when the exact division must decide.
    bool Index(double x, std::int32_t &index) const;
    // The width whose reciprocal Inverse holds; NaN, equal to no width, until one is found.
    mutable double InverseOf = std::numeric_limits<double>::quiet_NaN();
    mutable double Inverse = 0.0;
};

} // namespace fv
