#include "cli/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include "follow/file_follower.h"
#include "follow/windows_names.h"

namespace orvens::cli::system {

namespace {

UINT savedConsoleCodePage = 0;

void RestoreConsoleCodePage() { SetConsoleOutputCP(savedConsoleCodePage); }

}  // namespace

std::vector<std::string> Start(int argc, char** argv)
{
    // Bytes as they are: no CR added before LF, no end at byte 0x1A.
    for (const int fd : {kStandardInput, kStandardOutput, kStandardError})
        _setmode(fd, _O_BINARY);
    // Messages and records are UTF-8; a console shows them as such while the program runs.
    const UINT codePage = GetConsoleOutputCP();
    if (codePage != 0 && codePage != CP_UTF8) {
        savedConsoleCodePage = codePage;
        SetConsoleOutputCP(CP_UTF8);
        std::atexit(RestoreConsoleCodePage);
    }
    // argv holds the arguments in the ANSI code page, which cannot hold every name.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(follow::windows::Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

int OpenForReading(const std::string& path)
{
    const std::wstring name = follow::windows::Wide(path);
    SetLastError(0);
    const int fd = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    const DWORD error = GetLastError();
    if (fd < 0 && error != 0)
        errno = follow::windows::ErrnoOf(error);  // a name Windows cannot hold is missing
    if (fd < 0 && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;  // as the message says elsewhere
    }
    return fd;
}

void Close(int fd) { _close(fd); }

std::int64_t WriteSome(int fd, std::string_view bytes)
{
    const unsigned size = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 30));
    SetLastError(0);
    const int n = _write(fd, bytes.data(), size);
    const DWORD error = GetLastError();
    if (n < 0 && follow::StopRequested())
        errno = EINTR;  // the stop cancelled it (ERROR_OPERATION_ABORTED)
    else if (n < 0 && error != 0)
        errno = follow::windows::ErrnoOf(error);  // a reader gone is EPIPE, not EINVAL
    else if (n < 0 && errno == EINVAL &&
             GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_PIPE)
        errno = EPIPE;  // a write that waited when the reader left, as wine reports it
    return n;
}

}  // namespace orvens::cli::system
