// The command line and the standard streams on Windows. argv is in the ANSI code page, so the
// arguments come from the wide command line instead; a console takes wide text, everything else
// gets the UTF-8 bytes. A window program (dxtest.exe) starts without streams: it borrows its
// parent's console when there is one, else its answer goes into a message box.

#include "os/CommandLine.h"

#include <cstdio>

#include <windows.h>

#include <shellapi.h>

namespace os {
namespace {

std::string Utf8FromWide(const wchar_t* wide)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.pop_back(); // the terminating zero
    return text;
}

std::wstring WideFromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

DWORD HandleNumber(Stream stream)
{
    return stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

// A console, a file, a pipe or a device: anything that takes what is written.
bool LeadsAnywhere(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) // out of memory: the ANSI arguments are all there is
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> arguments;
    for (int index = 1; index < count; ++index)
        arguments.push_back(Utf8FromWide(wide[index]));
    ::LocalFree(wide);
    return arguments;
}

void WriteStream(Stream stream, std::string_view text)
{
    std::FILE* const file = stream == Stream::Output ? stdout : stderr;
    std::fflush(file);
    const HANDLE handle = ::GetStdHandle(HandleNumber(stream));
    DWORD mode = 0;
    if (!LeadsAnywhere(handle) || !::GetConsoleMode(handle, &mode)) {
        // A file or a pipe: the UTF-8 bytes, with the C library's CR LF line ends.
        std::fwrite(text.data(), 1, text.size(), file);
        std::fflush(file);
        return;
    }
    const std::wstring wide = WideFromUtf8(text);
    for (std::size_t done = 0; done < wide.size();) {
        const DWORD chunk = static_cast<DWORD>(wide.size() - done > 8192 ? 8192 : wide.size() - done);
        DWORD written = 0;
        if (!::WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0)
            return; // a console that takes nothing more: nobody is there to tell
        done += written;
    }
}

void AttachParentConsole()
{
    const bool output = LeadsAnywhere(::GetStdHandle(STD_OUTPUT_HANDLE));
    const bool error = LeadsAnywhere(::GetStdHandle(STD_ERROR_HANDLE));
    if ((output && error) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    if (!output)
        ::SetStdHandle(STD_OUTPUT_HANDLE, console);
    if (!error)
        ::SetStdHandle(STD_ERROR_HANDLE, console);
}

void TellUser(Stream stream, std::string_view title, std::string_view text)
{
    if (LeadsAnywhere(::GetStdHandle(HandleNumber(stream)))) {
        WriteStream(stream, text);
        return;
    }
    const UINT icon = stream == Stream::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), MB_OK | MB_SETFOREGROUND | icon);
}

} // namespace os
