/*
 * Checks the text helpers: comparing, trimming and aligning, turning numbers into text and back,
 * and converting model text between its one-byte code page and Unicode. Most tests run a table of
 * inputs and expected results through one function, and print the input when a row fails. The
 * parsers must either read the whole text or throw an error that quotes it as typed. The code page
 * tests need each byte to survive the way to Unicode and back.
 */
#include "model/text.h"

#include <gtest/gtest.h>

#include "model/errors.h"
#include "support/expect_throw.h"

using namespace fv;

// A text that is the start of another one comes first, but only once trailing blanks are set
// aside: "word" equals "WORD  " and is less than "wordy".
TEST(Text, CompareTextIgnoresCaseAndTrailingBlanks) {
    struct Case {
        const char *A, *B;
        tCompare Expected;
    } cases[] = {
        {"word", "WORD  ", cmpEqual}, {"word", "wordy", cmpLess}, {"wordy", "word", cmpGreater},
        {"", "   ", cmpEqual},        {"abc", "ABD", cmpLess},    {"b", "A", cmpGreater},
        {" a", "a", cmpLess}, // leading blanks count
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CompareText(c.A, c.B), c.Expected) << c.A << " / " << c.B;
        EXPECT_EQ(SameText(c.A, c.B), c.Expected == cmpEqual) << c.A << " / " << c.B;
    }
}

TEST(Text, TrimAndCase) {
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("    "), "");
    EXPECT_EQ(UpperCaseOf("ab-Cz9"), "AB-CZ9");
    std::string s = "mixed Case";
    UpperCase(s);
    EXPECT_EQ(s, "MIXED CASE");
    EXPECT_EQ(Fill(3, '-'), "---");
    EXPECT_EQ(Fill(0, '-'), "");
}

// Mode 0 aligns left, 1 centres and 2 aligns right. When centring, an odd blank goes to the right:
// "ab" in 5 gets one before and two after. Text that is too long keeps its start, except in mode
// 2, which keeps its end, so "123456" becomes "456".
TEST(Text, Align) {
    struct Case {
        const char *Text;
        int Width, Mode;
        const char *Expected;
    } cases[] = {
        {"7", 5, 2, "    7"},     {"7", 5, 1, "  7  "},    {"123456", 3, 2, "456"},
        {"123456", 3, 0, "123"},  {"123456", 3, 1, "123"}, {"ab", 5, 1, " ab  "},
        {"ab", 5, 0, "ab   "},    {" ab ", 4, 2, " ab "}, // already the width: unchanged
        {"  ab ", 3, 9, "ab"},                            // unknown mode: trimmed
        {" ab ", 6, 2, "    ab"},                         // trimmed before padding
    };
    for (const Case &c : cases)
        EXPECT_EQ(Align(c.Text, c.Width, c.Mode), c.Expected)
            << '"' << c.Text << "\" " << c.Width << " " << c.Mode;
}

TEST(Text, NumberTexts) {
    // The width is a minimum, filled with blanks on the left, and the last argument is the number
    // of decimals.
    EXPECT_EQ(RealText(3.14159L, 10, 1), "       3.1");
    EXPECT_EQ(RealText(2.5L, 6, 2), "  2.50");
    EXPECT_EQ(RealText(-12345.678L, 3, 2), "-12345.68"); // never cut
    EXPECT_EQ(RealText(5.0L, 0, 0), "5");
    // Halves round away from zero, as people round: scale labels of 9 read 2.3 and 6.8.
    EXPECT_EQ(RealText(2.25L, 0, 1), "2.3");
    EXPECT_EQ(RealText(6.75L, 0, 1), "6.8");
    EXPECT_EQ(RealText(-0.5L, 0, 0), "-1");
    EXPECT_EQ(RealText(9.995L, 0, 2), "9.99"); // 9.995 is just below as a long double
    // Rounding carries into a new whole digit.
    EXPECT_EQ(RealText(99.96L, 0, 1), "100.0");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(RealText(-0.04L, 0, 1), "0.0");
    // Past 6 whole digits: 6 significant digits in exponent form, trailing zeros dropped.
    EXPECT_EQ(RealText(1234567.0L, 6, 2), "1.23457E+06");
    EXPECT_EQ(RealText(-1234567.0L, 0, 2), "-1.23457E+06");
    // The width holds for the exponent form as well: 5 characters are padded to 12.
    EXPECT_EQ(RealText(10000000.0L, 12, 1), "       1E+07");
    EXPECT_EQ(RealText(123456789012.0L, 0, 0), "1.23457E+11");
    EXPECT_EQ(RealText(999999.0L, 0, 2), "999999.00");
    EXPECT_EQ(RealText(999999.996L, 0, 2), "1E+06"); // the rounding reaches 7 digits
    // Six significant digits of 1.999995 round up to 2.00000, and the zeros are dropped.
    EXPECT_EQ(RealText(1999995.0L, 0, 2), "2E+06");
    EXPECT_EQ(RealText(1e100L, 0, 2), "1E+100");
    EXPECT_EQ(IntText(-42), "-42");
    // A negative number loses its minus and gets the two texts around it instead; zero and
    // positive numbers stay bare.
    EXPECT_EQ(SignedText("P", -3, ""), "P3");
    EXPECT_EQ(SignedText("P", 3, "x"), "3");
    EXPECT_EQ(SignedText("-", 0, ""), "0");
    // The size of the lowest 32-bit number, 2147483648, does not fit the same signed type, so
    // simply negating it would overflow.
    EXPECT_EQ(SignedText("(", -2147483647 - 1, ")"), "(2147483648)");
}

TEST(Text, CutToEndsLongTextsWithDots) {
    std::string seventy(70, 'x');
    std::string cut = CutTo(seventy, 60);
    // The dots count towards the limit: 57 + 3 = 60. A text of exactly 60 characters is left
    // whole.
    EXPECT_EQ(cut, std::string(57, 'x') + "...");
    EXPECT_EQ(CutTo("  short  ", 60), "short");
    EXPECT_EQ(CutTo("abcdef", 3), "abc"); // too short for the dots
    EXPECT_EQ(CutTo(std::string(60, 'y'), 60), std::string(60, 'y'));
}

TEST(Text, SmallHelpers) {
    EXPECT_EQ(LastChar(""), '\0');
    EXPECT_EQ(LastChar("ab"), 'b');
    EXPECT_EQ(FixedWidth("ab", 4), "ab  ");
    EXPECT_EQ(FixedWidth("abcdef", 4), "abcd");
    // Keeps at most one character less than the size given: 2 for a size of 3, and all of "abc"
    // for 4.
    EXPECT_EQ(ShortToZero("abc", 3), "ab");
    EXPECT_EQ(ShortToZero("abc", 4), "abc");
    EXPECT_EQ(Left("abcdef", 2), "ab");
    EXPECT_EQ(Left("ab", 20), "ab");
}

// Blank text reads as zero here, while TextToInt rejects an empty one.
TEST(Text, TextToRealAcceptsDecimalsAndExponents) {
    struct Case {
        const char *Text;
        long double Value;
    } cases[] = {
        {"", 0.0L},       {"   ", 0.0L},     {"1.5", 1.5L}, {" -2.25 ", -2.25L}, {"+3", 3.0L},
        {"1e3", 1000.0L}, {"2.5E-1", 0.25L}, {".5", 0.5L},  {"5.", 5.0L},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextToReal(c.Text), c.Value) << '"' << c.Text << '"';
    EXPECT_EQ(TextToReal("0.1"), 0.1L); // read in long double, not through a double
}

// The C library's strtold would take "inf", "nan" and "0x10", so calling it alone is not enough to
// meet this test.
TEST(Text, TextToRealRejectsOtherText) {
    for (const char *text : {"abc", "1.5x", "1,5", "1e", "--1", "inf", "nan", "0x10", "1 2", "."}) {
        EXPECT_THROW_MSG(TextToReal(text), RealConversion,
                         std::string("Real conversion error \"") + text + "\"");
    }
    // The text as typed.
    EXPECT_THROW_MSG(TextToReal(" 1x "), RealConversion, "Real conversion error \" 1x \"");
}

// The good cases include both ends of the 32-bit range, and the bad ones go one past each end.
TEST(Text, TextToIntChecksDigitsAndRange) {
    struct Case {
        const char *Text;
        std::int32_t Value;
    } good[] = {{"12", 12},
                {" -7 ", -7},
                {"+5", 5},
                {"2147483647", 2147483647},
                {"-2147483648", -2147483647 - 1}};
    for (const Case &c : good)
        EXPECT_EQ(TextToInt(c.Text), c.Value) << '"' << c.Text << '"';
    for (const char *text : {"12x", "", "1.0", "2147483648", "-2147483649", "+-1", "-", "1 2"}) {
        EXPECT_THROW_MSG(TextToInt(text), IntegerConversion,
                         std::string("Integer conversion error \"") + text + "\"");
    }
}

namespace fv {
namespace {

// The loop can pass only if the 256 bytes map to 256 different characters, because two bytes
// sharing one could not both come back. The result for an unknown character is -1, which no byte
// can be mistaken for.
TEST(ModelText, EveryByteIsOneCharacterOfTheCodePageAndBack) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(UnicodeToModelChar(ModelCharToUnicode(static_cast<unsigned char>(b))), b);
    }
    EXPECT_EQ(ModelCharToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(ModelCharToUnicode(0xE9), U'\u00E9');
    EXPECT_EQ(UnicodeToModelChar(U'\u0152'), 0x8C);
    EXPECT_EQ(UnicodeToModelChar(U'\u03A9'), -1); // no Greek in the code page
    EXPECT_EQ(UnicodeToModelChar(U'\u4E2D'), -1);
}

// One byte can become two or three: 0xE9 gives C3 A9 and 0x80 gives E2 82 AC. In these literals a
// hex escape runs on over any hex digits that follow, so the next character has to be something
// else, such as a blank or a 'q'.
TEST(ModelText, ConvertsToUtf8ByTheCodePage) {
    EXPECT_EQ(ModelTextToUtf8("Caf\xe9 \xd8re"), "Caf\xc3\xa9 \xc3\x98re");
    EXPECT_EQ(ModelTextToUtf8("\x80 5"), "\xe2\x82\xac 5");
    EXPECT_EQ(ModelTextToUtf8("\x93quoted\x94"), "\xe2\x80\x9cquoted\xe2\x80\x9d");
    EXPECT_EQ(ModelTextToUtf8("plain"), "plain");
    EXPECT_EQ(ModelTextToUtf8(""), "");
}

} // namespace
} // namespace fv
