// A strict little JSON reader for the runner's tests: objects keep their keys
// in file order, so a test can check the report's key order, and numbers keep
// their text, so it can check how they were written. Throws std::runtime_error
// on anything that is not JSON.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fv::test {

// One parsed value. Type says which of the other fields is filled; the rest keep their defaults,
// so a Null or Bool has an empty Text and an Array has no Members.
struct tJson {
    enum tType { Null, Bool, Number, String, Array, Object } Type = Null;
    bool BoolValue = false;
    std::string Text; // a number as written, or a string's decoded UTF-8
    std::vector<tJson> Items;
    // Pairs in a vector rather than a map, so file order survives and a key written twice stays
    // twice.
    std::vector<std::pair<std::string, tJson>> Members;

    std::vector<std::string> Keys() const {
        std::vector<std::string> k;
        for (const auto &m : Members)
            k.push_back(m.first);
        return k;
    }
    // Searches from the front, so a repeated key gives its earliest value. A value that is not an
    // object has no Members and throws like a missing key. The reference points into this value,
    // which must outlive it.
    const tJson &operator[](std::string_view key) const {
        for (const auto &m : Members)
            if (m.first == key)
                return m.second;
        throw std::runtime_error("no key " + std::string(key));
    }
    bool Has(std::string_view key) const {
        for (const auto &m : Members)
            if (m.first == key)
                return true;
        return false;
    }
    // Int and Real convert Text on each call, so they throw std::invalid_argument where Text is
    // empty, as in an array or a null, and std::out_of_range where the number does not fit.
    long long Int() const { return std::stoll(Text); }
    double Real() const { return std::stod(Text); }
};

class tJsonReader {
public:
    // Reads one value, then demands that nothing but whitespace is left, so "1 2" throws. The
    // result owns its strings and does not depend on text afterwards.
    static tJson Parse(std::string_view text) {
        tJsonReader r(text);
        tJson v = r.Value();
        r.Space();
        if (r.Pos != r.Src.size())
            throw std::runtime_error("text after the JSON value");
        return v;
    }

private:
    explicit tJsonReader(std::string_view s) : Src(s) {}

    [[noreturn]] void Fail(const std::string &what) const {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(Pos));
    }
    void Space() {
        while (Pos < Src.size() &&
               (Src[Pos] == ' ' || Src[Pos] == '\n' || Src[Pos] == '\t' || Src[Pos] == '\r'))
            ++Pos;
    }
    // Skips whitespace and leaves Pos on the character it returns, so a caller can step over it
    // with a plain ++Pos. It fails at the end of the text, which keeps that read in range.
    char Peek() {
        Space();
        if (Pos >= Src.size())
            Fail("unexpected end");
        return Src[Pos];
    }
    void Expect(char c) {
        if (Peek() != c)
            Fail(std::string("expected ") + c);
        ++Pos;
    }
    // Moves Pos only on a match, so the next word can be tried at the same place. Near the end
    // substr gives a shorter piece, which compares unequal. Letters after the word, as in
    // "trueish", are left for the caller, which rejects them.
    bool Word(std::string_view w) {
        if (Src.substr(Pos, w.size()) != w)
            return false;
        Pos += w.size();
        return true;
    }
    // Recursive descent: the next character picks the kind of value, and nested values call back
    // here. On return Pos stands just after the value, where the caller looks for a comma, a
    // closing bracket or the end.
    tJson Value() {
        char c = Peek();
        tJson v;
        if (c == '{') {
            v.Type = tJson::Object;
            ++Pos;
            // The empty object is handled before the loop because the loop insists on a key. That
            // is also why a comma before the closing brace fails.
            if (Peek() == '}') {
                ++Pos;
                return v;
            }
            for (;;) {
                if (Peek() != '"')
                    Fail("expected a key");
                std::string key = StringValue();
                Expect(':');
                v.Members.emplace_back(key, Value());
                if (Peek() == ',') {
                    ++Pos;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.Type = tJson::Array;
            ++Pos;
            // As with objects, the loop needs an item each round: in "[1,]" the call after the
            // comma meets the bracket and fails for want of a digit.
            if (Peek() == ']') {
                ++Pos;
                return v;
            }
            for (;;) {
                v.Items.push_back(Value());
                if (Peek() == ',') {
                    ++Pos;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.Type = tJson::String;
            v.Text = StringValue();
            return v;
        }
        if (Word("true")) {
            v.Type = tJson::Bool;
            v.BoolValue = true;
            return v;
        }
        if (Word("false")) {
            v.Type = tJson::Bool;
            return v;
        }
        if (Word("null"))
            return v;
        // Whatever matched nothing above is tried as a number, so a stray letter ends in "expected
        // a digit".
        v.Type = tJson::Number;
        std::size_t start = Pos;
        if (Pos < Src.size() && Src[Pos] == '-')
            ++Pos;
        // Demands at least one digit, which rejects "-", "1." and "1e".
        auto digits = [&] {
            std::size_t s = Pos;
            while (Pos < Src.size() && Src[Pos] >= '0' && Src[Pos] <= '9')
                ++Pos;
            if (Pos == s)
                Fail("expected a digit");
        };
        // A leading zero stands alone: "012" is read as 0, and the caller then fails on the "12"
        // left over.
        if (Pos < Src.size() && Src[Pos] == '0')
            ++Pos;
        else
            digits();
        if (Pos < Src.size() && Src[Pos] == '.') {
            ++Pos;
            digits();
        }
        if (Pos < Src.size() && (Src[Pos] == 'e' || Src[Pos] == 'E')) {
            ++Pos;
            if (Pos < Src.size() && (Src[Pos] == '+' || Src[Pos] == '-'))
                ++Pos;
            digits();
        }
        v.Text = std::string(Src.substr(start, Pos - start));
        return v;
    }
    // Whitespace is skipped before the opening quote; after it the loop reads Src directly, so
    // spaces inside the string are kept.
    std::string StringValue() {
        Expect('"');
        std::string out;
        for (;;) {
            if (Pos >= Src.size())
                Fail("unterminated string");
            // Unsigned, because bytes of 0x80 and above could be negative as plain char and would
            // then fail the control character test below.
            auto c = static_cast<unsigned char>(Src[Pos++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                Fail("raw control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (Pos >= Src.size())
                Fail("unterminated escape");
            char e = Src[Pos++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                // Without this check substr would quietly return fewer than four characters.
                if (Pos + 4 > Src.size())
                    Fail("short \\u escape");
                unsigned cp =
                    static_cast<unsigned>(std::stoul(std::string(Src.substr(Pos, 4)), nullptr, 16));
                Pos += 4;
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                break;
            }
            default:
                Fail("bad escape");
            }
        }
    }

    // A view of the caller's text, good for the length of the Parse call that holds the reader.
    std::string_view Src;
    std::size_t Pos = 0;
};

} // namespace fv::test
