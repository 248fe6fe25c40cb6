#pragma once
// What the user typed and what the programs say back, as UTF-8 text on every system.
// os/CommandLine.cpp serves POSIX, os/CommandLineWin32.cpp Windows, where argv holds the arguments
// in the ANSI code page (every character outside it replaced by a look-alike) and a window program
// starts without any standard stream.

#include <string>
#include <string_view>
#include <vector>

namespace os {

// The arguments after the program's name, as UTF-8: on Windows from the wide command line, which
// holds them as typed; elsewhere argv as it is (the system's bytes).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

enum class Stream { Output, Error };

// Writes UTF-8 text to standard output or error: as wide text when the stream is a Windows
// console, as the bytes themselves otherwise (a file, a pipe, a terminal).
void WriteStream(Stream stream, std::string_view text);

// For a window program, whose messages on Windows would otherwise go nowhere: when it has no
// standard streams and was started from a console, it writes into that console from now on.
void AttachParentConsole();

// A window program's answer to its command line: written to the stream when that leads anywhere,
// else (Windows, started without a console) shown in a message box titled title, which waits
// until the user dismisses it.
void TellUser(Stream stream, std::string_view title, std::string_view text);

} // namespace os
