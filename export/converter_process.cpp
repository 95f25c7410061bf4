#include "export/converter_process.h"

#include <cerrno>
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

    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(result));
        return false;
    }
    pid_ = pid;
    poll_.start();
    return true;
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
    pid_ = -1;
    emit Ended(done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace orvens
