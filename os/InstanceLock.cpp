#include "os/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/LockFile.h"

namespace os {

namespace {

const char* RuntimeDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] != '\0' ? runtime : nullptr;
}

// O_NOFOLLOW: a symbolic link planted at the name is refused rather than followed.
int OpenLockFileAt(int directory, const char* name)
{
    int descriptor;
    do {
        descriptor = ::openat(directory, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Without a runtime directory the lock lives in a directory of this user's own in the shared
// temporary directory. Anyone may create a name there first, so the directory is used only when it
// is a real directory (no link) that this user owns and nobody else may write into; otherwise
// another user could take the lock and keep every start from running.
int OpenPrivateDirectory(const std::filesystem::path& path, std::string& error)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the directory " + path.string() + ": " + std::strerror(errno);
        return -1;
    }
    const int directory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
        error = "cannot open the directory " + path.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(directory, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        error = path.string() + " is not a directory that only this user can write into";
        ::close(directory);
        return -1;
    }
    return directory;
}

} // namespace

namespace lock_file {

int Open(std::string_view className, std::filesystem::path& path, std::string& error)
{
    path = InstanceLock::PathFor(className);
    int directory = AT_FDCWD;
    if (!RuntimeDirectory()) {
        directory = OpenPrivateDirectory(path.parent_path(), error);
        if (directory < 0)
            return -1;
    }
    const int descriptor = OpenLockFileAt(directory, directory == AT_FDCWD ? path.c_str() : path.filename().c_str());
    const int openError = errno;
    if (directory != AT_FDCWD)
        ::close(directory);
    if (descriptor < 0)
        error = "cannot open the instance lock file " + path.string() + ": " + std::strerror(openError);
    return descriptor;
}

Attempt TryTake(int descriptor, std::string& error)
{
    int result;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return Attempt::Taken;
    if (errno == EWOULDBLOCK)
        return Attempt::Held;
    error = std::strerror(errno);
    return Attempt::Failed;
}

} // namespace lock_file

std::filesystem::path InstanceLock::PathFor(std::string_view className)
{
    const std::string name = InstanceLock::FileNameFor(className);
    if (const char* runtime = RuntimeDirectory())
        return std::filesystem::path(runtime) / name;
    std::error_code ignored;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ignored);
    if (temporary.empty())
        temporary = "/tmp";
    return temporary / ("dxtest-" + std::to_string(::geteuid())) / name;
}

} // namespace os
