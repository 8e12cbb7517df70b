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

// More bins than this are compressed: pairs become one bin of twice the width.
constexpr std::int64_t CompressAbove = 50;

void Compress(tHistogram &h) {
    std::vector<std::int32_t> &cells = h.Bins.Cells;
    if (static_cast<std::int64_t>(cells.size()) <= CompressAbove)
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

void tHistogram::AddToBins(double value) {
    if (!std::isfinite(value))
        return; // counted, but no bin holds it
    if (!(BinWidth.AsDouble() > 0.0) || !std::isfinite(BinWidth.AsDouble()))
        throw HistogramError(GrowError);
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
            // Appending up to 50 bins compresses nothing and leaves the width, so the bin, as it
            // is: those appends are made at once.
            const std::size_t upTo = static_cast<std::size_t>(
                std::min<std::int64_t>(std::int64_t{i} + 1, CompressAbove));
            if (Bins.Cells.size() < upTo) {
                Bins.Cells.resize(upTo, 0);
                continue;
            }
            if (Bins.Cells.size() != static_cast<std::size_t>(CompressAbove)) {
                Bins.Append(0);
                Compress(*this);
                if (!std::isfinite(BinWidth.AsDouble()))
                    throw HistogramError(GrowError);
                i = index();
                continue;
            }
            // From 50 bins every compression merges the 50 in pairs (with two empty ones after
            // them) and the appends up to 50 add empty bins: k compressions in a row sum runs of
            // 2^k bins, saturating once. The bin is found after every doubling of the width.
            int doublings = 0;
            bool finite = true;
            do {
                BinWidth = 2.0L * BinWidth;
                ++doublings;
                finite = std::isfinite(BinWidth.AsDouble());
                if (finite)
                    i = index();
            } while (finite && i >= CompressAbove && doublings < 62);
            std::vector<std::int32_t> &cells = Bins.Cells;
            // A run of 64 or more merges all 50 bins into the first.
            const std::size_t run = doublings >= 6 ? 64 : std::size_t{1} << doublings;
            for (std::size_t j = 0; j < 26; ++j) {
                std::int64_t sum = 0;
                for (std::size_t k = j * run; k < (j + 1) * run && k < cells.size(); ++k)
                    sum += cells[k];
                cells[j] = static_cast<std::int32_t>(std::min<std::int64_t>(MaxCount, sum));
                if ((j + 1) * run >= cells.size()) {
                    for (std::size_t z = j + 1; z < 26; ++z)
                        cells[z] = 0;
                    break;
                }
            }
            cells.resize(26);
            if (!finite)
                throw HistogramError(GrowError);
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
