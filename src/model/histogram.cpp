#include "model/histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "model/errors.h"

namespace fv {

namespace {

constexpr std::int32_t MaxCount = std::numeric_limits<std::int32_t>::max();

const char *const GrowError = "Histogram error, Clock tick may be too small";

// The bin of a quotient (sample - origin) / width, half to even. Quotients beyond 32 bits are held
// at the limits, so a huge sample still ends in the last bin after enough doublings instead of
// overflowing the index.
std::int32_t BinOfQuotient(long double quotient) {
    // rint is nearbyint without the saving of the floating-point environment (it may set the
    // inexact flag, which nothing reads): the same value, in the same rounding mode.
    long double q = std::rint(quotient);
    if (q >= 2147483647.0L)
        return MaxCount;
    if (q <= -2147483648.0L)
        return std::numeric_limits<std::int32_t>::min();
    // q is whole and within 32 bits, so the double conversion (no x87 rounding-mode change) is
    // exact.
    return static_cast<std::int32_t>(static_cast<double>(q));
}

long double QuotientOf(long double x, long double origin, long double width) {
    return (x - origin) / width;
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

// The 50 bins after the given number of compressions in a row: each compression merges the bins
// in pairs (the two empty bins an append and the padding add come last), so k of them sum runs
// of 2^k bins, saturating once (counts are not negative, so saturating at every step is
// saturating the sum); 6 or more merge all 50 into the first. 26 bins are left.
template<int Shift> void MergeRunsOf(std::vector<std::int32_t> &cells) {
    constexpr std::size_t bins = static_cast<std::size_t>(CompressAbove);
    constexpr std::size_t run = std::size_t{1} << Shift;
    constexpr std::size_t full = bins / run;
    constexpr std::size_t rest = bins % run;
    const std::int32_t *c = cells.data();
    std::int32_t merged[26] = {};
    for (std::size_t j = 0; j < full; ++j) {
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < run; ++k)
            sum += c[j * run + k];
        merged[j] = static_cast<std::int32_t>(std::min<std::int64_t>(MaxCount, sum));
    }
    if constexpr (rest > 0) {
        std::int64_t sum = 0;
        for (std::size_t k = full * run; k < bins; ++k)
            sum += c[k];
        merged[full] = static_cast<std::int32_t>(std::min<std::int64_t>(MaxCount, sum));
    }
    cells.assign(merged, merged + 26);
}

void MergeRuns(std::vector<std::int32_t> &cells, int doublings) {
    switch (doublings) {
    case 1:
        return MergeRunsOf<1>(cells);
    case 2:
        return MergeRunsOf<2>(cells);
    case 3:
        return MergeRunsOf<3>(cells);
    case 4:
        return MergeRunsOf<4>(cells);
    case 5:
        return MergeRunsOf<5>(cells);
    default: // a run of 64 or more holds all 50
        return MergeRunsOf<6>(cells);
    }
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

void tHistogram::DoubleWidth() {
    const double before = BinWidth.AsDouble();
    const auto bits = std::bit_cast<std::uint64_t>(before);
    const auto biased = static_cast<unsigned>(bits >> 52);
    // A positive 6-byte real whose double stays one (40 significant bits, from 2^-128 up to well
    // below the largest double) doubles exactly, and so does its reciprocal (halved) while that
    // stays a normal number: no rounding is needed for either.
    if ((bits & 0x1FFFu) == 0 && biased >= 1023u - 128u && biased < 1023u + 900u) {
        BinWidth = tReal::Exact(2.0 * before);
        if (std::bit_cast<std::uint64_t>(InverseOf) == bits && std::isnormal(0.5 * Inverse)) {
            InverseOf = 2.0 * before;
            Inverse = 0.5 * Inverse;
        }
        return;
    }
    BinWidth = 2.0L * BinWidth;
}

int tHistogram::SkipDoublings(double x, int most) {
    const auto widthBits = std::bit_cast<std::uint64_t>(BinWidth.AsDouble());
    const auto biased = static_cast<int>(widthBits >> 52); // 0 to 2047 for a positive width
    if (std::bit_cast<std::uint64_t>(InverseOf) != widthBits || Origin.AsDouble() != 0.0 ||
        !(x >= 0.0) || (widthBits & 0x1FFFu) != 0 || biased < 1023 - 128)
        return 0;
    const double q = x * Inverse;
    if (!(q >= 128.0 && q < 0x1p1000))
        return 0;
    // q lies in [2^(k + 6), 2^(k + 7)): q / 2^k at least 64.
    const int k = std::min(
        static_cast<int>((std::bit_cast<std::uint64_t>(q) >> 52) & 0x7FFu) - 1023 - 6, most);
    if (k <= 0 || biased + k >= 1023 + 900)
        return 0;
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
    const double inverse = Inverse / scale;
    if (!std::isnormal(inverse))
        return 0;
    BinWidth = tReal::Exact(BinWidth.AsDouble() * scale);
    InverseOf = BinWidth.AsDouble();
    Inverse = inverse;
    return k;
}

std::int32_t tHistogram::BinOf(double x) const {
    std::int32_t i = 0;
    if (Origin.AsDouble() != 0.0 || !(x >= 0.0) || !Index(x, i))
        i = BinOfQuotient(QuotientOf(x, Origin, BinWidth));
    return i;
}

void tHistogram::AddToBins(double value) {
    if (!std::isfinite(value))
        return; // counted, but no bin holds it
    if (!(BinWidth.AsDouble() > 0.0) || !std::isfinite(BinWidth.AsDouble()))
        throw HistogramError(GrowError);
    std::int32_t i = BinOf(value);
    if (i < 0)
        return;
    if (i >= Bins.Count()) {
        try {
            Grow(value, i);
        } catch (const std::bad_alloc &) {
            throw HistogramError(GrowError);
        }
        if (i < 0)
            return; // an origin moved above the sample: below every bin
    }
    Bump(i);
}

void tHistogram::Grow(double x, std::int32_t &i) {
    while (i >= Bins.Count()) {
        // Appending up to 50 bins compresses nothing and leaves the width, so the bin, as it is:
        // those appends are made at once.
        const std::size_t upTo =
            static_cast<std::size_t>(std::min<std::int64_t>(std::int64_t{i} + 1, CompressAbove));
        if (Bins.Cells.size() < upTo) {
            Bins.Cells.resize(upTo, 0);
            continue;
        }
        if (Bins.Cells.size() != static_cast<std::size_t>(CompressAbove)) {
            Bins.Append(0);
            Compress(*this);
            if (!std::isfinite(BinWidth.AsDouble()))
                throw HistogramError(GrowError);
            i = BinOf(x);
            continue;
        }
        // From 50 bins every compression merges the 50 in pairs and doubles the width; the bin
        // is found after every doubling, and the runs are merged once at the end.
        int doublings = 0;
        bool finite = true;
        do {
            doublings += SkipDoublings(x, 61 - doublings);
            DoubleWidth();
            ++doublings;
            finite = std::isfinite(BinWidth.AsDouble());
            if (finite)
                i = BinOf(x);
        } while (finite && i >= CompressAbove && doublings < 62);
        MergeRuns(Bins.Cells, doublings);
        if (!finite)
            throw HistogramError(GrowError);
    }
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
    return FastBinIndex(x * Inverse, std::uint32_t{1} << 30, index);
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
