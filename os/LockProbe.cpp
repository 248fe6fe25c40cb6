// The instance lock's probe and its taking, the same on every system over the system's lock file
// (os/LockFile.h).

#include "os/Descriptor.h"
#include "os/InstanceLock.h"
#include "os/LockFile.h"
#include "os/Os.h"

namespace os {

InstanceLock::~InstanceLock()
{
    Release();
}

void InstanceLock::Release()
{
    if (descriptor_ >= 0)
        Descriptor(descriptor_).Close(); // closing the file lets go of the lock
    descriptor_ = -1;
}

bool InstanceLock::IsHeld(std::string_view className)
{
    std::filesystem::path ignoredPath;
    std::string ignored;
    // Closed on the way out, which drops the lock if this probe took it.
    const Descriptor lockFile(lock_file::Open(className, ignoredPath, ignored));
    if (lockFile.Get() < 0)
        return false; // no lock file that anyone could hold
    return lock_file::TryTake(lockFile.Get(), ignored) == lock_file::Attempt::Held;
}

bool InstanceLock::Take(std::string_view className, std::string& error)
{
    if (descriptor_ >= 0) {
        error = "the instance lock is held already";
        return false;
    }
    std::filesystem::path path;
    Descriptor lockFile(lock_file::Open(className, path, error));
    if (lockFile.Get() < 0)
        return false;
    std::string reason;
    switch (lock_file::TryTake(lockFile.Get(), reason)) {
    case lock_file::Attempt::Taken:
        descriptor_ = lockFile.Release();
        return true;
    case lock_file::Attempt::Held:
        error = "another instance holds " + DisplayName(path);
        return false;
    case lock_file::Attempt::Failed:
        break;
    }
    error = "cannot lock " + DisplayName(path) + ": " + reason;
    return false;
}

} // namespace os
