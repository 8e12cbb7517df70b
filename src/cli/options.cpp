#include "cli/options.h"

#include <charconv>

namespace fv::cli {

std::uint32_t ParseSeed(const std::string &text) {
    long long v = 0;
    const char *first = text.data();
    const char *last = text.data() + text.size();
    auto r = std::from_chars(first, last, v);
    if (text.empty() || r.ec == std::errc::invalid_argument || r.ptr != last)
        throw tUsageError("--seed: \"" + text + "\" is not a whole number");
    if (r.ec == std::errc::result_out_of_range || v < -2147483648LL || v > 4294967295LL)
        throw tUsageError("--seed: " + text + " does not fit in 32 bits");
    return static_cast<std::uint32_t>(v);
}

std::string UsageText() {
    return "Usage: flowvantage-cli run MODEL.FVG [--seed N] [--no-variance] "
           "[--yes]\n"
           "                          [--json FILE|-] [--work-dir DIR]\n"
           "       flowvantage-cli info MODEL.FVG\n"
           "       flowvantage-cli --help | --version\n"
           "\n"
           "run   opens the model, runs it to its end and prints a summary, or "
           "with --json the\n"
           "      run report (\"-\" for standard output).\n"
           "      --seed N       seed the generator with N (as if randomize were "
           "off)\n"
           "      --no-variance  every delay equals its mean\n"
           "      --yes          answer Yes to \"Sync point with count < 2. "
           "Continue?\"\n"
           "      --work-dir DIR where the diagnosis copies fvg.qmz and ini.qmz "
           "are written\n"
           "                     (default: the current directory)\n"
           "info  prints the model's file name, dates, elements per kind and "
           "resources.\n"
           "\n"
           "Exit status: 0 normal completion, 2 usage or file error, 3 program "
           "reset,\n"
           "4 run refused.\n";
}

tCliOptions ParseArguments(const std::vector<std::string> &args) {
    tCliOptions o;
    if (args.empty())
        throw tUsageError("no command given (try --help)");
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
    else if (command == "info")
        o.Command = tCommand::Info;
    else
        throw tUsageError("unknown command \"" + command + "\" (try --help)");

    bool haveModel = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw tUsageError(arg + " needs a value");
            return args[++i];
        };
        auto flag = [&] {
            if (inlineValue)
                throw tUsageError(arg + " takes no value");
        };
        if (arg == "--help" || arg == "-h") {
            o.Command = tCommand::Help;
            return o;
        }
        bool runOption = arg == "--seed" || arg == "--no-variance" || arg == "--yes" ||
                         arg == "--json" || arg == "--work-dir";
        if (runOption && o.Command != tCommand::Run)
            throw tUsageError(arg + " is an option of run only");
        if (arg == "--seed") {
            o.Seed = ParseSeed(value());
        } else if (arg == "--no-variance") {
            flag();
            o.NoVariance = true;
        } else if (arg == "--yes") {
            flag();
            o.Yes = true;
        } else if (arg == "--json") {
            o.Json = value();
            if (o.Json->empty())
                throw tUsageError("--json needs a file name or -");
        } else if (arg == "--work-dir") {
            o.WorkDir = value();
            if (o.WorkDir.empty())
                throw tUsageError("--work-dir needs a directory");
        } else if (arg.size() > 1 && arg[0] == '-') {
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
    return o;
}

} // namespace fv::cli
