/*
 * Turns the words after the program's name into a checked tCliOptions, or throws tUsageError with
 * a message in the program's own words. ParseArguments builds a tParser, whose CLI11 options drop
 * their text into tWords and their flags straight into the result; it then refuses leftover words,
 * converts the texts and checks which options go together. CLI11 is told to accept unknown words
 * so that RefuseExtra can say what is wrong with them. Help and version requests end early, with
 * the command set and, for help, the text filled in.
 */
#include "cli/options.h"

#include "session/event_log.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

namespace fv::cli {

namespace {

// The words a view name may be, as the report command's grammar has them; the
// results layer checks them again against the model (a BLOCK's existence and
// kind).
const std::initializer_list<std::string_view> PlainViews = {
    "table", "by-node", "by-resource", "summary", "resource-use", "critical-path"};
// These views need a block after the colon, where the plain ones refuse a colon. A new view or
// chart kind goes into its list and also into the texts below, which are written out by hand for
// help and messages.
const std::initializer_list<std::string_view> BlockViews = {"histogram", "resource-list", "parts"};
const std::initializer_list<std::string_view> ChartKinds = {
    "activity",   "transactions",     "queue-count",
    "queue-time", "normal-resources", "consumable-resources"};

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
    // The separator is chosen before each word but the first. For text, csv, json: at i = 1, 2 is
    // not the size 3, so ", "; at i = 2, 3 is, so " or ", which gives "text, csv or json".
    std::string text;
    std::size_t i = 0;
    for (std::string_view w : words) {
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
    // The parse function alone decides what is accepted; the list only feeds the message. A word
    // added to one must be added to the other, or the message misleads.
    if (!parse(value, into))
        throw tUsageError(option + ": \"" + value + "\" is not " + WordList(words));
}

// Checks the form of a view and returns nothing; the caller keeps the whole text. The split is at
// the first colon, so "histogram:A:B" asks for the block "A:B", and a block's name may itself hold
// colons.
void CheckView(const std::string &view) {
    const std::size_t colon = view.find(':');
    const std::string name = view.substr(0, colon);
    const bool hasArgument = colon != std::string::npos;
    const std::string argument = hasArgument ? view.substr(colon + 1) : std::string();
    if (OneOf(name, PlainViews)) {
        // The colon itself is tested, not the argument, so "table:" is refused too.
        if (hasArgument)
            throw tUsageError("--view: " + name + " takes nothing after \":\"");
        return;
    }
    if (OneOf(name, BlockViews)) {
        if (argument.empty())
            throw tUsageError("--view " + name + " needs a block: " + name +
                              ":BLOCK (a block's name or its element position)");
        return;
    }
    if (name == "chart") {
        if (argument.empty())
            throw tUsageError(std::string("--view chart needs a kind: chart:KIND (") + ChartList +
                              ")");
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
    // std::from_chars stops at the first character it cannot use, so the end pointer must be
    // compared: "10x" reads as 10 but stops before the x. It takes no leading blank or plus sign,
    // and a number too large for 64 bits comes back as an error in r.ec.
    auto r = std::from_chars(text.data(), last, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != last || v < 1)
        throw tUsageError("--max-ticks: \"" + text + "\" is not a whole number of ticks above 0");
    return v;
}

// Seconds, above 0, fractions allowed.
double ParseTimeLimit(const std::string &text) {
    double v = 0.0;
    const char *last = text.data() + text.size();
    // The fixed format takes no exponent, so "1e3" stops at the e and is refused, while "0.5"
    // passes. from_chars also reads "nan" and "inf": the test !(v > 0.0) catches the first, where
    // v <= 0.0 would let it through, and the upper bound catches the second.
    auto r = std::from_chars(text.data(), last, v, std::chars_format::fixed);
    if (text.empty() || r.ec != std::errc() || r.ptr != last || !(v > 0.0) || v > 1e9)
        throw tUsageError("--time-limit: \"" + text + "\" is not a number of seconds above 0");
    return v;
}

// The options of each command, for the message of an option given to the wrong one.
struct tOptionHome {
    // Compared with the typed option after any "=value" has been cut off, so it is kept with its
    // dashes.
    std::string_view Name;
    const char *Commands; // "run", "report", "run and report"
};
// Only consulted once a command has failed to take an option. An option missing here still works
// where it belongs, but another command calls it unknown instead of naming its home.
const tOptionHome OptionHomes[] = {
    {"--seed", "run and report"},
    {"--no-variance", "run and report"},
    {"--yes", "run and report"},
    {"--work-dir", "run and report"},
    {"--json", "run"},
    {"--csv", "run"},
    {"--events", "run"},
    {"--events-format", "run"},
    {"--series", "run"},
    {"--max-ticks", "run"},
    {"--time-limit", "run"},
    {"--view", "report"},
    {"--format", "report"},
    {"--time", "report"},
    {"--order", "report"},
    {"--path-time", "report"},
    {"--run", "report"},
};

// The words the command line holds, as typed; checked and converted once the parser has taken
// them apart.
struct tWords {
    // Kept as text so that a bad value gets this program's message and not CLI11's. An empty
    // string can mean not given or given empty, so ParseArguments asks the parser for the count to
    // tell them apart.
    std::string Seed, MaxTicks, TimeLimit, Json, Csv, WorkDir, View, Format, Time, Order, PathTime;
    std::string Events, EventsFormat, Series;
    std::string Model;
};

const char *const RunOptionsNote = "(run and report --run)";

// The run options, shared by run and report.
void AddRunOptions(CLI::App &command, tWords &w, tCliOptions &o, const char *note) {
    // The options keep references to w and o and write to them during the parse, so both must
    // outlive the parser. The note is added to the help of --seed alone.
    command
        .add_option("--seed", w.Seed,
                    std::string("Seed the generator with N, from 0 to 4294967295, as if the "
                                "model's Randomize were off and its stored seed were N ") +
                        note)
        ->type_name("N");
    AddRunFlags(command, o.NoVariance, o.Yes);
    command
        .add_option("--work-dir", w.WorkDir,
                    "Where the diagnosis copies fvg.qmz and ini.qmz of the run are written "
                    "(default: $XDG_STATE_HOME/flowvantage, else ~/.local/state/flowvantage, "
                    "made when missing)")
        ->type_name("DIR");
}

void AddModel(CLI::App &command, tWords &w) {
    // A name without dashes makes a positional argument in CLI11, and a string takes a single
    // word, so a second file name is left over and ends in RefuseExtra. It is not marked as
    // required: ParseArguments reports a missing model itself.
    command.add_option("MODEL.FVG", w.Model, "The model file")->type_name("");
}

// Text broken into lines of at most width characters at blanks (a word longer than that keeps its
// own line).
std::string Wrap(const std::string &text, std::size_t width) {
    // Reading by words turns any run of blanks or line breaks into one blank. With width 10, "one
    // two three" breaks before "three", because 7 + 1 + 5 is 13. The last line comes back without
    // a line break, which callers add where they need it.
    std::string out, line, word;
    std::istringstream words(text);
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

// CLI11's help, with the usage first and every text broken to fit 80 columns.
class tHelpFormatter : public CLI::Formatter {
public:
    static constexpr std::size_t Width = 79;
    // Names take 24 columns, which leaves 79 - 24 = 55 for the wrapped descriptions of options and
    // commands.
    tHelpFormatter() { column_width(24); }
    std::string make_help(const CLI::App *app, std::string name,
                          CLI::AppFormatMode mode) const override {
        // CLI11 asks for this mode when it prints a subcommand inside its parent's full help; its
        // own expanded form is used there in place of the layout below.
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        std::string text = make_usage(app, name) + "\n";
        if (!app->get_description().empty())
            text += Wrap(app->get_description(), Width) + "\n";
        text += make_positionals(app) + make_groups(app, mode) + make_subcommands(app, mode);
        if (!app->get_footer().empty())
            text += "\n" + Wrap(app->get_footer(), Width) + "\n";
        return text;
    }
    std::string make_option_desc(const CLI::Option *opt) const override {
        return Wrap(CLI::Formatter::make_option_desc(opt), Width - get_column_width());
    }
    // The description is wrapped to the width right of the name column before format_help sets it
    // there, since format_help only indents at line breaks it finds in the text.
    std::string make_subcommand(const CLI::App *sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 Wrap(sub->get_description(), Width - get_column_width()),
                                 get_column_width());
        return out.str();
    }
};

// The parser of the whole command line; the words and flags land in w and o.
struct tParser {
    CLI::App App{"Runs Flowvantage models without a window: one run with its report or csv "
                 "files, one result view, the model's description, or an experiment of many "
                 "runs.",
                 "flowvantage-cli"};
    // App owns the subcommands, so these pointers are valid as long as this object. ParseArguments
    // compares the chosen subcommand with them to tell which command was given.
    CLI::App *Run = nullptr;
    CLI::App *Report = nullptr;
    CLI::App *Info = nullptr;
    CLI::App *Experiment = nullptr;
    bool Version = false;

    tParser(tWords &w, tCliOptions &o) {
        // Without this, CLI11 would stop at an unknown word with its own error. Now the words stay
        // in remaining(), where ParseArguments finds them and picks the message.
        App.allow_extras();
        // One command at most: a model named like a command after it is the model.
        App.require_subcommand(0, 1);
        // Must come before the options and subcommands: CLI11 copies the formatter and the option
        // defaults when each is added, so later ones would have them and earlier ones would not.
        UseHelpStyle(App);
        App.add_flag("--version", Version, "Print the program's version and end")
            ->disable_flag_override();
        App.footer("Each command has its own --help (flowvantage-cli run --help). Exit status: "
                   "0 normal completion, 1 unexpected error, 2 usage or file error, 3 program "
                   "reset, 4 run refused, 5 run stopped by --max-ticks or --time-limit. See "
                   "flowvantage-cli(1).");

        Run = App.add_subcommand(
            "run", "Open the model, run it to its end, print a summary (or with --json the run "
                   "report), and write its csv files with --csv");
        AddModel(*Run, w);
        AddRunOptions(*Run, w, o, "");
        // Each row ties an option to the tWords member that receives its text. An option added
        // here also needs its conversion in ParseArguments and a row in OptionHomes.
        AddWordOptions<CLI::App, tWords>(
            *Run, w,
            {{"--json", &tWords::Json, "FILE|-",
              "Write the run report (docs/run-report.md) to FILE, \"-\" for "
              "standard output, instead of the summary"},
             {"--csv", &tWords::Csv, "DIR",
              "Also write blocks.csv, resources.csv and resources_summary.csv into "
              "DIR (which must exist)"},
             {"--events", &tWords::Events, "FILE",
              "Also write the event log of the run to FILE: one record per event of every "
              "transaction (docs/event-log.md)"},
             {"--events-format", &tWords::EventsFormat, "csv|ocel",
              "The form of the event log: csv (the default) or ocel (OCEL 2.0 JSON)"},
             {"--series", &tWords::Series, "DIR",
              "Also write series.csv into DIR (which must exist): per time block the queue "
              "lengths, work in progress, busy blocks and resource use"},
             {"--max-ticks", &tWords::MaxTicks, "N",
              "Execute at most N ticks (N at least 1); a longer run ends with the "
              "outcome \"limit\""},
             {"--time-limit", &tWords::TimeLimit, "SECONDS",
              "Let the tick loop run at most SECONDS (fractions allowed); a longer "
              "run ends with the outcome \"limit\""}});
        Run->footer("The report and csv files replace the old ones only when complete; none may "
                    "be the model itself.");

        Report = App.add_subcommand(
            "report", "Print one result view of the model as opened, or with --run after "
                      "running it as run does");
        AddModel(*Report, w);
        AddWordOptions<CLI::App, tWords>(
            *Report, w,
            {{"--view", &tWords::View, "VIEW",
              std::string("The view to print: ") + ViewList +
                  ". BLOCK is a block's name or its element position; KIND is " + ChartList},
             {"--format", &tWords::Format, "text|csv|json",
              "text (default) as the window shows it, csv for spreadsheets, json as "
              "docs/run-report.md describes"}});
        // Lands directly in the result and not in tWords, since a flag has no text to check.
        // ParseArguments reads it later to refuse run options given without it.
        Report->add_flag("--run", o.RunFirst, "Run the model first, then print the view")
            ->disable_flag_override();
        AddRunOptions(*Report, w, o, RunOptionsNote);
        AddWordOptions<CLI::App, tWords>(
            *Report, w,
            {{"--time", &tWords::Time, "age|node|clock|gantt",
              "summary: the times the bars show (default age: age at exit; node: "
              "total time in process; clock: clock at exit; gantt: node timeline)"},
             {"--order", &tWords::Order, "timeline|lowest|mean|highest",
              "summary: the order of the bars (default lowest)"},
             {"--path-time", &tWords::PathTime, "fast|normal|slow",
              "critical-path: the process times the path is measured with "
              "(default normal)"}});

        Info = App.add_subcommand(
            "info", "Print the model's file name, dates, elements per kind and resources");
        AddModel(*Info, w);

        // Registered so that the general help lists it and its name is recognised. It has no
        // options here: ParseArguments refuses it and points to its own command line.
        Experiment = App.add_subcommand(
            "experiment",
            "Replications with confidence intervals, warm-up and sweeps of block fields on "
            "worker threads; \"experiment plan\" cuts one into tasks, \"experiment run-task\" "
            "runs one task, \"experiment merge\" joins their results (flowvantage-cli "
            "experiment --help)");
        Experiment->allow_extras();
        for (CLI::App *command : {Run, Report, Info})
            command->allow_extras();
    }
};

// An argument the command does not take: an option of another command, one of none, or a word
// after the command's words.
void RefuseExtra(const std::string &command, const tWords &w, const std::string &word) {
    // Every path throws, so the first leftover word decides the message. For "info m.fvg --seed=5"
    // the name is cut to "--seed", found in OptionHomes and reported as an option of run and
    // report only.
    std::string name = word;
    const auto eq = name.find('=');
    if (name.rfind("--", 0) == 0 && eq != std::string::npos)
        name.resize(eq);
    // A lone "-" is a word and not an option, hence the length test.
    if (name.size() > 1 && name[0] == '-') {
        for (const tOptionHome &h : OptionHomes)
            if (h.Name == name)
                throw tUsageError(name + " is an option of " + h.Commands + " only");
        throw tUsageError("unknown option \"" + name + "\"");
    }
    // The positional has already taken its word, so this one is read as a second model.
    if (!w.Model.empty())
        throw tUsageError("more than one model file given: \"" + w.Model + "\" and \"" + word +
                          "\"");
    throw tUsageError(command + ": \"" + word + "\" is not an argument of this command");
}

} // namespace

// The flags write into the caller's variables during the parse, so both must still exist then.
// With the override disabled, "--yes=false" is an error that CommandLineProblem rewords, and not a
// quiet way to switch the flag off.
void AddRunFlags(CLI::App &app, bool &noVariance, bool &yes) {
    app.add_flag("--no-variance", noVariance, "Every delay equals its mean")
        ->disable_flag_override();
    app.add_flag("--yes", yes,
                 "Answer Yes to \"Sync point with count < 2. Continue?\" (without it the answer "
                 "is No and the run is refused)")
        ->disable_flag_override();
}

// Call it before adding options or subcommands to app, as those take over the settings in force
// when they are made. With the policy set here, "--seed 1 --seed 2" runs with seed 2.
void UseHelpStyle(CLI::App &app) {
    app.formatter(std::make_shared<tHelpFormatter>());
    // An option given twice takes its last value, as a script that appends one expects.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// "--seed: 1 required N missing" and "yes was given a disallowed flag override" in the
// program's words.
std::string CommandLineProblem(const std::string &what) {
    // Recognises two CLI11 messages by their wording: the examples above become "--yes takes no
    // value" and "--seed needs a value". Any other text is returned unchanged, so a change of
    // wording in CLI11 loses the nicer message but not the error.
    const std::string flag = " was given a disallowed flag override";
    if (what.size() > flag.size() && what.ends_with(flag))
        return "--" + what.substr(0, what.size() - flag.size()) + " takes no value";
    const auto colon = what.find(':');
    if (colon != std::string::npos && what.rfind("--", 0) == 0 &&
        what.find("required", colon) != std::string::npos &&
        what.find("missing", colon) != std::string::npos)
        return what.substr(0, colon) + " needs a value";
    return what;
}

// Reads into a type wider than the seed, so that -1 and 4294967296 are still read as numbers and
// get the message about the range, not the one about whole numbers.
std::uint32_t ParseSeed(const std::string &text) {
    long long v = 0;
    const char *first = text.data();
    const char *last = text.data() + text.size();
    auto r = std::from_chars(first, last, v);
    // On overflow from_chars still moves its pointer past the digits. A number of thirty digits
    // therefore passes this test and is refused by the next one, while "12x" fails here.
    if (text.empty() || r.ec == std::errc::invalid_argument || r.ptr != last)
        throw tUsageError("--seed: \"" + text + "\" is not a whole number");
    if (r.ec == std::errc::result_out_of_range || v < 0 || v > 4294967295LL)
        throw tUsageError("--seed: " + text + " is not a seed from 0 to 4294967295");
    return static_cast<std::uint32_t>(v);
}

// The help comes from a real parse with --help, so it matches the options as registered. A name
// other than these three, or an empty one, gives the help of the whole program. The two functions
// call each other, but the first word passed here is never "help", so it ends after one round.
std::string UsageText(const std::string &command) {
    const bool known = command == "run" || command == "report" || command == "info";
    return ParseArguments(known ? std::vector<std::string>{command, "--help"}
                                : std::vector<std::string>{"--help"})
        .HelpText;
}

// The order of the checks decides which of several mistakes is reported: CLI11's own errors first,
// then a missing command, leftover words, a missing model, and last the values and their
// combinations.
tCliOptions ParseArguments(const std::vector<std::string> &args) {
    tCliOptions o;
    if (args.empty())
        throw tUsageError("no command given (try --help)");
    // Handled before the parser, which has no subcommand of this name and would report it as an
    // unknown command.
    if (args[0] == "help") {
        o.Command = tCommand::Help;
        o.HelpText = UsageText(args.size() > 1 ? args[1] : std::string());
        return o;
    }
    // Declared before the parser, which holds references to it and to o.
    tWords w;
    tParser p(w, o);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        p.App.parse(reversed);
    } catch (const CLI::CallForHelp &) {
        o.Command = tCommand::Help;
        // CLI11 passes the request on to the subcommand that was chosen, so "run --help" gives the
        // help of run although App is asked.
        o.HelpText = p.App.help();
        return o;
    } catch (const CLI::CallForAllHelp &) {
        o.Command = tCommand::Help;
        o.HelpText = p.App.help("", CLI::AppFormatMode::All);
        return o;
    } catch (const CLI::ParseError &e) {
        // The help requests are kinds of ParseError too, so this handler must stay after theirs or
        // --help would become a usage error.
        throw tUsageError(CommandLineProblem(e.what()));
    }
    // Looked at before the command and the leftover words, so --version needs no command beside
    // it.
    if (p.Version) {
        o.Command = tCommand::Version;
        return o;
    }
    const auto chosen = p.App.get_subcommands();
    if (chosen.empty()) {
        // With no command chosen, the first leftover word is taken as what the user meant: one
        // that starts with a dash is an unknown option, anything else an unknown command.
        const auto extra = p.App.remaining();
        if (extra.empty())
            throw tUsageError("no command given (try --help)");
        if (extra.front().size() > 1 && extra.front()[0] == '-')
            throw tUsageError("unknown option \"" + extra.front() + "\" (try --help)");
        throw tUsageError("unknown command \"" + extra.front() + "\" (try --help)");
    }
    CLI::App *sub = chosen.front();
    const std::string command = sub->get_name();
    if (sub == p.Experiment)
        throw tUsageError("experiment: its own command line (flowvantage-cli experiment --help)");
    o.Command = sub == p.Run ? tCommand::Run : sub == p.Report ? tCommand::Report : tCommand::Info;
    // "--" ends the options; CLI11 keeps it among the words it did not take.
    for (const CLI::App *from : {static_cast<const CLI::App *>(sub), &std::as_const(p.App)})
        for (const std::string &extra : from->remaining())
            if (extra != "--")
                RefuseExtra(command, w, extra);

    // Checked after the leftover words, so a mistyped option is named even when the model is
    // missing as well.
    if (w.Model.empty())
        throw tUsageError(command + ": no model file given");
    o.Model = w.Model;

    // Counts how often the option was given, so --json "" is seen as given and gets its own
    // message. An option the command does not have yields a null pointer and counts as not given,
    // which lets the shared checks below run for info too.
    auto given = [&](const char *name) {
        const CLI::Option *option = sub->get_option_no_throw(name);
        return option && option->count() > 0;
    };
    if (given("--seed"))
        o.Seed = ParseSeed(w.Seed);
    if (o.Command == tCommand::Run) {
        if (given("--max-ticks"))
            o.MaxTicksLimit = ParseTickLimit(w.MaxTicks);
        if (given("--time-limit"))
            o.TimeLimitSeconds = ParseTimeLimit(w.TimeLimit);
        if (given("--json")) {
            if (w.Json.empty())
                throw tUsageError("--json needs a file name or -");
            o.Json = w.Json;
        }
        if (given("--csv")) {
            if (w.Csv.empty())
                throw tUsageError("--csv needs a directory");
            o.Csv = w.Csv;
        }
        if (given("--events")) {
            if (w.Events.empty())
                throw tUsageError("--events needs a file name");
            o.Events = w.Events;
        }
        if (given("--events-format")) {
            // Needed only for the check; the result keeps the word itself.
            tEventFormat format{};
            if (!EventFormatByName(w.EventsFormat, format))
                throw tUsageError("--events-format: \"" + w.EventsFormat +
                                  "\" is neither csv nor ocel");
            // Relies on the --events block above having filled o.Events, so the two must stay in
            // this order.
            if (!o.Events)
                throw tUsageError("--events-format needs --events FILE");
            o.EventsFormat = w.EventsFormat;
        }
        if (given("--series")) {
            if (w.Series.empty())
                throw tUsageError("--series needs a directory");
            o.Series = w.Series;
        }
    }
    if (given("--work-dir")) {
        if (w.WorkDir.empty())
            throw tUsageError("--work-dir needs a directory");
        o.WorkDir = w.WorkDir;
    }
    if (o.Command == tCommand::Report) {
        if (!given("--view"))
            throw tUsageError("report: no view given (--view VIEW)");
        // Once this returns, the view has a known form, and the comparisons with "summary" and
        // "critical-path" below can use the whole text: "summary:" has already been refused.
        CheckView(w.View);
        o.Report.View = w.View;
        // Options that were not given leave the defaults of o.Report as they are.
        if (given("--format"))
            Choose("--format", w.Format, o.Report.Format, ParseFormat, {"text", "csv", "json"});
        if (given("--time"))
            Choose("--time", w.Time, o.Report.Time, ParseTime, {"age", "node", "clock", "gantt"});
        if (given("--order"))
            Choose("--order", w.Order, o.Report.Order, ParseOrder,
                   {"timeline", "lowest", "mean", "highest"});
        if (given("--path-time"))
            Choose("--path-time", w.PathTime, o.Report.PathTime, ParsePathTime,
                   {"fast", "normal", "slow"});
        // An option that would change nothing is more likely a slip than a wish.
        if (!o.RunFirst)
            for (const char *name : {"--seed", "--no-variance", "--yes", "--work-dir"})
                if (given(name))
                    throw tUsageError(std::string(name) +
                                      " needs --run (without it the view shows the model as "
                                      "opened)");
        const std::string &view = o.Report.View;
        // With both options on another view, the message names --time; --order is named only when
        // it stands alone.
        if ((given("--time") || given("--order")) && view != "summary")
            throw tUsageError(std::string(given("--time") ? "--time" : "--order") +
                              " applies to the summary view only");
        if (given("--path-time") && view != "critical-path")
            throw tUsageError("--path-time applies to the critical-path view only");
    }
    return o;
}

} // namespace fv::cli
