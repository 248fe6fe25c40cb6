#include "os/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/TemporaryName.h"

namespace os {
namespace {

namespace fs = std::filesystem;

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;

[[noreturn]] void Raise(const fs::path& target, const std::string& reason)
{
    throw EFileWrite("cannot write " + target.string() + ": " + reason);
}

[[noreturn]] void RaiseErrno(const fs::path& target, int error)
{
    Raise(target, std::strerror(error));
}

// The file that writing to target lands in: target itself, or where its chain of links ends (a
// relative link counts from the link's own directory). A missing end is fine: it will be created.
fs::path FollowLinks(const fs::path& target)
{
    fs::path current = target;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::error_code error;
        const fs::path link = fs::read_symlink(current, error);
        if (error)
            Raise(target, error.message());
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    RaiseErrno(target, ELOOP);
}

// What the new file takes over from the one it replaces.
struct Inherited {
    mode_t Permissions; // read, write, execute bits only: set-id bits do not pass to new content
    uid_t Owner;
    gid_t Group;
};

// What is found at the (already followed) place: nothing, or a regular file. Anything else would
// be replaced by the rename, so it is refused.
std::optional<Inherited> ExistingFile(const fs::path& target, const fs::path& place)
{
    if (!place.has_filename() || place.filename() == "." || place.filename() == "..")
        Raise(target, "names a directory, not a file");
    struct stat status {};
    if (::lstat(place.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        RaiseErrno(target, errno);
    }
    if (S_ISDIR(status.st_mode))
        Raise(target, "it is a directory");
    if (!S_ISREG(status.st_mode))
        Raise(target, "it is not a regular file (a device, FIFO or socket is never replaced)");
    return Inherited{status.st_mode & 0777U, status.st_uid, status.st_gid};
}

// Gives the file the old owner and group where the writer may (root), or at least the group (a
// member of it). False when neither is allowed and the file stays the writer's own, as every file
// it makes.
bool KeepOwner(int descriptor, const Inherited& old)
{
    return ::fchown(descriptor, old.Owner, old.Group) == 0 ||
           ::fchown(descriptor, static_cast<uid_t>(-1), old.Group) == 0;
}

// Creates a new temporary file beside place; returns its descriptor and sets temporary.
int CreateTemporary(const fs::path& target, const fs::path& place, fs::path& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryNameBeside(place, TemporaryNameMix(static_cast<std::uint64_t>(::getpid())));
        const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            return descriptor;
        if (errno != EEXIST)
            RaiseErrno(target, errno);
    }
    RaiseErrno(target, EEXIST);
}

// Closes and removes the temporary file on every way out but a successful rename.
class TemporaryFile {
public:
    TemporaryFile(const fs::path& target, const fs::path& place)
        : descriptor_(CreateTemporary(target, place, path_))
    {
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (!renamed_)
            ::unlink(path_.c_str());
    }

    // 0 or the errno of the failure.
    int Write(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
        return 0;
    }

    // Makes the content durable before it takes the target's name, so that after a crash the
    // target holds the old bytes or the new ones, never an empty file. 0 or the errno.
    int RenameOnto(const fs::path& place, const std::optional<Inherited>& old)
    {
        if (old) {
            KeepOwner(descriptor_, *old); // when refused, the file is the writer's own: no failure
            if (::fchmod(descriptor_, old->Permissions) != 0)
                return errno;
        }
        if (::fsync(descriptor_) != 0)
            return errno;
        const int descriptor = descriptor_;
        descriptor_ = -1;
        if (::close(descriptor) != 0)
            return errno;
        if (::rename(path_.c_str(), place.c_str()) != 0)
            return errno;
        renamed_ = true;
        return 0;
    }

private:
    fs::path path_;
    int descriptor_;
    bool renamed_ = false;
};

} // namespace

void WriteFileAtomically(const fs::path& target, std::span<const std::uint8_t> bytes)
{
    if (target.empty())
        Raise(target, "the path is empty");
    const fs::path place = FollowLinks(target);
    const std::optional<Inherited> old = ExistingFile(target, place);
    TemporaryFile temporary(target, place);
    if (const int error = temporary.Write(bytes); error != 0)
        RaiseErrno(target, error);
    if (const int error = temporary.RenameOnto(place, old); error != 0)
        RaiseErrno(target, error);
}

void WriteFileAtomically(const fs::path& target, std::string_view text)
{
    WriteFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void CheckWritableAtomically(const fs::path& target)
{
    if (target.empty())
        Raise(target, "the path is empty");
    const fs::path place = FollowLinks(target);
    ExistingFile(target, place);
    const TemporaryFile probe(target, place);
}

} // namespace os
