// The one random generator of a run and the draws built on it. A run with a stored seed repeats
// exactly only when the generator, the formulas, the intermediate precisions and the order of
// draws are followed to the letter.
#pragma once

#include <cstdint>

#include "model/node.h"

namespace fv {

class tRandom {
public:
    std::uint32_t RandSeed = 0;

    void SetSeed(std::uint32_t s) { RandSeed = s; }
    // second x 2^24 + hundredth x 2^16 + hour x 2^8 + minute.
    void Randomize(int hour, int minute, int second, int hundredth);
    // From the time of day.
    void Randomize();

    // One step each: state x 134775813 + 1 mod 2^32.
    long double Random();          // signed state + 2^31, over 2^32: [0, 1)
    float RandomSingle();          // static_cast<float>(Random()), in double
    int RandomInt(int n);          // floor(unsigned state x n / 2^32), 1 <= n <= 65535
    int RandomRange(int a, int b); // a + RandomInt(b - a + 1)
    float Normal01();              // Box-Muller, one deviate per call
    float Exponential(float m);    // -m ln u
    float PoissonCount(float m);   // inversion by the cumulative sum, at most 99
    // A block's job time or interval. Mean and variance come from the record's singles.
    long double Delay(long double mean, long double variance, tDistribution distribution,
                      bool noVariance);
    // The same for the singles a record holds, the common draws in double: the same value and the
    // same draws.
    double Delay(float mean, float variance, tDistribution distribution, bool noVariance);
};

// Whether every draw Delay makes for these parameters would be negative (a mean far below zero,
// which only a damaged or crafted file holds): Delay then gives 0 without drawing.
bool EveryDelayDrawNegative(long double mean, long double variance, tDistribution distribution);

namespace detail {

// The draws' final formulas on given uniform singles: in long double as the generator defines
// them, and in double with the long double path taken near a rounding boundary of the single.
float Normal01Extended(float u1, float u2);
float Normal01Fast(float u1, float u2);
float ExponentialExtended(float m, float u);
float ExponentialFast(float m, float u);
// The single that every value within a relative 2^-40 of d rounds to; false when there is none.
bool SingleOfNear(double d, float &single);

} // namespace detail

} // namespace fv
