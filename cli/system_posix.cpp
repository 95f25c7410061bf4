/*
 * POSIX side of the system layer: arguments kept as given, streams left in their mode, files
 * opened close-on-exec, writes passed straight to write().
 */
#include "cli/system.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace orvens::cli::system {

std::vector<std::string> Start(int argc, char** argv) { return {argv, argv + argc}; }

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

void Close(int fd) { ::close(fd); }

std::int64_t WriteSome(int fd, std::string_view bytes)
{
    return ::write(fd, bytes.data(), bytes.size());
}

}  // namespace orvens::cli::system
