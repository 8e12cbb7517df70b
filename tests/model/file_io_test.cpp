#include "model/file_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

#include "model/real.h"

namespace fv {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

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
    try {
        r.U32();
        FAIL() << "no error";
    } catch (const tReadError &e) {
        EXPECT_EQ(e.Fault, tReadFault::PastEnd);
        EXPECT_EQ(e.Offset, 1u);
        EXPECT_NE(std::string(e.what()).find("past the end"), std::string::npos);
    }
}

TEST(BinaryReader, ShortStringsAreCheckedAgainstTheirCapacity) {
    auto ok = Bytes({3, 'a', 'b', 'c'});
    EXPECT_EQ(tBinaryReader(ok).ShortString(3), "abc");
    try {
        tBinaryReader(ok).ShortString(2);
        FAIL() << "no error";
    } catch (const tReadError &e) {
        EXPECT_EQ(e.Fault, tReadFault::StringTooLong);
    }
    auto cut = Bytes({5, 'a', 'b'});
    EXPECT_THROW(tBinaryReader(cut).ShortString(20), tReadError);
}

TEST(BinaryReader, FixedStringSkipsThePaddingOfItsField) {
    auto data = Bytes({2, 'h', 'i', 'x', 'x', 7});
    tBinaryReader r(data);
    EXPECT_EQ(r.FixedString(4), "hi");
    EXPECT_EQ(r.U8(), 7);
}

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
    EXPECT_EQ(w.Size(), 1 + 1 + 2 + 4 + 4 + 4 + 8 + 6 + 5 + 32 + 2u);
    tBinaryReader r(w.Data());
    EXPECT_EQ(r.U8(), 200);
    EXPECT_TRUE(r.Bool());
    EXPECT_EQ(r.I16(), -12345);
    EXPECT_EQ(r.I32(), -2000000000);
    EXPECT_EQ(r.U32(), 0xdeadbeefu);
    EXPECT_EQ(r.Single(), 3.25f);
    EXPECT_EQ(r.Double(), 738000.123456789);
    auto raw = r.Real48Raw();
    EXPECT_EQ(raw, Real48Bytes(0.1L));
    EXPECT_EQ(Real48Value(raw), RoundReal48(0.1L));
    EXPECT_EQ(r.ShortString(20), "name");
    EXPECT_EQ(r.FixedString(31), "face");
    EXPECT_EQ(r.I16(), -32768);
    EXPECT_TRUE(r.AtEnd());
}

TEST(BinaryWriter, ValuesThatDoNotFitTheirFieldRaise) {
    tBinaryWriter w;
    EXPECT_THROW(w.ShortString("twenty-one characters", 20), tWriteError);
    EXPECT_THROW(w.Checked16(32768), tWriteError);
    EXPECT_THROW(w.Checked16(-32769), tWriteError);
    EXPECT_EQ(w.Size(), 0u);
}

class ReplacingWrites : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("fv_file_io_" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    fs::path Dir;
};

TEST_F(ReplacingWrites, ReplaceTheTargetAndLeaveNoTemporaryFile) {
    const std::string name = (Dir / "a.bin").string();
    auto first = Bytes({1, 2, 3});
    auto second = Bytes({9, 8});
    ASSERT_EQ(WriteFileReplacing(name, first), tWriteResult::Written);
    ASSERT_EQ(WriteFileReplacing(name, second), tWriteResult::Written);
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(ReadWholeFile(name, read));
    EXPECT_EQ(read, second);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator{}), 1)
        << "a temporary file was left";
}

TEST_F(ReplacingWrites, KeepLinksAndPermissionsOfTheTarget) {
    const fs::path real = Dir / "real.bin";
    const fs::path link = Dir / "link.bin";
    auto first = Bytes({1});
    auto second = Bytes({2, 2});
    ASSERT_EQ(WriteFileReplacing(real.string(), first), tWriteResult::Written);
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
    EXPECT_EQ(WriteFileReplacing((Dir / "sub").string(), data), tWriteResult::CannotCreate);
    EXPECT_TRUE(fs::is_directory(Dir / "sub"));
    std::vector<std::uint8_t> read;
    EXPECT_FALSE(ReadWholeFile((Dir / "nothing").string(), read));
    EXPECT_FALSE(ReadWholeFile((Dir / "sub").string(), read));
}

} // namespace
} // namespace fv
