#pragma once
// The backend's notes for the user: one line on standard error, named after the program.

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

inline void WriteStandardError(std::string_view message)
{
    std::string line = "dxtest: ";
    line.append(message).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace platform
