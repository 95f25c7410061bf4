// The follower's Windows side: files opened sharing read, write and delete (so that writers can
// still rotate them), told apart by volume serial number and file index, folder change
// notifications, and Ctrl+C, Ctrl+Break or closing the console as a request to stop.
#include "follow/file_follower.h"
#include "follow/follow_system.h"
#include "follow/windows_names.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <windows.h>

namespace orvens::follow {

namespace {

std::atomic<bool> stopRequested{false};
HANDLE stopEvent = nullptr;   // set on a stop: ends a follower's wait
HANDLE mainThread = nullptr;  // whose waiting write a stop cuts short

BOOL WINAPI OnControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    stopRequested = true;
    if (stopEvent)
        SetEvent(stopEvent);
    // Windows calls this on a thread of its own. A write that waits for a reader is cut short
    // now, and one that starts a moment later every tenth of a second after, until the program
    // has finished its output and ended (which ends this thread too). Where a write cannot be
    // cancelled (some pipes), the program ends here after half a second, dropping the output
    // the reader did not take, as the stop promises.
    for (int i = 0; i < 5 && mainThread; ++i) {
        CancelSynchronousIo(mainThread);
        Sleep(100);
    }
    TerminateProcess(GetCurrentProcess(), 0);
    return TRUE;
}

}  // namespace

void CatchStopSignals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE self = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0,
                        FALSE, DUPLICATE_SAME_ACCESS))
        mainThread = self;
    SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl+C too, in a process group of its own
    SetConsoleCtrlHandler(OnControl, TRUE);
}

bool StopRequested() { return stopRequested; }

namespace windows {

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), 1 << 30));
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), size)));
    return wide;
}

std::string Utf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(std::min<std::size_t>(wide.size(), 1 << 28));
    std::string utf8(static_cast<std::size_t>(size) * 3, '\0');
    utf8.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

int ErrnoOf(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
    }
}

std::string ErrorText(unsigned long error) { return std::strerror(ErrnoOf(error)); }

}  // namespace windows

namespace system {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

NamedFile LookUp(const std::string& path)
{
    // Attributes only, which opens no device and waits for nothing; through links, and
    // folders too (backup semantics).
    const HANDLE h = CreateFileW(windows::Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {NamedFile::Kind::Nothing, {}, windows::ErrorText(GetLastError())};
    NamedFile named{NamedFile::Kind::Other, {}, {}};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) {
        named.Identity = IdentityOf(info);
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            named.What = NamedFile::Kind::Folder;
        else if (GetFileType(h) == FILE_TYPE_DISK)
            named.What = NamedFile::Kind::Regular;
    }
    CloseHandle(h);
    return named;
}

bool OpenFile::Open(const std::string& path, std::string& problem)
{
    Close();
    const HANDLE h = CreateFileW(windows::Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        problem = windows::ErrorText(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        problem.clear();
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

void OpenFile::Close()
{
    if (handle_ != -1)
        CloseHandle(HandleOf(handle_));
    handle_ = -1;
}

bool OpenFile::IsOpen() const { return handle_ != -1; }

FileIdentity OpenFile::Identity() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(HandleOf(handle_), &info))
        return {};
    return IdentityOf(info);
}

std::int64_t OpenFile::Size() const
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(HandleOf(handle_), &size))
        return -1;
    return size.QuadPart;
}

std::int64_t OpenFile::ReadAt(char* buffer, std::size_t size, std::int64_t offset,
                              std::string& problem) const
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
    if (!ReadFile(HandleOf(handle_), buffer, want, &got, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        problem = error == ERROR_OPERATION_ABORTED ? std::string() : windows::ErrorText(error);
        return -1;
    }
    return got;
}

ChangeNotice::ChangeNotice(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string folder = ".";
    if (slash == 0)
        folder = path.substr(0, 1);
    else if (slash == 2 && path[1] == ':')
        folder = path.substr(0, 3);  // a drive's root
    else if (slash != std::string::npos)
        folder = path.substr(0, slash);
    const HANDLE h = FindFirstChangeNotificationW(
        windows::Wide(folder).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
            FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES);
    if (h != INVALID_HANDLE_VALUE)
        handle_ = reinterpret_cast<std::intptr_t>(h);
}

ChangeNotice::~ChangeNotice()
{
    if (handle_ != -1)
        FindCloseChangeNotification(HandleOf(handle_));
}

// The folder's notices cover the file's own changes; a file in another folder (behind a
// link) is looked at every tenth of a second.
void ChangeNotice::WatchFile(const std::string&) {}

void ChangeNotice::Wait()
{
    HANDLE waits[2];
    DWORD count = 0;
    if (handle_ != -1)
        waits[count++] = HandleOf(handle_);
    if (stopEvent)
        waits[count++] = stopEvent;
    if (count == 0) {
        Sleep(100);
        return;
    }
    if (WaitForMultipleObjects(count, waits, FALSE, 100) == WAIT_OBJECT_0 && handle_ != -1)
        FindNextChangeNotification(HandleOf(handle_));
}

void ChangeNotice::Drain() const
{
    if (handle_ != -1 && WaitForSingleObject(HandleOf(handle_), 0) == WAIT_OBJECT_0)
        FindNextChangeNotification(HandleOf(handle_));
}

int ChangeNotice::Descriptor() const { return -1; }

}  // namespace system

}  // namespace orvens::follow
