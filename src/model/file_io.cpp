#include "model/file_io.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "model/real.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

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
    return "unreadable data";
}

} // namespace

tReadError::tReadError(tReadFault fault, std::size_t offset, const std::string &what)
    : std::runtime_error(FaultText(fault) + " at offset " + std::to_string(offset) +
                         (what.empty() ? std::string() : " (" + what + ")"))
    , Fault(fault)
    , Offset(offset) {}

const std::uint8_t *tBinaryReader::Take(std::size_t n) {
    if (n > Remaining())
        throw tReadError(tReadFault::PastEnd, Position, std::to_string(n) + " bytes wanted");
    const std::uint8_t *p = Data.data() + Position;
    Position += n;
    return p;
}

std::uint8_t tBinaryReader::U8() {
    return *Take(1);
}

bool tBinaryReader::Bool() {
    return U8() != 0;
}

std::uint16_t tBinaryReader::U16() {
    const std::uint8_t *p = Take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::int16_t tBinaryReader::I16() {
    return static_cast<std::int16_t>(U16());
}

std::uint32_t tBinaryReader::U32() {
    const std::uint8_t *p = Take(4);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t tBinaryReader::I32() {
    return static_cast<std::int32_t>(U32());
}

float tBinaryReader::Single() {
    std::size_t at = Position;
    std::uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v))
        throw tReadError(tReadFault::NotFinite, at, "single");
    return v;
}

double tBinaryReader::Double() {
    std::size_t at = Position;
    std::uint64_t lo = U32();
    std::uint64_t hi = U32();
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
    const std::uint8_t *p = Take(1 + capacity);
    std::size_t length = p[0];
    if (length > capacity)
        throw tReadError(tReadFault::StringTooLong, at,
                         std::to_string(length) + " > " + std::to_string(capacity));
    return std::string(reinterpret_cast<const char *>(p + 1), length);
}

void tBinaryReader::Bytes(std::span<std::uint8_t> out) {
    if (!out.empty())
        std::memcpy(out.data(), Take(out.size()), out.size());
}

void tBinaryReader::Skip(std::size_t n) {
    Take(n);
}

void tBinaryReader::CheckCount(std::int64_t count, std::size_t recordSize) const {
    if (count <= 0)
        return;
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

void tBinaryWriter::Checked16(long long v) {
    if (v < INT16_MIN || v > INT16_MAX)
        throw tWriteError("value " + std::to_string(v) + " does not fit a 16-bit field");
    I16(static_cast<std::int16_t>(v));
}

void tBinaryWriter::ShortString(std::string_view s, std::size_t capacity) {
    if (s.size() > capacity || s.size() > 255)
        throw tWriteError("text of " + std::to_string(s.size()) + " characters in a field of " +
                          std::to_string(capacity));
    U8(static_cast<std::uint8_t>(s.size()));
    Buffer.insert(Buffer.end(), s.begin(), s.end());
}

void tBinaryWriter::FixedString(std::string_view s, std::size_t capacity) {
    ShortString(s, capacity);
    Zeros(capacity - s.size());
}

void tBinaryWriter::Bytes(std::span<const std::uint8_t> bytes) {
    Buffer.insert(Buffer.end(), bytes.begin(), bytes.end());
}

bool ReadWholeFile(const std::string &fileName, std::vector<std::uint8_t> &out) {
    out.clear();
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec))
        return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        out.insert(out.end(), chunk, chunk + in.gcount());
    }
    return !in.bad();
}

std::string TemporaryFileFor(const std::string &fileName) {
    return fileName + ".tmp~";
}

tWriteResult WriteFileReplacing(const std::string &fileName, std::span<const std::uint8_t> bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A link is followed, so that the file it names is replaced and the link stays.
    std::string target = fileName;
    if (fs::is_symlink(fileName, ec)) {
        fs::path resolved = fs::weakly_canonical(fileName, ec);
        if (!ec)
            target = resolved.string();
    }
    if (fs::is_directory(target, ec))
        return tWriteResult::CannotCreate;
    const bool exists = fs::exists(target, ec);
#if defined(__unix__) || defined(__APPLE__)
    // A file the user may not write stays as it is, as it would if it were overwritten in place.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return tWriteResult::CannotCreate;
#endif
    const std::string temporary = TemporaryFileFor(target);
    std::FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return tWriteResult::CannotCreate;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
#if defined(__unix__) || defined(__APPLE__)
    // The rename must not reach the disk before the data does.
    ok = ok && ::fsync(::fileno(f)) == 0;
#endif
    ok = std::fclose(f) == 0 && ok;
    if (ok && exists) {
        fs::file_status old = fs::status(target, ec);
        if (!ec)
            fs::permissions(temporary, old.permissions(), ec);
    }
    if (ok) {
        fs::rename(temporary, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temporary, ec);
        return tWriteResult::WriteFailed;
    }
    return tWriteResult::Written;
}

} // namespace fv
