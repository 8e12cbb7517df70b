#include "engine/random.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "model/real.h"

namespace fv {

namespace {

// 2 pi as the single it always was; the deviates depend on its exact value.
constexpr float TwoPiSingle = 6.2831855f;

// RoundReal48(mean + variance x z), on the double path when mean and variance are singles (as
// every record holds them): variance x z then has at most 48 significant bits, exact in double.
long double NormalDelay(long double mean, long double variance, float z) {
    const auto m = static_cast<float>(mean);
    const auto v = static_cast<float>(variance);
    if (static_cast<long double>(m) == mean && static_cast<long double>(v) == variance)
        return Real48Sum(m, static_cast<double>(v) * static_cast<double>(z));
    return RoundReal48(mean + variance * z);
}

// The first of the draws that is 0 or more; a draw that is possible but rare is redrawn only so
// often, and the delay is then 0.
constexpr int MaxAttempts = 100000;
template<class tDraw> auto FirstNotNegative(tDraw draw) -> decltype(draw()) {
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const auto x = draw();
        if (x >= 0)
            return x;
    }
    return 0;
}

// No standard normal deviate of Normal01 is beyond this: u1 is at least 2^-32, so
// sqrt(-2 ln u1) is at most 6.6604.
constexpr long double LargestNormalDeviate = 6.7L;

} // namespace

bool detail::SingleOfNear(double d, float &single) {
    const double margin = std::fabs(d) * 0x1p-40;
    const float lo = static_cast<float>(d - margin);
    const float hi = static_cast<float>(d + margin);
    if (!(lo == hi))
        return false;
    single = lo;
    return true;
}

float detail::Normal01Extended(float u1, float u2) {
    return static_cast<float>(std::sqrt(-2.0L * std::log(static_cast<long double>(u1))) *
                              std::sin(static_cast<long double>(TwoPiSingle) * u2));
}

float detail::ExponentialExtended(float m, float u) {
    return static_cast<float>(-static_cast<long double>(m) * std::log(static_cast<long double>(u)));
}

// The deviate is a single rounded from a long double computation; the same formula in double
// lies within a relative 2^-49 of that long double value (glibc's double log and sin are within
// one unit in the last place, 2^-52 relative; sqrt and the products round correctly, 2^-53 each;
// the argument of sin, a product of two singles, is exact in both; the long double functions
// add errors near 2^-63). SingleOfNear asks for the same single over a relative 2^-40 around the
// double value, so the single is the one the long double computation rounds to; when a rounding
// boundary lies that close, the long double computation itself decides.
float detail::Normal01Fast(float u1, float u2) {
    const double r = std::sqrt(-2.0 * std::log(static_cast<double>(u1))) *
                     std::sin(static_cast<double>(TwoPiSingle) * static_cast<double>(u2));
    float single = 0.0f;
    if (SingleOfNear(r, single))
        return single;
    return Normal01Extended(u1, u2);
}

float detail::ExponentialFast(float m, float u) {
    const double r = -static_cast<double>(m) * std::log(static_cast<double>(u));
    float single = 0.0f;
    if (SingleOfNear(r, single))
        return single;
    return ExponentialExtended(m, u);
}

bool EveryDelayDrawNegative(long double mean, long double variance, tDistribution distribution) {
    // A mean of 0 or more has a draw of 0 or more at the mean plus the spread.
    if (mean >= 0.0L)
        return false;
    switch (distribution) {
    case 1:
        return RoundReal48(mean + std::fabs(variance) * LargestNormalDeviate) < 0.0L;
    case 0: // every draw lies between the two ends
        return std::max(RoundReal48(mean - variance), RoundReal48(mean + variance)) < 0.0L;
    default:
        return false;
    }
}

void tRandom::Randomize(int hour, int minute, int second, int hundredth) {
    RandSeed = (static_cast<std::uint32_t>(second) << 24) +
               (static_cast<std::uint32_t>(hundredth) << 16) +
               (static_cast<std::uint32_t>(hour) << 8) + static_cast<std::uint32_t>(minute);
}

void tRandom::Randomize() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto sinceSecond = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
    int hundredth = static_cast<int>(sinceSecond.count() / 10);
    if (hundredth < 0)
        hundredth += 100;
    Randomize(local.tm_hour, local.tm_min, local.tm_sec, hundredth);
}

long double tRandom::Random() {
    RandSeed = RandSeed * 134775813u + 1u;
    auto s = static_cast<std::int32_t>(RandSeed);
    return (static_cast<long double>(s) + 2147483648.0L) / 4294967296.0L;
}

// s + 2^31 is a whole number below 2^32, exact in double, and dividing by 2^32 only moves the
// exponent: the double is exactly the long double quotient, so both round to the same single.
float tRandom::RandomSingle() {
    RandSeed = RandSeed * 134775813u + 1u;
    const auto s = static_cast<std::int32_t>(RandSeed);
    return static_cast<float>((static_cast<double>(s) + 2147483648.0) * 0x1p-32);
}

int tRandom::RandomInt(int n) {
    RandSeed = RandSeed * 134775813u + 1u;
    if (n <= 0)
        return 0;
    return static_cast<int>((std::uint64_t{RandSeed} * static_cast<std::uint64_t>(n)) >> 32);
}

int tRandom::RandomRange(int a, int b) {
    return a + RandomInt(b - a + 1);
}

float tRandom::Normal01() {
    float u1 = 0.0f;
    float u2 = 0.0f;
    // u1 is exactly 0 for one state in 2^32, where ln is undefined; the whole
    // pair is drawn again.
    do {
        u1 = RandomSingle();
        u2 = RandomSingle();
    } while (u1 == 0.0f);
    return detail::Normal01Fast(u1, u2);
}

float tRandom::Exponential(float m) {
    float u = 0.0f;
    do {
        u = RandomSingle();
    } while (u == 0.0f);
    return detail::ExponentialFast(m, u);
}

float tRandom::PoissonCount(float m) {
    float term = static_cast<float>(std::exp(-static_cast<long double>(m)));
    float cumulative = 0.0f;
    float u = static_cast<float>(Random());
    // A draw just below 1 rounds to 1.0 as a single, which no cumulative sum exceeds: the count
    // would be 99 even for a mean of 0. Keep the draw inside [0, 1).
    if (u >= 1.0f)
        u = std::nextafter(1.0f, 0.0f);
    int k = 0;
    for (;;) {
        if (u < cumulative)
            return static_cast<float>(k - 1);
        cumulative = static_cast<float>(static_cast<long double>(cumulative) + term);
        term = static_cast<float>(static_cast<long double>(m) * term / (k + 1));
        if (k == 100)
            return 99.0f;
        ++k;
    }
}

// Mean and variance are singles, so the normal delay is Real48Sum of the mean and their
// product (NormalDelay), and a negative mean is the only one EveryDelayDrawNegative may refuse.
double tRandom::Delay(float mean, float variance, tDistribution distribution, bool noVariance) {
    if (noVariance || variance == 0.0f)
        return mean;
    if (distribution == 1) {
        if (mean < 0.0f && EveryDelayDrawNegative(mean, variance, distribution))
            return 0.0;
        return FirstNotNegative([&] {
            return Real48Sum(mean, static_cast<double>(variance) * static_cast<double>(Normal01()));
        });
    }
    if (distribution == 3)
        return Exponential(mean);
    return static_cast<double>(Delay(static_cast<long double>(mean),
                                     static_cast<long double>(variance), distribution, false));
}

long double tRandom::Delay(long double mean, long double variance, tDistribution distribution,
                           bool noVariance) {
    if (noVariance || variance == 0.0L)
        return mean;
    if (EveryDelayDrawNegative(mean, variance, distribution))
        return 0.0L;
    switch (distribution) {
    case 1: // normal
        return FirstNotNegative([&] { return NormalDelay(mean, variance, Normal01()); });
    case 3: // exponential
        return Exponential(static_cast<float>(mean));
    case 0: { // uniform
        long double lo = RoundReal48(mean - variance);
        long double hi = RoundReal48(mean + variance);
        for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
            long double u = Random();
            long double x = lo + (hi - lo) * u;
            if (x >= 0.0L)
                return RoundReal48(x);
        }
        return 0.0L;
    }
    default: // one shot, and any unknown distribution
        return mean;
    }
}

} // namespace fv
