// The single-instance key on Windows: a byte-range lock (LockFileEx) on a file in the user's own
// %LOCALAPPDATA%\dxtest, so the key is per user. Windows drops the lock with the process, so a
// crash leaves no stale instance behind. The descriptor is the C run time's; the lock goes through
// its system handle.

#include "os/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include "os/Os.h"
#include "os/Win32Messages.h"

namespace os {

namespace {

int OpenLockFile(const std::filesystem::path& path)
{
    int descriptor = -1;
    if (::_wsopen_s(&descriptor, path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                    _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return descriptor;
}

// ERROR_SUCCESS when the lock was taken, else the system's error (ERROR_LOCK_VIOLATION: someone
// holds it).
DWORD TryLock(int descriptor)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    OVERLAPPED start{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start))
        return ERROR_SUCCESS;
    return ::GetLastError();
}

} // namespace

InstanceLock::~InstanceLock()
{
    Release();
}

void InstanceLock::Release()
{
    if (descriptor_ >= 0)
        ::_close(descriptor_); // closing the handle releases the lock
    descriptor_ = -1;
}

std::filesystem::path InstanceLock::PathFor(std::string_view className)
{
    return os::DefaultStateDirectory() / FileNameFor(className);
}

bool InstanceLock::IsHeld(std::string_view className)
{
    int descriptor = -1;
    try {
        descriptor = OpenLockFile(PathFor(className));
    } catch (const std::exception&) {
        return false; // no folder for the lock file: nobody can hold it
    }
    if (descriptor < 0)
        return false;
    const bool held = TryLock(descriptor) == ERROR_LOCK_VIOLATION;
    ::_close(descriptor); // drops the lock if this probe took it
    return held;
}

bool InstanceLock::Take(std::string_view className, std::string& error)
{
    if (descriptor_ >= 0) {
        error = "the instance lock is held already";
        return false;
    }
    std::filesystem::path path;
    try {
        path = PathFor(className);
        os::MakePrivateDirectories(path.parent_path());
    } catch (const std::exception& failure) {
        error = std::string("no folder for the instance lock: ") + failure.what();
        return false;
    }
    const int descriptor = OpenLockFile(path);
    if (descriptor < 0) {
        error = "cannot open the instance lock file " + os::DisplayName(path) + ": " + std::strerror(errno);
        return false;
    }
    if (const DWORD failure = TryLock(descriptor); failure != ERROR_SUCCESS) {
        error = failure == ERROR_LOCK_VIOLATION ? "another instance holds " + os::DisplayName(path)
                                                : "cannot lock " + os::DisplayName(path) + ": " + SystemMessage(failure);
        ::_close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

} // namespace os
