// The follower's POSIX side: files by name and descriptor, inotify where there is one, and
// SIGINT/SIGTERM as a request to stop.
#include "follow/file_follower.h"
#include "follow/follow_system.h"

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

namespace system {

namespace {

NamedFile::Kind KindOf(mode_t mode)
{
    return S_ISREG(mode)   ? NamedFile::Kind::Regular
           : S_ISDIR(mode) ? NamedFile::Kind::Folder
                           : NamedFile::Kind::Other;
}

}  // namespace

NamedFile LookUp(const std::string& path)
{
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        return {NamedFile::Kind::Nothing, {}, std::strerror(errno)};
    return {KindOf(named.st_mode), {std::uint64_t(named.st_dev), std::uint64_t(named.st_ino)}, {}};
}

bool OpenFile::Open(const std::string& path, std::string& problem)
{
    Close();
    // Without waiting, should it have become a FIFO in the meantime.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem.clear();
        return false;
    }
    handle_ = fd;
    return true;
}

void OpenFile::Close()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool OpenFile::IsOpen() const { return handle_ >= 0; }

FileIdentity OpenFile::Identity() const
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0)
        return {};
    return {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

std::int64_t OpenFile::Size() const
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0)
        return -1;
    return info.st_size;
}

std::int64_t OpenFile::ReadAt(char* buffer, std::size_t size, std::int64_t offset,
                              std::string& problem) const
{
    const ssize_t n = ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
    if (n < 0)
        problem = errno == EINTR ? std::string() : std::string(std::strerror(errno));
    return n;
}

// Where the system can tell, a change in the file's folder, or in the file itself (which may
// be in another folder, behind a symbolic link), ends the wait at once. Polling every tenth of
// a second stays as the fallback: it keeps a record's delay well under half a second on every
// file system, network mounts included, where such notices do not come. A signal cuts the wait
// short too.
ChangeNotice::ChangeNotice(const std::string& path)
{
#if defined(__linux__)
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                       IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                       IN_MOVE_SELF;
    if (fd >= 0 && inotify_add_watch(fd, folder.c_str(), kChanges) < 0) {
        ::close(fd);
        fd = -1;
    }
    handle_ = fd;
#else
    (void)path;
#endif
}

ChangeNotice::~ChangeNotice()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

void ChangeNotice::WatchFile(const std::string& path)
{
#if defined(__linux__)
    if (handle_ < 0)
        return;
    const int fd = static_cast<int>(handle_);
    if (file_ >= 0)
        inotify_rm_watch(fd, static_cast<int>(file_));  // fails harmlessly once the file is gone
    file_ = inotify_add_watch(
        fd, path.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF);
#else
    (void)path;
#endif
}

void ChangeNotice::Wait()
{
    if (handle_ < 0) {
        timespec pause{0, 100'000'000};
        nanosleep(&pause, nullptr);
        return;
    }
    pollfd watch{static_cast<int>(handle_), POLLIN, 0};
    if (::poll(&watch, 1, 100) > 0)
        Drain();
}

void ChangeNotice::Drain() const
{
    if (handle_ < 0)
        return;
    char events[4096];
    while (::read(static_cast<int>(handle_), events, sizeof events) > 0) {
    }
}

int ChangeNotice::Descriptor() const { return static_cast<int>(handle_); }

}  // namespace system

}  // namespace orvens::follow
