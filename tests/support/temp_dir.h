// A fresh directory under the system's temporary directory for one test, removed afterwards.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fv::test {

// Names the directory from the process id and a counter shared by all instances, so live objects
// and concurrent test processes get different paths.
class tTempDir {
public:
    tTempDir() {
        static std::atomic<int> counter{0};
        Path = std::filesystem::temp_directory_path() /
               ("fv_cli_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Process ids recur, so a killed run may have left this name behind with files in it.
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~tTempDir() {
        // With an error code a failed removal is ignored; an exception leaving the destructor
        // would end the process.
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    // A copy's destructor would delete the directory while the other object still uses it.
    tTempDir(const tTempDir &) = delete;
    tTempDir &operator=(const tTempDir &) = delete;

    // Only joins the path; the file itself is not created.
    std::string File(const std::string &name) const { return (Path / name).string(); }
    std::string Dir() const { return Path.string(); }

    std::filesystem::path Path;
};

} // namespace fv::test
