#pragma once
// Paths for the Windows files of the OS module's system calls. A plain header.

#include <filesystem>
#include <string>

namespace os {

// The path as the wide calls take it: as it is while it is short; longer than MAX_PATH allows
// (less room for a file name in a new folder), absolute with the \\?\ prefix, under which Windows
// takes paths of up to 32,767 characters whether or not long paths are switched on for the
// system. Such a path is taken literally, so it is made absolute and normalised here first.
std::wstring SystemPath(const std::filesystem::path& path);

} // namespace os
