/*
 * Turns the words of the command line into a tCliOptions or raises tUsageError at the first thing
 * wrong. ParseArguments fixes the command from the first word, then walks the rest with a
 * tOptionWord for each, which splits off an inline value or takes the following argument by
 * advancing the shared index. Values go through small parsers that accept a text only as a whole.
 * Rules that join several options are checked after the walk, so options may come in any order.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string_view>

namespace fv::cli {

namespace {

// The words a view name may be, as the report command's grammar has them; the
// results layer checks them again against the model (a BLOCK's existence and
// kind).
const std::initializer_list<std::string_view> PlainViews = {
    "table", "by-node", "by-resource", "summary", "resource-use", "critical-path"};
const std::initializer_list<std::string_view> BlockViews = {"histogram", "resource-list", "parts"};
const std::initializer_list<std::string_view> ChartKinds = {
    "activity",   "transactions",     "queue-count",
    "queue-time", "normal-resources", "consumable-resources"};

// Serves the error messages only. A view added to PlainViews or BlockViews must be added here as
// well, or it would be accepted but missing from the hint; ChartList stands in the same relation
// to ChartKinds.
const char *const ViewList = "table, by-node, by-resource, summary, histogram:BLOCK, "
                             "resource-use, resource-list:BLOCK, chart:KIND, parts:BLOCK, "
                             "critical-path";
const char *const ChartList = "activity, transactions, queue-count, queue-time, "
                              "normal-resources or consumable-resources";

bool OneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// "a, b or c" of the words.
std::string WordList(std::initializer_list<std::string_view> words) {
    std::string text;
    std::size_t i = 0;
    for (std::string_view w : words) {
        // The joint is chosen by the word about to be added: of three words the second gets a
        // comma, the third gets "or". A single word gets no joint at all.
        if (i > 0)
            text += i + 1 == words.size() ? " or " : ", ";
        text += w;
        ++i;
    }
    return text;
}

// The option's word as its typed value; the words are those the parse accepts.
template<class T>
void Choose(const std::string &option, const std::string &value, T &into,
            bool (*parse)(std::string_view, T &), std::initializer_list<std::string_view> words) {
    // The parse function alone decides what is accepted; the word list only fills the message, so
    // the two have to be changed together.
    if (!parse(value, into))
        throw tUsageError(option + ": \"" + value + "\" is not " + WordList(words));
}

void CheckView(const std::string &view) {
    // Only the first colon separates: "histogram:A:B" is the view histogram with the block "A:B".
    // Without a colon, npos as the length makes the name the whole text.
    const std::size_t colon = view.find(':');
    const std::string name = view.substr(0, colon);
    // Kept apart from the argument because "table:" has an empty argument and must still be
    // refused.
    const bool hasArgument = colon != std::string::npos;
    const std::string argument = hasArgument ? view.substr(colon + 1) : std::string();
    if (OneOf(name, PlainViews)) {
        if (hasArgument)
            throw tUsageError("--view: " + name + " takes nothing after \":\"");
        return;
    }
    if (OneOf(name, BlockViews)) {
        // Catches both "parts" and "parts:", since the argument is empty in either case.
        if (argument.empty())
            throw tUsageError("--view " + name + " needs a block: " + name +
                              ":BLOCK (a block's name or its element position)");
        return;
    }
    if (name == "chart") {
        if (argument.empty())
            throw tUsageError(std::string("--view chart needs a kind: chart:KIND (") + ChartList +
                              ")");
        // The kind is checked in full here, as the kinds are a fixed list; a block's name can be
        // checked only against a model.
        if (!OneOf(argument, ChartKinds))
            throw tUsageError("--view: unknown chart \"" + argument + "\" (use " + ChartList + ")");
        return;
    }
    throw tUsageError("--view: unknown view \"" + view + "\" (use " + ViewList + ")");
}

// A whole number of ticks, at least 1.
std::int64_t ParseTickLimit(const std::string &text) {
    std::int64_t v = 0;
    const char *last = text.data() + text.size();
    // from_chars skips no spaces, takes no plus sign and stops at the first character it cannot
    // use. Comparing its end with the end of the text therefore refuses "10k" and "1.5", and a
    // number too large for 64 bits is refused through the error code.
    auto r = std::from_chars(text.data(), last, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != last || v < 1)
        throw tUsageError("--max-ticks: \"" + text + "\" is not a whole number of ticks above 0");
    return v;
}

// Seconds, above 0, fractions allowed.
double ParseTimeLimit(const std::string &text) {
    double v = 0.0;
    const char *last = text.data() + text.size();
    // The fixed format knows no exponent: for "1e3" reading stops at the "e", and the text is
    // refused because it was not used up.
    auto r = std::from_chars(text.data(), last, v, std::chars_format::fixed);
    // Written as a negated comparison so that NaN, which from_chars reads from "nan", fails too.
    // Infinity falls to the upper bound; 1e9 itself still passes.
    if (text.empty() || r.ec != std::errc() || r.ptr != last || !(v > 0.0) || v > 1e9)
        throw tUsageError("--time-limit: \"" + text + "\" is not a number of seconds above 0");
    return v;
}

} // namespace

// Reads into 64 bits first, so that signed and unsigned spellings of a 32-bit pattern both fit
// before the range is checked.
std::uint32_t ParseSeed(const std::string &text) {
    long long v = 0;
    const char *first = text.data();
    const char *last = text.data() + text.size();
    auto r = std::from_chars(first, last, v);
    // Overflow is left to the next test on purpose: from_chars still moves past all the digits
    // then, so a number of thirty digits is reported as too large and not as malformed.
    if (text.empty() || r.ec == std::errc::invalid_argument || r.ptr != last)
        throw tUsageError("--seed: \"" + text + "\" is not a whole number");
    if (r.ec == std::errc::result_out_of_range || v < -2147483648LL || v > 4294967295LL)
        throw tUsageError("--seed: " + text + " does not fit in 32 bits");
    // The conversion is modulo 2^32, so -1 and 4294967295 give the same seed.
    return static_cast<std::uint32_t>(v);
}

// Only a word that starts with two hyphens is split, so a model path such as "a=b.fvg" stays
// whole. The first equals sign separates: "--csv=a=b" has the value "a=b". Both references must
// outlive the object.
tOptionWord::tOptionWord(const std::vector<std::string> &args, std::size_t &i)
    : Args(args), Index(i), Word(args[i]) {
    if (Word.rfind("--", 0) == 0) {
        const auto eq = Word.find('=');
        if (eq != std::string::npos) {
            // The value has to be copied out before the next line cuts the word down to the
            // option's name.
            Inline = Word.substr(eq + 1);
            Word.resize(eq);
        }
    }
}

std::string tOptionWord::Value() {
    // An inline value counts even when it is empty: "--json=" yields an empty text and leaves the
    // next argument alone.
    if (Inline)
        return *Inline;
    if (Index + 1 >= Args.size())
        throw tUsageError(Word + " needs a value");
    // Index is the caller's own counter, so this also makes the caller's loop skip the value. Call
    // it once per option, as a second call would take a further argument. The next word is taken
    // even if it begins with a hyphen, which lets "--seed -5" and "--json -" work; "--seed --yes"
    // hands "--yes" to the seed parser, which refuses it.
    return Args[++Index];
}

void tOptionWord::NoValue() const {
    if (Inline)
        throw tUsageError(Word + " takes no value");
}

// The text is written out by hand and not built from the word lists above, so a new option, view
// or chart kind has to be entered here too.
std::string UsageText() {
    return "Usage: flowvantage-cli run MODEL.FVG [--seed N] [--no-variance] [--yes]\n"
           "                          [--json FILE|-] [--csv DIR] [--work-dir DIR]\n"
           "                          [--max-ticks N] [--time-limit SECONDS]\n"
           "       flowvantage-cli report MODEL.FVG --view VIEW [--format text|csv|json]\n"
           "                          [--run [--seed N] [--no-variance] [--yes]\n"
           "                                 [--work-dir DIR]]\n"
           "                          [--time age|node|clock|gantt]\n"
           "                          [--order timeline|lowest|mean|highest]\n"
           "                          [--path-time fast|normal|slow]\n"
           "       flowvantage-cli info MODEL.FVG\n"
           "       flowvantage-cli --help | --version\n"
           "\n"
           "run     opens the model, runs it to its end and prints a summary, or with\n"
           "        --json the run report (\"-\" for standard output).\n"
           "        --seed N       seed the generator with N (as if randomize were off)\n"
           "        --no-variance  every delay equals its mean\n"
           "        --yes          answer Yes to \"Sync point with count < 2. Continue?\"\n"
           "        --csv DIR      also write DIR/blocks.csv and DIR/resources.csv\n"
           "                       (DIR must exist)\n"
           "        --work-dir DIR where the diagnosis copies fvg.qmz and ini.qmz are\n"
           "                       written (default: the current directory)\n"
           "        --max-ticks N  stop the run after N ticks (outcome \"limit\")\n"
           "        --time-limit SECONDS\n"
           "                       stop the run after that long (outcome \"limit\")\n"
           "        The report and csv files replace the old ones only when complete;\n"
           "        none may be the model itself.\n"
           "report  prints one result view of the model as opened, or with --run after\n"
           "        running it as run does (--seed, --no-variance, --yes and --work-dir\n"
           "        as there). VIEW is one of\n"
           "          table, by-node, by-resource   the Table window's three contents\n"
           "          summary                       the Summary window's bars\n"
           "                                        (--time, default age; --order,\n"
           "                                        default lowest)\n"
           "          histogram:BLOCK               the Statistics window of a start\n"
           "                                        point, process or end point\n"
           "          resource-use                  percent use per time block\n"
           "          resource-list:BLOCK           the resources a process uses\n"
           "          chart:KIND                    activity, transactions, queue-count,\n"
           "                                        queue-time, normal-resources or\n"
           "                                        consumable-resources\n"
           "          parts:BLOCK                   the parts on hand of an assembly point\n"
           "          critical-path                 (--path-time, default normal)\n"
           "        BLOCK is a block's name or its element position.\n"
           "        --format text (default) as the window shows it, csv for spreadsheets,\n"
           "        json as docs/run-report.md describes.\n"
           "info    prints the model's file name, dates, elements per kind and resources.\n"
           "\n"
           "Exit status: 0 normal completion, 1 unexpected error, 2 usage or file error\n"
           "(also a BLOCK that is unknown, ambiguous or of the wrong kind), 3 program\n"
           "reset, 4 run refused, 5 run stopped by --max-ticks or --time-limit.\n";
}

// Makes one pass over the arguments, testing each option against the command and its value at
// once. A repeated option keeps its last value, while a second model name is an error.
tCliOptions ParseArguments(const std::vector<std::string> &args) {
    tCliOptions o;
    if (args.empty())
        throw tUsageError("no command given (try --help)");
    // The command must be the first word, and it is compared as typed, without splitting at an
    // equals sign.
    const std::string &command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        o.Command = tCommand::Help;
        return o;
    }
    if (command == "--version") {
        o.Command = tCommand::Version;
        return o;
    }
    if (command == "run")
        o.Command = tCommand::Run;
    else if (command == "report")
        o.Command = tCommand::Report;
    else if (command == "info")
        o.Command = tCommand::Info;
    else
        throw tUsageError("unknown command \"" + command + "\" (try --help)");

    bool haveModel = false;
    bool haveView = false;
    // Options of report that only some views use, and the run options of report,
    // which need --run: remembered to check once every argument is read.
    std::vector<std::string> runOptionsGiven;
    bool timeGiven = false, orderGiven = false, pathTimeGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Made anew for each argument and tied to the loop's counter, which moves on when a value
        // is taken from the next argument.
        tOptionWord word(args, i);
        const std::string &arg = word.Name();
        auto value = [&] { return word.Value(); };
        auto flag = [&] { word.NoValue(); };
        // Ends the parse without asking for a model or a view, but errors in the words before it
        // have already been raised.
        if (arg == "--help" || arg == "-h") {
            o.Command = tCommand::Help;
            return o;
        }
        // Every known option except help belongs to one of these three groups, which decide the
        // commands it may go with. A word in none of them passes the three tests and ends as an
        // unknown option or the model. A new option needs an entry here as well as a branch below.
        const bool runOption =
            arg == "--seed" || arg == "--no-variance" || arg == "--yes" || arg == "--work-dir";
        const bool runOnly =
            arg == "--json" || arg == "--csv" || arg == "--max-ticks" || arg == "--time-limit";
        const bool reportOnly = arg == "--view" || arg == "--format" || arg == "--time" ||
                                arg == "--order" || arg == "--path-time" || arg == "--run";
        if (runOption && o.Command == tCommand::Info)
            throw tUsageError(arg + " is an option of run and report only");
        if (runOnly && o.Command != tCommand::Run)
            throw tUsageError(arg + " is an option of run only");
        if (reportOnly && o.Command != tCommand::Report)
            throw tUsageError(arg + " is an option of report only");
        // Recorded for run as well, but looked at only for report. The order is kept so that the
        // message can name the first one given.
        if (runOption)
            runOptionsGiven.push_back(arg);
        if (arg == "--seed") {
            o.Seed = ParseSeed(value());
        } else if (arg == "--max-ticks") {
            o.MaxTicksLimit = ParseTickLimit(value());
        } else if (arg == "--time-limit") {
            o.TimeLimitSeconds = ParseTimeLimit(value());
        } else if (arg == "--no-variance") {
            flag();
            o.NoVariance = true;
        } else if (arg == "--yes") {
            flag();
            o.Yes = true;
        } else if (arg == "--json") {
            o.Json = value();
            // Reached by "--json=" or by an empty argument; a missing argument has already raised
            // an error in Value.
            if (o.Json->empty())
                throw tUsageError("--json needs a file name or -");
        } else if (arg == "--csv") {
            o.Csv = value();
            if (o.Csv->empty())
                throw tUsageError("--csv needs a directory");
        } else if (arg == "--work-dir") {
            o.WorkDir = value();
            if (o.WorkDir.empty())
                throw tUsageError("--work-dir needs a directory");
        } else if (arg == "--run") {
            flag();
            o.RunFirst = true;
        } else if (arg == "--view") {
            o.Report.View = value();
            // Checked at once, so a view that a later --view replaces must be valid too.
            CheckView(o.Report.View);
            haveView = true;
        } else if (arg == "--format") {
            Choose(arg, value(), o.Report.Format, ParseFormat, {"text", "csv", "json"});
        } else if (arg == "--time") {
            Choose(arg, value(), o.Report.Time, ParseTime, {"age", "node", "clock", "gantt"});
            timeGiven = true;
        } else if (arg == "--order") {
            Choose(arg, value(), o.Report.Order, ParseOrder,
                   {"timeline", "lowest", "mean", "highest"});
            orderGiven = true;
        } else if (arg == "--path-time") {
            Choose(arg, value(), o.Report.PathTime, ParsePathTime, {"fast", "normal", "slow"});
            pathTimeGiven = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is not an option here: it is too short for the test above and is taken as
            // the model's name.
            throw tUsageError("unknown option \"" + arg + "\"");
        } else if (haveModel) {
            throw tUsageError("more than one model file given: \"" + o.Model + "\" and \"" + arg +
                              "\"");
        } else {
            o.Model = arg;
            haveModel = true;
        }
    }
    if (!haveModel)
        throw tUsageError(command + ": no model file given");
    if (o.Command == tCommand::Report) {
        if (!haveView)
            throw tUsageError("report: no view given (--view VIEW)");
        // An option that would change nothing is more likely a slip than a wish.
        if (!o.RunFirst && !runOptionsGiven.empty())
            throw tUsageError(runOptionsGiven.front() +
                              " needs --run (without it the view shows the model as opened)");
        // Comparing the whole text is enough, because CheckView has refused a colon after summary
        // and critical-path. If both --time and --order were given, the message names --time.
        const std::string &view = o.Report.View;
        if ((timeGiven || orderGiven) && view != "summary")
            throw tUsageError(std::string(timeGiven ? "--time" : "--order") +
                              " applies to the summary view only");
        if (pathTimeGiven && view != "critical-path")
            throw tUsageError("--path-time applies to the critical-path view only");
    }
    return o;
}

} // namespace fv::cli
