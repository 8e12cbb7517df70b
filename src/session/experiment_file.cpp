/*
 * Writes an experiment's definition as JSON text, reads it back, and converts the model's path
 * between its two starting points. ExperimentFileText emits a fixed sequence of fields;
 * ParseExperimentFile takes them in any order and passes each value through a small checker, which
 * reports through Wrong with the field and the line. Fields left out keep the defaults of
 * tExperimentFile, and Given records which were there. Neither function changes the model's path,
 * so ModelPathInFile has to be applied before writing and ModelPathFromFile after reading.
 */
#include "session/experiment_file.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "model/text.h"
#include "session/json_reader.h"

namespace fv {

namespace {

// Compared as a whole on reading, so a different number after the slash is refused too.
constexpr const char *FileFormat = "flowvantage-experiment-file/1";

// A string that a reader of the file gets back: UTF-8 text.
std::string Quoted(const std::string &field, const std::string &text) {
    // The parser runs over the quoted text purely as a check and its result is dropped: a text it
    // would refuse stops the save instead of a later load.
    const std::string q = QuoteJson(text);
    try {
        ParseJson(q);
    } catch (const tJsonError &) {
        throw tExperimentError("field \"" + field + "\": \"" + text + "\" is not UTF-8 text");
    }
    return q;
}

std::string Strings(const std::string &field, const std::vector<std::string> &list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + Quoted(field, list[i]);
    return out + "]";
}

// An empty value becomes a JSON null, which ParseExperimentFile reads as keeping the default.
template<class T> std::string OrNull(const std::optional<T> &v) {
    if (!v)
        return "null";
    if constexpr (std::is_floating_point_v<T>)
        return ShortestReal(*v);
    else
        return std::to_string(*v);
}

// Does not return, so a checker can call it from a bare if and go on with a value known to fit. A
// number, string or flag is shown by its value; null, arrays and objects only by the name of their
// kind.
[[noreturn]] void Wrong(const std::string &field, const std::string &expected,
                        const tJsonValue &v) {
    std::string got = JsonKindName(v.Kind);
    if (v.Is(tJsonValue::tKind::Number))
        got = v.Text;
    else if (v.Is(tJsonValue::tKind::String))
        got = "\"" + v.Text + "\"";
    else if (v.Is(tJsonValue::tKind::Bool))
        got = v.Bool ? "true" : "false";
    throw tExperimentError("field \"" + field + "\": " + expected + " expected, not " + got +
                           " (line " + std::to_string(v.Line) + ")");
}

// Reads the number's text rather than v.Number, because a double holds whole numbers exactly only
// up to 2^53 and max_ticks may go to the int64 limit. from_chars has to consume the whole text, so
// 30.0 and 3e1 are refused although they equal 30; a number too large for long long sets r.ec and
// is refused as well.
long long Whole(const std::string &field, const tJsonValue &v, long long least, long long most) {
    const std::string expected =
        "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    if (!v.Is(tJsonValue::tKind::Number))
        Wrong(field, expected, v);
    long long n = 0;
    const auto r = std::from_chars(v.Text.data(), v.Text.data() + v.Text.size(), n);
    if (r.ec != std::errc() || r.ptr != v.Text.data() + v.Text.size() || n < least || n > most)
        Wrong(field, expected, v);
    return n;
}

// The range is stated twice by the caller, in words in expected and as a test in ok, so the two
// must be changed together.
double Real(const std::string &field, const tJsonValue &v, const std::string &expected,
            const std::function<bool(double)> &ok) {
    if (!v.Is(tJsonValue::tKind::Number) || !ok(v.Number))
        Wrong(field, expected, v);
    return v.Number;
}

bool Flag(const std::string &field, const tJsonValue &v) {
    if (!v.Is(tJsonValue::tKind::Bool))
        Wrong(field, "true or false", v);
    return v.Bool;
}

std::string Text(const std::string &field, const tJsonValue &v) {
    if (!v.Is(tJsonValue::tKind::String))
        Wrong(field, "a string", v);
    // A JSON string can carry a NUL as an escape and std::string keeps it, but a C string made
    // from the text would end there.
    if (v.Text.find('\0') != std::string::npos)
        Wrong(field, "a string without NUL", v);
    return v.Text;
}

std::vector<std::string> TextList(const std::string &field, const tJsonValue &v) {
    if (!v.Is(tJsonValue::tKind::Array))
        Wrong(field, "an array of strings", v);
    std::vector<std::string> list;
    for (const tJsonValue &item : v.Items) {
        // Wrong gets the item rather than the list, so the message shows the line and value of the
        // item at fault.
        if (!item.Is(tJsonValue::tKind::String))
            Wrong(field, "an array of strings", item);
        list.push_back(Text(field, item));
    }
    return list;
}

} // namespace

std::string ExperimentFileText(const tExperimentFile &file) {
    const tExperimentDefinition &d = file.Definition;
    std::string out = "{\n";
    // JSON allows no comma after the last member, so exactly one call, the final one, passes last
    // = true; a field added after goal must take that flag over.
    auto field = [&](const char *key, const std::string &value, bool last = false) {
        out += "  ";
        out += QuoteJson(key);
        out += ": " + value + (last ? "\n" : ",\n");
    };
    field("format", QuoteJson(FileFormat));
    field("model", Quoted("model", d.Model));
    field("replications", std::to_string(d.Replications));
    field("seed", std::to_string(d.Seed));
    field("warm_up", OrNull(d.WarmUp));
    field("max_ticks", OrNull(d.MaxTicks));
    field("confidence", ShortestReal(d.Confidence));
    field("precision_percent", OrNull(d.PrecisionPercent));
    // The maximum is written only along with a precision; without one the field is null even when
    // MaxReplications has a value.
    field("max_replications", d.PrecisionPercent ? OrNull(d.MaxReplications) : "null");
    field("no_variance", d.NoVariance ? "true" : "false");
    field("yes", d.Yes ? "true" : "false");
    field("sets", Strings("sets", d.Sets));
    field("sweeps", Strings("sweeps", d.Sweeps));
    field("figures", Strings("figures", d.Figures));
    field("compare_to", OrNull(file.CompareTo));
    field("goal", file.Goal == tGoal::None ? "null" : QuoteJson(GoalName(file.Goal)), true);
    return out + "}\n";
}

tExperimentFile ParseExperimentFile(std::string_view text) {
    tJsonValue root;
    try {
        // A JSON error leaves as tExperimentError, so callers have one type to catch for bad
        // syntax and bad fields.
        root = ParseJson(text, tJsonLimits{1 << 20, 8});
    } catch (const tJsonError &e) {
        throw tExperimentError(std::string(e.what()));
    }
    if (!root.Is(tJsonValue::tKind::Object))
        throw tExperimentError("an experiment file holds one JSON object, not " +
                               std::string(JsonKindName(root.Kind)));
    tExperimentFile f;
    tExperimentDefinition &d = f.Definition;
    // Small enough for an int of 32 bits, so the casts of checked values below lose nothing.
    constexpr long long most = 100000000;
    for (std::size_t member = 0; member < root.Keys.size(); ++member) {
        const std::string &key = root.Keys[member];
        const tJsonValue &v = root.Items[member];
        // Only the branches that test this accept null; in the others the checker refuses it as
        // the wrong kind.
        const bool null = v.Is(tJsonValue::tKind::Null);
        if (key == "format") {
            const std::string format = Text(key, v);
            if (format != FileFormat)
                throw tExperimentError(
                    "field \"format\": \"" + format + "\" is not " + FileFormat +
                    (format.rfind("flowvantage-experiment/", 0) == 0
                         ? " (that is the result of an experiment, not its definition)"
                         : ""));
        } else if (key == "model") {
            d.Model = Text(key, v);
        } else if (key == "replications") {
            d.Replications = static_cast<int>(Whole(key, v, 1, most));
        } else if (key == "seed") {
            d.Seed = static_cast<std::uint32_t>(
                Whole(key, v, 0, std::numeric_limits<std::uint32_t>::max()));
        } else if (key == "warm_up") {
            if (!null)
                d.WarmUp =
                    Real(key, v, "a time of 0 or more, or null", [](double x) { return x >= 0.0; });
        } else if (key == "max_ticks") {
            if (!null)
                d.MaxTicks = Whole(key, v, 1, std::numeric_limits<std::int64_t>::max());
        } else if (key == "confidence") {
            d.Confidence = Real(key, v, "a number between 0 and 1, such as 0.95",
                                [](double x) { return x > 0.0 && x < 1.0; });
        } else if (key == "precision_percent") {
            if (!null)
                d.PrecisionPercent =
                    Real(key, v, "a percent above 0, or null", [](double x) { return x > 0.0; });
        } else if (key == "max_replications") {
            if (!null)
                d.MaxReplications = static_cast<int>(Whole(key, v, 1, most));
        } else if (key == "no_variance") {
            d.NoVariance = Flag(key, v);
        } else if (key == "yes") {
            d.Yes = Flag(key, v);
        } else if (key == "sets") {
            d.Sets = TextList(key, v);
        } else if (key == "sweeps") {
            d.Sweeps = TextList(key, v);
        } else if (key == "figures") {
            d.Figures = TextList(key, v);
        } else if (key == "compare_to") {
            if (!null)
                f.CompareTo = static_cast<int>(Whole(key, v, 0, most));
        } else if (key == "goal") {
            if (!null) {
                const std::string g = Text(key, v);
                if (g != "min" && g != "max")
                    Wrong(key, "\"min\", \"max\" or null", v);
                f.Goal = g == "min" ? tGoal::Min : tGoal::Max;
            }
        } else {
            throw tExperimentError("unknown field \"" + key + "\" (line " + std::to_string(v.Line) +
                                   ")");
        }
        // Reached for a null as well, so Given tells a field written as null from one that was
        // left out.
        f.Given.insert(key);
    }
    return f;
}

std::string ModelPathInFile(const std::string &model, const std::string &fileName) {
    namespace fs = std::filesystem;
    if (fs::path(model).is_absolute())
        return model;
    std::error_code ec;
    // Both paths are made absolute from the working directory before they are compared. In /w, the
    // model m/a.FVG and the file e/x.json become /w/m/a.FVG and the directory /w/e, which gives
    // ../m/a.FVG.
    const fs::path m = fs::absolute(model, ec);
    const fs::path dir = fs::absolute(fileName, ec).parent_path();
    if (ec)
        return model;
    const fs::path relative = m.lexically_normal().lexically_relative(dir.lexically_normal());
    // There may be no relative way, as between two drives on Windows; lexically_relative is then
    // empty and the absolute path is written.
    return relative.empty() ? m.lexically_normal().string() : relative.string();
}

std::string ModelPathFromFile(const std::string &written, const std::string &fileName) {
    namespace fs = std::filesystem;
    const fs::path w(written);
    if (written.empty() || w.is_absolute())
        return written;
    // The way back, by text alone and without looking at the disk: ../m/a.FVG in e/x.json gives
    // e/../m/a.FVG, normalised to m/a.FVG.
    const fs::path dir = fs::path(fileName).parent_path();
    return (dir / w).lexically_normal().string();
}

} // namespace fv
