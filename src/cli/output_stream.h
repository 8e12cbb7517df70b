// Standard output and standard error of flowvantage-cli as C++ streams that remember why a write
// failed: a report that did not reach its reader is an error of the command (exit status 2),
// told with the stream's name and the system's reason.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace fv::cli {

class tDescriptorBuffer : public std::streambuf {
public:
    explicit tDescriptorBuffer(int descriptor);
    // The system's reason of the first failed write, empty while none failed.
    const std::string &Failure() const { return Why; }
    // Writes what is buffered; false when a write failed, now or before.
    bool Flush();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    int Descriptor;
    std::vector<char> Buffer;
    std::string Why;
};

class tDescriptorStream : public std::ostream {
public:
    tDescriptorStream(int descriptor, std::string name);
    // Flushes and closes the descriptor; false with Problem() set when either failed.
    bool Finish();
    // "standard output: <reason>".
    std::string Problem() const;
    int FileDescriptor() const { return Descriptor; }

private:
    tDescriptorBuffer Buf;
    int Descriptor;
    std::string Name;
    std::string CloseFailure;
};

// flowvantage-cli with its standard output and error on the two descriptors: the exit status,
// 2 when the output or the error stream could not be written or closed.
int CliMainOnDescriptors(const std::vector<std::string> &args, int outDescriptor,
                         int errDescriptor);

} // namespace fv::cli
