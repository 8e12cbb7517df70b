#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace fv::cli {
namespace {

using tArgs = std::vector<std::string>;

TEST(CliArguments, RunTakesItsOptionsInAnyOrder) {
    tCliOptions o = ParseArguments({"run", "--seed", "7", "m.FVG", "--no-variance", "--yes",
                                    "--json", "-", "--work-dir", "/tmp"});
    EXPECT_EQ(o.Command, tCommand::Run);
    EXPECT_EQ(o.Model, "m.FVG");
    ASSERT_TRUE(o.Seed);
    EXPECT_EQ(*o.Seed, 7u);
    EXPECT_TRUE(o.NoVariance);
    EXPECT_TRUE(o.Yes);
    ASSERT_TRUE(o.Json);
    EXPECT_EQ(*o.Json, "-");
    EXPECT_EQ(o.WorkDir, "/tmp");

    tCliOptions d = ParseArguments({"run", "m.FVG"});
    EXPECT_FALSE(d.Seed);
    EXPECT_FALSE(d.Json);
    EXPECT_FALSE(d.NoVariance || d.Yes);
    EXPECT_EQ(d.WorkDir, ".");

    tCliOptions eq = ParseArguments({"run", "--seed=12", "--json=r.json", "m.FVG"});
    EXPECT_EQ(*eq.Seed, 12u);
    EXPECT_EQ(*eq.Json, "r.json");
}

TEST(CliArguments, SeedIsTakenAsIts32BitPattern) {
    EXPECT_EQ(ParseSeed("0"), 0u);
    EXPECT_EQ(ParseSeed("4294967295"), 4294967295u);
    EXPECT_EQ(ParseSeed("-1"), 4294967295u);
    EXPECT_EQ(ParseSeed("-2147483648"), 2147483648u);
}

TEST(CliArguments, HelpAndVersion) {
    EXPECT_EQ(ParseArguments({"--help"}).Command, tCommand::Help);
    EXPECT_EQ(ParseArguments({"run", "m.FVG", "--help"}).Command, tCommand::Help);
    EXPECT_EQ(ParseArguments({"--version"}).Command, tCommand::Version);
    EXPECT_EQ(ParseArguments({"info", "m.FVG"}).Command, tCommand::Info);
}

TEST(CliArguments, ErrorsSayWhatIsWrong) {
    struct tCase {
        tArgs Args;
        std::string Message;
    };
    const tCase cases[] = {
        {{}, "no command given (try --help)"},
        {{"simulate", "m.FVG"}, "unknown command \"simulate\" (try --help)"},
        {{"run"}, "run: no model file given"},
        {{"info"}, "info: no model file given"},
        {{"run", "a.FVG", "b.FVG"}, "more than one model file given: \"a.FVG\" and \"b.FVG\""},
        {{"run", "m.FVG", "--fast"}, "unknown option \"--fast\""},
        {{"run", "m.FVG", "--seed"}, "--seed needs a value"},
        {{"run", "m.FVG", "--seed", "12x"}, "--seed: \"12x\" is not a whole number"},
        {{"run", "m.FVG", "--seed", ""}, "--seed: \"\" is not a whole number"},
        {{"run", "m.FVG", "--seed", "4294967296"}, "--seed: 4294967296 does not fit in 32 bits"},
        {{"run", "m.FVG", "--seed", "-2147483649"}, "--seed: -2147483649 does not fit in 32 bits"},
        {{"run", "m.FVG", "--seed", "99999999999999999999"},
         "--seed: 99999999999999999999 does not fit in 32 bits"},
        {{"run", "m.FVG", "--json"}, "--json needs a value"},
        {{"run", "m.FVG", "--json", ""}, "--json needs a file name or -"},
        {{"run", "m.FVG", "--work-dir"}, "--work-dir needs a value"},
        {{"run", "m.FVG", "--yes=no"}, "--yes takes no value"},
        {{"info", "m.FVG", "--seed", "1"}, "--seed is an option of run only"},
        {{"info", "m.FVG", "--json", "-"}, "--json is an option of run only"},
    };
    for (const tCase &c : cases) {
        std::string joined;
        for (const auto &a : c.Args)
            joined += "[" + a + "]";
        try {
            ParseArguments(c.Args);
            ADD_FAILURE() << joined << " was accepted";
        } catch (const tUsageError &e) {
            EXPECT_EQ(e.what(), c.Message) << joined;
        }
    }
}

} // namespace
} // namespace fv::cli
