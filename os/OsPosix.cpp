#include "os/Os.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/Descriptor.h"
#include "os/ReadLoop.h"
#include "runtime/Errors.h"

namespace os {

std::string DisplayName(const std::filesystem::path& path)
{
    return path.string();
}

std::string PathNameProblem(const std::filesystem::path&)
{
    // Any name without a slash or a zero byte is a file's name here; Windows' device names and
    // trailing dots are ordinary names, and refusing them would refuse what the user can write.
    return {};
}

std::filesystem::path EnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return {};
    return value;
}

std::filesystem::path DefaultStateDirectory()
{
    // Only absolute bases count: a relative one would move with the current directory.
    if (const auto state = EnvironmentPath("XDG_STATE_HOME"); state.is_absolute())
        return state / "dxtest";
    const auto home = EnvironmentPath("HOME");
    if (!home.is_absolute())
        throw EInOutError("E/A-Fehler: weder XDG_STATE_HOME noch HOME ist gesetzt", ENOENT);
    return home / ".local" / "state" / "dxtest";
}

std::filesystem::path PicturesDirectory()
{
    const auto home = EnvironmentPath("HOME");
    if (!home.is_absolute())
        throw EInOutError("E/A-Fehler: HOME ist nicht gesetzt", ENOENT);
    auto config = EnvironmentPath("XDG_CONFIG_HOME");
    if (!config.is_absolute())
        config = home / ".config";
    std::vector<std::uint8_t> userDirs;
    try {
        userDirs = ReadRegularFile(config / "user-dirs.dirs", 64 * 1024);
    } catch (const EInOutError&) {
        // No such file, or none that can be read: the folder every desktop uses.
    }
    const std::string text(userDirs.begin(), userDirs.end());
    if (auto named = PicturesDirectoryInUserDirs(text, home); !named.empty())
        return named;
    return home / "Pictures";
}

bool CreateNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    Descriptor descriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (descriptor.Get() < 0) {
        if (errno == EEXIST)
            return false;
        RaiseFileError(file, errno);
    }
    const auto failed = [&file](int error) {
        ::unlink(file.c_str());
        RaiseFileError(file, error);
    };
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor.Get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failed(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (descriptor.Close() != 0)
        failed(errno);
    return true;
}

std::string LocalTimeForFileName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

void MakePrivateDirectories(const std::filesystem::path& directory)
{
    std::filesystem::path partial;
    for (const auto& part : directory) {
        partial /= part;
        // The root is there; asked to make it, WebAssembly's file systems answer "no such file".
        if (partial == partial.root_path())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            RaiseFileError(partial, errno);
    }
}

void AppendToFile(const std::filesystem::path& file, std::string_view bytes)
{
    // Appending fails on the first write ever, when the file does not exist yet; then create it.
    int opened = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (opened < 0)
        opened = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (opened < 0)
        RaiseFileError(file, errno);
    Descriptor descriptor(opened);
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor.Get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError(file, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (descriptor.Close() != 0)
        RaiseFileError(file, errno);
}

std::vector<std::uint8_t> ReadRegularFile(const std::filesystem::path& file, std::size_t limit)
{
    // Non-blocking, so that opening a FIFO returns at once; the type is then checked on what was
    // opened, not on a name that could change in between.
    Descriptor descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (descriptor.Get() < 0)
        RaiseFileError(file, errno);
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) != 0)
        RaiseFileError(file, errno);
    if (!S_ISREG(status.st_mode))
        RaiseFileError(file, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);

    return ReadUpTo(file, limit, [&descriptor](std::uint8_t* into, std::size_t size) {
        const ssize_t got = ::read(descriptor.Get(), into, size);
        return got < 0 ? ReadChunk{0, errno} : ReadChunk{static_cast<std::size_t>(got), 0};
    });
}

std::filesystem::path ExecutableDirectory()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return executable.parent_path();
}

// The HUD asks every frame, and the WebAssembly C library converts through three of the browser's
// Date objects a call (a twelfth of the program's frame in a profile of the page). The seconds
// field changes only when the clock's seconds do, so a conversion a second is enough. The last one
// is kept as one word, the time above the field's six bits, so that threads that ask together read
// a whole one.
int LocalClockSecond()
{
    constexpr int kFieldBits = 6; // 0 to 60, a leap second included
    static std::atomic<std::int64_t> lastConversion{-1};
    const std::time_t now = std::time(nullptr);
    const std::int64_t last = lastConversion.load(std::memory_order_relaxed);
    if (last >= 0 && last >> kFieldBits == now)
        return static_cast<int>(last & ((1 << kFieldBits) - 1));
    std::tm local{};
    localtime_r(&now, &local);
    lastConversion.store(std::int64_t{now} << kFieldBits | local.tm_sec, std::memory_order_relaxed);
    return local.tm_sec;
}

std::int64_t SteadyNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(std::int64_t deadline)
{
    // Relative sleeps, measured again after each wake (a signal's handler may end one early): the
    // WebAssembly C library takes an absolute deadline for a relative one and would sleep for hours.
    for (std::int64_t left = deadline - SteadyNanoseconds(); left > 0; left = deadline - SteadyNanoseconds()) {
        const timespec pause{static_cast<std::time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        ::nanosleep(&pause, nullptr);
    }
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void LowerThisThreadsPriority()
{
#ifdef __linux__
    // Linux keeps a nice value per thread, named by the thread's id.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
}

} // namespace os
