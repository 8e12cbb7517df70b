/*
 * Names the time units numbered 0 to 6 and converts a value to the next longer one.
 */
#include "model/time_units.h"

#include "model/text.h"

namespace fv {

namespace {

constexpr const char *UnitNames[] = {"MS", "Seconds", "Minutes", "Hours", "Days", "Weeks", "Years"};
// Entry i is how many of unit i make one of unit i + 1.
constexpr int UnitFactors[] = {1000, 60, 60, 24, 7, 52};

} // namespace

const char *TimeUnitName(int unit) {
    return unit >= 0 && unit <= 6 ? UnitNames[unit] : "";
}

int TimeUnitFactor(int unit) {
    return unit >= 0 && unit <= 5 ? UnitFactors[unit] : 1;
}

// For example, 90 in unit 2 gives "1.50 Hours".
std::string InNextUnit(long double value, int unit) {
    return Trim(RealText(value / TimeUnitFactor(unit), 0, 2)) + " " + TimeUnitName(unit + 1);
}

} // namespace fv
