/*
 * Writes an experiment and its single replications as line-based text and reads both back. Either
 * text starts with a fixed format line, goes on with one keyword per line and closes with "end",
 * which lets the parsers refuse a text that was cut short. Free text passes through Escape, so a
 * line can be split at blanks and each word restored by Unescape. A result carries the digest of
 * its plan and of its layout; ParseReplication hands both back without judging them, so the caller
 * must compare them before merging.
 */
#include "session/experiment_plan.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "model/text.h"

namespace fv {

// ---------------------------------------------------------------------------------------------
// Plans and result files

namespace {

// The parsers compare the whole first line with these strings, so changing one makes texts already
// written with it unreadable.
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
    // An empty word would vanish: "model " splits into one word, and ParsePlan would call the line
    // incomplete. A real backslash followed by 0 cannot be confused with this mark, because its
    // backslash is doubled.
    return out.empty() ? "\\0" : out;
}

std::string Unescape(std::string_view s) {
    if (s == "\\0")
        return {};
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the word has nothing to escape and is kept as it stands.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        // A character without a meaning of its own stands for itself, which is also how a doubled
        // backslash becomes a single one.
        out += c == 's' ? ' ' : c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The pieces of text between the separators (none after a last one).
std::vector<std::string_view> Pieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    // "a\n" gives one line and an empty text none, but two separators in a row give an empty piece
    // between them, so a doubled blank shifts the words after it.
    while (i < text.size()) {
        const std::size_t j = text.find(separator, i);
        pieces.push_back(text.substr(i, j == std::string_view::npos ? text.size() - i : j - i));
        if (j == std::string_view::npos)
            break;
        i = j + 1;
    }
    return pieces;
}

std::vector<std::string> Words(std::string_view line) {
    const std::vector<std::string_view> words = Pieces(line, ' ');
    return {words.begin(), words.end()};
}

// The lines are views, so text must outlive them. A carriage return stays part of its line, and a
// text with such line ends does not match the format line.
std::vector<std::string_view> Lines(std::string_view text) {
    return Pieces(text, '\n');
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

// An absent value needs a visible word, since a blank would be lost in splitting; ParsePlan tests
// for "-" before it reads a number.
std::string Optional(const std::optional<double> &v) {
    return v ? ShortestReal(*v) : "-";
}

} // namespace

// PlanDigest runs over these very bytes, so a change in the order, spacing or number format of the
// lines also changes the digest and parts a plan from results made earlier.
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
    out << "confidence " << ShortestReal(d.Confidence) << '\n';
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
    // Without named figures no line is written and the plan's Chosen stays empty, which Summarize
    // reads as all figures.
    for (int c : experiment.ChosenFigures())
        if (!d.Figures.empty())
            out << "chosen " << c << '\n';
    for (const tFigureOwner &o : experiment.Layout().Owners)
        out << "owner " << (o.Resource ? "resource" : "block") << ' ' << o.Position << ' '
            << o.FirstFigure << ' ' << o.FigureCount << ' ' << Escape(o.Kind) << ' '
            << Escape(o.Name) << '\n';
    out << "figures " << experiment.Layout().Count << '\n';
    out << "end\n";
    return out.str();
}

std::string PlanDigest(std::string_view planText) {
    // 64-bit FNV-1a: each byte is mixed in by exclusive or, then the product wraps modulo 2^64 as
    // the method intends.
    std::uint64_t h = 0xcbf29ce484222325u;
    for (char c : planText) {
        // Without the cast a byte above 0x7F would be sign-extended where char is signed, and the
        // digest would depend on the platform.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    // Sixteen hexadecimal digits with leading zeros, and one place for the terminator.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
    return buffer;
}

tPlan ParsePlan(std::string_view text) {
    tPlan plan;
    // Taken over the text as received, including anything after "end", which the loop below does
    // not read.
    plan.Digest = PlanDigest(text);
    const auto lines = Lines(text);
    if (lines.empty() || lines.front() != PlanFormat)
        throw tExperimentError(std::string("not a plan (the first line is not ") + PlanFormat +
                               ")");
    bool ended = false;
    // No layout has a negative count, so a plan without a figures line does not get past the final
    // check.
    int figures = -1;
    tExperimentDefinition &d = plan.Definition;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto w = Words(lines[i]);
        if (w.empty())
            continue;
        const std::string &k = w[0];
        // Guards each access to a word: "owner block 3" gets past arg(2) and raises at arg(3). The
        // number reported is i + 1 because i counts from 0.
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
            // Owners must follow one another without gap or overlap: with 3 and then 2 figures
            // they start at 0 and 3 and the count ends at 5. Each index below the count then
            // belongs to exactly one owner, which lookups by FirstFigure rely on.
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
    if (!ended || figures != plan.Layout.Count)
        throw tExperimentError("the plan is incomplete");
    if (d.Replications < 1 || d.Limit() < d.Replications || d.Limit() > 100000000)
        throw tExperimentError("the plan's replication counts are out of range");
    // Checked after the loop because PlanText writes the chosen lines before the owners, when the
    // count is not yet known.
    for (int c : plan.Chosen)
        if (c < 0 || c >= plan.Layout.Count)
            throw tExperimentError("the plan's chosen figures are out of range");
    return plan;
}

// Covers what gives a figure index its meaning: the owners in order, with kind, name and figure
// count. FirstFigure is left out since it follows from the counts, and Escape keeps a name with a
// line break from looking like another owner.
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
    // The count goes before the values so that the reader can notice a shortened line, as in
    // "values 2 1.5 inf".
    out += "\nvalues " + std::to_string(r.Values.size());
    for (double v : r.Values) {
        // "inf" and "nan" as such (the shortest real writes them as null), so that whatever a
        // run gave reads back.
        out += ' ';
        out += std::isfinite(v) ? ShortestReal(v)
                                : std::string(std::isnan(v) ? "nan"
                                              : v > 0       ? "inf"
                                                            : "-inf");
    }
    out += "\nend\n";
    return out;
}

// The two digests are set as their lines are met, so they may have changed even when an error is
// raised later, and they keep the caller's content if a line is absent. Unknown keywords are
// passed over here, whereas ParsePlan refuses them.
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
            // The words include the keyword and the count itself: "values 2 1.5 inf" has 4 words
            // for n = 2. The sign is tested first, as a negative n would turn into a huge unsigned
            // number.
            if (n < 0 || static_cast<std::size_t>(n) + 2 != w.size())
                throw tExperimentError("a result file with a wrong number of values");
            for (std::size_t k = 2; k < w.size(); ++k) {
                double v = 0.0;
                // from_chars accepts "inf" and "nan" and ignores the locale; the end pointer must
                // reach the end of the word, so "1.5x" is refused.
                const auto res = std::from_chars(w[k].data(), w[k].data() + w[k].size(), v);
                if (res.ec != std::errc() || res.ptr != w[k].data() + w[k].size())
                    throw tExperimentError("a result file with a value that is not a number");
                r.Values.push_back(v);
            }
        }
    }
    if (!ended || r.Outcome.empty())
        throw tExperimentError("an incomplete result file");
    return r;
}

} // namespace fv
