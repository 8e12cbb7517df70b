/*
 * Builds JSON by appending to one string, and checks whether bytes are UTF-8. Keys and values pass
 * through BeforeValue, which sets commas, line breaks and indentation from the stack of open
 * containers that Open pushes and Close pops. The writer only notices a close with nothing open:
 * matching brackets and a key before each value of an object are the caller's part.
 */
#include "cli/json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "model/text.h"

namespace fv::cli {

std::string RealJson(double x) {
    return ShortestReal(x);
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // A lead byte C0 or C1 could only start an overlong form, so the range begins at C2
            // and the check after the loop needs no two-byte case. C3 A9 gives 3, then 3 << 6 |
            // 0x29 = 0xE9.
            more = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + static_cast<std::size_t>(k) >= s.size())
                return false;
            auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

std::string AsUtf8(std::string_view s) {
    return IsValidUtf8(s) ? std::string(s) : ModelTextToUtf8(s);
}

// In an object the key is the item that gets the comma and the line break; AfterKey then lets its
// value follow directly, so {"a": 1, "b": 2} counts two items, not four.
void tJsonWriter::BeforeValue() {
    if (AfterKey) {
        AfterKey = false;
        return;
    }
    if (Levels.empty())
        return;
    tLevel &l = Levels.back();
    if (l.Items++ > 0)
        Out += l.Inline ? ", " : ",";
    if (!l.Inline) {
        Out += '\n';
        Out.append(2 * Levels.size(), ' ');
    }
}

void tJsonWriter::Open(char bracket, bool inlineForm) {
    BeforeValue();
    Out += bracket;
    // Read before the push, while the back of the stack is still the enclosing container.
    bool outerInline = !Levels.empty() && Levels.back().Inline;
    Levels.push_back({inlineForm || outerInline, 0});
}

void tJsonWriter::Close(char bracket) {
    if (Levels.empty())
        throw std::logic_error("JSON writer: nothing to close");
    tLevel l = Levels.back();
    Levels.pop_back();
    // An empty container closes on its own line, as [] or {}.
    if (!l.Inline && l.Items > 0) {
        Out += '\n';
        Out.append(2 * Levels.size(), ' ');
    }
    Out += bracket;
    if (Levels.empty())
        Out += '\n';
}

void tJsonWriter::BeginObject(bool inlineForm) {
    Open('{', inlineForm);
}
void tJsonWriter::EndObject() {
    Close('}');
}
void tJsonWriter::BeginArray(bool inlineForm) {
    Open('[', inlineForm);
}
void tJsonWriter::EndArray() {
    Close(']');
}

void tJsonWriter::Key(std::string_view key) {
    BeforeValue();
    Out += QuoteJson(key);
    Out += ": ";
    AfterKey = true;
}

void tJsonWriter::Int(std::int64_t v) {
    BeforeValue();
    Out += std::to_string(v);
}

void tJsonWriter::UInt(std::uint64_t v) {
    BeforeValue();
    Out += std::to_string(v);
}

void tJsonWriter::Real(double v) {
    BeforeValue();
    Out += RealJson(v);
}

void tJsonWriter::Bool(bool v) {
    BeforeValue();
    Out += v ? "true" : "false";
}

void tJsonWriter::Null() {
    BeforeValue();
    Out += "null";
}

void tJsonWriter::String(std::string_view latin1) {
    BeforeValue();
    Out += QuoteJson(ModelTextToUtf8(latin1));
}

void tJsonWriter::Utf8String(std::string_view utf8) {
    BeforeValue();
    Out += QuoteJson(utf8);
}

} // namespace fv::cli
