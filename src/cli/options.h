// The command line of flowvantage-cli: a command (run, report, info, experiment, help, version),
// the model file and the options of run and report, taken apart by CLI11 (each command with its
// own --help; "--opt=value" and "--" as usual). Parsing never touches a file, so it checks only
// what the words themselves say (a view's name, a format, a seed); whether a BLOCK exists is for
// the model to answer. Errors are tUsageError with a one-line text that names the option.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/report_views.h"

namespace CLI {
class App;
}

namespace fv::cli {

class tUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class tCommand { Help, Version, Run, Info, Report };

struct tCliOptions {
    tCommand Command = tCommand::Help;
    std::string Model;                         // the model file as given
    std::optional<std::uint32_t> Seed;         // --seed: the generator state, as the 32-bit pattern
    bool NoVariance = false;                   // --no-variance
    bool Yes = false;                          // --yes: answer Yes to the sync point question
    std::optional<std::int64_t> MaxTicksLimit; // --max-ticks N
    std::optional<double> TimeLimitSeconds;    // --time-limit SECONDS
    std::optional<std::string> Json;           // --json FILE, "-" for standard output
    std::string WorkDir;                       // --work-dir: where the diagnosis copies go;
                                               // empty: the user's state directory
    std::optional<std::string> Csv;            // --csv DIR: blocks.csv and resources.csv (run)
    bool RunFirst = false;                     // --run: report on the state after a run
    tReportRequest Report;                     // --view, --format, --time, --order, --path-time
    std::string HelpText;                      // Help: the help of the command asked about
};

// The arguments after the program name. Raises tUsageError.
tCliOptions ParseArguments(const std::vector<std::string> &args);

// A seed as typed: a decimal from 0 to 4294967295, the generator state as a run report prints
// it. Raises tUsageError.
std::uint32_t ParseSeed(const std::string &text);

// The program's style for a CLI11 command, set before its options are added: in the help the
// usage first and every text broken to fit 80 columns; an option given twice takes its last value.
void UseHelpStyle(CLI::App &app);
// An option that takes a value, kept as its word in a member of a command's words W (checked
// and converted once the parser is done), with its value's name in the help and the help text.
template<class W> struct tWordOption {
    const char *Name;
    std::string W::*Into;
    const char *Type;
    std::string Help;
};
template<class tApp, class W>
void AddWordOptions(tApp &app, W &words, const std::vector<tWordOption<W>> &options) {
    for (const tWordOption<W> &v : options)
        app.add_option(v.Name, words.*v.Into, v.Help)->type_name(v.Type);
}
// --no-variance and --yes, the flags of every command that runs a model.
void AddRunFlags(CLI::App &app, bool &noVariance, bool &yes);

// A CLI11 parse error in the program's words ("--seed needs a value", "--yes takes no value").
std::string CommandLineProblem(const std::string &what);

// The help of a command ("run", "report", "info"), or of the whole program for any other word.
std::string UsageText(const std::string &command = {});

} // namespace fv::cli
