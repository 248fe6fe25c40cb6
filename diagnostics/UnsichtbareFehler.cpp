/*
 * Appends entries to the error log. WriteErrorLog has FormatGroup build the whole entry before a
 * single append, and the start and end entries take the same way. LogDirectory is worked out anew
 * for each write, so no path is kept between calls.
 */
#include "diagnostics/UnsichtbareFehler.h"

#include <cstdio>
#include <string>

#include "os/Os.h"
#include "runtime/Process.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string FormatGroup(std::string_view message)
{
    // Eight digits and the terminator: 0x1A2B becomes 00001A2B.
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
    if (auto configured = os::EnvironmentPath("DXTEST_LOG_DIR"); !configured.empty())
        return configured;
    std::filesystem::path directory = os::DefaultStateDirectory();
    os::MakePrivateDirectories(directory);
    return directory;
}

void WriteErrorLog(std::string_view message)
{
    os::AppendToFile(LogDirectory() / "fehler.txt", FormatGroup(message));
}

void InitialiseErrorLog()
{
    WriteErrorLog("Programm wurde gestartet.");
}

void FinaliseErrorLog()
{
    WriteErrorLog("Programm wurde beendet:");
}
