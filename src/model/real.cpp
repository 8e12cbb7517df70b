#include "model/real.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace fv {

long long RoundHalfEven(long double x) {
    if (std::isnan(x))
        return 0;
    // Far outside any coordinate; clamped so the conversion stays defined.
    constexpr long double limit = 9.0e18L;
    if (x >= limit)
        return static_cast<long long>(limit);
    if (x <= -limit)
        return -static_cast<long long>(limit);
    long double lower = std::floor(x);
    long double diff = x - lower;
    long long r = static_cast<long long>(lower);
    if (diff > 0.5L || (diff == 0.5L && (r % 2 != 0)))
        ++r;
    return r;
}

namespace {

// The rounding by its definition, for every encoding: nearest 40-bit significand, half to even,
// then 0 below the smallest 6-byte real.
long double RoundGeneral(long double x) {
    if (x == 0.0L || !std::isfinite(x))
        return x == 0.0L ? 0.0L : x;
    int e = 0;
    long double m = std::frexp(x, &e); // |m| in [0.5, 1)
    // 40 significant bits; nearbyint rounds half to even in the default rounding mode.
    long double r = std::nearbyint(std::ldexp(m, 40));
    long double v = std::ldexp(r, e - 40);
    int e2 = 0;
    std::frexp(v, &e2);
    if (e2 + 128 < 1)
        return 0.0L;
    return v;
}

// Within one binary exponent e of a positive x (a 6-byte real, so a whole multiple X of
// g = 2^(e - 39), 2^39 <= X < 2^40) the long double sum rounds x + step to the grid g / 2^24, of
// which x is an even multiple, so that rounding (its ties included) depends on step alone: x + s
// with s = h / 2 units of g rounded to 2^-24, h = 2 x s a whole number, and the 6-byte rounding
// of X + h / 2 is then the nearest whole number, half to even. The exact sum is within g of the
// result, so a result at least g inside the exponent's range has an exact sum inside it too, and
// the argument holds for it. With h even every repetition adds h / 2; with h odd, one from an even
// X adds whichever of (h - 1) / 2 and (h + 1) / 2 is even, and keeps X even.
//
// h is found in double: r = |step| / g is exact (a power-of-two scaling of a normal number that
// stays normal), its whole part w < 2^52 and fraction f = r - w are exact, and f + 1.5 x 2^28
// lies in [2^28, 2^29), whose last bit is 2^-24, so that addition rounds f to the grid 2^-24 half
// to even (1.5 x 2^52 of those units is even, so the parity is that of the rounded f) and the
// subtraction is exact; h = 2w, 2w + 1 or 2w + 2 as the rounded f is below, at or above 1/2.
// Rounding to nearest is symmetric, so a negative step gives -h. It depends on step and e alone,
// so it is found once per exponent. False for a step of 2^(e + 13) or more or one that is not
// finite.
//
// Nothing above needs x to lie in exponent e, only to be a multiple of g that is an even multiple
// of g / 2^24, and the result to lie at least g inside the exponent: so a value of the exponent
// e + 1, 2X units of g, steps down into e by the same rule when the result lies inside.
bool BandHalves(double step, int e, std::int64_t &halves) {
    const double size = std::fabs(step);
    if (!(size < std::ldexp(1.0, e + 13)))
        return false;
    // |step| in units of the grid 2^(e - 39).
    const double r = size * std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 39 - e) << 52);
    if (r != 0.0 && !std::isnormal(r))
        return false;
    const auto whole = static_cast<std::int64_t>(r);
    const double fraction = r - static_cast<double>(whole);
    constexpr double Align = 402653184.0; // 1.5 x 2^28
    const double rounded = (fraction + Align) - Align;
    const std::int64_t h = 2 * whole + (rounded > 0.5 ? 2 : rounded == 0.5 ? 1 : 0);
    halves = step < 0.0 ? -h : h;
    return true;
}

// The nearest whole number to units + halves / 2, half to even.
std::int64_t HalfStep(std::int64_t units, std::int64_t halves) {
    const std::int64_t twice = 2 * units + halves;
    if ((twice & 1) == 0)
        return twice / 2;
    const std::int64_t below = (twice - 1) / 2;
    return (below & 1) == 0 ? below : below + 1;
}

// The exponent and units of x as above; false unless x > 0 is a 6-byte real with an exponent
// from MinExponent to MaxExponent.
constexpr int MinExponent = -100;
constexpr int MaxExponent = 900;
bool BandOf(double x, std::int64_t &units, int &e) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7FFu);
    if ((bits >> 63) != 0 || biased < 1023 + MinExponent || biased > 1023 + MaxExponent ||
        (bits & 0x1FFFu) != 0)
        return false;
    e = biased - 1023; // x in [2^e, 2^(e + 1))
    units = static_cast<std::int64_t>(
        ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) >> 13);
    return true;
}

// units x 2^exponent, exactly (units below 2^40, exponent -139 to 861).
double Units(std::int64_t units, int exponent) {
    return static_cast<double>(units) *
           std::bit_cast<double>(static_cast<std::uint64_t>(1023 + exponent) << 52);
}

constexpr std::int64_t LowUnits = (std::int64_t{1} << 39) + 1;
constexpr std::int64_t HighUnits = (std::int64_t{1} << 40) - 2;

// room / step rounded down, for 0 <= room < 2^41 and 0 < step < 2^39, by inverse ~ 1 / step: the
// double product is within a relative 2^-51 of room / step < 2^41, so within one of it, and the
// integer products check it.
std::int64_t WholeQuotient(std::int64_t room, std::int64_t step, double inverse) {
    auto q = static_cast<std::int64_t>(static_cast<double>(room) * inverse);
    if (q * step > room)
        --q;
    else if ((q + 1) * step <= room)
        ++q;
    return q;
}

} // namespace

tRealSteps::tRealSteps(double step) : Step(step), Bands(MaxExponent - MinExponent + 1) {}

void tRealSteps::Find(tBand &band, int e) const {
    std::int64_t h = 0;
    band.Known = BandHalves(Step, e, h) ? 1 : 2;
    band.Halves = h;
    // The increment of a repetition from an even number of units (from any, for h even).
    std::int64_t d = h / 2;
    if ((h & 1) != 0) {
        d = (h - 1) / 2;
        if ((d & 1) != 0)
            d = (h + 1) / 2;
    }
    band.Increment = d;
    band.Inverse = d != 0 ? 1.0 / static_cast<double>(d < 0 ? -d : d) : 0.0;
}

inline const tRealSteps::tBand *tRealSteps::Band(int e) {
    if (e < MinExponent || e > MaxExponent)
        return nullptr;
    tBand &band = Bands[static_cast<std::size_t>(e - MinExponent)];
    if (band.Known == 0) [[unlikely]]
        Find(band, e);
    return band.Known == 1 ? &band : nullptr;
}

inline std::int64_t tRealSteps::Room(const tBand &band, std::int64_t units) {
    if ((band.Halves & 1) != 0 && (units & 1) != 0)
        return 0;
    const std::int64_t d = band.Increment;
    if (d > 0)
        return units > HighUnits ? 0 : WholeQuotient(HighUnits - units, d, band.Inverse);
    if (d < 0)
        return units < LowUnits ? 0 : WholeQuotient(units - LowUnits, -d, band.Inverse);
    // A step too small to move x keeps it as it is, however often.
    return std::numeric_limits<std::int64_t>::max();
}

double tRealSteps::NextNewBand(double x) {
    Left = 0;
    std::int64_t units = 0;
    int e = 0;
    if (BandOf(x, units, e)) {
        if (const tBand *band = Band(e)) {
            const std::int64_t k = Room(*band, units);
            if (k > 0) {
                Left = k - 1;
                LastIncrement = band->Increment;
                LastUnits = units + LastIncrement;
                LastScale = Units(1, e - 39);
                Last = static_cast<double>(LastUnits) * LastScale;
                return Last;
            }
        }
    }
    return Real48Sum(x, Step);
}

std::int64_t tRealSteps::Walk(double &x, std::int64_t limit, bool whilePositive) {
    std::int64_t count = 0;
    std::int64_t units = 0;
    int e = 0;
    bool exact = false; // x is units x 2^(e - 39), held as those two
    while (count < limit) {
        if (!exact)
            exact = BandOf(x, units, e);
        if (exact) {
            if (const tBand *band = Band(e)) {
                const std::int64_t k = std::min(Room(*band, units), limit - count);
                if (k > 0) {
                    units += k * band->Increment;
                    count += k;
                    if (count == limit)
                        break;
                }
                // After a jump to the end of the room one more repetition leaves it; otherwise
                // one repetition within the exponent may still stay inside.
                std::int64_t next = k > 0 ? 0 : HalfStep(units, band->Halves);
                if (k == 0 && next >= LowUnits && next <= HighUnits) {
                    units = next;
                    ++count;
                    continue;
                }
                // Down into the exponent below.
                if (band->Halves < 0) {
                    if (const tBand *below = Band(e - 1)) {
                        next = HalfStep(2 * units, below->Halves);
                        if (next >= LowUnits && next <= HighUnits) {
                            units = next;
                            --e;
                            ++count;
                            continue;
                        }
                    }
                }
            }
            x = Units(units, e - 39);
            exact = false;
        }
        const double next = Real48Sum(x, Step);
        if (whilePositive && !(next > 0.0))
            break;
        x = next;
        ++count;
    }
    if (exact)
        x = Units(units, e - 39);
    return count;
}

// The division form of WhilePositive for a step of -t. Let t be M units of g = 2^(et - 39), its
// last place (2^39 <= M < 2^40), and x > t a 6-byte real: a multiple of g, X units. The exact
// difference z = X - M of a repetition is a whole number of units; while it has at most 63 bits
// the long double difference is exact, and the 6-byte rounding takes z to the grid of its own
// exponent: 2^k units where 2^(39 + k) <= z < 2^(40 + k) (band k; exact for k <= 0). X is a
// multiple of that grid, and an even one unless X lies in band k itself; an odd X can round a
// tie only when M is an odd number of half grid steps (band k's "tie"), and the result of such a
// tie is even. So, after at most one first repetition from an odd X, every repetition whose z
// lies in band k takes off T_k = M + d_k, with M + d_k the multiple of 2^k nearest M (ties to
// the even multiple). z falls with each repetition, so the repetitions pass the bands in order:
// with c_k the number whose z lies in band k or above, and c_(K+1) = 0 above the first band K,
// X after n <= c_1 repetitions is X - nM - E_n, E_n = sum over k of min(c_k, n) (d_k - d_(k-1)).
// Without the errors, c_k would be floor((X - 2^(39 + k)) / M): one division of X by M, and for
// each band a comparison of the remainder with that of 2^(39 + k) (only c_1 and the c_k whose
// change is not 0 count). The errors move z by at most Margin (the sum of |d_k| over the most
// repetitions each band can hold), so c_k is that floor whenever the remainder is at least
// Margin from the band's own; otherwise the walk decides.
// Below band 1 every repetition takes off M exactly: the last value is X - c_1 M - E_(c_1) less
// the whole M that keep it above 0 (at most three, as it is below 2^40 + M).
void tRealSteps::FindDrops() {
    DropsKnown = 2;
    Drops.assign(DropBands + 1, tDrop{});
    const double t = -Step;
    const auto bits = std::bit_cast<std::uint64_t>(t);
    const int biased = static_cast<int>((bits >> 52) & 0x7FFu);
    // A 6-byte real whose last place and multiples up to 2^63 of it are 6-byte reals.
    if (!(t > 0.0) || (bits & 0x1FFFu) != 0 || biased < 1023 - 80 || biased > 1023 + 900)
        return;
    const int et = biased - 1023;
    FromUnits = Units(1, et - 39);
    ToUnits = Units(1, 39 - et);
    const std::int64_t m = static_cast<std::int64_t>(t * ToUnits);
    StepUnits = m;
    TieBands = 0;
    std::int64_t before = 0; // d_(k-1)
    std::int64_t margin = 0;
    std::int64_t wholeErrors = 0;
    int changed = 0; // the highest band so far with a change, or band 1
    TopDrop = 0;
    for (int k = 1; k <= DropBands; ++k) {
        const std::int64_t grid = std::int64_t{1} << k;
        const std::int64_t low = m & (grid - 1);
        std::int64_t nearest = m - low; // the multiple of 2^k below M
        if (low > grid / 2 || (low == grid / 2 && ((nearest >> k) & 1) != 0))
            nearest += grid;
        if (low == grid / 2)
            TieBands |= std::uint32_t{1} << k;
        const std::int64_t d = nearest - m;
        const std::int64_t floor = std::int64_t{1} << (39 + k);
        tDrop &drop = Drops[static_cast<std::size_t>(k)];
        drop.Whole = floor / m;
        drop.Rest = floor % m;
        drop.Change = d - before;
        drop.Error = d;
        wholeErrors += drop.Whole * drop.Change;
        drop.WholeErrors = wholeErrors;
        // Band k spans 2^(39 + k) units in steps of M + d.
        margin += (floor / nearest + 1) * (d < 0 ? -d : d);
        drop.Margin = margin;
        drop.Next = k == 1 ? 0 : changed;
        if (k == 1 || drop.Change != 0)
            changed = k;
        drop.First = changed;
        before = d;
        if (margin >= m / 4)
            break;
        TopDrop = k;
    }
    // Then z < 2^(40 + TopDrop): its band is TopDrop at most.
    TopUnits = Units(1, 40 + TopDrop);
    DropsKnown = 1;
}

bool tRealSteps::Divide(double &x, std::int64_t limit, std::int64_t &count) {
    if (DropsKnown != 1) {
        if (DropsKnown == 0)
            FindDrops();
        if (DropsKnown != 1)
            return false;
    }
    const double x0 = x;
    const double t = -Step;
    if (limit <= 0 || !(x0 > t)) {
        count = 0;
        return true;
    }
    const double scaled = x0 * ToUnits;
    if ((std::bit_cast<std::uint64_t>(x0) & 0x1FFFu) != 0 || !(scaled < TopUnits))
        return false;
    const std::int64_t m = StepUnits;
    auto units = static_cast<std::int64_t>(scaled); // x0 > t is a multiple of the step's place
    std::int64_t first = 0;
    std::int64_t z = units - m;
    int k0 = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(z))) - 40;
    if (k0 >= 1 && ((units >> k0) & 1) != 0 && ((TieBands >> k0) & 1) != 0) {
        // z is an odd number of half grid steps: the tie goes to the even neighbour.
        std::int64_t steps = z >> k0;
        steps += steps & 1;
        units = steps << k0;
        first = 1;
        z = units - m;
        if (z <= 0 || limit == 1) {
            count = 1;
            x = static_cast<double>(units) * FromUnits;
            return true;
        }
        k0 = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(z))) - 40;
    }
    const std::int64_t whole = units / m;
    const std::int64_t rest = units % m;
    std::int64_t c1 = 0;
    std::int64_t error = 0;
    if (k0 >= 1) {
        // error = sum of c_k x Change_k with c_k = whole - Whole_k - (rest < Rest_k).
        const tDrop &top = Drops[static_cast<std::size_t>(k0)];
        const std::int64_t margin = top.Margin;
        const auto window = static_cast<std::uint64_t>(m - 2 * margin);
        bool near = false;
        std::int64_t belowChanges = 0;
        for (int k = top.First; k != 0;) {
            const tDrop &drop = Drops[static_cast<std::size_t>(k)];
            k = drop.Next;
            std::int64_t slack = rest - drop.Rest;
            const std::int64_t below = slack >> 63; // -1 when rest < Rest_k, else 0
            slack += below & m;
            near |= static_cast<std::uint64_t>(slack - margin) >= window;
            belowChanges += below & drop.Change;
        }
        if (near)
            return false;
        error = whole * top.Error - top.WholeErrors - belowChanges;
        c1 = whole - Drops[1].Whole - (rest < Drops[1].Rest ? 1 : 0);
    }
    // Below band 1 every repetition takes off m exactly.
    std::int64_t last = units - c1 * m - error;
    std::int64_t tail = 0;
    while (last > m) {
        last -= m;
        ++tail;
    }
    const std::int64_t total = first + c1 + tail;
    if (total <= limit) {
        count = total;
        x = static_cast<double>(last) * FromUnits;
        return true;
    }
    // The limit comes first.
    const std::int64_t n = limit - first;
    if (n >= c1) {
        last += (total - limit) * m;
    } else {
        error = 0;
        for (int k = 1; k <= k0; ++k) {
            const tDrop &drop = Drops[static_cast<std::size_t>(k)];
            const std::int64_t c = whole - drop.Whole - (rest < drop.Rest ? 1 : 0);
            error += std::min(c, n) * drop.Change;
        }
        last = units - n * m - error;
    }
    count = limit;
    x = static_cast<double>(last) * FromUnits;
    return true;
}

double tRealSteps::Repeat(double x, std::int64_t n) {
    // The common case of a counter brought up to date by a few ticks: every repetition stays in
    // the exponent of x, which is the walk's first room when the room holds n.
    std::int64_t units = 0;
    int e = 0;
    if (n > 0 && BandOf(x, units, e)) {
        if (const tBand *band = Band(e); band && ((band->Halves & units & 1) == 0)) {
            std::int64_t moved = 0;
            if (!__builtin_mul_overflow(n, band->Increment, &moved)) {
                const std::int64_t end = units + moved;
                if (band->Increment == 0)
                    return x;
                if (end >= LowUnits && end <= HighUnits)
                    return Units(end, e - 39);
            }
        }
    }
    Walk(x, n, false);
    return x;
}

std::int64_t tRealSteps::WhilePositive(double &x, std::int64_t limit) {
    std::int64_t count = 0;
    if (Step < 0.0 && Divide(x, limit, count))
        return count;
    return Walk(x, limit, true);
}

double Real48RepeatSum(double x, double step, std::int64_t n) {
    return tRealSteps(step).Repeat(x, n);
}

std::int64_t Real48StepsWhilePositive(double &x, double step, std::int64_t limit) {
    return tRealSteps(step).WhilePositive(x, limit);
}

double detail::Real48DoubleRare(long double x) {
    return static_cast<double>(RoundGeneral(x));
}

long double RoundReal48(long double x) {
    double rounded = 0.0;
    if (detail::RoundFortyBits(x, rounded))
        return rounded;
    return RoundGeneral(x);
}

std::array<std::uint8_t, 6> Real48Bytes(long double x) {
    std::array<std::uint8_t, 6> b{};
    long double v = RoundReal48(x);
    if (v == 0.0L || !std::isfinite(v))
        return b;
    int e = 0;
    long double m = std::frexp(std::fabs(v), &e); // v = m * 2^e, m in [0.5, 1)
    int biased = e + 128;
    if (biased > 255) { // beyond the format: the largest value of that sign
        biased = 255;
        m = 1.0L - std::ldexp(1.0L, -40);
    }
    std::uint64_t fraction =
        static_cast<std::uint64_t>(std::ldexp(m * 2.0L - 1.0L, 39)) & ((1ULL << 39) - 1);
    std::uint64_t word = fraction | (v < 0 ? (1ULL << 39) : 0);
    b[0] = static_cast<std::uint8_t>(biased);
    for (int i = 0; i < 5; ++i)
        b[1 + i] = static_cast<std::uint8_t>(word >> (8 * i));
    return b;
}

long double Real48Value(const std::array<std::uint8_t, 6> &b) {
    if (b[0] == 0)
        return 0.0L;
    std::uint64_t word = 0;
    for (int i = 0; i < 5; ++i)
        word |= static_cast<std::uint64_t>(b[1 + i]) << (8 * i);
    long double fraction = static_cast<long double>(word & ((1ULL << 39) - 1));
    long double v = std::ldexp(1.0L + fraction / 549755813888.0L, b[0] - 129);
    return (word >> 39) ? -v : v;
}

} // namespace fv
