#include "cli/experiment.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "cli/experiment_compare.h"
#include "cli/json.h"
#include "cli/options.h"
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

enum class tExperimentCommand { Run, Plan, RunTask, Merge };

struct tExperimentOptions {
    tExperimentCommand Command = tExperimentCommand::Run;
    tExperimentDefinition Def;
    std::string Target; // the model (run, plan, run-task) or the plan directory (merge)
    int Jobs = 0;       // 0: every core
    std::optional<std::string> Json, Csv, Plot;
    std::optional<std::string> Dir;     // plan
    std::optional<std::string> Program; // plan
    // run-task
    std::optional<int> Scenario, Replication;
    std::optional<std::uint32_t> TaskSeed;
    std::optional<std::string> Out, PlanDigestText;
    // run, merge: the scenario comparison
    std::optional<int> CompareTo;
    tGoal Goal = tGoal::None;
    bool Compares() const { return CompareTo || Goal != tGoal::None; }
    // run, plan: the definition from an experiment file, the command line's options over it
    std::optional<std::string> File, Save;
    // run: the warm-up aid instead of the summary
    std::optional<std::string> Series;
    int SeriesWindow = 0;              // 0: a twentieth of the blocks
    std::set<std::string> CommandLine; // the experiment file's fields the options gave
};

long long ParseWhole(const std::string &option, const std::string &text, long long least,
                     long long most) {
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec == std::errc::invalid_argument || r.ptr != text.data() + text.size())
        throw tUsageError(option + ": \"" + text + "\" is not a whole number");
    if (r.ec != std::errc() || v < least || v > most)
        throw tUsageError(option + ": " + text + " is out of range (" + std::to_string(least) +
                          " to " + std::to_string(most) + ")");
    return v;
}

int ParseCount(const std::string &option, const std::string &text, int least) {
    return static_cast<int>(ParseWhole(option, text, least, 100000000));
}

double ParseReal(const std::string &option, std::string text) {
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() ||
        !std::isfinite(v))
        throw tUsageError(option + ": \"" + text + "\" is not a number");
    return v;
}

tExperimentOptions ParseExperiment(const std::vector<std::string> &args) {
    tExperimentOptions o;
    std::size_t i = 1;
    if (i < args.size()) {
        if (args[i] == "plan")
            o.Command = tExperimentCommand::Plan, ++i;
        else if (args[i] == "run-task")
            o.Command = tExperimentCommand::RunTask, ++i;
        else if (args[i] == "merge")
            o.Command = tExperimentCommand::Merge, ++i;
    }
    const bool merge = o.Command == tExperimentCommand::Merge;
    const bool task = o.Command == tExperimentCommand::RunTask;
    bool haveTarget = false;
    for (; i < args.size(); ++i) {
        tOptionWord word(args, i);
        const std::string &arg = word.Name();
        auto value = [&] { return word.Value(); };
        auto flag = [&] { word.NoValue(); };
        // Which options each form takes.
        auto only = [&](bool allowed) {
            if (!allowed)
                throw tUsageError(arg + " is not an option of this form of experiment");
        };
        const bool definition = !merge && !task;
        // The experiment file's field of the option, kept so that the option wins over it.
        if (arg.size() > 2) {
            std::string key = arg.substr(2);
            std::replace(key.begin(), key.end(), '-', '_');
            if (key == "set" || key == "sweep" || key == "figure")
                key += 's';
            else if (key == "precision")
                key = "precision_percent";
            o.CommandLine.insert(key);
        }
        if (arg == "--replications") {
            only(definition);
            o.Def.Replications = ParseCount(arg, value(), 1);
        } else if (arg == "--max-replications") {
            only(definition);
            o.Def.MaxReplications = ParseCount(arg, value(), 1);
        } else if (arg == "--seed") {
            only(!merge);
            const std::uint32_t seed = ParseSeed(value());
            if (task)
                o.TaskSeed = seed;
            else
                o.Def.Seed = seed;
        } else if (arg == "--warm-up") {
            only(!merge);
            o.Def.WarmUp = ParseReal(arg, value());
            if (*o.Def.WarmUp < 0.0)
                throw tUsageError("--warm-up: a time of 0 or more");
        } else if (arg == "--max-ticks") {
            only(!merge);
            o.Def.MaxTicks = ParseWhole(arg, value(), 1, std::numeric_limits<std::int64_t>::max());
        } else if (arg == "--set") {
            only(!merge);
            o.Def.Sets.push_back(value());
        } else if (arg == "--sweep") {
            only(definition);
            o.Def.Sweeps.push_back(value());
        } else if (arg == "--confidence") {
            only(definition);
            o.Def.Confidence = ParseReal(arg, value());
            if (!(o.Def.Confidence > 0.0 && o.Def.Confidence < 1.0))
                throw tUsageError("--confidence: it must lie between 0 and 1, such as 0.95");
        } else if (arg == "--precision") {
            only(definition);
            std::string v = value();
            if (!v.empty() && v.back() == '%')
                v.pop_back();
            o.Def.PrecisionPercent = ParseReal(arg, v);
            if (!(*o.Def.PrecisionPercent > 0.0))
                throw tUsageError("--precision: a percent above 0, such as 5%");
        } else if (arg == "--figure") {
            only(definition);
            o.Def.Figures.push_back(value());
        } else if (arg == "--no-variance") {
            only(!merge);
            flag();
            o.Def.NoVariance = true;
        } else if (arg == "--yes") {
            only(!merge);
            flag();
            o.Def.Yes = true;
        } else if (arg == "--jobs") {
            only(o.Command == tExperimentCommand::Run);
            o.Jobs = ParseCount(arg, value(), 1);
        } else if (arg == "--json" || arg == "--csv" || arg == "--plot") {
            only(o.Command == tExperimentCommand::Run || merge);
            const std::string v = value();
            if (v.empty())
                throw tUsageError(arg + " needs a file or directory name");
            (arg == "--json" ? o.Json : arg == "--csv" ? o.Csv : o.Plot) = v;
        } else if (arg == "--compare-to") {
            only(o.Command == tExperimentCommand::Run || merge);
            o.CompareTo = ParseCount(arg, value(), 0);
        } else if (arg == "--goal") {
            only(o.Command == tExperimentCommand::Run || merge);
            const std::string v = value();
            if (v != "min" && v != "max")
                throw tUsageError("--goal: \"" + v + "\" is neither min nor max");
            o.Goal = v == "min" ? tGoal::Min : tGoal::Max;
        } else if (arg == "--series") {
            only(o.Command == tExperimentCommand::Run);
            o.Series = value();
        } else if (arg == "--series-window") {
            only(o.Command == tExperimentCommand::Run);
            o.SeriesWindow = ParseCount(arg, value(), 1);
        } else if (arg == "--file") {
            only(definition);
            o.File = value();
        } else if (arg == "--save") {
            only(o.Command == tExperimentCommand::Run);
            o.Save = value();
        } else if (arg == "--dir") {
            only(o.Command == tExperimentCommand::Plan);
            o.Dir = value();
        } else if (arg == "--program") {
            only(o.Command == tExperimentCommand::Plan);
            o.Program = value();
        } else if (arg == "--scenario") {
            only(task);
            o.Scenario = ParseCount(arg, value(), 0);
        } else if (arg == "--replication") {
            only(task);
            o.Replication = ParseCount(arg, value(), 1);
        } else if (arg == "--out") {
            only(task);
            o.Out = value();
        } else if (arg == "--plan-digest") {
            only(task);
            o.PlanDigestText = value();
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw tUsageError("unknown option \"" + arg + "\"");
        } else if (haveTarget) {
            throw tUsageError("more than one " + std::string(merge ? "directory" : "model") +
                              " given: \"" + o.Target + "\" and \"" + arg + "\"");
        } else {
            o.Target = arg;
            haveTarget = true;
        }
    }
    if (!haveTarget && !o.File)
        throw tUsageError(merge ? "merge: no plan directory given" : "no model file given");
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
    if (task && (!o.Scenario || !o.Replication || !o.TaskSeed || !o.Out || !o.PlanDigestText))
        throw tUsageError("experiment run-task needs --scenario, --replication, --seed, "
                          "--plan-digest and --out (a plan's task line has them)");
    o.Def.Model = o.Target;
    return o;
}

// The model as the runs see it: opened as File Open does, then its bytes in the current format
// (so every replication loads the same bytes, whatever version the file was).
std::vector<std::uint8_t> ReadModel(const std::string &file, std::ostream &err) {
    tCliSink sink(false);
    tRunEnvironment env;
    tSession session(sink, env);
    OpenModel(session, file, err);
    try {
        return ModelImage(session.Doc());
    } catch (const tWriteError &e) {
        throw tFileError(AsUtf8(file) + ": " + e.what());
    }
}

// The outputs, checked before any run starts.
bool CheckOutputs(const tExperimentOptions &o, const std::string &model, std::ostream &err) {
    if (o.Json && *o.Json != "-" &&
        !CheckOutputFile(model, *o.Json, "cannot write the experiment's results", err))
        return false;
    if (o.Plot && !CheckOutputFile(model, *o.Plot, "cannot write the plot", err))
        return false;
    if (o.Save && !CheckOutputFile(model, *o.Save, "cannot write the experiment file", err))
        return false;
    if (o.Csv && !CheckDirectory(*o.Csv, "csv directory", err))
        return false;
    if (o.Csv)
        for (const char *name : {"replications.csv", "summary.csv", "comparison.csv", "series.csv"})
            if ((o.Series ? std::string_view(name) == "series.csv"
                          : std::string_view(name) != "series.csv" &&
                                (o.Compares() || std::string_view(name) != "comparison.csv")) &&
                !CheckOutputFile(model, WithSeparator(*o.Csv) + name, "Cannot write output file",
                                 err))
                return false;
    return true;
}

std::string ReadText(const std::string &file) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(file, bytes))
        throw tFileError(AsUtf8(file) + ": Cannot open input file");
    return std::string(bytes.begin(), bytes.end());
}

// The experiment file under the command line: each field the options did not give, and the
// model unless one is named.
void UseExperimentFile(tExperimentOptions &o) {
    if (!o.File)
        return;
    tExperimentFile f;
    try {
        f = ParseExperimentFile(ReadText(*o.File));
    } catch (const tExperimentError &e) {
        throw tUsageError(AsUtf8(*o.File) + ": " + AsUtf8(e.what()));
    }
    tExperimentDefinition &d = o.Def;
    const tExperimentDefinition &g = f.Definition;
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
    if (o.Target.empty()) {
        if (g.Model.empty())
            throw tUsageError(AsUtf8(*o.File) + ": no model given (field \"model\")");
        o.Target = ModelPathFromFile(g.Model, *o.File);
        d.Model = o.Target;
    }
}

// --save: the definition, checked against the model, kept as an experiment file.
int SaveExperiment(const tExperimentOptions &o, const tExperiment &experiment, std::ostream &out) {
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

void OptionalReal(tJsonWriter &w, std::string_view key, const std::optional<double> &v) {
    w.Key(key);
    v ? w.Real(*v) : w.Null();
}

std::string Fixed(double v, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// The readable table: per scenario the chosen figures, else every block's completions and mean
// time in node and every resource's percent busy.
std::string ExperimentText(const tExperimentResult &r, const std::vector<int> &chosen) {
    std::ostringstream out;
    const tFigureLayout &l = r.Layout;
    const std::vector<int> figures = TableFigures(l, chosen);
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
        std::snprintf(line, sizeof line, "  %-9s %-20s %-22s %14s %12s  %d %% interval\n", "Kind",
                      "Name", "Figure", "Mean", "+/-", percent);
        out << line;
        for (const tFigureOwner &o : l.Owners) {
            const auto &names = l.FiguresOf(o);
            for (int f = 0; f < o.FigureCount; ++f) {
                const int index = o.FirstFigure + f;
                const std::string &name = names[static_cast<std::size_t>(f)];
                if (!std::binary_search(figures.begin(), figures.end(), index))
                    continue;
                const tFigureSummary &m = s.Figures[static_cast<std::size_t>(index)];
                std::string interval = "-";
                if (m.HasInterval()) {
                    interval = "[";
                    interval.append(Fixed(m.Low, 3)).append(", ").append(Fixed(m.High, 3));
                    interval += ']';
                }
                std::snprintf(
                    line, sizeof line, "  %-9s %-20s %-22s %14s %12s  %s\n", o.Kind.c_str(),
                    ModelTextToUtf8(o.Name).c_str(), name.c_str(), Fixed(m.Mean, 3).c_str(),
                    m.HasInterval() ? Fixed(m.HalfWidth, 3).c_str() : "-", interval.c_str());
                out << line;
            }
        }
        for (const tReplication &f : s.Failed)
            out << "  replication " << f.Number << " (seed " << f.Seed << ") " << f.Outcome
                << (f.Message.empty() ? "" : ": " + ModelTextToUtf8(f.Message)) << "\n";
    }
    return out.str();
}

// A shell word: single-quoted unless it is plainly safe.
std::string ShellWord(std::string_view s) {
    bool plain = !s.empty();
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
              c == '/' || c == '=' || c == ',' || c == ':' || c == '+' || c == '%'))
            plain = false;
    if (plain)
        return std::string(s);
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ProgramPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("flowvantage-cli") : self.string();
}

void Emit(const std::string &text, const std::optional<std::string> &file, std::ostream &out) {
    if (!file)
        return;
    if (*file == "-") {
        out << text;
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

// The scenario comparison when one was asked for.
std::optional<tComparison> Comparison(const tExperimentResult &result,
                                      const std::vector<int> &chosen, const tExperimentOptions &o) {
    if (!o.Compares())
        return std::nullopt;
    return CompareScenarios(result, TableFigures(result.Layout, chosen), o.CompareTo.value_or(0),
                            o.Goal);
}

std::size_t ScenarioCount(const tExperimentDefinition &d) {
    std::size_t n = 1;
    for (const std::string &t : d.Sweeps)
        n *= ParseSweep(t).Values.size();
    return n;
}

// Before any run: the reference is one of the scenarios.
void CheckReference(const tExperimentOptions &o, std::size_t scenarios) {
    if (o.CompareTo && static_cast<std::size_t>(*o.CompareTo) >= scenarios)
        throw tUsageError("--compare-to: " + std::to_string(*o.CompareTo) +
                          " is not a scenario (there are " + std::to_string(scenarios) +
                          ", from 0)");
}

void WriteOutputs(const tExperimentResult &result, const std::vector<int> &chosen,
                  const tExperimentOptions &o, std::ostream &out) {
    const std::optional<tComparison> comparison = Comparison(result, chosen, o);
    const tComparison *c = comparison ? &*comparison : nullptr;
    Emit(ExperimentJson(result, c), o.Json, out);
    if (o.Plot) {
        const std::string means = ExperimentSvg(result, chosen);
        Emit(c ? StackSvg(means, ComparisonSvg(result, *c)) : means, o.Plot, out);
    }
    if (o.Csv) {
        try {
            WriteExperimentCsv(result, *o.Csv);
            if (c)
                WriteTextFile(WithSeparator(*o.Csv) + "comparison.csv", ComparisonCsv(result, *c));
        } catch (const tExperimentError &e) {
            throw tFileError(AsUtf8(e.what()));
        }
    }
    if (!o.Json) {
        out << ExperimentText(result, chosen);
        if (c)
            out << ComparisonText(result, *c);
    }
}

class tProgressLine {
public:
    explicit tProgressLine(std::ostream &err) : Err(err) {
        // Only on a terminal: a log file or a pipe gets no carriage-return lines.
        const auto *stream = dynamic_cast<const tDescriptorStream *>(&err);
        Shown = stream ? ::isatty(stream->FileDescriptor()) == 1
                       : &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    }
    void operator()(const tExperimentProgress &p) {
        if (!Shown)
            return;
        const double rate = p.Seconds > 0.0 ? p.Done / p.Seconds : 0.0;
        const double left = rate > 0.0 ? (p.Planned - p.Done) / rate : 0.0;
        char line[160];
        std::snprintf(line, sizeof line, "\r%d/%d runs, %.1f runs/s, %.0f s left   ", p.Done,
                      p.Planned, rate, left);
        Err << line << std::flush;
        Dirty = true;
    }
    ~tProgressLine() {
        if (Dirty)
            Err << "\r" << std::string(60, ' ') << "\r" << std::flush;
    }

private:
    std::ostream &Err;
    bool Shown = false;
    bool Dirty = false;
};

void ReportFailures(const tExperimentResult &r, std::ostream &err) {
    // Ten lines at most: the JSON and csv list every one.
    constexpr int shownAtMost = 10;
    int count = 0;
    for (const tScenarioResult &s : r.Scenarios)
        for (const tReplication &f : s.Failed)
            if (++count <= shownAtMost)
                err << AsUtf8(r.Definition.Model) << ": scenario " << s.Scenario.Index
                    << " replication " << f.Number << " (seed " << f.Seed << ") ended " << f.Outcome
                    << (f.Message.empty() ? "" : ": " + ModelTextToUtf8(f.Message)) << "\n";
    if (count > shownAtMost)
        err << AsUtf8(r.Definition.Model) << ": " << count - shownAtMost
            << " more runs did not end normally (the results list them)\n";
}

int Jobs(const tExperimentOptions &o) {
    return o.Jobs > 0 ? o.Jobs
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// --series: the warm-up aid. The figure is found as --figure finds one.
int SeriesOfExperiment(const tExperimentOptions &o, const tExperiment &experiment,
                       const std::vector<std::uint8_t> &model, std::ostream &out) {
    tExperimentDefinition d = experiment.Definition();
    d.Figures = {*o.Series};
    const tExperiment one(d, model);
    const tSeries series = RunSeries(one, one.ChosenFigures().at(0), o.SeriesWindow, Jobs(o));
    try {
        if (o.Csv)
            WriteTextFile(WithSeparator(*o.Csv) + "series.csv", SeriesCsv(series));
        if (o.Plot)
            Emit(SeriesSvg(one.Layout(), series), o.Plot, out);
    } catch (const tExperimentError &e) {
        throw tFileError(AsUtf8(e.what()));
    }
    out << SeriesText(one.Layout(), series);
    return ExitNormal;
}

int RunExperiment(const tExperimentOptions &o, std::ostream &out, std::ostream &err) {
    if (!CheckOutputs(o, o.Target, err))
        return ExitUsage;
    const std::vector<std::uint8_t> model = ReadModel(o.Target, err);
    const tExperiment experiment(o.Def, model);
    CheckReference(o, experiment.Scenarios().size());
    if (o.Save)
        return SaveExperiment(o, experiment, out);
    if (o.Series)
        return SeriesOfExperiment(o, experiment, model, out);
    const int jobs = Jobs(o);
    tExperimentResult result;
    {
        tProgressLine progress(err);
        result = experiment.Run(jobs, [&](const tExperimentProgress &p) { progress(p); });
    }
    WriteOutputs(result, experiment.ChosenFigures(), o, out);
    ReportFailures(result, err);
    return result.ExitStatus();
}

int PlanExperiment(const tExperimentOptions &o, std::ostream &out, std::ostream &err) {
    if (!CheckDirectory(*o.Dir, "plan directory", err))
        return ExitUsage;
    const tExperiment experiment(o.Def, ReadModel(o.Target, err));
    const tExperimentDefinition &d = experiment.Definition();
    const std::string plan = PlanText(experiment);
    const std::string digest = PlanDigest(plan);
    std::error_code ec;
    // Absolute paths, so that a task runs the same from any directory of any host that shares
    // the files.
    const std::string dir = WithSeparator(std::filesystem::absolute(*o.Dir, ec).string());
    const std::string model = std::filesystem::absolute(d.Model, ec).string();
    std::filesystem::create_directory(dir + "results", ec);
    if (!std::filesystem::is_directory(dir + "results", ec))
        throw tFileError(AsUtf8(dir) + "results: Cannot create the directory");
    const std::string program = o.Program ? *o.Program : ProgramPath();
    std::string tasks;
    int count = 0;
    for (const tScenario &s : experiment.Scenarios())
        for (int n = 1; n <= d.Limit(); ++n) {
            std::string line = ShellWord(program) + " experiment run-task " + ShellWord(model);
            line += " --scenario " + std::to_string(s.Index);
            line += " --replication " + std::to_string(n);
            line +=
                " --seed " + std::to_string(ReplicationSeed(d.Seed, static_cast<std::uint32_t>(n)));
            for (const tSetting &t : s.Settings)
                line += " --set " + ShellWord(t.Text());
            if (d.WarmUp)
                line += " --warm-up " + ShortestReal(*d.WarmUp);
            if (d.MaxTicks)
                line += " --max-ticks " + std::to_string(*d.MaxTicks);
            if (d.NoVariance)
                line += " --no-variance";
            if (d.Yes)
                line += " --yes";
            line += " --plan-digest " + digest;
            char name[64];
            std::snprintf(name, sizeof name, "s%04d-r%06d.result", s.Index, n);
            line += " --out " + ShellWord(dir + "results/" + name);
            tasks += line + "\n";
            ++count;
        }
    try {
        WriteTextFile(dir + "plan.txt", plan);
        WriteTextFile(dir + "tasks.txt", tasks);
    } catch (const tExperimentError &e) {
        throw tFileError(AsUtf8(e.what()));
    }
    out << AsUtf8(dir) << "tasks.txt: " << count << " tasks (" << experiment.Scenarios().size()
        << " scenarios x " << d.Limit() << " replications)\n";
    return ExitNormal;
}

int RunTask(const tExperimentOptions &o, std::ostream &err) {
    if (!CheckOutputFile(o.Target, *o.Out, "cannot write the task's result", err))
        return ExitUsage;
    tExperimentDefinition d = o.Def;
    d.Replications = 1;
    const tExperiment experiment(d, ReadModel(o.Target, err));
    const tReplication r = experiment.RunSeeded(0, *o.Replication, *o.TaskSeed);
    tReplication shown = r;
    shown.Scenario = *o.Scenario;
    try {
        WriteTextFile(*o.Out,
                      ReplicationText(shown, *o.PlanDigestText, LayoutDigest(experiment.Layout())));
    } catch (const tExperimentError &e) {
        throw tFileError(AsUtf8(e.what()));
    }
    // The task itself succeeded: the result file says how the run ended, and merge reports it.
    if (!r.Ok())
        err << AsUtf8(o.Target) << ": scenario " << *o.Scenario << " replication " << *o.Replication
            << " (seed " << r.Seed << ") ended " << r.Outcome
            << (r.Message.empty() ? "" : ": " + ModelTextToUtf8(r.Message)) << "\n";
    return ExitNormal;
}

int MergeExperiment(const tExperimentOptions &o, std::ostream &out, std::ostream &err) {
    if (!CheckOutputs(o, "", err) || !CheckDirectory(o.Target, "plan directory", err))
        return ExitUsage;
    const std::string dir = WithSeparator(o.Target);
    const tPlan plan = ParsePlan(ReadText(dir + "plan.txt"));
    CheckReference(o, ScenarioCount(plan.Definition));
    const std::string layout = LayoutDigest(plan.Layout);
    std::vector<tReplication> reps;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir + "results", ec))
        if (entry.path().extension() == ".result")
            files.push_back(entry.path());
    if (ec)
        throw tFileError(AsUtf8(dir) + "results: " + ec.message());
    std::sort(files.begin(), files.end());
    for (const auto &file : files) {
        std::string planDigest, layoutDigest;
        tReplication r;
        try {
            r = ParseReplication(ReadText(file.string()), planDigest, layoutDigest);
        } catch (const tExperimentError &e) {
            throw tExperimentError(file.string() + ": " + e.what());
        }
        if (planDigest != plan.Digest)
            throw tExperimentError(file.string() + ": a result of another plan");
        if (layoutDigest != layout)
            throw tExperimentError(file.string() + ": a result of another model");
        reps.push_back(std::move(r));
    }
    const tExperimentResult result =
        Summarize(plan.Definition, plan.Layout, plan.Chosen, std::move(reps));
    tExperimentOptions shown = o;
    WriteOutputs(result, plan.Chosen, shown, out);
    ReportFailures(result, err);
    return result.ExitStatus();
}

} // namespace

std::string ExperimentJson(const tExperimentResult &r, const tComparison *comparison) {
    const tExperimentDefinition &d = r.Definition;
    tJsonWriter w;
    w.BeginObject();
    w.StringField("format", "flowvantage-experiment/1");
    w.Key("model");
    w.Utf8String(AsUtf8(d.Model));
    w.IntField("seed", d.Seed);
    w.IntField("replications", d.Replications);
    w.Key("max_replications");
    d.MaxReplications &&d.PrecisionPercent ? w.Int(*d.MaxReplications) : w.Null();
    OptionalReal(w, "precision_percent", d.PrecisionPercent);
    w.RealField("confidence", d.Confidence);
    OptionalReal(w, "warm_up", d.WarmUp);
    w.Key("max_ticks");
    d.MaxTicks ? w.Int(*d.MaxTicks) : w.Null();
    w.BoolField("no_variance", d.NoVariance);
    w.BoolField("cancelled", r.Cancelled);
    w.Key("scenarios");
    w.BeginArray();
    for (const tScenarioResult &s : r.Scenarios) {
        w.BeginObject();
        w.IntField("index", s.Scenario.Index);
        w.Key("settings");
        w.BeginArray(true);
        for (const tSetting &t : s.Scenario.Settings)
            w.Utf8String(AsUtf8(t.Text()));
        w.EndArray();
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
        for (const tReplication &f : s.Failed) {
            w.BeginObject(true);
            w.IntField("replication", f.Number);
            w.IntField("seed", f.Seed);
            w.StringField("outcome", f.Outcome);
            w.StringField("message", f.Message);
            w.EndObject();
        }
        w.EndArray();
        for (const bool resources : {false, true}) {
            w.Key(resources ? "resources" : "blocks");
            w.BeginArray();
            for (const tFigureOwner &o : r.Layout.Owners) {
                if (o.Resource != resources)
                    continue;
                w.BeginObject();
                w.IntField("position", o.Position);
                if (!resources)
                    w.StringField("kind", o.Kind);
                w.StringField("name", o.Name);
                w.Key("figures");
                w.BeginObject();
                const auto &names = r.Layout.FiguresOf(o);
                for (int f = 0; f < o.FigureCount; ++f) {
                    w.Key(names[static_cast<std::size_t>(f)]);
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
    if (comparison) {
        w.Key("comparison");
        WriteComparisonJson(w, r, *comparison);
    }
    w.EndObject();
    return w.Text();
}

std::string ExperimentUsageText() {
    return "       flowvantage-cli experiment MODEL.FVG [--replications N] [--seed S]\n"
           "                          [--file EXP.json] [--save EXP.json]\n"
           "                          [--warm-up T] [--set 'BLOCK.FIELD=VALUE']...\n"
           "                          [--sweep 'BLOCK.FIELD=V1,V2,...']... [--confidence C]\n"
           "                          [--precision P% [--max-replications M]]\n"
           "                          [--figure 'BLOCK.FIGURE']... [--max-ticks N]\n"
           "                          [--no-variance] [--yes]\n"
           "                          [--jobs J] [--json FILE|-] [--csv DIR] [--plot FILE.svg]\n"
           "                          [--compare-to K] [--goal min|max]\n"
           "                          [--series 'BLOCK.FIGURE' [--series-window W]]\n"
           "       flowvantage-cli experiment plan MODEL.FVG --dir DIR [--program PATH]\n"
           "                          [the options of experiment that define it]\n"
           "       flowvantage-cli experiment run-task ... (one line of DIR/tasks.txt)\n"
           "       flowvantage-cli experiment merge DIR [--json FILE|-] [--csv DIR]\n"
           "                          [--plot FILE.svg] [--compare-to K] [--goal min|max]\n"
           "\n"
           "experiment  runs the model N times per scenario with seeds derived from S and\n"
           "            prints mean, standard deviation and Student-t confidence interval of\n"
           "            its figures (README.md, \"Experiments\"). The scenarios are the\n"
           "            product of the sweeps. J worker threads (default: every core).\n"
           "plan        writes DIR/plan.txt and DIR/tasks.txt, one command line per run;\n"
           "run-task    runs one of them into DIR/results; merge summarises DIR/results\n"
           "            to the same output as the experiment on one machine.\n"
           "--series F  the figure F per time block from time 0, averaged over the\n"
           "            replications, with Welch's moving average (window --series-window W):\n"
           "            a table, --csv DIR/series.csv and --plot, to choose a warm-up.\n"
           "--file      the definition from an experiment file (options given override\n"
           "            its fields); --save writes the definition to one and runs nothing.\n"
           "--compare-to K  paired differences of every scenario against scenario K (the\n"
           "            same seeds), with their intervals; --goal names the best scenario\n"
           "            per figure and whether the next best is separated from it.\n"
           "Exit status: 0 every run normal, 2 bad input (before any run), 3 a run ended\n"
           "with \"Program reset\", 4 a run was refused, 5 a run stopped at --max-ticks,\n"
           "1 an unexpected error.\n";
}

int ExperimentMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    for (const std::string &a : args)
        if (a == "--help" || a == "-h") {
            out << "Usage:" << ExperimentUsageText().substr(6);
            return ExitNormal;
        }
    tExperimentOptions o;
    try {
        o = ParseExperiment(args);
    } catch (const tUsageError &e) {
        err << "flowvantage-cli experiment: " << e.what() << "\n";
        return ExitUsage;
    }
    try {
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
        err << "flowvantage-cli experiment: " << AsUtf8(e.what()) << "\n";
    } catch (const tFileError &e) {
        err << e.what() << "\n";
    }
    return ExitUsage;
}

} // namespace fv::cli
