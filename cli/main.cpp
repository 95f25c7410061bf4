// orvens-decode: decodes beacon logs into CSV or JSON Lines.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "cli/command_line.h"
#include "cli/file_follower.h"
#include "cli/log_decoder.h"
#include "decoding/text_encoding.h"

namespace {

constexpr const char* kProgram = "orvens-decode";

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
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

// Decodes `path` from its start, then each line as soon as it ends, until SIGINT or SIGTERM.
// Records are numbered on across truncations and replaced files.
void Follow(const std::string& path, const orvens::cli::DecodeOptions& options,
            orvens::cli::OutputBuffer& out, const bool& writeFailed)
{
    using orvens::cli::FileFollower;
    orvens::cli::LogDecoder decoder(options, out);
    decoder.WriteHeader();
    out.Flush();
    FileFollower follower(path);
    orvens::TextDecoder text;  // each file, and each start over, may have its own encoding
    bool reading = false;
    while (!writeFailed) {
        const FileFollower::Change change = follower.Next(Complain);
        switch (change.What) {
        case FileFollower::Change::Kind::Appended:
            decoder.Feed(text.Feed(change.Bytes));
            break;
        case FileFollower::Change::Kind::StartedOver:
            // What the old text held ends there, its last line included, as at the end of a
            // file.
            if (reading) {
                decoder.Feed(text.Finish());
                decoder.EndInput();
            }
            text = orvens::TextDecoder();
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

    CommandLine line = ParseCommandLine(argc, argv);
    switch (line.Do) {
    case CommandLine::Action::UsageError:
        Complain(line.Error);
        Complain("try 'orvens-decode --help'");
        return 2;
    case CommandLine::Action::Help:
        return WriteAll(STDOUT_FILENO, HelpText()) ? 0 : 1;
    case CommandLine::Action::Version:
        return WriteAll(STDOUT_FILENO, VersionText()) ? 0 : 1;
    case CommandLine::Action::Decode:
        break;
    }
    if (line.Files.empty())
        line.Files.emplace_back("-");

    bool writeFailed = false;
    OutputBuffer out([&writeFailed](std::string_view bytes) {
        if (!writeFailed && !WriteAll(STDOUT_FILENO, bytes))
            writeFailed = true;
    });
    if (line.Follow) {
        Follow(line.Files.front(), line.Options, out, writeFailed);
        out.Flush();
        if (writeFailed) {
            Complain(std::string("cannot write the output: ") + std::strerror(errno));
            return 1;
        }
        return 0;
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
        if (writeFailed)
            break;
    }
    out.Flush();
    if (writeFailed) {
        Complain(std::string("cannot write the output: ") + std::strerror(errno));
        return 1;
    }
    return status;
}
