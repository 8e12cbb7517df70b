/*
 * Reads settings and sweeps given as text, expands them into scenarios, checks them against a
 * document and writes them into it. ParseSetting and ParseSweep share SplitTarget and keep the
 * value as text, because its type and range depend on the field. ScenarioProduct then combines the
 * fixed settings with one value of each sweep. ApplySetting is where values are judged and the
 * only function here that changes the document, while CheckDistinctFields and CheckRunLength look
 * at conflicts that a single setting cannot show. Every refusal is thrown as a tExperimentError
 * that quotes the user's text.
 */
#include "session/experiment_settings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "engine/run_control.h"
#include "model/real.h"
#include "model/text.h"
#include "results/names.h"
#include "session/session.h"

namespace fv {

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

struct tFieldName {
    const char *Name;
    tSettingField Field;
};
// The names are compared exactly, so a field must be typed in lower case. A new field needs an
// entry here, a mention in FieldList, which is kept by hand, and a branch in ApplySetting.
const tFieldName FieldNames[] = {{"mean", tSettingField::Mean},
                                 {"variance", tSettingField::Variance},
                                 {"distribution", tSettingField::Distribution},
                                 {"start_count", tSettingField::StartCount},
                                 {"gather", tSettingField::Gather},
                                 {"spill_count", tSettingField::SpillCount},
                                 {"tokens", tSettingField::Tokens},
                                 {"cycles", tSettingField::Cycles},
                                 {"tick", tSettingField::Tick}};
const char *const FieldList = "mean, variance, distribution, start_count, gather, spill_count "
                              "(a block), tokens (a resource), cycles or tick (run)";

// Strips blanks and tabs only; text made of nothing else becomes empty, which the callers test
// for.
std::string TrimmedCopy(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

// TARGET.FIELD, split at the last dot (a block's name may hold dots).
void SplitTarget(std::string_view left, std::string_view whole, std::string &target,
                 std::string &field, tSettingField &kind) {
    // A name such as A.B.mean gives the target A.B and the field mean. The callers pass only what
    // stands before the "=", so the dot in run.tick=0.5 is not mistaken for the separator.
    const std::size_t dot = left.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        throw tExperimentError(Quoted(whole) + ": expected TARGET.FIELD=VALUE");
    target = TrimmedCopy(left.substr(0, dot));
    field = TrimmedCopy(left.substr(dot + 1));
    // Reached when only blanks stand before the dot, which the test for a dot at position 0 does
    // not catch.
    if (target.empty())
        throw tExperimentError(Quoted(whole) + ": no block, resource or \"run\" before the dot");
    for (const tFieldName &f : FieldNames)
        if (field == f.Name) {
            kind = f.Field;
            return;
        }
    throw tExperimentError(Quoted(whole) + ": unknown field " + Quoted(field) + " (use " +
                           FieldList + ")");
}

// Accepts the text only if all of it is one number of type T: as a whole number 12 passes, while
// 12x, 1.5 and a number too big for the type fail. The result does not depend on the locale.
template<class T> bool ParseValue(std::string_view text, T &value) {
    const std::string t = TrimmedCopy(text);
    if (t.empty())
        return false;
    const char *first = t.data();
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over.
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

} // namespace

bool ParseNumber(std::string_view text, double &value) {
    // std::from_chars also reads "inf" and "nan"; refusing them here lets callers compare ranges
    // without minding NaN.
    return ParseValue(text, value) && std::isfinite(value);
}

bool ParseWhole(std::string_view text, long long &value) {
    return ParseValue(text, value);
}

tSetting ParseSetting(std::string_view text) {
    // The first "=" ends the target, so any later one belongs to the value.
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        throw tExperimentError(Quoted(text) + ": expected TARGET.FIELD=VALUE");
    tSetting s;
    SplitTarget(text.substr(0, eq), text, s.Target, s.FieldName, s.Field);
    s.Value = TrimmedCopy(text.substr(eq + 1));
    if (s.Value.empty())
        throw tExperimentError(Quoted(text) + ": no value after \"=\"");
    return s;
}

tSweep ParseSweep(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        throw tExperimentError(Quoted(text) + ": expected TARGET.FIELD=V1,V2,...");
    tSweep s;
    SplitTarget(text.substr(0, eq), text, s.Target, s.FieldName, s.Field);
    std::string_view rest = text.substr(eq + 1);
    // Takes one value per turn up to the next comma, so "1, 2,3" gives 1, 2 and 3. A trailing
    // comma leaves an empty last value and is refused, hence a returned sweep has at least one
    // value.
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string v = TrimmedCopy(rest.substr(0, comma));
        if (v.empty())
            throw tExperimentError(Quoted(text) + (s.Values.empty() && comma == std::string::npos
                                                       ? ": a sweep with no values"
                                                       : ": an empty value in the sweep"));
        s.Values.push_back(std::move(v));
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    return s;
}

// With apply false it makes the same checks and throws the same errors but leaves the document
// alone. With apply true each value is checked before it is written.
void ApplySetting(tScreen &doc, const tSetting &s, bool apply) {
    const std::string what = Quoted(s.Text());
    // Builds the error without throwing it; the callers below throw what it returns.
    auto outOfRange = [&](const std::string &range) {
        return tExperimentError(what + ": " + Quoted(s.Value) + " is out of range for " +
                                s.FieldName + " (" + range + ")");
    };
    // An open bound is itself refused: with both ends open, as for the tick, 0 is out of range,
    // while for a mean, with closed ends, 0 is allowed.
    auto real = [&](double lo, double hi, bool loOpen, bool hiOpen, const std::string &range) {
        double v = 0.0;
        if (!ParseNumber(s.Value, v))
            throw tExperimentError(what + ": " + Quoted(s.Value) + " is not a number");
        if (v < lo || v > hi || (loOpen && v == lo) || (hiOpen && v == hi))
            throw outOfRange(range);
        return v;
    };
    // The range is checked on the long long, before the caller narrows the result. Without that,
    // 40000 cast to 16 bits would become -25536 unnoticed.
    auto whole = [&](long long lo, long long hi) {
        long long v = 0;
        if (!ParseWhole(s.Value, v))
            throw tExperimentError(what + ": " + Quoted(s.Value) + " is not a whole number");
        if (v < lo || v > hi)
            throw outOfRange(std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    };

    // Run and resource fields are dealt with first and return, because their targets are not
    // blocks and FindReportBlock must not be asked for them.
    if (s.Field == tSettingField::Cycles || s.Field == tSettingField::Tick) {
        if (s.Target != "run")
            throw tExperimentError(what + ": " + s.FieldName + " belongs to \"run\", not " +
                                   Quoted(s.Target));
        if (s.Field == tSettingField::Cycles) {
            const auto v = static_cast<std::int16_t>(whole(1, 32767));
            if (apply)
                doc.CyclesToRun = v;
        } else {
            const double v =
                real(0.0, static_cast<double>(TickNotSet), true, true, "above 0 and below 99999");
            if (apply) {
                // Giving a tick also switches ComputeTick off. The value is rounded by
                // RoundReal48, and CheckRunLength rounds the same way so that it judges the tick
                // the run will have.
                doc.ComputeTick = false;
                doc.ClockTick = RoundReal48(static_cast<long double>(v));
            }
        }
        return;
    }
    if (s.Field == tSettingField::Tokens) {
        const std::string name = UpperCaseOf(s.Target);
        int index = -1;
        for (int i = 0; i < doc.Pool.Count(); ++i)
            if (SameText(doc.Pool[i].Name, name))
                index = i;
        if (index < 0)
            throw tExperimentError(what + ": no resource is named " + Quoted(s.Target));
        const auto v = static_cast<std::int32_t>(whole(0, 2147483647));
        if (apply) {
            // Both are set, so that Current does not keep a number that belongs to the old Total.
            doc.Pool[index].Total = v;
            doc.Pool[index].Current = v;
        }
        return;
    }
    std::string why;
    const tBlock *found = FindReportBlock(doc, s.Target, why);
    if (!found)
        throw tExperimentError(what + ": " + why);
    // The lookup hands out a const pointer, but the block belongs to doc, which is not const here,
    // so writing through it is allowed.
    tNode &n = const_cast<tBlock *>(found)->Node();
    const std::string label = Quoted(s.Target) + " (" + NodeKindName(n.Kind) + ")";
    // Called before the value is parsed, so a field on the wrong kind of block is reported as that
    // and not as a bad value.
    auto needs = [&](bool ok, const std::string &kinds) {
        if (!ok)
            throw tExperimentError(what + ": " + s.FieldName + " is for " + kinds + "; " + label +
                                   " has none");
    };
    const bool stop = n.Kind == tNodeKind::EndPoint;
    // Mean and variance are stored as float. A double above this limit has no defined conversion
    // to float and so must be refused before the cast.
    constexpr double singleMax = std::numeric_limits<float>::max();
    switch (s.Field) {
    case tSettingField::Mean: {
        const auto v = static_cast<float>(real(0.0, singleMax, false, false, "0 or more"));
        if (apply)
            n.Mean = v;
        break;
    }
    case tSettingField::Variance: {
        needs(!stop, "blocks other than end points");
        const auto v = static_cast<float>(real(0.0, singleMax, false, false, "0 or more"));
        if (apply)
            n.Variance = v;
        break;
    }
    case tSettingField::Distribution: {
        needs(!stop, "blocks other than end points");
        // Distribution names are accepted in any case, unlike field names, and flat and exp are
        // short forms of uniform and exponential.
        const std::string v = UpperCaseOf(s.Value);
        tDistribution d = distUniform;
        if (v == "UNIFORM" || v == "FLAT")
            d = distUniform;
        else if (v == "NORMAL")
            d = distNormal;
        else if (v == "EXPONENTIAL" || v == "EXP")
            d = distExponential;
        else if (v == "ONESHOT") {
            // The one distribution that depends on the block: it is refused unless the node is
            // start-like.
            if (!n.IsStartLike())
                throw tExperimentError(what + ": oneshot is for start points; " + label +
                                       " is not one");
            d = distOneShot;
        } else
            throw tExperimentError(what + ": unknown distribution " + Quoted(s.Value) +
                                   " (use uniform, normal, oneshot or exponential)");
        if (apply)
            n.Distribution = d;
        break;
    }
    case tSettingField::StartCount: {
        // The cast gives null for a node of another kind, which needs() turns into an error before
        // the pointer is used. Negative counts are accepted, down to -32767.
        tStartPoint *start = AsStart(&n);
        needs(start != nullptr, "start and assembly points");
        const auto v = static_cast<std::int16_t>(whole(-32767, 32767));
        if (apply)
            start->StartCount = v;
        break;
    }
    case tSettingField::Gather: {
        tSyncPoint *sync = AsSync(&n);
        needs(sync != nullptr, "sync points");
        const auto v = static_cast<std::int16_t>(whole(1, 32767));
        if (apply)
            sync->Gather = v;
        break;
    }
    case tSettingField::SpillCount: {
        needs(!stop, "blocks other than end points");
        const auto v = static_cast<std::int16_t>(whole(1, 32767));
        if (apply)
            n.SpillCount = v;
        break;
    }
    // Cycles, Tick and Tokens have returned above and do not get here.
    default:
        break;
    }
}

// Makes one scenario for each combination of sweep values, with Index counting from 0. Without
// sweeps the total stays 1 and the fixed settings alone form the single scenario.
std::vector<tScenario> ScenarioProduct(const std::vector<tSetting> &sets,
                                       const std::vector<tSweep> &sweeps) {
    std::size_t total = 1;
    for (const tSweep &w : sweeps) {
        total *= w.Values.size();
        // Checked after each factor, so the limit stops the product before it can grow further and
        // before any scenario is built; exactly 1000000 still passes.
        if (total > 1000000)
            throw tExperimentError("the sweeps make more than 1000000 scenarios");
    }
    std::vector<tScenario> out;
    for (std::size_t k = 0; k < total; ++k) {
        tScenario s;
        s.Index = static_cast<int>(k);
        s.Settings = sets;
        // The scenario number is read as digits, one per sweep, each in the base of that sweep's
        // size. With sweeps of 2 and 3 values, k = 4 gives 4 % 3 = 1 for the last and then 1 % 2 =
        // 1 for the first, so both take their second value.
        std::size_t rest = k;
        std::vector<tSetting> chosen(sweeps.size());
        // The last sweep varies fastest.
        for (std::size_t i = sweeps.size(); i-- > 0;) {
            const tSweep &w = sweeps[i];
            tSetting one;
            one.Target = w.Target;
            one.FieldName = w.FieldName;
            one.Field = w.Field;
            one.Value = w.Values[rest % w.Values.size()];
            rest /= w.Values.size();
            // Stored by position, so the settings follow the order in which the sweeps were given
            // although the loop runs backwards.
            chosen[i] = std::move(one);
        }
        s.Settings.insert(s.Settings.end(), chosen.begin(), chosen.end());
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

// What a setting changes: its field and the one block, resource or run it names.
std::pair<tSettingField, std::string> FieldKey(const tScreen &doc, const std::string &target,
                                               tSettingField field) {
    // The target needs no lookup, as ApplySetting accepts these fields for "run" only.
    if (field == tSettingField::Cycles || field == tSettingField::Tick)
        return {field, "run"};
    if (field == tSettingField::Tokens)
        return {field, "resource " + UpperCaseOf(target)};
    std::string why;
    const tBlock *b = FindReportBlock(doc, target, why);
    // The block's index stands for it, so two spellings that find the same block give the same
    // key.
    return {field, "block " + std::to_string(b ? doc.IndexOf(b) : -1)};
}

} // namespace

// Refuses a field that is given twice, be it by two settings, two sweeps or one of each, since the
// later one would silently overwrite the earlier when applied. A sweep counts once however many
// values it has.
void CheckDistinctFields(const tScreen &doc, const std::vector<tSetting> &sets,
                         const std::vector<tSweep> &sweeps) {
    // Maps each field to the option that first gave it, so that the error can name both.
    std::map<std::pair<tSettingField, std::string>, std::string> seen;
    auto add = [&](const std::string &target, const std::string &fieldName, tSettingField field,
                   const std::string &how) {
        const auto key = FieldKey(doc, target, field);
        const auto it = seen.find(key);
        const std::string name = target + "." + fieldName;
        if (it != seen.end())
            throw tExperimentError(Quoted(name) + ": the field is given twice (" + it->second +
                                   " and " + how + "); give it once, by --set or by --sweep");
        seen.emplace(key, how);
    };
    for (const tSetting &s : sets)
        add(s.Target, s.FieldName, s.Field, "--set " + Quoted(s.Text()));
    for (const tSweep &w : sweeps)
        add(w.Target, w.FieldName, w.Field, "--sweep " + Quoted(w.Target + "." + w.FieldName));
}

// Checks tick and cycles together, because each can be in range alone while their combination
// gives too many ticks. A scenario that sets no tick is not checked.
void CheckRunLength(const tScreen &doc, const tScenario &scenario) {
    const tSetting *tick = nullptr;
    std::int32_t cycles = doc.CyclesToRun;
    // Goes through all settings before judging, since cycles may come after the tick; without a
    // cycles setting the document's own number counts.
    for (const tSetting &s : scenario.Settings) {
        if (s.Field == tSettingField::Tick)
            tick = &s;
        long long v = 0;
        if (s.Field == tSettingField::Cycles && ParseWhole(s.Value, v))
            cycles = static_cast<std::int32_t>(v);
    }
    if (!tick)
        return;
    double v = 0.0;
    if (!ParseNumber(tick->Value, v))
        return; // ApplySetting names it
    // ApplySetting's range check sees the unrounded value, so a tiny positive tick can pass it and
    // still become 0 here; such a tick is refused below.
    const long double rounded = RoundReal48(static_cast<long double>(v));
    const std::int32_t ticks =
        rounded > 0.0L ? ComputeTotalTicks(cycles, doc.BlockLength, doc.BlocksPerCycle, rounded)
                       : 0;
    // A total equal to the largest 32-bit number is treated as too many, not as a valid count.
    if (rounded > 0.0L && ticks < std::numeric_limits<std::int32_t>::max())
        return;
    throw tExperimentError(Quoted(tick->Text()) + ": a tick so small that a run of " +
                           std::to_string(cycles) + " cycles cannot count its ticks (at most " +
                           std::to_string(std::numeric_limits<std::int32_t>::max()) +
                           "); every run would be refused");
}

} // namespace fv
