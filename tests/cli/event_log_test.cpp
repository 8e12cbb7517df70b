// The event log of every example run: each transaction's events in clock order, every arrival
// closed by a departure or still there at the end, the completions of each block as the run
// report counts them; and a log that cannot be written leaves the old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/runner.h"
#include "model/document.h"
#include "session/event_log.h"
#include "support/cli_call.h"
#include "support/examples.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace fv {
namespace {

// Holds the columns the checks below use; the block name, resource, tokens and time unit are
// parsed but dropped. Position is the index handed to doc.At, and Related is 0 when the log leaves
// that field empty.
struct tRow {
    std::uint64_t Event = 0;
    std::uint32_t Transaction = 0, Case = 0;
    int Position = -1;
    std::string Kind;
    double Clock = 0;
    std::int64_t Tick = 0;
    std::uint32_t Related = 0;
};

// Splits a csv line whose only quoted field may be the block name.
std::vector<std::string> Fields(const std::string &line) {
    // Starting with one empty field means that a comma only has to open the next one, so empty
    // fields survive, also at the end of the line. The text 7,,"a ""b"", c" gives three fields: 7,
    // an empty one, and a "b", c.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Inside quotes a doubled quote stands for one literal quote. The extra step over the
            // second one keeps it from ending the quoted part, which would make a later comma
            // split the name.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::vector<tRow> ReadLog(const std::string &text) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    // The rows are read below by fixed column numbers, so this check of the header also guards
    // those numbers: a column added or moved fails here first.
    EXPECT_EQ(line, "event,transaction,case,position,block,kind,clock,tick,related,resource,tokens,"
                    "time_unit");
    std::vector<tRow> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Fields(line);
        // A row of the wrong length fails the test but is then left out, because the indexes up to
        // f[8] would run past a short one. EXPECT is used since gtest's ASSERT macros need a
        // function returning void.
        EXPECT_EQ(f.size(), 12u) << line;
        if (f.size() != 12)
            continue;
        tRow r;
        r.Event = std::stoull(f[0]);
        r.Transaction = static_cast<std::uint32_t>(std::stoul(f[1]));
        r.Case = static_cast<std::uint32_t>(std::stoul(f[2]));
        r.Position = std::stoi(f[3]);
        r.Kind = f[5];
        r.Clock = std::stod(f[6]);
        r.Tick = std::stoll(f[7]);
        // std::stoul throws on an empty string, so an empty field is turned into 0 before it is
        // called.
        r.Related = f[8].empty() ? 0 : static_cast<std::uint32_t>(std::stoul(f[8]));
        rows.push_back(r);
    }
    return rows;
}

// Where each transaction is (-1: at no block), its last clock, whether it is gone.
struct tWhere {
    int Block = -1;
    double Clock = 0;
    std::int64_t Tick = 0;
    bool Gone = false;
    std::uint32_t Case = 0;
};

// Replays the log, keeping for each transaction where it stands, and counts completions per block
// on the way. The counts are compared at the end with those in doc, so doc must still hold the
// results of the run that wrote the rows. The model name only labels failures.
void CheckLog(const std::vector<tRow> &rows, const tScreen &doc, const std::string &model) {
    std::map<std::uint32_t, tWhere> where;
    std::map<int, std::int64_t> completed;
    std::uint64_t lastEvent = 0;
    for (const tRow &r : rows) {
        SCOPED_TRACE(model + ": event " + std::to_string(r.Event) + " " + r.Kind);
        // Events are numbered 1, 2, 3 and so on through the whole log, not per transaction, so a
        // lost or repeated row shows up here.
        EXPECT_EQ(r.Event, lastEvent + 1);
        lastEvent = r.Event;
        const bool fresh = r.Kind == "created" || r.Kind == "copied" || r.Kind == "assembled";
        auto found = where.find(r.Transaction);
        // The lookup has to come before where[r.Transaction] below, which inserts an entry for an
        // unknown number and would make each transaction look known.
        ASSERT_EQ(found == where.end(), fresh) << "a transaction's first event makes it";
        tWhere &w = where[r.Transaction];
        if (!fresh) {
            EXPECT_FALSE(w.Gone) << "an event after destroyed";
            EXPECT_GE(r.Clock, w.Clock) << "out of clock order";
            EXPECT_GE(r.Tick, w.Tick);
            EXPECT_EQ(r.Case, w.Case) << "the case stays";
        } else if (r.Kind == "created") {
            // A created transaction starts a case of its own, numbered like itself. Copies take
            // over their source's case, and for assembled ones the case is not checked here.
            EXPECT_EQ(r.Case, r.Transaction);
        } else if (r.Kind == "copied") {
            // Without this check, where[r.Related] would quietly add an empty entry for an unknown
            // source. The reference w stays valid in any case, as inserting into a std::map moves
            // no elements.
            ASSERT_TRUE(where.count(r.Related));
            EXPECT_EQ(r.Case, where[r.Related].Case) << "a copy keeps its source's case";
        }
        w.Clock = r.Clock;
        w.Tick = r.Tick;
        w.Case = r.Case;
        // These kinds put the transaction at a block, so it must be at none before. A plain life
        // reads: created at 0 (Block 0), left 0 (Block -1), arrived at 2 (Block 2), left 2 (Block
        // -1), destroyed.
        if (fresh || r.Kind == "arrived" || r.Kind == "unloaded") {
            EXPECT_EQ(w.Block, -1) << "arrived while still at block " << w.Block;
            w.Block = r.Position;
        } else if (r.Kind == "left") {
            EXPECT_EQ(w.Block, r.Position) << "left a block it was not at";
            w.Block = -1;
        } else if (r.Kind == "destroyed") {
            // The row for leaving must come before the one for destruction. The destroyed row
            // still names a position, which the completion count below needs.
            EXPECT_EQ(w.Block, -1) << "destroyed without leaving";
            w.Gone = true;
        } else if (r.Kind != "loaded") {
            // Other kinds, such as started or blocked, must happen where the transaction stands
            // and do not move it. A loaded row is exempt from this check and leaves Block
            // unchanged.
            EXPECT_EQ(w.Block, r.Position) << "an event at a block it is not at";
        }
        const tBlock *b = doc.At(r.Position)->AsBlock();
        ASSERT_NE(b, nullptr);
        const tNodeKind kind = b->Node().Kind;
        // Which event counts as a completion depends on the kind of block: an end point completes
        // a transaction by destroying it, a process by finishing its job. Blocks of kinds not
        // named here collect no count, so the report must show 0 for them.
        const bool completes =
            (kind == tNodeKind::StartPoint && r.Kind == "created") ||
            (kind == tNodeKind::AssemblePoint && r.Kind == "assembled") ||
            (kind == tNodeKind::EndPoint && r.Kind == "destroyed") ||
            ((kind == tNodeKind::Process || kind == tNodeKind::SyncPoint) && r.Kind == "finished");
        if (completes)
            ++completed[r.Position];
    }
    // An empty log would pass the loop above without a single check.
    EXPECT_GT(rows.size(), 0u) << model;
    for (int i = 0; i < doc.Count(); ++i) {
        if (const tBlock *b = doc.At(i)->AsBlock()) {
            // Indexing the map yields 0 for a block without a completion row, so blocks that
            // completed nothing are compared too.
            EXPECT_EQ(completed[i], b->Node().Completed) << model << ": " << b->Name;
        }
    }
}

// The run is made on doc itself, so the completion counts it leaves there can be held against the
// log file. Each model gets its own document and directory, so nothing carries over to the next.
TEST(EventLog, EveryExampleRunIsLoggedInOrderWithTheReportsCompletions) {
    for (const auto &model : test::ExampleModels()) {
        test::tTempDir dir;
        tScreen doc;
        cli::tRunSettings settings;
        settings.Model = model.string();
        settings.Seed = 1;
        settings.WorkDir = dir.Dir();
        cli::tHeadlessRun run(doc, settings);
        std::ostringstream notes;
        cli::OpenModel(run.Session, model.string(), notes);
        std::string reason;
        run.ExecuteRecording(dir.File("events.csv"), tEventFormat::Csv, reason);
        EXPECT_EQ(reason, "");
        CheckLog(ReadLog(test::ReadFile(dir.File("events.csv"))), doc, model.filename().string());
    }
}

// Two processes share one token, and the first waits for the second to be idle: transactions
// wait for the token and stand blocked at the head of the first one's output queue.
TEST(EventLog, WaitsForResourcesAndBlockedOutputsAreLoggedOncePerWait) {
    test::tModelBuilder m;
    m.Doc.Pool.Add("R", 1, false);
    tStartBlock &s = m.AddStart(0, 0, "Arrivals");
    tProcessBlock &a = m.AddProcess(100, 0, "First");
    tProcessBlock &b = m.AddProcess(200, 0, "Second");
    tStopBlock &e = m.AddEnd(300, 0, "Out");
    m.Connect(s, a);
    m.Connect(a, b);
    m.Connect(b, e);
    // Arrivals have a mean of 1, while a transaction needs the only token for two jobs with a mean
    // of 3 each. Demand is about six times what one token can serve, so waits are sure to build
    // up.
    s.Node().Mean = 1.0f;
    s.Node().Variance = 0.0f;
    for (tProcessBlock *p : {&a, &b}) {
        p->Node().Mean = 3.0f;
        p->Node().Variance = 0.0f;
        p->Node().Needs.Add("R", 1, false);
    }
    a.Node().NextQueue = nqIdle;
    m.SetTick(0.5L);
    m.SetRunLength(1, 4, 15);
    std::string text;
    // The log writes into text through this callback, so text is declared first and outlives the
    // log.
    tEventLog log(m.Doc, tEventFormat::Csv, [&](std::span<const std::uint8_t> bytes) {
        text.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return true;
    });
    m.Control.Ctx.Events = &log;
    ASSERT_EQ(m.Run(), tRunOutcome::Normal);
    // The log is detached once the run is over, and the text is parsed only after Finish has
    // succeeded.
    m.Control.Ctx.Events = nullptr;
    ASSERT_TRUE(log.Finish());
    const std::vector<tRow> rows = ReadLog(text);
    CheckLog(rows, m.Doc, "two processes sharing a token");
    std::map<std::string, int> kinds;
    std::map<std::pair<std::uint32_t, int>, int> waits, blocks; // per transaction and block
    for (const tRow &r : rows) {
        ++kinds[r.Kind];
        if (r.Kind == "waited_for_resources")
            ++waits[{r.Transaction, r.Position}];
        if (r.Kind == "blocked")
            ++blocks[{r.Transaction, r.Position}];
    }
    EXPECT_GT(kinds["waited_for_resources"], 0);
    EXPECT_GT(kinds["blocked"], 0);
    // Equal counts mean that no transaction is still marked as blocked when the log ends.
    EXPECT_EQ(kinds["blocked"], kinds["unblocked"]);
    // Both processes need a single resource, so a job has one got_resources row, whether or not it
    // had to wait for the token.
    EXPECT_EQ(kinds["got_resources"], kinds["started"]) << "one resource per job";
    for (const auto &[t, n] : waits)
        EXPECT_EQ(n, 1) << "transaction " << t.first << " told it waits more than once";
    for (const auto &[t, n] : blocks)
        EXPECT_EQ(n, 1) << "transaction " << t.first << " told it is blocked more than once";
}

// Both calls use the same seed and print their report to the captured output, so comparing the
// text shows whether logging disturbed the run, for instance by changing the order of events.
TEST(EventLog, ARunLoggedReportsWhatARunWithoutTheLogReports) {
    for (const auto &model : test::ExampleModels()) {
        test::tTempDir dir;
        const std::string m = model.string();
        const test::tCall plain =
            test::Cli({"run", m, "--seed", "7", "--json", "-", "--work-dir", dir.Dir()});
        const test::tCall logged =
            test::Cli({"run", m, "--seed", "7", "--json", "-", "--work-dir", dir.Dir(), "--events",
                       dir.File("e.json"), "--events-format", "ocel"});
        EXPECT_EQ(plain.Status, logged.Status) << m;
        EXPECT_EQ(plain.Out, logged.Out) << m;
        const std::string ocel = test::ReadFile(dir.File("e.json"));
        EXPECT_NE(ocel.find("\"objectTypes\""), std::string::npos);
        // The subtraction below is unsigned and would wrap round for a shorter text, making substr
        // throw. The five characters compared are the closing brackets with their line ends, which
        // a log cut short would lack.
        ASSERT_GT(ocel.size(), 5u);
        EXPECT_EQ(ocel.substr(ocel.size() - 5), "\n]\n}\n");
    }
}

TEST(EventLog, ALogThatCannotBeWrittenExitsTwoAndKeepsTheOldFile) {
    test::tTempDir dir;
    const std::string model = test::Example("shop.FVG");
    const std::string missing = dir.File("no/such/dir/e.csv");
    const test::tCall a = test::Cli({"run", model, "--work-dir", dir.Dir(), "--events", missing});
    EXPECT_EQ(a.Status, 2);
    EXPECT_NE(a.Err.find("e.csv"), std::string::npos) << a.Err;
    EXPECT_FALSE(std::filesystem::exists(missing));

    const test::tCall b = test::Cli({"run", model, "--work-dir", dir.Dir(), "--events",
                                     dir.File("e.csv"), "--events-format", "xml"});
    EXPECT_EQ(b.Status, 2);
    EXPECT_NE(b.Err.find("--events-format"), std::string::npos) << b.Err;

    // A file the user may not write stays as it was (root may write any file: then skipped).
    const std::string kept = dir.File("kept.csv");
    { std::ofstream(kept) << "old\n"; }
    // The permissions are replaced, not added to, so only reading is left. The file was written
    // and closed before this, as the stream above is a temporary.
    std::filesystem::permissions(kept, std::filesystem::perms::owner_read);
    // Skipping leaves the test at this point, but the two cases above have been checked by then.
    if (::access(kept.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as a user who may write any file";
    const test::tCall c = test::Cli({"run", model, "--work-dir", dir.Dir(), "--events", kept});
    EXPECT_EQ(c.Status, 2);
    EXPECT_EQ(test::ReadFile(kept), "old\n");
}

} // namespace
} // namespace fv
