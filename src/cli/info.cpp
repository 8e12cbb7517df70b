/*
 * Turns an opened model into lines of text for its file name, dates, element counts and resources.
 * ModelInfoText reads the document from top to bottom into one string and leaves the two date
 * lines to DateTimeText. That method splits the date into a whole day and seconds, shifts the day
 * to a count from 1970 and has CivilFromDays find year, month and day by integer arithmetic. No
 * time zone is applied on the way.
 */
#include "cli/info.h"

#include <cmath>
#include <cstdio>

#include "cli/json.h"
#include "model/text.h"

namespace fv::cli {

namespace {

struct tCivil {
    long long Year;
    unsigned Month, Day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
tCivil CivilFromDays(long long z) {
    // Counts from 1 March of year 0, so that a leap day falls at the end of its counted year. For
    // 20444 the sum is 739912: era 5, day 9427 of it, year 25, day 296, month index 9, hence 22
    // December 2025.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February still belong to the March-based year before, so they get one more.
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Day 1 of the document's calendar is 1 January of year 1, 719162 days before
// 1970-01-01.
constexpr long long DayOneToUnix = 719163;

} // namespace

std::string DateTimeText(double date) {
    // This must come before the cast to an integer, which is undefined for NaN and for values out
    // of range.
    if (!std::isfinite(date) || date < 1.0 || date > 3.7e6)
        return "not recorded";
    static const char *const weekdays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                                           "Monday",   "Tuesday", "Wednesday"};
    static const char *const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    auto day = static_cast<long long>(std::floor(date));
    auto seconds =
        static_cast<long long>(std::floor((date - static_cast<double>(day)) * 86400.0 + 0.5));
    // Rounding up in the last half second of a day gives 86400, which would print as 24:00:00.
    if (seconds >= 86400)
        seconds = 86399;
    long long unixDay = day - DayOneToUnix;
    tCivil c = CivilFromDays(unixDay);
    long long w = unixDay % 7;
    // The remainder keeps the sign for days before 1970: -1 becomes 6, Wednesday.
    if (w < 0)
        w += 7;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s, %u %s %lld at %02lld:%02lld:%02lld", weekdays[w], c.Day,
                  months[c.Month - 1], c.Year, seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

std::string ModelInfoText(const tScreen &doc) {
    std::string out;
    out += "File name: " + AsUtf8(doc.FileName) + "\n";
    out += "Created on " + DateTimeText(doc.Created) + "\n";
    out += "Last saved on " + DateTimeText(doc.Saved) + "\n";
    out += "Elements in model: " + std::to_string(doc.Count()) + "\n";
    static const int kinds[] = {kindLabel, kindProcess,   kindSync,     kindStart,
                                kindStop,  kindConnector, kindAssemble, kindCompound};
    for (int k : kinds)
        out += std::string("   ") + KindName(k) + ": " + std::to_string(doc.CountKind(k)) + "\n";
    out += "Resources: " + std::to_string(doc.Pool.Count()) + "\n";
    for (int i = 0; i < doc.Pool.Count(); ++i) {
        const tResource &r = doc.Pool[i];
        out += "   " + ModelTextToUtf8(r.Name) + " : " + std::to_string(r.Total) +
               (r.Consumable ? " * (consumable)" : "") + "\n";
    }
    return out;
}

} // namespace fv::cli
