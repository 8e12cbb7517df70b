// The headless runner behind flowvantage-cli: opens a model as File Open does,
// runs it as the Run command does through tRunControl, and reports: the run
// report, its csv files, or one result view. Its message sink records every
// message (the report's "messages") and answers the sync point question Yes
// only when told to; its environment writes the diagnosis copies into the work
// directory and does nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/report.h"
#include "engine/run_control.h"
#include "model/document.h"
#include "model/messages.h"
#include "session/event_log.h"
#include "session/run_outcome.h"
#include "session/session.h"

namespace fv::cli {

// Exit statuses and outcome names of flowvantage-cli: the session's (session/run_outcome.h).
using fv::ExitFatal;
using fv::ExitLimit;
using fv::ExitNormal;
using fv::ExitRefused;
using fv::ExitReset;
using fv::ExitStatus;
using fv::ExitUsage;
using fv::OutcomeName;

// A file that cannot be read or written; the text names the file and the
// problem.
class tFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Not enough memory for what the command needs (exit status 1).
class tOutOfMemory : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a run stops before its end.
struct tRunLimits {
    std::optional<std::int64_t> MaxTicks; // --max-ticks: ticks executed at most
    std::optional<double> TimeLimit;      // --time-limit: seconds of the tick loop at most
};

class tCliSink : public MessageSink {
public:
    explicit tCliSink(bool answerYes) : AnswerYes(answerYes) {}
    void Show(std::string_view text, std::string_view caption, tIcon icon) override;
    tAnswer Ask(std::string_view text, std::string_view caption, tIcon icon,
                tButtons buttons) override;
    void Beep() override {}

    bool AnswerYes;
    std::vector<std::string> Messages; // every message and question, in order
};

class tCliEnvironment : public tRunEnvironment {
public:
    tCliEnvironment(tScreen &doc, std::string workDir) : Doc(doc), WorkDir(std::move(workDir)) {}
    // "fvg.qmz" (the model; the document keeps its own file name) and "ini.qmz"
    // (the built-in settings) in the work directory. Raises tFileError.
    bool SaveRecoveryCopies() override;
    void EndProgram() override { EndRequested = true; }
    // The limits pause the run before the tick that would pass them; nothing else does.
    bool PauseRequested() override;
    // Checks before the tick limit; with a time limit, a thousand at a time.
    std::int64_t SkipPauseChecks(std::int64_t wanted) override;
    // Starts the clock of the time limit.
    void StartLimits(const tRunControl &control, const tRunLimits &limits);

    tScreen &Doc;
    std::string WorkDir;
    // The session's preferences, for the settings copy; none: the built-in ones.
    const tPreferences *Preferences = nullptr;
    // Off: no copies (a run inside another program writes nothing).
    bool RecoveryCopies = true;
    bool EndRequested = false;
    bool LimitReached = false;

private:
    const tRunControl *Control = nullptr;
    tRunLimits Limits;
    std::chrono::steady_clock::time_point Deadline;
};

struct tRunSettings {
    std::string Model;                 // the model file name as given; goes into the report
    std::optional<std::uint32_t> Seed; // as if randomize were off and this the stored seed
    bool NoVariance = false;
    bool Yes = false;
    std::string WorkDir = ".";
    bool RecoveryCopies = true; // the diagnosis copies in the work directory at the start
    tRunLimits Limits;
};

// One run of a document that is already open.
class tHeadlessRun {
public:
    tHeadlessRun(tScreen &doc, tRunSettings settings);

    // The Run command; returns the exit status. Raises tFileError when a
    // diagnosis copy cannot be written (the run does not start).
    int Execute();
    // The same, writing the event log of the run into the file as the run goes; the file is
    // replaced only when the log is complete. reason receives why it could not be written (empty
    // when it was). Raises what Execute raises.
    // also, when given, hears the events too.
    int ExecuteRecording(const std::string &fileName, tEventFormat format, std::string &reason,
                         tEventSink *also = nullptr);
    // Execute with a listener of the run's events.
    int ExecuteListening(tEventSink &events);

    tReportHeader Header() const;
    std::string ReportJson() const { return RunReportJson(Header(), Control); }
    std::string SummaryText() const { return RunSummaryText(Header(), Control); }
    // One line for standard error when the run did not end normally, else empty.
    std::string FailureLine() const;

    tRunSettings Settings;
    tCliSink Sink;
    tCliEnvironment Env;
    tSession Session;
    tRunControl &Control;
    tRunOutcome Outcome = tRunOutcome::Refused;
    bool Executed = false;

private:
    std::uint32_t StoredSeed = 0;
    bool StoredRandomize = true;
};

// Opens a model file into the session as File Open does. The load's messages (an
// old format converted) go to err as notes. Raises tFileError with
// "FILE: problem".
void OpenModel(tSession &session, const std::string &fileName, std::ostream &err);
// The same on the file's bytes read before (none: read the file).
void OpenModel(tSession &session, const std::string &fileName,
               const std::vector<std::uint8_t> *bytes, std::ostream &err);

// Writes DIR/blocks.csv, DIR/resources.csv and DIR/resources_summary.csv of the document (the
// spreadsheet form of its results), all or none: a failure leaves them as they were.
// beforeRename is WriteFilesReplacing's. Raises tFileError.
void WriteRunCsv(const tScreen &doc, const std::string &dir,
                 const std::function<void(std::size_t)> &beforeRename = {});

// series.csv in the directory (run --series).
std::string SeriesFile(const std::string &dir);

// blocks.csv, resources.csv and resources_summary.csv in the directory.
std::vector<std::string> RunCsvFiles(const std::string &dir);

// Whether dir is a directory; else a line on err naming it as the `what` (such as "work
// directory").
bool CheckDirectory(const std::string &dir, const char *what, std::ostream &err);
// An output file must not be the model, nor a directory, and its directory must be there; else a
// line on err naming the file, `what` and the reason.
bool CheckOutputFile(const std::string &model, const std::string &file, const char *what,
                     std::ostream &err);

// The whole program: arguments after the program name; the exit status.
int CliMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

// The version of the build.
const char *VersionText();

} // namespace fv::cli
