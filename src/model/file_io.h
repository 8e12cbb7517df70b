// Binary files of the program: model files, block templates and the settings
// file. Every file is a sequence of little-endian fields without padding, read
// and written field by field through tBinaryReader and tBinaryWriter, which
// check every length and bound. A reader works on the whole file in memory, so
// a count can be checked against the bytes that are left before anything is
// allocated for it; a read past the end raises tReadError. A writer collects
// the bytes in memory; WriteFileReplacing then puts them on disk through a
// temporary file beside the target, so a failed write never destroys the file
// that was there before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// What made a file unreadable.
enum class tReadFault {
    PastEnd,       // a field runs past the end of the data
    StringTooLong, // a short string's length byte exceeds the field's capacity
    NotFinite,     // a single or double is an infinity or NaN, which no valid file
                   // holds
    BadCount,      // a count promises more records than the bytes left can hold
    BadPosition    // an element position names no element read so far
};

// Raised by the reader and by the record loaders. Not of the HalvernError
// family: the loaders' callers turn it into their own results and messages.
class tReadError : public std::runtime_error {
public:
    tReadError(tReadFault fault, std::size_t offset, const std::string &what);
    tReadFault Fault;
    std::size_t Offset; // where the faulty field starts
};

// Raised by the writer when a value does not fit its field (a programming error
// or a model too large for the format's 16-bit positions).
class tWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class tInputFile;

class tBinaryReader {
public:
    explicit tBinaryReader(std::span<const std::uint8_t> data) : Data(data), Total(data.size()) {}
    // Reads the open file from where it stands, as far as the fields need and no further: what is
    // held in memory is what the fields read, however large the file is. A read error or a file
    // that shrinks reads as its end.
    explicit tBinaryReader(tInputFile &file, std::size_t alreadyRead = 0);

    std::size_t Offset() const { return Position; }
    std::size_t Remaining() const { return Total - Position; }
    bool AtEnd() const { return Position >= Total; }

    std::uint8_t U8();
    bool Bool(); // any non-zero byte is true
    std::int16_t I16();
    std::uint16_t U16();
    std::int32_t I32();
    std::uint32_t U32();
    float Single();  // raises NotFinite for an infinity or NaN
    double Double(); // raises NotFinite for an infinity or NaN
    std::array<std::uint8_t, 6> Real48Raw();
    long double Real48(); // the value of a 6-byte real
    // Length byte plus that many characters; raises StringTooLong when the length
    // exceeds the capacity.
    std::string ShortString(std::size_t capacity);
    // A short string in a fixed field of 1 + capacity bytes; the bytes after the
    // length are skipped.
    std::string FixedString(std::size_t capacity);
    void Bytes(std::span<std::uint8_t> out);
    void Skip(std::size_t n);
    // Raises BadCount unless count records of recordSize bytes fit in what is
    // left.
    void CheckCount(std::int64_t count, std::size_t recordSize) const;

private:
    const std::uint8_t *Take(std::size_t n);
    const std::uint8_t *TakeFromFile(std::size_t n);
    std::span<const std::uint8_t> Data;
    std::size_t Total = 0;
    std::size_t Position = 0;
    tInputFile *Source = nullptr;
    std::vector<std::uint8_t> Window; // the file's bytes from WindowStart on
    std::size_t WindowStart = 0;
};

class tBinaryWriter {
public:
    const std::vector<std::uint8_t> &Data() const { return Buffer; }
    std::size_t Size() const { return Buffer.size(); }

    void U8(std::uint8_t v) { Buffer.push_back(v); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U16(std::uint16_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U32(std::uint32_t v);
    void Single(float v);
    void Double(double v);
    void Real48(long double v);
    // An int that must fit 16 bits (element positions, counts); raises
    // tWriteError otherwise.
    void Checked16(long long v);
    // Raises tWriteError when the text is longer than the capacity.
    void ShortString(std::string_view s, std::size_t capacity);
    // The string in a fixed field of 1 + capacity bytes, zeros after the text.
    void FixedString(std::string_view s, std::size_t capacity);
    void Bytes(std::span<const std::uint8_t> bytes);
    void Zeros(std::size_t n) { Buffer.insert(Buffer.end(), n, 0); }

private:
    std::vector<std::uint8_t> Buffer;
};

// How a file name is taken when a symbolic link is found at it.
enum class tLinks {
    // A name the user gave (a model, --json FILE, an export, Save As): a link the user made is
    // followed; a write replaces the file it points to and the link stays.
    Follow,
    // One of the program's own fixed names in a work directory (the settings file, the crash
    // marker, the block templates, the diagnosis copies): another user of a shared directory may
    // plant a link there, so a link at the name is refused, never followed. Reading takes only a
    // regular file; writing replaces only a regular file or creates one.
    Refuse
};

// The reason given when a link at a fixed name is refused.
inline constexpr const char *LinkRefusedReason =
    "it is a symbolic link, and the program never follows one at its own files";

// A file opened for reading: only a regular file, opened without blocking (a FIFO with no writer
// or a device would otherwise wait or never end). Reason() is the system's reason when it could
// not be opened or read.
class tInputFile {
public:
    explicit tInputFile(const std::string &fileName, tLinks links = tLinks::Follow);
    ~tInputFile();
    tInputFile(const tInputFile &) = delete;
    tInputFile &operator=(const tInputFile &) = delete;

    bool IsOpen() const { return Descriptor >= 0; }
    const std::string &Reason() const { return Why; }
    // The size when it was opened.
    std::uint64_t Size() const { return Bytes; }
    // Appends up to n bytes to out; fewer only at the end of the file. False on a read error.
    bool Read(std::size_t n, std::vector<std::uint8_t> &out);

private:
    int Descriptor = -1;
    std::uint64_t Bytes = 0;
    std::string Why;
};

// Reads a whole regular file. False when it cannot be opened or read.
bool ReadWholeFile(const std::string &fileName, std::vector<std::uint8_t> &out,
                   tLinks links = tLinks::Follow);

enum class tWriteResult {
    Written,
    CannotCreate, // the temporary file could not be created; nothing changed on
                  // disk
    WriteFailed   // writing, flushing or renaming failed; the previous file is kept
};

// Writes the bytes to a temporary file of a name of its own in the target's directory (created
// exclusively, never through a link), flushes it to the device and renames it over the target.
// On any failure the temporary file is removed and the target is left as it was. With
// tLinks::Follow a target that is a link is replaced where the link points, so the link stays;
// with tLinks::Refuse a link (or anything but a regular file) at the target is refused with
// LinkRefusedReason and nothing is written.
//
// A temporary file is named after its target, the writer's process id and a random part
// ("a.csv.4711.0f3c9a2b71de.tmp~"). The temporaries that writers of this program left behind when
// they were killed are removed beside the target (once per directory and process): only regular
// files of this user, of processes that are gone, untouched for some minutes.
tWriteResult WriteFileReplacing(const std::string &fileName, std::span<const std::uint8_t> bytes);
// The same; reason receives the system's reason of a failure (empty when written).
tWriteResult WriteFileReplacing(const std::string &fileName, std::span<const std::uint8_t> bytes,
                                std::string &reason, tLinks links = tLinks::Follow);

// The message of a failed write of a program file: "Cannot open output file" (it could not be
// created) or "Cannot write output file"; a link refused at a fixed name adds a line that names
// the file and says why.
std::string WriteFailureText(tWriteResult result, const std::string &fileName,
                             const std::string &reason);

// Appends bytes to a file being written; false when the write failed.
using tFileAppend = std::function<bool(std::span<const std::uint8_t>)>;

struct tFileToWrite {
    std::string Name;
    std::span<const std::uint8_t> Bytes;
    tLinks Links = tLinks::Follow;
    // When set, the file's bytes instead: called once, with its temporary file open (so a file
    // too large to hold in memory is written as it is made); false, or a failed append, fails the
    // file, and nothing of the group is replaced.
    std::function<bool(const tFileAppend &)> Fill = {};
};

struct tWriteFailure {
    tWriteResult Result = tWriteResult::Written;
    std::string File;   // the file that could not be written
    std::string Reason; // the system's reason
};

// Writes several files all or nothing: every temporary file is written first, then they are
// renamed in order; when a rename fails, the targets already replaced get their previous
// contents back (or are removed when they did not exist). beforeRename, when set, is called with
// the index of each file just before its rename (a test's way of making one fail).
tWriteFailure WriteFilesReplacing(std::span<const tFileToWrite> files,
                                  const std::function<void(std::size_t)> &beforeRename = {});

// Whether WriteFileReplacing could replace the file now: the checks it makes of the target, and a
// temporary file of its own created beside the target and removed at once. reason receives the
// system's reason when not.
bool CanReplaceFile(const std::string &fileName, std::string &reason);

// Whether two names are the same file (also through links). False when either does not exist.
bool SameFile(const std::string &a, const std::string &b);

// Whether a file or link of that name is there (a link is not followed).
bool NameExists(const std::string &fileName);

// The write test of a directory: a fresh temporary file of a name of its own, created
// exclusively, given the few bytes a marker needs and removed at once. False with the system's
// reason (errno in error) when it could not be made or written.
bool ProbeDirectory(const std::string &directory, std::string &reason, int &error);

// Why other users could replace or plant files in the directory (empty when they cannot): it is
// writable by others ("other" write, or "group" write for a group other than its owner's own
// private group) and has no sticky bit. A sticky directory such as /tmp serves: its files can be
// replaced only by their owners, and links at the program's fixed names are refused.
std::string SharedDirectoryProblem(const std::string &directory);

// A lock file that one process at a time holds: a lock on the open file (released by the system
// when the process ends however it ends), with the holder's process id and program name written
// in it. A file that nobody holds is stale, whatever it holds (empty, garbage, the id of a process
// long gone), and is taken over. Where the file system has no locks, the file is held when it
// names a live process of this program. A link at the name is refused, never followed.
class tLockFile {
public:
    explicit tLockFile(std::string fileName) : Name(std::move(fileName)) {}
    ~tLockFile();
    tLockFile(const tLockFile &) = delete;
    tLockFile &operator=(const tLockFile &) = delete;

    enum class tResult { Locked, HeldByOther, Failed };
    // Takes the lock without waiting. Failed: reason and error tell why (a link at the name, a
    // directory that cannot be written, a full disk).
    tResult TryLock(std::string &reason, int &error);
    bool Locked() const { return Descriptor >= 0; }
    // Removes the file and releases the lock.
    void Unlock();
    const std::string &FileName() const { return Name; }

private:
    std::string Name;
    int Descriptor = -1;
};

// Whether the contents of a lock file name a live process of this program: its process id and
// program name as tLockFile writes them. Empty or unreadable contents name none.
bool LockHolderAlive(std::string_view contents);

} // namespace fv
