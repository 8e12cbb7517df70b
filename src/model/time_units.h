// The model's time units (the document's TimeUnit, 0 to 5) by name and by the factor to the next
// larger unit, as every dialog, window and listing shows them.
#pragma once

#include <string>

namespace fv {

// "MS", "Seconds", "Minutes", "Hours", "Days", "Weeks" for the units 0..5 and "Years" for the unit
// above weeks (the next larger unit of weeks); empty outside.
const char *TimeUnitName(int unit);
// 1000, 60, 60, 24, 7, 52 for the units 0..5; 1 outside.
int TimeUnitFactor(int unit);
// A duration in unit `unit` shown in the next larger unit: divided by the factor, 2 decimals, a
// blank and that unit's name ("8.00 Hours").
std::string InNextUnit(long double value, int unit);

} // namespace fv
