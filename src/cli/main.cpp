/*
 * Passes the arguments after the program name on, with the process's standard descriptors.
 */
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/output_stream.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return fv::cli::CliMainOnDescriptors(args, STDOUT_FILENO, STDERR_FILENO);
}
