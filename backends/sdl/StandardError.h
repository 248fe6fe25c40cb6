#pragma once
// The backend's notes for the user: one line on standard error, named after the program.

#include <string>
#include <string_view>

#include "os/CommandLine.h"

namespace platform {

inline void WriteStandardError(std::string_view message)
{
    std::string line = "dxtest: ";
    line.append(message).append("\n");
    os::WriteStream(os::Stream::Error, line);
}

} // namespace platform
