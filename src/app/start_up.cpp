/*
 * Claims a work directory for this copy of the program and carries out the start and the close
 * around a crash marker kept there. ClaimWorkDirectory tries one directory after another until one
 * passes its checks, and returns it with the lock object, which the caller has to keep as long as
 * the directory is in use. tLifeCycle then writes the marker in Shown and removes it in Close, but
 * only after the settings were written, so a marker found at the next start means that this
 * sequence was not completed. Messages go to the sink passed in, and the notices are compared by
 * their text.
 */
#include "app/start_up.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "model/file_io.h"
#include "model/messages.h"
#include "model/settings.h"

namespace fv {

namespace {

bool IsDirectory(const std::string &dir) {
    std::error_code ec;
    return !dir.empty() && std::filesystem::is_directory(dir, ec);
}

// A file that is already gone counts as removed, since std::filesystem::remove reports no error
// for it.
bool RemoveFile(const std::string &fileName) {
    std::error_code ec;
    std::filesystem::remove(fileName, ec);
    return !ec;
}

} // namespace

// The name is appended directly, so workDir must end in a separator; ClaimWorkDirectory sees to
// that with WithSeparator.
tInstanceLock::tInstanceLock(const std::string &workDir) : Lock(workDir + LockFileName) {}

tInstanceLock::~tInstanceLock() = default;

// The lock fills Why and Code, from which WriteFailureNotice later chooses its text.
tInstanceLock::tResult tInstanceLock::TryLock() {
    switch (Lock.TryLock(Why, Code)) {
    case tLockFile::tResult::Locked:
        return tResult::Locked;
    case tLockFile::tResult::HeldByOther:
        return tResult::HeldByOther;
    case tLockFile::tResult::Failed:
        break;
    }
    return tResult::CannotCreate;
}

bool tCrashMarker::Found() const {
    return NameExists(FileName());
}

bool tCrashMarker::Write(std::string *reason) const {
    const std::array<std::uint8_t, 2> zeros{0, 0};
    std::string why;
    // Only a completed write counts; a link at the name is refused and not written through.
    const bool written =
        WriteFileReplacing(FileName(), zeros, why, tLinks::Refuse) == tWriteResult::Written;
    if (reason)
        *reason = why;
    return written;
}

// With no marker there, nothing needs doing and the result is true.
bool tCrashMarker::Remove() const {
    return !Found() || RemoveFile(FileName());
}

bool DirectoryWritable(const std::string &dir) {
    std::string reason;
    int error = 0;
    return ProbeDirectory(dir, reason, error);
}

std::string UnusableDirectoryText(const std::string &dir, const std::string &problem) {
    return "The work directory " + dir + " is not used: " + problem +
           ", so other users could put their own files or links in place of the program's. "
           "Please specify a directory of your own.";
}

std::string FullDirectoryText(const std::string &dir, const std::string &reason) {
    return "The work directory " + dir + " is full (" + reason +
           "). Please specify another scratch directory.";
}

std::string UnwritableDirectoryText(const std::string &dir, const std::string &reason) {
    return "The work directory " + dir + " cannot be written to (" + reason +
           "). Please specify another scratch directory.";
}

std::string OtherUsersFileText(const std::string &dir, const std::string &file) {
    return "The work directory " + dir + " is used by another user: " + file +
           " belongs to them. Please specify a directory of your own.";
}

std::string RefusedLinkText(const std::string &file) {
    return "The program's file " + file + " is not used: " + LinkRefusedReason +
           ". Please remove the link or specify another scratch directory.";
}

namespace {

// The notice for a directory the start cannot write to, by the system's reason; file is the
// program's file that could not be made (empty for the write test).
std::string WriteFailureNotice(const std::string &dir, const std::string &file,
                               const std::string &reason, int error) {
    // This case is recognised by the reason's text and comes before the error number is looked at.
    if (reason == LinkRefusedReason)
        return RefusedLinkText(file);
    struct stat st {};
    switch (error) {
    case EACCES:
    case EPERM:
        // In a shared directory such as /tmp: another user's copy made the file first.
        if (!file.empty() && ::lstat(file.c_str(), &st) == 0 && st.st_uid != ::geteuid())
            return OtherUsersFileText(dir, file);
        // Reached when no file was named, or when it is absent or the user's own; the directory
        // itself is then taken to be read-only.
        return ReadOnlyText;
    case EROFS:
        return ReadOnlyText;
    case ENOSPC:
    case EDQUOT:
        return FullDirectoryText(dir, reason);
    default:
        return UnwritableDirectoryText(dir, reason);
    }
}

// The notice for a program's file in the directory that the program cannot take as its own: a
// link at its name (never followed), or in a sticky directory such as /tmp a file of another
// user (which only that user may replace). Empty when every one is absent or the user's.
std::string ProgramFilesNotice(const std::string &dir) {
    tDirectories dirs;
    dirs.Scratch = dir;
    std::vector<std::string> names = {SettingsFileName(dirs), CrashMarkerFileName(dirs),
                                      DiagnosisModelFileName(dirs),
                                      DiagnosisSettingsFileName(dirs)};
    for (tKind kind : {kindStart, kindProcess, kindSplit, kindSync, kindAssemble, kindStop})
        names.push_back(TemplateFileName(dirs, kind));
    struct stat directory {};
    // Ownership matters only with the sticky bit, as in /tmp with mode 1777, where a user cannot
    // replace another's file. If stat fails, the directory counts as not sticky and only links are
    // looked for.
    const bool sticky = ::stat(dir.c_str(), &directory) == 0 && (directory.st_mode & S_ISVTX) != 0;
    for (const std::string &name : names) {
        struct stat st {};
        // lstat looks at the name itself, so a link is seen even when its target is missing. A
        // name that cannot be examined is passed over.
        if (::lstat(name.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode))
            return RefusedLinkText(name);
        if (sticky && st.st_uid != ::geteuid())
            return OtherUsersFileText(dir, name);
    }
    return {};
}

} // namespace

std::optional<tWorkClaim> ClaimWorkDirectory(const std::string &workDir, MessageSink &sink,
                                             const tAskDirectory &askDirectory) {
    tWorkClaim claim;
    claim.WorkDir = WithSeparator(workDir);
    // The last notice shown. Two read-only directories in a row give the same text, so the second
    // goes straight to the question; notices that name the directory differ and are shown.
    std::string told;
    for (;;) {
        std::string notice;
        // Checked before the lock, so that no lock file is made in a directory that is refused.
        const std::string shared = SharedDirectoryProblem(claim.WorkDir);
        if (!shared.empty()) {
            notice = UnusableDirectoryText(claim.WorkDir, shared);
        } else {
            claim.Lock = std::make_unique<tInstanceLock>(claim.WorkDir);
            const tInstanceLock::tResult locked = claim.Lock->TryLock();
            // Another copy at work ends the start at once; no other directory is asked for.
            if (locked == tInstanceLock::tResult::HeldByOther) {
                sink.Show(AlreadyRunningText, "Information", tIcon::Warning);
                return std::nullopt;
            }
            std::string reason;
            int error = 0;
            if (locked != tInstanceLock::tResult::Locked)
                notice = WriteFailureNotice(claim.WorkDir, claim.Lock->FileName(),
                                            claim.Lock->Reason(), claim.Lock->Error());
            else if (!ProbeDirectory(claim.WorkDir, reason, error))
                notice = WriteFailureNotice(claim.WorkDir, {}, reason, error);
            else
                notice = ProgramFilesNotice(claim.WorkDir);
            // An empty notice means that every check passed; the claim leaves with its lock held.
            if (notice.empty())
                return claim;
        }
        // The lock object belongs to the directory just rejected, so it is dropped before another
        // one is asked for.
        claim.Lock.reset();
        if (notice != told) {
            sink.Show(notice, notice == ReadOnlyText ? "Information" : "Warning", tIcon::Warning);
            told = notice;
        }
        // Without a callback there is nobody to ask, which counts as a cancel.
        const std::optional<std::string> answer =
            askDirectory ? askDirectory("/tmp") : std::nullopt;
        if (!answer)
            return std::nullopt;
        const std::string chosen = answer->substr(0, 80);
        // A missing directory ends the start, whereas an existing but unusable one goes round the
        // loop again.
        if (!IsDirectory(chosen)) {
            sink.Show(ScratchNotFoundText, "Error", tIcon::Error);
            return std::nullopt;
        }
        claim.WorkDir = WithSeparator(chosen);
        claim.Changed = true;
    }
}

// The separator is added here because the marker's name is appended directly to the directory. The
// sink is kept by reference and must outlive this object.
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
    // Looked for before the write below, which would otherwise make every start find its own new
    // marker.
    FoundAtStart = Crash.Found();
    std::string reason;
    if (!Crash.Write(&reason)) {
        Sink.Show("Cannot write the crash marker " + Crash.FileName() + " (" + reason +
                      "); the start of the program is not completed.",
                  "Error", tIcon::Error);
        return false;
    }
    // From here on the hooks may show modal boxes; the marker is already on disk, so a crash in
    // any of them is noticed at the next start.
    Run(Hooks.ShowAbout);
    if (FoundAtStart)
        Sink.Show(PreviousRunText, "Warning", tIcon::Information);
    Run(Hooks.ApplyDefaultFonts);
    Run(Hooks.ShowSplash);
    Run(Hooks.RestoreWindows);
    return true;
}

bool tLifeCycle::Close() {
    // Without a query the close goes ahead; a refusal returns before anything has been saved or
    // removed.
    if (Hooks.CloseQuery && !Hooks.CloseQuery())
        return false;
    Run(Hooks.SaveWindowPlacements);
    std::string reason;
    // A missing hook counts as success, so the marker is removed then too.
    const bool written = !Hooks.WriteSettings || Hooks.WriteSettings(reason);
    if (!written) {
        std::string text = "The settings cannot be written to " + SettingsFile +
                           (reason.empty() ? std::string() : " (" + reason + ")") + ".";
        // A start that could not write the marker left none to keep.
        if (Crash.Found())
            text += " The crash marker " + Crash.FileName() +
                    " is kept, so the next start reports this close.";
        Sink.Show(text, "Error", tIcon::Error);
    } else {
        // A marker that cannot be deleted is reported but does not stop the close; the next start
        // will then report this run as not ended normally.
        if (!Crash.Remove())
            Sink.Show("Cannot delete " + Crash.FileName(), "Error", tIcon::Error);
        Run(Hooks.ShowCompany);
    }
    // Done whether or not the settings were written; a failure there does not keep the program
    // running.
    Run(Hooks.ClearModel);
    Run(Hooks.QuitHelp);
    return true;
}

} // namespace fv
