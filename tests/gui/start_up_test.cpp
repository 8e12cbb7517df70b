// The start's claim on a work directory and the crash marker: one copy per work directory, a lock
// left by a killed copy (or garbled by a power cut) taken over, a directory that cannot be used
// exchanged for another the user names with the real reason told, links planted at the program's
// names never followed, and the marker written, found and removed.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/start_up.h"
#include "model/messages.h"
#include "model/settings.h"

using namespace fv;

namespace {

// The path in the form ClaimWorkDirectory hands back, with a closing separator, so it can be
// compared with WorkDir and extended by a file name.
std::string DirOf(const QTemporaryDir &dir) {
    return WithSeparator(dir.path().toStdString());
}

std::string ReadAll(const std::string &fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A directory on a small file system of its own: a tmpfs when the test may mount one (read-only,
// or so small that it fills), else, for the read-only case, a directory without write permission.
class tOwnFileSystem {
public:
    tOwnFileSystem(unsigned long flags, const char *options) {
        Path = DirOf(Base) + "fs/";
        std::filesystem::create_directories(Path);
        Mounted = ::geteuid() == 0 && ::mount("tmpfs", Path.c_str(), "tmpfs", flags, options) == 0;
        if (!Mounted && (flags & MS_RDONLY) != 0)
            std::filesystem::permissions(Path, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
    }
    ~tOwnFileSystem() {
        if (Mounted)
            ::umount(Path.c_str());
        else
            std::filesystem::permissions(Path, std::filesystem::perms::owner_all);
    }
    // Takes the room that is left.
    void Fill() const {
        const int fd = ::open((Path + "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::vector<char> block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    QTemporaryDir Base;
    std::string Path;
    bool Mounted = false;
};

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ReadOnly = std::make_unique<tOwnFileSystem>(MS_RDONLY, "size=16k"); }
    void cleanupTestCase() { ReadOnly.reset(); }

    void crashMarkerIsWrittenFoundAndRemoved() {
        QTemporaryDir dir;
        const tCrashMarker marker(DirOf(dir));
        QVERIFY(!marker.Found());
        QVERIFY(marker.Remove()); // nothing to remove is no failure
        QVERIFY(marker.Write());
        QVERIFY(marker.Found());
        // The cast gives both sides the same type, which QCOMPARE asks for.
        QCOMPARE(std::filesystem::file_size(marker.FileName()), std::uintmax_t(2));
        std::ifstream in(marker.FileName(), std::ios::binary);
        // Filled with ones beforehand, so a read that fails cannot be taken for the two zero bytes
        // expected.
        char bytes[2] = {1, 1};
        in.read(bytes, 2);
        QCOMPARE(bytes[0], '\0');
        QCOMPARE(bytes[1], '\0');
        // Written again over an old marker.
        QVERIFY(marker.Write());
        QVERIFY(marker.Remove());
        QVERIFY(!marker.Found());
        // A marker that cannot be created is reported by the return value; the life cycle relies
        // on this to stop the start.
        QVERIFY(!tCrashMarker(UnwritableDir()).Write());
    }

    void probeLeavesNothingBehind() {
        QTemporaryDir dir;
        QVERIFY(DirectoryWritable(DirOf(dir)));
        QVERIFY(std::filesystem::is_empty(dir.path().toStdString()));
        QVERIFY(!DirectoryWritable(UnwritableDir()));
        QVERIFY(!DirectoryWritable("/nonexistent-flowvantage-dir/"));
        // Whatever is at the old fixed name is none of the probe's business.
        std::filesystem::create_directory(DirOf(dir) + "probe.qmz");
        tRecordingSink sink;
        const auto claim = ClaimWorkDirectory(DirOf(dir), sink, {});
        QVERIFY(claim);
        QVERIFY(sink.Entries.empty());
        QVERIFY(std::filesystem::is_directory(DirOf(dir) + "probe.qmz"));
    }

    // What a power cut or a killed copy leaves in the lock file, or a process id that is no copy
    // of this program: nobody holds the lock, and the start takes it over.
    void staleLockFilesAreTakenOver_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x7f\x00\xff\x12 not a lock", 16);
        QTest::newRow("process gone") << QByteArray("4194999\nflowvantage\n");
        QTest::newRow("another program") << QByteArray("1\nflowvantage\n");
    }
    void staleLockFilesAreTakenOver() {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        std::ofstream(DirOf(dir) + LockFileName, std::ios::binary)
            .write(contents.constData(), contents.size());
        tRecordingSink sink;
        const auto claim = ClaimWorkDirectory(DirOf(dir), sink, {});
        QVERIFY(claim);
        QVERIFY(claim->Lock->Locked());
        QVERIFY(sink.Entries.empty());
        QCOMPARE(ReadAll(DirOf(dir) + LockFileName).substr(0, std::to_string(::getpid()).size()),
                 std::to_string(::getpid()));
    }

    // Another user plants links at the program's names, pointing to a file the user can write:
    // the file is untouched, and the message names the link.
    void linksAtTheProgramsNamesAreNeverFollowed() {
        QTemporaryDir dir, chosen;
        const std::string victim = DirOf(dir) + "victim";
        std::ofstream(victim) << "precious";
        std::filesystem::create_symlink(victim, DirOf(dir) + LockFileName);
        tRecordingSink sink;
        auto claim = ClaimWorkDirectory(DirOf(dir), sink, [&](const std::string &) {
            return std::optional<std::string>(chosen.path().toStdString());
        });
        QVERIFY(claim);
        QCOMPARE(claim->WorkDir, DirOf(chosen));
        QCOMPARE(sink.Texts(),
                 std::vector<std::string>{RefusedLinkText(DirOf(dir) + LockFileName)});
        QVERIFY(sink.Texts()[0].find("is a symbolic link") != std::string::npos);
        QCOMPARE(ReadAll(victim), std::string("precious"));
        claim.reset();
        std::filesystem::remove(DirOf(dir) + LockFileName);

        // The crash marker: the start stops with a message that names it.
        std::filesystem::create_symlink(victim, DirOf(dir) + "crash.qmz");
        sink.Entries.clear();
        std::vector<std::string> steps;
        tLifeCycle life(DirOf(dir), "Flowvant.INI", sink, Recording(steps, sink));
        QVERIFY(!life.Shown());
        QCOMPARE(sink.Entries.size(), std::size_t(1));
        QCOMPARE(sink.Entries[0].Text, "Cannot write the crash marker " + DirOf(dir) +
                                           "crash.qmz (" + LinkRefusedReason +
                                           "); the start of the program is not completed.");
        QCOMPARE(ReadAll(victim), std::string("precious"));
        QVERIFY(std::filesystem::is_symlink(DirOf(dir) + "crash.qmz"));
    }

    // A link at any of the program's names is told at the start, naming it, and another directory
    // is asked for; the file it points to is untouched.
    void aLinkAtAnyOfTheProgramsNamesIsTold_data() {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Flowvant.INI", "crash.qmz", "fvg.qmz", "ini.qmz", "proc.dft",
                                 "split.dft", LockFileName})
            QTest::newRow(name) << QString(name);
    }
    void aLinkAtAnyOfTheProgramsNamesIsTold() {
        QFETCH(QString, name);
        QTemporaryDir dir, chosen;
        const std::string victim = DirOf(dir) + "victim";
        std::ofstream(victim) << "precious";
        const std::string planted = DirOf(dir) + name.toStdString();
        std::filesystem::create_symlink(victim, planted);
        tRecordingSink sink;
        const auto claim = ClaimWorkDirectory(DirOf(dir), sink, [&](const std::string &) {
            return std::optional<std::string>(chosen.path().toStdString());
        });
        QVERIFY(claim);
        QCOMPARE(claim->WorkDir, DirOf(chosen));
        QCOMPARE(sink.Texts(), std::vector<std::string>{RefusedLinkText(planted)});
        QCOMPARE(ReadAll(victim), std::string("precious"));
        QVERIFY(std::filesystem::is_symlink(planted));
        // Nothing of the program's is left in the directory it did not take.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                               std::filesystem::directory_iterator{}),
                 std::ptrdiff_t(2));
    }

    // Others could put links or files of their own in place of the program's: another directory is
    // asked for. A sticky directory such as /tmp serves.
    void directoriesOthersCanWriteToAreNotUsed() {
        QTemporaryDir dir, chosen;
        std::filesystem::permissions(dir.path().toStdString(), std::filesystem::perms::all);
        tRecordingSink sink;
        const auto claim = ClaimWorkDirectory(DirOf(dir), sink, [&](const std::string &p) {
            if (p != "/tmp")
                return std::optional<std::string>();
            return std::optional<std::string>(chosen.path().toStdString());
        });
        QVERIFY(claim);
        QCOMPARE(claim->WorkDir, DirOf(chosen));
        QCOMPARE(sink.Texts(),
                 std::vector<std::string>{UnusableDirectoryText(
                     DirOf(dir), "it can be written by every user and has no sticky bit")});
        QVERIFY(std::filesystem::is_empty(dir.path().toStdString()));

        sink.Entries.clear();
        std::filesystem::permissions(dir.path().toStdString(), std::filesystem::perms::sticky_bit,
                                     std::filesystem::perm_options::add);
        QVERIFY(ClaimWorkDirectory(DirOf(dir), sink, {}));
        QVERIFY(sink.Entries.empty());
        // What the start proposes serves.
        QCOMPARE(SharedDirectoryProblem("/tmp"), std::string());
    }

    // In a sticky directory such as /tmp another user's copy may have made the lock or another of
    // the program's files first: it is not the program's to take, and the notice says whose it is.
    void aFileOfAnotherUserIsNotTaken_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("lock") << QString(LockFileName);
        QTest::newRow("crash marker") << QString("crash.qmz");
        QTest::newRow("settings") << QString("Flowvant.INI");
    }
    void aFileOfAnotherUserIsNotTaken() {
        QFETCH(QString, name);
        if (::geteuid() != 0)
            QSKIP("needs two users (root)");
        QTemporaryDir dir;
        std::filesystem::permissions(dir.path().toStdString(),
                                     std::filesystem::perms::all |
                                         std::filesystem::perms::sticky_bit);
        const std::string theirs = DirOf(dir) + name.toStdString();
        std::ofstream(theirs) << "12\nflowvantage\n";
        QCOMPARE(::chown(theirs.c_str(), 65534, 65534), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65533) != 0 || ::setuid(65533) != 0)
                ::_exit(2);
            tRecordingSink sink;
            const bool claimed = ClaimWorkDirectory(DirOf(dir), sink, {}).has_value();
            ::_exit(!claimed && sink.Texts() ==
                                    std::vector<std::string>{OtherUsersFileText(DirOf(dir), theirs)}
                        ? 0
                        : 1);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(ReadAll(theirs), std::string("12\nflowvantage\n"));
    }

    // A full disk is said to be full, a read-only one read-only.
    void theNoticeGivesTheRealReason() {
        if (!ReadOnly->Mounted)
            QSKIP("needs a file system of its own (root)");
        tOwnFileSystem full(0, "size=16k,mode=0755");
        QVERIFY(full.Mounted);
        full.Fill();
        tRecordingSink sink;
        QVERIFY(!ClaimWorkDirectory(full.Path, sink, {}));
        QCOMPARE(sink.Texts(),
                 std::vector<std::string>{FullDirectoryText(full.Path, "No space left on device")});
        sink.Entries.clear();
        QVERIFY(!ClaimWorkDirectory(UnwritableDir(), sink, {}));
        QCOMPARE(sink.Texts(), std::vector<std::string>{ReadOnlyText});
    }

    void secondCopyOnTheSameDirectoryIsRefused() {
        QTemporaryDir dir, other;
        tRecordingSink sink;
        // The path goes in without its closing separator and comes back with one. No question is
        // passed along, as a writable directory never needs it.
        auto first = ClaimWorkDirectory(dir.path().toStdString(), sink, {});
        QVERIFY(first);
        QCOMPARE(first->WorkDir, DirOf(dir));
        QVERIFY(first->Lock->Locked());
        QVERIFY(!first->Changed);
        QVERIFY(sink.Entries.empty());

        // The same directory spelled with the separator: both spellings must lead to the same lock
        // file, or two copies could run side by side. The first claim is still held here.
        const auto second = ClaimWorkDirectory(DirOf(dir), sink, {});
        QVERIFY(!second);
        QCOMPARE(sink.Texts(), std::vector<std::string>{AlreadyRunningText});
        QCOMPARE(sink.Entries[0].Caption, std::string("Information"));
        QCOMPARE(sink.Entries[0].Icon, tIcon::Warning);

        // Another work directory is another copy's business.
        sink.Entries.clear();
        // The claim returned here is a temporary, so its lock is gone again at the end of the
        // statement.
        QVERIFY(ClaimWorkDirectory(DirOf(other), sink, {}));
        QVERIFY(sink.Entries.empty());

        // Once the first copy has ended, the directory is free again.
        first.reset();
        // The lock belongs to the claim, so dropping the first claim was enough to free the
        // directory; nothing had to be deleted by hand.
        QVERIFY(ClaimWorkDirectory(DirOf(dir), sink, {}));
        QVERIFY(sink.Entries.empty());
    }

    void lockOfAKilledCopyIsTakenOver() {
        QTemporaryDir dir;
        const QString lockName = QString::fromStdString(DirOf(dir) + LockFileName);
        // A real second process is needed: the lock file records the process that holds it, and
        // the lock can be taken over because that process no longer exists.
        const pid_t child = fork();
        if (child == 0) {
            // The killed copy: it takes the lock and dies without releasing it.
            QLockFile lock(lockName);
            // Zero means one try without waiting.
            lock.tryLock(0);
            // _exit skips destructors, so the lock file stays on disk as it would after a kill,
            // and the child does not run on into the parent's test code. The exit status tells the
            // parent whether the lock was really taken.
            _exit(lock.isLocked() ? 0 : 1);
        }
        int status = 0;
        // Waiting also clears the dead child from the process table; until then its number would
        // still look like a running process and the lock would seem held.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Without the file left behind there would be nothing to take over, and the claim below
        // would prove nothing.
        QVERIFY(QFile::exists(lockName));

        tRecordingSink sink;
        const auto claim = ClaimWorkDirectory(DirOf(dir), sink, {});
        QVERIFY(claim);
        QVERIFY(claim->Lock->Locked());
        QVERIFY(sink.Entries.empty());
    }

    void unwritableDirectoryAsksForAnother() {
        QTemporaryDir chosen;
        tRecordingSink sink;
        std::vector<std::string> proposals;
        // The question receives a proposed directory and returns the user's choice, or nothing for
        // a cancel. Here it accepts at once with a writable directory.
        const auto claim = ClaimWorkDirectory(UnwritableDir(), sink, [&](const std::string &p) {
            proposals.push_back(p);
            return std::optional<std::string>(chosen.path().toStdString());
        });
        QVERIFY(claim);
        // Tells the caller that the directory is not the one asked for.
        QVERIFY(claim->Changed);
        QCOMPARE(claim->WorkDir, DirOf(chosen));
        QVERIFY(claim->Lock->Locked());
        // Asked exactly once, as the first answer could be used.
        QCOMPARE(proposals, std::vector<std::string>{"/tmp"});
        QCOMPARE(sink.Texts(), std::vector<std::string>{ReadOnlyText});
        QCOMPARE(sink.Entries[0].Caption, std::string("Information"));
    }

    void unwritableDirectoryEndsTheStartWhenNoneIsGiven_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("messages");
        // Each row pairs an answer with the messages it must cause. A cancel adds nothing to the
        // read-only notice; a directory that does not exist adds a second message. In the first
        // row the answer is not looked at.
        QTest::newRow("cancelled") << QString() << true << QStringList{ReadOnlyText};
        QTest::newRow("missing directory") << QString("/nonexistent-flowvantage-dir") << false
                                           << QStringList{ReadOnlyText, ScratchNotFoundText};
    }
    void unwritableDirectoryEndsTheStartWhenNoneIsGiven() {
        QFETCH(QString, answer);
        QFETCH(bool, cancel);
        QFETCH(QStringList, messages);
        tRecordingSink sink;
        const auto claim = ClaimWorkDirectory(UnwritableDir(), sink, [&](const std::string &) {
            // Both branches have to become the same optional type, hence the explicit construction
            // on the right.
            return cancel ? std::nullopt : std::optional<std::string>(answer.toStdString());
        });
        QVERIFY(!claim);
        // The sink's texts are turned into Qt strings to match the type the data column holds.
        QStringList texts;
        for (const std::string &t : sink.Texts())
            texts << QString::fromStdString(t);
        QCOMPARE(texts, messages);
    }

    void anotherUnwritableAnswerIsAskedAgain() {
        QTemporaryDir chosen;
        tRecordingSink sink;
        int asked = 0;
        const auto claim = ClaimWorkDirectory(UnwritableDir(), sink, [&](const std::string &) {
            ++asked;
            // The first answer exists but cannot be written to, the second can. Such a directory
            // leads to a new question, unlike one that does not exist, which ends the start in the
            // test above.
            return std::optional<std::string>(asked == 1 ? std::string(UnwritableDir())
                                                         : chosen.path().toStdString());
        });
        QVERIFY(claim);
        QCOMPARE(asked, 2);
        QCOMPARE(claim->WorkDir, DirOf(chosen));
        // The notice is given once.
        QCOMPARE(sink.Texts().size(), std::size_t(1));
    }

    // The start and close in order, with the windows' parts recorded.
    void startReportsAStaleMarkerAndWritesANewOne() {
        QTemporaryDir dir;
        tRecordingSink sink;
        std::vector<std::string> steps;
        tLifeCycle life(DirOf(dir), "Flowvant.INI", sink, Recording(steps, sink, DirOf(dir)));
        std::ofstream(DirOf(dir) + "crash.qmz") << "left by a killed run";
        QVERIFY(life.Shown());
        QVERIFY(life.PreviousRunFailed());
        // The new marker is there before the About box: a crash while it is up is reported too.
        QCOMPARE(steps, (std::vector<std::string>{"marker", "about", "message", "fonts", "splash",
                                                  "restore"}));
        QCOMPARE(sink.Texts(), std::vector<std::string>{PreviousRunText});
        QCOMPARE(sink.Entries[0].Caption, std::string("Warning"));
        QCOMPARE(sink.Entries[0].Icon, tIcon::Information);
        QVERIFY(life.Marker().Found());
    }

    void cleanStartSaysNothingAndNormalCloseRemovesTheMarker() {
        QTemporaryDir dir;
        tRecordingSink sink;
        std::vector<std::string> steps;
        tLifeCycle life(DirOf(dir), "Flowvant.INI", sink, Recording(steps, sink, DirOf(dir)));
        QVERIFY(life.Shown());
        QVERIFY(!life.PreviousRunFailed());
        QVERIFY(sink.Entries.empty());
        QVERIFY(life.Marker().Found());
        QCOMPARE(steps.front(), std::string("marker"));
        steps.clear();
        QVERIFY(life.Close());
        QCOMPARE(steps, (std::vector<std::string>{"query", "placements", "settings", "company",
                                                  "clear", "quit"}));
        QVERIFY(!life.Marker().Found());
        // The next start finds nothing to report.
        tLifeCycle next(DirOf(dir), "Flowvant.INI", sink, Recording(steps, sink));
        QVERIFY(next.Shown());
        QVERIFY(!next.PreviousRunFailed());
    }

    void refusedCloseChangesNothing() {
        QTemporaryDir dir;
        tRecordingSink sink;
        std::vector<std::string> steps;
        tLifeCycle::tHooks hooks = Recording(steps, sink);
        // Replaces one recorded hook before the life cycle is built with the set; the others go on
        // recording.
        hooks.CloseQuery = [&] {
            steps.push_back("query");
            return false;
        };
        tLifeCycle life(DirOf(dir), "Flowvant.INI", sink, hooks);
        QVERIFY(life.Shown());
        steps.clear();
        QVERIFY(!life.Close());
        // Nothing follows the refused question, so no settings were written and the marker stays.
        QCOMPARE(steps, std::vector<std::string>{"query"});
        QVERIFY(life.Marker().Found());
    }

    void settingsThatCannotBeWrittenKeepTheMarker() {
        QTemporaryDir dir;
        tRecordingSink sink;
        std::vector<std::string> steps;
        tLifeCycle::tHooks hooks = Recording(steps, sink);
        hooks.WriteSettings = [&](std::string &reason) {
            steps.push_back("settings");
            reason = "No space left on device";
            return false;
        };
        tLifeCycle life(DirOf(dir), "Flowvant.INI", sink, hooks);
        QVERIFY(life.Shown());
        steps.clear();
        QVERIFY(life.Close());
        QCOMPARE(steps,
                 (std::vector<std::string>{"query", "placements", "settings", "clear", "quit"}));
        QVERIFY(life.Marker().Found());
        QCOMPARE(sink.Entries.size(), std::size_t(1));
        QCOMPARE(sink.Entries[0].Text,
                 "The settings cannot be written to Flowvant.INI (No space left on device). The "
                 "crash marker " +
                     DirOf(dir) + "crash.qmz is kept, so the next start reports this close.");
        QCOMPARE(sink.Entries[0].Caption, std::string("Error"));

        // A start that could not write its marker (room for the lock, none for the marker) has
        // none to keep.
        std::filesystem::remove(life.Marker().FileName());
        sink.Entries.clear();
        QVERIFY(life.Close());
        QCOMPARE(sink.Texts(),
                 std::vector<std::string>{
                     "The settings cannot be written to Flowvant.INI (No space left on device)."});
    }

    void aMarkerThatCannotBeWrittenCutsTheStartShort() {
        tRecordingSink sink;
        std::vector<std::string> steps;
        tLifeCycle life(UnwritableDir(), "Flowvant.INI", sink, Recording(steps, sink));
        QVERIFY(!life.Shown());
        QCOMPARE(steps, std::vector<std::string>{});
        QCOMPARE(sink.Entries.size(), std::size_t(1));
        QCOMPARE(sink.Entries[0].Caption, std::string("Error"));
    }

private:
    // A directory nobody can create files in, root included.
    std::string UnwritableDir() const { return ReadOnly->Path; }
    std::unique_ptr<tOwnFileSystem> ReadOnly;

    // The steps of the start and close in order; "marker" when the About box finds the new crash
    // marker (two zero bytes) written in the directory.
    static tLifeCycle::tHooks Recording(std::vector<std::string> &steps, tRecordingSink &sink,
                                        const std::string &dir = {}) {
        auto step = [&steps](const char *name) {
            return [&steps, name] { steps.push_back(name); };
        };
        tLifeCycle::tHooks h;
        h.ShowAbout = [&steps, &sink, dir] {
            if (!dir.empty() && ReadAll(dir + "crash.qmz") == std::string(2, '\0'))
                steps.push_back("marker");
            steps.push_back("about");
            // What the sink has seen is noted in the order of the steps.
            sink.Entries.clear();
        };
        h.ApplyDefaultFonts = [&steps, &sink] {
            if (!sink.Entries.empty())
                steps.push_back("message");
            steps.push_back("fonts");
        };
        h.ShowSplash = step("splash");
        h.RestoreWindows = step("restore");
        h.CloseQuery = [&steps] {
            steps.push_back("query");
            return true;
        };
        h.SaveWindowPlacements = step("placements");
        h.WriteSettings = [&steps](std::string &) {
            steps.push_back("settings");
            return true;
        };
        h.ShowCompany = step("company");
        h.ClearModel = step("clear");
        h.QuitHelp = step("quit");
        return h;
    }
};

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"
