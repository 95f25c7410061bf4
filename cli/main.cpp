// orvens-decode: decodes beacon logs into CSV or JSON Lines.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "cli/command_line.h"
#include "cli/log_decoder.h"

namespace {

constexpr const char* kProgram = "orvens-decode";

// False, with errno telling why, when not everything could be written.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Complain(const std::string& message)
{
    const std::string text = std::string(kProgram) + ": " + message + "\n";
    WriteAll(STDERR_FILENO, text);
}

int CannotWrite(int error)
{
    Complain(std::string("cannot write the output: ") + std::strerror(error));
    return 1;
}

// Help and version texts: a full disk or a closed pipe is an error there too.
int Show(const std::string& text)
{
    return WriteAll(STDOUT_FILENO, text) ? 0 : CannotWrite(errno);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace orvens::cli;

    CommandLine line = ParseCommandLine(argc, argv);
    switch (line.Do) {
    case CommandLine::Action::UsageError:
        Complain(line.Error);
        Complain("try 'orvens-decode --help'");
        return 2;
    case CommandLine::Action::Help:
        return Show(HelpText());
    case CommandLine::Action::Version:
        return Show(VersionText());
    case CommandLine::Action::Decode:
        break;
    }
    if (line.Files.empty())
        line.Files.emplace_back("-");

    int writeError = 0;
    OutputBuffer out([&writeError](std::string_view bytes) {
        if (WriteAll(STDOUT_FILENO, bytes))
            return true;
        writeError = errno;
        return false;
    });
    ParallelLogDecoder decoder(line.Options, out);
    decoder.WriteHeader();

    int status = 0;
    for (const std::string& file : line.Files) {
        const bool isStdin = file == "-";
        const int fd = isStdin ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const std::string name = isStdin ? "standard input" : file;
        if (fd < 0) {
            Complain("cannot read " + name + ": " + std::strerror(errno));
            status = 1;
            continue;
        }
        std::string error;
        if (!DecodeFileDescriptor(fd, decoder, error)) {
            Complain("cannot read " + name + ": " + error);
            status = 1;
        }
        if (!isStdin)
            ::close(fd);
        if (out.Failed())
            break;  // nobody would see the rest
    }
    out.Flush();
    if (out.Failed())
        return CannotWrite(writeError);
    return status;
}
