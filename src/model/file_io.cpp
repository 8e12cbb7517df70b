#include "model/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/real.h"

namespace fv {

namespace {

std::string FaultText(tReadFault fault) {
    switch (fault) {
    case tReadFault::PastEnd:
        return "read past the end of the file";
    case tReadFault::StringTooLong:
        return "string longer than its field";
    case tReadFault::NotFinite:
        return "real number out of range";
    case tReadFault::BadCount:
        return "count larger than the rest of the file";
    case tReadFault::BadPosition:
        return "element position out of range";
    }
    // Reached only by a value outside the cases above; the switch has no default.
    return "unreadable data";
}

} // namespace

// Builds the whole message at once, for example "read past the end of the file at offset 10 (4
// bytes wanted)"; the bracketed part is dropped when what is empty.
tReadError::tReadError(tReadFault fault, std::size_t offset, const std::string &what)
    : std::runtime_error(FaultText(fault) + " at offset " + std::to_string(offset) +
                         (what.empty() ? std::string() : " (" + what + ")"))
    , Fault(fault)
    , Offset(offset) {}

// Nothing here seeks: the caller must already have consumed exactly alreadyRead bytes from this
// same file, because the window is filled from wherever the descriptor stands.
tBinaryReader::tBinaryReader(tInputFile &file, std::size_t alreadyRead)
    : Total(static_cast<std::size_t>(file.Size()))
    , Position(alreadyRead)
    , Source(&file)
    , WindowStart(alreadyRead) {
    // The file may report a size smaller than what was already read from it; Total must not fall
    // below Position.
    if (Position > Total)
        Total = Position;
}

// Every getter gets its bytes here. The length is checked before Position moves, so a failed call
// leaves the position where it was. With a file source the pointer holds only until the next call,
// which may shift or reallocate the window, so callers copy or decode at once.
const std::uint8_t *tBinaryReader::Take(std::size_t n) {
    if (n > Remaining())
        throw tReadError(tReadFault::PastEnd, Position, std::to_string(n) + " bytes wanted");
    const std::uint8_t *p = Source ? TakeFromFile(n) : Data.data() + Position;
    Position += n;
    return p;
}

// Makes the window cover Position to Position + n, reading ahead at least 64 KiB so that small
// fields do not each cost a system call.
const std::uint8_t *tBinaryReader::TakeFromFile(std::size_t n) {
    const std::size_t held = WindowStart + Window.size();
    if (Position + n > held) {
        // What was read before is never wanted again: the window keeps only the bytes ahead.
        constexpr std::size_t chunk = 1 << 16;
        // Dropping waits until a full chunk lies behind Position, so the remaining bytes are not
        // shifted on every refill. With WindowStart 0, Position 65534 and n 4, nothing is dropped
        // yet; at Position 131070 all bytes before it go.
        if (Position - WindowStart >= chunk) {
            Window.erase(Window.begin(),
                         Window.begin() + static_cast<std::ptrdiff_t>(Position - WindowStart));
            // WindowStart grows by exactly what the window lost, so held, computed before the
            // erase, is still right below.
            WindowStart = Position;
        }
        const std::size_t missing = Position + n - held;
        if (!Source->Read(std::max(missing, chunk), Window) ||
            WindowStart + Window.size() < Position + n) {
            // The file ended or failed earlier than its size promised. Total drops to what was
            // really obtained, so later bounds checks use the true end.
            Total = WindowStart + Window.size();
            throw tReadError(tReadFault::PastEnd, Position,
                             std::to_string(n) + " bytes wanted" +
                                 (Source->Reason().empty() ? "" : ", " + Source->Reason()));
        }
    }
    return Window.data() + (Position - WindowStart);
}

std::uint8_t tBinaryReader::U8() {
    return *Take(1);
}

bool tBinaryReader::Bool() {
    return U8() != 0;
}

std::uint16_t tBinaryReader::U16() {
    const std::uint8_t *p = Take(2);
    // Low byte first: the bytes 34 12 (hex) give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::int16_t tBinaryReader::I16() {
    return static_cast<std::int16_t>(U16());
}

std::uint32_t tBinaryReader::U32() {
    const std::uint8_t *p = Take(4);
    // Each byte is widened before its shift; a plain int would overflow when a high fourth byte is
    // shifted by 24.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t tBinaryReader::I32() {
    return static_cast<std::int32_t>(U32());
}

float tBinaryReader::Single() {
    // Kept before the read moves Position, so the error names the start of the value and not the
    // byte after it.
    std::size_t at = Position;
    std::uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // Infinities and NaNs are refused here, so no caller has to test for them.
    if (!std::isfinite(v))
        throw tReadError(tReadFault::NotFinite, at, "single");
    return v;
}

double tBinaryReader::Double() {
    std::size_t at = Position;
    std::uint64_t lo = U32();
    std::uint64_t hi = U32();
    // The low 32 bits come first in the file, matching the order in which tBinaryWriter::Double
    // emits them.
    std::uint64_t bits = lo | (hi << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v))
        throw tReadError(tReadFault::NotFinite, at, "double");
    return v;
}

std::array<std::uint8_t, 6> tBinaryReader::Real48Raw() {
    std::array<std::uint8_t, 6> b{};
    std::memcpy(b.data(), Take(6), 6);
    return b;
}

long double tBinaryReader::Real48() {
    return Real48Value(Real48Raw());
}

// Consumes the length byte and just the characters in use: "abc" takes 4 bytes whatever the
// capacity. FixedString takes 1 + capacity bytes for the same text.
std::string tBinaryReader::ShortString(std::size_t capacity) {
    std::size_t at = Position;
    std::size_t length = U8();
    if (length > capacity)
        throw tReadError(tReadFault::StringTooLong, at,
                         std::to_string(length) + " > " + std::to_string(capacity));
    const std::uint8_t *p = Take(length);
    return std::string(reinterpret_cast<const char *>(p), length);
}

std::string tBinaryReader::FixedString(std::size_t capacity) {
    std::size_t at = Position;
    // The whole field is taken whatever the length says, which keeps the following fields aligned;
    // bytes behind the text are ignored.
    const std::uint8_t *p = Take(1 + capacity);
    std::size_t length = p[0];
    if (length > capacity)
        throw tReadError(tReadFault::StringTooLong, at,
                         std::to_string(length) + " > " + std::to_string(capacity));
    return std::string(reinterpret_cast<const char *>(p + 1), length);
}

void tBinaryReader::Bytes(std::span<std::uint8_t> out) {
    // An empty span is skipped because memcpy must not be given a null pointer, even for zero
    // bytes.
    if (!out.empty())
        std::memcpy(out.data(), Take(out.size()), out.size());
}

void tBinaryReader::Skip(std::size_t n) {
    Take(n);
}

// Meant to be called before allocating or looping over a count read from the file. Zero and
// negative counts pass, so the caller still has to deal with them.
void tBinaryReader::CheckCount(std::int64_t count, std::size_t recordSize) const {
    if (count <= 0)
        return;
    // Dividing avoids the overflow that count * recordSize could have. With 100 bytes left and
    // records of 30, the limit is 3, so a count of 4 throws. A record size of 0 is treated as 1.
    if (static_cast<std::uint64_t>(count) > Remaining() / (recordSize ? recordSize : 1))
        throw tReadError(tReadFault::BadCount, Position,
                         std::to_string(count) + " records of " + std::to_string(recordSize) +
                             " bytes");
}

void tBinaryWriter::U16(std::uint16_t v) {
    Buffer.push_back(static_cast<std::uint8_t>(v));
    Buffer.push_back(static_cast<std::uint8_t>(v >> 8));
}

void tBinaryWriter::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        Buffer.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void tBinaryWriter::Single(float v) {
    std::uint32_t bits;
    // Copies the bit pattern, not the numeric value; a cast to an integer would lose the fraction.
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void tBinaryWriter::Double(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
}

void tBinaryWriter::Real48(long double v) {
    auto b = Real48Bytes(v);
    Bytes(b);
}

// Throws before anything is appended: 32767 is written, 32768 is refused instead of wrapping to
// -32768.
void tBinaryWriter::Checked16(long long v) {
    if (v < INT16_MIN || v > INT16_MAX)
        throw tWriteError("value " + std::to_string(v) + " does not fit a 16-bit field");
    I16(static_cast<std::int16_t>(v));
}

void tBinaryWriter::ShortString(std::string_view s, std::size_t capacity) {
    // The length is stored in one byte, so 255 is the limit even where the capacity is larger.
    if (s.size() > capacity || s.size() > 255)
        throw tWriteError("text of " + std::to_string(s.size()) + " characters in a field of " +
                          std::to_string(capacity));
    U8(static_cast<std::uint8_t>(s.size()));
    Buffer.insert(Buffer.end(), s.begin(), s.end());
}

void tBinaryWriter::FixedString(std::string_view s, std::size_t capacity) {
    ShortString(s, capacity);
    // ShortString has already thrown for text longer than the capacity, so this subtraction cannot
    // wrap. "abc" with capacity 8 gets 5 zeros, 9 bytes in all.
    Zeros(capacity - s.size());
}

void tBinaryWriter::Bytes(std::span<const std::uint8_t> bytes) {
    Buffer.insert(Buffer.end(), bytes.begin(), bytes.end());
}

tInputFile::tInputFile(const std::string &fileName, tLinks links) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                                                (links == tLinks::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0) {
        Why = links == tLinks::Refuse && errno == ELOOP ? LinkRefusedReason : std::strerror(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Why = std::strerror(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        Why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        ::close(fd);
        return;
    }
    Descriptor = fd;
    Bytes = static_cast<std::uint64_t>(st.st_size);
}

tInputFile::~tInputFile() {
    if (Descriptor >= 0)
        ::close(Descriptor);
}

// Appends up to n bytes to out. Reaching the end of the file is still true, with fewer bytes
// added, so callers must compare sizes to notice it. After an error, out keeps what arrived before
// it.
bool tInputFile::Read(std::size_t n, std::vector<std::uint8_t> &out) {
    if (Descriptor < 0)
        return false;
    const std::size_t start = out.size();
    out.resize(start + n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(Descriptor, out.data() + start + got, n - got);
        // A signal interrupted the call before any data came; the read is simply repeated.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            Why = std::strerror(errno);
            out.resize(start + got);
            return false;
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(start + got);
    return true;
}

bool ReadWholeFile(const std::string &fileName, std::vector<std::uint8_t> &out, tLinks links) {
    out.clear();
    tInputFile in(fileName, links);
    if (!in.IsOpen())
        return false;
    constexpr std::size_t chunk = 1 << 16;
    for (;;) {
        const std::size_t before = out.size();
        if (!in.Read(chunk, out))
            return false;
        if (out.size() - before < chunk)
            return true;
    }
}

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

constexpr std::string_view TemporarySuffix = ".tmp~";
constexpr std::size_t TemporaryRandomDigits = 12;

// A name of its own beside the target: concurrent writers of one target never share a
// temporary file, and the writer's process id tells whether it is still at work.
std::string TemporaryName(const std::string &target, std::random_device &random) {
    static const char digits[] = "0123456789abcdef";
    std::string name = target + "." + std::to_string(::getpid()) + ".";
    const std::uint64_t bits = (std::uint64_t{random()} << 32) ^ random();
    for (std::size_t i = 0; i < TemporaryRandomDigits; ++i)
        name += digits[(bits >> (4 * i)) & 15];
    return name + std::string(TemporarySuffix);
}

// The writer's process id in a temporary file's name ("<target>.<pid>.<12 hex digits>.tmp~"),
// or 0 when the name is not one of this program's temporaries.
pid_t TemporaryWriter(std::string_view name) {
    if (name.size() <= TemporarySuffix.size() ||
        name.substr(name.size() - TemporarySuffix.size()) != TemporarySuffix)
        return 0;
    name.remove_suffix(TemporarySuffix.size());
    if (name.size() < TemporaryRandomDigits + 1)
        return 0;
    const std::string_view random = name.substr(name.size() - TemporaryRandomDigits);
    if (random.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return 0;
    name.remove_suffix(TemporaryRandomDigits);
    if (name.back() != '.')
        return 0;
    name.remove_suffix(1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return 0;
    const std::string_view digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    long pid = 0;
    for (char c : digits)
        pid = pid * 10 + (c - '0');
    return static_cast<pid_t>(pid);
}

bool ProcessGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A temporary file untouched this long is not being written, even by a writer whose process id
// means nothing here (another host or container sharing the directory).
constexpr std::time_t StaleTemporaryAge = 5 * 60;

// Removes the temporaries of writers that were killed before they could rename or remove them:
// regular files of this user, named as this program names them, of processes that are gone and
// untouched for StaleTemporaryAge. A link, a directory or another user's file stays.
void RemoveStaleTemporaries(const std::string &directory) {
    DIR *dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const std::time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const pid_t writer = TemporaryWriter(entry->d_name);
        if (writer <= 0 || writer == ::getpid() || !ProcessGone(writer))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            now - st.st_mtime < StaleTemporaryAge)
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Once per directory and process: a program that writes thousands of files into one directory
// reads it once.
void RemoveStaleTemporariesBeside(const std::string &target) {
    static std::mutex guard;
    static std::set<std::string> done;
    const std::string directory = std::filesystem::path(target).parent_path().string();
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!done.insert(directory).second)
            return;
    }
    RemoveStaleTemporaries(directory);
}

// An empty Name means there is no file to remove; Descriptor is -1 while none is open.
struct tTemporary {
    std::string Name;
    int Descriptor = -1;
};

// Creates the temporary file exclusively: a file or link planted at the name is never
// followed or overwritten. 0, or the system's error.
int CreateTemporary(const std::string &target, tTemporary &t, std::string &reason) {
    RemoveStaleTemporariesBeside(target);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        t.Name = TemporaryName(target, random);
        t.Descriptor = ::open(
            t.Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (t.Descriptor >= 0)
            return 0;
        const int error = errno;
        if (error != EEXIST) {
            reason = Reason(error);
            return error;
        }
    }
    reason = Reason(EEXIST);
    return EEXIST;
}

// 0, or the system's error.
int WriteAll(int fd, std::span<const std::uint8_t> bytes, std::string &reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            const int error = r < 0 ? errno : EIO;
            reason = Reason(error);
            return error;
        }
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

// /dev/null, /dev/stdout, a named pipe: there is nothing to replace, only bytes to pass on.
bool IsStream(const std::string &target) {
    // Follows links. Regular files, directories, block devices and missing names all give false
    // and go on to the replacing path, where PrepareTemporary refuses directories and devices.
    struct stat st {};
    return ::stat(target.c_str(), &st) == 0 &&
           (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// The file a target names: a link's target, so that the link stays.
std::string ResolvedTarget(const std::string &fileName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_symlink(fileName, ec)) {
        // The weak form also resolves a link whose final target does not exist yet. If resolving
        // fails, the name is used as given.
        fs::path resolved = fs::weakly_canonical(fileName, ec);
        if (!ec)
            return resolved.string();
    }
    return fileName;
}

// Whether the target may be replaced: not a link where links are refused, not a directory, a
// regular file if it is there, and one the user may write. exists and old receive what stat (or
// lstat, where links are refused) found.
bool TargetReplaceable(const std::string &target, tLinks links, bool &exists, struct stat &old,
                       std::string &reason) {
    exists = (links == tLinks::Refuse ? ::lstat(target.c_str(), &old)
                                      : ::stat(target.c_str(), &old)) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        reason = LinkRefusedReason;
        return false;
    }
    if (exists && S_ISDIR(old.st_mode)) {
        reason = Reason(EISDIR);
        return false;
    }
    // A device, pipe or socket is written in place (WriteFileReplacing); a rename would put a
    // plain file where it was.
    if (exists && !S_ISREG(old.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    // A file the user may not write stays as it is, as it would if it were overwritten in place.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        reason = Reason(errno);
        return false;
    }
    return true;
}

// Writes one temporary file for the target, complete and synced, with the target's
// permissions when it exists. On failure nothing is left behind.
tWriteResult PrepareTemporary(const std::string &target, const tFileToWrite &file, tTemporary &t,
                              std::string &reason) {
    struct stat old {};
    bool exists = false;
    if (!TargetReplaceable(target, file.Links, exists, old, reason))
        return tWriteResult::CannotCreate;
    if (CreateTemporary(target, t, reason) != 0)
        return tWriteResult::CannotCreate;
    bool ok = true;
    if (file.Fill) {
        const int fd = t.Descriptor;
        try {
            ok = file.Fill([&](std::span<const std::uint8_t> bytes) {
                return ok && (ok = WriteAll(fd, bytes, reason) == 0);
            }) && ok;
        } catch (...) {
            // Nothing of a file whose content could not be made is left behind.
            ::close(t.Descriptor);
            ::unlink(t.Name.c_str());
            t.Descriptor = -1;
            t.Name.clear();
            throw;
        }
        if (!ok && reason.empty())
            reason = "the file's content could not be made";
    } else {
        ok = WriteAll(t.Descriptor, file.Bytes, reason) == 0;
    }
    if (ok && exists && ::fchmod(t.Descriptor, old.st_mode & 07777) != 0) {
        reason = Reason(errno);
        ok = false;
    }
    // The rename must not reach the disk before the data does.
    if (ok && ::fsync(t.Descriptor) != 0) {
        reason = Reason(errno);
        ok = false;
    }
    if (::close(t.Descriptor) != 0 && ok) {
        reason = Reason(errno);
        ok = false;
    }
    t.Descriptor = -1;
    if (!ok) {
        ::unlink(t.Name.c_str());
        return tWriteResult::WriteFailed;
    }
    return tWriteResult::Written;
}

// The directory entry of the rename reaches the disk too; a failure here loses nothing.
void SyncDirectoryOf(const std::string &target) {
    std::filesystem::path dir = std::filesystem::path(target).parent_path();
    // A bare name such as "a.dat" has no parent part; its entry lies in the current directory.
    if (dir.empty())
        dir = std::filesystem::path(".");
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool CanReplaceFile(const std::string &fileName, std::string &reason) {
    const std::string target = ResolvedTarget(fileName);
    if (IsStream(target))
        return true;
    struct stat old {};
    bool exists = false;
    tTemporary t;
    if (!TargetReplaceable(target, tLinks::Follow, exists, old, reason) ||
        CreateTemporary(target, t, reason) != 0)
        return false;
    ::close(t.Descriptor);
    ::unlink(t.Name.c_str());
    return true;
}

tWriteResult WriteFileReplacing(const std::string &fileName, std::span<const std::uint8_t> bytes) {
    std::string reason;
    return WriteFileReplacing(fileName, bytes, reason);
}

namespace {

tWriteResult WriteStream(const std::string &target, std::span<const std::uint8_t> bytes,
                         std::string &reason) {
    // Without blocking: a pipe nobody reads is an error, not a wait for ever.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENXIO is what a non-blocking open for writing gives on a pipe without a reader.
        reason = errno == ENXIO ? std::string("no program reads the pipe") : Reason(errno);
        return tWriteResult::CannotCreate;
    }
    // Blocking is switched back on once the pipe is open, so that a full pipe makes write wait for
    // the reader instead of failing with EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 would make no progress and repeat for ever, so it is reported as EIO.
        if (n <= 0) {
            reason = Reason(n < 0 ? errno : EIO);
            ::close(fd);
            return tWriteResult::WriteFailed;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        reason = Reason(errno);
        return tWriteResult::WriteFailed;
    }
    return tWriteResult::Written;
}

} // namespace

tWriteResult WriteFileReplacing(const std::string &fileName, std::span<const std::uint8_t> bytes,
                                std::string &reason, tLinks links) {
    if (links == tLinks::Follow) {
        const std::string target = ResolvedTarget(fileName);
        if (IsStream(target))
            return WriteStream(target, bytes, reason);
    }
    const tFileToWrite file{fileName, bytes, links};
    tWriteFailure failure = WriteFilesReplacing(std::span(&file, 1));
    reason = failure.Reason;
    return failure.Result;
}

tWriteFailure WriteFilesReplacing(std::span<const tFileToWrite> files,
                                  const std::function<void(std::size_t)> &beforeRename) {
    tWriteFailure failure;
    std::vector<std::string> targets;
    std::vector<tTemporary> temporaries(files.size());
    auto removeTemporaries = [&](std::size_t from) {
        for (std::size_t i = from; i < temporaries.size(); ++i)
            if (!temporaries[i].Name.empty())
                ::unlink(temporaries[i].Name.c_str());
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A rename over a fixed name replaces a link planted there a moment after the check,
        // never the file it points to.
        targets.push_back(files[i].Links == tLinks::Follow ? ResolvedTarget(files[i].Name)
                                                           : files[i].Name);
        tWriteResult r = tWriteResult::CannotCreate;
        try {
            r = PrepareTemporary(targets[i], files[i], temporaries[i], failure.Reason);
        } catch (...) {
            // A content maker's error: the group's temporary files go, the targets stay.
            removeTemporaries(0);
            throw;
        }
        if (r != tWriteResult::Written) {
            temporaries[i].Name.clear();
            removeTemporaries(0);
            failure.Result = r;
            failure.File = files[i].Name;
            return failure;
        }
    }
    // The previous contents of every target but the last, kept under a name of their own (a
    // second link to the same file) until every rename has succeeded.
    std::vector<std::string> kept(files.size());
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        std::random_device random;
        int linkError = EEXIST;
        for (int attempt = 0; attempt < 100 && kept[i].empty(); ++attempt) {
            const std::string name = TemporaryName(targets[i], random);
            if (::link(targets[i].c_str(), name.c_str()) == 0)
                kept[i] = name;
            else if ((linkError = errno) != EEXIST)
                break;
        }
        // A target that was not there when it was to be kept (another program may put one there
        // a moment later) had no previous contents: nothing to put back.
        struct stat st {};
        if (kept[i].empty() && linkError != ENOENT && ::lstat(targets[i].c_str(), &st) == 0) {
            // What could not be kept could not be put back.
            failure.Result = tWriteResult::WriteFailed;
            failure.File = files[i].Name;
            failure.Reason = Reason(linkError);
            removeTemporaries(0);
            for (const std::string &k : kept)
                if (!k.empty())
                    ::unlink(k.c_str());
            return failure;
        }
    }
    auto forgetKept = [&] {
        for (const std::string &k : kept)
            if (!k.empty())
                ::unlink(k.c_str());
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (beforeRename)
            beforeRename(i);
        if (::rename(temporaries[i].Name.c_str(), targets[i].c_str()) != 0) {
            failure.Result = tWriteResult::WriteFailed;
            failure.File = files[i].Name;
            failure.Reason = Reason(errno);
            removeTemporaries(i);
            // Put back what was already replaced.
            for (std::size_t j = 0; j < i; ++j) {
                if (!kept[j].empty()) {
                    ::rename(kept[j].c_str(), targets[j].c_str());
                    kept[j].clear();
                } else {
                    ::unlink(targets[j].c_str());
                }
            }
            forgetKept();
            return failure;
        }
        temporaries[i].Name.clear();
    }
    forgetKept();
    for (const std::string &t : targets)
        SyncDirectoryOf(t);
    return failure;
}

// Compares device and inode, so two hard links, or a symbolic link and its target, count as the
// same file. If either name cannot be examined, for instance because it does not exist, the answer
// is false.
bool SameFile(const std::string &a, const std::string &b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string WriteFailureText(tWriteResult result, const std::string &fileName,
                             const std::string &reason) {
    std::string text = result == tWriteResult::CannotCreate ? "Cannot open output file"
                                                            : "Cannot write output file";
    if (reason == LinkRefusedReason)
        text += "\n" + fileName + ": " + reason;
    return text;
}

bool NameExists(const std::string &fileName) {
    struct stat st {};
    return ::lstat(fileName.c_str(), &st) == 0;
}

bool ProbeDirectory(const std::string &directory, std::string &reason, int &error) {
    tTemporary probe;
    error =
        CreateTemporary((std::filesystem::path(directory) / "probe.qmz").string(), probe, reason);
    if (error != 0)
        return false;
    // As much as the crash marker needs: a directory where a file can be made but nothing
    // written (a full disk) is no place to work in either.
    const std::uint8_t marker[2] = {0, 0};
    error = WriteAll(probe.Descriptor, marker, reason);
    if (::close(probe.Descriptor) != 0 && error == 0) {
        error = errno;
        reason = Reason(error);
    }
    ::unlink(probe.Name.c_str());
    return error == 0;
}

namespace {

// The name of a user or group by its number, empty when it has none.
std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->pw_name;
}

// Whether the group is its owner's own: the owner's primary group, of the owner's name, with no
// other member.
bool OwnersPrivateGroup(uid_t owner, gid_t gid) {
    std::vector<char> userBuffer(16384), groupBuffer(16384);
    passwd user{}, *foundUser = nullptr;
    group entry{}, *foundGroup = nullptr;
    if (::getpwuid_r(owner, &user, userBuffer.data(), userBuffer.size(), &foundUser) != 0 ||
        !foundUser || foundUser->pw_gid != gid)
        return false;
    if (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 ||
        !foundGroup || std::string_view(foundGroup->gr_name) != foundUser->pw_name)
        return false;
    for (char **member = foundGroup->gr_mem; member && *member; ++member)
        if (std::string_view(*member) != foundUser->pw_name)
            return false;
    return true;
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{}, *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::to_string(gid);
    return found->gr_name;
}

} // namespace

std::string SharedDirectoryProblem(const std::string &directory) {
    struct stat st {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_mode & S_ISVTX) != 0)
        return {};
    if ((st.st_mode & S_IWOTH) != 0)
        return "it can be written by every user and has no sticky bit";
    if ((st.st_mode & S_IWGRP) != 0 && !OwnersPrivateGroup(st.st_uid, st.st_gid)) {
        const std::string owner = UserName(st.st_uid);
        return "it can be written by the group " + GroupName(st.st_gid) +
               (owner.empty() ? std::string() : " (not only by " + owner + ")") +
               " and has no sticky bit";
    }
    return {};
}

namespace {

// This program's name as the system keeps it for a process, "" when it cannot be read.
std::string ProcessName(const std::string &pid) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile("/proc/" + pid + "/comm", bytes))
        return {};
    std::string name(bytes.begin(), bytes.end());
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    return name;
}

} // namespace

bool LockHolderAlive(std::string_view contents) {
    const std::size_t end = contents.find('\n');
    const std::string_view pid = contents.substr(0, end);
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string_view rest =
        end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    const std::string_view program = rest.substr(0, rest.find('\n'));
    const long id = std::stol(std::string(pid));
    if (id <= 0 || program.empty() || ProcessGone(static_cast<pid_t>(id)))
        return false;
    const std::string running = ProcessName(std::string(pid));
    // A process whose name cannot be read may be this program: it keeps the lock.
    return running.empty() || running == program;
}

tLockFile::~tLockFile() {
    Unlock();
}

tLockFile::tResult tLockFile::TryLock(std::string &reason, int &error) {
    if (Locked())
        return tResult::Locked;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::open(
            Name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0) {
            error = errno;
            reason = error == ELOOP ? LinkRefusedReason : Reason(error);
            return tResult::Failed;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            error = EINVAL;
            reason = "not a regular file";
            ::close(fd);
            return tResult::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockError = errno;
            if (lockError == EWOULDBLOCK || lockError == EINTR) {
                ::close(fd);
                if (lockError == EINTR)
                    continue;
                return tResult::HeldByOther;
            }
            // A file system without locks: the contents tell.
            char contents[256];
            const ssize_t n = ::pread(fd, contents, sizeof contents, 0);
            if (n > 0 && LockHolderAlive(std::string_view(contents, static_cast<std::size_t>(n)))) {
                ::close(fd);
                return tResult::HeldByOther;
            }
        }
        // A holder that ended between the open and the lock removed the name: this file is no
        // longer the lock.
        struct stat named {};
        if (::lstat(Name.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
            named.st_ino != opened.st_ino) {
            ::close(fd);
            continue;
        }
        const std::string program = ProcessName("self");
        const std::string text =
            std::to_string(::getpid()) + "\n" + (program.empty() ? "flowvantage" : program) + "\n";
        error = ::ftruncate(fd, 0) == 0 ? 0 : errno;
        if (error == 0)
            error = WriteAll(
                fd, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()),
                reason);
        else
            reason = Reason(error);
        if (error != 0) {
            ::unlink(Name.c_str());
            ::close(fd);
            return tResult::Failed;
        }
        Descriptor = fd;
        return tResult::Locked;
    }
    error = EAGAIN;
    reason = Reason(error);
    return tResult::Failed;
}

void tLockFile::Unlock() {
    if (Descriptor < 0)
        return;
    struct stat opened {
    }, named{};
    if (::fstat(Descriptor, &opened) == 0 && ::lstat(Name.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlink(Name.c_str());
    ::close(Descriptor);
    Descriptor = -1;
}

} // namespace fv
