/*
 * Runs socat as a child that makes two pseudo-terminals, linked as a and b in a fresh directory
 * under /tmp, and waits until both links exist. stop() ends and reaps the child, then removes the
 * links and the directory; a second call does nothing. PtyPeer opens one end raw and non-blocking,
 * and its write and read wait with poll.
 */
#include "SocatPair.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velt::test {

SocatPair::SocatPair()
{
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/velt-pty-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    const std::string a = dir_ + "/a";
    const std::string b = dir_ + "/b";
    // raw and echo=0 pass bytes through unchanged and unechoed; link= gives each end a fixed path
    // that the tests can open.
    const std::string argA = "pty,raw,echo=0,link=" + a;
    const std::string argB = "pty,raw,echo=0,link=" + b;
    std::vector<char*> argv{const_cast<char*>("socat"), const_cast<char*>(argA.c_str()),
                            const_cast<char*>(argB.c_str()), nullptr};
    // socat must not hold the test's output: if a test dies before stopping
    // it, the runner would wait on that pipe for ever.
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "socat", &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    struct stat st {};
    // Up to 500 tries 10 ms apart, about 5 s. If the links never appear, a_ stays empty so ok() is
    // false, but pid_ is kept so stop() still ends socat.
    for (int i = 0; i < 500; ++i) {
        if (::stat(a.c_str(), &st) == 0 && ::stat(b.c_str(), &st) == 0) {
            a_ = a;
            b_ = b;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SocatPair::~SocatPair()
{
    stop();
}

void SocatPair::stop()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // With pid_ at -1 a later stop() skips the kill and wait, so the destructor after an
        // explicit stop does nothing here.
        pid_ = -1;
    }
    if (!dir_.empty()) {
        ::unlink((dir_ + "/a").c_str());
        ::unlink((dir_ + "/b").c_str());
        ::rmdir(dir_.c_str());
        dir_.clear();
    }
}

PtyPeer::PtyPeer(const std::string& path)
{
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal; O_NONBLOCK leaves all
    // waiting to poll.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios tio {};
    if (::tcgetattr(fd_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
}

PtyPeer::~PtyPeer()
{
    if (fd_ >= 0) ::close(fd_);
}

void PtyPeer::write(const std::vector<unsigned char>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // A partial write advances done; EAGAIN, EINTR or a zero return waits up to 100 ms for
        // room, and any other error gives up on the rest.
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        else {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

std::vector<unsigned char> PtyPeer::read(std::size_t count, int timeoutMs)
{
    std::vector<unsigned char> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // A poll timeout or interruption goes round again and the deadline check ends the loop;
        // each read asks only for the bytes still missing, so the result never exceeds count.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        unsigned char buf[256];
        const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
        if (n > 0) out.insert(out.end(), buf, buf + n);
    }
    return out;
}

} // namespace velt::test
