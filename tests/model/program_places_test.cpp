// Where the program finds its data (beside it in the build tree, in share/flowvantage beside bin/
// once installed, wherever the prefix lies) and the user's state directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "model/settings.h"
#include "support/temp_dir.h"

namespace fv {
namespace {

namespace fs = std::filesystem;

TEST(ProgramData, FoundBesideTheProgramOrInShareBesideBin) {
    const test::tTempDir root;
    const fs::path build = fs::path(root.Dir()) / "build" / "src" / "app";
    const fs::path prefix = fs::path(root.Dir()) / "opt" / "fv";
    const fs::path bare = fs::path(root.Dir()) / "elsewhere" / "bin";
    fs::create_directories(build);
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "flowvantage");
    fs::create_directories(bare);
    std::ofstream(build / "HELP.HLP") << "help";
    const fs::path fresh = fs::path(root.Dir()) / "fresh";
    fs::create_directories(fresh);

    struct tCase {
        std::string ProgramDir;
        std::string Directory; // empty: refused
        bool Installed;
    };
    const tCase cases[] = {
        // The build tree, with the help file beside the program.
        {build.string() + "/", build.string() + "/", false},
        // An installed program, at any prefix, with or without the separator.
        {(prefix / "bin").string() + "/", (prefix / "share" / "flowvantage").string() + "/", true},
        {(prefix / "bin").string(), (prefix / "share" / "flowvantage").string() + "/", true},
        // A bin directory without its data is an installed program that lost it.
        {bare.string() + "/", "", false},
        // Anywhere else (a build tree before the help file is packed): the program's directory.
        {fresh.string() + "/", fresh.string() + "/", false},
    };
    for (const tCase &c : cases) {
        std::string problem;
        const tProgramData data = FindProgramData(c.ProgramDir, problem);
        EXPECT_EQ(data.Directory, c.Directory) << c.ProgramDir;
        EXPECT_EQ(data.Installed, c.Installed) << c.ProgramDir;
        EXPECT_EQ(problem.empty(), !c.Directory.empty()) << problem;
    }
    std::string problem;
    FindProgramData(bare.string() + "/", problem);
    EXPECT_NE(problem.find("share/flowvantage: the program's data cannot be found"),
              std::string::npos)
        << problem;
}

// The environment of one test, put back afterwards.
class tEnvironment {
public:
    explicit tEnvironment(const char *name) : Name(name) {
        if (const char *v = std::getenv(name))
            Old = v;
    }
    ~tEnvironment() {
        if (Old)
            ::setenv(Name, Old->c_str(), 1);
        else
            ::unsetenv(Name);
    }
    void Set(const std::optional<std::string> &value) {
        if (value)
            ::setenv(Name, value->c_str(), 1);
        else
            ::unsetenv(Name);
    }

private:
    const char *Name;
    std::optional<std::string> Old;
};

TEST(UserStateDirectory, XdgStateHomeElseHomeMadeForTheUserAlone) {
    const test::tTempDir root;
    tEnvironment state("XDG_STATE_HOME"), home("HOME");
    const std::string xdg = root.File("xdg");
    const std::string user = root.File("home");
    struct tCase {
        std::optional<std::string> State, Home;
        std::string Expected; // empty: none
    };
    const tCase cases[] = {
        {xdg, user, xdg + "/flowvantage/"},
        // A relative XDG_STATE_HOME is to be ignored.
        {std::string("relative/state"), user, user + "/.local/state/flowvantage/"},
        {std::nullopt, user, user + "/.local/state/flowvantage/"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const tCase &c : cases) {
        state.Set(c.State);
        home.Set(c.Home);
        std::string problem;
        EXPECT_EQ(UserStateDirectory(problem), c.Expected);
        EXPECT_EQ(problem.empty(), !c.Expected.empty()) << problem;
        if (c.Expected.empty())
            continue;
        EXPECT_TRUE(fs::is_directory(c.Expected));
        EXPECT_EQ(fs::status(c.Expected).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // A file where the directory would be: no directory, and the reason.
    const std::string blocked = root.File("blocked");
    std::ofstream(blocked) << "x";
    state.Set(blocked);
    std::string problem;
    EXPECT_EQ(UserStateDirectory(problem), "");
    EXPECT_NE(problem.find("blocked/flowvantage"), std::string::npos) << problem;
}

} // namespace
} // namespace fv
