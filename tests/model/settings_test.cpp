/*
 * Exercises the settings file end to end: encoding and decoding the 129-byte record, reading it
 * into a session's preferences, writing it back, and choosing the directories and names it is kept
 * under. The tests start from an emptied temporary directory and factory settings, so a changed
 * value can be told from a default. Byte offsets stand as plain numbers, so a field that moves in
 * the layout makes a test fail. Failed reads and writes are judged by the returned result, by the
 * preferences left in force and by the messages in the recording sink.
 */
#include "model/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "model/document.h"
#include "model/geometry.h"

namespace fv {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for every test, so nothing carries over from one to the
// next in Sink, Directories or Prefs.
class Settings : public ::testing::Test {
protected:
    // The process number keeps test processes running side by side apart, and remove_all clears
    // what an aborted run with the same number may have left. Scratch is Dir itself, so files put
    // into Dir lie where the settings code looks. The program directory is only a name and is not
    // created.
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("fv_settings_" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        Directories.Program = WithSeparator((Dir / "program").string());
        Directories.Scratch = WithSeparator(Dir.string());
        ApplySettings(Prefs, BuiltInSettings());
    }
    void TearDown() override { fs::remove_all(Dir); }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on without the
    // file it wanted.
    void WriteFile(const std::string &name, const std::vector<std::uint8_t> &bytes) {
        ASSERT_EQ(WriteFileReplacing(name, bytes), tWriteResult::Written);
    }
    fs::path Dir;
    tRecordingSink Sink;
    // What a session keeps: its directories and preferences.
    tDirectories Directories;
    tPreferences Prefs;
    // These references point into Prefs, which must stay declared above them. They show whatever
    // ApplySettings or ReadSettings last put there, without being fetched again.
    tViewState &View = Prefs.View;
    tAppearance &Appearance = Prefs.Scheme;
    tSettings &ProgramSettings = Prefs.Program;
};

TEST_F(Settings, BuiltInSettingsAreTheFactoryValues) {
    tSettings s = BuiltInSettings();
    EXPECT_EQ(s.Zoom, 1.0f);
    EXPECT_TRUE(s.GridSnap);
    EXPECT_EQ(s.GridSize, 32);
    EXPECT_EQ(s.WindowOrder, (std::array<std::uint8_t, 6>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(s.Overlay || s.Frames || s.Shadows);
    EXPECT_EQ(s.Scheme, BuiltInAppearance());
}

// The offsets follow from the field sizes. After the version at 4 come six window records of 9
// bytes, a state byte and four two-byte values, so Summary, window 3, starts at 5 + 9 * 3 = 32 and
// the window order at 5 + 9 * 6 = 59. The zoom's four bytes begin at 65, ten reserved bytes at 69,
// and grid snap follows at 79.
TEST_F(Settings, RoundTripIs129BytesWithTheFieldsInPlace) {
    View.Zoom = 1.5f;
    View.GridSnap = false;
    View.GridSize = 16;
    View.Shadows = true;
    Appearance[apProcess] = tAppearanceItem{4, 9, 3};
    SaveWindowPlacement(Prefs, wkSummary, tWindowPlacement{2, 10, 20, 300, 400});
    WindowActivated(Prefs, wkCharts);
    ASSERT_TRUE(WriteSettings(Prefs, SettingsFileName(Directories)));

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(SettingsFileName(Directories), bytes));
    ASSERT_EQ(bytes.size(), 129u);
    EXPECT_EQ(bytes[4], 9);
    EXPECT_EQ(bytes[5 + 9 * 3], 2);      // Summary's state
    EXPECT_EQ(bytes[5 + 9 * 3 + 1], 10); // its top
    EXPECT_EQ(bytes[59], wkCharts);      // most recent first
    EXPECT_EQ(bytes[79], 0);             // grid snap
    EXPECT_EQ(bytes[80], 16);
    EXPECT_EQ(bytes[81 + 3], 4); // process pen colour
    EXPECT_EQ(bytes[128], 1);    // shadows

    // Factory values go back in first, so the values checked below can only have come from the
    // file.
    ApplySettings(Prefs, BuiltInSettings());
    ASSERT_TRUE(ReadSettings(Directories, Prefs, Sink));
    EXPECT_EQ(View.Zoom, 1.5f);
    EXPECT_FALSE(View.GridSnap);
    EXPECT_EQ(View.GridSize, 16);
    EXPECT_TRUE(View.Shadows);
    EXPECT_EQ(Appearance[apProcess], (tAppearanceItem{4, 9, 3}));
    EXPECT_EQ(RestoreWindowPlacement(Prefs, wkSummary), (tWindowPlacement{2, 10, 20, 300, 400}));
    EXPECT_EQ(ProgramSettings.WindowOrder[0], wkCharts);
    EXPECT_TRUE(Sink.Entries.empty());

    // Writing the preferences just read must give the same bytes again, so nothing is lost or
    // altered on the way from file to preferences.
    ASSERT_TRUE(WriteSettings(Prefs, DiagnosisSettingsFileName(Directories)));
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(ReadWholeFile(DiagnosisSettingsFileName(Directories), again));
    EXPECT_EQ(again, bytes);
}

// The ten bytes at 69 to 78 must survive a read and a write. They get the distinct values 1 to 10,
// so a lost or shifted byte shows.
TEST_F(Settings, ReservedBytesAreWrittenBackAsRead) {
    auto bytes = EncodeSettings(BuiltInSettings());
    for (int i = 0; i < 10; ++i)
        bytes[69 + i] = static_cast<std::uint8_t>(i + 1);
    WriteFile(SettingsFileName(Directories), bytes);
    ASSERT_TRUE(ReadSettings(Directories, Prefs, Sink));
    ASSERT_TRUE(WriteSettings(Prefs, SettingsFileName(Directories)));
    std::vector<std::uint8_t> written;
    ASSERT_TRUE(ReadWholeFile(SettingsFileName(Directories), written));
    EXPECT_EQ(written, bytes);
}

TEST_F(Settings, AnotherVersionResetsPreferencesAndDefaults) {
    auto bytes = EncodeSettings(BuiltInSettings());
    bytes[4] = 8;
    bytes[80] = 8; // a grid size that must not be taken
    WriteFile(SettingsFileName(Directories), bytes);
    std::ofstream(Dir / "proc.dft") << "x";
    std::ofstream(Dir / "split.dft") << "x";
    // 20 is neither the file's 8 nor the factory's 32, so finding it afterwards shows that the
    // preferences were left alone rather than reset.
    View.GridSize = 20;
    EXPECT_FALSE(ReadSettings(Directories, Prefs, Sink));
    EXPECT_EQ(View.GridSize, 20);
    EXPECT_FALSE(fs::exists(Dir / "proc.dft"));
    EXPECT_FALSE(fs::exists(Dir / "split.dft"));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_EQ(Sink.Entries[0].Text, "Resetting preferences and defaults");
    EXPECT_EQ(Sink.Entries[0].Caption, "Version Control");
    EXPECT_EQ(Sink.Entries[0].Icon, tIcon::Warning);
}

// The start reads the settings file twice; a file of another version is reported (and the
// templates cleared) once.
TEST_F(Settings, AnotherVersionIsReportedOnceWhenReadAgain) {
    auto bytes = EncodeSettings(BuiltInSettings());
    bytes[4] = 8;
    WriteFile(SettingsFileName(Directories), bytes);
    EXPECT_FALSE(ReadSettings(Directories, Prefs, Sink));
    // This template appears after the first read has done its clearing. It must outlive the second
    // read, which still fails but neither reports nor deletes again.
    std::ofstream(Dir / "proc.dft") << "made between the reads";
    EXPECT_FALSE(ReadSettings(Directories, Prefs, Sink));
    EXPECT_EQ(Sink.Texts(), std::vector<std::string>{"Resetting preferences and defaults"});
    EXPECT_TRUE(fs::exists(Dir / "proc.dft"));
}

// Another user of a shared work directory plants links at the settings file and the diagnosis
// copy: the settings are neither read from the file the link points to nor written into it.
TEST_F(Settings, LinksAtTheSettingsFilesAreNeverFollowed) {
    // A grid size of 8 differs from the 32 in force, so settings taken through the link would
    // show.
    tSettings planted = BuiltInSettings();
    planted.GridSize = 8;
    const fs::path victim = Dir / "victim";
    WriteFile(victim.string(), EncodeSettings(planted));
    const std::vector<std::uint8_t> before = EncodeSettings(planted);
    for (const std::string &name :
         {SettingsFileName(Directories), DiagnosisSettingsFileName(Directories)}) {
        fs::create_symlink(victim, name);
        EXPECT_FALSE(ReadSettings(Directories, Prefs, Sink)) << name;
        EXPECT_EQ(View.GridSize, 32) << name;
        std::string reason;
        EXPECT_FALSE(WriteSettings(Prefs, name, &reason)) << name;
        EXPECT_EQ(reason, LinkRefusedReason) << name;
        EXPECT_TRUE(fs::is_symlink(name)) << name;
        std::vector<std::uint8_t> after;
        ASSERT_TRUE(ReadWholeFile(victim.string(), after));
        EXPECT_EQ(after, before) << name;
        // Removes the link and not its target, so the victim is still there for the next pass.
        fs::remove(name);
    }
    EXPECT_TRUE(Sink.Entries.empty());
}

// The run's diagnosis copies go both or neither, and a link at either name is refused: the file it
// points to stays, and the other copy is not written.
TEST_F(Settings, DiagnosisCopiesAreWrittenBothOrNeitherAndNeverThroughALink) {
    tScreen doc;
    const fs::path victim = Dir / "victim";
    const std::vector<std::uint8_t> kept = {'k', 'e', 'p', 't'};
    for (const std::string &linked :
         {DiagnosisModelFileName(Directories), DiagnosisSettingsFileName(Directories)}) {
        WriteFile(victim.string(), kept);
        fs::create_symlink(victim, linked);
        // Whichever of the two names is linked, the other must be absent afterwards, so a refusal
        // at one has to hold back or undo the write at the other.
        const tWriteFailure failure = WriteDiagnosisCopies(Directories.Work(), doc, Prefs);
        EXPECT_NE(failure.Result, tWriteResult::Written) << linked;
        EXPECT_EQ(failure.File, linked);
        EXPECT_EQ(failure.Reason, LinkRefusedReason);
        std::vector<std::uint8_t> after;
        ASSERT_TRUE(ReadWholeFile(victim.string(), after));
        EXPECT_EQ(after, kept) << linked;
        for (const std::string &name :
             {DiagnosisModelFileName(Directories), DiagnosisSettingsFileName(Directories)})
            if (name != linked) {
                EXPECT_FALSE(fs::exists(name)) << name;
            }
        fs::remove(linked);
    }
    // With both links gone the same call succeeds, so the refusals above came from the links
    // alone.
    const tWriteFailure written = WriteDiagnosisCopies(Directories.Work(), doc, Prefs);
    EXPECT_EQ(written.Result, tWriteResult::Written) << written.Reason;
    std::vector<std::uint8_t> settings;
    ASSERT_TRUE(ReadWholeFile(DiagnosisSettingsFileName(Directories), settings));
    EXPECT_EQ(settings, EncodeSettings(CurrentSettings(Prefs)));
    EXPECT_TRUE(fs::is_regular_file(DiagnosisModelFileName(Directories)));
}

TEST_F(Settings, ShortOrMissingFilesKeepTheSettingsInForce) {
    EXPECT_FALSE(ReadSettings(Directories, Prefs, Sink)); // no file
    auto bytes = EncodeSettings(BuiltInSettings());
    // Byte 80 is within the 100 bytes kept, so a reader that applied fields before noticing the
    // short file would leave a grid size of 8. DecodeSettings throws on these bytes, while
    // ReadSettings only returns false.
    bytes[80] = 8;
    bytes.resize(100);
    WriteFile(SettingsFileName(Directories), bytes);
    EXPECT_FALSE(ReadSettings(Directories, Prefs, Sink));
    EXPECT_EQ(View.GridSize, 32);
    EXPECT_TRUE(Sink.Entries.empty());
    EXPECT_THROW(DecodeSettings(bytes), tReadError);
}

TEST_F(Settings, ValuesTheProgramCannotUseAreReplaced) {
    tSettings s = BuiltInSettings();
    s.Zoom = -2.0f;
    s.GridSize = 0;
    // 0 appears twice, 4 and 5 are missing, and 9 is no window number. The order is replaced as a
    // whole instead of being repaired entry by entry.
    s.WindowOrder = {0, 0, 1, 2, 3, 9};
    tSettings read = DecodeSettings(EncodeSettings(s));
    EXPECT_EQ(read.Zoom, 1.0f);
    EXPECT_EQ(read.GridSize, 32);
    EXPECT_EQ(read.WindowOrder, BuiltInSettings().WindowOrder);

    auto bytes = EncodeSettings(BuiltInSettings());
    bytes[65] = bytes[66] = bytes[67] = bytes[68] = 0xff; // a NaN zoom
    WriteFile(SettingsFileName(Directories), bytes);
    // A NaN is treated more strictly than the negative zoom above: the read fails and the zoom in
    // force stays.
    EXPECT_FALSE(ReadSettings(Directories, Prefs, Sink));
    EXPECT_EQ(View.Zoom, 1.0f);
}

// The window moves to the front and those that stood before it shift back by one: 3 taken out of 0
// 1 2 3 4 5 gives 3 0 1 2 4 5. The result is true when the order changed, and false for the window
// already in front and for numbers outside 0 to 5.
TEST_F(Settings, WindowActivatedMovesTheWindowToTheFront) {
    EXPECT_TRUE(WindowActivated(Prefs, wkSummary));
    EXPECT_EQ(ProgramSettings.WindowOrder, (std::array<std::uint8_t, 6>{3, 0, 1, 2, 4, 5}));
    EXPECT_TRUE(WindowActivated(Prefs, wkTable));
    EXPECT_EQ(ProgramSettings.WindowOrder, (std::array<std::uint8_t, 6>{1, 3, 0, 2, 4, 5}));
    EXPECT_FALSE(WindowActivated(Prefs, wkTable));
    EXPECT_FALSE(WindowActivated(Prefs, 6));
    EXPECT_FALSE(WindowActivated(Prefs, -1));
    EXPECT_EQ(ProgramSettings.WindowOrder, (std::array<std::uint8_t, 6>{1, 3, 0, 2, 4, 5}));
}

TEST_F(Settings, FileNamesLieInTheirDirectories) {
    const std::string work = Directories.Scratch;
    const std::string program = Directories.Program;
    EXPECT_EQ(SettingsFileName(Directories), work + "Flowvant.INI");
    EXPECT_EQ(DiagnosisModelFileName(Directories), work + "fvg.qmz");
    EXPECT_EQ(DiagnosisSettingsFileName(Directories), work + "ini.qmz");
    EXPECT_EQ(CrashMarkerFileName(Directories), work + "crash.qmz");
    EXPECT_EQ(ProbeFileName(Directories), work + "probe.qmz");
    EXPECT_EQ(TemplateFileName(Directories, kindStart), work + "start.dft");
    EXPECT_EQ(TemplateFileName(Directories, kindProcess), work + "proc.dft");
    EXPECT_EQ(TemplateFileName(Directories, kindSplit), work + "split.dft");
    EXPECT_EQ(TemplateFileName(Directories, kindSync), work + "sync.dft");
    EXPECT_EQ(TemplateFileName(Directories, kindAssemble), work + "asmb.dft");
    EXPECT_EQ(TemplateFileName(Directories, kindStop), work + "stop.dft");
    // Labels have no template file, and the empty name stands for that.
    EXPECT_EQ(TemplateFileName(Directories, kindLabel), "");
    EXPECT_EQ(DemoModelFileName(Directories), program + "splash.dmo");
    EXPECT_EQ(HelpFileName(Directories), program + "HELP.HLP");
}

TEST_F(Settings, FindDirectoriesTakesExactlyOneArgumentAsScratchDirectory) {
    const std::string scratch = Dir.string(); // no trailing separator
    const std::string programPath = "/opt/fv/bin/flowvantage";
    struct tCase {
        std::vector<const char *> Argv;
        std::string Work;
    };
    // Just one argument after the program name is taken as the scratch directory. With none or
    // two, Work() falls back to the program's directory, cut from programPath after its last
    // slash. Directories is reused from case to case, so the second case also shows that the
    // scratch directory set by the first is dropped.
    const tCase cases[] = {
        {{"flowvantage", scratch.c_str()}, scratch + "/"},
        {{"flowvantage"}, "/opt/fv/bin/"},
        {{"flowvantage", scratch.c_str(), scratch.c_str()}, "/opt/fv/bin/"},
    };
    for (const tCase &c : cases) {
        tRecordingSink sink;
        ASSERT_TRUE(FindDirectories(Directories, static_cast<int>(c.Argv.size()), c.Argv.data(),
                                    programPath, sink));
        EXPECT_EQ(Directories.Program, "/opt/fv/bin/");
        EXPECT_EQ(Directories.Work(), c.Work);
        EXPECT_EQ(SettingsFileName(Directories), c.Work + "Flowvant.INI");
        EXPECT_TRUE(sink.Entries.empty());
    }
    const std::string withSlash = scratch + "/";
    const char *argv[] = {"flowvantage", withSlash.c_str()};
    ASSERT_TRUE(FindDirectories(Directories, 2, argv, programPath, Sink));
    EXPECT_EQ(Directories.Scratch, withSlash);
}

TEST_F(Settings, MissingScratchDirectoryEndsTheProgram) {
    const std::string missing = (Dir / "nowhere").string();
    const char *argv[] = {"flowvantage", missing.c_str()};
    EXPECT_FALSE(FindDirectories(Directories, 2, argv, "/opt/fv/flowvantage", Sink));
    ASSERT_EQ(Sink.Entries.size(), 1u);
    EXPECT_EQ(Sink.Entries[0].Text, "Scratch directory cannot be found");
    EXPECT_EQ(Sink.Entries[0].Caption, "Error");
    EXPECT_EQ(Sink.Entries[0].Icon, tIcon::Error);
}

// A program path without a slash holds no directory to cut out, so the current directory takes its
// place. Scratch ends up empty although SetUp had filled it.
TEST_F(Settings, ProgramWithoutDirectoryUsesTheCurrentOne) {
    const char *argv[] = {"flowvantage"};
    ASSERT_TRUE(FindDirectories(Directories, 1, argv, "flowvantage", Sink));
    EXPECT_EQ(Directories.Program, fs::current_path().string() + "/");
    EXPECT_TRUE(Directories.Scratch.empty());
}

} // namespace
} // namespace fv
