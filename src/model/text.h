// Text helpers used by every listing, dialog and message: trimming, padding, number formatting
// and the checked conversion of typed input to numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fv {

enum tCompare { cmpLess = 0, cmpEqual = 1, cmpGreater = 2 };

// Upper case, character by character up to the longer length, a missing character a blank.
tCompare CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);
// s between double quotes, as a message names what was typed.
std::string Quoted(std::string_view s);
void UpperCase(std::string &s);
std::string UpperCaseOf(std::string_view s);
std::string Fill(int n, char c);
// mode 0 pad right / keep first w, 1 centre / keep first w, 2 pad left / keep last w.
std::string Align(std::string_view s, int w, int mode);
std::string FixedWidth(std::string_view s, int w);
std::string IntText(std::int32_t v);
// Fixed point with d decimals, trimmed, right-aligned to w, never cut; once the whole part
// exceeds 6 digits, 6 significant digits in exponent form (1234567 gives 1.23457E+06).
std::string RealText(long double v, int w, int d);
std::string SignedText(std::string_view prefix, std::int32_t v, std::string_view suffix);
std::string CutTo(std::string_view s, int n);
char LastChar(std::string_view s);
// Raise RealConversion / IntegerConversion with the messages of the dialogs.
long double TextToReal(std::string_view s);
std::int32_t TextToInt(std::string_view s);
// A text that fills its buffer loses its last character, so a terminator fits.
std::string ShortToZero(std::string_view s, int capacity);
// The first n characters.
std::string Left(std::string_view s, std::size_t n);

// Model texts (names, labels, file names inside a model, templates) are single-byte, one byte a
// character, in the Windows-1252 code page the example models and templates are written in.
// Every conversion to and from Unicode goes through these.
char32_t ModelCharToUnicode(unsigned char c);
// The byte of the character, or -1 when the code page has none for it.
int UnicodeToModelChar(char32_t c);
// A model text as UTF-8 (the JSON and csv outputs, the command line's listings).
std::string ModelTextToUtf8(std::string_view text);
// The shortest decimal text that reads back to the same double (std::to_chars);
// "null" for a value that has none (NaN, infinity), as JSON writes it.
std::string ShortestReal(double x);

} // namespace fv
