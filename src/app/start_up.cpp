/*
 * Claims a work directory for one running copy, then brackets the session with a marker file that
 * shows whether the last close completed. The claim comes first and yields the directory and its
 * lock. tLifeCycle then takes a directory, writes the marker in Shown() and removes it in Close()
 * once the settings are saved. Window work is reached through optional hooks, so this code fixes
 * just the order and the failure paths.
 */
#include "app/start_up.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <QLockFile>
#include <QString>

#include "model/file_io.h"
#include "model/messages.h"
#include "model/settings.h"

namespace fv {

namespace {

bool IsDirectory(const std::string &dir) {
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_directory(dir, ec);
}

// A file that is already gone counts as removed, because remove() reports an error only for a real
// failure.
bool RemoveFile(const std::string &fileName) {
    std::error_code ec;
    std::filesystem::remove(fileName, ec);
    return !ec;
}

} // namespace

// The lock's name is appended directly, so workDir must end in a separator.
tInstanceLock::tInstanceLock(const std::string &workDir)
    : Lock(std::make_unique<QLockFile>(QString::fromStdString(workDir + LockFileName))) {
    // Only a lock whose process is gone is stale; a copy that runs for days keeps its lock.
    Lock->setStaleLockTime(0);
}

tInstanceLock::~tInstanceLock() = default;

// A repeated call on a held lock succeeds at once. LockFailedError means another holder; other
// errors, such as missing permission, become CannotCreate, which lets the claim ask for another
// directory.
tInstanceLock::tResult tInstanceLock::TryLock() {
    if (Lock->isLocked() || Lock->tryLock(0))
        return tResult::Locked;
    return Lock->error() == QLockFile::LockFailedError ? tResult::HeldByOther
                                                       : tResult::CannotCreate;
}

bool tInstanceLock::Locked() const {
    return Lock->isLocked();
}

void tInstanceLock::Unlock() {
    Lock->unlock();
}

// An error while looking counts as no marker. Only the file's presence matters; its content is not
// read.
bool tCrashMarker::Found() const {
    std::error_code ec;
    return std::filesystem::exists(FileName(), ec);
}

bool tCrashMarker::Write() const {
    const std::array<std::uint8_t, 2> zeros{0, 0};
    return WriteFileReplacing(FileName(), zeros) == tWriteResult::Written;
}

bool tCrashMarker::Remove() const {
    return !Found() || RemoveFile(FileName());
}

// Both creating and deleting must succeed. For "/tmp/" the probe is /tmp/probe.qmz, so dir needs
// its separator.
bool DirectoryWritable(const std::string &dir) {
    const std::string probe = dir + "probe.qmz";
    if (WriteFileReplacing(probe, {}) != tWriteResult::Written)
        return false;
    return RemoveFile(probe);
}

// Each pass tries one directory. Another holder, a cancelled question or an answer that is no
// directory ends the claim; an unwritable directory leads to the question again, with the
// read-only notice shown just once.
std::optional<tWorkClaim> ClaimWorkDirectory(const std::string &workDir, MessageSink &sink,
                                             const tAskDirectory &askDirectory) {
    tWorkClaim claim;
    claim.WorkDir = WithSeparator(workDir);
    bool told = false;
    for (;;) {
        claim.Lock = std::make_unique<tInstanceLock>(claim.WorkDir);
        const tInstanceLock::tResult locked = claim.Lock->TryLock();
        if (locked == tInstanceLock::tResult::HeldByOther) {
            sink.Show(AlreadyRunningText, "Information", tIcon::Warning);
            return std::nullopt;
        }
        if (locked == tInstanceLock::tResult::Locked && DirectoryWritable(claim.WorkDir))
            return claim;
        // Drops any lock taken here before asking, so a rejected directory is not kept locked
        // during the question.
        claim.Lock.reset();
        if (!told) {
            sink.Show(ReadOnlyText, "Information", tIcon::Warning);
            told = true;
        }
        const std::optional<std::string> answer =
            askDirectory ? askDirectory("/tmp") : std::nullopt;
        if (!answer)
            return std::nullopt;
        // The cut comes before the directory test, so the path tested is the one claimed: a
        // 100-byte answer is judged by its first 80 bytes.
        const std::string chosen = answer->substr(0, 80);
        if (!IsDirectory(chosen)) {
            sink.Show(ScratchNotFoundText, "Error", tIcon::Error);
            return std::nullopt;
        }
        claim.WorkDir = WithSeparator(chosen);
        claim.Changed = true;
    }
}

tLifeCycle::tLifeCycle(const std::string &workDir, std::string settingsFile, MessageSink &sink,
                       tHooks hooks)
    : Crash(WithSeparator(workDir))
    , SettingsFile(std::move(settingsFile))
    , Sink(sink)
    , Hooks(std::move(hooks)) {}

namespace {

void Run(const std::function<void()> &hook) {
    if (hook)
        hook();
}

} // namespace

bool tLifeCycle::Shown() {
    Run(Hooks.ShowAbout);
    // Must precede Write(), which creates the same file; otherwise every start would report a
    // failed run.
    FoundAtStart = Crash.Found();
    if (FoundAtStart)
        Sink.Show(PreviousRunText, "Warning", tIcon::Information);
    if (!Crash.Write()) {
        Sink.Show("Cannot write the crash marker " + Crash.FileName() +
                      "; the start of the program is not completed.",
                  "Error", tIcon::Error);
        return false;
    }
    Run(Hooks.ApplyDefaultFonts);
    Run(Hooks.ShowSplash);
    Run(Hooks.RestoreWindows);
    return true;
}

bool tLifeCycle::Close() {
    if (Hooks.CloseQuery && !Hooks.CloseQuery())
        return false;
    Run(Hooks.SaveWindowPlacements);
    // An unset WriteSettings hook counts as success, so the marker is still removed.
    const bool written = !Hooks.WriteSettings || Hooks.WriteSettings();
    if (!written) {
        Sink.Show("The settings cannot be written to " + SettingsFile + ". The crash marker " +
                      Crash.FileName() + " is kept, so the next start reports this close.",
                  "Error", tIcon::Error);
    } else {
        if (!Crash.Remove())
            Sink.Show("Cannot delete " + Crash.FileName(), "Error", tIcon::Error);
        Run(Hooks.ShowCompany);
    }
    // Reached after a settings failure too: once the close query has passed, errors are reported
    // but do not stop the close.
    Run(Hooks.ClearModel);
    Run(Hooks.QuitHelp);
    return true;
}

} // namespace fv
