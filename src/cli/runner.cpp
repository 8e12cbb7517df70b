#include "cli/runner.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "cli/experiment.h"
#include "cli/info.h"
#include "cli/json.h"
#include "cli/options.h"
#include "model/errors.h"
#include "model/model_file.h"
#include "model/settings.h"
#include "results/report_views.h"
#include "results/run_csv.h"

#ifndef FV_VERSION
#define FV_VERSION "unknown"
#endif

namespace fv::cli {

const char *VersionText() {
    return FV_VERSION;
}

void tCliSink::Show(std::string_view text, std::string_view, tIcon) {
    Messages.emplace_back(text);
}

tAnswer tCliSink::Ask(std::string_view text, std::string_view, tIcon, tButtons) {
    Messages.emplace_back(text);
    return AnswerYes ? tAnswer::Yes : tAnswer::No;
}

// A copy that cannot be written is a file error of the run command (exit status 2).
bool tCliEnvironment::SaveRecoveryCopies() {
    const std::string dir = WithSeparator(WorkDir);
    tRecordingSink quiet;
    const std::string model = dir + "fvg.qmz";
    if (!SaveModel(Doc, model, quiet, tSaveMode::DiagnosisCopy))
        throw tFileError(
            model + ": " +
            (quiet.Entries.empty() ? "Cannot write output file" : quiet.Entries.front().Text));
    const std::string settings = dir + "ini.qmz";
    if (!WriteSettings(settings))
        throw tFileError(settings + ": Cannot write output file");
    return true;
}

const char *OutcomeName(tRunOutcome outcome) {
    switch (outcome) {
    case tRunOutcome::Normal:
        return "normal";
    case tRunOutcome::Reset:
        return "reset";
    case tRunOutcome::Refused:
        return "refused";
    case tRunOutcome::Paused:
        return "paused";
    case tRunOutcome::Fatal:
        return "fatal";
    }
    return "";
}

int ExitStatus(tRunOutcome outcome) {
    switch (outcome) {
    case tRunOutcome::Normal:
        return ExitNormal;
    case tRunOutcome::Reset:
        return ExitReset;
    case tRunOutcome::Refused:
        return ExitRefused;
    case tRunOutcome::Paused:
    case tRunOutcome::Fatal:
        break;
    }
    return ExitFatal;
}

tHeadlessRun::tHeadlessRun(tScreen &doc, tRunSettings settings)
    : Settings(std::move(settings))
    , Sink(Settings.Yes)
    , Env(doc, Settings.WorkDir)
    , Control(doc, Sink, Env) {}

int tHeadlessRun::Execute() {
    tScreen &doc = Control.Doc;
    if (Settings.Seed) {
        doc.Randomize = false;
        doc.Seed = static_cast<std::int32_t>(*Settings.Seed);
    }
    StoredRandomize = doc.Randomize;
    StoredSeed = static_cast<std::uint32_t>(doc.Seed);
    Control.Ctx.NoVariance = Settings.NoVariance;
    Executed = true;
    Outcome = Control.Run();
    return ExitStatus(Outcome);
}

tReportHeader tHeadlessRun::Header() const {
    tReportHeader h;
    h.Model = Settings.Model;
    h.Outcome = OutcomeName(Outcome);
    h.Messages = Sink.Messages;
    // A refused run never seeded the generator: report the seed it would have
    // used.
    if (Outcome == tRunOutcome::Refused)
        h.Seed = Settings.Seed ? *Settings.Seed : (StoredRandomize ? 0u : StoredSeed);
    else
        h.Seed = Control.StartSeed;
    return h;
}

std::string tHeadlessRun::FailureLine() const {
    if (Outcome == tRunOutcome::Normal)
        return {};
    // The message that tells why: the one before "Program reset", else the last
    // one.
    std::string why;
    const auto &m = Sink.Messages;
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
    default:
        line += "run ended by an unexpected error";
        break;
    }
    if (!why.empty())
        line += ": " + Latin1ToUtf8(why);
    if (Outcome == tRunOutcome::Refused && !Settings.Yes && !m.empty() &&
        m.back() == "Sync point with count < 2. Continue?")
        line += " (answered No; --yes answers Yes)";
    return line;
}

void OpenModel(tRunControl &control, const std::string &fileName, std::ostream &err) {
    std::error_code ec;
    const std::filesystem::path path(fileName);
    const std::string shown = AsUtf8(fileName);
    if (!std::filesystem::exists(path, ec))
        throw tFileError(shown + ": Cannot open input file (no such file)");
    if (std::filesystem::is_directory(path, ec))
        throw tFileError(shown + ": Cannot open input file (it is a directory)");
    tRecordingSink loadSink;
    const tLoadOutcome r = LoadModel(control.Doc, fileName, loadSink);
    if (!r.Ok()) {
        std::string text = r.Message;
        if (text.empty() && !loadSink.Entries.empty())
            text = loadSink.Entries.front().Text;
        if (text.empty())
            text = "Cannot read model";
        if (!r.Detail.empty())
            text += " (" + r.Detail + ")";
        throw tFileError(shown + ": " + Latin1ToUtf8(text));
    }
    for (const auto &e : loadSink.Entries)
        err << shown << ": note: " << Latin1ToUtf8(e.Text) << "\n";
    control.Doc.Selected = -1;
    control.NetworkBuild();
    control.Doc.Modified = false;
    if (r.Header.Version() != ModelFileVersion) {
        LastHeaderRead = tFileHeader{};
        control.Doc.Modified = true;
        err << shown << ": note: Converting old model to current format.\n";
    }
}

void WriteRunCsv(const tScreen &doc, const std::string &dir) {
    std::ostringstream blocks, resources;
    WriteBlocksCsv(doc, blocks);
    WriteResourcesCsv(doc, resources);
    const std::string base = WithSeparator(dir);
    struct tOutput {
        std::string Final, Temporary, Text;
    };
    tOutput files[] = {{base + "blocks.csv", base + "blocks.csv.tmp", blocks.str()},
                       {base + "resources.csv", base + "resources.csv.tmp", resources.str()}};
    // Only files: a directory of that name is not ours to remove.
    auto removeTemporaries = [&] {
        std::error_code ignored;
        for (const tOutput &f : files)
            if (std::filesystem::is_regular_file(f.Temporary, ignored))
                std::filesystem::remove(f.Temporary, ignored);
    };
    // A rename onto a directory fails, and only after the other file may have
    // been renamed: refuse before anything is written.
    for (const tOutput &f : files) {
        std::error_code ec;
        if (std::filesystem::is_directory(f.Final, ec))
            throw tFileError(AsUtf8(f.Final) + ": Cannot write output file (it is a directory)");
    }
    for (const tOutput &f : files) {
        std::ofstream out(f.Temporary, std::ios::binary | std::ios::trunc);
        out << f.Text;
        out.close();
        if (!out) {
            removeTemporaries();
            throw tFileError(AsUtf8(f.Final) + ": Cannot write output file");
        }
    }
    for (const tOutput &f : files) {
        std::error_code ec;
        std::filesystem::rename(f.Temporary, f.Final, ec);
        if (ec) {
            removeTemporaries();
            throw tFileError(AsUtf8(f.Final) + ": Cannot write output file (" + ec.message() + ")");
        }
    }
}

namespace {

bool CheckDirectory(const std::string &dir, const char *what, std::ostream &err) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        return true;
    err << AsUtf8(dir) << ": the " << what << " cannot be found\n";
    return false;
}

tRunSettings SettingsOf(const tCliOptions &o) {
    tRunSettings s;
    s.Model = o.Model;
    s.Seed = o.Seed;
    s.NoVariance = o.NoVariance;
    s.Yes = o.Yes;
    s.WorkDir = o.WorkDir;
    return s;
}

int RunCommand(const tCliOptions &o, std::ostream &out, std::ostream &err) {
    if (!CheckDirectory(o.WorkDir, "work directory", err))
        return ExitUsage;
    if (o.Csv && !CheckDirectory(*o.Csv, "csv directory", err))
        return ExitUsage;
    tScreen doc;
    tHeadlessRun run(doc, SettingsOf(o));
    OpenModel(run.Control, o.Model, err);
    const int status = run.Execute();
    if (o.Json) {
        const std::string report = run.ReportJson();
        if (*o.Json == "-") {
            out << report;
            out.flush();
        } else {
            std::ofstream f(*o.Json, std::ios::binary | std::ios::trunc);
            f << report;
            f.close();
            if (!f) {
                err << AsUtf8(*o.Json) << ": cannot write the run report\n";
                return ExitUsage;
            }
        }
    } else {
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
    const std::string failure = run.FailureLine();
    if (!failure.empty())
        err << failure << "\n";
    return status;
}

int ReportCommand(const tCliOptions &o, std::ostream &out, std::ostream &err) {
    if (o.RunFirst && !CheckDirectory(o.WorkDir, "work directory", err))
        return ExitUsage;
    tScreen doc;
    tHeadlessRun run(doc, SettingsOf(o));
    OpenModel(run.Control, o.Model, err);
    const std::string shown = AsUtf8(o.Model);
    std::string error;
    try {
        // A BLOCK that is not there, or of the wrong kind, is told before a run
        // spends its time; the blocks and their kinds are the same after it.
        if (o.RunFirst && o.Report.View.find(':') != std::string::npos) {
            std::ostringstream discard;
            if (RenderReport(o.Report, doc, run.Control, discard, error) != 0) {
                err << shown << ": " << error << "\n";
                return ExitUsage;
            }
        }
        const int status = o.RunFirst ? run.Execute() : ExitNormal;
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
        err << shown << ": the view cannot be shown: " << Latin1ToUtf8(e.what()) << "\n";
        return ExitFatal;
    }
}

int InfoCommand(const tCliOptions &o, std::ostream &out, std::ostream &err) {
    tScreen doc;
    tCliSink sink(false);
    tRunEnvironment env;
    tRunControl control(doc, sink, env);
    OpenModel(control, o.Model, err);
    out << ModelInfoText(doc);
    return ExitNormal;
}

} // namespace

int CliMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    if (!args.empty() && args[0] == "experiment")
        return ExperimentMain(args, out, err);
    tCliOptions o;
    try {
        o = ParseArguments(args);
    } catch (const tUsageError &e) {
        err << "flowvantage-cli: " << e.what() << "\n";
        return ExitUsage;
    }
    switch (o.Command) {
    case tCommand::Help:
        out << UsageText();
        return ExitNormal;
    case tCommand::Version:
        out << "flowvantage-cli " << VersionText() << "\n";
        return ExitNormal;
    case tCommand::Run:
    case tCommand::Info:
    case tCommand::Report:
        break;
    }
    // Like the program before it has read a settings file: the diagnosis copy of
    // the settings is the built-in one.
    ApplySettings(BuiltInSettings());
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
    }
}

} // namespace fv::cli
