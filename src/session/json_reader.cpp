/*
 * Turns JSON text into a tree of tJsonValue in one left-to-right pass, and quotes strings for
 * writing. ParseJson makes a tReader for one text and calls Document, which descends recursively:
 * Value picks a branch by the next character and calls itself for members and items, while String,
 * Number and Expect consume the leaves. They share one cursor, At with Line and Column, which
 * moves only through Advance, so that a failure can name the place reached. A violation throws
 * tJsonError, so the caller gets a whole tree or none.
 */
#include "session/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace fv {

// Compares bytes in order of writing. An array has Items but no Keys, so the loop runs over Keys
// and such a value gives nullptr. The pointer leads into Items and lasts only while that vector is
// unchanged.
const tJsonValue *tJsonValue::Find(std::string_view key) const {
    for (std::size_t i = 0; i < Keys.size(); ++i)
        if (Keys[i] == key)
            return &Items[i];
    return nullptr;
}

std::string QuoteJson(std::string_view utf8) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char ch : utf8) {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass
        // for a control character below. Such bytes are copied as they are, without a check that
        // they form UTF-8.
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

const char *JsonKindName(tJsonValue::tKind kind) {
    switch (kind) {
    case tJsonValue::tKind::Null:
        return "null";
    case tJsonValue::tKind::Bool:
        return "true or false";
    case tJsonValue::tKind::Number:
        return "a number";
    case tJsonValue::tKind::String:
        return "a string";
    case tJsonValue::tKind::Array:
        return "an array";
    case tJsonValue::tKind::Object:
        return "an object";
    }
    return "a value";
}

namespace {

class tReader {
public:
    tReader(std::string_view text, const tJsonLimits &limits) : In(text), Limits(limits) {}

    tJsonValue Document() {
        // Checked before a byte is read, so an oversized text costs no parsing.
        if (In.size() > Limits.MaxBytes)
            Fail("the text is larger than " + std::to_string(Limits.MaxBytes) + " bytes");
        // A byte order mark is allowed before the value.
        if (In.substr(0, 3) == "\xEF\xBB\xBF")
            Advance(3);
        Blanks();
        tJsonValue v = Value(0);
        Blanks();
        // One value per text: "1 2" fails here at column 3.
        if (At < In.size())
            Fail("text after the end of the value");
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string &what) const { FailAt(Line, Column, what); }
    // Takes the position as arguments, for an error that belongs to a place the cursor has already
    // left, such as a repeated key.
    [[noreturn]] static void FailAt(int line, int column, const std::string &what) {
        throw tJsonError("line " + std::to_string(line) + ", column " + std::to_string(column) +
                         ": " + what);
    }

    // Stops at the end of the text, so callers may step without testing for it, and At never
    // exceeds In.size(), which the substr calls rely on.
    void Advance(std::size_t n = 1) {
        for (std::size_t i = 0; i < n && At < In.size(); ++i, ++At) {
            if (In[At] == '\n') {
                ++Line;
                Column = 1;
            } else if ((static_cast<unsigned char>(In[At]) & 0xC0) != 0x80) {
                ++Column; // a column per character, not per byte
            }
        }
    }

    // The '\0' at the end matches no character the grammar looks for, so most tests need no
    // separate end check. A real NUL byte reads the same; AtEnd tells the two apart.
    char Peek() const { return At < In.size() ? In[At] : '\0'; }
    bool AtEnd() const { return At >= In.size(); }

    void Blanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            Advance();
    }

    // Tests only the prefix: "truex" passes here, and the 'x' is then refused by whoever expects a
    // comma, a bracket or the end.
    void Expect(std::string_view word) {
        if (In.substr(At, word.size()) != word)
            Fail("not a JSON value");
        Advance(word.size());
    }

    tJsonValue Value(int depth) {
        // The outermost value has depth 0 and each container adds 1, so with MaxDepth 32 a value
        // inside 32 containers is still read. The limit also bounds the recursion and with it the
        // stack used.
        if (depth > Limits.MaxDepth)
            Fail("nested deeper than " + std::to_string(Limits.MaxDepth) + " levels");
        tJsonValue v;
        // Taken before anything is consumed; callers have skipped the blanks, so this is the
        // value's first character.
        v.Line = Line;
        v.Column = Column;
        if (AtEnd())
            Fail("the text ends where a value should be");
        switch (Peek()) {
        case '{':
            v.Kind = tJsonValue::tKind::Object;
            Advance();
            Blanks();
            // The empty object is settled before the loop, because inside it a key must follow.
            // That is also what refuses the trailing comma in {"a":1,}.
            if (Peek() == '}') {
                Advance();
                return v;
            }
            for (;;) {
                Blanks();
                if (Peek() != '"')
                    Fail("a key in double quotes expected");
                const int keyLine = Line, keyColumn = Column;
                std::string key = String();
                if (v.Find(key))
                    FailAt(keyLine, keyColumn, "the key \"" + key + "\" is given twice");
                Blanks();
                if (Peek() != ':')
                    Fail("':' expected after the key \"" + key + "\"");
                Advance();
                Blanks();
                // Read in full before either push, so Keys and Items grow together and Items[i]
                // stays the value of Keys[i].
                tJsonValue member = Value(depth + 1);
                v.Keys.push_back(std::move(key));
                v.Items.push_back(std::move(member));
                Blanks();
                if (Peek() == ',') {
                    Advance();
                    continue;
                }
                if (Peek() == '}') {
                    Advance();
                    return v;
                }
                Fail("',' or '}' expected");
            }
        case '[':
            v.Kind = tJsonValue::tKind::Array;
            Advance();
            Blanks();
            if (Peek() == ']') {
                Advance();
                return v;
            }
            for (;;) {
                Blanks();
                // After a comma an item is required: in [1,] Value meets ']', falls through to
                // Number and fails.
                v.Items.push_back(Value(depth + 1));
                Blanks();
                if (Peek() == ',') {
                    Advance();
                    continue;
                }
                if (Peek() == ']') {
                    Advance();
                    return v;
                }
                Fail("',' or ']' expected");
            }
        case '"':
            v.Kind = tJsonValue::tKind::String;
            v.Text = String();
            return v;
        case 't':
            Expect("true");
            v.Kind = tJsonValue::tKind::Bool;
            v.Bool = true;
            return v;
        case 'f':
            Expect("false");
            v.Kind = tJsonValue::tKind::Bool;
            return v;
        case 'n':
            Expect("null");
            return v;
        default:
            // Whatever starts no other value is tried as a number, and Number refuses it if it is
            // neither '-' nor a digit.
            Number(v);
            return v;
        }
    }

    // Walks the JSON grammar by hand before converting, since std::from_chars alone would also
    // take forms such as "inf" or "01".
    void Number(tJsonValue &v) {
        const std::size_t start = At;
        auto digits = [&] {
            const std::size_t from = At;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
                Advance();
            return At > from;
        };
        if (Peek() == '-')
            Advance();
        // A leading zero stands alone: of "012" only the 0 is consumed, and the caller fails on
        // the 1.
        if (Peek() == '0')
            Advance();
        else if (!digits())
            Fail("not a JSON value");
        if (Peek() == '.') {
            Advance();
            if (!digits())
                Fail("a digit expected after the decimal point");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            Advance();
            if (Peek() == '+' || Peek() == '-')
                Advance();
            if (!digits())
                Fail("a digit expected in the exponent");
        }
        v.Kind = tJsonValue::tKind::Number;
        v.Text = std::string(In.substr(start, At - start));
        // Converts independently of the locale. A number such as 1e999 fits the grammar but no
        // double, and is refused rather than stored as infinity.
        const auto r = std::from_chars(v.Text.data(), v.Text.data() + v.Text.size(), v.Number);
        if (r.ec != std::errc() || !std::isfinite(v.Number))
            Fail("the number " + v.Text + " is out of range");
    }

    unsigned Hex4() {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Peek();
            unsigned d = 0;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                Fail("four hexadecimal digits expected after \\u");
            code = code * 16 + d;
            Advance();
        }
        return code;
    }

    // Needs a code point up to 0x10FFFF that is no surrogate, which String ensures. 0xE9 takes two
    // bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    static void AppendUtf8(std::string &out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // One UTF-8 character copied whole, or a failure.
    void Utf8Character(std::string &out) {
        const auto b = static_cast<unsigned char>(Peek());
        // The top bits of the first byte give the length; 0 marks a continuation byte or a byte
        // that can start no character.
        const int length = b < 0x80         ? 1
                           : (b >> 5) == 6  ? 2
                           : (b >> 4) == 14 ? 3
                           : (b >> 3) == 30 ? 4
                                            : 0;
        // The length is held against the rest of the text first, so the loop below cannot index
        // past the end.
        if (length == 0 || At + static_cast<std::size_t>(length) > In.size())
            Fail("not UTF-8 text");
        std::uint32_t c = length == 1   ? b
                          : length == 2 ? (b & 0x1F)
                          : length == 3 ? (b & 0x0F)
                                        : (b & 0x07);
        for (int i = 1; i < length; ++i) {
            const auto n = static_cast<unsigned char>(In[At + static_cast<std::size_t>(i)]);
            if ((n & 0xC0) != 0x80)
                Fail("not UTF-8 text");
            c = (c << 6) | (n & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length. It refuses overlong
        // forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes require.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            Fail("not UTF-8 text");
        out.append(In.substr(At, static_cast<std::size_t>(length)));
        Advance(static_cast<std::size_t>(length));
    }

    // Starts on the opening quote and ends past the closing one, returning the decoded bytes.
    // Serves keys and string values alike.
    std::string String() {
        Advance(); // the opening quote
        std::string out;
        for (;;) {
            if (AtEnd())
                Fail("the text ends inside a string");
            const char c = Peek();
            if (c == '"') {
                Advance();
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("a control character inside a string");
            if (c != '\\') {
                Utf8Character(out);
                continue;
            }
            Advance();
            // If the text ends after the backslash, this is '\0' and the default case refuses it.
            const char e = Peek();
            Advance();
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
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
                std::uint32_t code = Hex4();
                // A high surrogate must be followed at once by a low one. D83D DE00 gives 0x10000
                // + (0x3D << 10) + 0x200 = 0x1F600.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (In.substr(At, 2) != "\\u")
                        Fail("a lone surrogate in \\u escapes");
                    Advance(2);
                    const unsigned low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail("a lone surrogate in \\u escapes");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    Fail("a lone surrogate in \\u escapes");
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                Fail("an unknown escape in a string");
            }
        }
    }

    // A view, so the text must outlive the reader; the tree holds its own copies and does not
    // depend on it.
    std::string_view In;
    tJsonLimits Limits;
    std::size_t At = 0;
    int Line = 1, Column = 1;
};

} // namespace

tJsonValue ParseJson(std::string_view text, const tJsonLimits &limits) {
    return tReader(text, limits).Document();
}

} // namespace fv
