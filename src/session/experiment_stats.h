// Seeds of replications and the statistics of their figures.

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fv {

// The seed of replication r (from 1) of an experiment with base seed s: the low 32 bits of
// SplitMix64 applied to s x 2^32 + r. Neighbouring replications get unrelated generator states,
// which the linear congruential generator would not give for neighbouring seeds.
std::uint32_t ReplicationSeed(std::uint32_t base, std::uint32_t replication);

// I_x(a, b), the regularized incomplete beta function, for a, b > 0 and 0 <= x <= 1.
double RegularizedIncompleteBeta(double a, double b, double x);
// The p-quantile of Student's t distribution with df degrees of freedom (0 < p < 1, df > 0),
// found by inverting its distribution function, which the incomplete beta gives.
double StudentTQuantile(double p, double df);

// The highest confidence level an interval is computed for: above it the t quantile of two
// replications is no longer a number a double holds to a few digits ((1 + C) / 2 rounds to 1).
constexpr double MaxConfidence = 0.999999;
constexpr const char *ConfidenceRangeText =
    "--confidence: it must lie above 0 and at most 0.999999, such as 0.95";

// The summary of one figure over the replications that had a sample of it (N; with none, every
// figure but N is meaningless and written as missing).
struct tFigureSummary {
    std::int64_t N = 0;
    double Mean = 0.0;
    double Sd = 0.0;        // sample standard deviation (n - 1); 0 for n < 2
    double HalfWidth = 0.0; // t((1 + confidence) / 2, n - 1) x sd / sqrt(n); 0 for n < 2
    double Low = 0.0, High = 0.0, Min = 0.0, Max = 0.0;
    bool HasInterval() const { return N >= 2; }
};
// The running summary of one figure, value by value in a fixed order (Welford's method: count,
// mean and sum of squared deviations, in extended precision), with the plain sum for the mean
// and the minimum and maximum. It holds no values, so a figure of any number of replications
// takes the same few bytes.
class tRunningFigure {
public:
    // A NaN (a replication without a sample of the figure) is left out: the count says how many
    // replications had one.
    void Add(double v);
    std::int64_t Count() const { return N; }
    // The summary with the interval's t quantile (IntervalQuantile of Count()).
    tFigureSummary Summary(double t) const;

private:
    std::int64_t N = 0;
    long double Sum = 0.0L;  // the mean is Sum / N, as a sum in order gives it
    long double Mean = 0.0L; // Welford's running mean, for the squares
    long double Squares = 0.0L;
    double Min = 0.0, Max = 0.0;
};

// Values taken in the given order; equal values give exactly that value and a zero width.
tFigureSummary SummarizeFigure(std::span<const double> values, double confidence);
// The t quantile of the interval at n values (0 below 2).
double IntervalQuantile(std::size_t n, double confidence);
// The summary with the interval's t quantile already known: every figure of a scenario has the
// same count.
tFigureSummary SummarizeWith(std::span<const double> values, double t);

} // namespace fv
