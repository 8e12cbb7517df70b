// JSON text: quoting a string, and a small reader (RFC 8259) for the files the program reads back,
// such as saved experiments: bounded in size and depth, strict (no comments, no trailing commas, no
// duplicate keys), and safe on any bytes. Numbers keep their text, so a whole number is read whole.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fv {

// Text that is no JSON, or is too large or too deep; the message says where ("line L, column C").
class tJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A quoted JSON string of UTF-8 text: quote and backslash escaped, every control character as
// \u00XX.
std::string QuoteJson(std::string_view utf8);

struct tJsonValue {
    enum class tKind { Null, Bool, Number, String, Array, Object };
    tKind Kind = tKind::Null;
    bool Bool = false;
    double Number = 0.0;
    std::string Text; // a string's UTF-8 bytes; a number as written
    // An array's items; an object's member values, Items[i] the value of Keys[i], in the order
    // written.
    std::vector<tJsonValue> Items;
    std::vector<std::string> Keys;
    int Line = 1, Column = 1; // where the value starts

    bool Is(tKind k) const { return Kind == k; }
    // A member of an object, or nullptr.
    const tJsonValue *Find(std::string_view key) const;
};

// The kind as a message names it: "null", "true or false", "a number", "a string", "an array",
// "an object".
const char *JsonKindName(tJsonValue::tKind kind);

struct tJsonLimits {
    std::size_t MaxBytes = 1 << 20;
    int MaxDepth = 32;
};

// Raises tJsonError.
tJsonValue ParseJson(std::string_view text, const tJsonLimits &limits = {});

} // namespace fv
