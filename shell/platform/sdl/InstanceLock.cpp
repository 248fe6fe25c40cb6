#include "shell/platform/sdl/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// Keeps the file name to one path component whatever the class is called.
std::string FileNamePart(std::string_view className)
{
    std::string part(className);
    for (char& character : part) {
        const bool plain = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
                           (character >= '0' && character <= '9') || character == '-' || character == '_';
        if (!plain)
            character = '_';
    }
    return part;
}

// O_NOFOLLOW: a symbolic link planted at the name is refused rather than followed.
int OpenLockFile(const std::filesystem::path& path)
{
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// 0 when the lock was taken, else the errno of the failure (EWOULDBLOCK: someone holds it).
int TryLock(int descriptor)
{
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

InstanceLock::~InstanceLock()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::filesystem::path InstanceLock::PathFor(std::string_view className)
{
    const std::string part = FileNamePart(className);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] != '\0')
        return std::filesystem::path(runtime) / ("dxtest-" + part + ".lock");
    std::error_code ignored;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ignored);
    if (temporary.empty())
        temporary = "/tmp";
    return temporary / ("dxtest-" + std::to_string(::getuid()) + "-" + part + ".lock");
}

bool InstanceLock::IsHeld(std::string_view className)
{
    const int descriptor = OpenLockFile(PathFor(className));
    if (descriptor < 0)
        return false; // no lock file that anyone could hold
    const bool held = TryLock(descriptor) == EWOULDBLOCK;
    ::close(descriptor); // drops the lock if this probe took it
    return held;
}

bool InstanceLock::Take(std::string_view className, std::string& error)
{
    if (descriptor_ >= 0) {
        error = "the instance lock is held already";
        return false;
    }
    const std::filesystem::path path = PathFor(className);
    const int descriptor = OpenLockFile(path);
    if (descriptor < 0) {
        error = "cannot open the instance lock file " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (const int failure = TryLock(descriptor); failure != 0) {
        error = failure == EWOULDBLOCK ? "another instance holds " + path.string()
                                       : "cannot lock " + path.string() + ": " + std::strerror(failure);
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

} // namespace platform

