/*
 * Carries out the file, folder, clock and console calls of os/Os.h through the wide Windows API
 * and the C run time. Paths to be opened, made or removed pass through SystemPath first, so that
 * long ones work, while messages show the path as it was given. An opened file is held by a
 * Descriptor, and a failed run-time call leaves its reason in errno, which goes to RaiseFileError.
 * No function keeps state between calls.
 */
#include "os/Os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include "os/Descriptor.h"
#include "os/ReadLoop.h"
#include "os/Win32Messages.h"
#include "os/Win32Paths.h"
#include "runtime/Errors.h"

namespace os {

std::string DisplayName(const std::filesystem::path& path)
{
    // path.string() would convert to the ANSI code page; u8string keeps every character, and its
    // units are copied one by one because char8_t text does not convert to std::string.
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::wstring SystemPath(const std::filesystem::path& path)
{
    // CreateDirectoryW allows MAX_PATH less 12 characters (room for an 8.3 name inside).
    constexpr std::size_t kShortLimit = MAX_PATH - 12;
    const std::wstring& given = path.native();
    if (given.size() < kShortLimit || given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\"))
        return given;
    // Without a buffer the call returns the size needed, terminating zero included; the second
    // call returns the length without it, so success is always less than size.
    const DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return given; // the call that follows reports what is wrong with it
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return given;
    full.resize(length);
    if (full.starts_with(L"\\\\")) // \\server\share\... becomes \\?\UNC\server\share\...
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string PathNameProblem(const std::filesystem::path& path)
{
    // relative_path leaves out the drive or share, whose colon or slashes are no part of a file's
    // name.
    for (const auto& part : path.relative_path())
        if (std::string problem = WindowsNameProblem(DisplayName(part)); !problem.empty())
            return problem;
    return {};
}

std::filesystem::path EnvironmentPath(const char* name)
{
    // The wide environment, so that a folder with characters outside the ANSI code page survives.
    const std::filesystem::path wideName = std::u8string(name, name + std::strlen(name));
    const wchar_t* value = ::_wgetenv(wideName.c_str());
    if (value == nullptr)
        return {};
    return value;
}

std::filesystem::path DefaultStateDirectory()
{
    const auto localAppData = EnvironmentPath("LOCALAPPDATA");
    // An unset variable gives an empty path, which is not absolute either, so one test covers
    // both.
    if (!localAppData.is_absolute())
        throw EInOutError("E/A-Fehler: LOCALAPPDATA ist nicht gesetzt", ENOENT);
    return localAppData / "dxtest";
}

void MakePrivateDirectories(const std::filesystem::path& directory)
{
    // A folder below %LOCALAPPDATA% inherits the user's own access list: private already.
    std::filesystem::path partial;
    // For C:\a\b the parts build up C:, C:\, C:\a and C:\a\b; the first two have no relative path
    // and are skipped. Parents must come first, since _wmkdir makes one level only.
    for (const auto& part : directory) {
        partial /= part;
        if (!partial.has_relative_path())
            continue; // the drive or share root
        if (::_wmkdir(SystemPath(partial).c_str()) != 0 && errno != EEXIST)
            RaiseFileError(partial, errno);
    }
}

std::filesystem::path PicturesDirectory()
{
    PWSTR folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &folder);
    std::filesystem::path pictures;
    if (SUCCEEDED(result) && folder != nullptr)
        pictures = folder;
    ::CoTaskMemFree(folder);
    if (pictures.empty())
        throw EInOutError("E/A-Fehler: Windows nennt keinen Ordner \"Bilder\"", ENOENT);
    return pictures;
}

bool CreateNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    // _O_EXCL makes the check for an existing file and its creation one step, so no other process
    // can slip in between.
    const int opened = ::_wopen(SystemPath(file).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                _S_IREAD | _S_IWRITE);
    if (opened < 0) {
        if (errno == EEXIST)
            return false;
        RaiseFileError(file, errno);
    }
    Descriptor descriptor(opened);
    // Never returns. The file is closed first because Windows refuses to delete it while this
    // descriptor is open, and error comes in by value because both calls may change errno.
    const auto failed = [&](int error) {
        descriptor.Close();
        ::_wunlink(SystemPath(file).c_str());
        RaiseFileError(file, error);
    };
    while (!bytes.empty()) {
        // _write returns an int, so a chunk stays at 1 GiB or less; 2.5 GiB takes at least three
        // passes.
        const unsigned chunk = bytes.size() > 1U << 30 ? 1U << 30 : static_cast<unsigned>(bytes.size());
        const int written = ::_write(descriptor.Get(), bytes.data(), chunk);
        if (written < 0)
            failed(errno);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (descriptor.Close() != 0) {
        const int error = errno;
        ::_wunlink(SystemPath(file).c_str());
        RaiseFileError(file, error);
    }
    return true;
}

std::string LocalTimeForFileName()
{
    const std::time_t now = std::time(nullptr);
    // Microsoft's localtime_s takes the result first and the time second.
    std::tm local{};
    ::localtime_s(&local, &now);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

void AppendToFile(const std::filesystem::path& file, std::string_view bytes)
{
    // Binary mode: the text carries its own CR LF line ends and must not gain a second CR.
    int opened = ::_wopen(SystemPath(file).c_str(), _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT);
    if (opened < 0)
        opened = ::_wopen(SystemPath(file).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (opened < 0)
        RaiseFileError(file, errno);
    Descriptor descriptor(opened);
    while (!bytes.empty()) {
        const unsigned chunk = bytes.size() > 1U << 30 ? 1U << 30 : static_cast<unsigned>(bytes.size());
        const int written = ::_write(descriptor.Get(), bytes.data(), chunk);
        // Unlike CreateNewFile, a failure here leaves the chunks already written in the file.
        if (written < 0)
            RaiseFileError(file, errno);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (descriptor.Close() != 0)
        RaiseFileError(file, errno);
}

std::vector<std::uint8_t> ReadRegularFile(const std::filesystem::path& file, std::size_t limit)
{
    Descriptor descriptor(::_wopen(SystemPath(file).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (descriptor.Get() < 0)
        RaiseFileError(file, errno);
    struct _stat64 status {};
    if (::_fstat64(descriptor.Get(), &status) != 0)
        RaiseFileError(file, errno);
    if ((status.st_mode & _S_IFMT) != _S_IFREG)
        RaiseFileError(file, (status.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : EINVAL);

    // _read gives 0 at the end of the file, which goes on as an empty chunk without an error.
    return ReadUpTo(file, limit, [&descriptor](std::uint8_t* into, std::size_t size) {
        const int got = ::_read(descriptor.Get(), into, static_cast<unsigned>(size));
        return got < 0 ? ReadChunk{0, errno} : ReadChunk{static_cast<std::size_t>(got), 0};
    });
}

std::filesystem::path ExecutableDirectory()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        // A name that does not fit is cut off and fills the buffer, so only a shorter length
        // proves it whole; otherwise the buffer doubles, from 260 to 520 and on.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

int LocalClockSecond()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_s(&local, &now);
    return local.tm_sec;
}

std::int64_t SteadyNanoseconds()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&count);
    // Multiplying the whole count by a thousand million would soon overflow 64 bits, so whole
    // seconds are split off first. At 10,000,000 ticks a second, a count of 25,000,001 gives 2
    // seconds and 5,000,001 ticks, together 2,500,000,100 ns.
    const std::int64_t seconds = count.QuadPart / frequency.QuadPart;
    const std::int64_t rest = count.QuadPart % frequency.QuadPart;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency.QuadPart;
}

void SleepUntil(std::int64_t deadline)
{
    // Sleep counts in the system timer's ticks (often 15.6 ms): whole milliseconds are slept while
    // more than two are left, the rest is given up a time slice at a time.
    for (std::int64_t left = deadline - SteadyNanoseconds(); left > 0; left = deadline - SteadyNanoseconds())
        ::Sleep(left > 2'000'000 ? static_cast<DWORD>(left / 1'000'000 - 1) : 0);
}

std::string SystemMessage(unsigned long error)
{
    char text[256] = {};
    // IGNORE_INSERTS leaves placeholders such as %1 as they stand, since no arguments are passed
    // for them.
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                          0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    // A number without a text, such as 99999, still yields a usable reason: "system error 99999".
    return message.empty() ? "system error " + std::to_string(error) : message;
}

bool StandardErrorIsTerminal()
{
    return ::_isatty(_fileno(stderr)) != 0;
}

void LowerThisThreadsPriority()
{
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace os
