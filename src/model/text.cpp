/*
 * Turns numbers into display text and typed text into numbers, with the comparing, padding and
 * cutting that listings need. RealText rounds on a string of decimal digits, using RoundUpDigits
 * for the carry and ExponentText for long whole parts. In the other direction TextToReal lets
 * IsDecimalReal restrict the syntax before from_chars computes the value, and input that does not
 * convert raises an exception. Model text is handled one byte a character, and a single table
 * serves both directions between its code page and Unicode. No function keeps state between calls.
 */
#include "model/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "model/errors.h"

namespace fv {

namespace {

// Only a to z change. Accented letters of the code page pass unchanged, so CompareText treats
// their two cases as different.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Unlike std::isdigit, this may be given a negative char, which bytes from 0x80 up are where char
// is signed.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal text with an optional sign, an optional fraction and an optional exponent; nothing
// else (no hexadecimal, no "inf" or "nan", no trailing characters).
bool IsDecimalReal(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and
    // "-" fail.
    std::size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && IsDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        // An exponent letter needs at least one digit after it: "1e" and "1e+" are refused.
        if (expDigits == 0)
            return false;
    }
    return i == t.size();
}

} // namespace

tCompare CompareText(std::string_view a, std::string_view b) {
    std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after the ASCII letters. The blank for
        // a missing character makes "AB" equal to "ab  ".
        auto ca = static_cast<unsigned char>(Upper(i < a.size() ? a[i] : ' '));
        auto cb = static_cast<unsigned char>(Upper(i < b.size() ? b[i] : ' '));
        if (ca < cb)
            return cmpLess;
        if (ca > cb)
            return cmpGreater;
    }
    return cmpEqual;
}

bool SameText(std::string_view a, std::string_view b) {
    return CompareText(a, b) == cmpEqual;
}

std::string Trim(std::string_view s) {
    std::size_t first = s.find_first_not_of(' ');
    // Text that is empty or all blanks has to leave here, because substr throws when its start is
    // npos.
    if (first == std::string_view::npos)
        return {};
    std::size_t last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

std::string Quoted(std::string_view s) {
    std::string q = "\"";
    q += s;
    q += '"';
    return q;
}

void UpperCase(std::string &s) {
    for (char &c : s)
        c = Upper(c);
}

std::string UpperCaseOf(std::string_view s) {
    std::string r(s);
    UpperCase(r);
    return r;
}

std::string Fill(int n, char c) {
    return n > 0 ? std::string(static_cast<std::size_t>(n), c) : "";
}

std::string Align(std::string_view s, int w, int mode) {
    // Text of exactly the right width is returned untouched, blanks included: " ab" stays " ab" at
    // width 3, but becomes "ab  " at width 4 in mode 0.
    if (w >= 0 && s.size() == static_cast<std::size_t>(w))
        return std::string(s);
    std::string t = Trim(s);
    int len = static_cast<int>(t.size());
    if (w < 0)
        w = 0;
    switch (mode) {
    case 0:
        return len < w ? t + Fill(w - len, ' ') : t.substr(0, static_cast<std::size_t>(w));
    case 1:
        if (len < w) {
            // An odd blank goes to the right: "abc" in width 6 gets one blank before it and two
            // after.
            int side = (w - len) / 2;
            return Fill(side, ' ') + t + Fill(side + (w - len) % 2, ' ');
        }
        return t.substr(0, static_cast<std::size_t>(w));
    case 2:
        // Cutting here drops the front: "12345" in width 3 gives "345".
        return len < w ? Fill(w - len, ' ') + t : t.substr(static_cast<std::size_t>(len - w));
    default:
        return t;
    }
}

// Unlike Align, this does not trim, so leading blanks count towards the width.
std::string FixedWidth(std::string_view s, int w) {
    if (w < 0)
        w = 0;
    if (s.size() >= static_cast<std::size_t>(w))
        return std::string(s.substr(0, static_cast<std::size_t>(w)));
    return std::string(s) + Fill(w - static_cast<int>(s.size()), ' ');
}

std::string IntText(std::int32_t v) {
    return std::to_string(v);
}

namespace {

// Adds one unit in the last place of a string of decimal digits; a carry out of the first digit
// makes the string one digit longer.
void RoundUpDigits(std::string &digits) {
    // The index is signed so that it can reach -1 when every digit was a 9: "1299" becomes "1300",
    // "999" becomes "1000".
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
        digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[static_cast<std::size_t>(i)];
}

// The exponent form of a magnitude whose whole part has more than 6 digits: 6 significant digits
// with trailing zeros dropped, "E", the exponent's sign and at least two exponent digits
// (1234567 gives 1.23457E+06, 10000000 gives 1E+07).
std::string ExponentText(const std::string &whole, const std::string &frac) {
    constexpr std::size_t significant = 6;
    std::string digits = whole + frac;
    // Taken from the unrounded whole part; a carry below corrects it. RealText also comes here
    // when only rounding made a seventh digit: 999999.5 with no decimals starts with exponent 5,
    // rounds to 1000000 and ends as 1E+06.
    int exponent = static_cast<int>(whole.size()) - 1;
    std::string kept = digits.substr(0, significant);
    if (digits[significant] >= '5') {
        RoundUpDigits(kept);
        if (kept.size() > significant) {
            // After a carry out of the first digit the kept digits are a 1 and zeros, so dropping
            // the last one loses nothing.
            kept.pop_back();
            ++exponent;
        }
    }
    while (kept.size() > 1 && kept.back() == '0')
        kept.pop_back();
    std::string s(1, kept[0]);
    if (kept.size() > 1) {
        s.push_back('.');
        s.append(kept, 1, std::string::npos);
    }
    s.append(exponent < 10 ? "E+0" : "E+");
    s.append(std::to_string(exponent));
    return s;
}

} // namespace

std::string RealText(long double v, int w, int d) {
    if (d < 0)
        d = 0;
    // The limit keeps frac[d], the digit that decides the rounding, well inside the 70 decimals
    // printed below.
    if (d > 30)
        d = 30;
    std::string s;
    if (!std::isfinite(v)) {
        s = std::isnan(v) ? "NAN" : (v < 0 ? "-INF" : "INF");
    } else {
        // The exact decimal expansion (a long double has at most 64 fraction bits, so 70
        // decimals hold it), rounded half away from zero at d decimals as people round: 2.25
        // shows as 2.3 with one decimal.
        char exact[128 + 4932];
        // The magnitude is printed without its sign, which is added after rounding. The largest
        // 80-bit long double has 4933 whole digits; with the point, 70 decimals and the terminator
        // that is 5005 of the 5060 bytes.
        std::snprintf(exact, sizeof exact, "%.70Lf", std::fabs(v));
        std::string digits(exact);
        const std::size_t point = digits.find('.');
        std::string whole = digits.substr(0, point);
        std::string frac = digits.substr(point + 1);
        // Whole part and decimals are joined without the point so that a carry runs through both.
        // For 9.96 with one decimal, "99" rounds up to "100", and the last d digits split off
        // again give 10.0.
        std::string kept = whole + frac.substr(0, static_cast<std::size_t>(d));
        if (frac[static_cast<std::size_t>(d)] >= '5')
            RoundUpDigits(kept);
        const std::size_t wholeLength = kept.size() - static_cast<std::size_t>(d);
        if (wholeLength > 6) {
            s = ExponentText(whole, frac);
        } else {
            s = kept.substr(0, wholeLength);
            if (d > 0) {
                s.push_back('.');
                s.append(kept, wholeLength, std::string::npos);
            }
        }
        // A value that rounds to zero loses its minus sign: -0.04 with one decimal shows as 0.0.
        const bool zero = kept.find_first_not_of('0') == std::string::npos;
        if (std::signbit(v) && !zero)
            s.insert(s.begin(), '-');
    }
    const int len = static_cast<int>(s.size());
    return len < w ? Fill(w - len, ' ') + s : s;
}

// Prefix and suffix surround negative values only: with "(" and ")", -5 gives "(5)" and 5 stays
// "5". The negation is done in 64 bits because the lowest 32-bit value has no positive
// counterpart.
std::string SignedText(std::string_view prefix, std::int32_t v, std::string_view suffix) {
    if (v >= 0)
        return IntText(v);
    return std::string(prefix) + std::to_string(-static_cast<std::int64_t>(v)) +
           std::string(suffix);
}

std::string CutTo(std::string_view s, int n) {
    std::string t = Trim(s);
    if (n < 0)
        n = 0;
    if (t.size() > static_cast<std::size_t>(n)) {
        t.resize(static_cast<std::size_t>(n));
        // The dots replace the last three characters kept, so "Workstation" cut to 8 gives
        // "Works...". With n of 3 or less they would leave no text, and the cut is plain.
        if (n > 3)
            t.replace(t.size() - 3, 3, "...");
    }
    return t;
}

char LastChar(std::string_view s) {
    return s.empty() ? '\0' : s.back();
}

long double TextToReal(std::string_view s) {
    std::string t = Trim(s);
    // Blank input counts as 0 here, whereas TextToInt refuses it.
    if (t.empty())
        return 0.0L;
    long double v = 0.0L;
    bool ok = IsDecimalReal(t);
    if (ok) {
        // from_chars always reads the C decimal point, whatever locale the GUI has set.
        const char *first = t.data() + (t[0] == '+' ? 1 : 0);
        // from_chars takes no leading '+', hence the skip above. A value outside the range sets ec
        // and ends in the exception.
        auto result = std::from_chars(first, t.data() + t.size(), v);
        ok = result.ec == std::errc() && result.ptr == t.data() + t.size() && std::isfinite(v);
    }
    if (!ok)
        throw RealConversion("Real conversion error \"" + std::string(s) + "\"");
    return v;
}

std::int32_t TextToInt(std::string_view s) {
    std::string t = Trim(s);
    std::int32_t v = 0;
    bool ok = !t.empty();
    if (ok) {
        const char *first = t.data();
        if (*first == '+')
            ++first;
        // A sign must be followed by something, and "+-5" is refused here, since from_chars would
        // read the rest as -5.
        ok = first != t.data() + t.size() && (*first != '-' || first == t.data());
        if (ok) {
            auto result = std::from_chars(first, t.data() + t.size(), v);
            // The whole text must be used up, so "12.0" fails, as does 2147483648, which does not
            // fit 32 bits.
            ok = result.ec == std::errc() && result.ptr == t.data() + t.size();
        }
    }
    if (!ok)
        throw IntegerConversion("Integer conversion error \"" + std::string(s) + "\"");
    return v;
}

std::string ShortToZero(std::string_view s, int capacity) {
    if (capacity <= 0)
        return {};
    // The capacity includes the terminator: with 4, "abcd" becomes "abc" and "abc" is kept whole.
    if (s.size() >= static_cast<std::size_t>(capacity))
        return std::string(s.substr(0, static_cast<std::size_t>(capacity - 1)));
    return std::string(s);
}

std::string Left(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, n));
}

namespace {

// 0x80 to 0x9F; the five bytes the code page leaves undefined stand for the C1 control of the
// same value, as Windows converts them.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char32_t ModelCharToUnicode(unsigned char c) {
    if (c >= 0x80 && c < 0xA0)
        return Cp1252High[c - 0x80];
    return c;
}

int UnicodeToModelChar(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    // Code points 0x80 to 0x9F are looked up too, and only the five undefined bytes match: U+0081
    // gives 0x81, but U+0085 gives -1 because that byte is the ellipsis.
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

std::string ModelTextToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const char32_t c = ModelCharToUnicode(static_cast<unsigned char>(ch));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes are enough, since no table entry exceeds 0xFFFF. The euro sign 0x20AC
            // becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ShortestReal(double x) {
    if (!std::isfinite(x))
        return "null";
    char buffer[64];
    // The shortest form of a double fits easily in 64 characters, so the error code needs no
    // check. to_chars writes no terminator; r.ptr marks the end.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, r.ptr);
}

} // namespace fv
