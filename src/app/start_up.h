// The pieces of the program's start and close that touch the work directory: the single-instance
// lock, the write test and the question for another directory, and the crash marker "crash.qmz".
// Each takes the directory it works on, so two users or two work directories never meet, and each
// can be tried on its own. None of them follows a link planted at one of the program's names, and
// a directory that other users could write to without the sticky bit is not used at all.
//
// The lock is a tLockFile in the work directory: a second copy on the same directory is refused,
// while a lock that nobody holds (its copy was killed, or a power cut left an empty or garbled
// file) is taken over.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/file_io.h"

namespace fv {

class MessageSink;

inline constexpr const char *AlreadyRunningText = "Flowvantage is already running";
inline constexpr const char *ScratchNotFoundText = "Scratch directory cannot be found";
inline constexpr const char *PreviousRunText =
    "The previous run did not end normally. Please send the FVG.QMZ file to Halvern Systems. You "
    "should make a copy of this file before running another model.";
inline constexpr const char *ReadOnlyText =
    "When running from a read-only device, you should specify an existing scratch directory on the "
    "command line. For example:\nflowvantage /tmp";
inline constexpr const char *LockFileName = "flowvantage.lock";

class tInstanceLock {
public:
    explicit tInstanceLock(const std::string &workDir);
    ~tInstanceLock();
    tInstanceLock(const tInstanceLock &) = delete;
    tInstanceLock &operator=(const tInstanceLock &) = delete;

    enum class tResult { Locked, HeldByOther, CannotCreate };
    // Takes the lock without waiting; a stale lock is taken over. CannotCreate: Reason() and
    // Error() tell why.
    tResult TryLock();
    bool Locked() const { return Lock.Locked(); }
    void Unlock() { Lock.Unlock(); }
    const std::string &FileName() const { return Lock.FileName(); }
    const std::string &Reason() const { return Why; }
    int Error() const { return Code; }

private:
    tLockFile Lock;
    std::string Why;
    int Code = 0;
};

// "crash.qmz": written when the main window is shown, removed at an orderly close.
class tCrashMarker {
public:
    explicit tCrashMarker(std::string workDir) : Dir(std::move(workDir)) {}
    std::string FileName() const { return Dir + "crash.qmz"; }
    // A file or a link of that name is there.
    bool Found() const;
    // Two zero bytes, replacing an old marker (a link at the name is refused). False when it could
    // not be written, with the reason when one is asked for.
    bool Write(std::string *reason = nullptr) const;
    // False when a marker is there and could not be removed.
    bool Remove() const;

private:
    std::string Dir;
};

// The write test: a temporary file of a name of its own ("probe.qmz." and a unique part) made in
// the directory and deleted again.
bool DirectoryWritable(const std::string &dir);

// Why the start cannot use a directory: a directory others could write to (SharedDirectoryProblem),
// a link at the lock's name, a lock file of another user (in a shared directory such as /tmp), a
// read-only or full device, another reason of the system's.
std::string UnusableDirectoryText(const std::string &dir, const std::string &problem);
std::string FullDirectoryText(const std::string &dir, const std::string &reason);
std::string UnwritableDirectoryText(const std::string &dir, const std::string &reason);
std::string RefusedLinkText(const std::string &file);
std::string OtherUsersFileText(const std::string &dir, const std::string &file);

// The start's claim on a work directory, in the order of the start: the directory's permissions,
// the single-instance test, the write test, then the program's files in it (a link at one of their
// names, or in a sticky directory a file of another user, makes the directory unusable: the
// program could neither follow nor replace it). A directory that cannot be used brings a notice
// of the reason (the read-only notice when the device or the directory is read-only) and the input
// box for another directory ("Scratch Directory", "Directory path", proposed "/tmp"); askDirectory
// returns none when the user cancels. An answer that is not an existing directory shows "Scratch
// directory cannot be found"; one that exists but cannot be used is asked again (a notice already
// given is not repeated).
struct tWorkClaim {
    std::string WorkDir; // ends in "/"; the directory given, or the one the user chose
    std::unique_ptr<tInstanceLock> Lock;
    bool Changed = false; // the user chose another directory
};
using tAskDirectory = std::function<std::optional<std::string>(const std::string &proposal)>;
// None: the program must end (after the message already shown).
std::optional<tWorkClaim> ClaimWorkDirectory(const std::string &workDir, MessageSink &sink,
                                             const tAskDirectory &askDirectory);

// The start once the main window is shown, and the orderly close, in their order. The windows'
// parts come in as hooks, so that the order and the crash marker can be followed on their own.
//
// Start: a crash marker of an earlier run looked for; a new marker written (before any box, so that
// a crash while the About box is up is reported too); the About box (modal); "The previous run did
// not end normally. ..." when a marker was found; the splash (modal); the windows restored. A
// marker that cannot be written is reported with its reason and the rest of the start is skipped.
// Close: the close query (a refusal keeps the program running); the window placements; the
// settings written; the marker removed; the company box (modal); the model cleared; the help
// viewer told to quit. Settings that cannot be written are reported with the reason, the marker is
// kept (so the next start says that this close did not complete; the message says so only when
// there is a marker) and the company box is not shown.
class tLifeCycle {
public:
    struct tHooks {
        std::function<void()> ShowAbout;
        std::function<void()> ApplyDefaultFonts;
        std::function<void()> ShowSplash;
        std::function<void()> RestoreWindows;
        std::function<bool()> CloseQuery;
        std::function<void()> SaveWindowPlacements;
        std::function<bool(std::string &reason)> WriteSettings;
        std::function<void()> ShowCompany;
        std::function<void()> ClearModel;
        std::function<void()> QuitHelp;
    };
    // settingsFile: the file WriteSettings writes, named in its failure message.
    tLifeCycle(const std::string &workDir, std::string settingsFile, MessageSink &sink,
               tHooks hooks);

    // False when the start was cut short (the marker could not be written).
    bool Shown();
    // False when the user kept the program running.
    bool Close();
    const tCrashMarker &Marker() const { return Crash; }
    // Whether a marker of an earlier run was found at this start.
    bool PreviousRunFailed() const { return FoundAtStart; }

private:
    tCrashMarker Crash;
    std::string SettingsFile;
    MessageSink &Sink;
    tHooks Hooks;
    bool FoundAtStart = false;
};

} // namespace fv
