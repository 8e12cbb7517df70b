#include "session/experiment_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fv {

// ---------------------------------------------------------------------------------------------
// Seeds and statistics

std::uint32_t ReplicationSeed(std::uint32_t base, std::uint32_t replication) {
    std::uint64_t z = (static_cast<std::uint64_t>(base) << 32 | replication) + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z);
}

namespace {

// The continued fraction of the incomplete beta (modified Lentz), good for x < (a + 1) / (a + b
// + 2).
double BetaFraction(double a, double b, double x) {
    constexpr double tiny = 1e-300;
    constexpr double eps = 1e-16;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1.0 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1.0 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < eps)
            break;
    }
    return h;
}

// P(T <= t) for Student's t with df degrees of freedom.
double StudentTCdf(double t, double df) {
    const double x = df / (df + t * t);
    const double tail = 0.5 * RegularizedIncompleteBeta(df / 2.0, 0.5, x);
    return t >= 0.0 ? 1.0 - tail : tail;
}

} // namespace

double RegularizedIncompleteBeta(double a, double b, double x) {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // lgamma's sign output is a process-wide variable; the arguments here are positive, so it is
    // never needed, and the summary is computed on one thread.
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * BetaFraction(a, b, x) / a;
    return 1.0 - front * BetaFraction(b, a, 1.0 - x) / b;
}

double StudentTQuantile(double p, double df) {
    if (!(p > 0.0 && p < 1.0) || !(df > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    if (p == 0.5)
        return 0.0;
    if (p < 0.5)
        return -StudentTQuantile(1.0 - p, df);
    // Bracket, then bisect on the distribution function: slow but sure, and the summary needs
    // it once per scenario and count.
    double lo = 0.0;
    double hi = 1.0;
    while (StudentTCdf(hi, df) < p && hi < 1e300)
        hi *= 2.0;
    for (int i = 0; i < 2000 && hi - lo > 0.0; ++i) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid <= lo || mid >= hi)
            break;
        if (StudentTCdf(mid, df) < p)
            lo = mid;
        else
            hi = mid;
    }
    return lo + (hi - lo) / 2.0;
}

double IntervalQuantile(std::size_t n, double confidence) {
    return n < 2 ? 0.0 : StudentTQuantile((1.0 + confidence) / 2.0, static_cast<double>(n - 1));
}

void tRunningFigure::Add(double v) {
    if (std::isnan(v))
        return;
    if (N == 0 || v < Min)
        Min = v;
    if (N == 0 || v > Max)
        Max = v;
    ++N;
    Sum += v;
    const long double delta = v - Mean;
    Mean += delta / static_cast<long double>(N);
    Squares += delta * (v - Mean);
}

tFigureSummary tRunningFigure::Summary(double t) const {
    tFigureSummary s;
    s.N = N;
    if (N == 0)
        return s;
    s.Min = Min;
    s.Max = Max;
    if (s.Min == s.Max) {
        // Identical values: exactly that mean and no spread, whatever rounding the sums would do.
        s.Mean = s.Low = s.High = s.Min;
        return s;
    }
    s.Mean = static_cast<double>(Sum / static_cast<long double>(N));
    s.Low = s.High = s.Mean;
    if (N < 2)
        return s;
    s.Sd =
        static_cast<double>(std::sqrt(std::max(0.0L, Squares) / static_cast<long double>(N - 1)));
    s.HalfWidth = t * s.Sd / std::sqrt(static_cast<double>(s.N));
    s.Low = s.Mean - s.HalfWidth;
    s.High = s.Mean + s.HalfWidth;
    return s;
}

tFigureSummary SummarizeWith(std::span<const double> values, double t) {
    tRunningFigure running;
    for (double v : values)
        running.Add(v);
    return running.Summary(t);
}

tFigureSummary SummarizeFigure(std::span<const double> values, double confidence) {
    return SummarizeWith(values, IntervalQuantile(values.size(), confidence));
}

} // namespace fv
