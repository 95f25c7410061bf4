// orvens-decode: decodes beacon logs into CSV or JSON Lines.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "cli/command_line.h"
#include "cli/file_follower.h"
#include "records/log_decoder.h"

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

// Decodes `path` from its start, then each line as soon as it ends, until SIGINT or SIGTERM or
// a failed write. Records are numbered on across truncations and replaced files.
void Follow(const std::string& path, const orvens::records::DecodeOptions& options,
            orvens::records::OutputBuffer& out)
{
    using orvens::cli::FileFollower;
    orvens::records::LogDecoder decoder(options, out);
    decoder.WriteHeader();
    out.Flush();
    FileFollower follower(path);
    bool reading = false;
    while (!out.Failed()) {
        const FileFollower::Change change = follower.Next(Complain);
        switch (change.What) {
        case FileFollower::Change::Kind::Appended:
            decoder.Feed(change.Bytes);
            break;
        case FileFollower::Change::Kind::StartedOver:
            // What the old text held ends there, its last line included, as at the end of a
            // file; the new text may have an encoding of its own.
            if (reading)
                decoder.EndInput();
            reading = true;
            break;
        case FileFollower::Change::Kind::Stopped:
            return;
        }
        out.Flush();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace orvens::cli;
    using namespace orvens::records;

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
    if (line.Follow) {
        Follow(line.Files.front(), line.Options, out);
        out.Flush();
        return out.Failed() ? CannotWrite(writeError) : 0;
    }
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
