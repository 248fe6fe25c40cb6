// Files written whole or not at all, on Windows: a new file beside the target, flushed, then moved
// onto it with MoveFileExW (replacing, written through). Wide paths throughout, so names outside
// the ANSI code page work. Windows keeps no owner or mode bits to carry over; the new file gets
// the folder's inherited access list, as every file the user makes there.

#include "os/AtomicFile.h"

#include <cstdint>
#include <string>

#include <windows.h>

#include "os/Os.h"
#include "os/TemporaryName.h"
#include "os/Win32Messages.h"
#include "os/Win32Paths.h"

namespace os {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Raise(const fs::path& target, const std::string& reason)
{
    throw EFileWrite("cannot write " + DisplayName(target) + ": " + reason);
}

[[noreturn]] void RaiseLastError(const fs::path& target)
{
    Raise(target, SystemMessage(::GetLastError()));
}

// A name Windows would store otherwise or open as a device would put the bytes elsewhere than the
// user said; the rename at the end would fail on a device only after all the work.
void CheckNames(const fs::path& target)
{
    if (target.empty())
        Raise(target, "the path is empty");
    if (const std::string problem = PathNameProblem(target); !problem.empty())
        Raise(target, problem);
}

// Where writing to target lands: a symbolic link is followed to its end (which may not exist yet).
fs::path FollowLinks(const fs::path& target)
{
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error)))
        return target;
    const fs::path place = fs::weakly_canonical(target, error);
    if (error)
        Raise(target, error.message());
    return place;
}

// Nothing or a regular file may be at the place; anything else would be replaced, so it is refused.
void CheckExistingFile(const fs::path& target, const fs::path& place)
{
    if (!place.has_filename() || place.filename() == "." || place.filename() == "..")
        Raise(target, "names a directory, not a file");
    const DWORD attributes = ::GetFileAttributesW(SystemPath(place).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return;
        Raise(target, SystemMessage(error));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        Raise(target, "it is a directory");
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        Raise(target, "it is not a regular file (a device is never replaced)");
}

// The temporary file: created new, closed and removed on every way out but a successful move.
class TemporaryFile {
public:
    TemporaryFile(const fs::path& target, const fs::path& place)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = TemporaryNameBeside(place, TemporaryNameMix(::GetCurrentProcessId()));
            handle_ = ::CreateFileW(SystemPath(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE)
                return;
            if (::GetLastError() != ERROR_FILE_EXISTS)
                RaiseLastError(target);
        }
        Raise(target, "no free temporary name beside it");
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        if (!moved_)
            ::DeleteFileW(SystemPath(path_).c_str());
    }

    // ERROR_SUCCESS or the system's error.
    DWORD Write(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const DWORD chunk = bytes.size() > (1U << 30) ? (1U << 30) : static_cast<DWORD>(bytes.size());
            DWORD written = 0;
            if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr))
                return ::GetLastError();
            bytes = bytes.subspan(written);
        }
        return ERROR_SUCCESS;
    }

    // The content is on the disk before it takes the target's name.
    DWORD MoveOnto(const fs::path& place)
    {
        if (!::FlushFileBuffers(handle_))
            return ::GetLastError();
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        if (!::CloseHandle(handle))
            return ::GetLastError();
        if (!::MoveFileExW(SystemPath(path_).c_str(), SystemPath(place).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ::GetLastError();
        moved_ = true;
        return ERROR_SUCCESS;
    }

private:
    fs::path path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool moved_ = false;
};

} // namespace

void WriteFileAtomically(const fs::path& target, std::span<const std::uint8_t> bytes)
{
    CheckNames(target);
    const fs::path place = FollowLinks(target);
    CheckExistingFile(target, place);
    TemporaryFile temporary(target, place);
    if (const DWORD error = temporary.Write(bytes); error != ERROR_SUCCESS)
        Raise(target, SystemMessage(error));
    if (const DWORD error = temporary.MoveOnto(place); error != ERROR_SUCCESS)
        Raise(target, SystemMessage(error));
}

void WriteFileAtomically(const fs::path& target, std::string_view text)
{
    WriteFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void CheckWritableAtomically(const fs::path& target)
{
    CheckNames(target);
    const fs::path place = FollowLinks(target);
    CheckExistingFile(target, place);
    const TemporaryFile probe(target, place);
}

} // namespace os
