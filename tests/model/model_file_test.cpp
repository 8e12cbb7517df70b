/*
 * Tests how a model document is written to the binary FVG format and read back, on disk and in
 * memory. OldFile writes the byte layouts of versions up to 9 by hand, so the loader is checked
 * against bytes that the saving code did not produce, while BuildFullModel and ModelImage serve
 * the round trips. Most cases build bytes, load them into a fresh tScreen with a tRecordingSink,
 * then check the outcome, the document and the messages left in the sink. Two failure kinds recur:
 * NotDataFile leaves an emptied document, ReadError keeps the elements read before the fault.
 */
#include "model/model_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include "model/defaults.h"

namespace fv {
namespace {

namespace fs = std::filesystem;

// Scratch directory for one test, removed with its contents when the object goes out of scope. It
// asks GoogleTest for the running test, so it must be constructed inside a test body, where
// current_test_info() is not null.
class TempDir {
public:
    TempDir() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep test processes that run in parallel out of each
        // other's directories.
        Path = fs::temp_directory_path() /
               ("fv_model_file_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        // Process ids are reused, so leftovers of a crashed run may sit under the same name. A
        // test that counts directory entries needs an empty start.
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TempDir() { fs::remove_all(Path); }
    std::string File(const std::string &name) const { return (Path / name).string(); }
    fs::path Path;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// read the test goes on with whatever the vector holds.
std::vector<std::uint8_t> FileBytes(const std::string &name) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(name, bytes));
    return bytes;
}

// Files in the layouts of older versions, written field by field as those versions did.
class OldFile {
public:
    // Writes the part that precedes the elements: header, empty pool, four fonts and the model
    // settings. That makes 205 bytes up to version 7, and 210 from version 8 on, which adds a flag
    // byte and a four-byte seed. The signature can be replaced to make a file that is refused.
    explicit OldFile(int version, std::string_view signature = "FVG") : Version(version) {
        W.ShortString(signature, 3);
        W.U8(static_cast<std::uint8_t>(version));
        W.I16(0); // empty pool
        for (int i = 0; i < 4; ++i)
            StoreFont(W, tFontRecord{});
        W.Double(738000.5);
        W.Double(738001.25);
        W.Bool(false);
        W.U8(3);       // hours
        W.I16(60);     // block length
        W.I16(24);     // blocks per cycle
        W.Bool(false); // compute tick
        W.Real48(0.5L);
        W.I16(10);
        W.I16(2);
        W.Bool(true);
        // The values false and 42 differ from the true and 314159 that older files get on loading,
        // so a test can tell a value read from the file from one filled in.
        if (version >= 8) {
            W.Bool(false);
            W.I32(42);
        }
    }
    // Writes the part shared by the element kinds, beginning with a second copy of the kind byte.
    // The name limit is 255 here, against 20 in Node, so that a test can put an overlong name into
    // a file.
    void Base(std::uint8_t kind, std::string_view name, float magnification = 1.0f) {
        W.U8(kind);
        W.ShortString(name, 255);
        W.I16(100);
        W.I16(50);
        W.I16(220);
        W.I16(110);
        W.U32(255);
        W.U32(0xdeadbeef); // reserved: skipped
        // Magnification is a six-byte Real48 up to version 5 and a four-byte Single from version
        // 6. The node's own numbers change width one version earlier, so version 5 mixes the two.
        if (Version <= 5)
            W.Real48(magnification);
        else
            W.Single(magnification);
        W.ShortString("", 80);
    }
    // Writes the part of a block that follows the base. The parameters value and cloneIndex reach
    // the file only in versions that have room for them: from 3 and from 9 on.
    void Node(std::string_view name, float mean, float variance, float firstFire,
              std::int16_t value = 7, std::int16_t cloneIndex = -1, int marks = 24) {
        W.ShortString(name, 20);
        W.I16(0); // no needs
        W.U8(distExponential);
        W.U8(nqRotation);
        W.I16(3);
        for (float f : {mean, variance, firstFire}) {
            if (Version <= 4)
                W.Real48(f);
            else
                W.Single(f);
        }
        W.Bool(true);
        W.Bool(false);
        W.Bool(true);
        W.Bool(false);
        W.U8(dispLock);
        W.Bool(true);
        if (Version >= 3)
            W.I16(value);
        if (Version >= 9)
            W.I16(cloneIndex);
        W.Zeros(32);
        // The number of marks is stored twice, as a Real48 and as the count of the mark bytes that
        // follow. The marks alternate, beginning with '*', so the loaded schedule must start with
        // "*-*-".
        W.Real48(marks);
        W.I16(static_cast<std::int16_t>(marks));
        for (int i = 0; i < marks; ++i)
            W.U8(i % 2 ? '-' : '*');
    }
    // Writes a complete block record: tag, base and node, with the name in both parts. The tag is
    // a parameter because the retired split tag has the same layout.
    void Process(std::string_view name, std::uint8_t tag = kindProcess,
                 std::int16_t cloneIndex = -1) {
        W.U8(tag);
        Base(tag, name);
        Node(name, 2.5f, 0.75f, 1.25f, 7, cloneIndex);
    }
    void Label(std::string_view text) {
        W.U8(kindLabel);
        Base(kindLabel, "");
        W.ShortString(text, 255);
        StoreFont(W, tFontRecord{});
    }
    // Source and target are zero-based positions in the order of the file. The reader accepts just
    // positions of elements it has already read, so write both ends before the connector.
    void Connector(std::int16_t source, std::int16_t target) {
        W.U8(kindConnector);
        Base(kindConnector, "");
        W.I16(source);
        W.I16(target);
        W.I16(1);
        W.I16(1);
        W.I16(-1);
    }
    // Member positions are written unchecked, so a test can pass ones that are out of range,
    // repeated or later in the file.
    void Compound(std::initializer_list<std::int16_t> members) {
        W.U8(kindCompound);
        Base(kindCompound, "Group");
        W.I16(static_cast<std::int16_t>(members.size()));
        for (std::int16_t m : members)
            W.I16(m);
    }
    const std::vector<std::uint8_t> &Bytes() const { return W.Data(); }

    int Version;
    tBinaryWriter W;
};

// Loads from memory under a fixed file name, for tests in which the disk plays no part.
tLoadOutcome Load(tScreen &doc, const std::vector<std::uint8_t> &bytes, tRecordingSink &sink) {
    return LoadModelFromBytes(doc, bytes, "model.FVG", sink);
}

// A model with an element of every kind the editor makes and the two old ones, with settings,
// resources, fonts and a clone ring that differ from the defaults.
void BuildFullModel(tScreen &doc) {
    tViewState noGrid;
    noGrid.GridSnap = false;
    doc.Pool.Add("staff", 3, false);
    doc.Pool.Add("cash", 100, true);
    doc.TimeUnit = 4;
    doc.ClockTick = 0.25L;
    doc.Randomize = false;
    doc.Seed = -77;
    doc.ReservedFlag = true;
    doc.Created = 738123.75;
    doc.Saved = 738124.5;
    doc.GraphFont.FaceName = "Graph Face";
    doc.TableFont.FaceName = "Courier New";
    doc.TimeLineFont.Size = 11;
    doc.SummaryFont.Style = 5;

    auto start = std::make_unique<tStartBlock>(10, 10, 32);
    start->Start().Priority = 3;
    start->Start().StartCount = -4;
    start->Start().MinCargo = 1;
    start->Start().MaxCargo = 2;
    start->Node().Mean = 5.5f;
    // The raw pointers stay valid after the unique_ptrs move into the document, because a move
    // hands over ownership and leaves the object where it is. The compound and the connectors
    // below depend on that.
    auto *startPtr = start.get();
    auto process = std::make_unique<tProcessBlock>(200, 10, 32);
    process->Node().Needs.Add("staff", 2, false);
    process->Node().Disposition = dispLock;
    process->Node().Mean = 3.25f;
    process->Node().Variance = 0.5f;
    process->Node().Schedule.ToggleBlock(3);
    process->Node().TransactionValue = 9;
    process->PictureFile = "pics/machine.bmp";
    process->Magnification = 2.0f;
    auto *processPtr = process.get();
    auto sync = std::make_unique<tSyncBlock>(400, 10, 32);
    sync->Sync().Gather = 3;
    auto *syncPtr = sync.get();
    auto stop = std::make_unique<tStopBlock>(600, 10, 32);
    auto *stopPtr = stop.get();
    auto assemble = std::make_unique<tAssembleBlock>(200, 200, 32);
    assemble->Assemble().Priority = 200;
    auto label = std::make_unique<tLabel>(20, 300, "A note on the model");
    label->Font.FaceName = "Times";
    auto image = std::make_unique<tElement>(5, 6, 70, 80, "Old image");
    auto line = std::make_unique<tLine>(1, 2, 300, 400);

    // Inserting at position 0 reverses the order: line comes first, then image, label, assemble,
    // start, process, sync and stop.
    doc.Insert(0, std::move(stop));
    doc.Insert(0, std::move(sync));
    doc.Insert(0, std::move(process));
    doc.Insert(0, std::move(start));
    doc.Insert(0, std::move(assemble));
    doc.Insert(0, std::move(label));
    doc.Insert(0, std::move(image));
    doc.Insert(0, std::move(line));
    // The process and its copy link to each other, which gives the two clone links that the round
    // trip counts.
    CloneBlock(doc, *processPtr, noGrid);

    auto compound = std::make_unique<tCompound>(150, 150);
    compound->AddMember(syncPtr);
    compound->AddMember(stopPtr);
    doc.Append(std::move(compound));

    // Connectors are appended after the blocks they join, because a file in which a connector
    // names a later position fails to load.
    auto c1 = std::make_unique<tConnector>(startPtr, processPtr);
    c1->Weight = 4;
    auto c2 = std::make_unique<tConnector>(processPtr, syncPtr);
    c2->LoadUnload = 50;
    auto c3 = std::make_unique<tConnector>(syncPtr, stopPtr);
    c3->AssemblyCount = 0;
    doc.Append(std::move(c1));
    doc.Append(std::move(c2));
    doc.Append(std::move(c3));
}

TEST(ModelFile, EmptyModelIs210BytesAndLoadsBack) {
    TempDir dir;
    tScreen doc;
    tRecordingSink sink;
    const std::string name = dir.File("empty.FVG");
    ASSERT_TRUE(SaveModel(doc, name, sink));
    auto bytes = FileBytes(name);
    // The size is 5 bytes of header, 2 of pool count, 4 fonts of 41 bytes (164) and 39 of
    // settings. Other tests use 210 as the offset of the first element, which holds as long as the
    // pool is empty.
    ASSERT_EQ(bytes.size(), 210u);
    // The leading 3 is the length byte of the signature string, and the 9 is the format version.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 5),
              (std::vector<std::uint8_t>{3, 'F', 'V', 'G', 9}));
    EXPECT_EQ(doc.FileName, name);

    tScreen loaded;
    auto out = LoadModel(loaded, name, sink);
    EXPECT_TRUE(out.Ok());
    EXPECT_FALSE(out.OlderVersion);
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(loaded.FileName, name);
    EXPECT_EQ(loaded.Saved, doc.Saved);
    EXPECT_TRUE(sink.Entries.empty());
}

TEST(ModelFile, Version7GetsRandomizeAndSeedAndIsSavedAsVersion9) {
    OldFile file(7);
    tScreen doc;
    // Both fields start with values other than the expected ones, so the checks below prove that
    // the load sets them even though a version 7 file does not contain them.
    doc.Randomize = false;
    doc.Seed = 1;
    tRecordingSink sink;
    auto out = Load(doc, file.Bytes(), sink);
    ASSERT_TRUE(out.Ok()) << out.Detail;
    EXPECT_TRUE(out.OlderVersion);
    EXPECT_EQ(out.Header.Version(), 7);
    EXPECT_TRUE(doc.Randomize);
    EXPECT_EQ(doc.Seed, 314159);
    EXPECT_EQ(doc.TimeUnit, 3);
    EXPECT_EQ(static_cast<long double>(doc.ClockTick), 0.5L);
    EXPECT_TRUE(doc.IgnoreTimeLine);

    auto saved = ModelImage(doc);
    // The version 7 input has 205 bytes; the rewritten image gains one for the flag and four for
    // the seed.
    ASSERT_EQ(saved.size(), 210u);
    EXPECT_EQ(saved[4], 9);
    // Randomize and seed close the model section.
    EXPECT_EQ(saved[205], 1);
    // The seed is stored low byte first: 314159 is 0x0004CB2F, so the bytes are 2F, CB, 04 and 00.
    EXPECT_EQ(saved[206] | (saved[207] << 8) | (saved[208] << 16) | (saved[209] << 24), 314159);
}

// One version to write and the transaction value expected after loading. Files before version 3 do
// not store the value, so 1 is expected there; later ones give back the 7 that was written.
struct tVersionCase {
    int Version;
    std::int16_t TransactionValue;
};

class OldVersions : public ::testing::TestWithParam<tVersionCase> {};

// Each version's layout is written as it was; the label after the block proves that the block
// was read with exactly its own widths.
TEST_P(OldVersions, AreConvertedWhileReading) {
    const tVersionCase c = GetParam();
    OldFile file(c.Version);
    file.W.U8(kindProcess);
    file.Base(kindProcess, "Drill", 4.0f);
    // The numbers are exact binary fractions, so they come through Real48 and Single unchanged and
    // can be compared with EXPECT_EQ.
    file.Node("Drill", 2.5f, 0.75f, 1.25f, 7, 3);
    file.Label("after the block");
    tScreen doc;
    tRecordingSink sink;
    auto out = Load(doc, file.Bytes(), sink);
    ASSERT_TRUE(out.Ok()) << out.Detail;
    ASSERT_EQ(doc.Count(), 2);
    auto *block = doc.At(0)->AsBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Magnification, 4.0f);
    const tNode &n = block->Node();
    EXPECT_EQ(n.Mean, 2.5f);
    EXPECT_EQ(n.Variance, 0.75f);
    EXPECT_EQ(n.FirstFire, 1.25f);
    EXPECT_EQ(n.TransactionValue, c.TransactionValue);
    // Position 3 does not exist in this two-element file, yet the index is kept as read. Versions
    // below 9 have no such field and must end at -1.
    EXPECT_EQ(n.CloneIndex, c.Version >= 9 ? 3 : -1);
    EXPECT_EQ(n.Distribution, distExponential);
    EXPECT_EQ(n.NextQueue, nqRotation);
    EXPECT_EQ(n.Disposition, dispLock);
    EXPECT_EQ(n.Schedule.Marks.substr(0, 4), "*-*-");
    auto *label = dynamic_cast<tLabel *>(doc.At(1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text, "after the block");
    EXPECT_EQ(doc.Randomize, c.Version < 8 ? true : false);
    EXPECT_EQ(doc.Seed, c.Version < 8 ? 314159 : 42);
}

INSTANTIATE_TEST_SUITE_P(Versions0To9, OldVersions,
                         ::testing::Values(tVersionCase{0, 1}, tVersionCase{2, 1},
                                           tVersionCase{3, 7}, tVersionCase{4, 7},
                                           tVersionCase{5, 7}, tVersionCase{6, 7},
                                           tVersionCase{7, 7}, tVersionCase{8, 7},
                                           tVersionCase{9, 7}),
                         [](const auto &p) { return "V" + std::to_string(p.param.Version); });

TEST(ModelFile, Tag3LoadsAsProcessAndIsWrittenWithTag2) {
    OldFile file(9);
    file.Process("Splitter", kindSplit);
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(Load(doc, file.Bytes(), sink).Ok());
    ASSERT_EQ(doc.Count(), 1);
    EXPECT_EQ(doc.At(0)->Kind, kindProcess);
    EXPECT_TRUE(doc.At(0)->AsBlock()->Node().IsProcess());
    EXPECT_EQ(doc.CountKind(kindSplit), 0);
    auto saved = ModelImage(doc);
    // With an empty pool the first element starts at offset 210. Both copies of the kind must
    // change, since the input carried the split value in the tag and in the base.
    EXPECT_EQ(saved[210], kindProcess); // tag
    EXPECT_EQ(saved[211], kindProcess); // kind byte of the base
}

TEST(ModelFile, TagsAbove10AreSkippedByteByByte) {
    OldFile file(9);
    file.Label("first");
    // Each unknown tag is a single byte without a record behind it. If the loader consumed more
    // than that byte, it would start the next label at the wrong place.
    file.W.U8(11);
    file.W.U8(255);
    file.Label("second");
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(Load(doc, file.Bytes(), sink).Ok());
    ASSERT_EQ(doc.Count(), 2);
    EXPECT_EQ(static_cast<tLabel *>(doc.At(1))->Text, "second");
}

TEST(ModelFile, CompoundMembersMayComeAfterTheCompound) {
    OldFile file(9);
    // Positions that name nothing, the compound itself or an element already owned are ignored.
    file.Compound({2, 1, 99, -1, 0, 2});
    file.Process("A");
    file.Process("B");
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(Load(doc, file.Bytes(), sink).Ok());
    auto *compound = dynamic_cast<tCompound *>(doc.At(0));
    ASSERT_NE(compound, nullptr);
    // From 2, 1, 99, -1, 0, 2 just the first two remain, in the order listed: 99 and -1 name
    // nothing, 0 is the compound itself and the last 2 is already owned.
    ASSERT_EQ(compound->Members.size(), 2u);
    EXPECT_EQ(compound->Members[0], doc.At(2));
    EXPECT_EQ(compound->Members[1], doc.At(1));
    EXPECT_EQ(doc.At(1)->Owner, compound);
    EXPECT_EQ(compound->Owner, nullptr);
    EXPECT_TRUE(compound->MemberPositions.empty());
}

TEST(ModelFile, CompoundsThatWouldOwnEachOtherAreNotNested) {
    OldFile file(9);
    // Each compound claims the other. The one at position 0 takes its member first, and the second
    // claim is dropped because it would close a cycle of owners.
    file.Compound({1});
    file.Compound({0});
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(Load(doc, file.Bytes(), sink).Ok());
    EXPECT_EQ(doc.At(1)->Owner, doc.At(0));
    EXPECT_EQ(doc.At(0)->Owner, nullptr);
    EXPECT_TRUE(static_cast<tCompound *>(doc.At(1))->Members.empty());
}

TEST(ModelFile, ConnectorToALaterElementIsAReadError) {
    OldFile file(9);
    file.Process("A");
    // The connector is itself at position 1 and points to 2, which has not been read at that
    // moment. Compounds may refer forward, connectors may not.
    file.Connector(0, 2);
    file.Process("B");
    tScreen doc;
    tRecordingSink sink;
    auto out = Load(doc, file.Bytes(), sink);
    EXPECT_EQ(out.Result, tLoadResult::ReadError);
    EXPECT_EQ(out.Message, "Cannot read model");
    EXPECT_NE(out.Detail.find("position"), std::string::npos) << out.Detail;
    EXPECT_TRUE(sink.Entries.empty()); // the Open command shows the message
    EXPECT_EQ(doc.Count(), 1);         // the elements before the faulty record
}

TEST(ModelFile, ConnectorToANonBlockIsAcceptedAsTheFormatAllows) {
    OldFile file(9);
    file.Label("note");
    file.Process("A");
    file.Connector(0, 1);
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(Load(doc, file.Bytes(), sink).Ok());
    auto *c = dynamic_cast<tConnector *>(doc.At(2));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Source, doc.At(0));
    // Code that follows a connector has to allow for an end whose AsBlock() is null, as with the
    // label here.
    EXPECT_EQ(c->Source->AsBlock(), nullptr);
}

TEST(ModelFile, CloneIndexesThatNameNoBlockGiveNoLink) {
    OldFile file(9);
    file.Label("note");
    // A clone index counts positions among the elements, not among the blocks, so 0 is the label,
    // 1 is block A and 77 lies past the end.
    file.Process("A", kindProcess, 0);  // a label
    file.Process("B", kindProcess, 77); // nothing
    file.Process("C", kindProcess, 1);  // block A
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(Load(doc, file.Bytes(), sink).Ok());
    EXPECT_EQ(doc.At(1)->AsBlock()->Node().CloneLink, nullptr);
    EXPECT_EQ(doc.At(2)->AsBlock()->Node().CloneLink, nullptr);
    EXPECT_EQ(doc.At(3)->AsBlock()->Node().CloneLink, doc.At(1));
}

TEST(ModelFile, CloneRingOfThreeSurvivesSaveAndLoad) {
    TempDir dir;
    tScreen doc;
    tRecordingSink sink;
    auto a = std::make_unique<tProcessBlock>(0, 0, 32);
    tProcessBlock &blockA = *a;
    doc.Insert(0, std::move(a));
    const tViewState view;
    tProcessBlock &b = CloneBlock(doc, blockA, view);
    CloneBlock(doc, b, view);
    ASSERT_TRUE(SaveModel(doc, dir.File("ring.FVG"), sink));

    // Follows the clone links from the last element and records positions, since pointers of two
    // documents cannot be compared. The walk ends at a null link, on return to the start, or after
    // 10 steps, so a ring that misses its start cannot loop forever.
    auto ringOf = [](const tScreen &d) {
        std::vector<int> positions;
        const tBlock *start = d.At(d.Count() - 1)->AsBlock();
        const tBlock *m = start;
        do {
            positions.push_back(d.IndexOf(m));
            m = m->Node().CloneLink;
        } while (m && m != start && positions.size() < 10);
        return positions;
    };
    tScreen loaded;
    ASSERT_TRUE(LoadModel(loaded, dir.File("ring.FVG"), sink).Ok());
    EXPECT_EQ(ringOf(loaded), ringOf(doc));
    EXPECT_EQ(ringOf(loaded).size(), 3u);
}

TEST(ModelFile, WrongSignatureLeavesAnEmptyNewModel) {
    tScreen doc;
    // The document begins with an element and a name of its own, so the checks show that a refused
    // file still discards the old content and resets the name.
    doc.Insert(0, std::make_unique<tProcessBlock>(0, 0, 32));
    doc.FileName = "old.FVG";
    tRecordingSink sink;
    auto out = Load(doc, OldFile(9, "FVX").Bytes(), sink);
    EXPECT_EQ(out.Result, tLoadResult::NotDataFile);
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_EQ(doc.FileName, "NONAME.FVG");
    ASSERT_EQ(sink.Entries.size(), 1u);
    EXPECT_EQ(sink.Entries[0].Text, "File is not a valid data file");
    EXPECT_EQ(sink.Entries[0].Caption, "Error");
    EXPECT_EQ(sink.Entries[0].Icon, tIcon::Error);
}

TEST(ModelFile, LaterVersionIsRefused) {
    tScreen doc;
    tRecordingSink sink;
    // Version 10 is the first one above the current 9. The version decides the outcome here, since
    // the signature is the valid one.
    auto out = Load(doc, OldFile(10).Bytes(), sink);
    EXPECT_EQ(out.Result, tLoadResult::LaterVersion);
    EXPECT_EQ(doc.FileName, "NONAME.FVG");
    ASSERT_EQ(sink.Entries.size(), 1u);
    EXPECT_EQ(sink.Entries[0].Text, "This model was built using a later version of Flowvantage.");
    EXPECT_EQ(sink.Entries[0].Caption, "Version Control");
    EXPECT_EQ(sink.Entries[0].Icon, tIcon::Error);
}

TEST(ModelFile, MissingFileLeavesTheDocumentUnchanged) {
    TempDir dir;
    tScreen doc;
    doc.Insert(0, std::make_unique<tProcessBlock>(0, 0, 32));
    doc.FileName = "mine.FVG";
    tRecordingSink sink;
    // Opening fails before the document is reset. This differs from a file that opens but is
    // refused, which leaves an empty new model.
    auto out = LoadModel(doc, dir.File("absent.FVG"), sink);
    EXPECT_EQ(out.Result, tLoadResult::CannotOpen);
    EXPECT_EQ(doc.Count(), 1);
    EXPECT_EQ(doc.FileName, "mine.FVG");
    ASSERT_EQ(sink.Entries.size(), 1u);
    EXPECT_EQ(sink.Entries[0].Text, "Cannot open input file");
    EXPECT_EQ(sink.Entries[0].Caption, "File Error");
    EXPECT_EQ(sink.Entries[0].Icon, tIcon::Error);
}

// The file is read as far as its records go: every cut of a model gives from the file what it
// gives from memory.
TEST(ModelFile, AFileLoadsAsItsBytesDo) {
    TempDir dir;
    OldFile file(9);
    file.Label("first");
    file.Label("second");
    const std::vector<std::uint8_t> whole = file.Bytes();
    const std::string name = dir.File("cut.FVG");
    // Both ends are included: length 0 is an empty file, and the last pass is the complete one.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        const std::vector<std::uint8_t> cut(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(WriteFileReplacing(name, cut), tWriteResult::Written);
        tScreen fromFile, fromBytes;
        tRecordingSink sink;
        const tLoadOutcome a = LoadModel(fromFile, name, sink);
        // The same name is passed to both loads, so a difference in the outcome can come only from
        // where the bytes were read.
        const tLoadOutcome b = LoadModelFromBytes(fromBytes, cut, name, sink);
        EXPECT_EQ(a.Result, b.Result) << length;
        EXPECT_EQ(a.Detail, b.Detail) << length;
        EXPECT_EQ(fromFile.Count(), fromBytes.Count()) << length;
    }
}

TEST(ModelFile, MoreElementsThanPositionsCanAddressAreRefused) {
    tScreen doc;
    // Positions in the file are 16-bit signed numbers, which sets the limit at 32767. Identical
    // lines give records of equal length, which the division below relies on.
    for (int i = 0; i < MaxModelElements; ++i)
        doc.Append(std::make_unique<tLine>(0, 0, 1, 1));
    std::vector<std::uint8_t> bytes = ModelImage(doc);
    tRecordingSink sink;
    tScreen loaded;
    ASSERT_TRUE(LoadModelFromBytes(loaded, bytes, "largest.FVG", sink).Ok());
    EXPECT_EQ(loaded.Count(), MaxModelElements);

    doc.Append(std::make_unique<tLine>(0, 0, 1, 1));
    // The limit holds on saving too, so ModelImage cannot produce the oversized input and it has
    // to be put together by hand.
    EXPECT_THROW(ModelImage(doc), tWriteError);
    // Taking off the 210 bytes of an empty model and dividing by the number of elements gives the
    // length of one line record. A copy of the last record then makes element 32768.
    const std::size_t record = (bytes.size() - ModelImage(*std::make_unique<tScreen>()).size()) /
                               static_cast<std::size_t>(MaxModelElements);
    bytes.insert(bytes.end(), bytes.end() - static_cast<std::ptrdiff_t>(record), bytes.end());
    const tLoadOutcome out = LoadModelFromBytes(loaded, bytes, "too_many.FVG", sink);
    EXPECT_EQ(out.Result, tLoadResult::NotDataFile);
    EXPECT_EQ(out.Detail, "more than 32,767 elements");
    EXPECT_EQ(loaded.Count(), 0);
}

TEST(ModelFile, StringLongerThanItsCapacityMakesTheFileInvalid) {
    OldFile file(9);
    file.Label("fine");
    file.W.U8(kindImage);
    // The name has 21 characters, one more than fits. Unlike a read error, this also drops the
    // label that was read before it.
    file.Base(kindImage, "a name of twenty-one!");
    tScreen doc;
    tRecordingSink sink;
    auto out = Load(doc, file.Bytes(), sink);
    EXPECT_EQ(out.Result, tLoadResult::NotDataFile);
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_EQ(doc.FileName, "NONAME.FVG");
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"File is not a valid data file"});
}

TEST(ModelFile, FontsAreWrittenGraphTableTimeLineSummary) {
    tScreen doc;
    doc.GraphFont.FaceName = "G";
    doc.TableFont.FaceName = "T";
    doc.TimeLineFont.FaceName = "L";
    doc.SummaryFont.FaceName = "S";
    auto bytes = ModelImage(doc);
    // Pool count (2 bytes) after the header, then 41-byte records; the face name's length byte
    // is at offset 6 of a record.
    std::string order;
    for (int i = 0; i < 4; ++i) {
        // Offset 7 is 5 bytes of header plus 2 of pool count. The length bytes are therefore at
        // 13, 54, 95 and 136, each followed by the one-letter name.
        std::size_t face = 7 + 41 * i + 6;
        ASSERT_EQ(bytes[face], 1);
        order += static_cast<char>(bytes[face + 1]);
    }
    EXPECT_EQ(order, "GTLS");
    tScreen loaded;
    tRecordingSink sink;
    ASSERT_TRUE(Load(loaded, bytes, sink).Ok());
    EXPECT_EQ(loaded.TimeLineFont.FaceName, "L");
    EXPECT_EQ(loaded.SummaryFont.FaceName, "S");
}

TEST(ModelFile, RoundTripOfEveryElementKindIsByteIdentical) {
    TempDir dir;
    tScreen doc;
    BuildFullModel(doc);
    tRecordingSink sink;
    const std::string name = dir.File("full.FVG");
    ASSERT_TRUE(SaveModel(doc, name, sink));
    auto first = FileBytes(name);

    tScreen loaded;
    auto out = LoadModel(loaded, name, sink);
    ASSERT_TRUE(out.Ok()) << out.Detail;
    // ModelImage writes the Saved date as it stands in the document, so writing the loaded model
    // again can match the file byte for byte.
    EXPECT_EQ(ModelImage(loaded), first);

    ASSERT_EQ(loaded.Count(), doc.Count());
    for (int i = 0; i < doc.Count(); ++i) {
        EXPECT_EQ(loaded.At(i)->Kind, doc.At(i)->Kind) << i;
        EXPECT_EQ(loaded.At(i)->Name, doc.At(i)->Name) << i;
        // The process names a picture file, but loading the model does not load the picture.
        EXPECT_FALSE(loaded.At(i)->PictureLoaded);
    }
    EXPECT_EQ(loaded.Seed, -77);
    EXPECT_FALSE(loaded.Randomize);
    EXPECT_EQ(loaded.Pool.Count(), 2);
    EXPECT_EQ(loaded.GraphFont, doc.GraphFont);
    EXPECT_EQ(loaded.SummaryFont, doc.SummaryFont);
    for (int i = 0; i < doc.Count(); ++i) {
        auto *c = dynamic_cast<tCompound *>(loaded.At(i));
        if (!c)
            continue;
        ASSERT_EQ(c->Members.size(), 2u);
        // Members are pointers into their own document, so the two sides are compared by position.
        EXPECT_EQ(loaded.IndexOf(c->Members[0]),
                  doc.IndexOf(static_cast<tCompound *>(doc.At(i))->Members[0]));
    }
    int clones = 0;
    for (int i = 0; i < loaded.Count(); ++i)
        if (loaded.At(i)->AsBlock() && loaded.At(i)->AsBlock()->Node().CloneLink)
            ++clones;
    EXPECT_EQ(clones, 2);
}

TEST(ModelFile, ResourceInUseCountsAreReadAsZero) {
    tScreen doc;
    doc.Pool.Add("staff", 5, false);
    // The count in use belongs to a running model: the 3 set here must come back as 0, while the
    // total of 5 is kept.
    doc.Pool[0].InUse = 3;
    auto bytes = ModelImage(doc);
    tScreen loaded;
    tRecordingSink sink;
    ASSERT_TRUE(Load(loaded, bytes, sink).Ok());
    EXPECT_EQ(loaded.Pool[0].InUse, 0);
    EXPECT_EQ(loaded.Pool[0].Total, 5);
}

TEST(ModelFile, EveryTruncationEndsInACleanResult) {
    tScreen doc;
    BuildFullModel(doc);
    const auto full = ModelImage(doc);
    for (std::size_t length = 0; length < full.size(); ++length) {
        std::vector<std::uint8_t> prefix(full.begin(), full.begin() + length);
        tScreen loaded;
        tRecordingSink sink;
        auto out = Load(loaded, prefix, sink);
        // Below 5 bytes the header is incomplete, so the file is not recognized. From 5 to 209 the
        // settings are cut off. From 210 on, a cut between two records gives a shorter but valid
        // model, and a cut inside a record is a read error.
        if (length < 5)
            EXPECT_EQ(out.Result, tLoadResult::NotDataFile) << length;
        else if (length < 210)
            EXPECT_EQ(out.Result, tLoadResult::ReadError) << length;
        else
            EXPECT_TRUE(out.Result == tLoadResult::ReadError || out.Ok()) << length;
        // The full length is left out of the loop, so at least the last connector is missing in
        // each pass.
        EXPECT_LT(loaded.Count(), doc.Count()) << length;
    }
}

TEST(ModelFile, CountsBeyondTheRestOfTheFileAreReadErrors) {
    // A pool of 30000 records in a file of a few bytes.
    tBinaryWriter pool;
    StoreHeader(pool);
    pool.I16(30000);
    pool.Zeros(100);
    // A block whose schedule promises 32767 marks.
    OldFile marks(9);
    marks.W.U8(kindStop);
    marks.Base(kindStop, "Stop");
    marks.W.ShortString("Stop", 20);
    marks.W.I16(0);
    // Stands for the node fields between the needs and the schedule in version 9: two choice
    // bytes, a 16-bit number, three Singles, six one-byte fields, transaction value, clone index
    // and the reserved 32 bytes. The sum must follow Node, or the huge count would land in another
    // field.
    marks.W.Zeros(1 + 1 + 2 + 12 + 6 + 2 + 2 + 32);
    marks.W.Real48(32);
    marks.W.I16(32767);
    marks.W.Zeros(10);
    for (const auto *bytes : {&pool.Data(), &marks.Bytes()}) {
        tScreen doc;
        tRecordingSink sink;
        auto out = Load(doc, *bytes, sink);
        EXPECT_EQ(out.Result, tLoadResult::ReadError);
        // The word "count" in the detail shows that the number itself was rejected against the
        // bytes left, and not that reading ran out somewhere in the records.
        EXPECT_NE(out.Detail.find("count"), std::string::npos) << out.Detail;
    }
}

TEST(ModelFile, SaveSetsNameAndDateButADiagnosisCopyChangesNeither) {
    TempDir dir;
    tScreen doc;
    doc.Saved = 1.0;
    tRecordingSink sink;
    // A diagnosis copy writes the file but leaves the document's name and date alone, so the
    // user's model does not turn into the copy.
    ASSERT_TRUE(SaveModel(doc, dir.File("copy.qmz"), sink, tSaveMode::DiagnosisCopy));
    EXPECT_EQ(doc.FileName, "NONAME.FVG");
    EXPECT_EQ(doc.Saved, 1.0);
    // Taken before the save, so the new date can be checked without knowing the exact time.
    double before = DateNow();
    ASSERT_TRUE(SaveModel(doc, dir.File("model.FVG"), sink));
    EXPECT_EQ(doc.FileName, dir.File("model.FVG"));
    EXPECT_GE(doc.Saved, before);
    tScreen loaded;
    ASSERT_TRUE(LoadModel(loaded, dir.File("model.FVG"), sink).Ok());
    EXPECT_EQ(loaded.Saved, doc.Saved);
}

TEST(ModelFile, SaveThatCannotCreateTheFileChangesNothing) {
    TempDir dir;
    tScreen doc;
    doc.FileName = "before.FVG";
    doc.Saved = 2.0;
    tRecordingSink sink;
    // The parent directories do not exist, so the file cannot be created. Name and date must
    // change only after a successful write.
    EXPECT_FALSE(SaveModel(doc, dir.File("no/such/dir/model.FVG"), sink));
    EXPECT_EQ(doc.FileName, "before.FVG");
    EXPECT_EQ(doc.Saved, 2.0);
    ASSERT_EQ(sink.Entries.size(), 1u);
    EXPECT_EQ(sink.Entries[0].Text, "Cannot open output file");
    EXPECT_EQ(sink.Entries[0].Caption, "File Error");
    EXPECT_EQ(sink.Entries[0].Icon, tIcon::Error);
}

TEST(ModelFile, FailedWriteKeepsThePreviousFileWhole) {
    TempDir dir;
    const std::string name = dir.File("model.FVG");
    tRecordingSink sink;
    tScreen small;
    ASSERT_TRUE(SaveModel(small, name, sink));
    const auto previous = FileBytes(name);

    tScreen big;
    // A hundred labels of 200 characters come to more than 20,000 bytes, well past the limit of
    // 4096 set below.
    for (int i = 0; i < 100; ++i)
        big.Insert(0, std::make_unique<tLabel>(0, 0, std::string(200, 'x')));
    big.FileName = "big.FVG";
    // The file size limit makes the write fail after the temporary file exists.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Copying the old limits keeps the hard limit. Only the soft one is lowered, so that the
    // process may raise it again without privileges.
    rlimit limited = old;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // No assertion stands between setting and restoring the limit, because a fatal one would
    // return early and leave the rest of the test program with the small limit.
    bool saved = SaveModel(big, name, sink);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(saved);
    EXPECT_EQ(FileBytes(name), previous);
    // The directory was new and holds just the saved model, so a second entry would be a temporary
    // file that the failed write did not remove.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(name).parent_path()),
                            fs::directory_iterator{}),
              1)
        << "a temporary file was left";
    EXPECT_EQ(big.FileName, "big.FVG");
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Cannot write output file"});
}

// The fuzzer's seed models must stay valid models.
TEST(ModelFile, SeedCorpusModelsLoadAndSaveUnchanged) {
    const char *data = std::getenv("FV_TEST_DATA");
    if (!data)
        GTEST_SKIP() << "FV_TEST_DATA not set";
    // Goes two levels up from the data directory: /src/tests/data gives /src/fuzz/corpus. The path
    // is shortened as text, without looking at the disk.
    const fs::path corpus = (fs::path(data) / ".." / ".." / "fuzz" / "corpus").lexically_normal();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no seed corpus";
    int models = 0;
    for (const auto &entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".FVG")
            continue;
        ++models;
        tScreen doc;
        tRecordingSink sink;
        auto out = LoadModel(doc, entry.path().string(), sink);
        ASSERT_TRUE(out.Ok()) << entry.path() << ": " << out.Detail;
        // Models of older versions are written as version 9, so their bytes differ from the file
        // and cannot be compared.
        if (!out.OlderVersion) {
            EXPECT_EQ(ModelImage(doc), FileBytes(entry.path().string())) << entry.path();
        }
    }
    // Guards against a loop that passes because it found no models.
    EXPECT_GE(models, 3);
}

} // namespace
} // namespace fv
