// The command line under faults: full disks, concurrent runs in one directory, inputs that are
// no model files, failing standard output, outputs that name the model, half-written pairs,
// planted links, hostile parameters and run limits. Every case runs through CliMain as a user's
// command would; cases that need a process of their own (resource limits, sixteen runs at once)
// fork one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/output_stream.h"
#include "cli/runner.h"
#include "cli/test_json.h"
#include "model/model_file.h"
#include "support/cli_call.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

namespace fs = std::filesystem;

using test::Cli;
using test::ReadFile;
using test::tCall;

// The exit status of fn run in a child process.
int InChild(const std::function<int()> &fn) {
    // The child gets a copy of the parent's memory, so fn can read what it captured, but what it
    // changes stays in the child. Results come back through the exit status or a file.
    const pid_t pid = ::fork();
    // _exit leaves without unwinding or running exit handlers, so the child neither destroys the
    // fixture's directory nor goes on with the remaining tests.
    if (pid == 0)
        ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus the signal number, as in a shell: SIGKILL (9)
    // gives 137, which is not mistaken for a small exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Files in the directory whose names are neither expected nor reports.
std::vector<std::string> Leftovers(const fs::path &dir, const std::vector<std::string> &expected) {
    std::vector<std::string> left;
    // Only the directory itself is listed, not its subdirectories. Reports get no exemption:
    // callers put their names in expected. An expected name that is absent goes unnoticed, so
    // tests that need a file check for it separately.
    for (const auto &e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            left.push_back(name);
    }
    return left;
}

// "rN.json" (built step by step: gcc 12 warns wrongly on "r" + std::to_string(n)).
std::string ReportName(int n) {
    std::string name = "r";
    name += std::to_string(n);
    name += ".json";
    return name;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own Work directory
// and no files of another test.
class Faults : public ::testing::Test {
protected:
    // Start -> process -> end point, 40 ticks.
    std::string Model(const std::string &name = "m.FVG", float mean = 2.0f,
                      tDistribution distribution = distNormal) {
        test::tModelBuilder m;
        test::tChain c = test::BuildChain(m, 1);
        c.Processes[0]->Node().Mean = mean;
        c.Processes[0]->Node().Variance = 1.0f;
        c.Processes[0]->Node().Distribution = distribution;
        m.SetTick(1.0L);
        // The three factors multiply to the run length: 1 * 4 * 10 = 40 ticks, the total that the
        // run limit test expects in its message.
        m.SetRunLength(1, 4, 10);
        // The seed is fixed in the model so that runs without --seed can be repeated and their
        // whole output compared.
        m.SetSeed(99);
        tRecordingSink sink;
        const std::string file = Work.File(name);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void. A failed save marks the test as failed, but the test goes on.
        EXPECT_TRUE(SaveModel(m.Doc, file, sink));
        return file;
    }
    test::tTempDir Work;
};

// A small file system that fills up: a tmpfs when the test may mount one, else the file size
// limit of a child process.
class tSmallDisk {
public:
    explicit tSmallDisk(const fs::path &dir) : Dir(dir) {
        fs::create_directories(Dir);
        // Mounting needs root and may be refused even then, for instance in a container. Mounted
        // then stays false and Run uses the file size limit instead. The directory has to exist
        // first, as the mount goes on top of it.
        Mounted = ::geteuid() == 0 &&
                  ::mount("tmpfs", Dir.c_str(), "tmpfs", 0, "size=16k,mode=0755") == 0;
    }
    // A tSmallDisk local to a test is destroyed before the fixture, so the mount is gone by the
    // time the fixture's members are destroyed.
    ~tSmallDisk() {
        if (Mounted)
            ::umount(Dir.c_str());
    }
    // Takes the room that is left.
    void Fill() const {
        // Without the mount this would fill the real disk, so nothing is written.
        if (!Mounted)
            return;
        const int fd = ::open((Dir / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::vector<char> block(4096, 'x');
        // Writes until one fails, which on the 16k mount comes after four blocks at most, fewer
        // when files are already there. A failed open ends the loop too, since write on descriptor
        // -1 returns -1.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    // The command as it runs on the full disk.
    int Run(const std::vector<std::string> &args, std::string &err) const {
        // The messages go beside the small disk, not onto it: there is no room there, and the file
        // would show up among the leftovers.
        const std::string errFile = (Dir.parent_path() / "err.txt").string();
        const bool mounted = Mounted;
        // A file size limit holds for the whole process, and a lowered hard limit cannot be raised
        // again without privilege, so it is set in a child and the later tests keep theirs.
        const int status = InChild([&] {
            if (!mounted) {
                // By default SIGXFSZ kills the process at the first write past the limit. When it
                // is ignored, the write fails with EFBIG and the command can report the error.
                std::signal(SIGXFSZ, SIG_IGN);
                // Soft and hard limit are both 512 bytes. The fallback works only while the report
                // is longer than that. The limit also covers the error file written below, so the
                // messages must fit in 512 bytes.
                rlimit limit{512, 512};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::ostringstream out, e;
            const int s = CliMain(args, out, e);
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file. This has to happen here, because _exit flushes nothing.
            std::ofstream(errFile) << e.str();
            return s;
        });
        err = ReadFile(errFile);
        return status;
    }
    fs::path Dir;
    // False also when the mount was refused. The test reads it to know which system error to
    // expect.
    bool Mounted = false;
};

TEST_F(Faults, AFullDiskKeepsThePreviousReportWhole) {
    const std::string model = Model();
    tSmallDisk disk(Work.Path / "disk");
    const std::string report = (disk.Dir / "r.json").string();
    // The work directory lies outside the small disk, so the diagnosis copies take none of its
    // room and the report is what fails.
    const std::string work = Work.File("work");
    fs::create_directories(work);
    ASSERT_EQ(Cli({"run", model, "--seed", "1", "--json", report, "--work-dir", work}).Status,
              ExitNormal);
    const std::string previous = ReadFile(report);
    disk.Fill();
    std::string err;
    // No room is left for a second copy beside the first.
    EXPECT_EQ(disk.Run({"run", model, "--seed", "2", "--json", report, "--work-dir", work}, err),
              ExitUsage);
    EXPECT_NE(err.find(report), std::string::npos) << err;
    // ENOSPC comes from the full tmpfs, EFBIG from the file size limit of the fallback.
    EXPECT_NE(err.find(disk.Mounted ? "No space left on device" : "File too large"),
              std::string::npos)
        << err;
    // The second run used seed 2, and a report holds its seed, so equal bytes show that the file
    // is still the first run's.
    EXPECT_EQ(ReadFile(report), previous);
    // A temporary file left by the failed write would be listed here. Without the mount there is
    // no filler, which does no harm, as absent names are not counted.
    EXPECT_EQ(Leftovers(disk.Dir, {"r.json", "filler"}), std::vector<std::string>{});
}

TEST_F(Faults, SixteenRunsInOneDirectoryAllSucceedWithWholeFiles) {
    const std::string a = Model("a.FVG", 2.0f);
    const std::string b = Model("b.FVG", 3.0f);
    const std::string dir = Work.File("runs");
    fs::create_directories(dir);
    std::vector<pid_t> children;
    // Odd seeds run model a and even seeds model b, so the runs write differing models to the same
    // diagnosis names. All children are started before the first wait, so that they can overlap.
    for (int s = 1; s <= 16; ++s) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::ostringstream out, err;
            ::_exit(CliMain({"run", s % 2 ? a : b, "--seed", std::to_string(s), "--json",
                             dir + "/" + ReportName(s), "--work-dir", dir},
                            out, err));
        }
        children.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Adds 1 for a child that died from a signal or left with a status other than ExitNormal.
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == ExitNormal);
    }
    EXPECT_EQ(failed, 0);
    for (int s = 1; s <= 16; ++s) {
        const test::tJson report = test::tJsonReader::Parse(ReadFile(dir + "/" + ReportName(s)));
        EXPECT_EQ(report["outcome"].Text, "normal");
        // Each report must carry the seed of the run it is named after, so a report with another
        // run's contents fails here even when it is well formed.
        EXPECT_EQ(report["seed"].Int(), s);
    }
    // The diagnosis copy is one run's model, whole.
    tScreen copy;
    tRecordingSink sink;
    EXPECT_TRUE(LoadModel(copy, dir + "/fvg.qmz", sink).Ok());
    // Which run wrote last is open. Both models have the same chain and differ only in the mean,
    // so the element count of a fits a copy of either.
    tScreen model;
    EXPECT_TRUE(LoadModel(model, a, sink).Ok());
    EXPECT_EQ(copy.Count(), model.Count());
    std::vector<std::string> expected = {"fvg.qmz", "ini.qmz"};
    for (int s = 1; s <= 16; ++s)
        expected.push_back(ReportName(s));
    EXPECT_EQ(Leftovers(dir, expected), std::vector<std::string>{});
}

// Each is refused at once with the file's name and the reason; none blocks or reads much.
TEST_F(Faults, InputsThatAreNoModelFilesAreRefusedAtOnce) {
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so the test
    // would hang if the command opened it that way.
    const std::string fifo = Work.File("fifo.FVG");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string sparse = Work.File("sparse.FVG");
    // The model only creates the file. Cutting it to 0 bytes and then extending it to 2 GiB leaves
    // a hole that reads as zeros and takes next to no disk space.
    fs::resize_file(Model("sparse.FVG"), 0);
    fs::resize_file(sparse, 2ull << 30);
    // A valid header on a file larger than any model.
    const std::string huge = Work.File("huge.FVG");
    {
        std::ofstream f(huge, std::ios::binary);
        // The literal is split because a hex escape takes every hex digit that follows: in one
        // piece, the F would become part of \x03.
        f << "\x03"
             "FVG\x09";
    }
    // One byte over the limit. The header is valid, so the refusal has to come from the size and
    // not from a missing signature.
    fs::resize_file(huge, MaxModelFileBytes + 1);
    // A whole model followed by 2 GB of zeros.
    const std::string padded = Model("padded.FVG");
    // The file starts as a readable model and the expected message is about elements, so this case
    // gets past the signature and size checks and is stopped while the elements are read.
    fs::resize_file(padded, 2ull << 30);
    // The link points to itself, so resolving it ends with ELOOP instead of reaching a file.
    const std::string loop = Work.File("loop.FVG");
    fs::create_symlink(loop, loop);
    fs::create_directories(Work.File("dir.FVG"));

    struct tCase {
        std::string File, Problem;
    };
    // Problem is the start of the message after the file name, not all of it. The entry for the
    // huge file stops before the limit is printed.
    const tCase cases[] = {
        {"/dev/zero", "Cannot open input file (not a regular file)"},
        {fifo, "Cannot open input file (not a regular file)"},
        {Work.File("dir.FVG"), "Cannot open input file (Is a directory)"},
        {Work.File("missing.FVG"), "Cannot open input file (No such file or directory)"},
        {loop, "Cannot open input file (Too many levels of symbolic links)"},
        {sparse, "File is not a valid data file (no model file signature)"},
        {huge, "File is not a valid data file (" + std::to_string(MaxModelFileBytes + 1) +
                   " bytes; a model file holds at most"},
        {padded, "File is not a valid data file (more than 32,767 elements)"},
    };
    for (const tCase &c : cases) {
        const tCall call = Cli({"run", c.File, "--work-dir", Work.Dir()});
        EXPECT_EQ(call.Status, ExitUsage) << c.File;
        // rfind with position 0 can match only at the start, so this tests for a prefix without
        // searching the rest of the message.
        EXPECT_EQ(call.Err.rfind(c.File + ": " + c.Problem, 0), 0u) << call.Err;
    }
    // A run writes its diagnosis copy under this name, so its absence shows that no case got as
    // far as running.
    EXPECT_FALSE(fs::exists(Work.File("fvg.qmz")));
}

TEST_F(Faults, AnUnreadableModelSaysPermissionDenied) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const std::string model = Model();
    // Root ignores permission bits, so the command has to run as another user to be refused.
    fs::permissions(model, fs::perms::none);
    // The other user must be able to pass through the directory. Otherwise the refusal could come
    // from the path and not from the model file.
    fs::permissions(Work.Path, fs::perms::all);
    // The child has given up root when it writes this file, so it goes to /tmp, where any user can
    // create one. The process id keeps parallel test runs apart.
    const std::string errFile = "/tmp/fv_faults_err_" + std::to_string(::getpid());
    const int status = InChild([&] {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Status 99 means the switch itself failed, which the assertion below tells apart from
        // the command's own result.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 99;
        std::ostringstream out, err;
        const int s = CliMain({"run", model, "--work-dir", "/tmp"}, out, err);
        std::ofstream(errFile) << err.str();
        return s;
    });
    // The file is read and removed before the assertions, since a failing ASSERT leaves the test
    // at once and would leave it in /tmp.
    const std::string err = ReadFile(errFile);
    fs::remove(errFile);
    ASSERT_NE(status, 99);
    EXPECT_EQ(status, ExitUsage);
    EXPECT_EQ(err, model + ": Cannot open input file (Permission denied)\n");
}

TEST_F(Faults, AReportThatCannotReachStandardOutputExitsTwo) {
    const std::string model = Model();
    // /dev/full opens normally, but each write to it fails with ENOSPC. A string stream cannot
    // fail this way, so this test passes real descriptors.
    const int out = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(out, 0);
    const std::string errFile = Work.File("err.txt");
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(err, 0);
    EXPECT_EQ(
        CliMainOnDescriptors({"run", model, "--json", "-", "--work-dir", Work.Dir()}, out, err),
        ExitUsage);
    EXPECT_EQ(ReadFile(errFile),
              "flowvantage-cli: cannot write standard output: No space left on device\n");
}

TEST_F(Faults, AnOutputThatIsTheModelIsRefusedBeforeTheRun) {
    const std::string model = Model();
    const std::string bytes = ReadFile(model);
    // The links reach the model under other names, so comparing path strings would not find them.
    // In the CSV case the argument is only a directory, and the clash is with a file inside it.
    fs::create_symlink(model, Work.File("link.json"));
    fs::create_directories(Work.File("csv"));
    fs::create_symlink(model, Work.File("csv/resources.csv"));
    const std::vector<std::string> outputs[] = {
        {"--json", model}, {"--json", Work.File("link.json")}, {"--csv", Work.File("csv")}};
    for (const auto &output : outputs) {
        std::vector<std::string> args = {"run", model, "--work-dir", Work.Dir()};
        args.insert(args.end(), output.begin(), output.end());
        const tCall call = Cli(args);
        EXPECT_EQ(call.Status, ExitUsage) << output[1];
        EXPECT_NE(call.Err.find("it is the model being run"), std::string::npos) << call.Err;
        // Checked after each case, so that damage to the model is put down to the output that
        // caused it.
        EXPECT_EQ(ReadFile(model), bytes);
    }
    EXPECT_FALSE(fs::exists(Work.File("fvg.qmz"))) << "the run went ahead";
}

TEST_F(Faults, AReportIntoAMissingDirectoryIsRefusedBeforeTheRun) {
    const std::string report = Work.File("absent/r.json");
    const tCall call = Cli({"run", Model(), "--json", report, "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitUsage);
    EXPECT_EQ(call.Err, report + ": cannot write the run report (No such file or directory)\n");
    EXPECT_FALSE(fs::exists(Work.File("fvg.qmz"))) << "the run went ahead";
}

TEST_F(Faults, TheCsvPairIsWholeOrAsBeforeWhenTheSecondRenameFails) {
    const std::string model = Model();
    tScreen doc;
    tRunSettings s;
    s.Model = model;
    s.WorkDir = Work.Dir();
    // The run is driven directly and not through Cli, because the test needs the finished document
    // to call WriteRunCsv with a hook.
    tHeadlessRun run(doc, s);
    std::ostringstream notes;
    OpenModel(run.Session, model, notes);
    ASSERT_EQ(run.Execute(), ExitNormal);
    const std::string dir = Work.File("csv");
    fs::create_directories(dir);
    // The second target turns into a directory just before its rename.
    const auto blockSecond = [&](std::size_t i) {
        if (i == 1)
            fs::create_directory(dir + "/resources.csv");
    };
    // Without files before: none after.
    EXPECT_THROW(WriteRunCsv(doc, dir, blockSecond), tFileError);
    // The one name left is the directory the hook made. The blocks.csv already renamed must have
    // been taken away again, and no temporary file may remain.
    EXPECT_EQ(Leftovers(dir, {"resources.csv"}), std::vector<std::string>{});
    fs::remove(dir + "/resources.csv");
    // With files before: the first gets its contents back.
    std::ofstream(dir + "/blocks.csv") << "old blocks";
    std::ofstream(dir + "/resources.csv") << "old resources";
    // A try block instead of EXPECT_THROW, because the message is checked too.
    try {
        WriteRunCsv(doc, dir, [&](std::size_t i) {
            // This time a regular file holds the name, so it must go before the directory can be
            // made.
            if (i == 1) {
                fs::remove(dir + "/resources.csv");
                fs::create_directory(dir + "/resources.csv");
            }
        });
        ADD_FAILURE() << "the blocked rename was not reported";
    } catch (const tFileError &e) {
        EXPECT_EQ(std::string(e.what()),
                  dir + "/resources.csv: Cannot write output file (Is a directory)");
    }
    // By the time of the failure the new blocks.csv had replaced the old one, so this checks that
    // it was put back. The next line checks that no saved copy stays behind.
    EXPECT_EQ(ReadFile(dir + "/blocks.csv"), "old blocks");
    EXPECT_EQ(Leftovers(dir, {"blocks.csv", "resources.csv"}), std::vector<std::string>{});
}

TEST_F(Faults, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
    const std::string model = Model();
    const std::string victim = Work.File("victim");
    std::ofstream(victim) << "precious";
    const std::string dir = Work.File("work");
    fs::create_directories(dir);
    // If a temporary file were opened through one of these links, the output would land in victim.
    for (const char *name : {"fvg.qmz.tmp~", "ini.qmz.tmp~", "r.json.tmp~"})
        fs::create_symlink(victim, dir + "/" + name);
    const tCall call = Cli({"run", model, "--json", dir + "/r.json", "--work-dir", dir});
    EXPECT_EQ(call.Status, ExitNormal) << call.Err;
    EXPECT_EQ(ReadFile(victim), "precious");
    // symlink_status looks at the name itself and not at a link's target, so a link moved to the
    // final name would fail here.
    for (const char *name : {"fvg.qmz", "ini.qmz", "r.json"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/" + name))) << name;
}

// Another user plants links at the diagnosis copies' fixed names, pointing to files the user can
// write: the run refuses them, naming the link, and the files they point to are untouched.
TEST_F(Faults, LinksPlantedAtTheDiagnosisCopiesAreRefused) {
    const std::string model = Model();
    const std::string victim = Work.File("victim");
    const std::string dir = Work.File("work");
    fs::create_directories(dir);
    for (const char *name : {"fvg.qmz", "ini.qmz"}) {
        std::ofstream(victim) << "precious";
        fs::create_symlink(victim, dir + "/" + name);
        // A report with --run also makes a run and writes the same copies, so both commands must
        // refuse the link.
        for (const std::string command : {"run", "report"}) {
            std::vector<std::string> args = {command, model, "--work-dir", dir};
            if (command == "report")
                args.insert(args.end(), {"--view", "table", "--run"});
            const tCall call = Cli(args);
            EXPECT_EQ(call.Status, ExitUsage) << name << " " << command;
            EXPECT_EQ(call.Err, dir + "/" + name +
                                    ": Cannot write output file (it is a symbolic "
                                    "link, and the program never follows one at "
                                    "its own files)\n")
                << command;
            EXPECT_EQ(ReadFile(victim), "precious") << name << " " << command;
            EXPECT_TRUE(fs::is_symlink(dir + "/" + name));
            // The copies are written both or neither.
            EXPECT_EQ(Leftovers(dir, {name}), std::vector<std::string>{}) << command;
        }
        // The link is removed so that the second name is tested alone. With both in place, the
        // message could name the other one.
        fs::remove(dir + "/" + name);
    }
    // An output the user names may be a link the user made: it is followed.
    fs::create_symlink(victim, dir + "/mine.json");
    const tCall call = Cli({"run", model, "--json", dir + "/mine.json", "--work-dir", dir});
    EXPECT_EQ(call.Status, ExitNormal) << call.Err;
    EXPECT_TRUE(fs::is_symlink(dir + "/mine.json"));
    // A JSON report starts with a brace where the old text started with a p, so the report was
    // written through the link.
    EXPECT_EQ(ReadFile(victim).substr(0, 1), "{");
}

TEST_F(Faults, AWorkDirectoryOthersCanWriteToIsRefused) {
    const std::string model = Model();
    const std::string dir = Work.File("shared");
    fs::create_directories(dir);
    // Sets mode 0777 exactly, whatever the umask, and without the sticky bit.
    fs::permissions(dir, fs::perms::all);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"run", model, "--work-dir", dir},
          std::vector<std::string>{"report", model, "--view", "table", "--run", "--work-dir",
                                   dir}}) {
        const tCall call = Cli(args);
        EXPECT_EQ(call.Status, ExitUsage) << args[0];
        EXPECT_EQ(call.Err, dir + ": the work directory is not used: it can be written by every "
                                  "user and has no sticky bit, so other users could put their own "
                                  "files or links in place of the diagnosis copies\n");
        EXPECT_TRUE(fs::is_empty(dir));
    }
    // With the sticky bit (as /tmp has) the program's own names are safe: links there are refused.
    fs::permissions(dir, fs::perms::sticky_bit, fs::perm_options::add);
    const tCall call = Cli({"run", model, "--work-dir", dir});
    EXPECT_EQ(call.Status, ExitNormal) << call.Err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/fvg.qmz")));
}

// A run killed while it wrote left its temporary file; the next run in the directory removes it.
TEST_F(Faults, TheTemporaryOfAKilledRunIsRemovedByTheNext) {
    const std::string model = Model();
    const std::string dir = Work.File("work");
    fs::create_directories(dir);
    // The child only lends its process id. It stays alive until it is killed, so the id cannot go
    // to another process while the file is being named after it.
    const pid_t killed = ::fork();
    if (killed == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string leftover = dir + "/fvg.qmz." + std::to_string(killed) + ".0a1b2c3d4e5f.tmp~";
    std::ofstream(leftover) << "half a model";
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    // Sets access and modification time to 1,000,000 seconds after the epoch, so the file looks
    // decades old. This comes after the write, which would set the time to now.
    const timespec longAgo[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), longAgo, 0), 0);
    const int status = InChild([&] {
        std::ostringstream out, err;
        return CliMain({"run", model, "--work-dir", dir}, out, err);
    });
    EXPECT_EQ(status, ExitNormal);
    EXPECT_EQ(Leftovers(dir, {"fvg.qmz", "ini.qmz"}), std::vector<std::string>{});
}

TEST_F(Faults, AFarNegativeMeanGivesZeroDelaysAtOnce) {
    // With a mean of -1e30 and a variance of 1 practically no draw reaches zero, so a loop that
    // draws again until the delay is not negative would not end.
    for (tDistribution distribution : {distUniform, distNormal}) {
        const std::string model = Model("negative.FVG", -1e30f, distribution);
        const tCall call = Cli({"run", model, "--json", "-", "--work-dir", Work.Dir()});
        EXPECT_EQ(call.Status, ExitNormal) << call.Err;
        const test::tJson report = test::tJsonReader::Parse(call.Out);
        EXPECT_EQ(report["outcome"].Text, "normal");
        // A run that reaches its end counts one tick more than its length: 41 for the 40 ticks of
        // this model.
        EXPECT_EQ(report["ticks_executed"].Int(), report["total_ticks"].Int() + 1);
    }
}

TEST_F(Faults, AModelOfMoreElementsThanTheFormatAddressesIsRefused) {
    tScreen doc;
    // Fills the document to exactly the limit of 32,767, which must still load. The refusal below
    // is then due to the one extra element.
    for (int i = 0; i < MaxModelElements; ++i)
        doc.Append(std::make_unique<tLine>(0, 0, 1, 1));
    std::vector<std::uint8_t> bytes = ModelImage(doc);
    const std::string largest = Work.File("largest.FVG");
    std::ofstream(largest, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    tCall call = Cli({"info", largest});
    EXPECT_EQ(call.Status, ExitNormal) << call.Err;
    EXPECT_NE(call.Out.find("Elements in model: 32767"), std::string::npos) << call.Out;

    // One record more.
    const std::size_t record = (bytes.size() - ModelImage(*std::make_unique<tScreen>()).size()) /
                               static_cast<std::size_t>(MaxModelElements);
    bytes.insert(bytes.end(), bytes.end() - static_cast<std::ptrdiff_t>(record), bytes.end());
    const std::string tooMany = Work.File("too_many.FVG");
    std::ofstream(tooMany, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    call = Cli({"run", tooMany, "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitUsage);
    EXPECT_EQ(call.Err, tooMany + ": File is not a valid data file (more than 32,767 elements)\n");
    EXPECT_FALSE(fs::exists(Work.File("fvg.qmz")));
}

TEST_F(Faults, RunLimitsEndTheRunWithTheOutcomeLimit) {
    const std::string model = Model();
    // The run without limits is the reference for the run whose limit is too high to matter.
    const tCall whole = Cli({"run", model, "--json", "-", "--work-dir", Work.Dir()});
    ASSERT_EQ(whole.Status, ExitNormal);

    tCall call = Cli({"run", model, "--max-ticks", "3", "--json", "-", "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitLimit);
    test::tJson report = test::tJsonReader::Parse(call.Out);
    EXPECT_EQ(report["outcome"].Text, "limit");
    EXPECT_EQ(report["ticks_executed"].Int(), 3);
    EXPECT_EQ(call.Err, model + ": run stopped at the limit after 3 of 40 ticks\n");

    // A limit the run never reaches changes nothing.
    call = Cli({"run", model, "--max-ticks", "1000", "--json", "-", "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitNormal);
    EXPECT_EQ(call.Out, whole.Out);

    // A time limit on a run of 100 million ticks.
    test::tModelBuilder m;
    test::BuildChain(m, 1);
    m.SetTick(1.0L);
    // 1000 * 100 * 1000 = 100 million ticks, meant to take far longer than the time limit allows.
    m.SetRunLength(1000, 100, 1000);
    tRecordingSink sink;
    const std::string longRun = Work.File("long.FVG");
    ASSERT_TRUE(SaveModel(m.Doc, longRun, sink));
    call = Cli({"run", longRun, "--time-limit", "0.05", "--json", "-", "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitLimit);
    // Only the outcome is checked, as the number of ticks reached depends on the speed of the
    // machine.
    EXPECT_EQ(test::tJsonReader::Parse(call.Out)["outcome"].Text, "limit");

    // Zero, negative numbers, text and fractions are refused for a tick count. The time limit
    // accepts fractions, as with 0.05 above, so the second list has none.
    for (const char *bad : {"0", "-3", "x", "1.5"})
        EXPECT_EQ(Cli({"run", model, "--max-ticks", bad}).Status, ExitUsage) << bad;
    for (const char *bad : {"0", "-1", "soon"})
        EXPECT_EQ(Cli({"run", model, "--time-limit", bad}).Status, ExitUsage) << bad;
}

} // namespace
} // namespace fv::cli
