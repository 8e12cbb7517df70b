// The start's claim on a work directory and the crash marker: one copy per work directory, a lock
// left by a killed copy taken over, a directory that cannot be written to exchanged for another
// the user names, and the marker written, found and removed.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

// A directory nobody can create files in, root included.
const char *UnwritableDir() {
    // Taking away write permission would not do, because root may write all the same; the kernel's
    // process file system refuses new files from root too.
    return "/proc/";
}

} // namespace

// Tests the start-up code from the bottom up: the marker file and the write probe alone, then the
// claim that locks a work directory, then the life cycle which ties the marker to the order of
// starting and closing. No window is involved. The life cycle reaches the windows through hooks,
// and Recording fills those with functions that note their names, so a test can compare the order
// of steps. Every test works in its own temporary directory, and messages go to a recording sink.
class StartUpTest : public QObject {
    Q_OBJECT

private slots:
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
        // The check works by creating a file, and this is the name it would leave behind.
        QVERIFY(!std::filesystem::exists(DirOf(dir) + "probe.qmz"));
        QVERIFY(!DirectoryWritable(UnwritableDir()));
        // A directory that does not exist counts as not writable.
        QVERIFY(!DirectoryWritable("/nonexistent-flowvantage-dir/"));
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
        tLifeCycle life(DirOf(dir), "Flowvant.INI", sink, Recording(steps, sink));
        // Written after the life cycle was built, so the old marker is looked for in Shown and not
        // at construction.
        QVERIFY(tCrashMarker(DirOf(dir)).Write()); // left by a killed run
        QVERIFY(life.Shown());
        QVERIFY(life.PreviousRunFailed());
        // The message about the killed run comes after the about box and before the fonts;
        // Recording explains how it gets into this list.
        QCOMPARE(steps,
                 (std::vector<std::string>{"about", "message", "fonts", "splash", "restore"}));
        QCOMPARE(sink.Texts(), std::vector<std::string>{PreviousRunText});
        QCOMPARE(sink.Entries[0].Caption, std::string("Warning"));
        QCOMPARE(sink.Entries[0].Icon, tIcon::Information);
        // The marker is there again after the start, now standing for this run.
        QVERIFY(life.Marker().Found());
    }

    void cleanStartSaysNothingAndNormalCloseRemovesTheMarker() {
        QTemporaryDir dir;
        tRecordingSink sink;
        std::vector<std::string> steps;
        tLifeCycle life(DirOf(dir), "Flowvant.INI", sink, Recording(steps, sink));
        QVERIFY(life.Shown());
        QVERIFY(!life.PreviousRunFailed());
        QVERIFY(sink.Entries.empty());
        QVERIFY(life.Marker().Found());
        // Drops the steps of the start, so the comparison below covers the close alone.
        steps.clear();
        QVERIFY(life.Close());
        // The question comes first, while everything can still be kept. Placements are gathered
        // before the settings are written, and the model is cleared after both.
        QCOMPARE(steps, (std::vector<std::string>{"query", "placements", "settings", "company",
                                                  "clear", "quit"}));
        QVERIFY(!life.Marker().Found());
        // The next start finds nothing to report.
        tLifeCycle next(DirOf(dir), "Flowvant.INI", sink, Recording(steps, sink));
        // The steps of this second start are added to the same list, but they are not compared.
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
        hooks.WriteSettings = [&] {
            steps.push_back("settings");
            return false;
        };
        tLifeCycle life(DirOf(dir), "Flowvant.INI", sink, hooks);
        QVERIFY(life.Shown());
        steps.clear();
        // Failing to write the settings does not hold the program open: the close still succeeds.
        // It leaves out the company box and keeps the marker, so the next start will report this
        // run.
        QVERIFY(life.Close());
        QCOMPARE(steps,
                 (std::vector<std::string>{"query", "placements", "settings", "clear", "quit"}));
        QVERIFY(life.Marker().Found());
        // The clean start left the sink empty, so this one entry comes from the close.
        QCOMPARE(sink.Entries.size(), std::size_t(1));
        QVERIFY(sink.Entries[0].Text.find("crash.qmz is kept") != std::string::npos);
        QCOMPARE(sink.Entries[0].Caption, std::string("Error"));
    }

    void aMarkerThatCannotBeWrittenCutsTheStartShort() {
        tRecordingSink sink;
        std::vector<std::string> steps;
        tLifeCycle life(UnwritableDir(), "Flowvant.INI", sink, Recording(steps, sink));
        QVERIFY(!life.Shown());
        // The start ends right after the about box, before fonts, splash or windows. The error
        // must have come after that box, because its hook empties the sink.
        QCOMPARE(steps, std::vector<std::string>{"about"});
        QCOMPARE(sink.Entries.size(), std::size_t(1));
        QCOMPARE(sink.Entries[0].Caption, std::string("Error"));
    }

private:
    // Builds a full set of hooks that note their names in steps. The functions keep references to
    // steps and sink, so both must outlive the life cycle that uses them.
    static tLifeCycle::tHooks Recording(std::vector<std::string> &steps, tRecordingSink &sink) {
        // Makes a hook that does nothing but note its name. The name is kept as a pointer, which
        // is fine for the string literals passed below.
        auto step = [&steps](const char *name) {
            return [&steps, name] { steps.push_back(name); };
        };
        tLifeCycle::tHooks h;
        // Emptying the sink here lets the fonts hook tell a message that came after this box from
        // earlier ones.
        h.ShowAbout = [&steps, &sink] {
            steps.push_back("about");
            // What the sink has seen is noted in the order of the steps.
            sink.Entries.clear();
        };
        h.ApplyDefaultFonts = [&steps, &sink] {
            // Messages have no hook of their own. One that is in the sink now must have arrived
            // since the about box, so it is noted just before "fonts"; a clean start gives about,
            // fonts, splash, restore.
            if (!sink.Entries.empty())
                steps.push_back("message");
            steps.push_back("fonts");
        };
        h.ShowSplash = step("splash");
        h.RestoreWindows = step("restore");
        h.CloseQuery = [&steps] {
            steps.push_back("query");
            // By default the close is allowed and the settings are written; a test that needs a
            // refusal replaces the hook in its own copy.
            return true;
        };
        h.SaveWindowPlacements = step("placements");
        h.WriteSettings = [&steps] {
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
