// The files one command writes, checked together before it runs: no two of its outputs may be
// the same file, and standard output ("-") takes one of them at most.
#pragma once

#include <string>
#include <vector>

namespace fv::cli {

struct tNamedOutput {
    std::string Option; // "--json", "--csv" (for one of the files it writes in its directory)
    std::string File;   // as given; "-" is standard output
};

// Raises tUsageError naming both options and the file when two outputs are one file: the same
// device and inode when both exist, else the same path once made absolute, normalised and
// resolved as far as it exists.
void CheckDistinctOutputs(const std::vector<tNamedOutput> &outputs);

} // namespace fv::cli
