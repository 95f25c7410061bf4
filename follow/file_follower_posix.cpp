#include "follow/file_follower.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

namespace orvens::follow {

namespace {

volatile std::sig_atomic_t stopRequested = 0;
timer_t nudgeTimer{};
bool haveNudgeTimer = false;  // set before the handlers are installed

extern "C" void Nudge(int) {}

extern "C" void RequestStop(int)
{
    const int saved = errno;
    stopRequested = 1;
    // This signal interrupts a write that waits for a reader, but one that starts a moment later
    // would wait for ever: from now on a timer interrupts it too.
    if (haveNudgeTimer) {
        const itimerspec often{{0, 100'000'000}, {0, 100'000'000}};
        timer_settime(nudgeTimer, 0, &often, nullptr);
    }
    errno = saved;
}

// Where the system can tell, a change in the file's folder, or in the file itself (which may
// be in another folder, behind a symbolic link), ends the wait at once. Polling every tenth of
// a second stays as the fallback: it keeps a record's delay well under half a second on every
// file system, network mounts included, where such notices do not come. A signal cuts the wait
// short too.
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

    // Also watches the file the name now leads to.
    void WatchFile(const std::string& path)
    {
#if defined(__linux__)
        if (fd_ < 0)
            return;
        if (file_ >= 0)
            inotify_rm_watch(fd_, file_);  // fails harmlessly once the file is gone
        file_ = inotify_add_watch(fd_, path.c_str(),
                                  IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                      IN_MOVE_SELF);
#else
        (void)path;
#endif
    }

    void Wait()
    {
        if (fd_ < 0) {
            timespec pause{0, 100'000'000};
            nanosleep(&pause, nullptr);
            return;
        }
        pollfd watch{fd_, POLLIN, 0};
        if (::poll(&watch, 1, 100) > 0)
            Drain();
    }

    // Takes the notices that came; the file is looked at anyway.
    void Drain()
    {
        if (fd_ < 0)
            return;
        char events[4096];
        while (::read(fd_, events, sizeof events) > 0) {
        }
    }

    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    int file_ = -1;
};

// How many bytes of the start and of the end of what was read are kept, to tell a file that
// grew from one that was truncated and written again before the follower looked.
constexpr std::size_t kWitness = 1024;

}  // namespace

void CatchStopSignals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;

    struct sigaction nudge {};
    nudge.sa_handler = Nudge;
    sigemptyset(&nudge.sa_mask);
    nudge.sa_flags = 0;  // no SA_RESTART: the write must come back
    sigaction(SIGALRM, &nudge, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    haveNudgeTimer = timer_create(CLOCK_MONOTONIC, &event, &nudgeTimer) == 0;

    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: waits and writes must wake up
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stopRequested != 0; }

struct FileFollower::State {
    explicit State(std::string name) : path(std::move(name)), notice(path) {}

    std::string path;
    ChangeNotice notice;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    off_t offset = 0;
    // Set once the name leads to another file: the old one is read up to there, then left.
    std::optional<off_t> end;
    bool nameUnchecked = false;  // since the last read that returned data
    std::string head;  // the first bytes read of the file
    std::string tail;  // the last bytes read of the file, up to `offset`
    std::string lastProblem;
    char buffer[1 << 16];

    void Wait() { notice.Wait(); }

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

    std::optional<Change> Open(std::string& problem, bool& idle)
    {
        // Only a regular file has an end to read to and can be truncated or replaced; a FIFO
        // or device is not even opened, as opening may wait or have effects of its own.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0) {
            Report(std::string(std::strerror(errno)) + "; waiting for it", problem);
            idle = true;
            return std::nullopt;
        }
        if (!S_ISREG(named.st_mode)) {
            Report(S_ISDIR(named.st_mode) ? "it is a folder; waiting for a file"
                                          : "it is not a regular file; waiting for one",
                   problem);
            idle = true;
            return std::nullopt;
        }
        // Without waiting, should it have become a FIFO in the meantime.
        const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (opened < 0) {
            Report(std::string(std::strerror(errno)) + "; waiting for it", problem);
            idle = true;
            return std::nullopt;
        }
        struct stat info {};
        if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(opened);
            Report("it is not a regular file; waiting for one", problem);
            idle = true;
            return std::nullopt;
        }
        fd = opened;
        device = info.st_dev;
        inode = info.st_ino;
        end.reset();
        lastProblem.clear();
        notice.WatchFile(path);
        return StartOver();
    }

    Change StartOver()
    {
        ::lseek(fd, 0, SEEK_SET);
        offset = 0;
        head.clear();
        tail.clear();
        return Change{Change::Kind::StartedOver, {}};
    }

    void Remember(std::string_view bytes)
    {
        if (head.size() < kWitness)
            head.append(bytes.substr(0, kWitness - head.size()));
        if (bytes.size() >= kWitness) {
            tail.assign(bytes.substr(bytes.size() - kWitness));
        } else {
            tail.append(bytes);
            if (tail.size() > kWitness)
                tail.erase(0, tail.size() - kWitness);
        }
        offset += static_cast<off_t>(bytes.size());
    }

    // Whether the file still holds what was read of it up to `offset`, as far as its size and
    // the kept bytes tell; true when it cannot tell.
    // A file shorter than `offset` shows as kept bytes that cannot be read back.
    bool StillHoldsWhatWasRead()
    {
        const off_t tailAt = offset - static_cast<off_t>(tail.size());
        if (tailAt > static_cast<off_t>(head.size()))
            return Holds(0, head) && Holds(tailAt, tail);
        // All that was read is in the two: one read checks both.
        char now[2 * kWitness];
        const ssize_t n = ::pread(fd, now, static_cast<std::size_t>(offset), 0);
        if (n < 0)
            return true;
        const std::string_view read(now, static_cast<std::size_t>(n));
        return n == offset && read.substr(0, head.size()) == head &&
               read.substr(static_cast<std::size_t>(tailAt)) == tail;
    }

    bool Holds(off_t at, const std::string& expected)
    {
        if (expected.empty())
            return true;
        char now[kWitness];
        const ssize_t n = ::pread(fd, now, expected.size(), at);
        if (n < 0)
            return true;
        return std::string_view(now, static_cast<std::size_t>(n)) == expected;
    }

    // Notices the name leading to another file. While it leads nowhere (moved away for a
    // moment, its folder unreadable), the open file is read on, so that it goes on from where
    // it was if it comes back.
    void CheckName(std::string& problem)
    {
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0) {
            Report(std::string(std::strerror(errno)) + "; waiting for it", problem);
            return;
        }
        if (named.st_dev == device && named.st_ino == inode) {
            lastProblem.clear();
            return;
        }
        struct stat open {};
        end = ::fstat(fd, &open) == 0 ? std::max(open.st_size, offset) : offset;
    }
};

FileFollower::FileFollower(std::string path) : state_(std::make_unique<State>(std::move(path)))
{
}

FileFollower::~FileFollower() { state_->Close(); }

void FileFollower::Wait() { state_->Wait(); }

int FileFollower::ChangeDescriptor() const { return state_->notice.Descriptor(); }

std::optional<FileFollower::Change> FileFollower::TryNext(std::string& problem)
{
    state_->notice.Drain();
    for (;;) {
        std::string now;
        bool idle = false;
        const std::optional<Change> change = Poll(now, idle);
        if (!now.empty())
            problem = std::move(now);
        if (change || idle)
            return change;
    }
}

std::optional<FileFollower::Change> FileFollower::Poll(std::string& problem, bool& idle)
{
    State& s = *state_;
    if (stopRequested)
        return Change{Change::Kind::Stopped, {}};
    if (s.fd < 0)
        return s.Open(problem, idle);
    // Between reads too, as a replaced name must be noticed while reads keep returning data;
    // here rather than before handing the data out, which would delay every record.
    if (s.nameUnchecked && !s.end)
        s.CheckName(problem);
    s.nameUnchecked = false;

    std::size_t want = sizeof s.buffer;
    if (s.end)
        want = static_cast<std::size_t>(std::clamp<off_t>(*s.end - s.offset, 0, off_t(want)));
    const ssize_t n = want == 0 ? 0 : ::read(s.fd, s.buffer, want);
    if (n < 0) {
        if (errno != EINTR) {
            s.Report(std::strerror(errno), problem);
            s.Close();
            idle = true;
        }
        return std::nullopt;
    }
    // The bytes just read follow what was read before only if the file was not truncated and
    // written again in the meantime, perhaps to more than its old length.
    if (!s.StillHoldsWhatWasRead()) {
        if (s.end) {
            s.Close();  // being replaced anyway: the new file is opened on the next call
            return std::nullopt;
        }
        return s.StartOver();
    }
    if (n > 0) {
        const std::string_view bytes(s.buffer, static_cast<std::size_t>(n));
        s.Remember(bytes);
        s.nameUnchecked = true;
        return Change{Change::Kind::Appended, bytes};
    }

    // At the end of the file, or of what is to be read of a replaced one.
    if (s.end) {
        s.Close();  // the new file is opened on the next call
        return std::nullopt;
    }
    s.CheckName(problem);
    if (s.end)
        return std::nullopt;  // what was added to the old file up to now comes first
    idle = true;
    return std::nullopt;
}

}  // namespace orvens::follow
