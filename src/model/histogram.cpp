#include "model/histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "model/errors.h"

namespace fv {

namespace {

constexpr std::int32_t MaxCount = std::numeric_limits<std::int32_t>::max();

const char *const GrowError = "Histogram error, Clock tick may be too small";

// The bin of x, half to even. Quotients beyond 32 bits are held at the limits,
// so a huge sample still ends in the last bin after enough doublings instead of
// overflowing the index.
std::int32_t BinIndex(long double x, long double origin, long double width) {
    // rint is nearbyint without the saving of the floating-point environment (it may set the
    // inexact flag, which nothing reads): the same value, in the same rounding mode.
    long double q = std::rint((x - origin) / width);
    if (q >= 2147483647.0L)
        return MaxCount;
    if (q <= -2147483648.0L)
        return std::numeric_limits<std::int32_t>::min();
    // q is whole and within 32 bits, so the double conversion (no x87 rounding-mode change) is
    // exact.
    return static_cast<std::int32_t>(static_cast<double>(q));
}

// BinIndex for an origin of 0 and 0 <= x, by the width's cached reciprocal: q = x x (1 / width)
// in double lies within a relative 2^-52 of x / width, and the long double quotient within 2^-64,
// so the two are closer than q x 2^-50. When no half-way point between whole numbers lies that
// close to q, both round to the same whole number; otherwise, the exact path decides.
bool FastBinIndex(double x, double inverse, std::int32_t &index) {
    const double q = x * inverse;
    if (!(q >= 0.0 && q < 1073741824.0))
        return false;
    const double whole = (q + 4503599627370496.0) - 4503599627370496.0; // nearest, q < 2^51
    if (!(0.5 - std::fabs(q - whole) > q * 0x1p-50))
        return false;
    index = static_cast<std::int32_t>(whole);
    return true;
}

void Compress(tHistogram &h) {
    std::vector<std::int32_t> &cells = h.Bins.Cells;
    if (cells.size() <= 50)
        return;
    if (cells.size() % 2 != 0)
        cells.push_back(0);
    h.BinWidth = 2.0L * h.BinWidth;
    std::size_t half = cells.size() / 2;
    for (std::size_t k = 0; k < half; ++k)
        cells[k] = static_cast<std::int32_t>(
            std::min<std::int64_t>(MaxCount, std::int64_t{cells[2 * k]} + cells[2 * k + 1]));
    cells.resize(half);
}

} // namespace

void tHistogram::Reset(long double binWidth) {
    Origin = 0.0L;
    BinWidth = binWidth;
    Count = 0;
    Min = 0.0L;
    Max = 0.0L;
    Sum = 0.0L;
    Bins.Clear();
}

void tHistogram::AddSample(tReal x) {
    if (Count < MaxCount)
        ++Count;
    Sum += x;
    if (Count == 1) {
        Min = x;
        Max = x;
    } else {
        // Stored reals are doubles: comparing them as doubles is comparing their values.
        if (x.AsDouble() <= Min.AsDouble())
            Min = x;
        if (x.AsDouble() > Max.AsDouble())
            Max = x;
    }
    if (!std::isfinite(x.AsDouble()))
        return; // counted, but no bin holds it
    // The usual sample: the width whose reciprocal is kept (so a valid one), the origin at 0, a
    // sample at or above 0 whose bin exists and is decided by the reciprocal.
    if (BinWidth.AsDouble() == InverseOf && Origin.AsDouble() == 0.0 && x.AsDouble() >= 0.0) {
        std::int32_t i = 0;
        if (FastBinIndex(x.AsDouble(), Inverse, i) && i < Bins.Count()) {
            std::int32_t &cell = Bins.Cells[static_cast<std::size_t>(i)];
            if (cell < MaxCount)
                ++cell;
            return;
        }
    }
    if (!(BinWidth.AsDouble() > 0.0) || !std::isfinite(BinWidth.AsDouble()))
        throw HistogramError(GrowError);
    const double value = x.AsDouble();
    auto index = [&] {
        std::int32_t i = 0;
        if (Origin.AsDouble() != 0.0 || !(value >= 0.0) || !Index(value, i))
            i = BinIndex(value, Origin, BinWidth);
        return i;
    };
    std::int32_t i = index();
    if (i < 0)
        return;
    try {
        while (i >= Bins.Count()) {
            Bins.Append(0);
            Compress(*this);
            if (!std::isfinite(BinWidth.AsDouble()))
                throw HistogramError(GrowError);
            i = index();
        }
    } catch (const std::bad_alloc &) {
        throw HistogramError(GrowError);
    }
    std::int32_t &cell = Bins.Cells[static_cast<std::size_t>(i)];
    if (cell < MaxCount)
        ++cell;
}

bool tHistogram::Index(double x, std::int32_t &index) const {
    const double width = BinWidth.AsDouble();
    if (width != InverseOf) {
        const double inverse = 1.0 / width;
        // A reciprocal that is not a normal number carries no relative error bound.
        if (!(width > 0.0) || !std::isnormal(inverse))
            return false;
        InverseOf = width;
        Inverse = inverse;
    }
    return FastBinIndex(x, Inverse, index);
}

long double tHistogram::MeanOf() const {
    if (Count == 0)
        return 0.0L;
    return static_cast<long double>(Sum) / Count;
}

std::int32_t tHistogram::MaxBin() const {
    if (Bins.Cells.empty())
        return 0;
    return *std::max_element(Bins.Cells.begin(), Bins.Cells.end());
}

long double tHistogram::Percentile(int p) const {
    if (Count == 0)
        return 0.0L;
    long double target = std::nearbyint(static_cast<long double>(Count) * p / 100.0L);
    if (target < 1.0L)
        target = 1.0L;
    long double width = BinWidth;
    // Samples below the origin are counted but not binned, so the bins may never
    // reach a high target; the largest sample is the answer then.
    long double result = Max;
    long double below = 0.0L;
    for (std::size_t i = 0; i < Bins.Cells.size(); ++i) {
        long double inBin = Bins.Cells[i];
        if (below + inBin >= target) {
            result = width * static_cast<long double>(i) + width * (target - below) / inBin;
            break;
        }
        below += inBin;
    }
    if (result < Min)
        result = Min;
    if (result > Max)
        result = Max;
    return result;
}

} // namespace fv
