#include "diagnostics/UnsichtbareFehler.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/Errors.h"
#include "runtime/Process.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

[[noreturn]] void RaiseFileError(const std::filesystem::path& file, int error)
{
    throw EInOutError("E/A-Fehler " + std::to_string(error) + ": " + file.string() + ": " +
                          std::strerror(error),
                      error);
}

std::filesystem::path DefaultLogDirectory()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::filesystem::path(state) / "dxtest";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        throw EInOutError("E/A-Fehler: weder XDG_STATE_HOME noch HOME ist gesetzt", ENOENT);
    return std::filesystem::path(home) / ".local" / "state" / "dxtest";
}

// Like mkdir -p, each new directory private to the user.
void MakePrivateDirectories(const std::filesystem::path& directory)
{
    std::filesystem::path partial;
    for (const auto& part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            RaiseFileError(partial, errno);
    }
}

void WriteAll(int descriptor, const std::filesystem::path& file, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(descriptor);
            RaiseFileError(file, error);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string FormatGroup(std::string_view message)
{
    char address[9];
    std::snprintf(address, sizeof address, "%08X", GetErrorAddress());
    std::string group;
    group.reserve(message.size() + 64);
    group.append(message).append(kLineEnd);
    group.append("Fehlernummer: ").append(std::to_string(GetExitCode())).append(kLineEnd);
    group.append("An der Adresse: ").append(address).append(kLineEnd);
    return group;
}

} // namespace

std::filesystem::path LogDirectory()
{
    if (const char* configured = std::getenv("DXTEST_LOG_DIR"); configured != nullptr && *configured)
        return configured;
    std::filesystem::path directory = DefaultLogDirectory();
    MakePrivateDirectories(directory);
    return directory;
}

void AppendToLogFile(const std::filesystem::path& file, std::string_view text)
{
    // Appending fails on the first write ever, when the file does not exist yet; then create it.
    int descriptor = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0)
        descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        RaiseFileError(file, errno);
    WriteAll(descriptor, file, text);
    if (::close(descriptor) != 0)
        RaiseFileError(file, errno);
}

void WriteErrorLog(std::string_view message)
{
    AppendToLogFile(LogDirectory() / "fehler.txt", FormatGroup(message));
}

void InitialiseErrorLog()
{
    WriteErrorLog("Programm wurde gestartet.");
}

void FinaliseErrorLog()
{
    WriteErrorLog("Programm wurde beendet:");
}
