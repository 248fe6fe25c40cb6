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

#include "os/LockFile.h"
#include "os/Os.h"
#include "os/Win32Messages.h"

namespace os {

namespace lock_file {

int Open(std::string_view className, std::filesystem::path& path, std::string& error)
{
    try {
        path = InstanceLock::PathFor(className);
        MakePrivateDirectories(path.parent_path());
    } catch (const std::exception& failure) {
        error = std::string("no folder for the instance lock: ") + failure.what();
        return -1;
    }
    int descriptor = -1;
    if (::_wsopen_s(&descriptor, path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                    _S_IREAD | _S_IWRITE) != 0) {
        error = "cannot open the instance lock file " + DisplayName(path) + ": " + std::strerror(errno);
        return -1;
    }
    return descriptor;
}

// The lock is a byte-range lock on the C run time's descriptor's system handle; closing the
// descriptor releases it.
Attempt TryTake(int descriptor, std::string& error)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    OVERLAPPED start{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start))
        return Attempt::Taken;
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_LOCK_VIOLATION)
        return Attempt::Held;
    error = SystemMessage(failure);
    return Attempt::Failed;
}

} // namespace lock_file

std::filesystem::path InstanceLock::PathFor(std::string_view className)
{
    return DefaultStateDirectory() / FileNameFor(className);
}

} // namespace os
