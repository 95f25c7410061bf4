#include "cli/file_follower.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

namespace orvens::cli {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int) { stopRequested = 1; }

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait below must wake up
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Where the system can tell, a change in the file's folder ends the wait at once. Polling every
// tenth of a second stays as the fallback: it keeps a record's delay well under half a second on
// every file system, network mounts included, where such notices do not come. A signal cuts the
// wait short too.
class ChangeNotice {
public:
    explicit ChangeNotice(const std::string& path)
    {
#if defined(__linux__)
        const std::size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0               ? std::string("/")
                                                              : path.substr(0, slash);
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                           IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_DELETE_SELF | IN_MOVE_SELF;
        if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), kChanges) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
#else
        (void)path;
#endif
    }
    ~ChangeNotice()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ChangeNotice(const ChangeNotice&) = delete;
    ChangeNotice& operator=(const ChangeNotice&) = delete;

    void Wait()
    {
        if (fd_ < 0) {
            timespec pause{0, 100'000'000};
            nanosleep(&pause, nullptr);
            return;
        }
        pollfd watch{fd_, POLLIN, 0};
        if (::poll(&watch, 1, 100) > 0) {
            char events[4096];
            while (::read(fd_, events, sizeof events) > 0) {
            }
        }
    }

private:
    int fd_ = -1;
};

}  // namespace

struct FileFollower::State {
    explicit State(std::string name) : path(std::move(name)), notice(path) {}

    void Wait() { notice.Wait(); }

    std::string path;
    ChangeNotice notice;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    off_t offset = 0;
    std::string lastProblem;
    char buffer[1 << 16];

    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Hands `problem` on unless it was the last one handed on.
    void Report(std::string problem, std::string& out)
    {
        if (problem != lastProblem)
            out = problem;
        lastProblem = std::move(problem);
    }
};

FileFollower::FileFollower(std::string path) : state_(std::make_unique<State>(std::move(path)))
{
    CatchStopSignals();
}

FileFollower::~FileFollower() { state_->Close(); }

std::optional<FileFollower::Change> FileFollower::Poll(std::string& problem)
{
    State& s = *state_;
    if (stopRequested)
        return Change{Change::Kind::Stopped, {}};

    if (s.fd < 0) {
        const int fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            s.Report("cannot read " + s.path + ": " + std::strerror(errno) + "; waiting for it",
                     problem);
            s.Wait();
            return std::nullopt;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            ::close(fd);
            s.Report("cannot read " + s.path + ": it is a folder; waiting for a file", problem);
            s.Wait();
            return std::nullopt;
        }
        s.fd = fd;
        s.device = info.st_dev;
        s.inode = info.st_ino;
        s.offset = 0;
        s.lastProblem.clear();
        return Change{Change::Kind::StartedOver, {}};
    }

    const ssize_t n = ::read(s.fd, s.buffer, sizeof s.buffer);
    if (n > 0) {
        s.offset += n;
        return Change{Change::Kind::Appended, std::string_view(s.buffer, std::size_t(n))};
    }
    if (n < 0) {
        if (errno != EINTR) {
            s.Report("cannot read " + s.path + ": " + std::strerror(errno), problem);
            s.Close();
            s.Wait();
        }
        return std::nullopt;
    }

    // At the end of the file: has it shrunk, or does the name now lead to another file?
    struct stat open {};
    if (::fstat(s.fd, &open) == 0 && open.st_size < s.offset) {
        ::lseek(s.fd, 0, SEEK_SET);
        s.offset = 0;
        return Change{Change::Kind::StartedOver, {}};
    }
    struct stat named {};
    if (::stat(s.path.c_str(), &named) != 0 || named.st_dev != s.device ||
        named.st_ino != s.inode) {
        // The old file has been read to its end; the new one is opened on the next call.
        s.Close();
        return std::nullopt;
    }
    s.Wait();
    return std::nullopt;
}

}  // namespace orvens::cli
