#pragma once
// The operating system behind one plain header: files, directories, environment, clock and paths.
// os/OsPosix.cpp serves Linux, macOS and WebAssembly, os/OsWin32.cpp serves Windows; nothing else
// in the program calls the system for these. Failures raise EInOutError with the system's errno.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// A path as UTF-8 text, for messages and logs on every system.
std::string DisplayName(const std::filesystem::path& path);

// A path from UTF-8 text (a command line's argument, os/CommandLine.h). A std::string would be
// read in the ANSI code page on Windows, where every character outside it is lost.
inline std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::u8string(text.begin(), text.end());
}

// Why Windows cannot give a file or folder this one name as it is spelt; "" when it can. A device
// name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an extension) opens the device
// instead of a file, and a trailing dot or space is dropped, so that another file is written.
// Judged on every system; PathNameProblem applies it where it holds.
std::string WindowsNameProblem(std::string_view name);

// Why this system cannot write a file or folder under every name the path spells; "" when it can.
// On Windows each of its names is judged by WindowsNameProblem; POSIX takes every name as it is.
std::string PathNameProblem(const std::filesystem::path& path);

// Where a path that is to be written leads, for telling whether two paths name one place:
// absolute, links followed as far as they exist, "." and ".." resolved, no trailing separator.
std::filesystem::path OutputPlace(const std::filesystem::path& path);

// Whether writing to the path output would replace the file at kept: both lead to the same place,
// or both exist and are one file (a hard link, a name another spelling of the same on a system
// that folds case).
bool WouldWriteOver(const std::filesystem::path& output, const std::filesystem::path& kept);

// Raises EInOutError for the file with the system's errno: "E/A-Fehler N: path: text".
[[noreturn]] void RaiseFileError(const std::filesystem::path& file, int error);

// The variable's value as a path; empty when it is unset or empty.
std::filesystem::path EnvironmentPath(const char* name);

// The user's own folder for this program's state when nothing else is configured:
// $XDG_STATE_HOME/dxtest or ~/.local/state/dxtest on POSIX, %LOCALAPPDATA%\dxtest on Windows.
// Raises EInOutError when the system names no such base folder.
std::filesystem::path DefaultStateDirectory();

// The user's pictures folder: on Linux the XDG pictures folder that user-dirs.dirs names (in
// $XDG_CONFIG_HOME, else ~/.config), else ~/Pictures; on Windows the Pictures known folder.
// Raises EInOutError when the system names no such folder.
std::filesystem::path PicturesDirectory();

// The folder the XDG_PICTURES_DIR line of a user-dirs.dirs file names ("$HOME/..." or an absolute
// path, in double quotes; the last such line counts); empty when the file names none, or names
// the home folder itself, which there means that the folder is switched off.
std::filesystem::path PicturesDirectoryInUserDirs(std::string_view file, const std::filesystem::path& home);

// Creates file, which must not exist yet, with bytes as its whole content; a link in its place
// counts as a file there. False, with nothing written, when the name is taken; raises EInOutError
// for any other failure, after removing what it created.
bool CreateNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// The local date and time as "2026-12-17_20-45-03", for the names of files the user keeps.
std::string LocalTimeForFileName();

// Like mkdir -p; every folder it makes is private to the user.
void MakePrivateDirectories(const std::filesystem::path& directory);

// Opens the file for appending, or creates it anew (empty) when that fails, and writes the bytes
// unchanged (no line-end translation).
void AppendToFile(const std::filesystem::path& file, std::string_view bytes);

// Reads at most limit bytes from the start of a regular file. Anything that is not a regular file
// (a folder, a FIFO, a device) is refused like an unreadable file, before anything is read: a FIFO
// would otherwise block the reader until some writer appeared.
std::vector<std::uint8_t> ReadRegularFile(const std::filesystem::path& file, std::size_t limit);

// The folder of the running program's executable; empty when the system cannot tell.
std::filesystem::path ExecutableDirectory();

// The seconds field (0..59) of the local time of day.
int LocalClockSecond();

// A steady clock in nanoseconds: it never goes back, and its zero lies anywhere.
std::int64_t SteadyNanoseconds();

// Sleeps until SteadyNanoseconds() has reached deadline; returns at once when it has already.
void SleepUntil(std::int64_t deadline);

// Lets the calling thread give way to the program's others (work beside a live run, such as a
// clip being made); where the system cannot, the thread goes on as it was.
void LowerThisThreadsPriority();

// Whether standard error is a terminal (a console on Windows), where a line may be redrawn.
bool StandardErrorIsTerminal();

// The clocks the frame's timing reads (the pace, the stopwatch and the seconds of the statistics),
// as one object: the system's by default; a test hands in clocks it moves itself and gets exact
// figures.
struct Clock {
    std::function<std::int64_t()> Now = SteadyNanoseconds;        // the steady clock
    std::function<void(std::int64_t)> WaitUntil = SleepUntil;     // sleeps until Now reaches it
    std::function<int()> LocalSecond = LocalClockSecond;          // the local time's seconds field
};

} // namespace os
