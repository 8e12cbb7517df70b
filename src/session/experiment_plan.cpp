/*
 * Writes an experiment as plan text and one replication as result text, and reads both back into
 * the same structures. Both formats are lines of blank-separated words with a key first; free text
 * goes through Escape so that it stays one word, and the readers undo that with Unescape.
 * ParsePlan rebuilds the figure layout from the owner lines, whose order matters, and checks the
 * totals after its loop. ParseResultFile compares the checksum before it reads a field, then
 * demands each key exactly once. Input that breaks these rules raises tExperimentError.
 */
#include "session/experiment_plan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "model/text.h"
#include "session/run_outcome.h"

namespace fv {

// ---------------------------------------------------------------------------------------------
// Plans and result files

namespace {

// The readers compare the whole first line with these, so a text with another number after the
// slash is refused before its fields are looked at.
constexpr const char *PlanFormat = "flowvantage-experiment-plan/3";
constexpr const char *ResultFormat = "flowvantage-experiment-result/3";

// One word of a line: no blank, tab, line break or backslash left unescaped.
std::string Escape(std::string_view s) {
    // Bytes not listed below pass through unchanged, so UTF-8 names stay readable in the file.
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
    // An empty word would vanish when the line is split, so it is written as a backslash and a
    // zero. Real text of those two characters cannot be mistaken for it, since its backslash comes
    // out doubled.
    return out.empty() ? "\\0" : out;
}

// Undoes Escape. The empty mark is tested on the whole word first, because the loop would turn it
// into the character 0.
std::string Unescape(std::string_view s) {
    if (s == "\\0")
        return {};
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the word has nothing to escape and is kept as it is, which also
        // keeps the read of the next character within bounds.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        // A character without a special meaning stands for itself, and this is how a doubled
        // backslash becomes one. Reading left to right in pairs matters: two backslashes followed
        // by s give a backslash and an s, not a blank.
        out += c == 's' ? ' ' : c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The pieces of text between the separators (none after a last one).
std::vector<std::string_view> Pieces(std::string_view text, char separator) {
    // The pieces are views into text, which must outlive them. Neighbouring separators give an
    // empty piece: "a\n\nb\n" gives "a", "" and "b", so line numbers in messages stay right.
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t j = text.find(separator, i);
        pieces.push_back(text.substr(i, j == std::string_view::npos ? text.size() - i : j - i));
        if (j == std::string_view::npos)
            break;
        i = j + 1;
    }
    return pieces;
}

// Copies the pieces into strings, as the number parsers take strings. An empty line gives no
// words, while a doubled blank gives an empty word and shifts the ones after it.
std::vector<std::string> Words(std::string_view line) {
    const std::vector<std::string_view> words = Pieces(line, ' ');
    return {words.begin(), words.end()};
}

std::vector<std::string_view> Lines(std::string_view text) {
    return Pieces(text, '\n');
}

// A whole number of a line in [least, most], read whole (no wrap-around).
long long WholeOf(const std::string &w, const char *owner, const char *what, long long least,
                  long long most) {
    long long v = 0;
    if (!ParseWhole(w, v))
        throw tExperimentError(std::string(owner) + " " + what + " " + Quoted(w) +
                               " is not a whole number");
    // The range is checked on the long long, before callers narrow the value to int or 32 bits; a
    // cast first could bring a value that is too large back into range.
    if (v < least || v > most)
        throw tExperimentError(std::string(owner) + " " + what + " " + w + " is out of range (" +
                               std::to_string(least) + " to " + std::to_string(most) + ")");
    return v;
}

constexpr const char *ThePlans = "the plan's";
// Default upper limit of counts and positions. It lies below the largest 32-bit int (2147483647),
// so the casts to int in the readers lose nothing.
constexpr long long MaxCount = 100000000;

long long PlanWhole(const std::string &w, const char *what, long long least = 0,
                    long long most = MaxCount) {
    return WholeOf(w, ThePlans, what, least, most);
}

double RealOf(const std::string &w, const char *what) {
    double v = 0.0;
    if (!ParseNumber(w, v))
        throw tExperimentError(std::string(ThePlans) + " " + what + " is not a number");
    return v;
}

// A setting that was not given is written as "-", and ParsePlan leaves the optional empty when it
// meets that word. The line itself is still written.
std::string Optional(const std::optional<double> &v) {
    return v ? ShortestReal(*v) : "-";
}

} // namespace

// The text must be something ParsePlan accepts: owners in figure order, their total on the figures
// line, and "end" last. A new key needs a branch there too, since unknown keys are refused.
std::string PlanText(const tExperiment &experiment, std::string_view modelDigest,
                     std::string_view program, std::int64_t chunk) {
    const tExperimentDefinition &d = experiment.Definition();
    std::ostringstream out;
    out << PlanFormat << '\n';
    out << "program " << Escape(program) << '\n';
    out << "model " << Escape(d.Model) << '\n';
    out << "model_digest " << Escape(modelDigest) << '\n';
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
    out << "chunk " << chunk << '\n';
    for (const std::string &s : d.Sets)
        out << "set " << Escape(s) << '\n';
    for (const std::string &s : d.Sweeps)
        out << "sweep " << Escape(s) << '\n';
    for (const std::string &s : d.Figures)
        out << "figure " << Escape(s) << '\n';
    // The chosen figures are written as indexes into the layout, and only if the definition names
    // figures. Otherwise ParsePlan returns an empty Chosen.
    for (int c : experiment.ChosenFigures())
        if (!d.Figures.empty())
            out << "chosen " << c << '\n';
    for (const tFigureOwner &o : experiment.Layout().Owners)
        out << "owner " << (o.Resource ? "resource" : "block") << ' ' << o.Position << ' '
            << o.FirstFigure << ' ' << o.FigureCount << ' ' << Escape(o.Kind) << ' '
            << Escape(o.Name) << '\n';
    // Repeats the total of the owners' figure counts, so that the reader notices a lost owner
    // line.
    out << "figures " << experiment.Layout().Count << '\n';
    out << "time_unit " << Escape(experiment.Layout().TimeUnit) << '\n';
    out << "end\n";
    return out.str();
}

// The 64-bit FNV-1a hash as 16 lower-case hex digits, padded with zeros so that the length is
// fixed as IsDigest expects. Changing it changes the digest of existing plans and layouts.
std::string Digest(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325u;
    for (char c : bytes) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed, and the
        // digest would differ between platforms.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
    return buffer;
}

// Checks the form only. Upper-case digits are refused because Digest does not write them, and
// digests are kept as text.
bool IsDigest(std::string_view text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The common reflected CRC-32, as used by zlib and PNG: "123456789" gives cbf43926. The table is
// built on the first call and shared by later ones.
std::uint32_t Crc32(std::string_view bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Eight rounds, one per bit of the index, so that the loop over the bytes needs a
            // single lookup for each.
            for (int k = 0; k < 8; ++k)
                c = c & 1u ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting with all bits set makes leading zero bytes count; from zero they would leave the
    // register unchanged.
    std::uint32_t c = 0xFFFFFFFFu;
    for (char b : bytes)
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Reads what PlanText writes. Apart from the first line, "end" and the owners among themselves,
// the lines may come in any order; a repeated single setting replaces the earlier one, while sets,
// sweeps, figures, chosen figures and owners add up.
tPlan ParsePlan(std::string_view text) {
    tPlan plan;
    // Taken over the whole text, including whatever follows "end", so a change there alters the
    // digest although the loop does not read it.
    plan.Digest = Digest(text);
    const auto lines = Lines(text);
    if (lines.empty() || lines.front() != PlanFormat)
        throw tExperimentError(std::string("not a plan (the first line is not ") + PlanFormat +
                               ")");
    bool ended = false;
    // Layout.Count is never negative, so a plan without a figures line fails the comparison after
    // the loop, even one without owners.
    int figures = -1;
    tExperimentDefinition &d = plan.Definition;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto w = Words(lines[i]);
        if (w.empty())
            continue;
        const std::string &k = w[0];
        // Gives word n of the line, or raises an error with the line's number counted from 1.
        // Words beyond those asked for are ignored here.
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
        if (k == "program")
            plan.Program = Unescape(arg(1));
        else if (k == "model")
            d.Model = Unescape(arg(1));
        else if (k == "model_digest")
            plan.ModelDigest = Unescape(arg(1));
        else if (k == "seed")
            d.Seed = static_cast<std::uint32_t>(PlanWhole(arg(1), "seed", 0, 4294967295LL));
        else if (k == "replications")
            d.Replications = static_cast<int>(PlanWhole(arg(1), "replications", 1));
        else if (k == "max_replications") {
            // "-" means not given and leaves the optional empty, as for precision, warm_up and
            // max_ticks below.
            if (arg(1) != "-")
                d.MaxReplications = static_cast<int>(PlanWhole(arg(1), "max_replications", 1));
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
                d.MaxTicks =
                    PlanWhole(arg(1), "max_ticks", 1, std::numeric_limits<std::int64_t>::max());
        } else if (k == "no_variance")
            d.NoVariance = arg(1) == "1";
        else if (k == "yes")
            d.Yes = arg(1) == "1";
        else if (k == "chunk")
            plan.Chunk = PlanWhole(arg(1), "chunk", 1, std::numeric_limits<std::int64_t>::max());
        else if (k == "set")
            d.Sets.push_back(Unescape(arg(1)));
        else if (k == "sweep")
            d.Sweeps.push_back(Unescape(arg(1)));
        else if (k == "figure")
            d.Figures.push_back(Unescape(arg(1)));
        else if (k == "chosen")
            plan.Chosen.push_back(static_cast<int>(PlanWhole(arg(1), "chosen figure")));
        else if (k == "owner") {
            // The words are kind of owner, position, first figure, figure count, kind and name, as
            // PlanText puts them; anything but "resource" in the first counts as a block.
            tFigureOwner o;
            o.Resource = arg(1) == "resource";
            o.Position = static_cast<int>(PlanWhole(arg(2), "owner"));
            o.FirstFigure = static_cast<int>(PlanWhole(arg(3), "owner"));
            o.FigureCount = static_cast<int>(PlanWhole(arg(4), "owner", 0, 1000));
            o.Kind = Unescape(arg(5));
            o.Name = Unescape(arg(6));
            // Each owner must begin where the previous one stopped, so the ranges have no gap or
            // overlap. With counts 3 and 2 the owners start at 0 and 3, and Count ends at 5.
            if (o.FirstFigure != plan.Layout.Count || o.FigureCount < 0 || o.FigureCount > 1000)
                throw tExperimentError("the plan's figures are out of order");
            plan.Layout.Count += o.FigureCount;
            plan.Layout.Owners.push_back(std::move(o));
        } else if (k == "figures")
            figures = static_cast<int>(PlanWhole(arg(1), "figures"));
        else if (k == "time_unit")
            plan.Layout.TimeUnit = Unescape(arg(1));
        else
            throw tExperimentError("the plan's line " + std::to_string(i + 1) +
                                   " is not understood: " + Quoted(k));
    }
    // A text cut off at a line break may still consist of well-formed lines; the missing "end" or
    // a differing total gives it away.
    if (!ended || figures != plan.Layout.Count || !IsDigest(plan.ModelDigest) ||
        plan.Program.empty())
        throw tExperimentError("the plan is incomplete");
    // Compared only now because the two counts depend on each other and their lines may come in
    // either order.
    if (d.Replications < 1 || d.Limit() < d.Replications || d.Limit() > 100000000)
        throw tExperimentError("the plan's replication counts are out of range");
    // The indexes can be checked only after the loop, when the owners have all been added to
    // Count.
    for (int c : plan.Chosen)
        if (c < 0 || c >= plan.Layout.Count)
            throw tExperimentError("the plan's chosen figures are out of range");
    return plan;
}

// Digest of the owners in order, one line each. FirstFigure is left out because it follows from
// the counts before it; the time unit is not covered either. Escaping keeps a blank or line break
// in a name from making two different layouts read the same.
std::string LayoutDigest(const tFigureLayout &layout) {
    std::string text;
    for (const tFigureOwner &o : layout.Owners)
        text += std::string(o.Resource ? "resource " : "block ") + std::to_string(o.Position) +
                " " + std::to_string(o.FigureCount) + " " + Escape(o.Kind) + " " + Escape(o.Name) +
                "\n";
    return Digest(text);
}

namespace {

// The trailing blank belongs to the key. Writer and reader both use this constant, and the reader
// compares the whole tail as text.
constexpr const char *ChecksumKey = "crc32 ";

// Always eight digits with leading zeros, so the checksum line has a fixed length.
std::string Hex32(std::uint32_t v) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", v);
    return buffer;
}

// The outcomes a result file may hold: a run paused for any reason other than a limit is never
// written.
bool StoredOutcome(std::string_view name, tRunEnd &end) {
    // The name must be looked up first, because the second test reads the value that the lookup
    // stored in end.
    return RunEndByName(name, end) && end != tRunEnd::Paused;
}

} // namespace

// Each field starts with the line break that ends the line before it. Fields that may be empty,
// such as the message, still give a word through Escape, which the reader requires.
std::string ResultFileText(const tReplication &r, const tResultStamp &stamp) {
    std::string out = ResultFormat;
    out += "\nplan " + Escape(stamp.Plan);
    out += "\nmodel " + Escape(stamp.Model);
    out += "\nprogram " + Escape(stamp.Program);
    out += "\nlayout " + Escape(stamp.Layout);
    out += "\nscenario " + std::to_string(r.Scenario);
    out += "\nreplication " + std::to_string(r.Number);
    out += "\nseed " + std::to_string(r.Seed);
    out += "\noutcome " + Escape(RunEndName(r.Outcome));
    out += "\nmessage " + Escape(r.Message);
    // The count and the values share one line: 1.5, no sample and 2 give "values 3 1.5 nan 2".
    out += "\nvalues " + std::to_string(r.Values.size());
    for (double v : r.Values) {
        // "nan" (a figure without a sample) and "inf" as such (the shortest real writes them as
        // null); the reader takes "nan" and refuses the infinities, which the summary could not
        // use.
        out += ' ';
        out += std::isfinite(v) ? ShortestReal(v)
                                : std::string(std::isnan(v) ? "nan"
                                              : v > 0       ? "inf"
                                                            : "-inf");
    }
    out += '\n';
    // The checksum covers everything so far, including the line break after the values. It is
    // computed before its own line is appended, so the reader must stop at the same byte.
    out += ChecksumKey + Hex32(Crc32(out)) + "\nend\n";
    return out;
}

tResultFile ParseResultFile(std::string_view text) {
    constexpr const char *TheResults = "the result's";
    // Looks for the last line that starts with the key. Escaped text holds no line break, so a
    // message cannot produce such a line by itself.
    const std::size_t mark = text.rfind(std::string("\n") + ChecksumKey);
    if (text.substr(0, text.find('\n')) != ResultFormat)
        throw tExperimentError(std::string("not a result file (the first line is not ") +
                               ResultFormat + ")");
    if (mark == std::string_view::npos)
        throw tExperimentError("an incomplete result file (no checksum line)");
    // The + 1 leaves the line break before the checksum line in the body, matching what
    // ResultFileText summed.
    const std::string_view body = text.substr(0, mark + 1);
    const std::string_view tail = text.substr(mark + 1);
    const std::string expected = ChecksumKey + Hex32(Crc32(body)) + "\nend\n";
    // The tail must match to the last byte. The 5 is the length of "\nend\n": if the first 14
    // characters agree, the checksum is right and the difference lies in the ending; otherwise the
    // content or the checksum differs.
    if (tail != expected)
        throw tExperimentError(tail.substr(0, expected.size() - 5) ==
                                       expected.substr(0, expected.size() - 5)
                                   ? "an incomplete result file (nothing may follow \"end\")"
                                   : "the checksum does not match the content (the file was "
                                     "changed or damaged since its task wrote it)");
    tResultFile file;
    tReplication &r = file.Replication;
    // The body holds at least its final line break, so taking one off the size cannot wrap.
    const auto lines = Lines(body.substr(0, body.size() - 1));
    // The keys met so far, used to refuse a repeated one and, after the loop, to find a missing
    // one.
    std::vector<std::string> seen;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto w = Words(lines[i]);
        // Unlike in a plan, an empty line is an error here too.
        if (w.size() < 2)
            throw tExperimentError("the result's line " + std::to_string(i + 1) + " is incomplete");
        const std::string &k = w[0];
        if (std::find(seen.begin(), seen.end(), k) != seen.end())
            throw tExperimentError("the result's line " + Quoted(k) + " is given twice");
        seen.push_back(k);
        if (k != "values" && w.size() != 2)
            throw tExperimentError("the result's line " + Quoted(k) + " has more than one word");
        if (k == "plan")
            file.Stamp.Plan = Unescape(w[1]);
        else if (k == "model")
            file.Stamp.Model = Unescape(w[1]);
        else if (k == "program")
            file.Stamp.Program = Unescape(w[1]);
        else if (k == "layout")
            file.Stamp.Layout = Unescape(w[1]);
        else if (k == "scenario")
            r.Scenario = static_cast<int>(WholeOf(w[1], TheResults, "scenario", 0, 999999));
        else if (k == "replication")
            r.Number = static_cast<int>(WholeOf(w[1], TheResults, "replication", 1, MaxCount));
        else if (k == "seed")
            r.Seed = static_cast<std::uint32_t>(WholeOf(w[1], TheResults, "seed", 0, 4294967295LL));
        else if (k == "outcome") {
            const std::string outcome = Unescape(w[1]);
            // On success this also stores the outcome in the replication.
            if (!StoredOutcome(outcome, r.Outcome))
                throw tExperimentError("the result's outcome " + Quoted(outcome) +
                                       " is not one a run ends with");
        } else if (k == "message")
            r.Message = Unescape(w[1]);
        else if (k == "values") {
            const long long n = WholeOf(w[1], TheResults, "value count", 0, 10000000);
            // The key and the count are words as well, hence the 2: "values 3 1.5 nan 2" has five
            // words. The line has at least two words by now, so the subtraction in the message
            // cannot wrap.
            if (static_cast<std::size_t>(n) + 2 != w.size())
                throw tExperimentError("the result's value count " + w[1] + " is not the " +
                                       std::to_string(w.size() - 2) + " values given");
            r.Values.reserve(static_cast<std::size_t>(n));
            for (std::size_t j = 2; j < w.size(); ++j) {
                double v = 0.0;
                // from_chars ignores the locale, so the decimal point is read the same everywhere.
                // It stops at the first character that does not fit, so "1.5x" is caught by
                // comparing the end pointer.
                const auto res = std::from_chars(w[j].data(), w[j].data() + w[j].size(), v);
                // Only this exact spelling marks a figure without a sample. from_chars also
                // understands other spellings of nan and the infinities, which the finite test
                // then refuses.
                const bool noSample = w[j] == "nan";
                if (!noSample && (res.ec != std::errc() || res.ptr != w[j].data() + w[j].size() ||
                                  !std::isfinite(v)))
                    throw tExperimentError("the result's value " + std::to_string(j - 1) + " " +
                                           Quoted(w[j]) + " is not a finite number or nan");
                if (noSample)
                    v = std::numeric_limits<double>::quiet_NaN();
                r.Values.push_back(v);
            }
        } else
            throw tExperimentError("the result's line " + std::to_string(i + 1) +
                                   " is not understood: " + Quoted(k));
    }
    // A missing line has to be an error, since its field would otherwise keep a default that can
    // look like a real value, such as an empty message or no values.
    for (const char *k : {"plan", "model", "program", "layout", "scenario", "replication", "seed",
                          "outcome", "message", "values"})
        if (std::find(seen.begin(), seen.end(), k) == seen.end())
            throw tExperimentError(std::string("an incomplete result file (no \"") + k +
                                   "\" line)");
    return file;
}

} // namespace fv
