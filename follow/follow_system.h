#pragma once
// What FileFollower needs of the operating system, in file_follower_<system>.cpp; the rest of
// following (file_follower.cpp) is the same everywhere.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvens::follow::system {

// Tells two files apart whatever their names: device and inode, or volume and file index.
struct FileIdentity {
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct NamedFile {
    enum class Kind { Nothing, Regular, Folder, Other };
    Kind What = Kind::Nothing;
    FileIdentity Identity;
    std::string Problem;  // why the name leads nowhere, as the system words it
};

// What the name leads to now, through symbolic links.
NamedFile LookUp(const std::string& path);

// A regular file opened for reading, shared with writers that append, truncate, rename or
// delete it; never inherited by a child process.
class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile() { Close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // False with `problem` set when it cannot be opened, or empty when what was opened is
    // not a regular file after all. Never waits (the name may have become a FIFO).
    bool Open(const std::string& path, std::string& problem);
    void Close();
    bool IsOpen() const;
    FileIdentity Identity() const;
    // The size now, or -1 when it cannot be told.
    std::int64_t Size() const;
    // Up to `size` bytes from `offset`: their number, 0 at the end, -1 on an error, with
    // `problem` set, or empty when a signal interrupted it.
    std::int64_t ReadAt(char* buffer, std::size_t size, std::int64_t offset,
                        std::string& problem) const;

private:
    std::intptr_t handle_ = -1;
};

// Ends a wait when the file or its folder may have changed, or a stop was requested; waits a
// tenth of a second at most, as notices do not come from every file system.
class ChangeNotice {
public:
    explicit ChangeNotice(const std::string& path);
    ~ChangeNotice();
    ChangeNotice(const ChangeNotice&) = delete;
    ChangeNotice& operator=(const ChangeNotice&) = delete;

    void WatchFile(const std::string& path);  // also the file the name now leads to
    void Wait();
    void Drain() const;  // takes the notices that came; the file is looked at anyway
    int Descriptor() const;

private:
    std::intptr_t handle_ = -1;
    std::intptr_t file_ = -1;
};

}  // namespace orvens::follow::system
