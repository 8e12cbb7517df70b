/*
 * Runs a simulation model repeatedly under chosen settings and reduces the runs' figures to means,
 * confidence intervals, CSV files, a plot, and plan and result texts. The tExperiment constructor
 * checks the whole definition on one loaded model; Run then hands replications to threads in
 * rounds, and Decide says after each round which scenarios have enough. Summarize repeats those
 * decisions from the replications alone, so their order of arrival does not matter. Figures are
 * addressed by index, so LayoutOf, FigureValues and the lists of figure names must keep the same
 * order. Bad input is reported as tExperimentError.
 */
#include "session/experiment.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/resource_use.h"
#include "engine/run_control.h"
#include "model/errors.h"
#include "model/file_io.h"
#include "model/model_file.h"
#include "model/real.h"
#include "model/settings.h"
#include "model/text.h"
#include "results/names.h"
#include "session/session.h"
#include "session/view_csv.h"

namespace fv {

// ---------------------------------------------------------------------------------------------
// Seeds and statistics

std::uint32_t ReplicationSeed(std::uint32_t base, std::uint32_t replication) {
    // The base fills the high 32 bits and the replication the low 32, so different pairs start
    // from different 64-bit values; the constants and shifts are the splitmix64 mixing step. The
    // scenario is not an input, so replication n has the same seed in every scenario. Summarize
    // computes the seed again and refuses a replication whose seed differs, so a change here makes
    // stored results unusable.
    std::uint64_t z = (static_cast<std::uint64_t>(base) << 32 | replication) + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z);
}

namespace {

// The continued fraction of the incomplete beta (modified Lentz), good for x < (a + 1) / (a + b
// + 2).
double BetaFraction(double a, double b, double x) {
    // Stands in for a denominator that comes out as zero or nearly so, which would otherwise end
    // the recurrence in a division by zero.
    constexpr double tiny = 1e-300;
    // This is smaller than the gap between 1 and either neighbouring double, so the loop below
    // stops only when the last factor is exactly 1 or after 10000 passes.
    constexpr double eps = 1e-16;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double h = d;
    // Each pass applies two terms of the fraction, the even one and then the odd one. d and c
    // carry the recurrence from one term to the next, and h collects the product, so the order of
    // the updates matters.
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1.0 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1.0 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < eps)
            break;
    }
    return h;
}

// P(T <= t) for Student's t with df degrees of freedom.
double StudentTCdf(double t, double df) {
    // The incomplete beta at x covers both tails beyond |t|, so half of it is one tail. At t = 0,
    // x is 1 and the tail is 0.5, which gives 0.5 from either side. For a negative t the tail
    // itself is the answer.
    const double x = df / (df + t * t);
    const double tail = 0.5 * RegularizedIncompleteBeta(df / 2.0, 0.5, x);
    return t >= 0.0 ? 1.0 - tail : tail;
}

} // namespace

double RegularizedIncompleteBeta(double a, double b, double x) {
    // The ends are answered directly, because the logarithms further down would be infinite there.
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // lgamma's sign output is a process-wide variable; the arguments here are positive, so it is
    // never needed, and the summary is computed on one thread.
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly only below this bound. Above it the symmetry I(x; a, b) = 1 -
    // I(1 - x; b, a) is used, with a and b exchanged and the front factor unchanged, since that is
    // symmetric in the two.
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * BetaFraction(a, b, x) / a;
    return 1.0 - front * BetaFraction(b, a, 1.0 - x) / b;
}

double StudentTQuantile(double p, double df) {
    // Written as negated comparisons so that a NaN in either argument also ends here and is passed
    // on as NaN.
    if (!(p > 0.0 && p < 1.0) || !(df > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    if (p == 0.5)
        return 0.0;
    // The distribution is symmetric about zero, so the lower half is the mirrored upper half. The
    // search below may therefore take 0 as its lower end.
    if (p < 0.5)
        return -StudentTQuantile(1.0 - p, df);
    // Bracket, then bisect on the distribution function: slow but sure, and the summary needs
    // it once per scenario and count.
    double lo = 0.0;
    // Doubles until the wanted probability is enclosed. For p = 0.975 and 9 degrees of freedom the
    // upper end goes 1, 2, 4, because the quantile is about 2.262. The bound of 1e300 ends the
    // search before the value overflows.
    double hi = 1.0;
    while (StudentTCdf(hi, df) < p && hi < 1e300)
        hi *= 2.0;
    for (int i = 0; i < 2000 && hi - lo > 0.0; ++i) {
        const double mid = lo + (hi - lo) / 2.0;
        // Once lo and hi are neighbouring doubles the midpoint falls on one of them, and no
        // further narrowing is possible.
        if (mid <= lo || mid >= hi)
            break;
        if (StudentTCdf(mid, df) < p)
            lo = mid;
        else
            hi = mid;
    }
    return lo + (hi - lo) / 2.0;
}

namespace {

// The t quantile of the interval at n values (0 below 2).
double IntervalQuantile(std::size_t n, double confidence) {
    // A two-sided interval leaves half of the remainder in each tail: a confidence of 0.95 asks
    // for the 0.975 quantile. Ten values have 9 degrees of freedom. The 0 for fewer than two
    // values makes the half width vanish instead of asking for zero degrees of freedom.
    return n < 2 ? 0.0 : StudentTQuantile((1.0 + confidence) / 2.0, static_cast<double>(n - 1));
}

// The summary with the interval's t quantile already known: every figure of a scenario has the
// same count.
tFigureSummary SummarizeWith(std::span<const double> values, double t) {
    // An empty input returns the default summary with N = 0. Otherwise the spread uses n - 1. For
    // 1, 2, 3 the mean is 2, the squares sum to 2 and Sd is 1; with the 0.95 quantile 4.303 for 2
    // degrees of freedom the half width is 4.303 / 1.732, about 2.484.
    tFigureSummary s;
    s.N = static_cast<std::int64_t>(values.size());
    if (values.empty())
        return s;
    s.Min = *std::min_element(values.begin(), values.end());
    s.Max = *std::max_element(values.begin(), values.end());
    if (s.Min == s.Max) {
        // Identical values: exactly that mean and no spread, whatever rounding the sums would do.
        s.Mean = s.Low = s.High = s.Min;
        return s;
    }
    // Sums in long double and converts once at the end, so that the squared differences below use
    // the mean before it is rounded to double.
    long double sum = 0.0L;
    for (double v : values)
        sum += v;
    const long double mean = sum / static_cast<long double>(values.size());
    s.Mean = static_cast<double>(mean);
    s.Low = s.High = s.Mean;
    // A single ordinary value has already left through the equal minimum and maximum. A single NaN
    // does not equal itself and gets this far, where the n - 1 below would be zero.
    if (values.size() < 2)
        return s;
    long double squares = 0.0L;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    s.Sd = static_cast<double>(std::sqrt(squares / static_cast<long double>(values.size() - 1)));
    s.HalfWidth = t * s.Sd / std::sqrt(static_cast<double>(s.N));
    s.Low = s.Mean - s.HalfWidth;
    s.High = s.Mean + s.HalfWidth;
    return s;
}

} // namespace

tFigureSummary SummarizeFigure(std::span<const double> values, double confidence) {
    return SummarizeWith(values, IntervalQuantile(values.size(), confidence));
}

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

struct tFieldName {
    const char *Name;
    tSettingField Field;
};
// Names are compared exactly, so a field must be written in lower case as here. SplitTarget turns
// the name into the enum value that ApplySetting switches on, so a new field needs an entry here
// and a branch there.
const tFieldName FieldNames[] = {{"mean", tSettingField::Mean},
                                 {"variance", tSettingField::Variance},
                                 {"distribution", tSettingField::Distribution},
                                 {"start_count", tSettingField::StartCount},
                                 {"gather", tSettingField::Gather},
                                 {"spill_count", tSettingField::SpillCount},
                                 {"tokens", tSettingField::Tokens},
                                 {"cycles", tSettingField::Cycles},
                                 {"tick", tSettingField::Tick}};
// Shown in the message about an unknown field; it is written by hand and must follow the table
// above.
const char *const FieldList = "mean, variance, distribution, start_count, gather, spill_count "
                              "(a block), tokens (a resource), cycles or tick (run)";

std::string Quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Removes blanks and tabs at both ends but no line breaks. For a text of blanks alone the first
// loop runs to the end, the second stops at once, and the result is empty.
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
    // For "Dock.1.mean" the last dot gives the target "Dock.1" and the field "mean". The whole
    // argument is passed along just for the messages. The kind is written on a match; every other
    // way out is an exception, so the caller does not see an unset kind.
    const std::size_t dot = left.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        throw tExperimentError(Quoted(whole) + ": expected TARGET.FIELD=VALUE");
    target = TrimmedCopy(left.substr(0, dot));
    field = TrimmedCopy(left.substr(dot + 1));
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

// from_chars does not accept a leading plus, so it is skipped by hand. The number must reach the
// end of the trimmed text, which refuses "5x", and must be finite, because from_chars itself
// accepts "inf" and "nan". The decimal point does not depend on the locale.
bool ParseNumber(std::string_view text, double &value) {
    const std::string t = TrimmedCopy(text);
    if (t.empty())
        return false;
    const char *first = t.data();
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(value);
}

// The same rules for whole numbers: "2.5" stops at the point and is refused, and a number too
// large for long long is reported by from_chars as an error instead of wrapping round.
bool ParseWhole(std::string_view text, long long &value) {
    const std::string t = TrimmedCopy(text);
    if (t.empty())
        return false;
    const char *first = t.data();
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, t.data() + t.size(), value);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

} // namespace

// Splits at the first "=", so a value may hold another one but a target may not. The value stays
// text here, because whether it fits depends on the field and on the block, which only
// ApplySetting can look up in a document.
tSetting ParseSetting(std::string_view text) {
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
    // Takes one piece per turn up to the next comma. An empty piece is an error, so "1,,3" and a
    // trailing comma are both refused, and a returned sweep has at least one value.
    // ScenarioProduct relies on this, as it divides by the number of values.
    while (true) {
        const std::size_t comma = rest.find(',');
        std::string v = TrimmedCopy(rest.substr(0, comma));
        // Two wordings for an empty piece: nothing at all after the "=", or a gap in a list that
        // holds at least one comma.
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

// Checks the setting completely and writes to the document only if apply is true, so the
// constructor can test all settings and sweep values on one document without changing it. The
// field decides where the target is looked up: cycles and tick belong to the run, tokens to a
// resource, and the rest to a block.
void ApplySetting(tScreen &doc, const tSetting &s, bool apply) {
    const std::string what = Quoted(s.Text());
    auto outOfRange = [&](const std::string &range) {
        return tExperimentError(what + ": " + Quoted(s.Value) + " is out of range for " +
                                s.FieldName + " (" + range + ")");
    };
    // The two flags exclude the bounds themselves. The tick uses them for a range that is open at
    // both ends, while the mean and the variance accept 0.
    auto real = [&](double lo, double hi, bool loOpen, bool hiOpen, const std::string &range) {
        double v = 0.0;
        if (!ParseNumber(s.Value, v))
            throw tExperimentError(what + ": " + Quoted(s.Value) + " is not a number");
        if (v < lo || v > hi || (loOpen && v == lo) || (hiOpen && v == hi))
            throw outOfRange(range);
        return v;
    };
    // The callers pass ranges that fit the type of the member to be set, so the casts on the
    // results cannot lose digits; 1 to 32767, for instance, fits a 16-bit integer.
    auto whole = [&](long long lo, long long hi) {
        long long v = 0;
        if (!ParseWhole(s.Value, v))
            throw tExperimentError(what + ": " + Quoted(s.Value) + " is not a whole number");
        if (v < lo || v > hi)
            throw outOfRange(std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    };

    // The field is tested before the target, so "run" is special just for these two fields. A
    // block that happens to be named "run" can still be given a mean.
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
            // The flag is cleared together with storing the tick, so that the document is not left
            // marked to compute its tick while it holds a given one.
            if (apply) {
                doc.ComputeTick = false;
                doc.ClockTick = RoundReal48(static_cast<long double>(v));
            }
        }
        return;
    }
    // Resource names are compared with the target in upper case, so its spelling may be in any
    // case. Total and Current are set together; setting one alone would leave the pool with an old
    // count beside a new one.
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
            doc.Pool[index].Total = v;
            doc.Pool[index].Current = v;
        }
        return;
    }
    std::string why;
    const tBlock *found = FindReportBlock(doc, s.Target, why);
    if (!found)
        throw tExperimentError(what + ": " + why);
    // FindReportBlock hands back a pointer to a const block, but the document itself came in as
    // non-const, so removing the const to write the setting is allowed.
    tNode &n = const_cast<tBlock *>(found)->Node();
    const std::string label = Quoted(s.Target) + " (" + NodeKindName(n.Kind) + ")";
    // Throws if the block's kind does not have the field. It is called before the value is read
    // and before the kind's own pointer is used, so a null start or sync pointer is not
    // dereferenced.
    auto needs = [&](bool ok, const std::string &kinds) {
        if (!ok)
            throw tExperimentError(what + ": " + s.FieldName + " is for " + kinds + "; " + label +
                                   " has none");
    };
    const bool stop = n.Kind == tNodeKind::EndPoint;
    // The upper limit for values stored in single precision; a larger double would not fit a float
    // when cast.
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
        // The value is compared in upper case, so any case is accepted. "flat" is another word for
        // uniform and "exp" a short one for exponential; "oneshot" is further limited to blocks
        // that act as start points.
        const std::string v = UpperCaseOf(s.Value);
        std::uint8_t d = 0;
        if (v == "UNIFORM" || v == "FLAT")
            d = distUniform;
        else if (v == "NORMAL")
            d = distNormal;
        else if (v == "EXPONENTIAL" || v == "EXP")
            d = distExponential;
        else if (v == "ONESHOT") {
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
        tStartPoint *start = AsStart(&n);
        needs(start != nullptr, "start and assembly points");
        // Unlike the other counts here, this one may be zero or negative.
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
    // Not reached by the run and resource fields, which have returned above; it completes the
    // switch over the enum.
    default:
        break;
    }
}

std::vector<tScenario> ScenarioProduct(const std::vector<tSetting> &sets,
                                       const std::vector<tSweep> &sweeps) {
    // Starts at 1, so without sweeps there is one scenario holding the plain settings. The limit
    // is tested after each factor, which keeps the product small before the next multiplication.
    std::size_t total = 1;
    for (const tSweep &w : sweeps) {
        total *= w.Values.size();
        if (total > 1000000)
            throw tExperimentError("the sweeps make more than 1000000 scenarios");
    }
    std::vector<tScenario> out;
    for (std::size_t k = 0; k < total; ++k) {
        tScenario s;
        s.Index = static_cast<int>(k);
        s.Settings = sets;
        std::size_t rest = k;
        std::vector<tSetting> chosen(sweeps.size());
        // The last sweep varies fastest.
        for (std::size_t i = sweeps.size(); i-- > 0;) {
            // Reads the scenario number as digits, one per sweep, with the number of values as the
            // base. With sweeps of 2 and 3 values, k = 4 gives 4 % 3 = 1 for the second and then 1
            // % 2 = 1 for the first: the second value of both. Storing by index keeps the sweeps
            // in their given order although the loop runs backwards.
            const tSweep &w = sweeps[i];
            tSetting one;
            one.Target = w.Target;
            one.FieldName = w.FieldName;
            one.Field = w.Field;
            one.Value = w.Values[rest % w.Values.size()];
            rest /= w.Values.size();
            chosen[i] = std::move(one);
        }
        // The swept values follow the plain settings. They are applied in this order, so a sweep
        // overrides a plain setting of the same field.
        s.Settings.insert(s.Settings.end(), chosen.begin(), chosen.end());
        out.push_back(std::move(s));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Figures

const std::array<tNamedHistogram, 5> BlockHistograms = {{{"clock_at_exit", &tNode::ClockAtExit},
                                                         {"age_at_arrival", &tNode::AgeAtArrival},
                                                         {"age_at_exit", &tNode::AgeAtExit},
                                                         {"time_in_node", &tNode::TimeInNode},
                                                         {"time_to_exit", &tNode::TimeToExit}}};

// The position of a name is the number that HistogramFigure switches on, so the two must be
// changed together.
const std::array<const char *, 7> HistogramFigureNames = {"count",  "mean", "min", "max",
                                                          "median", "p25",  "p75"};

// Takes an index into HistogramFigureNames, 0 to 6. The default branch serves the last index, the
// 75th percentile, which gives the function a result on every path.
double HistogramFigure(const tHistogram &h, int figure) {
    switch (figure) {
    case 0:
        return h.Count;
    case 1:
        return static_cast<double>(h.MeanOf());
    case 2:
        return static_cast<double>(static_cast<long double>(h.Min));
    case 3:
        return static_cast<double>(static_cast<long double>(h.Max));
    case 4:
        return static_cast<double>(h.Percentile(50));
    case 5:
        return static_cast<double>(h.Percentile(25));
    default:
        return static_cast<double>(h.Percentile(75));
    }
}

// The names are built once, on the first call, and then shared; initialising a static local is
// thread-safe in C++. There are 4 + 5 x 7 = 39 of them. time_in_node_mean is number 4 + 3 x 7 + 1
// = 26, counted from 0. FigureValues must push its values in exactly this order.
const std::vector<std::string> &tFigureLayout::BlockFigures() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v{"completed", "busy_ticks", "work_time", "resource_wait_time"};
        for (const tNamedHistogram &h : BlockHistograms)
            for (const char *f : HistogramFigureNames)
                v.push_back(std::string(h.Prefix) + "_" + f);
        return v;
    }();
    return names;
}

const std::vector<std::string> &tFigureLayout::ResourceFigures() {
    static const std::vector<std::string> names{"percent_busy"};
    return names;
}

// Compares the complete description of an owner, including where its figures begin, so equal
// owners also address the same values.
bool operator==(const tFigureOwner &a, const tFigureOwner &b) {
    return a.Resource == b.Resource && a.Position == b.Position && a.Kind == b.Kind &&
           a.Name == b.Name && a.FirstFigure == b.FirstFigure && a.FigureCount == b.FigureCount;
}

// Lists the blocks first and then the resources, and gives each a run of consecutive indexes. Two
// blocks and one resource get the first figures 0, 39 and 78, and Count becomes 79.
tFigureLayout LayoutOf(const tScreen &doc) {
    tFigureLayout l;
    for (int i = 0; i < doc.Count(); ++i) {
        const tBlock *b = doc.At(i)->AsBlock();
        if (!b)
            continue;
        tFigureOwner o;
        // The index among all the document's elements, not among the blocks alone: elements that
        // are not blocks are skipped without closing the gap. FigureValues and Find use this index
        // to reach the block again.
        o.Position = i;
        o.Kind = NodeKindName(b->Node().Kind);
        o.Name = b->Name;
        o.FirstFigure = l.Count;
        o.FigureCount = static_cast<int>(tFigureLayout::BlockFigures().size());
        l.Count += o.FigureCount;
        l.Owners.push_back(std::move(o));
    }
    for (int i = 0; i < doc.Pool.Count(); ++i) {
        tFigureOwner o;
        o.Resource = true;
        o.Position = i;
        o.Kind = "Resource";
        o.Name = doc.Pool[i].Name;
        o.FirstFigure = l.Count;
        o.FigureCount = static_cast<int>(tFigureLayout::ResourceFigures().size());
        l.Count += o.FigureCount;
        l.Owners.push_back(std::move(o));
    }
    return l;
}

// Fills one value per index of the layout. The document must hold the same blocks and resources at
// the same positions as the one the layout was made from; RunSeeded ensures this by loading the
// same bytes.
std::vector<double> FigureValues(const tScreen &doc, const tFigureLayout &layout) {
    std::vector<double> v;
    v.reserve(static_cast<std::size_t>(layout.Count));
    for (const tFigureOwner &o : layout.Owners) {
        if (o.Resource) {
            v.push_back(CycleUsePercent(doc.PoolUse, o.Position));
            continue;
        }
        // AsBlock is not checked for null here, since LayoutOf recorded positions of blocks alone.
        const tNode &n = doc.At(o.Position)->AsBlock()->Node();
        v.push_back(n.Completed);
        v.push_back(n.BusyTicks);
        v.push_back(static_cast<double>(static_cast<long double>(n.WorkTime)));
        v.push_back(static_cast<double>(static_cast<long double>(n.ResourceWaitTime)));
        for (const tNamedHistogram &h : BlockHistograms)
            for (int f = 0; f < static_cast<int>(HistogramFigureNames.size()); ++f)
                v.push_back(HistogramFigure(n.*h.Member, f));
    }
    return v;
}

// Turns a text such as "Dock.time_in_node_mean" into an index of the values. The last dot
// separates the two parts, and unlike in a setting, blanks around them are not removed.
int tFigureLayout::Find(const tScreen &doc, std::string_view text) const {
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size())
        throw tExperimentError(Quoted(text) + ": expected BLOCK.FIGURE");
    const std::string target(text.substr(0, dot));
    const std::string figure(text.substr(dot + 1));
    // The figure decides the kind of target: a resource's figure is looked up among the resources
    // and nowhere else, so a block of the same name does not get in the way.
    const auto &resourceFigures = ResourceFigures();
    if (std::find(resourceFigures.begin(), resourceFigures.end(), figure) !=
        resourceFigures.end()) {
        for (const tFigureOwner &o : Owners)
            if (o.Resource && SameText(o.Name, UpperCaseOf(target)))
                return o.FirstFigure;
        throw tExperimentError(Quoted(text) + ": no resource is named " + Quoted(target));
    }
    const auto &blockFigures = BlockFigures();
    const auto f = std::find(blockFigures.begin(), blockFigures.end(), figure);
    if (f == blockFigures.end())
        throw tExperimentError(Quoted(text) + ": unknown figure " + Quoted(figure) +
                               " (use completed, busy_ticks, work_time, resource_wait_time, "
                               "HISTOGRAM_FIGURE such as time_in_node_mean, or percent_busy of "
                               "a resource)");
    std::string why;
    const tBlock *b = FindReportBlock(doc, target, why);
    if (!b)
        throw tExperimentError(Quoted(text) + ": " + why);
    // The found block is matched to its owner by position, because several blocks may share a
    // name. The figure's place in the name list is then added: figure 26 of a block whose figures
    // start at 39 is index 65.
    const int position = doc.IndexOf(b);
    for (const tFigureOwner &o : Owners)
        if (!o.Resource && o.Position == position)
            return o.FirstFigure + static_cast<int>(f - blockFigures.begin());
    throw tExperimentError(Quoted(text) + ": no such block");
}

// ---------------------------------------------------------------------------------------------
// Running

const char *StopReasonName(tStopReason r) {
    switch (r) {
    case tStopReason::Fixed:
        return "replications";
    case tStopReason::Precision:
        return "precision";
    case tStopReason::MaxReplications:
        return "max-replications";
    case tStopReason::Cancelled:
        return "cancelled";
    }
    return "";
}

int tExperimentResult::ExitStatus() const {
    // The worst outcome decides: an unexpected error, then a refusal, a reset, a limit.
    auto statusOf = [](const std::string &outcome) {
        // Maps an outcome to the exit status of the program. Outcomes not named here, such as
        // "cancelled", count as 0.
        return outcome == "reset"     ? 3
               : outcome == "refused" ? 4
               : outcome == "limit"   ? 5
               : outcome == "fatal"   ? 1
                                      : 0;
    };
    // The statuses are not numbered by severity, so they are ranked separately. A limit (5) gives
    // way to a reset (3), and a reset gives way to a refusal (4), although the plain numbers would
    // order them otherwise.
    auto rank = [](int status) {
        return status == 1 ? 4 : status == 4 ? 3 : status == 3 ? 2 : status == 5 ? 1 : 0;
    };
    int worst = 0;
    for (const tScenarioResult &s : Scenarios)
        for (const tReplication &r : s.Failed)
            if (rank(statusOf(r.Outcome)) > rank(worst))
                worst = statusOf(r.Outcome);
    return worst;
}

namespace {

// Takes the place of message windows during a replication. It keeps the texts in order of arrival
// and answers each question at once with the same answer, so that a run does not wait for a user.
// WhyOf later reads the reason for a failed run from Messages.
class tReplicationSink : public MessageSink {
public:
    explicit tReplicationSink(bool yes) : Yes(yes) {}
    void Show(std::string_view text, std::string_view, tIcon) override {
        Messages.emplace_back(text);
    }
    tAnswer Ask(std::string_view text, std::string_view, tIcon, tButtons) override {
        // Questions are kept like plain messages, because the one that led to a stop may be the
        // last text of the run.
        Messages.emplace_back(text);
        return Yes ? tAnswer::Yes : tAnswer::No;
    }
    void Beep() override {}
    bool Yes;
    std::vector<std::string> Messages;
};

// Pauses the run once, before the first tick whose clock has reached the warm-up time, as a
// click would; and at any tick once the experiment is cancelled. No diagnosis copies: an
// experiment's runs are not the user's interactive run.
class tReplicationEnvironment : public tRunEnvironment {
public:
    // Asked by the run whether to stop. Cancelling comes first, then the tick limit, then the
    // warm-up. If the limit and the warm-up fall on the same tick, the limit is reported and
    // WarmedUp stays false, so RunSeeded does not continue the run.
    bool PauseRequested() override {
        if (Cancel && Cancel->load(std::memory_order_relaxed))
            return true;
        if (MaxTicks && Control && Control->TicksExecuted >= *MaxTicks) {
            LimitReached = true;
            return true;
        }
        if (WarmUp && !WarmedUp && Control &&
            static_cast<long double>(Control->Ctx.Clock) >= static_cast<long double>(*WarmUp)) {
            // Makes the warm-up pause happen once; otherwise the continued run, whose clock is
            // already past the warm-up time, would pause again at once.
            WarmedUp = true;
            return true;
        }
        return false;
    }
    // Set after the session exists, because the session takes this environment when it is built;
    // until then it is null, which PauseRequested tests. Like Cancel, it points to something this
    // class does not own.
    const tRunControl *Control = nullptr;
    std::optional<double> WarmUp;
    bool WarmedUp = false;
    std::optional<std::int64_t> MaxTicks;
    // Tells a pause at the tick limit from the other pauses, which have the same run outcome.
    bool LimitReached = false;
    const std::atomic<bool> *Cancel = nullptr;
};

const char *OutcomeText(tRunOutcome o) {
    switch (o) {
    case tRunOutcome::Normal:
        return "normal";
    case tRunOutcome::Reset:
        return "reset";
    case tRunOutcome::Refused:
        return "refused";
    // A warm-up pause is normally continued before the outcome is named, so a remaining pause
    // means a cancelled run or a reached tick limit. RunSeeded replaces the text for the limit
    // afterwards.
    case tRunOutcome::Paused:
        return "cancelled";
    case tRunOutcome::Fatal:
        return "fatal";
    }
    return "fatal";
}

// Picks the text that best explains a run that did not end normally, which is usually the last
// one. After a reset the last text may be the bare "Program reset", which does not name the cause,
// so the one before it is taken.
std::string WhyOf(const std::vector<std::string> &m, tRunOutcome o) {
    if (o == tRunOutcome::Normal || m.empty())
        return {};
    if (o == tRunOutcome::Reset && m.size() >= 2 && m.back() == "Program reset")
        return m[m.size() - 2];
    return m.back();
}

// Whether every chosen figure's interval is within the precision.
bool Precise(const std::vector<const tReplication *> &ok, const std::vector<int> &chosen,
             double confidence, double percent) {
    // One value has no interval, and its half width of 0 would look like perfect precision.
    if (ok.size() < 2)
        return false;
    std::vector<double> values(ok.size());
    const double t = IntervalQuantile(ok.size(), confidence);
    for (int f : chosen) {
        for (std::size_t i = 0; i < ok.size(); ++i)
            values[i] = ok[i]->Values[static_cast<std::size_t>(f)];
        const tFigureSummary s = SummarizeWith(values, t);
        // At 5 percent, a mean of 200 allows a half width of up to 10. A mean of 0 demands a half
        // width of 0. The negated comparison counts a NaN as not precise.
        if (!(s.HalfWidth <= percent / 100.0 * std::fabs(s.Mean)))
            return false;
    }
    return true;
}

// The decision on one scenario from its replications 1..k (k = reps.size(), all present): the
// number of replications that make its summary and why, or nothing while more are needed.
// checkedUpTo keeps the precision checks already made.
std::optional<std::pair<int, tStopReason>> Decide(const tExperimentDefinition &d,
                                                  const std::vector<int> &chosen,
                                                  const std::vector<const tReplication *> &reps,
                                                  int &checkedUpTo) {
    // Without a precision the planned count decides alone. With one, n is tried in rising order
    // and the first that meets the rule wins, so the answer does not depend on how many
    // replications happen to be present. With 5 planned and 8 present, 5, 6, 7 and 8 are tried in
    // turn.
    const int k = static_cast<int>(reps.size());
    if (!d.PrecisionPercent) {
        if (k >= d.Replications)
            return std::make_pair(d.Replications, tStopReason::Fixed);
        return std::nullopt;
    }
    const int limit = d.Limit();
    std::vector<const tReplication *> ok;
    for (int n = 1; n <= std::min(k, limit); ++n) {
        // A failed replication counts towards n but adds nothing to the intervals, so a scenario
        // whose runs keep failing still ends at the limit.
        if (reps[static_cast<std::size_t>(n - 1)]->Ok())
            ok.push_back(reps[static_cast<std::size_t>(n - 1)]);
        // Numbers already tested are skipped, but only after their values were added to ok,
        // because later tests need the full set.
        if (n < d.Replications || n <= checkedUpTo)
            continue;
        checkedUpTo = n;
        if (Precise(ok, chosen, d.Confidence, *d.PrecisionPercent))
            return std::make_pair(n, tStopReason::Precision);
    }
    // Reached when no number up to the limit was precise enough, in this call or in earlier ones.
    if (k >= limit)
        return std::make_pair(limit, tStopReason::MaxReplications);
    return std::nullopt;
}

std::vector<int> AllFigures(const tFigureLayout &layout) {
    std::vector<int> v(static_cast<std::size_t>(layout.Count));
    for (int i = 0; i < layout.Count; ++i)
        v[static_cast<std::size_t>(i)] = i;
    return v;
}

} // namespace

tExperiment::tExperiment(tExperimentDefinition definition, std::vector<std::uint8_t> modelBytes)
    : Def(std::move(definition)), Bytes(std::move(modelBytes)) {
    // Checks the definition before loading anything. The messages begin with the option's name, as
    // a user typed it.
    if (Def.Replications < 1)
        throw tExperimentError("--replications: " + std::to_string(Def.Replications) +
                               " is not a count of 1 or more");
    // The negated form refuses NaN as well; the checks of the precision and the warm-up use the
    // same form.
    if (!(Def.Confidence > 0.0 && Def.Confidence < 1.0))
        throw tExperimentError("--confidence: it must lie between 0 and 1, such as 0.95");
    if (Def.PrecisionPercent) {
        if (!(*Def.PrecisionPercent > 0.0))
            throw tExperimentError("--precision: it must be a percent above 0, such as 5%");
        // Without a given maximum it becomes ten times the planned count: 10 replications may grow
        // to 100.
        if (!Def.MaxReplications)
            Def.MaxReplications = std::max(Def.Replications * 10, Def.Replications);
        if (*Def.MaxReplications < Def.Replications)
            throw tExperimentError("--max-replications: " + std::to_string(*Def.MaxReplications) +
                                   " is below --replications " + std::to_string(Def.Replications));
    } else if (Def.MaxReplications) {
        // Without a precision nothing would make use of a maximum, so it is refused instead of
        // silently ignored.
        throw tExperimentError("--max-replications: it goes with --precision");
    }
    if (Def.WarmUp && !(*Def.WarmUp >= 0.0))
        throw tExperimentError("--warm-up: a time of 0 or more");
    if (Def.MaxTicks && *Def.MaxTicks < 1)
        throw tExperimentError("--max-ticks: a count of 1 or more");

    // This document serves to check the settings and to find the figures, and ends with the
    // constructor. The replications load their own from Bytes, so errors in the model or the
    // settings appear here, before any thread starts.
    tScreen doc;
    tRecordingSink sink;
    const tLoadOutcome loaded = LoadModelFromBytes(doc, Bytes, Def.Model, sink);
    if (!loaded.Ok())
        throw tExperimentError(Def.Model + ": " +
                               (loaded.Message.empty() ? "Cannot read model" : loaded.Message));
    FigLayout = LayoutOf(doc);
    std::vector<tSetting> sets;
    for (const std::string &t : Def.Sets)
        sets.push_back(ParseSetting(t));
    std::vector<tSweep> sweeps;
    for (const std::string &t : Def.Sweeps)
        sweeps.push_back(ParseSweep(t));
    // Each value is tested alone against the stored model without being applied, so the result of
    // one check does not depend on another setting.
    for (const tSetting &s : sets)
        ApplySetting(doc, s, false);
    for (const tSweep &w : sweeps)
        for (const std::string &v : w.Values) {
            tSetting one{w.Target, w.FieldName, v, w.Field};
            ApplySetting(doc, one, false);
        }
    AllScenarios = ScenarioProduct(sets, sweeps);
    for (const std::string &f : Def.Figures)
        Chosen.push_back(FigLayout.Find(doc, f));
    // If no figures are named, all of them are held to the precision rule.
    if (Chosen.empty())
        Chosen = AllFigures(FigLayout);
}

tReplication tExperiment::RunReplication(int scenario, int number,
                                         const std::atomic<bool> *cancel) const {
    // The seed comes from the base seed and the replication's number. Any replication can
    // therefore be run alone, in any order or on another thread, and give the same result.
    return RunSeeded(scenario, number,
                     ReplicationSeed(Def.Seed, static_cast<std::uint32_t>(number)), cancel);
}

tReplication tExperiment::RunSeeded(int scenario, int number, std::uint32_t seed,
                                    const std::atomic<bool> *cancel) const {
    // Changes nothing in the experiment: it reads the definition, the model's bytes and the
    // scenarios, and keeps everything else in local variables. This lets many threads call it on
    // one object at the same time.
    tReplication r;
    r.Scenario = scenario;
    r.Number = number;
    r.Seed = seed;
    // A session of its own on a document of its own: replications share nothing.
    tScreen doc;
    {
        tRecordingSink quiet;
        const tLoadOutcome loaded = LoadModelFromBytes(doc, Bytes, Def.Model, quiet);
        // Reported as an outcome and not as an exception, because Run calls this on worker
        // threads, where an exception that leaves the thread function ends the program.
        if (!loaded.Ok()) {
            r.Outcome = "refused";
            r.Message = loaded.Message;
            return r;
        }
    }
    tReplicationSink sink(Def.Yes);
    tReplicationEnvironment env;
    env.WarmUp = Def.WarmUp;
    env.MaxTicks = Def.MaxTicks;
    env.Cancel = cancel;
    // The document, the sink and the environment are declared before the session that uses them,
    // so they are destroyed after it.
    tSession session(doc, sink, env);
    tRunControl &control = session.Control();
    env.Control = &control;
    // As Open leaves a model, then the scenario's settings, then the run as `run --seed` makes
    // it.
    control.NetworkBuild();
    // Applied in order, so a later setting of the same field wins. An invalid scenario number
    // makes at() throw.
    for (const tSetting &s : AllScenarios.at(static_cast<std::size_t>(scenario)).Settings)
        ApplySetting(doc, s);
    // Both are set after the scenario's settings and before the run, so that the given seed is
    // used instead of a random one. The cast keeps the 32 bits, so a seed above 2147483647 appears
    // as a negative number.
    doc.Randomize = false;
    doc.Seed = static_cast<std::int32_t>(r.Seed);
    control.Ctx.NoVariance = Def.NoVariance;
    tRunOutcome outcome = session.Run();
    // Continues just the pause made for the warm-up. The statistics are cleared between the two
    // parts, so the figures describe the time after the warm-up while the model keeps the state it
    // has reached. A pause by the tick limit or by cancelling is left as the final outcome.
    if (outcome == tRunOutcome::Paused && env.WarmedUp && !env.LimitReached &&
        !(cancel && cancel->load(std::memory_order_relaxed))) {
        control.ClearStatistics();
        outcome = session.Continue();
    }
    r.Outcome = OutcomeText(outcome);
    r.Message = WhyOf(sink.Messages, outcome);
    // The pause was named "cancelled" above; here it gets its own outcome, which ExitStatus and
    // Summarize treat as a failure.
    if (outcome == tRunOutcome::Paused && env.LimitReached) {
        r.Outcome = "limit";
        r.Message = "stopped after " + std::to_string(control.TicksExecuted) + " of " +
                    std::to_string(static_cast<std::int64_t>(control.TotalTicks) + 1) +
                    " ticks (--max-ticks)";
    }
    // Taken for failed runs too, since Summarize expects a value for each figure of the layout
    // before it sorts out the failures.
    r.Values = FigureValues(doc, FigLayout);
    return r;
}

tExperimentResult tExperiment::Run(int jobs,
                                   const std::function<void(const tExperimentProgress &)> &progress,
                                   const std::atomic<bool> *cancel) const {
    jobs = std::max(1, jobs);
    const auto started = std::chrono::steady_clock::now();
    const std::size_t scenarios = AllScenarios.size();
    // got[s] holds the replications of scenario s from number 1 upwards. checked[s] remembers how
    // far Decide has tested them, which saves repeating the intervals in later rounds.
    std::vector<std::vector<tReplication>> got(scenarios);
    std::vector<bool> decided(scenarios, false);
    std::vector<int> checked(scenarios, 0);
    tExperimentProgress shown;
    bool cancelled = false;

    auto isCancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
    auto lastShown = started;

    while (!cancelled) {
        // The next round: the first replications of every scenario, then, with the precision
        // rule, a few more of each scenario not yet decided.
        std::vector<std::pair<int, int>> tasks;
        std::size_t open = 0;
        for (std::size_t s = 0; s < scenarios; ++s)
            open += decided[s] ? 0 : 1;
        if (open == 0)
            break;
        for (std::size_t s = 0; s < scenarios; ++s) {
            if (decided[s])
                continue;
            const int have = static_cast<int>(got[s].size());
            // The first round runs the planned count. Later rounds share about two tasks per
            // thread among the open scenarios, rounded up: 4 threads and 3 open scenarios give (8
            // + 3 - 1) / 3 = 3 each, and a single open scenario gets 8.
            const int batch =
                have == 0
                    ? Def.Replications
                    : std::max(1, static_cast<int>((2 * static_cast<std::size_t>(jobs) + open - 1) /
                                                   open));
            // Keeps the round within the limit, so Decide closes the scenario at the latest when
            // this number is reached.
            const int upTo = std::min(Def.Limit(), have + batch);
            for (int n = have + 1; n <= upTo; ++n)
                tasks.emplace_back(static_cast<int>(s), n);
        }
        shown.Planned += static_cast<int>(tasks.size());

        // One slot per task. A thread writes just the slot whose index it drew from next, so these
        // writes need no lock; the vector must not change its size while threads are running.
        std::vector<tReplication> done(tasks.size());
        std::atomic<std::size_t> next{0};
        std::mutex lock;
        std::condition_variable finished;
        int completed = 0;
        auto work = [&] {
            for (;;) {
                // Hands out each index once. Drawing beyond the end is harmless and tells the
                // thread to stop.
                const std::size_t i = next.fetch_add(1);
                if (i >= tasks.size() || isCancelled())
                    break;
                done[i] = RunReplication(tasks[i].first, tasks[i].second, cancel);
                std::lock_guard<std::mutex> g(lock);
                // The waiting thread looks five times a second; it is woken only for the end.
                if (++completed == static_cast<int>(tasks.size()))
                    finished.notify_one();
            }
            // Wakes the waiting thread also when a worker leaves early after a cancel, when the
            // completed count may not reach the number of tasks.
            std::lock_guard<std::mutex> g(lock);
            finished.notify_one();
        };
        const int threads = std::min<int>(jobs, static_cast<int>(tasks.size()));
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work);
        {
            std::unique_lock<std::mutex> g(lock);
            // The tasks finished in earlier rounds; completed starts from 0 in each round.
            const int base = shown.Done;
            while (completed < static_cast<int>(tasks.size())) {
                // The timeout matters for cancelling: setting the flag signals nobody, so the loop
                // has to look at it by itself. It also sets the pace of the progress reports.
                finished.wait_for(g, std::chrono::milliseconds(200));
                if (isCancelled())
                    break;
                const auto now = std::chrono::steady_clock::now();
                if (progress && now - lastShown >= std::chrono::milliseconds(200)) {
                    lastShown = now;
                    shown.Done = base + completed;
                    shown.Seconds = std::chrono::duration<double>(now - started).count();
                    // The callback runs without the lock, so a slow display does not hold up
                    // workers that want to count a finished task.
                    g.unlock();
                    progress(shown);
                    g.lock();
                }
            }
            shown.Done = base + completed;
        }
        // The results may be read only after the joins, which also make the threads' writes
        // visible here. On a cancel this waits for the running replications to notice the flag.
        for (std::thread &t : pool)
            t.join();
        if (isCancelled()) {
            cancelled = true;
            // Keep what finished whole: a prefix of each scenario's numbers.
            for (std::size_t i = 0; i < tasks.size(); ++i)
                if (!done[i].Outcome.empty() && done[i].Outcome != "cancelled")
                    got[static_cast<std::size_t>(tasks[i].first)].push_back(std::move(done[i]));
            break;
        }
        // The tasks of a scenario were listed by rising number, so appending in task order keeps
        // got[s] sorted whichever thread finished first.
        for (std::size_t i = 0; i < tasks.size(); ++i)
            got[static_cast<std::size_t>(tasks[i].first)].push_back(std::move(done[i]));
        for (std::size_t s = 0; s < scenarios; ++s) {
            if (decided[s])
                continue;
            std::vector<const tReplication *> reps;
            for (const tReplication &r : got[s])
                reps.push_back(&r);
            // The pointers refer into got[s], which does not change during the call. The returned
            // count is not needed here, because Summarize works it out again.
            if (Decide(Def, Chosen, reps, checked[s]))
                decided[s] = true;
        }
    }
    // Reports once more without the 200 ms spacing, so that the final count is shown even if the
    // last round ended soon after a report.
    if (progress) {
        shown.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        progress(shown);
    }
    std::vector<tReplication> all;
    // Everything is handed on, including replications beyond the deciding number that ran in the
    // same round; Summarize leaves those out.
    for (auto &g : got)
        for (tReplication &r : g)
            all.push_back(std::move(r));
    return Summarize(Def, FigLayout, Chosen, std::move(all), cancelled);
}

// Builds the result from loose replications, which may come from Run or be read from files, in any
// order. Each must therefore prove to belong to the definition: known scenario and number, the
// expected seed, the right count of values, and no duplicate. The scenarios are rebuilt from the
// definition's texts, not passed in.
tExperimentResult Summarize(const tExperimentDefinition &definition, const tFigureLayout &layout,
                            const std::vector<int> &chosen, std::vector<tReplication> replications,
                            bool cancelled) {
    tExperimentResult result;
    result.Definition = definition;
    result.Layout = layout;
    result.Cancelled = cancelled;
    std::vector<tSetting> sets;
    for (const std::string &t : definition.Sets)
        sets.push_back(ParseSetting(t));
    std::vector<tSweep> sweeps;
    for (const std::string &t : definition.Sweeps)
        sweeps.push_back(ParseSweep(t));
    const std::vector<tScenario> scenarios = ScenarioProduct(sets, sweeps);
    const std::vector<int> figures = chosen.empty() ? AllFigures(layout) : chosen;

    // Keyed by scenario and number, which finds duplicates and makes the order of the input
    // irrelevant. The replications are moved in and stay there while reps and ok point to them.
    std::map<std::pair<int, int>, tReplication> byNumber;
    for (tReplication &r : replications) {
        if (r.Scenario < 0 || r.Scenario >= static_cast<int>(scenarios.size()))
            throw tExperimentError("a result of scenario " + std::to_string(r.Scenario) +
                                   ", which the plan does not have");
        if (r.Number < 1 || r.Number > definition.Limit())
            throw tExperimentError("a result of replication " + std::to_string(r.Number) +
                                   ", which the plan does not have");
        if (r.Seed != ReplicationSeed(definition.Seed, static_cast<std::uint32_t>(r.Number)))
            throw tExperimentError("the result of scenario " + std::to_string(r.Scenario) +
                                   " replication " + std::to_string(r.Number) +
                                   " was run with another seed");
        if (r.Values.size() != static_cast<std::size_t>(layout.Count))
            throw tExperimentError("the result of scenario " + std::to_string(r.Scenario) +
                                   " replication " + std::to_string(r.Number) +
                                   " has another set of figures");
        const auto key = std::make_pair(r.Scenario, r.Number);
        if (byNumber.count(key))
            throw tExperimentError("two results of scenario " + std::to_string(r.Scenario) +
                                   " replication " + std::to_string(r.Number));
        byNumber.emplace(key, std::move(r));
    }

    for (const tScenario &sc : scenarios) {
        tScenarioResult sr;
        sr.Scenario = sc;
        std::vector<const tReplication *> reps;
        // Stops at the first missing number. If a cancel left replications 1 and 3 but not 2, just
        // the first is used, so a summary rests on an unbroken run of numbers from 1.
        for (int n = 1; n <= definition.Limit(); ++n) {
            const auto it = byNumber.find({sc.Index, n});
            if (it == byNumber.end())
                break;
            reps.push_back(&it->second);
        }
        // Starts from zero so that Decide tests every number again. Since it goes by the lowest
        // number that suffices, it reaches the same count as Run did, whatever the size of the
        // rounds.
        int checked = 0;
        const auto decision = Decide(definition, figures, reps, checked);
        if (decision) {
            sr.Used = decision->first;
            sr.Stop = decision->second;
        } else if (cancelled) {
            sr.Used = static_cast<int>(reps.size());
            sr.Stop = tStopReason::Cancelled;
        } else {
            throw tExperimentError("the result of scenario " + std::to_string(sc.Index) +
                                   " replication " + std::to_string(reps.size() + 1) +
                                   " is missing");
        }
        std::vector<const tReplication *> ok;
        // Replications after the first Used are ignored. The failed ones among them are listed
        // without their values and stay out of the statistics: with 10 used and one failed, n is 9
        // and the interval has 8 degrees of freedom.
        for (int n = 0; n < sr.Used; ++n) {
            const tReplication *r = reps[static_cast<std::size_t>(n)];
            if (r->Ok()) {
                ok.push_back(r);
                sr.Seeds.push_back(r->Seed);
                result.Replications.push_back(*r);
            } else {
                tReplication failed = *r;
                failed.Values.clear();
                sr.Failed.push_back(std::move(failed));
            }
        }
        std::vector<double> values(ok.size());
        const double t = IntervalQuantile(ok.size(), definition.Confidence);
        // All figures are summarized, not just the chosen ones, which matter for stopping alone.
        // The vector is reused, because all figures of a scenario have the same number of values.
        for (int f = 0; f < layout.Count; ++f) {
            for (std::size_t i = 0; i < ok.size(); ++i)
                values[i] = ok[i]->Values[static_cast<std::size_t>(f)];
            sr.Figures.push_back(SummarizeWith(values, t));
        }
        result.Scenarios.push_back(std::move(sr));
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Files

namespace {

// Just a view of the same memory: the text must outlive the span.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

} // namespace

void WriteTextFile(const std::string &fileName, std::string_view text) {
    std::string reason;
    if (WriteFileReplacing(fileName, BytesOf(text), reason) != tWriteResult::Written)
        throw tExperimentError(fileName + ": Cannot write output file (" + reason + ")");
}

namespace {

std::string Real(double v) {
    return ShortestReal(v);
}

// Joins the settings with blanks; a scenario without settings gets an empty label.
std::string SettingsLabel(const tScenario &s) {
    std::string t;
    for (std::size_t i = 0; i < s.Settings.size(); ++i)
        t += (i ? " " : "") + s.Settings[i].Text();
    return t;
}

// A csv field of UTF-8 text (what the command line typed).
std::string CsvText(std::string_view utf8) {
    // Quotes a field with a comma, a quote, a line break, or a blank at either end, and doubles
    // the quotes inside it. An empty text stays unquoted. Names stored in the model go through
    // CsvField instead.
    const bool quote = utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
    if (!quote)
        return std::string(utf8);
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string ExperimentSummaryCsv(const tExperimentResult &result) {
    std::ostringstream out;
    out << "scenario,settings,position,kind,name,figure,n,mean,sd,ci_low,ci_high,half_width,min,"
           "max\n";
    for (const tScenarioResult &s : result.Scenarios) {
        // Computed once per scenario, as it is repeated on each of its rows.
        const std::string settings = CsvText(SettingsLabel(s.Scenario));
        for (const tFigureOwner &o : result.Layout.Owners) {
            const auto &names = result.Layout.FiguresOf(o);
            for (int f = 0; f < o.FigureCount; ++f) {
                const tFigureSummary &m = s.Figures[static_cast<std::size_t>(o.FirstFigure + f)];
                // Without an interval the four columns for spread and bounds are left empty, so
                // that nobody reads a 0 as an exact result. The commas stay, and each row keeps
                // its 14 columns.
                out << s.Scenario.Index << ',' << settings << ',' << o.Position << ',' << o.Kind
                    << ',' << CsvField(o.Name) << ',' << names[static_cast<std::size_t>(f)] << ','
                    << m.N << ',' << Real(m.Mean) << ',' << (m.HasInterval() ? Real(m.Sd) : "")
                    << ',' << (m.HasInterval() ? Real(m.Low) : "") << ','
                    << (m.HasInterval() ? Real(m.High) : "") << ','
                    << (m.HasInterval() ? Real(m.HalfWidth) : "") << ',' << Real(m.Min) << ','
                    << Real(m.Max) << '\n';
            }
        }
    }
    return out.str();
}

void WriteExperimentCsv(const tExperimentResult &result, const std::string &dir) {
    std::ostringstream rows;
    rows << "scenario,replication,seed,position,kind,name,figure,value\n";
    // Prepared once per owner and used again for each replication.
    std::vector<std::string> names;
    for (const tFigureOwner &o : result.Layout.Owners)
        names.push_back(CsvField(o.Name));
    // Writes one row per replication and figure: 100 replications of 79 figures make 7900 rows.
    // Failed replications do not appear, since Summarize puts just the successful ones into this
    // list.
    for (const tReplication &r : result.Replications) {
        for (std::size_t k = 0; k < result.Layout.Owners.size(); ++k) {
            const tFigureOwner &o = result.Layout.Owners[k];
            const auto &figures = result.Layout.FiguresOf(o);
            for (int f = 0; f < o.FigureCount; ++f)
                rows << r.Scenario << ',' << r.Number << ',' << r.Seed << ',' << o.Position << ','
                     << o.Kind << ',' << names[k] << ',' << figures[static_cast<std::size_t>(f)]
                     << ',' << Real(r.Values[static_cast<std::size_t>(o.FirstFigure + f)]) << '\n';
        }
    }
    const std::string base = WithSeparator(dir);
    // The texts are kept in named variables because the entries of files merely point into them; a
    // temporary string would be gone before the writing starts.
    const std::string replications = rows.str();
    const std::string summary = ExperimentSummaryCsv(result);
    const tFileToWrite files[] = {{base + "replications.csv", BytesOf(replications)},
                                  {base + "summary.csv", BytesOf(summary)}};
    const tWriteFailure failure = WriteFilesReplacing(files);
    if (failure.Result != tWriteResult::Written)
        throw tExperimentError(failure.File + ": Cannot write output file (" + failure.Reason +
                               ")");
}

// ---------------------------------------------------------------------------------------------
// The plot

namespace {

// Escapes the characters with a meaning in XML text and in quoted attributes. Control characters
// other than the tab are dropped, line breaks included. The cast to unsigned matters where char is
// signed: bytes of UTF-8 sequences would be negative there and would be dropped too.
std::string XmlText(std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string Num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// A step of 1, 2 or 5 times a power of ten giving about five ticks over the span.
double NiceStep(double span) {
    // A span of 23 gives 4.6 as the raw step, a power of 1 and so a step of 5; a span of 0.8 gives
    // 0.16, a power of 0.1 and a step of 0.2. A span of zero or NaN has no usable logarithm and
    // gets 1.
    if (!(span > 0.0))
        return 1.0;
    const double raw = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    return (f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0) * power;
}

std::string TickLabel(double v, double step) {
    char buffer[32];
    // Enough decimals to tell neighbouring ticks apart: a step of 0.2 needs 1, a step of 0.05
    // needs 2, and whole steps need none.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

} // namespace

std::string ExperimentSvg(const tExperimentResult &result, const std::vector<int> &chosen) {
    std::vector<int> figures = chosen;
    // With no choice, or with every figure chosen, a panel for each figure would be far too many.
    // The plot then shows the first figure, "completed", of each block whose kind is "Stop".
    if (figures.empty() || static_cast<int>(figures.size()) == result.Layout.Count) {
        figures.clear();
        for (const tFigureOwner &o : result.Layout.Owners)
            if (!o.Resource && o.Kind == "Stop")
                figures.push_back(o.FirstFigure);
    }
    const int scenarios = static_cast<int>(result.Scenarios.size());
    // Each scenario's settings go one per line under its bar, so the slot is as wide as the
    // longest of them.
    std::size_t longest = 9;
    std::size_t lines = 1;
    for (const tScenarioResult &s : result.Scenarios) {
        lines = std::max(lines, s.Scenario.Settings.size());
        for (const tSetting &t : s.Scenario.Settings)
            longest = std::max(longest, t.Text().size());
    }
    // Reckons 7 units per character and 16 between labels, with at least 90: a longest setting of
    // 20 characters gives a slot of 156.
    const double slot = std::max(90.0, 7.0 * static_cast<double>(longest) + 16.0);
    const double left = 80.0, right = 20.0, top = 52.0;
    // Grows by 15 per line of settings, the same distance by which the label loop moves down, and
    // leaves room for the line with n below them.
    const double bottom = 30.0 + 15.0 * static_cast<double>(lines);
    const double panelW = std::max(560.0, slot * scenarios + left + right);
    const double panelH = top + 180.0 + bottom + 16.0;
    std::ostringstream svg;
    // Without any figure the picture still has the height of one panel.
    const double height = panelH * static_cast<double>(std::max<std::size_t>(1, figures.size()));
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Num(panelW) << "\" height=\""
        << Num(height) << "\" viewBox=\"0 0 " << Num(panelW) << ' ' << Num(height)
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // Rounded and not cut, because a product such as 0.29 * 100 falls just below 29 in binary
    // arithmetic.
    const int percent = static_cast<int>(std::lround(result.Definition.Confidence * 100.0));
    for (std::size_t p = 0; p < figures.size(); ++p) {
        const int f = figures[p];
        const tFigureOwner *owner = nullptr;
        // Finds the owner whose run of indexes holds the figure. An index outside the layout is
        // skipped, and the panel's space stays empty, as y0 follows from the position in the list.
        for (const tFigureOwner &o : result.Layout.Owners)
            if (f >= o.FirstFigure && f < o.FirstFigure + o.FigureCount)
                owner = &o;
        if (!owner)
            continue;
        const std::string figureName =
            result.Layout.FiguresOf(*owner)[static_cast<std::size_t>(f - owner->FirstFigure)];
        const double y0 = panelH * static_cast<double>(p);
        // Starts with an empty range, so that the first scenario sets both ends. All scenarios
        // share one axis per panel, which makes their bars comparable.
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (const tScenarioResult &s : result.Scenarios) {
            const tFigureSummary &m = s.Figures[static_cast<std::size_t>(f)];
            lo = std::min(lo, m.Low);
            hi = std::max(hi, m.High);
        }
        // Still infinite when there are no scenarios to take a range from; any finite range will
        // do then.
        if (!std::isfinite(lo)) {
            lo = 0.0;
            hi = 1.0;
        }
        // Identical values leave a range without height, which yOf would divide by. With 50
        // everywhere the padding is 5 and the range 45 to 55; the step is then 2, and rounding
        // outwards gives 44 to 56.
        if (hi - lo <= 0.0) {
            const double pad = std::max(1.0, std::fabs(hi) * 0.1);
            lo -= pad;
            hi += pad;
        }
        const double step = NiceStep(hi - lo);
        lo = std::floor(lo / step) * step;
        hi = std::ceil(hi / step) * step;
        const double plotW = panelW - left - right;
        const double plotH = panelH - top - bottom;
        // SVG counts y downwards, so hi lies at the top of the plot. xOf puts a scenario at the
        // middle of its equal share of the width: the first of four at one eighth.
        auto yOf = [&](double v) { return y0 + top + plotH * (hi - v) / (hi - lo); };
        auto xOf = [&](int s) { return left + plotW * (s + 0.5) / scenarios; };
        svg << "<text x=\"" << Num(left) << "\" y=\"" << Num(y0 + 20)
            << "\" font-size=\"14\" font-weight=\"bold\">" << XmlText(ModelTextToUtf8(owner->Name))
            << ": " << XmlText(figureName) << "</text>\n";
        svg << "<text x=\"" << Num(left) << "\" y=\"" << Num(y0 + 38)
            << "\" fill=\"#555\">mean (dot) and " << percent
            << " % confidence interval (bar) per scenario</text>\n";
        svg << "<rect x=\"" << Num(left) << "\" y=\"" << Num(y0 + top) << "\" width=\""
            << Num(plotW) << "\" height=\"" << Num(plotH) << "\" fill=\"none\" stroke=\"#888\"/>\n";
        // The extra half step makes sure that the line at hi is drawn although repeated adding may
        // have carried v slightly past it.
        for (double v = lo; v <= hi + step / 2; v += step) {
            svg << "<line x1=\"" << Num(left) << "\" x2=\"" << Num(left + plotW) << "\" y1=\""
                << Num(yOf(v)) << "\" y2=\"" << Num(yOf(v)) << "\" stroke=\"#ddd\"/>\n";
            svg << "<text x=\"" << Num(left - 6) << "\" y=\"" << Num(yOf(v) + 4)
                << "\" text-anchor=\"end\">" << TickLabel(v, step) << "</text>\n";
        }
        for (int s = 0; s < scenarios; ++s) {
            const tScenarioResult &sr = result.Scenarios[static_cast<std::size_t>(s)];
            const tFigureSummary &m = sr.Figures[static_cast<std::size_t>(f)];
            const double x = xOf(s);
            svg << "<line x1=\"" << Num(x) << "\" x2=\"" << Num(x) << "\" y1=\"" << Num(yOf(m.Low))
                << "\" y2=\"" << Num(yOf(m.High)) << "\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>\n";
            // Short cross lines at both ends of the interval. Without an interval they fall
            // together at the mean, behind the dot that is drawn after them.
            for (double v : {m.Low, m.High})
                svg << "<line x1=\"" << Num(x - 8) << "\" x2=\"" << Num(x + 8) << "\" y1=\""
                    << Num(yOf(v)) << "\" y2=\"" << Num(yOf(v))
                    << "\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>\n";
            svg << "<circle cx=\"" << Num(x) << "\" cy=\"" << Num(yOf(m.Mean))
                << "\" r=\"4\" fill=\"#c0392b\"/>\n";
            std::vector<std::string> label;
            for (const tSetting &t : sr.Scenario.Settings)
                label.push_back(t.Text());
            if (label.empty())
                label.push_back("as stored");
            double y = y0 + top + plotH + 18;
            for (const std::string &l : label) {
                svg << "<text x=\"" << Num(x) << "\" y=\"" << Num(y) << "\" text-anchor=\"middle\">"
                    << XmlText(l) << "</text>\n";
                y += 15;
            }
            // Counts the replications behind the mean, so failed ones are not included.
            svg << "<text x=\"" << Num(x) << "\" y=\"" << Num(y + 2)
                << "\" text-anchor=\"middle\" fill=\"#555\">n = " << m.N << "</text>\n";
        }
    }
    svg << "</svg>\n";
    return svg.str();
}

// ---------------------------------------------------------------------------------------------
// Plans and result files

namespace {

// Both formats are recognised by their complete first line. A change that older readers would
// misread needs another number here.
constexpr const char *PlanFormat = "flowvantage-experiment-plan/1";
constexpr const char *ResultFormat = "flowvantage-experiment-result/1";

// One word of a line: no blank, tab, line break or backslash left unescaped.
std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ' ':
            out += "\\s";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out.empty() ? "\\0" : out;
}

// Undoes Escape. The mark for the empty text counts only as the whole word. A character after a
// backslash that has no special meaning stands for itself, which also covers the doubled
// backslash; a single one at the very end is kept.
std::string Unescape(std::string_view s) {
    if (s == "\\0")
        return {};
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 's' ? ' ' : c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Splits at every single blank, so two blanks in a row give an empty word between them. An empty
// line gives no words, and both readers skip it.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t j = line.find(' ', i);
        w.emplace_back(line.substr(i, j == std::string_view::npos ? line.size() - i : j - i));
        if (j == std::string_view::npos)
            break;
        i = j + 1;
    }
    return w;
}

// The lines are views into the text, which must outlive them. A final line feed does not add an
// empty line. Carriage returns are not removed, so a file with such line ends already fails at the
// comparison of its first line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t j = text.find('\n', i);
        lines.push_back(text.substr(i, j == std::string_view::npos ? text.size() - i : j - i));
        if (j == std::string_view::npos)
            break;
        i = j + 1;
    }
    return lines;
}

long long WholeOf(const std::string &w, const char *what) {
    long long v = 0;
    if (!ParseWhole(w, v))
        throw tExperimentError(std::string("the plan's ") + what + " is not a number");
    return v;
}

double RealOf(const std::string &w, const char *what) {
    double v = 0.0;
    if (!ParseNumber(w, v))
        throw tExperimentError(std::string("the plan's ") + what + " is not a number");
    return v;
}

// A dash stands for a value that was not given; ParsePlan then leaves the member unset.
std::string Optional(const std::optional<double> &v) {
    return v ? Real(*v) : "-";
}

} // namespace

// Writes everything that Summarize needs to judge replications run elsewhere: the definition, the
// chosen figures and the layout. PlanDigest is taken over this exact text, so a change in order or
// number format gives the same experiment another digest.
std::string PlanText(const tExperiment &experiment) {
    const tExperimentDefinition &d = experiment.Definition();
    std::ostringstream out;
    out << PlanFormat << '\n';
    out << "model " << Escape(d.Model) << '\n';
    out << "seed " << d.Seed << '\n';
    out << "replications " << d.Replications << '\n';
    out << "max_replications " << (d.MaxReplications ? std::to_string(*d.MaxReplications) : "-")
        << '\n';
    out << "precision " << Optional(d.PrecisionPercent) << '\n';
    out << "confidence " << Real(d.Confidence) << '\n';
    out << "warm_up " << Optional(d.WarmUp) << '\n';
    out << "max_ticks " << (d.MaxTicks ? std::to_string(*d.MaxTicks) : "-") << '\n';
    out << "no_variance " << (d.NoVariance ? 1 : 0) << '\n';
    out << "yes " << (d.Yes ? 1 : 0) << '\n';
    for (const std::string &s : d.Sets)
        out << "set " << Escape(s) << '\n';
    for (const std::string &s : d.Sweeps)
        out << "sweep " << Escape(s) << '\n';
    for (const std::string &s : d.Figures)
        out << "figure " << Escape(s) << '\n';
    // Written only if figures were named. Without these lines the plan's list is empty, which
    // Summarize takes to mean all figures.
    for (int c : experiment.ChosenFigures())
        if (!d.Figures.empty())
            out << "chosen " << c << '\n';
    // The owners must be written in layout order, because ParsePlan adds up their counts and
    // expects each to begin where the previous one ended.
    for (const tFigureOwner &o : experiment.Layout().Owners)
        out << "owner " << (o.Resource ? "resource" : "block") << ' ' << o.Position << ' '
            << o.FirstFigure << ' ' << o.FigureCount << ' ' << Escape(o.Kind) << ' '
            << Escape(o.Name) << '\n';
    // The total is written separately as a check, and the last line shows that the text was not
    // cut off.
    out << "figures " << experiment.Layout().Count << '\n';
    out << "end\n";
    return out.str();
}

std::string PlanDigest(std::string_view planText) {
    // The 64-bit FNV-1a hash: each byte is combined by exclusive or and then multiplied. The cast
    // to unsigned keeps the result the same whether or not char is signed.
    std::uint64_t h = 0xcbf29ce484222325u;
    for (char c : planText) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    // 16 hexadecimal digits and the closing zero.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
    return buffer;
}

tPlan ParsePlan(std::string_view text) {
    tPlan plan;
    // Taken over the text as received, before anything is interpreted.
    plan.Digest = PlanDigest(text);
    const auto lines = Lines(text);
    if (lines.empty() || lines.front() != PlanFormat)
        throw tExperimentError(std::string("not a plan (the first line is not ") + PlanFormat +
                               ")");
    bool ended = false;
    // Not a possible count, so a plan without its "figures" line fails the final comparison.
    int figures = -1;
    tExperimentDefinition &d = plan.Definition;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto w = Words(lines[i]);
        if (w.empty())
            continue;
        const std::string &k = w[0];
        // Checks that word n exists before handing it out, and reports the line counted from 1, as
        // an editor shows it.
        auto arg = [&](std::size_t n) -> const std::string & {
            if (w.size() <= n)
                throw tExperimentError("the plan's line " + std::to_string(i + 1) +
                                       " is incomplete");
            return w[n];
        };
        if (k == "end") {
            ended = true;
            break;
        }
        if (k == "model")
            d.Model = Unescape(arg(1));
        else if (k == "seed")
            d.Seed = static_cast<std::uint32_t>(WholeOf(arg(1), "seed"));
        else if (k == "replications")
            d.Replications = static_cast<int>(WholeOf(arg(1), "replications"));
        else if (k == "max_replications") {
            // A dash leaves the optional member empty, as PlanText wrote it.
            if (arg(1) != "-")
                d.MaxReplications = static_cast<int>(WholeOf(arg(1), "max_replications"));
        } else if (k == "precision") {
            if (arg(1) != "-")
                d.PrecisionPercent = RealOf(arg(1), "precision");
        } else if (k == "confidence")
            d.Confidence = RealOf(arg(1), "confidence");
        else if (k == "warm_up") {
            if (arg(1) != "-")
                d.WarmUp = RealOf(arg(1), "warm_up");
        } else if (k == "max_ticks") {
            if (arg(1) != "-")
                d.MaxTicks = WholeOf(arg(1), "max_ticks");
        } else if (k == "no_variance")
            d.NoVariance = arg(1) == "1";
        else if (k == "yes")
            d.Yes = arg(1) == "1";
        else if (k == "set")
            d.Sets.push_back(Unescape(arg(1)));
        else if (k == "sweep")
            d.Sweeps.push_back(Unescape(arg(1)));
        else if (k == "figure")
            d.Figures.push_back(Unescape(arg(1)));
        else if (k == "chosen")
            plan.Chosen.push_back(static_cast<int>(WholeOf(arg(1), "chosen figure")));
        else if (k == "owner") {
            tFigureOwner o;
            o.Resource = arg(1) == "resource";
            o.Position = static_cast<int>(WholeOf(arg(2), "owner"));
            o.FirstFigure = static_cast<int>(WholeOf(arg(3), "owner"));
            o.FigureCount = static_cast<int>(WholeOf(arg(4), "owner"));
            o.Kind = Unescape(arg(5));
            o.Name = Unescape(arg(6));
            // Owners must follow each other without gaps or overlaps: after a first owner with 39
            // figures the next must begin at 39. The bound on the count limits how far a damaged
            // line can push the total.
            if (o.FirstFigure != plan.Layout.Count || o.FigureCount < 0 || o.FigureCount > 1000)
                throw tExperimentError("the plan's figures are out of order");
            plan.Layout.Count += o.FigureCount;
            plan.Layout.Owners.push_back(std::move(o));
        } else if (k == "figures")
            figures = static_cast<int>(WholeOf(arg(1), "figures"));
        else
            throw tExperimentError("the plan's line " + std::to_string(i + 1) +
                                   " is not understood: " + Quoted(k));
    }
    // Notices a text that was cut off or that lost owner lines.
    if (!ended || figures != plan.Layout.Count)
        throw tExperimentError("the plan is incomplete");
    if (d.Replications < 1 || d.Limit() < d.Replications || d.Limit() > 100000000)
        throw tExperimentError("the plan's replication counts are out of range");
    // Tested after the loop, because PlanText writes the chosen figures before the owners and the
    // total is not known earlier. Decide later uses these numbers as indexes into the values
    // without a check.
    for (int c : plan.Chosen)
        if (c < 0 || c >= plan.Layout.Count)
            throw tExperimentError("the plan's chosen figures are out of range");
    return plan;
}

// Identifies the set and order of the figures. FirstFigure is left out because it follows from the
// counts before it. Escaping keeps a name with blanks or line breaks from looking like several
// entries.
std::string LayoutDigest(const tFigureLayout &layout) {
    std::string text;
    for (const tFigureOwner &o : layout.Owners)
        text += std::string(o.Resource ? "resource " : "block ") + std::to_string(o.Position) +
                " " + std::to_string(o.FigureCount) + " " + Escape(o.Kind) + " " + Escape(o.Name) +
                "\n";
    return PlanDigest(text);
}

std::string ReplicationText(const tReplication &r, std::string_view planDigest,
                            std::string_view layoutDigest) {
    std::string out = ResultFormat;
    out += "\nplan " + std::string(planDigest);
    out += "\nlayout " + std::string(layoutDigest);
    out += "\nscenario " + std::to_string(r.Scenario);
    out += "\nreplication " + std::to_string(r.Number);
    out += "\nseed " + std::to_string(r.Seed);
    out += "\noutcome " + Escape(r.Outcome);
    out += "\nmessage " + Escape(r.Message);
    // The number of values comes first, so that the reader can recognise a shortened line.
    out += "\nvalues " + std::to_string(r.Values.size());
    for (double v : r.Values)
        // "inf" and "nan" as such (the shortest real writes them as null), so that whatever a
        // run gave reads back.
        out += " " + (std::isfinite(v) ? Real(v)
                                       : std::string(std::isnan(v) ? "nan"
                                                     : v > 0       ? "inf"
                                                                   : "-inf"));
    out += "\nend\n";
    return out;
}

// Reads what ReplicationText wrote. The two digests are handed to the caller and not compared
// here, because only the caller has the plan and the layout they should match.
tReplication ParseReplication(std::string_view text, std::string &planDigest,
                              std::string &layoutDigest) {
    tReplication r;
    const auto lines = Lines(text);
    if (lines.empty() || lines.front() != ResultFormat)
        throw tExperimentError("not a result file");
    bool ended = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto w = Words(lines[i]);
        if (w.empty())
            continue;
        if (w[0] == "end") {
            ended = true;
            break;
        }
        if (w.size() < 2)
            throw tExperimentError("an incomplete result file");
        // There is no final branch, so a line with an unknown first word is passed over, unlike in
        // ParsePlan.
        if (w[0] == "plan")
            planDigest = w[1];
        else if (w[0] == "layout")
            layoutDigest = w[1];
        else if (w[0] == "scenario")
            r.Scenario = static_cast<int>(WholeOf(w[1], "scenario"));
        else if (w[0] == "replication")
            r.Number = static_cast<int>(WholeOf(w[1], "replication"));
        else if (w[0] == "seed")
            r.Seed = static_cast<std::uint32_t>(WholeOf(w[1], "seed"));
        else if (w[0] == "outcome")
            r.Outcome = Unescape(w[1]);
        else if (w[0] == "message")
            r.Message = Unescape(w[1]);
        else if (w[0] == "values") {
            const long long n = WholeOf(w[1], "value count");
            // The line holds the keyword and the count before the values, so 3 values make 5
            // words. The sign is tested first, as the cast would turn a negative count into a huge
            // one.
            if (n < 0 || static_cast<std::size_t>(n) + 2 != w.size())
                throw tExperimentError("a result file with a wrong number of values");
            for (std::size_t k = 2; k < w.size(); ++k) {
                double v = 0.0;
                // Read directly and not through ParseNumber, which refuses the "inf" and "nan"
                // that may occur here.
                const auto res = std::from_chars(w[k].data(), w[k].data() + w[k].size(), v);
                if (res.ec != std::errc() || res.ptr != w[k].data() + w[k].size())
                    throw tExperimentError("a result file with a value that is not a number");
                r.Values.push_back(v);
            }
        }
    }
    // An empty outcome would look like a replication that was not run, which is how Run marks
    // unfilled slots.
    if (!ended || r.Outcome.empty())
        throw tExperimentError("an incomplete result file");
    return r;
}

} // namespace fv
