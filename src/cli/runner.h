// The headless runner behind flowvantage-cli: opens a model as File Open does,
// runs it as the Run command does through tRunControl, and reports: the run
// report, its csv files, or one result view. Its message sink records every
// message (the report's "messages") and answers the sync point question Yes
// only when told to; its environment writes the diagnosis copies into the work
// directory and does nothing else.
#pragma once

#include <cstdint>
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
#include "session/session.h"

namespace fv::cli {

// Exit statuses of flowvantage-cli.
inline constexpr int ExitNormal = 0;
inline constexpr int ExitFatal = 1; // an error outside the program's family ended the run
inline constexpr int ExitUsage = 2; // usage and file errors
inline constexpr int ExitReset = 3;
inline constexpr int ExitRefused = 4;

// A file that cannot be read or written; the text names the file and the
// problem.
class tFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

    tScreen &Doc;
    std::string WorkDir;
    bool EndRequested = false;
};

struct tRunSettings {
    std::string Model;                 // the model file name as given; goes into the report
    std::optional<std::uint32_t> Seed; // as if randomize were off and this the stored seed
    bool NoVariance = false;
    bool Yes = false;
    std::string WorkDir = ".";
};

// One run of a document that is already open.
class tHeadlessRun {
public:
    tHeadlessRun(tScreen &doc, tRunSettings settings);

    // The Run command; returns the exit status. Raises tFileError when a
    // diagnosis copy cannot be written (the run does not start).
    int Execute();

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

// "normal", "reset", "refused", "paused", "fatal".
const char *OutcomeName(tRunOutcome outcome);
int ExitStatus(tRunOutcome outcome);

// Opens a model file into the session as File Open does. The load's messages (an
// old format converted) go to err as notes. Raises tFileError with
// "FILE: problem".
void OpenModel(tSession &session, const std::string &fileName, std::ostream &err);

// Writes DIR/blocks.csv and DIR/resources.csv of the document (the spreadsheet
// form of its results). Both are written to temporary files first and renamed
// into place only when both are complete, so a failure leaves neither half
// written. Raises tFileError.
void WriteRunCsv(const tScreen &doc, const std::string &dir);

// The whole program: arguments after the program name; the exit status.
int CliMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

// The version of the build.
const char *VersionText();

} // namespace fv::cli
