/*
 * Checks how bytes get into and out of files. A tBinaryReader takes fields one after another from
 * memory or from an open tInputFile and raises a tReadError when a field does not fit; a
 * tBinaryWriter collects fields in memory, and WriteFileReplacing then puts a finished buffer in
 * place of the target. WriteFilesReplacing does this for a group, all or nothing. The later tests
 * turn to what surrounds a write: links, pipes, temporaries left behind, shared directories and
 * lock files. They work on real files in a directory made for each test.
 */
#include "model/file_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/real.h"

namespace fv {
namespace {

namespace fs = std::filesystem;

// Takes ints, so that numbers and characters can be mixed in one list; each is cut to its low
// eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The low byte comes first: 34 12 reads as 0x1234, fe ff as 0xfffe, which is -2 when signed, and
// 00 00 80 3f as 0x3f800000, the bits of 1.0f.
TEST(BinaryReader, ReadsLittleEndianFields) {
    auto data = Bytes({0x34, 0x12, 0xfe, 0xff, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3f, 2});
    tBinaryReader r(data);
    EXPECT_EQ(r.I16(), 0x1234);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.U32(), 0x12345678u);
    EXPECT_EQ(r.Single(), 1.0f);
    EXPECT_TRUE(r.Bool()); // any non-zero byte
    EXPECT_TRUE(r.AtEnd());
}

TEST(BinaryReader, ReadPastTheEndRaisesWithTheOffset) {
    auto data = Bytes({1, 2, 3});
    tBinaryReader r(data);
    r.U8();
    // Written out as try and catch because EXPECT_THROW would not let the fields of the error be
    // looked at. FAIL is reached only if nothing was thrown.
    try {
        r.U32();
        FAIL() << "no error";
    } catch (const tReadError &e) {
        EXPECT_EQ(e.Fault, tReadFault::PastEnd);
        // The offset is where the failing field starts, after the one byte already read, and not
        // the end of the data.
        EXPECT_EQ(e.Offset, 1u);
        EXPECT_NE(std::string(e.what()).find("past the end"), std::string::npos);
    }
}

TEST(BinaryReader, ShortStringsAreCheckedAgainstTheirCapacity) {
    auto ok = Bytes({3, 'a', 'b', 'c'});
    EXPECT_EQ(tBinaryReader(ok).ShortString(3), "abc");
    try {
        // The length byte says 3 and the field may hold 2. The text is refused, not cut.
        tBinaryReader(ok).ShortString(2);
        FAIL() << "no error";
    } catch (const tReadError &e) {
        EXPECT_EQ(e.Fault, tReadFault::StringTooLong);
    }
    // Here the length of 5 is within the capacity of 20, but only two bytes follow it.
    auto cut = Bytes({5, 'a', 'b'});
    EXPECT_THROW(tBinaryReader(cut).ShortString(20), tReadError);
}

// The field takes its length byte plus 4 bytes whatever the text needs. After "hi" the two x are
// skipped, so the next read gives the 7 that follows the field.
TEST(BinaryReader, FixedStringSkipsThePaddingOfItsField) {
    auto data = Bytes({2, 'h', 'i', 'x', 'x', 7});
    tBinaryReader r(data);
    EXPECT_EQ(r.FixedString(4), "hi");
    EXPECT_EQ(r.U8(), 7);
}

// 68 bytes hold just two records of 34, while three would need 102. A count of zero or less asks
// for no bytes and passes, so the caller has to cope with a negative one itself.
TEST(BinaryReader, CountsAreCheckedAgainstTheBytesLeft) {
    std::vector<std::uint8_t> data(68);
    tBinaryReader r(data);
    EXPECT_NO_THROW(r.CheckCount(2, 34));
    EXPECT_NO_THROW(r.CheckCount(0, 34));
    EXPECT_NO_THROW(r.CheckCount(-5, 34));
    try {
        r.CheckCount(3, 34);
        FAIL() << "no error";
    } catch (const tReadError &e) {
        EXPECT_EQ(e.Fault, tReadFault::BadCount);
    }
}

// The writer stores NaN and infinity as they are; it is the reader that refuses them. Single has
// to step over its four bytes even when it raises: from the old offset, Double would join the NaN
// to the first half of the infinity and get a finite number.
TEST(BinaryReader, NonFiniteRealsAreRejected) {
    tBinaryWriter w;
    w.Single(std::numeric_limits<float>::quiet_NaN());
    w.Double(std::numeric_limits<double>::infinity());
    tBinaryReader r(w.Data());
    EXPECT_THROW(r.Single(), tReadError);
    EXPECT_THROW(r.Double(), tReadError);
}

TEST(BinaryWriter, EveryFieldReadsBackAsWritten) {
    tBinaryWriter w;
    w.U8(200);
    w.Bool(true);
    w.I16(-12345);
    w.I32(-2000000000);
    w.U32(0xdeadbeef);
    w.Single(3.25f);
    w.Double(738000.123456789);
    w.Real48(0.1L);
    w.ShortString("name", 20);
    w.FixedString("face", 31);
    w.Checked16(-32768);
    // A short string takes a length byte and its text, 1 + 4 for "name". A fixed string takes its
    // full width whatever the text, 1 + 31 for "face".
    EXPECT_EQ(w.Size(), 1 + 1 + 2 + 4 + 4 + 4 + 8 + 6 + 5 + 32 + 2u);
    tBinaryReader r(w.Data());
    EXPECT_EQ(r.U8(), 200);
    EXPECT_TRUE(r.Bool());
    EXPECT_EQ(r.I16(), -12345);
    EXPECT_EQ(r.I32(), -2000000000);
    EXPECT_EQ(r.U32(), 0xdeadbeefu);
    EXPECT_EQ(r.Single(), 3.25f);
    EXPECT_EQ(r.Double(), 738000.123456789);
    // Read as six raw bytes, so that both the stored form and the value can be checked. 0.1 is not
    // exact in this format either, hence the comparison with its rounded value.
    auto raw = r.Real48Raw();
    EXPECT_EQ(raw, Real48Bytes(0.1L));
    EXPECT_EQ(Real48Value(raw), RoundReal48(0.1L));
    EXPECT_EQ(r.ShortString(20), "name");
    EXPECT_EQ(r.FixedString(31), "face");
    EXPECT_EQ(r.I16(), -32768);
    EXPECT_TRUE(r.AtEnd());
}

// The text has 21 characters for a field of 20, and the two numbers lie one step outside the range
// of 16 bits. The size of 0 at the end shows that the check comes before any output: not even a
// length byte is left behind.
TEST(BinaryWriter, ValuesThatDoNotFitTheirFieldRaise) {
    tBinaryWriter w;
    EXPECT_THROW(w.ShortString("twenty-one characters", 20), tWriteError);
    EXPECT_THROW(w.Checked16(32768), tWriteError);
    EXPECT_THROW(w.Checked16(-32769), tWriteError);
    EXPECT_EQ(w.Size(), 0u);
}

// Gives each test an empty directory of its own. The process id in the name keeps test programs
// that run at the same time apart.
class ReplacingWrites : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("fv_file_io_" + std::to_string(::getpid()));
        // A run that ended early may have left a directory under the same process id.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    fs::path Dir;
};

TEST_F(ReplacingWrites, ReplaceTheTargetAndLeaveNoTemporaryFile) {
    const std::string name = (Dir / "a.bin").string();
    auto first = Bytes({1, 2, 3});
    // Shorter than the first content, so any rest of the old file would show.
    auto second = Bytes({9, 8});
    ASSERT_EQ(WriteFileReplacing(name, first), tWriteResult::Written);
    ASSERT_EQ(WriteFileReplacing(name, second), tWriteResult::Written);
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(name, read));
    EXPECT_EQ(read, second);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator{}), 1)
        << "a temporary file was left";
}

// Writing to a link has to replace the file it leads to: a rename onto the link's own name would
// turn the link into a plain file and leave the real one as it was. The file put in place also has
// to carry the mode of the one it replaces.
TEST_F(ReplacingWrites, KeepLinksAndPermissionsOfTheTarget) {
    const fs::path real = Dir / "real.bin";
    const fs::path link = Dir / "link.bin";
    auto first = Bytes({1});
    auto second = Bytes({2, 2});
    ASSERT_EQ(WriteFileReplacing(real.string(), first), tWriteResult::Written);
    // Only the owner may read and write, which is narrower than the usual mode of a new file, so a
    // mode that was not carried over shows up.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(real, link);
    ASSERT_EQ(WriteFileReplacing(link.string(), second), tWriteResult::Written);
    EXPECT_TRUE(fs::is_symlink(link));
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(real.string(), read));
    EXPECT_EQ(read, second);
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ReplacingWrites, ATargetThatCannotBeCreatedIsReported) {
    auto data = Bytes({1});
    EXPECT_EQ(WriteFileReplacing((Dir / "missing" / "a.bin").string(), data),
              tWriteResult::CannotCreate);
    fs::create_directories(Dir / "sub");
    // An existing directory is neither replaced nor written into.
    EXPECT_EQ(WriteFileReplacing((Dir / "sub").string(), data), tWriteResult::CannotCreate);
    EXPECT_TRUE(fs::is_directory(Dir / "sub"));
    std::vector<std::uint8_t> read;
    EXPECT_FALSE(ReadWholeFile((Dir / "nothing").string(), read));
    EXPECT_FALSE(ReadWholeFile((Dir / "sub").string(), read));
}

// Before the call a exists, b does not and c is free. By the time c fails, a and b have already
// been renamed into place, so the old content of a has to come back and b has to disappear again.
TEST_F(ReplacingWrites, AFailedRenameOfAGroupPutsBackWhatWasReplaced) {
    const std::string names[] = {(Dir / "a").string(), (Dir / "b").string(), (Dir / "c").string()};
    auto old = Bytes({1});
    ASSERT_EQ(WriteFileReplacing(names[0], old), tWriteResult::Written);
    auto fresh = Bytes({7, 7});
    const tFileToWrite files[] = {{names[0], fresh}, {names[1], fresh}, {names[2], fresh}};
    // The third target becomes a directory just before its rename.
    const tWriteFailure failure = WriteFilesReplacing(files, [&](std::size_t i) {
        // The function is called with the index of the file about to be renamed, so at 2 the first
        // two are done.
        if (i == 2)
            fs::create_directory(names[2]);
    });
    EXPECT_EQ(failure.Result, tWriteResult::WriteFailed);
    EXPECT_EQ(failure.File, names[2]);
    EXPECT_EQ(failure.Reason, "Is a directory");
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(names[0], read));
    EXPECT_EQ(read, old);
    EXPECT_FALSE(fs::exists(names[1])) << "a file that was not there before stays away";
    // Just a and the directory c: neither a temporary nor a kept copy of the old file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator{}), 2);

    fs::remove(names[2]);
    // With the obstacle gone the same group goes through, so the failed attempt left nothing that
    // blocks the next one.
    EXPECT_EQ(WriteFilesReplacing(files).Result, tWriteResult::Written);
    for (const std::string &name : names) {
        ASSERT_TRUE(ReadWholeFile(name, read));
        EXPECT_EQ(read, fresh) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator{}), 3);
}

TEST_F(ReplacingWrites, AFailureGivesTheSystemsReason) {
    std::string reason;
    auto data = Bytes({1});
    EXPECT_EQ(WriteFileReplacing((Dir / "missing" / "a.bin").string(), data, reason),
              tWriteResult::CannotCreate);
    EXPECT_EQ(reason, "No such file or directory");
    // /dev/full is a device, so using it as a directory fails even for root.
    EXPECT_EQ(WriteFileReplacing("/dev/full/a.bin", data, reason), tWriteResult::CannotCreate);
    EXPECT_EQ(reason, "Not a directory");
}

// Two names are the same file when they lead to the same place, whatever the content: other holds
// the same byte as real and still differs. A name that does not exist matches nothing.
TEST_F(ReplacingWrites, SameFileSeesThroughLinks) {
    const std::string real = (Dir / "real").string();
    auto data = Bytes({1});
    ASSERT_EQ(WriteFileReplacing(real, data), tWriteResult::Written);
    fs::create_symlink(real, Dir / "link");
    EXPECT_TRUE(SameFile(real, (Dir / "link").string()));
    EXPECT_TRUE(SameFile(real, (Dir / "." / "real").string()));
    ASSERT_EQ(WriteFileReplacing((Dir / "other").string(), data), tWriteResult::Written);
    EXPECT_FALSE(SameFile(real, (Dir / "other").string()));
    EXPECT_FALSE(SameFile(real, (Dir / "none").string()));
}

// A named pipe or a device as an output (`--json /dev/null`): written through, never replaced by a
// plain file, which as root puts a file where /dev/null was. (The pipe stands for both: a test
// that got it wrong on the real /dev/null would break the machine it runs on.)
TEST_F(ReplacingWrites, DevicesAndPipesAreWrittenInPlace) {
    const std::string fifo = (Dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // No reader: an error at once, not a wait.
    std::string reason;
    EXPECT_EQ(WriteFileReplacing(fifo, Bytes({1, 2}), reason), tWriteResult::CannotCreate);
    EXPECT_EQ(reason, "no program reads the pipe");
    // A reader holds the pipe open (a non-blocking open does not wait for a writer); the three
    // bytes fit the pipe's buffer, so the write ends before they are read.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteFileReplacing(fifo, Bytes({7, 8, 9})), tWriteResult::Written);
    // Room for more than the three bytes expected, so that extra output would be noticed.
    std::vector<std::uint8_t> read(8);
    const ssize_t got = ::read(reader, read.data(), read.size());
    ::close(reader);
    // Checked before the cast below, where a negative result would turn into a huge size.
    ASSERT_GE(got, 0);
    read.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(read, Bytes({7, 8, 9}));
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    // Still a pipe: a rename onto the name would have left a regular file here.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // In a pair, where all or nothing cannot hold for a device, it is refused.
    const auto one = Bytes({1});
    const auto two = Bytes({2});
    const tFileToWrite pair[] = {{(Dir / "a.csv").string(), one}, {fifo, two}};
    const tWriteFailure failure = WriteFilesReplacing(pair);
    EXPECT_EQ(failure.Result, tWriteResult::CannotCreate);
    EXPECT_EQ(failure.Reason, "not a regular file");
    // The first file of the pair would have been fine, yet it must not appear when the second is
    // refused.
    EXPECT_FALSE(fs::exists(Dir / "a.csv"));
}

// Opening a pipe to read would normally wait for a writer, and /dev/zero never ends, so neither
// could be read as a whole file. Each refusal also has to leave its reason in the object, because
// the constructor returns nothing.
TEST_F(ReplacingWrites, OnlyRegularFilesAreOpenedForReading) {
    const std::string fifo = (Dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct tCase {
        std::string Name, Reason;
    };
    const tCase cases[] = {{"/dev/zero", "not a regular file"},
                           {fifo, "not a regular file"},
                           {Dir.string(), "Is a directory"},
                           {(Dir / "none").string(), "No such file or directory"}};
    for (const tCase &c : cases) {
        tInputFile in(c.Name);
        EXPECT_FALSE(in.IsOpen()) << c.Name;
        EXPECT_EQ(in.Reason(), c.Reason) << c.Name;
    }
}

TEST_F(ReplacingWrites, AReaderOnAFileReadsWhatTheFieldsNeedAndNoMore) {
    const std::string name = (Dir / "fields").string();
    std::vector<std::uint8_t> data = Bytes({0x34, 0x12, 3, 'a', 'b', 'c'});
    // Six bytes of mixed fields, then 299994 equal ones: 149997 fields of two bytes, the last of
    // which ends right at the end of the file.
    data.resize(300000, 0xee);
    ASSERT_EQ(WriteFileReplacing(name, data), tWriteResult::Written);
    tInputFile in(name);
    ASSERT_TRUE(in.IsOpen());
    tBinaryReader r(in);
    // Counts the whole file, before any field has been read.
    EXPECT_EQ(r.Remaining(), data.size());
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.ShortString(10), "abc");
    // Across the reader's chunks.
    for (std::size_t i = 6; i + 2 <= data.size(); i += 2)
        ASSERT_EQ(r.U16(), 0xeeee) << i;
    EXPECT_TRUE(r.AtEnd());
    EXPECT_THROW(r.U8(), tReadError);
}

// Another user of a shared work directory plants a link at one of the program's fixed names,
// pointing to a file the program's user can write. Whatever the link points to, nothing is
// written through it, and the reason says why.
TEST_F(ReplacingWrites, LinksAtFixedNamesAreRefusedNeverFollowed) {
    const fs::path victim = Dir / "victim";
    ASSERT_EQ(WriteFileReplacing(victim.string(), Bytes({1, 2, 3})), tWriteResult::Written);
    ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0644), 0);
    fs::create_directories(Dir / "sub");
    struct tCase {
        const char *What;
        fs::path Points;
    };
    // The link to a missing file matters because opening it to create a file would make that file
    // at the place the link names.
    const tCase cases[] = {{"a file", victim},
                           {"a missing file", Dir / "created-through-the-link"},
                           {"a pipe", Dir / "fifo"},
                           {"a directory", Dir / "sub"}};
    for (const tCase &c : cases) {
        const fs::path name = Dir / "crash.qmz";
        fs::create_symlink(c.Points, name);
        std::string reason;
        EXPECT_EQ(WriteFileReplacing(name.string(), Bytes({0, 0}), reason, tLinks::Refuse),
                  tWriteResult::CannotCreate)
            << c.What;
        EXPECT_EQ(reason, LinkRefusedReason) << c.What;
        const auto four = Bytes({4});
        const auto five = Bytes({5});
        // The first name is free and only the second is a link. The group fails as a whole, so
        // ini.qmz must not be there afterwards.
        const tFileToWrite pair[] = {{(Dir / "ini.qmz").string(), four, tLinks::Refuse},
                                     {name.string(), five, tLinks::Refuse}};
        const tWriteFailure failure = WriteFilesReplacing(pair);
        EXPECT_EQ(failure.Result, tWriteResult::CannotCreate) << c.What;
        EXPECT_EQ(failure.File, name.string()) << c.What;
        EXPECT_EQ(failure.Reason, LinkRefusedReason) << c.What;
        std::vector<std::uint8_t> read;
        // Reading under tLinks::Refuse turns the link down as well, even where it leads to a
        // readable file.
        EXPECT_FALSE(ReadWholeFile(name.string(), read, tLinks::Refuse)) << c.What;
        EXPECT_EQ(tInputFile(name.string(), tLinks::Refuse).Reason(), LinkRefusedReason);
        // Refusing also means leaving the link as it is, neither removed nor replaced.
        EXPECT_TRUE(fs::is_symlink(name)) << c.What;
        // The next case puts its own link at the same name.
        fs::remove(name);
        EXPECT_FALSE(fs::exists(Dir / "ini.qmz")) << c.What;
        EXPECT_FALSE(fs::exists(Dir / "created-through-the-link")) << c.What;
    }
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(victim.string(), read));
    EXPECT_EQ(read, Bytes({1, 2, 3}));
    // A regular file at a fixed name is replaced as any other.
    const std::string own = (Dir / "fvg.qmz").string();
    ASSERT_EQ(WriteFileReplacing(own, Bytes({1})), tWriteResult::Written);
    std::string reason;
    EXPECT_EQ(WriteFileReplacing(own, Bytes({2}), reason, tLinks::Refuse), tWriteResult::Written);
    ASSERT_TRUE(ReadWholeFile(own, read, tLinks::Refuse));
    EXPECT_EQ(read, Bytes({2}));
    // The text for CannotCreate gives the file and the reason on a second line; the one for
    // WriteFailed leaves both out.
    EXPECT_EQ(WriteFailureText(tWriteResult::CannotCreate, own, LinkRefusedReason),
              "Cannot open output file\n" + own + ": " + LinkRefusedReason);
    EXPECT_EQ(WriteFailureText(tWriteResult::WriteFailed, own, "No space left on device"),
              "Cannot write output file");
}

// The write test makes a fresh file of its own: nothing at "probe.qmz" (a directory, a link)
// changes its answer or is touched.
TEST_F(ReplacingWrites, TheWriteTestUsesAFreshFileOfItsOwn) {
    const fs::path victim = Dir / "victim";
    ASSERT_EQ(WriteFileReplacing(victim.string(), Bytes({1, 2, 3})), tWriteResult::Written);
    // A test that used this fixed name would fail on the directory, and through the link set up
    // later it would overwrite victim.
    fs::create_directories(Dir / "probe.qmz");
    std::string reason;
    // Starts at a value that success does not give, so the 0 below proves that the call sets it.
    int error = -1;
    EXPECT_TRUE(ProbeDirectory(Dir.string(), reason, error)) << reason;
    EXPECT_EQ(error, 0);
    fs::remove(Dir / "probe.qmz");
    fs::create_symlink(victim, Dir / "probe.qmz");
    EXPECT_TRUE(ProbeDirectory(Dir.string(), reason, error)) << reason;
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(victim.string(), read));
    EXPECT_EQ(read, Bytes({1, 2, 3}));
    // The two entries are victim and the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator{}), 2)
        << "the probe was left";
    EXPECT_FALSE(ProbeDirectory((Dir / "missing").string(), reason, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(reason, "No such file or directory");
}

// What a writer killed before its rename leaves is removed by the next writer beside it; what may
// still be at work, or is not a temporary of this program's user, stays.
TEST_F(ReplacingWrites, TemporariesOfKilledWritersAreRemoved) {
    // The child ends at once and is waited for, so its id no longer belongs to a process. That
    // makes it the id of a killed writer.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string live = std::to_string(::getpid());
    // A directory of its own: the writer looks at each directory once in a process.
    const fs::path dir = Dir / "killed";
    const fs::path other = Dir / "elsewhere";
    fs::create_directories(dir);
    fs::create_directories(other);
    struct tCase {
        std::string Name;
        bool Old;
        bool Removed;
        const char *What;
    };
    // A name is the target, the writer's process id, twelve hex digits and ".tmp~". A file goes
    // only if the name fits this form, the process is gone, the file is old and it is a regular
    // file; each case that stays breaks one of these conditions. Process 1 stands for a live
    // process other than the test itself.
    const std::vector<tCase> cases = {
        {"r.json." + dead + ".0123456789ab.tmp~", true, true, "a killed writer's"},
        {"other.csv." + dead + ".ba9876543210.tmp~", true, true, "beside another target"},
        {"r.json." + live + ".0123456789ab.tmp~", true, false, "a live writer's"},
        {"r.json.1.0123456789ab.tmp~", true, false, "of a live process"},
        {"r.json." + dead + ".fedcba987654.tmp~", false, false, "just written"},
        {"r.json." + dead + ".0123456789ab.tmp", true, false, "another name"},
        {"r.json." + dead + ".0123456789a.tmp~", true, false, "a short random part"},
        {"r.json." + dead + ".aaaaaaaaaaaa.tmp~", true, false, "a link"},
        {"r.json." + dead + ".bbbbbbbbbbbb.tmp~", true, false, "a directory"}};
    for (const tCase &c : cases) {
        const fs::path name = dir / c.Name;
        if (std::string(c.What) == "a link")
            fs::create_symlink(other, name);
        else if (std::string(c.What) == "a directory")
            fs::create_directories(name);
        else
            std::ofstream(name) << "part of a large file";
        if (c.Old) {
            // Sets both times to a million seconds after the start of 1970, far in the past.
            // AT_SYMLINK_NOFOLLOW ages the link itself and not the directory it points to.
            const timespec times[2] = {{1000000, 0}, {1000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    // One write to r.json clears its whole directory, so the temporary of other.csv goes as well.
    ASSERT_EQ(WriteFileReplacing((dir / "r.json").string(), Bytes({1})), tWriteResult::Written);
    // symlink_status looks at the link itself, so a link counts as present whatever it points to.
    for (const tCase &c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.Name)), !c.Removed) << c.What;
    EXPECT_TRUE(fs::is_directory(other));
}

// A directory that other users can write to without the sticky bit: they could replace the
// program's files in it.
TEST_F(ReplacingWrites, DirectoriesOthersCanWriteToAreTold) {
    // Shared tells whether a problem is expected: write permission for others counts, unless the
    // sticky bit keeps users from renaming or deleting each other's files. Read permission for the
    // group does no harm.
    struct tCase {
        fs::perms Mode;
        bool Shared;
    };
    const tCase cases[] = {{fs::perms::owner_all, false},
                           {fs::perms::owner_all | fs::perms::group_read, false},
                           {fs::perms::all, true},
                           {fs::perms::all | fs::perms::sticky_bit, false},
                           {fs::perms::owner_all | fs::perms::others_write, true}};
    const fs::path dir = Dir / "work";
    fs::create_directories(dir);
    for (const tCase &c : cases) {
        fs::permissions(dir, c.Mode);
        // An empty text means that there is no problem.
        const std::string problem = SharedDirectoryProblem(dir.string());
        EXPECT_EQ(!problem.empty(), c.Shared) << static_cast<int>(c.Mode);
        if (c.Shared) {
            EXPECT_EQ(problem, "it can be written by every user and has no sticky bit");
        }
    }
    // Group write: a group of the owner's own is the owner, any other group is others.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_all);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // Many systems give each user a group of the same name. The test works out whether that holds
    // for the directory's group, so the expected answer depends on the account it runs under.
    const bool own = ::getgrgid(st.st_gid) && ::getpwuid(st.st_uid) &&
                     std::string(::getgrgid(st.st_gid)->gr_name) == ::getpwuid(st.st_uid)->pw_name;
    EXPECT_EQ(SharedDirectoryProblem(dir.string()).empty(), own);
    // Only root may give the directory to a group it does not belong to, so this part is skipped
    // for other users or where there is no group daemon.
    if (::geteuid() == 0 && ::getgrnam("daemon")) {
        ASSERT_EQ(::chown(dir.c_str(), 0, ::getgrnam("daemon")->gr_gid), 0);
        EXPECT_EQ(SharedDirectoryProblem(dir.string()),
                  "it can be written by the group daemon (not only by root) and has no sticky bit");
    }
}

// A lock nobody holds is stale whatever is in it; a held one is refused, and a link at the name is
// never followed.
TEST_F(ReplacingWrites, ALockIsHeldOnlyWhileItsHolderLives) {
    const std::string name = (Dir / "app.lock").string();
    // None of these names a live holder: the first three contain no process id, 4194999 is above
    // the highest id Linux gives out (4194304), and process 1 is alive but is another program.
    const char *stale[] = {"", "\n\n", "garbage \x01\x02", "4194999\nflowvantage\n",
                           "1\nflowvantage\n"};
    for (const char *contents : stale) {
        const std::string text = contents;
        ASSERT_EQ(
            WriteFileReplacing(
                name, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size())),
            tWriteResult::Written);
        tLockFile lock(name);
        std::string reason;
        int error = 0;
        EXPECT_EQ(lock.TryLock(reason, error), tLockFile::tResult::Locked) << text << reason;
        // A second holder, here or in another process, is refused while the first holds it.
        tLockFile second(name);
        EXPECT_EQ(second.TryLock(reason, error), tLockFile::tResult::HeldByOther) << text;
        std::vector<std::uint8_t> held;
        ASSERT_TRUE(ReadWholeFile(name, held));
        // While the lock is held, the file names this process in the form that LockHolderAlive
        // accepts.
        EXPECT_TRUE(LockHolderAlive(
            std::string_view(reinterpret_cast<const char *>(held.data()), held.size())));
        lock.Unlock();
        // Unlock removes the file, so second then locks a name at which nothing is left.
        EXPECT_FALSE(fs::exists(name));
        EXPECT_EQ(second.TryLock(reason, error), tLockFile::tResult::Locked) << text;
    }
    // A process that ends however it ends lets go.
    const pid_t child = ::fork();
    // The child reports through its exit status alone. _exit runs no destructors, so the lock
    // object gets no chance to clean up, just as in a process that is killed.
    if (child == 0) {
        tLockFile lock(name);
        std::string reason;
        int error = 0;
        const bool locked = lock.TryLock(reason, error) == tLockFile::tResult::Locked;
        ::_exit(locked ? 0 : 1); // without Unlock: the file stays, with its id in it
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The file is still there, yet the next attempt must succeed: that it exists does not mean it
    // is held.
    ASSERT_TRUE(fs::exists(name));
    tLockFile after(name);
    std::string reason;
    int error = 0;
    EXPECT_EQ(after.TryLock(reason, error), tLockFile::tResult::Locked);
    // Removes the file as well, which frees the name for the link made below.
    after.Unlock();

    const fs::path victim = Dir / "victim";
    ASSERT_EQ(WriteFileReplacing(victim.string(), Bytes({1, 2})), tWriteResult::Written);
    fs::create_symlink(victim, name);
    tLockFile planted(name);
    // Failed and not HeldByOther: with a link at the name there is no holder to wait for.
    EXPECT_EQ(planted.TryLock(reason, error), tLockFile::tResult::Failed);
    EXPECT_EQ(reason, LinkRefusedReason);
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(victim.string(), read));
    EXPECT_EQ(read, Bytes({1, 2}));
}

// A holder counts as alive when the first line is the id of a running process and the second is
// the name of this program. Both are needed, because the id of a dead holder may since have gone
// to another program.
TEST(LockHolder, OnlyALiveProcessOfThisProgramHoldsALock) {
    std::vector<std::uint8_t> comm;
    ASSERT_TRUE(ReadWholeFile("/proc/self/comm", comm));
    std::string self(comm.begin(), comm.end());
    // The kernel ends the name in comm with a newline, which is not part of it.
    self.pop_back();
    const std::string pid = std::to_string(::getpid());
    struct tCase {
        std::string Contents;
        bool Alive;
    };
    // The newline after the name may be missing, but the name may not. The numbers 0 and -1 stand
    // for groups of processes in calls such as kill and name no holder. The long number fits no
    // process id, and "12ab" must not pass as 12.
    const tCase cases[] = {{pid + "\n" + self + "\n", true},
                           {pid + "\n" + self, true},
                           {pid + "\nanother program\n", false},
                           {"4194999\n" + self + "\n", false},
                           {pid + "\n", false},
                           {"", false},
                           {"\n\n\n", false},
                           {"-1\n" + self + "\n", false},
                           {"0\n" + self + "\n", false},
                           {"99999999999999999999\n" + self + "\n", false},
                           {"12ab\n" + self + "\n", false}};
    for (const tCase &c : cases)
        EXPECT_EQ(LockHolderAlive(c.Contents), c.Alive) << c.Contents;
}

} // namespace
} // namespace fv
