/*
 * Carries the program's output through a 64 KiB buffer to a descriptor and keeps the reason of the
 * first failure. The stream fills the buffer, overflow and sync empty it through Flush, and Finish
 * does the last flush and the close. Destruction does not flush, so Finish must be called or the
 * buffered rest is lost.
 */
#include "cli/output_stream.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "cli/runner.h"

namespace fv::cli {

tDescriptorBuffer::tDescriptorBuffer(int descriptor) : Descriptor(descriptor), Buffer(1 << 16) {
    setp(Buffer.data(), Buffer.data() + Buffer.size());
}

bool tDescriptorBuffer::Flush() {
    const char *p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0 && Why.empty()) {
        const ssize_t r = ::write(Descriptor, p, left);
        // A signal may interrupt the call before anything is written; that is no failure, so the
        // same bytes are tried again.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            Why = std::strerror(errno);
            break;
        }
        // write may take only part of the bytes, and the loop goes on with the rest.
        p += r;
        left -= static_cast<std::size_t>(r);
    }
    // What cannot be written is dropped: the failure is what the caller learns.
    setp(Buffer.data(), Buffer.data() + Buffer.size());
    return Why.empty();
}

tDescriptorBuffer::int_type tDescriptorBuffer::overflow(int_type c) {
    if (!Flush())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int tDescriptorBuffer::sync() {
    return Flush() ? 0 : -1;
}

tDescriptorStream::tDescriptorStream(int descriptor, std::string name)
    : std::ostream(nullptr), Buf(descriptor), Descriptor(descriptor), Name(std::move(name)) {
    // The base is built before Buf exists, so it starts without a buffer; setting it here also
    // clears the error state.
    rdbuf(&Buf);
}

bool tDescriptorStream::Finish() {
    const bool flushed = Buf.Flush();
    if (::close(Descriptor) != 0 && CloseFailure.empty())
        CloseFailure = std::strerror(errno);
    return flushed && CloseFailure.empty();
}

std::string tDescriptorStream::Problem() const {
    return Name + ": " + (Buf.Failure().empty() ? CloseFailure : Buf.Failure());
}

int CliMainOnDescriptors(const std::vector<std::string> &args, int outDescriptor,
                         int errDescriptor) {
    tDescriptorStream out(outDescriptor, "standard output");
    tDescriptorStream err(errDescriptor, "standard error");
    int status = CliMain(args, out, err);
    // Output is finished first, while the error stream can still carry the message.
    if (!out.Finish()) {
        err << "flowvantage-cli: cannot write " << out.Problem() << "\n";
        status = ExitUsage;
    }
    if (!err.Finish())
        status = ExitUsage;
    return status;
}

} // namespace fv::cli
