#include "cli/file_follower.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Polling every tenth of a second keeps a record's delay well under half a second and works on
// every file system, network mounts included. A signal cuts the wait short.
void Wait()
{
    timespec pause{0, 100'000'000};
    nanosleep(&pause, nullptr);
}

}  // namespace

struct FileFollower::State {
    std::string path;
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

FileFollower::FileFollower(std::string path) : state_(std::make_unique<State>())
{
    state_->path = std::move(path);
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
            Wait();
            return std::nullopt;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            ::close(fd);
            s.Report("cannot read " + s.path + ": it is a folder; waiting for a file", problem);
            Wait();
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
            Wait();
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
    Wait();
    return std::nullopt;
}

}  // namespace orvens::cli
