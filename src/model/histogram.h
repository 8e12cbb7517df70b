// A statistic of transaction times: exact count, sum, minimum and maximum, and at most 51 equal
// bins whose width starts at the clock tick and doubles whenever more bins would be needed.
#pragma once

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
    void AddSample(tReal x);
    long double MeanOf() const;
    // p a whole percent; 0 when empty; clamped to Min..Max.
    long double Percentile(int p) const;
    std::int32_t MaxBin() const;

private:
    // The bin of x >= 0 by the width's reciprocal; false when the exact division must decide.
    bool Index(double x, std::int32_t &index) const;
    // The width whose reciprocal Inverse holds; NaN, equal to no width, until one is found.
    mutable double InverseOf = std::numeric_limits<double>::quiet_NaN();
    mutable double Inverse = 0.0;
};

} // namespace fv
