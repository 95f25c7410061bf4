#pragma once
// Watches one file by its name, as `tail -F` does: what is appended to it, a truncation, the
// file being replaced by a new one of the same name, and a file that does not exist yet. Also
// turns SIGINT and SIGTERM into a request to stop, so that the caller can finish its output.
//
// What following a file needs of the operating system lives behind this interface, in
// file_follower_<system>.cpp; reading and writing plain files and pipes use POSIX calls in
// main.cpp and records/log_decoder.h.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvens::cli {

class FileFollower {
public:
    struct Change {
        enum class Kind {
            Appended,    // `Bytes` were added at the end of the file
            StartedOver, // the file was truncated, replaced or created: read from its start again
            Stopped,     // SIGINT or SIGTERM arrived
        };
        Kind What = Kind::Appended;
        std::string_view Bytes;  // valid until the next call
    };

    explicit FileFollower(std::string path);
    ~FileFollower();
    FileFollower(const FileFollower&) = delete;
    FileFollower& operator=(const FileFollower&) = delete;

    // Waits for the next change. While the file is missing or cannot be read, it keeps waiting;
    // each new reason why the file cannot be read is handed to `complain` once.
    template <class Complain>
    Change Next(Complain&& complain)
    {
        for (;;) {
            std::string problem;
            const std::optional<Change> change = Poll(problem);
            if (!problem.empty())
                complain(problem);
            if (change)
                return *change;
        }
    }

private:
    std::optional<Change> Poll(std::string& problem);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvens::cli
