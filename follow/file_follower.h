#pragma once
// Watches one file by its name, as `tail -F` does: what is appended to it, a truncation or a
// rewrite, the file being replaced by a new one of the same name, and a file that does not
// exist yet. Only regular files are followed: a name that leads to a device, FIFO or folder is
// waited on like a missing file. Also, for a program run from a shell, turns SIGINT and SIGTERM
// into a request to stop, so that the program can finish its output (a window does not ask
// for that).
//
// What following a file needs of the operating system lives behind this interface, in
// file_follower_<system>.cpp; reading and writing plain files and pipes use POSIX calls in
// main.cpp and records/log_decoder.h.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvens::follow {

// From now on, SIGINT and SIGTERM (or what the system has for them) do not end the program but
// make StopRequested() true, end a follower's wait, and cut short a write that waits for a
// reader: such a write then fails with EINTR within a tenth of a second.
void CatchStopSignals();
bool StopRequested();

class FileFollower {
public:
    struct Change {
        enum class Kind {
            Appended,     // `Bytes` were added at the end of the file
            StartedOver,  // the file was truncated, rewritten, replaced or created: read from its
                          // start again; what was read of the old text ends without its last
                          // line's end
            Stopped,      // StopRequested()
        };
        Kind What = Kind::Appended;
        std::string_view Bytes;  // valid until the next call
    };

    explicit FileFollower(std::string path);
    ~FileFollower();
    FileFollower(const FileFollower&) = delete;
    FileFollower& operator=(const FileFollower&) = delete;

    // Waits for the next change. While the file is missing or cannot be read, it keeps waiting;
    // each new reason why the file cannot be read is handed to `complain` once, without the
    // file's name (the caller shows it as it must).
    template <class Complain>
    Change Next(Complain&& complain)
    {
        for (;;) {
            std::string problem;
            bool idle = false;
            const std::optional<Change> change = Poll(problem, idle);
            if (!problem.empty())
                complain(problem);
            if (change)
                return *change;
            if (idle)
                Wait();
        }
    }

    // The next change without waiting, or nothing when the file has not changed. `problem`
    // gets a new reason why the file cannot be read, as `complain` does above. For a program
    // with an event loop: call it when ChangeDescriptor() becomes readable, and every tenth of
    // a second (notices do not come from every file system).
    std::optional<Change> TryNext(std::string& problem);

    // A descriptor that becomes readable when the file or its folder may have changed, or -1
    // where the system has no such notice.
    int ChangeDescriptor() const;

private:
    // One step: a change, or nothing; then `idle` says whether to wait before the next step.
    std::optional<Change> Poll(std::string& problem, bool& idle);
    void Wait();

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvens::follow
