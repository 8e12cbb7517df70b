// JSON as the runner's tests read it: objects keep their keys in file order, so
// a test can check the report's key order, and numbers keep their text, so it
// can check how they were written. Throws std::runtime_error (tJsonError) on
// anything that is not JSON.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/json_reader.h"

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

// The program's own reader (session/json_reader.h) under the tests' names, without its limits.
class tJsonReader {
public:
    static tJson Parse(std::string_view text) {
        return From(ParseJson(text, tJsonLimits{std::numeric_limits<std::size_t>::max(), 1000}));
    }

private:
    static tJson From(const tJsonValue &v) {
        tJson j;
        using K = tJsonValue::tKind;
        j.Type = v.Kind == K::Null     ? tJson::Null
                 : v.Kind == K::Bool   ? tJson::Bool
                 : v.Kind == K::Number ? tJson::Number
                 : v.Kind == K::String ? tJson::String
                 : v.Kind == K::Array  ? tJson::Array
                                       : tJson::Object;
        j.BoolValue = v.Bool;
        j.Text = v.Text;
        for (std::size_t i = 0; i < v.Items.size(); ++i) {
            if (v.Kind == K::Object)
                j.Members.emplace_back(v.Keys[i], From(v.Items[i]));
            else
                j.Items.push_back(From(v.Items[i]));
        }
        return j;
    }
};

} // namespace fv::test
