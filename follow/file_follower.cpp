#include "follow/file_follower.h"

#include <algorithm>
#include <cstdint>

#include "follow/follow_system.h"

namespace orvens::follow {

namespace {

// How many bytes of the start and of the end of what was read are kept, to tell a file that
// grew from one that was truncated and written again before the follower looked.
constexpr std::size_t kWitness = 1024;

}  // namespace

struct FileFollower::State {
    explicit State(std::string name) : path(std::move(name)), notice(path) {}

    std::string path;
    system::ChangeNotice notice;
    system::OpenFile file;
    system::FileIdentity identity;
    std::int64_t offset = 0;
    // Set once the name leads to another file: the old one is read up to there, then left.
    std::optional<std::int64_t> end;
    bool nameUnchecked = false;  // since the last read that returned data
    std::string head;            // the first bytes read of the file
    std::string tail;            // the last bytes read of the file, up to `offset`
    std::string lastProblem;
    char buffer[1 << 16];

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
        using Kind = system::NamedFile::Kind;
        const system::NamedFile named = system::LookUp(path);
        idle = true;
        switch (named.What) {
        case Kind::Nothing:
            Report(named.Problem + "; waiting for it", problem);
            return std::nullopt;
        case Kind::Folder:
            Report("it is a folder; waiting for a file", problem);
            return std::nullopt;
        case Kind::Other:
            Report("it is not a regular file; waiting for one", problem);
            return std::nullopt;
        case Kind::Regular: break;
        }
        std::string failure;
        if (!file.Open(path, failure)) {
            Report(failure.empty() ? "it is not a regular file; waiting for one"
                                   : failure + "; waiting for it",
                   problem);
            return std::nullopt;
        }
        idle = false;
        identity = file.Identity();
        end.reset();
        lastProblem.clear();
        notice.WatchFile(path);
        return StartOver();
    }

    Change StartOver()
    {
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
        offset += static_cast<std::int64_t>(bytes.size());
    }

    // Whether the file still holds what was read of it up to `offset`, as far as its size and
    // the kept bytes tell; true when it cannot tell.
    // A file shorter than `offset` shows as kept bytes that cannot be read back.
    bool StillHoldsWhatWasRead()
    {
        const std::int64_t tailAt = offset - static_cast<std::int64_t>(tail.size());
        if (tailAt > static_cast<std::int64_t>(head.size()))
            return Holds(0, head) && Holds(tailAt, tail);
        // All that was read is in the two: one read checks both.
        char now[2 * kWitness];
        std::string ignored;
        const std::int64_t n = file.ReadAt(now, static_cast<std::size_t>(offset), 0, ignored);
        if (n < 0)
            return true;
        const std::string_view read(now, static_cast<std::size_t>(n));
        return n == offset && read.substr(0, head.size()) == head &&
               read.substr(static_cast<std::size_t>(tailAt)) == tail;
    }

    bool Holds(std::int64_t at, const std::string& expected) const
    {
        if (expected.empty())
            return true;
        char now[kWitness];
        std::string ignored;
        const std::int64_t n = file.ReadAt(now, expected.size(), at, ignored);
        if (n < 0)
            return true;
        return std::string_view(now, static_cast<std::size_t>(n)) == expected;
    }

    // Notices the name leading to another file. While it leads nowhere (moved away for a
    // moment, its folder unreadable), the open file is read on, so that it goes on from where
    // it was if it comes back.
    void CheckName(std::string& problem)
    {
        const system::NamedFile named = system::LookUp(path);
        if (named.What == system::NamedFile::Kind::Nothing) {
            Report(named.Problem + "; waiting for it", problem);
            return;
        }
        if (named.Identity == identity) {
            lastProblem.clear();
            return;
        }
        end = std::max(file.Size(), offset);
    }
};

FileFollower::FileFollower(std::string path) : state_(std::make_unique<State>(std::move(path))) {}

FileFollower::~FileFollower() = default;

void FileFollower::Wait() { state_->notice.Wait(); }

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
    if (StopRequested())
        return Change{Change::Kind::Stopped, {}};
    if (!s.file.IsOpen())
        return s.Open(problem, idle);
    // Between reads too, as a replaced name must be noticed while reads keep returning data;
    // here rather than before handing the data out, which would delay every record.
    if (s.nameUnchecked && !s.end)
        s.CheckName(problem);
    s.nameUnchecked = false;

    std::size_t want = sizeof s.buffer;
    if (s.end)
        want = static_cast<std::size_t>(
            std::clamp<std::int64_t>(*s.end - s.offset, 0, std::int64_t(want)));
    std::string failure;
    const std::int64_t n = want == 0 ? 0 : s.file.ReadAt(s.buffer, want, s.offset, failure);
    if (n < 0) {
        if (!failure.empty()) {
            s.Report(failure, problem);
            s.file.Close();
            idle = true;
        }
        return std::nullopt;
    }
    // The bytes just read follow what was read before only if the file was not truncated and
    // written again in the meantime, perhaps to more than its old length.
    if (!s.StillHoldsWhatWasRead()) {
        if (s.end) {
            s.file.Close();  // being replaced anyway: the new file is opened on the next call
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
        s.file.Close();  // the new file is opened on the next call
        return std::nullopt;
    }
    s.CheckName(problem);
    if (s.end)
        return std::nullopt;  // what was added to the old file up to now comes first
    idle = true;
    return std::nullopt;
}

}  // namespace orvens::follow
