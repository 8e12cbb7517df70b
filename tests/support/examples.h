// The example models shipped in examples/, which tests run as a user would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fv::test {

inline std::filesystem::path ExamplesDir() {
    return std::filesystem::path(FV_SOURCE_DIR) / "examples";
}

inline std::string Example(const std::string &name) {
    return (ExamplesDir() / name).string();
}

// Every example model (*.FVG), in the directory's order.
inline std::vector<std::filesystem::path> ExampleModels() {
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(ExamplesDir()))
        if (e.path().extension() == ".FVG")
            files.push_back(e.path());
    return files;
}

} // namespace fv::test
