// A streaming JSON writer for the run report. Keys come out in the order they
// are written, so the report's fixed key order is the order of the calls. Reals
// are written as the shortest decimal text that reads back to the same double;
// strings of the model (names, messages) are bytes of the system code page,
// read as Latin-1 and written as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/json_reader.h"

namespace fv::cli {

// The shortest decimal text that reads back to the same double (std::to_chars);
// "null" for a value JSON cannot hold (NaN, infinity).
std::string RealJson(double x);

bool IsValidUtf8(std::string_view s);
// The text as given when it is valid UTF-8 (a path from the command line), else
// as a model text (ModelTextToUtf8).
std::string AsUtf8(std::string_view s);

// A quoted JSON string of UTF-8 text (session/json_reader.h).
using fv::QuoteJson;

class tJsonWriter {
public:
    // Containers opened inline are written on one line, and so is everything
    // inside them.
    void BeginObject(bool inlineForm = false);
    void EndObject();
    void BeginArray(bool inlineForm = false);
    void EndArray();

    // The key of the next value inside an object.
    void Key(std::string_view key);

    void Int(std::int64_t v);
    void UInt(std::uint64_t v);
    void Real(double v);
    void Bool(bool v);
    void Null();
    // A string of the model (Latin-1 bytes).
    void String(std::string_view latin1);
    // A string already in UTF-8.
    void Utf8String(std::string_view utf8);

    // Key and value in one call.
    void IntField(std::string_view key, std::int64_t v) {
        Key(key);
        Int(v);
    }
    void RealField(std::string_view key, double v) {
        Key(key);
        Real(v);
    }
    void BoolField(std::string_view key, bool v) {
        Key(key);
        Bool(v);
    }
    void StringField(std::string_view key, std::string_view latin1) {
        Key(key);
        String(latin1);
    }

    // The text so far, with a final line break once the outermost container is
    // closed.
    const std::string &Text() const { return Out; }

private:
    struct tLevel {
        bool Inline = false;
        int Items = 0;
    };
    void BeforeValue();
    void Open(char bracket, bool inlineForm);
    void Close(char bracket);

    std::string Out;
    std::vector<tLevel> Levels;
    bool AfterKey = false;
};

} // namespace fv::cli
