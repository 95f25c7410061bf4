#pragma once
// What orvens-decode needs of the operating system beyond following a file: its arguments,
// standard streams, opening files and writing. cli/system_posix.cpp and cli/system_win.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvens::cli::system {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Once, first thing: the arguments as UTF-8 (argv[0] included), and standard input, output and
// error made to pass bytes unchanged.
std::vector<std::string> Start(int argc, char** argv);

// A file opened for reading bytes, not inherited by child processes: its descriptor, or -1
// with errno set (EISDIR for a folder).
int OpenForReading(const std::string& path);
void Close(int fd);

// Writes some of `bytes`: how many, or -1 with errno set; EINTR when a request to stop cut
// short a write that waited for a reader.
std::int64_t WriteSome(int fd, std::string_view bytes);

}  // namespace orvens::cli::system
