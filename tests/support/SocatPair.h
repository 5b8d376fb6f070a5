#pragma once
// A pseudo-terminal pair made by socat, for tests that talk over a real
// serial device file. The test starts it and stops it by its process id.

#include <string>
#include <vector>
#include <sys/types.h>

namespace velt::test {

class SocatPair {
public:
    SocatPair();
    ~SocatPair();
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    bool ok() const { return pid_ > 0 && !a_.empty(); }
    const std::string& endA() const { return a_; }
    const std::string& endB() const { return b_; }
    pid_t pid() const { return pid_; }
    void stop();

private:
    std::string dir_;
    std::string a_;
    std::string b_;
    pid_t pid_ = -1;
};

// The far end as a plain raw file descriptor.
class PtyPeer {
public:
    explicit PtyPeer(const std::string& path);
    ~PtyPeer();
    bool ok() const { return fd_ >= 0; }
    void write(const std::vector<unsigned char>& bytes);
    // Reads until count bytes came or timeoutMs passed.
    std::vector<unsigned char> read(std::size_t count, int timeoutMs);

private:
    int fd_ = -1;
};

} // namespace velt::test
