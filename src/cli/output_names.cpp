/*
 * Looks at a command's outputs in two steps: first the "-" entries, of which one may stand, then
 * each pair of real files, each pair once. The first clash found ends the check with a
 * tUsageError.
 */
#include "cli/output_names.h"

#include <filesystem>

#include "cli/json.h"
#include "cli/options.h"
#include "model/file_io.h"
#include "model/text.h"

namespace fv::cli {

namespace {

// Falls back step by step instead of failing: the text as given when no absolute path can be
// formed, the lexically normalised path when resolving fails.
std::string PathKey(const std::string &file) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec)
        return file;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : resolved).string();
}

} // namespace

void CheckDistinctOutputs(const std::vector<tNamedOutput> &outputs) {
    const tNamedOutput *console = nullptr;
    for (const tNamedOutput &o : outputs) {
        if (o.File != "-")
            continue;
        if (console)
            throw tUsageError(console->Option + " and " + o.Option +
                              " both name standard output (\"-\"); it takes one of them only");
        console = &o;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const tNamedOutput &a = outputs[i];
            const tNamedOutput &b = outputs[j];
            if (a.File == "-" || b.File == "-")
                continue;
            // Both tests are needed: two hard links have different paths, while files not yet
            // written, such as "out.json" and "./out.json", can be matched only by path.
            if (SameFile(a.File, b.File) || PathKey(a.File) == PathKey(b.File))
                throw tUsageError(a.Option + " and " + b.Option + " name the same file " +
                                  Quoted(AsUtf8(b.File)) + "; one would replace the other");
        }
}

} // namespace fv::cli
