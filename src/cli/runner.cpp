/*
 * Carries out the commands of the command line: it parses the arguments, opens a model in a
 * session without a window, runs it or renders a view, and writes the outputs asked for. CliMain
 * picks the command and turns usage, file and memory exceptions into a line on err and an exit
 * status. A tHeadlessRun ties together a sink that answers questions by itself, an environment
 * that enforces the limits, and the session with its control. The model must be opened through
 * that session before Execute, and Header and FailureLine read the outcome afterwards. RunCommand
 * checks its output paths before it opens the model, so a bad path costs no run time.
 */
#include "cli/runner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <ostream>
#include <sstream>
#include <system_error>

#include <sys/stat.h>

#include "cli/experiment.h"
#include "cli/info.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/output_names.h"
#include "cli/report_views.h"
#include "cli/run_csv.h"
#include "cli/series.h"
#include "model/errors.h"
#include "model/file_io.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "model/text.h"
#include "session/event_log.h"

#ifndef FV_VERSION
#define FV_VERSION "unknown"
#endif

namespace fv::cli {

const char *VersionText() {
    return FV_VERSION;
}

// Only the text is kept. The order of Messages matters, because FailureLine looks at the last two
// entries.
void tCliSink::Show(std::string_view text, std::string_view, tIcon) {
    Messages.emplace_back(text);
}

// The question is recorded like a message and answered at once from AnswerYes, so nothing waits
// for input. FailureLine needs it in Messages to explain a refused run.
tAnswer tCliSink::Ask(std::string_view text, std::string_view, tIcon, tButtons) {
    Messages.emplace_back(text);
    return AnswerYes ? tAnswer::Yes : tAnswer::No;
}

// A copy that cannot be written is a file error of the run command (exit status 2). The copies have
// fixed names in the work directory: a link planted at one is refused, never followed.
bool tCliEnvironment::SaveRecoveryCopies() {
    if (!RecoveryCopies)
        return true;
    // Preferences may be null, and default preferences then take its place.
    const tPreferences builtIn;
    const tWriteFailure failure =
        WriteDiagnosisCopies(WorkDir, Doc, Preferences ? *Preferences : builtIn);
    if (failure.Result != tWriteResult::Written)
        throw tFileError(AsUtf8(failure.File) + ": Cannot write output file (" + failure.Reason +
                         ")");
    return true;
}

// Execute calls this right before the run. The deadline counts from here, so the time spent
// loading the model is not charged to the limit, and a limit reached earlier is forgotten.
void tCliEnvironment::StartLimits(const tRunControl &control, const tRunLimits &limits) {
    Control = &control;
    Limits = limits;
    LimitReached = false;
    if (Limits.TimeLimit)
        Deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(*Limits.TimeLimit));
}

bool tCliEnvironment::PauseRequested() {
    // Once a limit is reached the answer stays true until StartLimits clears it. Without a control
    // there is nothing to measure, and the flag is returned as it is.
    if (!Control || LimitReached)
        return LimitReached;
    if (Limits.MaxTicks && Control->TicksExecuted() >= *Limits.MaxTicks)
        LimitReached = true;
    else if (Limits.TimeLimit && std::chrono::steady_clock::now() >= Deadline)
        LimitReached = true;
    return LimitReached;
}

// Tells how many coming pause checks may be left out without running past a limit: at most wanted,
// and 0 when the next check has to be made. With MaxTicks 100 and 90 ticks executed the result is
// at most 100 - 90 - 1 = 9: those checks would see 91 to 99, and the tenth, which sees 100, must
// take place.
std::int64_t tCliEnvironment::SkipPauseChecks(std::int64_t wanted) {
    if (!Control || LimitReached)
        return 0;
    // The check before the j-th tick from now sees TicksExecuted + j.
    if (Limits.MaxTicks)
        wanted = std::min<std::int64_t>(wanted, *Limits.MaxTicks - Control->TicksExecuted() - 1);
    // The clock cannot be predicted from tick counts, so the deadline is looked at again after at
    // most 1024 skipped checks.
    if (Limits.TimeLimit)
        wanted = std::min<std::int64_t>(wanted, 1024);
    // At or past the tick limit the subtraction goes negative, for example 100 - 100 - 1 = -1,
    // which means that no check may be skipped.
    return wanted > 0 ? wanted : 0;
}

// The members build on each other: Sink and Env read Settings, Session is given both, and Control
// comes from Session. Members are initialized in the order the class declares them, so that order
// must not change. The parameter is moved from, which is why the later initializers use Settings.
tHeadlessRun::tHeadlessRun(tScreen &doc, tRunSettings settings)
    : Settings(std::move(settings))
    , Sink(Settings.Yes)
    , Env(doc, Settings.WorkDir)
    , Session(doc, Sink, Env)
    , Control(Session.Control()) {
    // Env is built before Session, so the session's preferences can only be linked here.
    Env.Preferences = &Session.Preferences();
    Env.RecoveryCopies = Settings.RecoveryCopies;
}

int tHeadlessRun::Execute() {
    tScreen &doc = Control.Doc;
    // A given seed also turns Randomize off. The cast keeps the 32 bits: 4294967295 is stored as
    // -1, and the cast back for StoredSeed restores it.
    if (Settings.Seed)
        Session.Settle([this](tScreen &d) {
            d.Randomize = false;
            d.Seed = static_cast<std::int32_t>(*Settings.Seed);
        });
    // Noted before the run, because Header falls back on them when the run is refused.
    StoredRandomize = doc.Randomize;
    StoredSeed = static_cast<std::uint32_t>(doc.Seed);
    Session.SetNoVariance(Settings.NoVariance);
    // ExecuteRecording reads this flag to tell whether the run has already been started.
    Executed = true;
    Env.StartLimits(Control, Settings.Limits);
    Outcome = Session.Run();
    return ExitStatus(Outcome, Env.LimitReached);
}

int tHeadlessRun::ExecuteListening(tEventSink &events) {
    // The destructor takes the sink off the session on every way out, an exception included, so
    // the session does not keep a pointer to a sink that the caller may destroy.
    struct tListening {
        tSession &Session;
        ~tListening() { Session.SetEventSink(nullptr); }
    } listening{Session};
    Session.SetEventSink(&events);
    return Execute();
}

// Runs the model while its events are written to a file. The run takes place inside fill, which
// the file writer calls, so the exit status leaves through a captured variable; the return value
// of fill belongs to the log. On return reason is empty when the file was written.
int tHeadlessRun::ExecuteRecording(const std::string &fileName, tEventFormat format,
                                   std::string &reason, tEventSink *also) {
    int status = ExitNormal;
    const auto fill = [&](const tFileAppend &append) {
        tEventLog log(Control.Doc, format, append);
        tEventSinks sinks;
        sinks.Add(log);
        if (also)
            sinks.Add(*also);
        status = ExecuteListening(sinks);
        return log.Finish();
    };
    // The content is left empty because the text comes from fill as the run goes on.
    const tFileToWrite file{fileName, {}, tLinks::Follow, fill};
    const tWriteFailure failure = WriteFilesReplacing(std::span(&file, 1));
    reason = failure.Result == tWriteResult::Written ? std::string() : failure.Reason;
    // If writing failed before fill was called, the model has not run yet. It then runs without
    // the log, so that the other outputs still have results. The flag prevents a second run when
    // the failure came later.
    if (!Executed)
        status = also ? ExecuteListening(*also) : Execute();
    return status;
}

// For a refused run the seed is the given one, else 0 when the model randomizes, else the stored
// one.
tReportHeader tHeadlessRun::Header() const {
    tReportHeader h;
    h.Model = Settings.Model;
    h.Outcome = OutcomeName(Outcome, Env.LimitReached);
    h.Messages = Sink.Messages;
    // A refused run never seeded the generator: report the seed it would have
    // used.
    if (Outcome == tRunOutcome::Refused)
        h.Seed = Settings.Seed ? *Settings.Seed : (StoredRandomize ? 0u : StoredSeed);
    else
        h.Seed = Control.StartSeed();
    return h;
}

// An empty result means a normal run, and the commands then print nothing.
std::string tHeadlessRun::FailureLine() const {
    if (Outcome == tRunOutcome::Normal)
        return {};
    // The message that tells why: the one before "Program reset", else the last
    // one.
    std::string why;
    const auto &m = Sink.Messages;
    // Messages "A", "Program reset" give "A" as the reason. If "Program reset" stands alone, it is
    // the reason itself.
    if (Outcome == tRunOutcome::Reset && m.size() >= 2 && m.back() == "Program reset")
        why = m[m.size() - 2];
    else if (!m.empty())
        why = m.back();
    std::string line = AsUtf8(Settings.Model) + ": ";
    switch (Outcome) {
    case tRunOutcome::Reset:
        line += "run ended with \"Program reset\"";
        break;
    case tRunOutcome::Refused:
        line += "run refused";
        break;
    case tRunOutcome::Paused:
        // The limit explains the stop, so the line ends here without the last message, which may
        // have nothing to do with it. A pause without a limit is worded like an unknown outcome.
        if (Env.LimitReached) {
            line += "run stopped at the limit after " + std::to_string(Control.TicksExecuted()) +
                    " of " + std::to_string(Control.TotalTicks()) + " ticks";
            return line;
        }
        line += "run ended by an unexpected error";
        break;
    default:
        line += "run ended by an unexpected error";
        break;
    }
    if (!why.empty())
        line += ": " + ModelTextToUtf8(why);
    // The question is matched by its exact text, so a change to its wording where it is asked
    // would silently drop this hint.
    if (Outcome == tRunOutcome::Refused && !Settings.Yes && !m.empty() &&
        m.back() == "Sync point with count < 2. Continue?")
        line += " (answered No; --yes answers Yes)";
    return line;
}

void OpenModel(tSession &session, const std::string &fileName, std::ostream &err) {
    OpenModel(session, fileName, nullptr, err);
}

// Opens the model from bytes when they are given, else from the file; fileName names it in the
// messages either way. A failure leaves as an exception, which CliMain maps to an exit status:
// tOutOfMemory to ExitFatal, tFileError to ExitUsage. Messages from a successful load are printed
// as notes.
void OpenModel(tSession &session, const std::string &fileName,
               const std::vector<std::uint8_t> *bytes, std::ostream &err) {
    const std::string shown = AsUtf8(fileName);
    // Load messages get a sink of their own, so that they do not mix with the run's messages,
    // which FailureLine and Header use.
    tRecordingSink loadSink;
    const tOpenOutcome r =
        bytes ? session.Open(*bytes, fileName, loadSink) : session.Open(fileName, loadSink);
    if (r.Load.Result == tLoadResult::OutOfMemory)
        throw tOutOfMemory(shown + ": " + r.Load.Message);
    if (!r.Ok()) {
        // The first text found is used: the load result's message, then the first recorded entry,
        // then a fixed phrase.
        std::string text = r.Load.Message;
        if (text.empty() && !loadSink.Entries.empty())
            text = loadSink.Entries.front().Text;
        if (text.empty())
            text = "Cannot read model";
        if (!r.Load.Detail.empty())
            text += " (" + r.Load.Detail + ")";
        throw tFileError(shown + ": " + ModelTextToUtf8(text));
    }
    for (const auto &e : loadSink.Entries)
        err << shown << ": note: " << ModelTextToUtf8(e.Text) << "\n";
}

std::string SeriesFile(const std::string &dir) {
    return WithSeparator(dir) + "series.csv";
}

// WriteRunCsv pairs these names with its tables by index, so the order here must match its texts
// array. RunCommand uses the same list to check the paths before the run.
std::vector<std::string> RunCsvFiles(const std::string &dir) {
    const std::string base = WithSeparator(dir);
    return {base + "blocks.csv", base + "resources.csv", base + "resources_summary.csv"};
}

// Renders the tables in memory first and hands them over in one call, so no file is touched until
// all the text is ready. A failed write is thrown as tFileError.
void WriteRunCsv(const tScreen &doc, const std::string &dir,
                 const std::function<void(std::size_t)> &beforeRename) {
    std::ostringstream blocks, resources, summary;
    WriteBlocksCsv(doc, blocks);
    WriteResourcesCsv(doc, resources);
    WriteResourcesSummaryCsv(doc, summary);
    const std::vector<std::string> names = RunCsvFiles(dir);
    // The entries in files only point into these strings, which must live until the write below is
    // done.
    const std::string texts[] = {blocks.str(), resources.str(), summary.str()};
    std::vector<tFileToWrite> files;
    for (std::size_t i = 0; i < names.size(); ++i)
        files.push_back(
            {names[i],
             std::span(reinterpret_cast<const std::uint8_t *>(texts[i].data()), texts[i].size())});
    const tWriteFailure failure = WriteFilesReplacing(files, beforeRename);
    if (failure.Result != tWriteResult::Written)
        throw tFileError(AsUtf8(failure.File) + ": Cannot write output file (" + failure.Reason +
                         ")");
}

bool CheckDirectory(const std::string &dir, const char *what, std::ostream &err) {
    // With an error code the test returns false instead of throwing, so a path that cannot be
    // examined is reported as not found too.
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        return true;
    err << AsUtf8(dir) << ": the " << what << " cannot be found\n";
    return false;
}

namespace {

// The work directory must be there, and no other user may put files or links in it in place of the
// diagnosis copies (writable by others without the sticky bit).
bool CheckWorkDirectory(const std::string &dir, std::ostream &err) {
    if (!CheckDirectory(dir, "work directory", err))
        return false;
    const std::string problem = SharedDirectoryProblem(dir);
    if (problem.empty())
        return true;
    err << AsUtf8(dir) << ": the work directory is not used: " << problem
        << ", so other users could put their own files or links in place of the diagnosis "
           "copies\n";
    return false;
}

} // namespace

// An output file must not be the model being run, nor a directory, and its directory must be
// there: told before the run spends its time, after what ("cannot write the run report").
bool CheckOutputFile(const std::string &model, const std::string &file, const char *what,
                     std::ostream &err) {
    const std::string shown = AsUtf8(file);
    if (SameFile(model, file)) {
        err << shown << ": " << what << " (it is the model being run, which it would replace)\n";
        return false;
    }
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    // Holds an errno value, so that the findings made here and a failure of stat share one
    // message: an existing directory gives EISDIR, a parent that is a plain file ENOTDIR.
    int problem = 0;
    // A bare name such as out.json has an empty parent path, which stands for the current
    // directory.
    struct stat st {};
    if (std::filesystem::is_directory(file, ec))
        problem = EISDIR;
    else if (::stat(parent.empty() ? "." : parent.c_str(), &st) != 0)
        problem = errno;
    else if (!S_ISDIR(st.st_mode))
        problem = ENOTDIR;
    if (problem == 0)
        return true;
    err << shown << ": " << what << " (" << std::strerror(problem) << ")\n";
    return false;
}

namespace {

// RecoveryCopies is not set here and keeps the default of tRunSettings.
tRunSettings SettingsOf(const tCliOptions &o) {
    tRunSettings s;
    s.Model = o.Model;
    s.Seed = o.Seed;
    s.NoVariance = o.NoVariance;
    s.Yes = o.Yes;
    s.WorkDir = o.WorkDir;
    s.Limits.MaxTicks = o.MaxTicksLimit;
    s.Limits.TimeLimit = o.TimeLimitSeconds;
    return s;
}

// The directory of the diagnosis copies: --work-dir when given, else the user's state directory
// (made on demand), never the current directory. Empty after a line on err when there is none.
std::string DiagnosisDirectory(const tCliOptions &o, std::ostream &err) {
    // A given directory that fails the check is not replaced by the state directory; the empty
    // result stops the command.
    if (!o.WorkDir.empty())
        return CheckWorkDirectory(o.WorkDir, err) ? o.WorkDir : std::string();
    std::string problem;
    std::string dir = UserStateDirectory(problem);
    if (dir.empty())
        err << "flowvantage-cli: no directory for the diagnosis copies (--work-dir DIR gives "
               "one): "
            << problem << "\n";
    else if (!CheckWorkDirectory(dir, err))
        return std::string();
    return dir;
}

// The run report and the csv files must be files of their own.
bool CheckRunOutputsDistinct(const tCliOptions &o, std::ostream &err) {
    std::vector<tNamedOutput> outputs;
    if (o.Json)
        outputs.push_back({"--json", *o.Json});
    if (o.Csv)
        for (const std::string &f : RunCsvFiles(*o.Csv))
            outputs.push_back({"--csv", f});
    if (o.Events)
        outputs.push_back({"--events", *o.Events});
    if (o.Series)
        outputs.push_back({"--series", SeriesFile(*o.Series)});
    // The usage error is caught here, so that the caller can treat this check like its other ones,
    // which return false after a line on err.
    try {
        CheckDistinctOutputs(outputs);
    } catch (const tUsageError &e) {
        err << "flowvantage-cli: " << e.what() << "\n";
        return false;
    }
    return true;
}

// Checks the paths, opens the model, runs it, then writes the series, the report or summary, and
// the csv files. A failed events or series file is remembered and the rest goes on, while a failed
// report or csv file ends the command at once. WorkDir has to be filled in before SettingsOf
// copies it into the run.
int RunCommand(tCliOptions o, std::ostream &out, std::ostream &err) {
    o.WorkDir = DiagnosisDirectory(o, err);
    if (o.WorkDir.empty() || !CheckRunOutputsDistinct(o, err))
        return ExitUsage;
    if (o.Csv && !CheckDirectory(*o.Csv, "csv directory", err))
        return ExitUsage;
    // A dash sends the report to out, so there is no file to check.
    if (o.Json && *o.Json != "-" &&
        !CheckOutputFile(o.Model, *o.Json, "cannot write the run report", err))
        return ExitUsage;
    if (o.Csv)
        for (const std::string &f : RunCsvFiles(*o.Csv))
            if (!CheckOutputFile(o.Model, f, "Cannot write output file", err))
                return ExitUsage;
    if (o.Events && !CheckOutputFile(o.Model, *o.Events, "Cannot write output file", err))
        return ExitUsage;
    if (o.Series &&
        (!CheckDirectory(*o.Series, "series directory", err) ||
         !CheckOutputFile(o.Model, SeriesFile(*o.Series), "Cannot write output file", err)))
        return ExitUsage;
    tScreen doc;
    tHeadlessRun run(doc, SettingsOf(o));
    OpenModel(run.Session, o.Model, err);
    int status = ExitNormal;
    bool outputFailed = false;
    // Created only after the model is open, since the log is built from the loaded document.
    std::optional<tSeriesLog> series;
    if (o.Series)
        series.emplace(doc);
    if (o.Events) {
        tEventFormat format = tEventFormat::Csv;
        EventFormatByName(o.EventsFormat, format);
        std::string reason;
        // The series listens to the same run as the event log, so both describe one and the same
        // execution.
        status = run.ExecuteRecording(*o.Events, format, reason, series ? &*series : nullptr);
        if (!reason.empty()) {
            err << AsUtf8(*o.Events) << ": Cannot write output file (" << reason << ")\n";
            outputFailed = true;
        }
    } else {
        status = series ? run.ExecuteListening(*series) : run.Execute();
    }
    if (series) {
        const std::string text = series->Finish();
        const std::string file = SeriesFile(*o.Series);
        std::string reason;
        if (WriteFileReplacing(
                file, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()),
                reason) != tWriteResult::Written) {
            err << AsUtf8(file) << ": Cannot write output file (" << reason << ")\n";
            outputFailed = true;
        }
    }
    if (o.Json) {
        const std::string report = run.ReportJson();
        if (*o.Json == "-") {
            out << report;
            out.flush();
        } else {
            std::string reason;
            if (WriteFileReplacing(
                    *o.Json,
                    std::span(reinterpret_cast<const std::uint8_t *>(report.data()), report.size()),
                    reason) != tWriteResult::Written) {
                err << AsUtf8(*o.Json) << ": cannot write the run report (" << reason << ")\n";
                return ExitUsage;
            }
        }
    } else {
        // The summary is printed only without --json, so that a report sent to out is not mixed
        // with other text.
        out << run.SummaryText();
    }
    if (o.Csv) {
        try {
            WriteRunCsv(doc, *o.Csv);
        } catch (const tFileError &e) {
            err << e.what() << "\n";
            return ExitUsage;
        }
    }
    // Comes after the outputs, so that a run that failed still leaves its report and tables
    // behind.
    const std::string failure = run.FailureLine();
    if (!failure.empty())
        err << failure << "\n";
    // An output that could not be written outweighs the run's own status, even after a normal run.
    return outputFailed ? ExitUsage : status;
}

// Shows one view, after a run when RunFirst is set. The diagnosis directory is needed only for
// that run, so a plain report works without one.
int ReportCommand(tCliOptions o, std::ostream &out, std::ostream &err) {
    if (o.RunFirst) {
        o.WorkDir = DiagnosisDirectory(o, err);
        if (o.WorkDir.empty())
            return ExitUsage;
    }
    tScreen doc;
    tHeadlessRun run(doc, SettingsOf(o));
    OpenModel(run.Session, o.Model, err);
    const std::string shown = AsUtf8(o.Model);
    std::string error;
    try {
        // A BLOCK that is not there, or of the wrong kind, is told before a run
        // spends its time; the blocks and their kinds are the same after it.
        if (o.RunFirst && o.Report.View.find(':') != std::string::npos) {
            // This first rendering serves only to find an error, and its text is thrown away. The
            // colon picks out the views that carry an argument, such as histogram:BLOCK.
            std::ostringstream discard;
            if (RenderReport(o.Report, doc, run.Control, discard, error) != 0) {
                err << shown << ": " << error << "\n";
                return ExitUsage;
            }
        }
        const int status = o.RunFirst ? run.Execute() : ExitNormal;
        // The view is collected first, so that an exception halfway through rendering leaves
        // nothing on out.
        std::ostringstream view;
        if (RenderReport(o.Report, doc, run.Control, view, error) != 0) {
            err << shown << ": " << error << "\n";
            return ExitUsage;
        }
        out << view.str();
        out.flush();
        const std::string failure = o.RunFirst ? run.FailureLine() : std::string();
        if (!failure.empty())
            err << failure << "\n";
        return status;
    } catch (const HalvernError &e) {
        err << shown << ": the view cannot be shown: " << ModelTextToUtf8(e.what()) << "\n";
        return ExitFatal;
    }
}

// Nothing is run here, so a plain environment and a sink that answers No are enough.
int InfoCommand(const tCliOptions &o, std::ostream &out, std::ostream &err) {
    tScreen doc;
    tCliSink sink(false);
    tRunEnvironment env;
    tSession session(doc, sink, env);
    OpenModel(session, o.Model, err);
    out << ModelInfoText(doc);
    return ExitNormal;
}

} // namespace

int CliMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    // This command is handed over before parsing and receives the whole argument list, its own
    // name included.
    if (!args.empty() && args[0] == "experiment")
        return ExperimentMain(args, out, err);
    tCliOptions o;
    try {
        o = ParseArguments(args);
    } catch (const tUsageError &e) {
        err << "flowvantage-cli: " << e.what() << "\n";
        return ExitUsage;
    }
    // Help and version are answered here without opening a model; the commands that open one go on
    // to the second switch, inside the try block.
    switch (o.Command) {
    case tCommand::Help:
        out << o.HelpText;
        return ExitNormal;
    case tCommand::Version:
        out << "flowvantage-cli " << VersionText() << "\n";
        return ExitNormal;
    case tCommand::Run:
    case tCommand::Info:
    case tCommand::Report:
        break;
    }
    try {
        switch (o.Command) {
        case tCommand::Run:
            return RunCommand(o, out, err);
        case tCommand::Report:
            return ReportCommand(o, out, err);
        default:
            return InfoCommand(o, out, err);
        }
    } catch (const tFileError &e) {
        err << e.what() << "\n";
        return ExitUsage;
    } catch (const tOutOfMemory &e) {
        err << e.what() << "\n";
        return ExitFatal;
    } catch (const std::bad_alloc &) {
        // This exception carries no model name, unlike the tOutOfMemory thrown by OpenModel, so
        // the line starts with the program's name.
        err << "flowvantage-cli: not enough memory\n";
        return ExitFatal;
    }
}

} // namespace fv::cli
