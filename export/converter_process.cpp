#include "export/converter_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvens {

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
    storage.push_back(program.toStdString());
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit().toStdString());
    std::vector<char*> argv;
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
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
    pid_ = -1;
    QString failure;
    if (stopped_)
        failure = QStringLiteral("the converter did not end within %1 s and was stopped")
                      .arg(timeLimit_ / 1000.0);
    else if (done < 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    else if (WIFSIGNALED(status))
        failure = QStringLiteral("the converter was ended by signal %1").arg(WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        failure = QStringLiteral("the converter ended with status %1").arg(WEXITSTATUS(status));
    emit Ended(failure.isEmpty(), failure);
}

}  // namespace orvens
