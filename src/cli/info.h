// The facts of the About Model box as text: file name, created and last-saved
// dates, elements per kind and the resource pool.
#pragma once

#include <string>

#include "model/document.h"

namespace fv::cli {

// A document date (days since 1 January of year 1 as day 1, time of day as the
// fraction, local time) as "Monday, 22 December 2025 at 09:05:00"; "not
// recorded" for a date before day 1.
std::string DateTimeText(double date);

std::string ModelInfoText(const tScreen &doc);

} // namespace fv::cli
