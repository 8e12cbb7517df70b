// flowvantage-cli run in-process, as a user's command would run it, with its exit status and
// what it wrote to standard output and standard error.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/runner.h"

namespace fv::test {

struct tCall {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline tCall Cli(const std::vector<std::string> &args) {
    std::ostringstream out, err;
    tCall c;
    c.Status = cli::CliMain(args, out, err);
    c.Out = out.str();
    c.Err = err.str();
    return c;
}

// The bytes of a file the command wrote (empty when there is none).
inline std::string ReadFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace fv::test
