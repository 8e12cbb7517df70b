/*
 * Turns a sample's statistics and a comparison between scenarios into JSON through the caller's
 * tJsonWriter. WriteComparisonJson walks the compared figures, finds the owner of each in the
 * result's layout to name it, and hands each paired difference to WriteSummaryJson. A number that
 * does not exist is written as null under its key, so a reader finds the same keys either way.
 */
#include "cli/experiment_compare.h"

namespace fv::cli {

void WriteSummaryJson(tJsonWriter &w, const tFigureSummary &s) {
    // Without a sample there is no mean, minimum or maximum.
    const bool sampled = s.N > 0;
    w.BeginObject(true);
    w.IntField("n", s.N);
    w.Key("mean");
    sampled ? w.Real(s.Mean) : w.Null();
    w.Key("sd");
    s.HasInterval() ? w.Real(s.Sd) : w.Null();
    w.Key("ci");
    // A sample of one value has a mean, a minimum and a maximum but no spread: with n = 1 those
    // three are numbers, while sd, ci and half_width are null.
    if (s.HasInterval()) {
        w.BeginArray(true);
        w.Real(s.Low);
        w.Real(s.High);
        w.EndArray();
    } else {
        w.Null();
    }
    w.Key("half_width");
    s.HasInterval() ? w.Real(s.HalfWidth) : w.Null();
    w.Key("min");
    sampled ? w.Real(s.Min) : w.Null();
    w.Key("max");
    sampled ? w.Real(s.Max) : w.Null();
    w.EndObject();
}

namespace {

void OptionalIndex(tJsonWriter &w, std::string_view key, const std::optional<int> &v) {
    w.Key(key);
    v ? w.Int(*v) : w.Null();
}

} // namespace

void WriteComparisonJson(tJsonWriter &w, const tExperimentResult &result, const tComparison &c) {
    w.BeginObject();
    w.IntField("reference", c.Reference);
    w.Key("goal");
    c.Goal == tGoal::None ? w.Null() : w.Utf8String(GoalName(c.Goal));
    w.RealField("confidence", c.Confidence);
    w.Key("figures");
    w.BeginArray();
    for (const tFigureComparison &fc : c.Figures) {
        // Owners hold half-open ranges of figure numbers: with FirstFigure 4 and FigureCount 3,
        // figures 4 to 6 match and 7 does not. Figure 5 is then index 1 in FiguresOf.
        const tFigureOwner *owner = nullptr;
        for (const tFigureOwner &o : result.Layout.Owners)
            if (fc.Figure >= o.FirstFigure && fc.Figure < o.FirstFigure + o.FigureCount)
                owner = &o;
        if (!owner)
            continue;
        w.BeginObject();
        w.IntField("position", owner->Position);
        w.StringField("kind", owner->Kind);
        w.StringField("name", owner->Name);
        w.StringField("figure",
                      result.Layout.FiguresOf(
                          *owner)[static_cast<std::size_t>(fc.Figure - owner->FirstFigure)]);
        w.Key("differences");
        w.BeginArray();
        for (const tPairedDifference &d : fc.Against) {
            w.BeginObject(true);
            w.IntField("scenario", d.Scenario);
            w.BoolField("excludes_zero", d.ExcludesZero());
            w.Key("difference");
            WriteSummaryJson(w, d.Difference);
            w.EndObject();
        }
        w.EndArray();
        OptionalIndex(w, "best", fc.Best);
        OptionalIndex(w, "next", fc.Next);
        w.Key("separated");
        // Without a next scenario there is nothing to be separated from, so this is null and not
        // false.
        fc.Next ? w.Bool(fc.Separated()) : w.Null();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

} // namespace fv::cli
