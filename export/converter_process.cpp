#include "export/converter_process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvens {

namespace {

// The process groups of the converters running, for the signal handler: a converter runs in a
// group of its own, which a signal sent to the program (its own group) does not reach.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kMostGroups = 16;
std::atomic<pid_t> g_groups[kMostGroups];
struct sigaction g_before[std::size(kStopSignals)];

void StopConvertersAndEnd(int signal)
{
    for (std::atomic<pid_t>& group : g_groups) {
        if (const pid_t id = group.load(); id > 0)
            ::kill(-id, SIGKILL);
    }
    // Then what the signal would have done: the exit status tells how the program ended.
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (kStopSignals[i] == signal)
            ::sigaction(signal, &g_before[i], nullptr);
    }
    ::raise(signal);
}

// Once, at the first converter. A signal the program was started to ignore (a background job
// of a shell, nohup) stays ignored.
void CatchStopSignals()
{
    static const bool caught = [] {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
            ::sigaction(kStopSignals[i], nullptr, &g_before[i]);
            if (g_before[i].sa_handler == SIG_IGN)
                continue;
            struct sigaction action {};
            action.sa_handler = StopConvertersAndEnd;
            sigemptyset(&action.sa_mask);
            for (const int other : kStopSignals)
                sigaddset(&action.sa_mask, other);
            ::sigaction(kStopSignals[i], &action, nullptr);
        }
        return true;
    }();
    (void)caught;
}

void Register(pid_t group)
{
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void Unregister(pid_t group)
{
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t id = group;
        if (slot.compare_exchange_strong(id, 0))
            return;
    }
}

}  // namespace

ConverterProcess::ConverterProcess(QObject* parent) : QObject(parent)
{
    // Polling keeps the window responsive and needs no signal handler of our own.
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, &ConverterProcess::Poll);
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, &ConverterProcess::Stop);
}

ConverterProcess::~ConverterProcess() = default;  // a running converter is left to finish

bool ConverterProcess::Start(const QString& program, const QStringList& arguments, QString* error)
{
    std::vector<std::string> storage;
    storage.push_back(program.toLocal8Bit().toStdString());
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit().toStdString());
    // The system reads each up to its first NUL: a cut name would start another program.
    for (const std::string& s : storage) {
        if (s.find('\0') != std::string::npos) {
            if (error)
                *error = QStringLiteral("a NUL in the program's name or arguments");
            return false;
        }
    }
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Our standard output may carry results of its own (the paths of --screenshot).
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // A group of its own: stopping it stops whatever it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);

    // A stop signal that comes between the start and the registration waits for the
    // registration; the converter starts with the signals the program had.
    CatchStopSignals();
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int signal : kStopSignals)
        sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    posix_spawnattr_setsigmask(&attributes, &before);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (result == 0)
        Register(pid);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(result));
        return false;
    }
    pid_ = pid;
    poll_.start();
    if (timeLimit_ > 0)
        limit_.start(timeLimit_);
    return true;
}

void ConverterProcess::Stop()
{
    if (pid_ <= 0)
        return;
    // The converter is not reaped before this, so its group cannot be anyone else's yet.
    ::kill(-static_cast<pid_t>(pid_), SIGKILL);
    stopped_ = true;
    Poll();
}

void ConverterProcess::Poll()
{
    if (pid_ <= 0) {
        poll_.stop();
        return;
    }
    int status = 0;
    const pid_t done = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR))
        return;  // still running
    poll_.stop();
    limit_.stop();
    // Reaped: its number may be given to another process now.
    Unregister(static_cast<pid_t>(pid_));
    pid_ = -1;
    QString failure;
    if (stopped_) {
        failure = QStringLiteral("the converter did not end within %1 s and was stopped")
                      .arg(timeLimit_ / 1000.0);
    } else if (done < 0) {
        failure = QString::fromLocal8Bit(std::strerror(errno));
    } else if (WIFSIGNALED(status)) {
        failure = QStringLiteral("the converter was ended by signal %1").arg(WTERMSIG(status));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        failure = QStringLiteral("the converter ended with status %1").arg(WEXITSTATUS(status));
    }
    emit Ended(failure.isEmpty(), failure);
}

}  // namespace orvens
