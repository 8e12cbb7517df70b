/*
 * Runs a model many times per scenario and reports the statistics of its figures, either in one
 * process or as tasks that other machines run and a merge puts together. ExperimentMain turns the
 * arguments into a tExperimentOptions, checks it, lays an experiment file under it and hands it to
 * the function of the chosen command. A run and a merge both end in Deliver, which gets the result
 * through a callback, so the same code writes the outputs of either. A plan directory ties its
 * model, tasks and results together by digests, which run-task and merge compare before they use a
 * file. Errors travel as exceptions up to ExperimentMain, which turns them into a message and an
 * exit status; the flag Interrupted carries a signal to the runs.
 */
#include "cli/experiment.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>

#include <CLI/CLI.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/experiment_compare.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/output_names.h"
#include "cli/output_stream.h"
#include "cli/runner.h"
#include "model/file_io.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "model/text.h"
#include "results/names.h"
#include "session/experiment_file.h"

namespace fv::cli {

namespace {

// Set by ParseExperiment from the form CLI11 matched; Run stands for a command line without a form
// name.
enum class tExperimentCommand { Run, Plan, RunTask, Merge };

// An experiment ended by SIGINT or SIGTERM, after writing what it had.
constexpr int ExitInterrupted = 130;

// Filled by ParseExperiment and completed by UseExperimentFile; the command functions after that
// take it as const. An empty optional means that the option was not given, which is a different
// thing from an option given with an empty text.
struct tExperimentOptions {
    tExperimentCommand Command = tExperimentCommand::Run;
    tExperimentDefinition Def;
    std::string Target; // the model (run, plan, run-task) or the plan directory (merge)
    // run-task does not go by this default: RunChunk reads 0 as one thread, since its task is one
    // of many on the machine.
    int Jobs = 0;       // 0: every core
    // Json and Plot name a file, or "-" for standard output; Csv names a directory, to which
    // CsvFiles adds the file names.
    std::optional<std::string> Json, Csv, Plot;
    std::optional<std::string> Dir;     // plan
    std::optional<std::string> Program; // plan
    std::optional<std::int64_t> Chunk;  // plan: replications per task
    bool Slurm = false;                 // plan: also DIR/submit.sh
    // run-task: the target is the plan directory; the task by its number, or one replication
    std::optional<std::int64_t> Task;
    // Scenarios count from 0 and replications from 1, and the range checks in RunTask differ
    // accordingly.
    std::optional<int> Scenario, Replication;
    std::optional<std::string> Out, PlanDigestText;
    // run, merge: the scenario comparison
    std::optional<int> CompareTo;
    tGoal Goal = tGoal::None;
    // A goal alone is enough for a comparison. Deliver then takes scenario 0 as the reference.
    bool Compares() const { return CompareTo || Goal != tGoal::None; }
    // run, plan: the definition from an experiment file, the command line's options over it
    std::optional<std::string> File, Save;
    // run: the warm-up aid instead of the summary
    std::optional<std::string> Series;
    // Zero also stands for "not given" in ParseExperiment's check. That works because a window on
    // the command line is parsed with a least value of 1.
    int SeriesWindow = 0;              // 0: a twentieth of the blocks
    // Spelled as the file spells them, so --max-ticks is kept as max_ticks. UseExperimentFile
    // looks its keys up here and leaves a field alone when it finds one.
    std::set<std::string> CommandLine; // the experiment file's fields the options gave
};

// Takes the whole text or nothing: from_chars stops at the first character that does not fit, and
// the comparison of r.ptr with the end finds the rest. "12x" is therefore not a whole number, and
// neither is " 12" or "+12", because from_chars skips no spaces and takes no plus sign.
long long ParseWhole(const std::string &option, const std::string &text, long long least,
                     long long most) {
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec == std::errc::invalid_argument || r.ptr != text.data() + text.size())
        throw tUsageError(option + ": \"" + text + "\" is not a whole number");
    // A number too large for long long leaves v at 0, so r.ec has to be tested as well; with least
    // at 0 the value would otherwise pass as a valid zero. The text gets the range message because
    // it is a whole number, just too large a one.
    if (r.ec != std::errc() || v < least || v > most)
        throw tUsageError(option + ": " + text + " is out of range (" + std::to_string(least) +
                          " to " + std::to_string(most) + ")");
    return v;
}

int ParseCount(const std::string &option, const std::string &text, int least) {
    // The upper bound of 100,000,000 fits in an int, so the cast loses nothing.
    return static_cast<int>(ParseWhole(option, text, least, 100000000));
}

// Uses from_chars, so the decimal point is a point in whatever locale the program runs. from_chars
// also reads "inf" and "nan", which is why the value must pass isfinite. A number beyond the range
// of a double, such as 1e999, fails through r.ec.
double ParseReal(const std::string &option, std::string text) {
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() ||
        !std::isfinite(v))
        throw tUsageError(option + ": \"" + text + "\" is not a number");
    return v;
}

// The words of an experiment's command line as typed, converted and checked once the parser has
// taken them apart.
struct tExperimentWords {
    // Plain text even for the numbers, so that ParseWhole and ParseReal give the ranges and the
    // wording of the errors. The parsers of several forms write into the same field (Target, Jobs,
    // Json), so a filled field does not tell which form took the word; ParseExperiment asks the
    // chosen form's option count instead.
    std::string Target, Replications, MaxReplications, Seed, WarmUp, MaxTicks, Confidence,
        Precision, Jobs, Json, Csv, Plot, Dir, Program, Scenario, Replication, Out, PlanDigest,
        Task, Chunk, CompareTo, Goal, Series, SeriesWindow, File, Save;
    std::vector<std::string> Sets, Sweeps, Figures;
    bool NoVariance = false, Yes = false, Slurm = false;
};

// The options that define an experiment: those of the experiment itself and of its plan.
void AddDefinitionOptions(CLI::App &app, tExperimentWords &w) {
    // Called for the plain experiment and again for its plan form, which keeps the two definitions
    // alike. A new option here that is also a field of the experiment file needs a take line in
    // UseExperimentFile, under the key ParseExperiment derives from its name.
    AddWordOptions<CLI::App, tExperimentWords>(
        app, w,
        {{"--replications", &tExperimentWords::Replications, "N",
          "Replications per scenario (default 10; with --precision the first count)"},
         {"--seed", &tExperimentWords::Seed, "S",
          "Base seed, 0 to 4294967295 (default 1); replication r runs with a seed derived "
          "from S and r, the same in every scenario"},
         {"--warm-up", &tExperimentWords::WarmUp, "T",
          "Clear Statistics when the clock first reaches T (model time units)"},
         {"--confidence", &tExperimentWords::Confidence, "C",
          "Confidence level of the intervals, above 0 and at most 0.999999 (default 0.95)"},
         {"--precision", &tExperimentWords::Precision, "P%",
          "Add replications until every chosen figure's half-width is within P % of its mean"},
         {"--max-replications", &tExperimentWords::MaxReplications, "M",
          "With --precision: at most M replications per scenario (default 10 x N)"},
         {"--max-ticks", &tExperimentWords::MaxTicks, "N",
          "A run that would execute more than N ticks stops there (outcome \"limit\")"}});
    app.add_option("--set", w.Sets,
                   "Set a field for every scenario: a block's mean, variance, distribution, "
                   "start_count, gather or spill_count, a resource's tokens, run.cycles or "
                   "run.tick (repeatable)")
        ->type_name("'TARGET.FIELD=VALUE'")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // TakeAll keeps the values of repeated options in the order typed, and that order numbers the
    // scenarios. A sweep of two values followed by one of three gives six scenarios, the second
    // sweep changing from one scenario to the next.
    app.add_option("--sweep", w.Sweeps,
                   "One scenario per value; several sweeps give their product, the first varying "
                   "slowest (repeatable)")
        ->type_name("'TARGET.FIELD=V1,V2,...'")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--figure", w.Figures,
                   "A figure for the precision rule, the table and the plot, such as "
                   "'Repair.time_in_node_mean' or 'MECHANIC.percent_busy' (repeatable)")
        ->type_name("'BLOCK.FIGURE'")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The two flags land directly in bool fields of the words, without a conversion step later on.
    AddRunFlags(app, w.NoVariance, w.Yes);
    AddWordOptions<CLI::App, tExperimentWords>(
        app, w,
        {{"--file", &tExperimentWords::File, "EXP.json",
          "Take the definition from an experiment file (the options given override its "
          "fields)"}});
}

// The scenario comparison of a run or a merge.
void AddComparisonOptions(CLI::App &app, tExperimentWords &w) {
    AddWordOptions<CLI::App, tExperimentWords>(
        app, w,
        {{"--compare-to", &tExperimentWords::CompareTo, "K",
          "Paired differences of every scenario against scenario K (the same seeds), with "
          "their intervals"},
         {"--goal", &tExperimentWords::Goal, "min|max",
          "Name the best scenario per figure and whether the next best is separated from it"}});
}

void AddOutputOptions(CLI::App &app, tExperimentWords &w) {
    // Shared by the experiment and its merge form, whose results both go through Deliver.
    AddWordOptions<CLI::App, tExperimentWords>(
        app, w,
        {{"--json", &tExperimentWords::Json, "FILE|-",
          "Write the results (docs/experiment-report.md) to FILE, \"-\" for standard output, "
          "instead of the table"},
         {"--csv", &tExperimentWords::Csv, "DIR",
          "Also write replications.csv and summary.csv into DIR (which must exist)"},
         {"--plot", &tExperimentWords::Plot, "FILE.svg",
          "Draw the mean and interval per scenario of the chosen figures as SVG"}});
}

// The parser of `experiment` and its forms plan, run-task and merge.
struct tExperimentParser {
    CLI::App App{"Runs the model N times per scenario with independent seeds on worker threads "
                 "and prints the mean, standard deviation and Student-t confidence interval of "
                 "its figures (docs/experiment-report.md). The scenarios are the product of "
                 "the sweeps.",
                 "flowvantage-cli experiment"};
    // App owns the three forms; these pointers serve to add options and to recognise, by comparing
    // addresses, which form was chosen.
    CLI::App *Plan = nullptr;
    CLI::App *RunTask = nullptr;
    CLI::App *Merge = nullptr;

    // The options keep references to the fields of w, so w must outlive the parser.
    // ParseExperiment declares it first for that reason.
    explicit tExperimentParser(tExperimentWords &w) {
        UseHelpStyle(App);
        // A word the parser cannot place is kept in its list of remaining words instead of ending
        // the parse with CLI11's own error. ParseExperiment goes through that list and can then
        // name the form an option belongs to.
        App.allow_extras();
        // One form at most: a plan directory named "plan" after merge is the directory.
        App.require_subcommand(0, 1);
        App.footer("Exit status: 0 every run normal, 1 an unexpected error, 2 bad input (told "
                   "before any run), 3 a run ended with \"Program reset\", 4 a run was refused, "
                   "5 a run stopped at --max-ticks, 130 interrupted (what finished is written). "
                   "Each form has its own --help (flowvantage-cli experiment plan --help).");
        App.add_option("MODEL.FVG", w.Target, "The model file")->type_name("");
        AddDefinitionOptions(App, w);
        AddWordOptions<CLI::App, tExperimentWords>(
            App, w,
            {{"--jobs", &tExperimentWords::Jobs, "J",
              "Worker threads (default: every core; at most one per core); the "
              "results do not depend on J"}});
        AddOutputOptions(App, w);
        AddComparisonOptions(App, w);
        AddWordOptions<CLI::App, tExperimentWords>(
            App, w,
            {{"--series", &tExperimentWords::Series, "'BLOCK.FIGURE'",
              "Follow the figure per time block from time 0, averaged over the replications, "
              "with Welch's moving average: a table, --csv DIR/series.csv and --plot, to choose "
              "a warm-up"},
             {"--series-window", &tExperimentWords::SeriesWindow, "W",
              "With --series: the moving average's half window in time blocks"},
             {"--save", &tExperimentWords::Save, "EXP.json",
              "Write the definition to an experiment file and run nothing"}});

        Plan = App.add_subcommand("plan", "Cut the experiment into tasks for other machines: "
                                          "makes DIR with plan.txt, model.FVG (the model the "
                                          "tasks run) and tasks.txt, one command line per run "
                                          "(for GNU parallel or a batch system)");
        // Writes to the same Target as the model operand of App; the forms that work on an
        // existing plan put their directory there too.
        Plan->add_option("MODEL.FVG", w.Target, "The model file")->type_name("");
        AddWordOptions<CLI::App, tExperimentWords>(
            *Plan, w,
            {{"--dir", &tExperimentWords::Dir, "DIR",
              "The plan's directory (made when missing; its results go to "
              "DIR/results)"},
             {"--program", &tExperimentWords::Program, "PATH",
              "The program the task lines start (default: this one's absolute "
              "path)"},
             {"--chunk", &tExperimentWords::Chunk, "N",
              "Replications per task (default: the smallest that keeps the plan within 1,000 "
              "tasks)"}});
        Plan->add_flag("--slurm", w.Slurm,
                       "Also write DIR/submit.sh: a Slurm job array of the tasks and a merge job "
                       "that waits for it");
        AddDefinitionOptions(*Plan, w);

        RunTask = App.add_subcommand(
            "run-task", "Run one task of a plan (a line of DIR/tasks.txt) into DIR/results");
        RunTask->add_option("DIR", w.Target, "The plan's directory")->type_name("");
        // The name "K" is also the key by which ParseExperiment asks whether a task number was
        // given. Renaming it here alone would make the number go unnoticed.
        RunTask->add_option("K", w.Task, "The task's number, from 1 (a line of DIR/tasks.txt)")
            ->type_name("");
        AddWordOptions<CLI::App, tExperimentWords>(
            *RunTask, w,
            {{"--jobs", &tExperimentWords::Jobs, "J",
              "Worker threads for the task's replications (default 1: the task is one of many)"},
             {"--scenario", &tExperimentWords::Scenario, "S", "The scenario, from 0"},
             {"--replication", &tExperimentWords::Replication, "N", "The replication, from 1"},
             {"--plan-digest", &tExperimentWords::PlanDigest, "D",
              "The digest of the plan the task was written for (16 hexadecimal "
              "digits)"},
             {"--out", &tExperimentWords::Out, "FILE",
              "Write the result there instead of DIR/results/"}});

        Merge = App.add_subcommand("merge", "Summarise the results of a plan's tasks to the "
                                            "same output as the experiment on one machine");
        Merge->add_option("DIR", w.Target, "The plan's directory")->type_name("");
        AddOutputOptions(*Merge, w);
        AddComparisonOptions(*Merge, w);
        // The same leniency as for App, so that a surplus word after a form's name also reaches
        // ParseExperiment's own message.
        for (CLI::App *form : {Plan, RunTask, Merge})
            form->allow_extras();
    }

    // "experiment", "experiment plan", ...: the forms that take an option.
    std::string FormsOf(const std::string &name) const {
        // Asks each parser whether it knows the name. "--chunk" gives "experiment plan", "--jobs"
        // gives "experiment and experiment run-task", and an empty result means that no form has
        // such an option.
        std::string forms;
        const std::pair<const CLI::App *, const char *> all[] = {{&App, "experiment"},
                                                                 {Plan, "experiment plan"},
                                                                 {RunTask, "experiment run-task"},
                                                                 {Merge, "experiment merge"}};
        for (const auto &[app, label] : all)
            if (app->get_option_no_throw(name))
                forms += std::string(forms.empty() ? "" : " and ") + label;
        return forms;
    }
};

// Works in four steps: CLI11 takes the words apart, leftover words are refused, the texts are
// converted, and options that do not go together are refused. When help was asked for, help is
// filled and the returned options hold nothing but defaults, so the caller must test help before
// it uses them.
tExperimentOptions ParseExperiment(const std::vector<std::string> &args, std::string &help) {
    tExperimentOptions o;
    tExperimentWords w;
    tExperimentParser p(w);
    // CLI11 takes the arguments last first; args[0] is "experiment".
    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
    try {
        p.App.parse(reversed);
    } catch (const CLI::CallForHelp &) {
        // CLI11 passes the request on to a form that was already parsed, so "experiment plan
        // --help" shows the help of plan although App is asked.
        help = p.App.help();
        return o;
    } catch (const CLI::CallForAllHelp &) {
        help = p.App.help("", CLI::AppFormatMode::All);
        return o;
    } catch (const CLI::ParseError &e) {
        throw tUsageError(CommandLineProblem(e.what()));
    }
    // At most one entry, since the parser allows no more than one form.
    const auto chosen = p.App.get_subcommands();
    const CLI::App *form = chosen.empty() ? &p.App : chosen.front();
    // The parser holds the forms by pointer, so comparing addresses is enough; what matches none
    // of the three is App itself, a plain run.
    o.Command = form == p.Plan      ? tExperimentCommand::Plan
                : form == p.RunTask ? tExperimentCommand::RunTask
                : form == p.Merge   ? tExperimentCommand::Merge
                                    : tExperimentCommand::Run;
    const bool merge = o.Command == tExperimentCommand::Merge;
    const bool task = o.Command == tExperimentCommand::RunTask;
    // Words no form took: an option of another form, an unknown one, a second model.
    for (const CLI::App *from : {form, static_cast<const CLI::App *>(&p.App)})
        for (const std::string &extra : from->remaining()) {
            // A bare "--" ends the options and is no operand, so it does not count as a second
            // model.
            if (extra == "--")
                continue;
            // Cuts off a value attached with "=", so that "--chunk=5" is looked up as "--chunk".
            std::string name = extra.substr(0, extra.find('='));
            // A lone "-" is not taken for an option name; it falls through to the message about a
            // second operand.
            if (name.size() > 1 && name[0] == '-') {
                const std::string forms = p.FormsOf(name);
                throw tUsageError(forms.empty()
                                      ? std::string("unknown option \"").append(name).append("\"")
                                      : std::string(name)
                                            .append(" is an option of ")
                                            .append(forms)
                                            .append(" only"));
            }
            // w.Target holds the operand that was accepted and extra the surplus one, so the
            // message shows both.
            throw tUsageError("more than one " +
                              std::string(merge || task ? "directory" : "model") + " given: \"" +
                              w.Target + "\" and \"" + extra + "\"");
        }
    // Options of the experiment itself given before a form's name belong to no form.
    if (form != &p.App)
        for (const CLI::Option *option : p.App.get_options())
            if (option->count() > 0 && option->get_name() != "MODEL.FVG" &&
                option->get_name() != "--help")
                throw tUsageError(option->get_name() + " is not an option of " + form->get_name() +
                                  " (give it after \"" + form->get_name() + "\")");
    // Looks at the chosen form only. An option the form does not have yields a null pointer and
    // counts as not given, which lets the conversions below stand in one list for the four
    // commands: a plain run simply finds no "--chunk".
    auto given = [&](const char *name) {
        const CLI::Option *option = form->get_option_no_throw(name);
        return option && option->count() > 0;
    };
    // A field whose option is absent keeps the default of tExperimentDefinition, until
    // UseExperimentFile lays the file's value over it.
    tExperimentDefinition &d = o.Def;
    if (given("--replications"))
        d.Replications = ParseCount("--replications", w.Replications, 1);
    if (given("--max-replications"))
        d.MaxReplications = ParseCount("--max-replications", w.MaxReplications, 1);
    if (given("--seed"))
        d.Seed = ParseSeed(w.Seed);
    if (given("--warm-up")) {
        d.WarmUp = ParseReal("--warm-up", w.WarmUp);
        if (*d.WarmUp < 0.0)
            throw tUsageError("--warm-up: a time of 0 or more");
    }
    if (given("--max-ticks"))
        d.MaxTicks =
            ParseWhole("--max-ticks", w.MaxTicks, 1, std::numeric_limits<std::int64_t>::max());
    // Only the conversion takes place here; CheckExperimentOptions tests the range.
    if (given("--confidence"))
        d.Confidence = ParseReal("--confidence", w.Confidence);
    if (given("--precision")) {
        std::string v = w.Precision;
        // Removes one percent sign at the end, so "5%" and "5" mean the same. A second sign stays
        // in the text and makes ParseReal refuse it.
        if (!v.empty() && v.back() == '%')
            v.pop_back();
        d.PrecisionPercent = ParseReal("--precision", v);
        if (!(*d.PrecisionPercent > 0.0))
            throw tUsageError("--precision: a percent above 0, such as 5%");
    }
    // Copied without asking given: an empty list or a false flag already says that the option was
    // absent.
    d.Sets = w.Sets;
    d.Sweeps = w.Sweeps;
    d.Figures = w.Figures;
    d.NoVariance = w.NoVariance;
    d.Yes = w.Yes;
    if (given("--jobs"))
        o.Jobs = ParseCount("--jobs", w.Jobs, 1);
    // Each tuple holds the option's name, the text it was read into and the field it fills. The
    // last two are pointers, so the assignment below reaches o itself. An empty name, as a shell
    // makes from an unset variable in quotes, is refused here before it can be used as a path.
    for (const auto &[name, text, into] :
         {std::tuple{"--json", &w.Json, &o.Json}, std::tuple{"--csv", &w.Csv, &o.Csv},
          std::tuple{"--plot", &w.Plot, &o.Plot}})
        if (given(name)) {
            if (text->empty())
                throw tUsageError(std::string(name) + " needs a file or directory name");
            *into = *text;
        }
    if (given("--dir"))
        o.Dir = w.Dir;
    if (given("--program"))
        o.Program = w.Program;
    if (given("--scenario"))
        o.Scenario = ParseCount("--scenario", w.Scenario, 0);
    if (given("--replication"))
        o.Replication = ParseCount("--replication", w.Replication, 1);
    if (given("--out"))
        o.Out = w.Out;
    if (given("--plan-digest"))
        o.PlanDigestText = w.PlanDigest;
    // Asked by the name of the operand, not of an option. It stays unset when the task is given by
    // --scenario and --replication, and RunTask branches on that.
    if (given("K"))
        o.Task = ParseWhole("run-task: the task number", w.Task, 1,
                            std::numeric_limits<std::int64_t>::max());
    if (given("--chunk"))
        o.Chunk = ParseWhole("--chunk", w.Chunk, 1, std::numeric_limits<std::int32_t>::max());
    o.Slurm = w.Slurm;
    if (given("--compare-to"))
        o.CompareTo = ParseCount("--compare-to", w.CompareTo, 0);
    if (given("--goal")) {
        if (w.Goal != "min" && w.Goal != "max")
            throw tUsageError("--goal: \"" + w.Goal + "\" is neither min nor max");
        o.Goal = w.Goal == "min" ? tGoal::Min : tGoal::Max;
    }
    if (given("--series"))
        o.Series = w.Series;
    if (given("--series-window"))
        o.SeriesWindow = ParseCount("--series-window", w.SeriesWindow, 1);
    if (given("--file"))
        o.File = w.File;
    if (given("--save"))
        o.Save = w.Save;
    // The experiment file's fields the command line gives, so that the options win over it.
    for (const CLI::Option *option : form->get_options()) {
        const std::string &name = option->get_name();
        // Operands have no leading dashes in their name and are left out, as are options that did
        // not occur.
        if (option->count() == 0 || name.size() <= 2 || name.compare(0, 2, "--") != 0)
            continue;
        // Turns the option's name into the field's: "--warm-up" becomes warm_up, "--sweep" becomes
        // sweeps and "--precision" becomes precision_percent. Options that are no field of the
        // file, such as --json, end up in the set as well, where no take line asks for them.
        std::string key = name.substr(2);
        std::replace(key.begin(), key.end(), '-', '_');
        if (key == "set" || key == "sweep" || key == "figure")
            key += 's';
        else if (key == "precision")
            key = "precision_percent";
        o.CommandLine.insert(key);
    }
    o.Target = w.Target;
    // A run or a plan may leave the model out when an experiment file is given, because
    // UseExperimentFile then fills Target from it. The two forms that work on a directory have no
    // such source.
    if (o.Target.empty() && !(o.File && !merge && !task))
        throw tUsageError(merge  ? "merge: no plan directory given"
                          : task ? "run-task: no plan directory given"
                                 : "no model file given");
    // A series shows one figure over time rather than a summary per scenario, so the outputs and
    // rules built on summaries have nothing to work on.
    if (o.Series && (o.Json || o.Save || o.Compares() || o.Def.PrecisionPercent))
        throw tUsageError("--series follows one figure through the runs' time and writes text, "
                          "--csv DIR (series.csv) and --plot; it takes no --json, --save, "
                          "--compare-to, --goal or --precision");
    if (o.SeriesWindow && !o.Series)
        throw tUsageError("--series-window goes with --series");
    if (o.Save && (o.Json || o.Csv || o.Plot))
        throw tUsageError("--save writes the definition and runs nothing; --json, --csv and "
                          "--plot go with a run");
    if (o.Command == tExperimentCommand::Plan && !o.Dir)
        throw tUsageError("experiment plan: no --dir DIR for the plan and its tasks");
    // A task is named either by its number or by all three of the other options; giving just one
    // or two of them is not enough.
    if (task && !o.Task && (!o.Scenario || !o.Replication || !o.PlanDigestText))
        throw tUsageError("experiment run-task needs the task's number (run-task DIR 17), or "
                          "--scenario, --replication and --plan-digest");
    // A number may stand for several replications, each with a result file of its own, so one
    // --out file cannot hold them. --plan-digest is left out of this test on purpose: the lines of
    // tasks.txt give the number and the digest together.
    if (task && o.Task && (o.Scenario || o.Replication || o.Out))
        throw tUsageError("run-task: a task number goes without --scenario, --replication "
                          "and --out");
    // The model's name is kept twice: Target is what gets opened, Def.Model is what messages and
    // reports show. Both stay empty here if the experiment file has to supply it.
    o.Def.Model = o.Target;
    return o;
}

// The files --csv DIR writes.
std::vector<const char *> CsvFiles(const tExperimentOptions &o) {
    // Tested first because a series run writes this one file and none of the summaries. The names
    // returned here must agree with those the writers use, since CheckExperimentOptions and
    // CheckOutputs test exactly these paths.
    if (o.Series)
        return {"series.csv"};
    if (o.Compares())
        return {"replications.csv", "summary.csv", "comparison.csv"};
    return {"replications.csv", "summary.csv"};
}

// What the options say together, checked once they are all read: the outputs are files of their
// own, the confidence level is one an interval is computed for, and what goes on a task line
// fits on one line.
void CheckExperimentOptions(const tExperimentOptions &o) {
    // The csv files enter the list one by one with their directory, so that "--json
    // DIR/summary.csv" meets the file that "--csv DIR" would write under that name.
    std::vector<tNamedOutput> outputs;
    if (o.Json)
        outputs.push_back({"--json", *o.Json});
    if (o.Plot)
        outputs.push_back({"--plot", *o.Plot});
    if (o.Csv)
        for (const char *name : CsvFiles(o))
            outputs.push_back({"--csv", WithSeparator(*o.Csv) + name});
    if (o.Save)
        outputs.push_back({"--save", *o.Save});
    if (o.Out)
        outputs.push_back({"--out", *o.Out});
    CheckDistinctOutputs(outputs);
    // Written as a negated range, so that a value for which every comparison is false would be
    // refused too.
    if (!(o.Def.Confidence > 0.0 && o.Def.Confidence <= MaxConfidence))
        throw tUsageError(ConfidenceRangeText);
    if (o.PlanDigestText && !IsDigest(*o.PlanDigestText))
        throw tUsageError("--plan-digest: " + QuoteJson(AsUtf8(*o.PlanDigestText)) +
                          " is not a plan's digest (16 hexadecimal digits, as tasks.txt has them)");
    // tasks.txt holds one command per line, so a line break inside a name would cut one command
    // into two.
    for (const auto &[option, text] :
         {std::pair{"--dir", o.Dir}, std::pair{"--program", o.Program}})
        if (text && text->find_first_of("\n\r") != std::string::npos)
            throw tUsageError(std::string(option) +
                              ": a name with a line break cannot go on a task line");
}

// The worker threads: as asked, at most one per core.
int JobsFor(const tExperimentOptions &o) {
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1. On
    // eight cores, --jobs 16 gives eight threads, --jobs 3 gives three and no option gives eight.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return o.Jobs > 0 ? std::min(o.Jobs, cores) : cores;
}

// The model as the runs see it: opened as File Open does, then its bytes in the current format
// (so every replication loads the same bytes, whatever version the file was).
std::vector<std::uint8_t> ReadModel(const std::string &file, std::ostream &err) {
    // The sink and the environment are declared before the session built over them, so they are
    // destroyed after it. The session ends with this call; the bytes are what the runs work from.
    tCliSink sink(false);
    tRunEnvironment env;
    tSession session(sink, env);
    OpenModel(session, file, err);
    try {
        return ModelImage(session.Doc());
    } catch (const tWriteError &e) {
        // A model that opens but cannot be turned into bytes is reported as a file error with its
        // name, which ExperimentMain prints as it stands.
        throw tFileError(AsUtf8(file) + ": " + e.what());
    }
}

// The outputs, checked before any run starts: each one as the safe-write routine would write it,
// by making a temporary file beside it and removing it again.
bool CheckOutputs(const tExperimentOptions &o, const std::string &model, std::ostream &err) {
    // Two tests in a row: CheckOutputFile gets err and speaks for itself, while CanReplaceFile
    // hands back a reason, which is printed here with the file and the purpose.
    auto writable = [&](const std::string &file, const char *what) {
        std::string reason;
        if (!CheckOutputFile(model, file, what, err))
            return false;
        if (CanReplaceFile(file, reason))
            return true;
        err << AsUtf8(file) << ": " << what << " (" << reason << ")\n";
        return false;
    };
    // "-" is standard output, for which there is no file to try.
    if (o.Json && *o.Json != "-" && !writable(*o.Json, "cannot write the experiment's results"))
        return false;
    if (o.Plot && *o.Plot != "-" && !writable(*o.Plot, "cannot write the plot"))
        return false;
    if (o.Save && !writable(*o.Save, "cannot write the experiment file"))
        return false;
    // The directory is tested before the files in it, so a missing directory is reported as that
    // and not as a file that cannot be written.
    if (o.Csv && !CheckDirectory(*o.Csv, "csv directory", err))
        return false;
    if (o.Csv)
        for (const char *name : CsvFiles(o))
            if (!writable(WithSeparator(*o.Csv) + name, "Cannot write output file"))
                return false;
    return true;
}

// A whole text file of at most `most` bytes; raises tFileError naming the file and the reason (a
// directory, a pipe, a file too large).
std::string ReadText(const std::string &file, std::uint64_t most = 1u << 26) {
    tInputFile in(file);
    if (!in.IsOpen())
        throw tFileError(AsUtf8(file) + ": Cannot open input file (" + in.Reason() + ")");
    // The shift by 20 turns bytes into the megabytes of the message: the default limit of
    // 67,108,864 bytes reads as 64 MB, and the 2^31 bytes allowed for a plan's model as 2048 MB.
    if (in.Size() > most)
        throw tFileError(AsUtf8(file) + ": Cannot open input file (larger than " +
                         std::to_string(most >> 20) + " MB, more than such a file holds)");
    std::vector<std::uint8_t> bytes;
    // What the file held when opened, and a byte more to see whether it grew past the limit.
    if (!in.Read(static_cast<std::size_t>(in.Size()) + 1, bytes) || bytes.size() > most)
        throw tFileError(AsUtf8(file) + ": Cannot read input file (" + in.Reason() + ")");
    return std::string(bytes.begin(), bytes.end());
}

// The experiment file under the command line: each field the options did not give, and the
// model unless one is named.
void UseExperimentFile(tExperimentOptions &o) {
    // Called for each of the four commands, and does nothing without --file, which only the run
    // and the plan accept.
    if (!o.File)
        return;
    tExperimentFile f;
    try {
        // Content that does not parse counts as wrong input and becomes a usage error with the
        // file's name in front. A file that cannot be read raises tFileError in ReadText, which
        // passes through unchanged.
        f = ParseExperimentFile(ReadText(*o.File));
    } catch (const tExperimentError &e) {
        throw tUsageError(AsUtf8(*o.File) + ": " + AsUtf8(e.what()));
    }
    tExperimentDefinition &d = o.Def;
    const tExperimentDefinition &g = f.Definition;
    // A list is taken over or left as a whole, never joined: one --set on the command line drops
    // all the sets of the file. The key has to be spelled as ParseExperiment stores it in
    // CommandLine, or the file would win over the option.
    auto take = [&](const char *key, auto &to, const auto &from) {
        if (!o.CommandLine.count(key))
            to = from;
    };
    take("replications", d.Replications, g.Replications);
    take("seed", d.Seed, g.Seed);
    take("warm_up", d.WarmUp, g.WarmUp);
    take("max_ticks", d.MaxTicks, g.MaxTicks);
    take("confidence", d.Confidence, g.Confidence);
    take("precision_percent", d.PrecisionPercent, g.PrecisionPercent);
    take("max_replications", d.MaxReplications, g.MaxReplications);
    take("no_variance", d.NoVariance, g.NoVariance);
    take("yes", d.Yes, g.Yes);
    take("sets", d.Sets, g.Sets);
    take("sweeps", d.Sweeps, g.Sweeps);
    take("figures", d.Figures, g.Figures);
    take("compare_to", o.CompareTo, f.CompareTo);
    take("goal", o.Goal, f.Goal);
    // A model named on the command line wins over the file's. The file's own entry is resolved
    // with the experiment file's name at hand, the counterpart of ModelPathInFile in
    // SaveExperiment, and goes into Target and Def.Model alike so that the two stay equal.
    if (o.Target.empty()) {
        if (g.Model.empty())
            throw tUsageError(AsUtf8(*o.File) + ": no model given (field \"model\")");
        o.Target = ModelPathFromFile(g.Model, *o.File);
        d.Model = o.Target;
    }
}

// --save: the definition, checked against the model, kept as an experiment file.
int SaveExperiment(const tExperimentOptions &o, const tExperiment &experiment, std::ostream &out) {
    // Saves the definition as the options gave it. The experiment was built from that same
    // definition before this call, so one that does not suit the model has already raised an
    // error; here it only supplies the counts for the message.
    tExperimentFile f;
    f.Definition = o.Def;
    f.Definition.Model = ModelPathInFile(o.Target, *o.Save);
    f.CompareTo = o.CompareTo;
    f.Goal = o.Goal;
    try {
        WriteTextFile(*o.Save, ExperimentFileText(f));
    } catch (const tExperimentError &e) {
        throw tFileError(AsUtf8(e.what()));
    }
    out << AsUtf8(*o.Save) << ": saved (" << experiment.Scenarios().size() << " scenarios x "
        << experiment.Definition().Limit() << " replications)\n";
    return ExitNormal;
}

// Writes null for a missing value instead of leaving the key out, so a reader of the report finds
// the same keys whatever options were given.
void OptionalReal(tJsonWriter &w, std::string_view key, const std::optional<double> &v) {
    w.Key(key);
    v ? w.Real(*v) : w.Null();
}

// The number of decimals fills the asterisk of the format: Fixed(0.6667, 2) gives "0.67".
std::string Fixed(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// The readable table: per scenario the chosen figures, else every block's completions and mean
// time in node and every resource's percent busy.
void WriteExperimentText(std::ostream &out, const tExperimentResult &r,
                         const std::vector<int> &chosen) {
    const tFigureLayout &l = r.Layout;
    // The indices must come in ascending order, because the loop below looks each figure up with a
    // binary search.
    const std::vector<int> figures = TableFigures(l, chosen);
    // Rounded, not cut off: 0.29 * 100 comes out a little below 29 in binary arithmetic and would
    // be shown as 28.
    const int percent = static_cast<int>(std::lround(r.Definition.Confidence * 100.0));
    for (const tScenarioResult &s : r.Scenarios) {
        std::string settings;
        for (const tSetting &t : s.Scenario.Settings) {
            if (!settings.empty())
                settings += ' ';
            settings += t.Text();
        }
        out << "Scenario " << s.Scenario.Index << (settings.empty() ? "" : ": " + settings) << " ("
            << s.Seeds.size() << " replications, stopped by " << StopReasonName(s.Stop)
            << (s.Failed.empty() ? "" : ", ")
            << (s.Failed.empty() ? "" : std::to_string(s.Failed.size()) + " failed") << ")\n";
        char line[256];
        // n: the replications with a sample of the figure (fewer than the scenario's where a
        // histogram counted nothing in some).
        std::snprintf(line, sizeof line, "  %-10s %-20s %-22s %6s %14s %12s  %d %% interval\n",
                      "Kind", "Name", "Figure", "n", "Mean", "+/-", percent);
        out << line;
        // A figure's index in the summaries is its owner's first index plus its place among the
        // owner's names, so the third figure of an owner that starts at 12 is number 14. Owners
        // without a chosen figure print no row.
        for (const tFigureOwner &o : l.Owners) {
            const auto &names = l.FiguresOf(o);
            for (int f = 0; f < o.FigureCount; ++f) {
                const int index = o.FirstFigure + f;
                const std::string &name = names[static_cast<std::size_t>(f)];
                if (!std::binary_search(figures.begin(), figures.end(), index))
                    continue;
                const tFigureSummary &m = s.Figures[static_cast<std::size_t>(index)];
                // The dash stays where the figure has no interval; the mean and half-width columns
                // below use it the same way.
                std::string interval = "-";
                if (m.HasInterval()) {
                    interval = "[";
                    interval.append(Fixed(m.Low, 3)).append(", ").append(Fixed(m.High, 3));
                    interval += ']';
                }
                // The widths repeat those of the heading above and have to be changed together
                // with them.
                std::snprintf(line, sizeof line, "  %-10s %-20s %-22s %6lld %14s %12s  %s\n",
                              o.Kind.c_str(), ModelTextToUtf8(o.Name).c_str(), name.c_str(),
                              static_cast<long long>(m.N), m.N > 0 ? Fixed(m.Mean, 3).c_str() : "-",
                              m.HasInterval() ? Fixed(m.HalfWidth, 3).c_str() : "-",
                              interval.c_str());
                out << line;
            }
        }
        // Failed runs follow the table with their number and seed, which is what is needed to
        // repeat one of them.
        for (const tFailedRun &f : s.Failed)
            out << "  replication " << f.Number << " (seed " << f.Seed << ") "
                << RunEndName(f.Outcome())
                << (f.Message().empty() ? "" : ": " + ModelTextToUtf8(f.Message())) << "\n";
    }
}

// A shell word: single-quoted unless it is plainly safe.
std::string ShellWord(std::string_view s) {
    // An empty word is not plain: it has to become a pair of quotes, or the shell would drop the
    // argument and shift those after it.
    bool plain = !s.empty();
    // The cast matters because isalnum is undefined for a negative char, which a byte above 127
    // can be. Anything outside the list gets the word quoted, so an unusual character costs only a
    // pair of quotes.
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
              c == '/' || c == '=' || c == ',' || c == ':' || c == '+' || c == '%'))
            plain = false;
    if (plain)
        return std::string(s);
    std::string out = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
        // added and the quoting opened again: a'b becomes 'a'\''b'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ProgramPath() {
    std::error_code ec;
    // The link leads to the running executable, which gives the task lines an absolute path. Where
    // it cannot be read, the bare program name is left for the shell to find on its search path.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("flowvantage-cli") : self.string();
}

// One output: nothing when the option was not given, the given stream for "-", a file otherwise. A
// failure leaves as tFileError in either case, because that is the type Deliver catches to go on
// with the remaining outputs.
void Emit(const std::string &text, const std::optional<std::string> &file, std::ostream &out) {
    if (!file)
        return;
    if (*file == "-") {
        out << text;
        // Buffered output may fail only when it is flushed, so the stream is tested after that; a
        // full disk or a closed pipe then shows up as an error here.
        out.flush();
        if (!out)
            throw tFileError("standard output: cannot write the result");
        return;
    }
    try {
        WriteTextFile(*file, text);
    } catch (const tExperimentError &e) {
        throw tFileError(AsUtf8(e.what()));
    }
}

// The product of the sweeps' value counts: two values and three values make 6, and no sweep at all
// makes 1. MergeExperiment uses it to check the reference without building an experiment.
std::size_t ScenarioCount(const tExperimentDefinition &d) {
    std::size_t n = 1;
    for (const std::string &t : d.Sweeps)
        n *= ParseSweep(t).Values.size();
    return n;
}

// Before any run: the reference is one of the scenarios, and the compared figures of every run,
// which the comparison keeps, fit in memory.
void CheckReference(const tExperimentOptions &o, std::size_t scenarios, int limit) {
    // The largest valid number is one below the count: with four scenarios 3 is accepted and 4 is
    // refused.
    if (o.CompareTo && static_cast<std::size_t>(*o.CompareTo) >= scenarios)
        throw tUsageError("--compare-to: " + std::to_string(*o.CompareTo) +
                          " is not a scenario (there are " + std::to_string(scenarios) +
                          ", from 0)");
    constexpr std::size_t mostRuns = 2000000;
    // A negative limit is raised to 0 first, since it would turn into a huge number as a size_t.
    // Exactly 2,000,000 runs still pass: 40 scenarios of 50,000 replications are accepted, 40 of
    // 50,001 are not.
    if (o.Compares() && scenarios * static_cast<std::size_t>(std::max(0, limit)) > mostRuns)
        throw tUsageError("--compare-to and --goal pair the runs' figures and keep them: at most " +
                          std::to_string(mostRuns) + " runs (scenarios x replications), not " +
                          std::to_string(scenarios * static_cast<std::size_t>(limit)));
}

void ReportFailures(const tExperimentResult &r, std::ostream &err) {
    // Ten lines at most: the JSON and csv list every one.
    constexpr int shownAtMost = 10;
    // The loops go on counting after the tenth line so that the rest can be told as a number: 13
    // failures give ten lines and "3 more".
    int count = 0;
    for (const tScenarioResult &s : r.Scenarios)
        for (const tFailedRun &f : s.Failed)
            if (++count <= shownAtMost)
                err << AsUtf8(r.Definition.Model) << ": scenario " << s.Scenario.Index
                    << " replication " << f.Number << " (seed " << f.Seed << ") ended "
                    << RunEndName(f.Outcome())
                    << (f.Message().empty() ? "" : ": " + ModelTextToUtf8(f.Message())) << "\n";
    if (count > shownAtMost)
        err << AsUtf8(r.Definition.Model) << ": " << count - shownAtMost
            << " more runs did not end normally (the results list them)\n";
}

// Keeps the results of an experiment whose outputs could not all be written, in a file of a name
// of its own in the temporary directory (a name nobody can have planted there); the name, or why
// there is none.
std::string KeepForRecovery(const std::string &json) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    std::random_device random;
    // Only a name that is already taken leads to another attempt. The first name found free
    // decides the outcome, whether the write succeeds or not.
    for (int attempt = 0; attempt < 20; ++attempt) {
        char name[64];
        // Two random values of eight hexadecimal digits each; the order in which the two calls are
        // evaluated makes no difference.
        std::snprintf(name, sizeof name, "flowvantage-experiment-%08x%08x.json", random(),
                      random());
        const std::string file = ((ec ? std::filesystem::path("/tmp") : dir) / name).string();
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link counts as taken even if it leads
        // nowhere.
        if (::lstat(file.c_str(), &st) == 0)
            continue;
        std::string reason;
        const std::vector<std::uint8_t> bytes(json.begin(), json.end());
        // Something may still appear under the name after the test above, so links are refused in
        // the write as well.
        if (WriteFileReplacing(file, bytes, reason, tLinks::Refuse) == tWriteResult::Written)
            return "the results are kept in " + AsUtf8(file);
        return "the results could not be kept either (" + AsUtf8(file) + ": " + reason + ")";
    }
    return "the results could not be kept either (no free name in the temporary directory)";
}

// Makes the result (produce runs or merges it) and writes every output: the csv files as the
// replications come, then the JSON and the plot, else the table. An output that cannot be written
// after the runs loses nothing: the table still goes to standard output, and the results to a
// recovery file named in the message. The exit status.
int Deliver(const std::function<tExperimentResult(const tReplicationSink &)> &produce,
            const tFigureLayout &layout, const std::vector<tScenario> &scenarios,
            const std::vector<int> &chosen, const tExperimentOptions &o, std::ostream &out,
            std::ostream &err) {
    tExperimentResult result;
    // Collects the messages of outputs that could not be written. A single entry is enough to
    // change the exit status and to set off the recovery file.
    std::vector<std::string> failures;
    // The comparison pairs the replications the summaries take as they come.
    std::optional<tPairedValues> pairs;
    if (o.Compares())
        pairs.emplace(TableFigures(layout, chosen));
    // Slips the comparison in between the runs and their consumer: each replication goes to pairs
    // first and then on to the sink, if there is one. Without a comparison the sink is passed
    // through untouched.
    const auto producePaired = [&](const tReplicationSink &used) {
        if (!pairs)
            return produce(used);
        return produce([&](const tReplication &r) {
            pairs->Add(r);
            if (used)
                used(r);
        });
    };
    if (o.Csv) {
        // The experiment runs inside this call, as the csv writer calls producePaired with a sink
        // of its own. A file that cannot be written comes back in the outcome instead of as an
        // exception, so the result of the runs is still there for the other outputs.
        tExperimentCsvOutcome csv = WriteExperimentCsv(*o.Csv, layout, scenarios, producePaired);
        result = std::move(csv.Result);
        if (csv.Failure.Result != tWriteResult::Written)
            failures.push_back(AsUtf8(csv.Failure.File) + ": Cannot write output file (" +
                               csv.Failure.Reason + ")");
    } else {
        result = producePaired({});
    }
    std::optional<tComparison> comparison;
    // Possible only now, with all replications in. A goal without --compare-to takes scenario 0 as
    // the reference.
    if (pairs)
        comparison = CompareScenarios(result, *pairs, o.CompareTo.value_or(0), o.Goal);
    // Null means no comparison; the writers below branch on it.
    const tComparison *c = comparison ? &*comparison : nullptr;
    // Each output is tried on its own, so one that fails does not stop those after it. Only
    // tFileError is caught, which is why Emit converts its errors; anything else ends the command.
    auto attempt = [&](const std::function<void()> &write) {
        try {
            write();
        } catch (const tFileError &e) {
            failures.push_back(e.what());
        }
    };
    // Written apart from the other csv files because it needs the finished comparison and not the
    // replications as they come.
    if (c && o.Csv)
        attempt([&] {
            Emit(ComparisonCsv(result, *c), WithSeparator(*o.Csv) + "comparison.csv", out);
        });
    if (o.Json)
        attempt([&] { Emit(ExperimentJson(result, c), o.Json, out); });
    if (o.Plot)
        attempt([&] {
            // With a comparison the two drawings are stacked into a single SVG, since there is one
            // --plot file.
            const std::string means = ExperimentSvg(result, chosen);
            Emit(c ? StackSvg(means, ComparisonSvg(result, *c)) : means, o.Plot, out);
        });
    // Counts for the fallback in the next test: with --json given and an output failed, the table
    // is added only if neither the JSON nor the plot has gone to standard output.
    const bool tableOnConsole = o.Json == "-" || o.Plot == "-";
    if (!o.Json || (!failures.empty() && !tableOnConsole)) {
        WriteExperimentText(out, result, chosen);
        if (c)
            out << ComparisonText(result, *c);
    }
    ReportFailures(result, err);
    if (!failures.empty()) {
        for (const std::string &f : failures)
            err << f << "\n";
        // The JSON is made afresh for the recovery file, so it holds the full results whichever
        // output failed. This exit status also takes precedence over those of interrupted and
        // failed runs.
        err << "flowvantage-cli experiment: " << KeepForRecovery(ExperimentJson(result, c)) << "\n";
        return ExitUsage;
    }
    // An interrupted experiment has still written its outputs above; the status tells that they do
    // not hold all the runs.
    if (result.Cancelled)
        return ExitInterrupted;
    return result.ExitStatus();
}

// Rewrites one line on a terminal while the runs go on and wipes it when it is destroyed. Its life
// must therefore end before other text goes to the same stream.
class tProgressLine {
public:
    explicit tProgressLine(std::ostream &err) : Err(err) {
        // Only on a terminal: a log file or a pipe gets no carriage-return lines.
        const auto *stream = dynamic_cast<const tDescriptorStream *>(&err);
        // A descriptor stream is asked for its own descriptor, and std::cerr is checked against
        // the standard one. Any other stream, such as a string stream, shows no progress.
        Shown = stream ? ::isatty(stream->FileDescriptor()) == 1
                       : &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    }
    void operator()(const tExperimentProgress &p) {
        if (!Shown)
            return;
        // Assumes that the remaining runs take as long as those done: 20 of 100 runs in 4 seconds
        // make 5 runs/s and 80 / 5 = 16 seconds left. The two tests avoid a division by zero
        // before the first run is timed.
        const double rate = p.Seconds > 0.0 ? p.Done / p.Seconds : 0.0;
        const double left = rate > 0.0 ? (p.Planned - p.Done) / rate : 0.0;
        char line[160];
        // The carriage return starts the line over, and the blanks at the end cover what a longer
        // line before it left behind.
        std::snprintf(line, sizeof line, "\r%d/%d runs, %.1f runs/s, %.0f s left   ", p.Done,
                      p.Planned, rate, left);
        Err << line << std::flush;
        Dirty = true;
    }
    ~tProgressLine() {
        // Blanks out 60 columns and returns to the start, so that the next message begins on an
        // empty line. Without a line drawn nothing is written, which keeps a log free of stray
        // characters.
        if (Dirty)
            Err << "\r" << std::string(60, ' ') << "\r" << std::flush;
    }

private:
    std::ostream &Err;
    bool Shown = false;
    bool Dirty = false;
};

// SIGINT and SIGTERM during an experiment: the first asks the runs to stop (the summary of what
// finished is written, marked cancelled); a second ends the program at once. The handler only
// sets a lock-free flag, or calls _exit.
std::atomic<bool> Interrupted{false};
// A signal handler may use an atomic only if it is lock-free; with a lock inside, the handler
// could wait for the very thread it has interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    // exchange sets the flag and returns the value before it in one step: the first signal finds
    // false and only leaves the flag set, the second finds true and ends the program. _exit may be
    // called in a handler, unlike exit, which would run destructors and exit functions.
    if (Interrupted.exchange(true))
        ::_exit(ExitInterrupted);
}

// Installs the handlers for as long as the object lives and puts the earlier ones back afterwards,
// unless an interrupt has come in.
class tInterruptHandlers {
public:
    tInterruptHandlers() {
        // Cleared before the handlers are installed, so that a flag left over from an earlier
        // experiment in the same process does not stop this one at its start.
        Interrupted = false;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        // No further signals are held back while the handler runs. The flags stay zero, so a
        // blocking system call that a signal interrupts may return with EINTR instead of being
        // restarted.
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &OldInt);
        ::sigaction(SIGTERM, &action, &OldTerm);
    }
    // Once interrupted, the handlers stay until the program ends: a second interrupt that comes
    // after the outputs are written still ends it with 130, not with the signal.
    ~tInterruptHandlers() {
        if (Interrupted)
            return;
        ::sigaction(SIGINT, &OldInt, nullptr);
        ::sigaction(SIGTERM, &OldTerm, nullptr);
    }
    // A copy would put the old handlers back a second time, at a moment when they may no longer be
    // the right ones.
    tInterruptHandlers(const tInterruptHandlers &) = delete;
    tInterruptHandlers &operator=(const tInterruptHandlers &) = delete;

private:
    // The actions in force before the constructor, kept for the destructor.
    struct sigaction OldInt {
    }, OldTerm{};
};

// --series: the warm-up aid. The figure is found as --figure finds one.
int SeriesOfExperiment(const tExperimentOptions &o, const tExperiment &experiment,
                       const std::vector<std::uint8_t> &model, std::ostream &out,
                       std::ostream &err) {
    // Works on a copy of the definition with the series' figure as its only chosen one, and builds
    // a second experiment from it. Resolving the name is left to that constructor, so the figure
    // is the first and only entry of ChosenFigures.
    tExperimentDefinition d = experiment.Definition();
    d.Figures = {*o.Series};
    const tExperiment one(d, model);
    const tSeries series = RunSeries(one, one.ChosenFigures().at(0), o.SeriesWindow, JobsFor(o));
    try {
        // The files are written before the text is printed, so an error in one of them is reported
        // without a table in front of it.
        if (o.Csv)
            WriteTextFile(WithSeparator(*o.Csv) + "series.csv", SeriesCsv(series));
        if (o.Plot)
            Emit(SeriesSvg(one.Layout(), series), o.Plot, out);
    } catch (const tExperimentError &e) {
        throw tFileError(AsUtf8(e.what()));
    }
    out << SeriesText(one.Layout(), series);
    // The failed runs are told, and give the exit status, as an experiment's do.
    tExperimentResult failures;
    // A result with just the definition, the scenarios and their failed runs, filled so that
    // ReportFailures and ExitStatus can serve the series too. Its summaries stay empty and must
    // not be read.
    failures.Definition = d;
    for (const tScenarioSeries &s : series.Scenarios) {
        tScenarioResult r;
        r.Scenario = s.Scenario;
        r.Failed = s.Failed;
        failures.Scenarios.push_back(std::move(r));
    }
    ReportFailures(failures, err);
    return failures.ExitStatus();
}

int RunExperiment(const tExperimentOptions &o, std::ostream &out, std::ostream &err) {
    // The outputs come first because a run may take hours, and a mistyped directory should be told
    // before that time is spent.
    if (!CheckOutputs(o, o.Target, err))
        return ExitUsage;
    const std::vector<std::uint8_t> model = ReadModel(o.Target, err);
    const tExperiment experiment(o.Def, model);
    // Needs the built experiment, which knows the number of scenarios. It still comes before the
    // first run and before --save, so a reference that does not exist is not written to a file.
    CheckReference(o, experiment.Scenarios().size(), experiment.Definition().Limit());
    if (o.Save)
        return SaveExperiment(o, experiment, out);
    if (o.Series)
        return SeriesOfExperiment(o, experiment, model, out, err);
    const int jobs = JobsFor(o);
    // Must have a name: an unnamed object would be destroyed at the end of this statement and take
    // the handlers with it. It lives until Deliver has written the outputs; --save and --series
    // have returned above and keep the usual effect of an interrupt.
    const tInterruptHandlers handlers;
    auto produce = [&](const tReplicationSink &used) {
        // Local to the callback, so the progress line is wiped once the runs are over and before
        // Deliver prints the table or the failures.
        tProgressLine progress(err);
        return experiment.Run(
            jobs, [&](const tExperimentProgress &p) { progress(p); }, &Interrupted, used);
    };
    return Deliver(produce, experiment.Layout(), experiment.Scenarios(), experiment.ChosenFigures(),
                   o, out, err);
}

// The files of a plan directory.
struct tPlanFiles {
    // The names below are made by plain joining, so the separator has to be there; WithSeparator
    // supplies it wherever this struct is filled.
    std::string Dir; // with its separator
    std::string Plan() const { return Dir + "plan.txt"; }
    std::string Model() const { return Dir + "model.FVG"; }
    std::string Tasks() const { return Dir + "tasks.txt"; }
    std::string Logs() const { return Dir + "logs"; }
    std::string Submit() const { return Dir + "submit.sh"; }
    std::string SlurmArray() const { return Dir + "slurm-tasks.sh"; }
    std::string SlurmMerge() const { return Dir + "slurm-merge.sh"; }
    std::string Results() const { return Dir + "results"; }
    std::string Result(int scenario, int replication) const {
        char name[64];
        // Scenario 2, replication 15 gives "/s0002-r000015.result". The leading zeros make the
        // order of the names the order of the numbers as long as these fit the widths, and
        // MergeExperiment sorts by name.
        std::snprintf(name, sizeof name, "/s%04d-r%06d.result", scenario, replication);
        return Results() + name;
    }
};

// The plan of a directory, checked against its model copy and this program: a model that
// changed since the plan was made, or another version of the program, is refused by name.
tPlan ReadCheckedPlan(const tPlanFiles &files, std::string &modelBytes) {
    // The lambda is called at once, which lets the plan be const and still puts the file's name in
    // front of a parse error.
    const tPlan plan = [&] {
        try {
            return ParsePlan(ReadText(files.Plan()));
        } catch (const tExperimentError &e) {
            throw tExperimentError(files.Plan() + ": " + e.what());
        }
    }();
    // Compared as text for equality, so a newer version is refused just like an older one: the
    // tasks of one plan are to be run by the same program throughout.
    if (plan.Program != VersionText())
        throw tExperimentError(files.Plan() + ": the plan was made by flowvantage-cli " +
                               plan.Program + "; this is " + VersionText() +
                               " (make the plan again with this program)");
    // The bytes go back to the caller, which runs these and does not read the file again. What the
    // digest below was checked for is thus what is simulated. The limit of 2^31 bytes replaces
    // ReadText's default, which is meant for text files.
    modelBytes = ReadText(files.Model(), std::uint64_t{1} << 31);
    if (Digest(modelBytes) != plan.ModelDigest)
        throw tExperimentError(files.Model() + ": the model has changed since the plan was made " +
                               "(its digest is " + Digest(modelBytes) + ", the plan's " +
                               plan.ModelDigest + ")");
    return plan;
}

std::vector<std::uint8_t> BytesOf(const std::string &s) {
    return {s.begin(), s.end()};
}

// The Slurm scripts of a plan: the tasks as one job array (task k is array index k, its log
// DIR/logs/task-k.out), the merge as a job that waits for every task to succeed, and submit.sh,
// which submits both. The directives go on sbatch's command line, where the names are quoted.
struct tSlurmScripts {
    std::string Submit, Array, Merge;
};
// Expects program already quoted for the shell and quotes the directory names itself. Quoting the
// program here again would put literal quotes into the command.
tSlurmScripts SlurmScripts(const tPlanFiles &files, const std::string &program,
                           const std::string &digest, std::int64_t tasks) {
    // Cuts off the one separator that Dir ends with.
    const std::string dir = ShellWord(files.Dir.substr(0, files.Dir.size() - 1));
    tSlurmScripts s;
    // exec replaces the shell by the program, so Slurm sees the program's own exit status and its
    // signals reach it directly. The task number and the core count are left as shell variables,
    // which get their values on the node; without a core count the task runs on one thread.
    s.Array = "#!/bin/sh\n"
              "# One task of the plan: its replications on the cores Slurm gives it.\n"
              "exec " +
              program + " experiment run-task " + dir + " \"$SLURM_ARRAY_TASK_ID\" --plan-digest " +
              digest + " --jobs \"${SLURM_CPUS_PER_TASK:-1}\"\n";
    s.Merge = "#!/bin/sh\n"
              "exec " +
              program + " experiment merge " + dir + " --json " +
              ShellWord(files.Dir + "summary.json") + " --csv " + dir + "\n";
    // With "set -e" a refused task array ends the script before a merge is submitted that would
    // wait for nothing. sbatch may answer with the job number followed by a semicolon and a
    // cluster name, so "123;alpha" is cut to "123" before it goes into the dependency.
    s.Submit = "#!/bin/sh\n"
               "# The plan's " +
               std::to_string(tasks) +
               " tasks as a Slurm job array, and the merge once all of them have succeeded.\n"
               "# The plan directory must be on a file system every node sees at this same path.\n"
               "# sbatch options given are passed on: sh submit.sh --partition=short\n"
               "set -eu\n"
               "tasks=$(sbatch --parsable --job-name=flowvantage-tasks --array=1-" +
               std::to_string(tasks) + " --output=" + ShellWord(files.Logs() + "/task-%a.out") +
               " \"$@\" " + ShellWord(files.SlurmArray()) +
               ")\n"
               "tasks=${tasks%%;*}\n"
               "merge=$(sbatch --parsable --job-name=flowvantage-merge --dependency=afterok:"
               "\"$tasks\" --output=" +
               ShellWord(files.Logs() + "/merge.out") + " \"$@\" " + ShellWord(files.SlurmMerge()) +
               ")\n"
               "merge=${merge%%;*}\n"
               "echo \"tasks: job $tasks; merge: job $merge\"\n"
               "printf 'the merge writes %s; the logs go to %s\\n' " +
               ShellWord(files.Dir + "summary.json") + " " + ShellWord(files.Logs()) + "\n";
    return s;
}

// A view of the text's own bytes, valid only while the string lives and is not changed.
std::span<const std::uint8_t> SpanOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// Does all that can fail without a trace first: the model is read, the experiment built and the
// plan's text made before a directory is created. The files themselves are then written as one
// group.
int PlanExperiment(const tExperimentOptions &o, std::ostream &out, std::ostream &err) {
    const std::vector<std::uint8_t> model = ReadModel(o.Target, err);
    const tExperiment experiment(o.Def, model);
    const tExperimentDefinition &d = experiment.Definition();
    const std::string modelText(model.begin(), model.end());
    const int scenarioCount = static_cast<int>(experiment.Scenarios().size());
    // RunChunk builds its chunking from the same three numbers, the chunk size coming from the
    // plan. They must agree, or task k would mean other replications there than it does here.
    const tChunking chunks(scenarioCount, d.Limit(),
                           o.Chunk.value_or(tChunking::DefaultChunk(scenarioCount, d.Limit())));
    const std::string plan = PlanText(experiment, Digest(modelText), VersionText(), chunks.Chunk());
    // Taken over the complete plan text, which is made from the model's digest and the program
    // version among others. A change in any of these gives another digest, and with it task lines
    // and results that no longer match.
    const std::string digest = Digest(plan);
    std::error_code ec;
    // Absolute paths, so that a task runs the same from any directory of any host that shares
    // the files.
    const tPlanFiles files{WithSeparator(std::filesystem::absolute(*o.Dir, ec).string())};
    // An existing directory makes create_directory return false without an error, so only an error
    // code is a failure. It makes one level: the parent directory must exist.
    if (!std::filesystem::create_directory(*o.Dir, ec) && ec)
        throw tFileError(AsUtf8(*o.Dir) + ": cannot create the plan directory (" + ec.message() +
                         ")");
    if (std::filesystem::exists(files.Plan(), ec)) {
        // The same plan again changes nothing; another one would orphan the results already there.
        std::string old;
        // A plan that cannot be read leaves old empty. It then differs from the new text and is
        // refused like any other plan, so nothing is overwritten on a guess.
        try {
            old = ReadText(files.Plan());
        } catch (const tFileError &) {
        }
        if (old != plan)
            throw tFileError(AsUtf8(files.Plan()) +
                             ": the directory holds another plan (give a new directory, or "
                             "remove this one first)");
    }
    for (const std::string &sub : {files.Results(), files.Logs()}) {
        std::filesystem::create_directory(sub, ec);
        // The outcome is tested, not the creation: a directory that was there before is as good as
        // a new one, while a plain file of that name is refused.
        if (!std::filesystem::is_directory(sub, ec))
            throw tFileError(AsUtf8(sub) + ": Cannot create the directory");
    }
    const std::string program = o.Program ? *o.Program : ProgramPath();
    // Repeated here because the path found by ProgramPath has not gone through
    // CheckExperimentOptions, which tests only what --program gave.
    if (program.find_first_of("\n\r") != std::string::npos)
        throw tFileError(AsUtf8(program) + ": a program name with a line break cannot go on a "
                                           "task line (give --program)");
    // The parts of a task line that do not change, made once. With the number between them a line
    // reads: program experiment run-task DIR 17 --plan-digest followed by the digest.
    const std::string head = ShellWord(program) + " experiment run-task " +
                             ShellWord(files.Dir.substr(0, files.Dir.size() - 1));
    const std::string tail = " --plan-digest " + digest;
    // The task lines go to the file as they are made: a plan of ten million tasks holds one
    // line at a time.
    const std::int64_t count = chunks.Tasks();
    // Handed to the writer instead of finished bytes; the writer calls it with a function that
    // appends to the file. Returning false tells it that an append failed.
    auto tasks = [&](const tFileAppend &append) {
        std::string lines;
        for (std::int64_t k = 1; k <= count; ++k) {
            lines.append(head).append(" ").append(std::to_string(k)).append(tail).append("\n");
            // Gathers about 64 KB before each append, so that a large plan does not cost one write
            // per line.
            if (lines.size() >= (1u << 16)) {
                if (!append(SpanOf(lines)))
                    return false;
                lines.clear();
            }
        }
        return append(SpanOf(lines));
    };
    // All or nothing: a plan beside the tasks of another is never left behind. A plan directory
    // is often shared by the nodes of a cluster, so a link at one of its names is refused.
    const std::vector<std::uint8_t> planBytes = BytesOf(plan);
    // tasks.txt has no bytes of its own in this list and gets its text from the generator above.
    std::vector<tFileToWrite> group = {{files.Model(), model, tLinks::Refuse},
                                       {files.Plan(), planBytes, tLinks::Refuse},
                                       {files.Tasks(), {}, tLinks::Refuse, tasks}};
    const tSlurmScripts slurm = SlurmScripts(files, ShellWord(program), digest, count);
    // Made outside the condition below, so that the bytes exist until the group has been written.
    const std::vector<std::uint8_t> submit = BytesOf(slurm.Submit), array = BytesOf(slurm.Array),
                                    merge = BytesOf(slurm.Merge);
    if (o.Slurm) {
        group.push_back({files.Submit(), submit, tLinks::Refuse});
        group.push_back({files.SlurmArray(), array, tLinks::Refuse});
        group.push_back({files.SlurmMerge(), merge, tLinks::Refuse});
    }
    // The failure names the file it happened at, so the one message covers the whole group.
    const tWriteFailure failure = WriteFilesReplacing(group);
    if (failure.Result != tWriteResult::Written)
        throw tFileError(AsUtf8(failure.File) + ": Cannot write output file (" + failure.Reason +
                         ")");
    out << AsUtf8(files.Tasks()) << ": " << count << " tasks (" << experiment.Scenarios().size()
        << " scenarios x " << d.Limit() << " replications";
    if (chunks.Chunk() > 1)
        out << ", " << chunks.Chunk() << " replications a task";
    out << ")\n";
    if (o.Slurm)
        out << AsUtf8(files.Submit()) << ": sh " << ShellWord(AsUtf8(files.Submit()))
            << " submits them as a Slurm job array and the merge after them\n";
    return ExitNormal;
}

// Task k of a plan: its chunk of replications on --jobs threads, each into its result file.
int RunChunk(const tExperimentOptions &o, const tPlanFiles &files, const tPlan &plan,
             const std::string &model, std::ostream &err) {
    // Built from the plan's definition and the model bytes that were checked against it; nothing
    // from this command line changes what is simulated.
    const tExperiment experiment(plan.Definition, BytesOf(model));
    // A result refers to figures by their place in the layout, so a different layout would put the
    // values under the wrong names.
    if (experiment.Layout() != plan.Layout)
        throw tExperimentError(files.Model() + ": the model's figures are not the plan's");
    const tChunking chunks(static_cast<int>(experiment.Scenarios().size()), plan.Definition.Limit(),
                           plan.Chunk);
    // A task number outside the plan is found by the chunking. It counts as wrong input, hence the
    // change to a usage error.
    const std::vector<std::pair<int, int>> runs = [&] {
        try {
            return chunks.RunsOf(*o.Task);
        } catch (const tExperimentError &e) {
            throw tUsageError(std::string("run-task: ") + e.what());
        }
    }();
    // Says which plan, model, program and figure layout a result comes from; ReadResult compares
    // plan and layout when the results are merged.
    const tResultStamp stamp{plan.Digest, plan.ModelDigest, plan.Program,
                             LayoutDigest(experiment.Layout())};
    // One thread unless --jobs says otherwise, and no limit by the number of cores, as JobsFor is
    // not used here. Each replication is written when it is done, so a task that is cut short
    // leaves the results it had finished.
    RunReplications(experiment, runs, o.Jobs > 0 ? o.Jobs : 1, [&](const tReplication &r) {
        try {
            WriteTextFile(files.Result(r.Scenario, r.Number), ResultFileText(r, stamp));
        } catch (const tExperimentError &e) {
            throw tFileError(AsUtf8(e.what()));
        }
        // The result file is already written at this point. A run that ended badly is told here
        // and does not change the task's exit status, so a merge that waits for the tasks to
        // succeed still starts.
        if (!r.Ok())
            err << AsUtf8(plan.Definition.Model) << ": scenario " << r.Scenario << " replication "
                << r.Number << " (seed " << r.Seed << ") ended " << RunEndName(r.Outcome)
                << (r.Message.empty() ? "" : ": " + ModelTextToUtf8(r.Message)) << "\n";
    });
    return ExitNormal;
}

int RunTask(const tExperimentOptions &o, std::ostream &err) {
    const tPlanFiles files{WithSeparator(o.Target)};
    std::string model;
    const tPlan plan = ReadCheckedPlan(files, model);
    // Catches a task line that was kept while its directory was given another plan. Without
    // --plan-digest, which a task by number may leave out, the test does not apply.
    if (o.PlanDigestText && plan.Digest != *o.PlanDigestText)
        throw tExperimentError(files.Plan() + ": not the plan this task was written for (its " +
                               "digest is " + plan.Digest + ", the task's " + *o.PlanDigestText +
                               "; run the tasks of this plan's tasks.txt)");
    // From here on the task is a single replication: ParseExperiment has made sure that Scenario,
    // Replication and PlanDigestText are set when there is no number.
    if (o.Task)
        return RunChunk(o, files, plan, model, err);
    const std::string result = o.Out ? *o.Out : files.Result(*o.Scenario, *o.Replication);
    // Checked before the run, so that a result file that cannot be accepted does not cost the time
    // of a replication.
    if (!CheckOutputFile(files.Model(), result, "cannot write the task's result", err))
        return ExitUsage;
    const tExperiment experiment(plan.Definition, BytesOf(model));
    if (experiment.Layout() != plan.Layout)
        throw tExperimentError(files.Model() + ": the model's figures are not the plan's");
    // Only the upper end is left to test, as the parser refuses numbers below 0. With four
    // scenarios 0 to 3 are valid.
    if (*o.Scenario >= static_cast<int>(experiment.Scenarios().size()))
        throw tUsageError("--scenario: " + std::to_string(*o.Scenario) +
                          " is out of range (the plan has " +
                          std::to_string(experiment.Scenarios().size()) + " scenarios)");
    // Replications count from 1, so the limit itself is still valid, unlike the number of
    // scenarios above.
    if (*o.Replication > plan.Definition.Limit())
        throw tUsageError("--replication: " + std::to_string(*o.Replication) +
                          " is out of range (the plan has " +
                          std::to_string(plan.Definition.Limit()) + " per scenario)");
    const tReplication r = experiment.RunReplication(*o.Scenario, *o.Replication);
    const tResultStamp stamp{plan.Digest, plan.ModelDigest, plan.Program,
                             LayoutDigest(experiment.Layout())};
    try {
        // A name given with --out belongs to the user, and a link there is followed. In the plan's
        // own results directory, which several machines may share, a link is refused.
        WriteTextFile(result, ResultFileText(r, stamp), o.Out ? tLinks::Follow : tLinks::Refuse);
    } catch (const tExperimentError &e) {
        throw tFileError(AsUtf8(e.what()));
    }
    // The task itself succeeded: the result file says how the run ended, and merge reports it.
    if (!r.Ok())
        err << AsUtf8(plan.Definition.Model) << ": scenario " << *o.Scenario << " replication "
            << *o.Replication << " (seed " << r.Seed << ") ended " << RunEndName(r.Outcome)
            << (r.Message.empty() ? "" : ": " + ModelTextToUtf8(r.Message)) << "\n";
    return ExitNormal;
}

// Why a result of another plan is not this plan's: the first of model, program and plan that
// differs.
std::string OtherPlanReason(const tResultStamp &stamp, const tPlan &plan) {
    // A changed model or program also changes the plan's digest, since the plan's text is made
    // from both. The more exact cause is therefore looked for first, and the plan is named only
    // when those two agree.
    if (stamp.Model != plan.ModelDigest)
        return "a result of a changed model (the model's digest is " + stamp.Model +
               ", the plan's " + plan.ModelDigest + ")";
    if (stamp.Program != plan.Program)
        return "a result of flowvantage-cli " + stamp.Program + ", the plan's is " + plan.Program;
    return "a result of another plan (its digest is " + stamp.Plan + ", the plan's " + plan.Digest +
           ")";
}

// One result file of the plan, read and checked; raises tExperimentError naming the file.
tReplication ReadResult(const std::string &file, const tPlan &plan, const std::string &layout) {
    tResultFile r;
    try {
        r = ParseResultFile(ReadText(file));
    } catch (const tExperimentError &e) {
        throw tExperimentError(file + ": " + e.what());
    }
    // The plan's digest alone decides; OtherPlanReason only finds the words for it.
    if (r.Stamp.Plan != plan.Digest)
        throw tExperimentError(file + ": " + OtherPlanReason(r.Stamp, plan));
    // The layout's digest is passed in, so that it is computed once for the merge and not for each
    // result file.
    if (r.Stamp.Layout != layout)
        throw tExperimentError(file + ": a result of another model");
    // The explicit move is needed because this returns a member of a local object, which the
    // language would copy otherwise.
    return std::move(r.Replication);
}

int MergeExperiment(const tExperimentOptions &o, std::ostream &out, std::ostream &err) {
    if (!CheckOutputs(o, "", err) || !CheckDirectory(o.Target, "plan directory", err))
        return ExitUsage;
    const tPlanFiles files{WithSeparator(o.Target)};
    std::string model;
    const tPlan plan = ReadCheckedPlan(files, model);
    // Done before the results are read, from the plan's definition alone.
    CheckReference(o, ScenarioCount(plan.Definition), plan.Definition.Limit());
    const std::string layout = LayoutDigest(plan.Layout);
    std::error_code ec;
    std::vector<std::filesystem::path> found;
    // Other names are passed over, so a stray file among the results does not stop the merge.
    for (const auto &entry : std::filesystem::directory_iterator(files.Results(), ec))
        if (entry.path().extension() == ".result")
            found.push_back(entry.path());
    if (ec)
        throw tFileError(AsUtf8(files.Results()) + ": " + ec.message());
    // In name order, which is each scenario's number order: no result waits for another.
    std::sort(found.begin(), found.end());
    // The second reading of the files. Deliver calls this once the pass below has found them
    // complete, and each replication is read, added and let go, so they are not all held at once.
    auto produce = [&](const tReplicationSink &used) {
        tReplicationMerger merger(plan.Definition, plan.Layout, plan.Chosen, used);
        for (const auto &file : found) {
            // Stands outside the try because ReadResult puts the file's name into its errors
            // itself; the handler below adds it to those of the merger.
            tReplication r = ReadResult(file.string(), plan, layout);
            try {
                merger.Add(std::move(r));
            } catch (const tExperimentError &e) {
                throw tExperimentError(file.string() + ": " + e.what());
            }
        }
        return merger.Finish();
    };
    {
        // Missing results and results that do not belong are found before an output is touched.
        tReplicationMerger check(plan.Definition, plan.Layout, plan.Chosen);
        for (const auto &file : found) {
            try {
                check.Add(ReadResult(file.string(), plan, layout));
            } catch (const tExperimentError &e) {
                throw tExperimentError(file.string() + ": " + e.what());
            }
        }
        // Called for the errors it raises when results are missing; what it returns is dropped.
        check.Finish();
    }
    return Deliver(produce, plan.Layout, ScenariosOf(plan.Definition), plan.Chosen, o, out, err);
}

} // namespace

// Deliver calls this for --json and, when an output failed, again for the recovery file, so the
// text depends on nothing but its two arguments and the program's version.
std::string ExperimentJson(const tExperimentResult &r, const tComparison *comparison) {
    const tExperimentDefinition &d = r.Definition;
    tJsonWriter w;
    w.BeginObject();
    w.StringField("format", "flowvantage-experiment/2");
    w.StringField("program_version", VersionText());
    w.Key("model");
    w.Utf8String(AsUtf8(d.Model));
    w.IntField("seed", d.Seed);
    w.IntField("replications", d.Replications);
    w.Key("max_replications");
    // The maximum takes effect only together with a precision, so the report shows null when there
    // is none, even if --max-replications was given.
    d.MaxReplications &&d.PrecisionPercent ? w.Int(*d.MaxReplications) : w.Null();
    OptionalReal(w, "precision_percent", d.PrecisionPercent);
    w.RealField("confidence", d.Confidence);
    OptionalReal(w, "warm_up", d.WarmUp);
    w.Key("max_ticks");
    d.MaxTicks ? w.Int(*d.MaxTicks) : w.Null();
    w.BoolField("no_variance", d.NoVariance);
    w.BoolField("cancelled", r.Cancelled);
    w.Key("time_unit");
    w.Utf8String(r.Layout.TimeUnit);
    w.Key("scenarios");
    w.BeginArray();
    for (const tScenarioResult &s : r.Scenarios) {
        w.BeginObject();
        w.IntField("index", s.Scenario.Index);
        // "BLOCK.FIELD": the value as typed, a number where it reads as one.
        w.Key("settings");
        w.BeginObject(true);
        for (const tSetting &t : s.Scenario.Settings) {
            w.Key(AsUtf8(t.Target + "." + t.FieldName));
            double number = 0.0;
            // A value such as "2.5" goes out as a number, and one that does not read as a number,
            // such as a distribution's name, as a string.
            if (ParseNumber(t.Value, number))
                w.Real(number);
            else
                w.Utf8String(AsUtf8(t.Value));
        }
        w.EndObject();
        w.Key("stopped_by");
        w.Utf8String(StopReasonName(s.Stop));
        w.IntField("replications", s.Used);
        w.Key("seeds");
        w.BeginArray(true);
        for (std::uint32_t seed : s.Seeds)
            w.UInt(seed);
        w.EndArray();
        w.Key("failed");
        w.BeginArray();
        for (const tFailedRun &f : s.Failed) {
            w.BeginObject(true);
            w.IntField("replication", f.Number);
            w.IntField("seed", f.Seed);
            w.StringField("outcome", RunEndName(f.Outcome()));
            w.StringField("message", f.Message());
            w.EndObject();
        }
        w.EndArray();
        // Goes through the owners twice, first for the blocks and then for the resources. Each
        // list keeps the order of the layout, whichever way the two kinds are mixed there.
        for (const bool resources : {false, true}) {
            w.Key(resources ? "resources" : "blocks");
            w.BeginArray();
            for (const tFigureOwner &o : r.Layout.Owners) {
                if (o.Resource != resources)
                    continue;
                w.BeginObject();
                w.IntField("position", o.Position);
                w.StringField("kind", o.Kind);
                w.StringField("name", o.Name);
                w.Key("figures");
                w.BeginObject();
                const auto &names = r.Layout.FiguresOf(o);
                for (int f = 0; f < o.FigureCount; ++f) {
                    w.Key(names[static_cast<std::size_t>(f)]);
                    // The owner's first index plus the place of the name, the same sum that
                    // WriteExperimentText uses for its rows.
                    WriteSummaryJson(w, s.Figures[static_cast<std::size_t>(o.FirstFigure + f)]);
                }
                w.EndObject();
                w.EndObject();
            }
            w.EndArray();
        }
        w.EndObject();
    }
    w.EndArray();
    // Unlike the settings above, this key is left out when there is nothing to report, not written
    // as null.
    if (comparison) {
        w.Key("comparison");
        WriteComparisonJson(w, r, *comparison);
    }
    w.EndObject();
    return w.Text();
}

// The command's entry point, with two stages of error handling: the first covers reading and
// checking the options, the second the experiment file and the command itself. Errors it expects
// end as a message on err and an exit status.
int ExperimentMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    tExperimentOptions o;
    try {
        std::string help;
        o = ParseExperiment(args, help);
        // Must come before the checks, since the options returned with a help text are mere
        // defaults.
        if (!help.empty()) {
            out << help;
            return ExitNormal;
        }
        CheckExperimentOptions(o);
    } catch (const tUsageError &e) {
        err << "flowvantage-cli experiment: " << e.what() << "\n";
        return ExitUsage;
    }
    try {
        // Comes before the switch because the run and the plan may depend on the file for their
        // model and their definition.
        UseExperimentFile(o);
        switch (o.Command) {
        case tExperimentCommand::Run:
            return RunExperiment(o, out, err);
        case tExperimentCommand::Plan:
            return PlanExperiment(o, out, err);
        case tExperimentCommand::RunTask:
            return RunTask(o, err);
        case tExperimentCommand::Merge:
            return MergeExperiment(o, out, err);
        }
    } catch (const tUsageError &e) {
        err << "flowvantage-cli experiment: " << e.what() << "\n";
    } catch (const tExperimentError &e) {
        // These messages are put together with raw file names, so they are converted for output
        // here. The tFileError texts made in this code have their names converted already and are
        // printed as they are.
        err << "flowvantage-cli experiment: " << AsUtf8(e.what()) << "\n";
    } catch (const tFileError &e) {
        err << e.what() << "\n";
    } catch (const std::system_error &e) {
        // No worker thread could be made (a memory or process limit).
        err << "flowvantage-cli experiment: cannot start a worker thread (" << e.what() << ")\n";
        return ExitFatal;
    }
    // Reached only after one of the three handlers above that print a message and do not return;
    // each case of the switch returns by itself.
    return ExitUsage;
}

} // namespace fv::cli
