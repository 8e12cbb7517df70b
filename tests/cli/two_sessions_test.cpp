// Sessions share nothing: two of them running different models at the same time, one per
// thread, each give the run report a lone run gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/runner.h"
#include "model/settings.h"
#include "support/examples.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using test::Example;

// The single-run report of one model, opened and run in a session of its own.
std::string LoneReport(const std::string &model, const std::string &workDir) {
    tRunSettings s;
    s.Model = model;
    s.Seed = 1;
    s.Yes = true;
    s.WorkDir = workDir;
    tScreen doc;
    tHeadlessRun run(doc, s);
    std::ostringstream notes;
    OpenModel(run.Session, model, notes);
    run.Execute();
    return run.ReportJson();
}

TEST(TwoSessions, RunSideBySideInTwoThreadsAsEachAlone) {
    const std::vector<std::string> models = {Example("workshop.FVG"), Example("call_centre.FVG")};
    test::tTempDir aloneDir, firstDir, secondDir;
    std::vector<std::string> alone;
    for (const std::string &m : models)
        alone.push_back(LoneReport(m, aloneDir.Dir()));
    ASSERT_NE(alone[0], alone[1]);
    ASSERT_NE(alone[0].find("\"outcome\": \"normal\""), std::string::npos) << alone[0];

    constexpr int Rounds = 3;
    std::vector<std::string> side[2];
    std::thread first([&] {
        for (int i = 0; i < Rounds; ++i)
            side[0].push_back(LoneReport(models[0], firstDir.Dir()));
    });
    std::thread second([&] {
        for (int i = 0; i < Rounds; ++i)
            side[1].push_back(LoneReport(models[1], secondDir.Dir()));
    });
    first.join();
    second.join();
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(side[k].size(), static_cast<std::size_t>(Rounds));
        for (const std::string &report : side[k])
            EXPECT_EQ(report, alone[static_cast<std::size_t>(k)])
                << models[static_cast<std::size_t>(k)];
    }
}

} // namespace
} // namespace fv::cli
