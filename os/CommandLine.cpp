#include "os/CommandLine.h"

#include <cstdio>

namespace os {

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    if (argc < 1)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

void WriteStream(Stream stream, std::string_view text)
{
    std::FILE* const file = stream == Stream::Output ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

void AttachParentConsole()
{
    // A POSIX program inherits its streams, whatever started it.
}

void TellUser(Stream stream, std::string_view, std::string_view text)
{
    WriteStream(stream, text);
}

} // namespace os
