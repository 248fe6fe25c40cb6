#pragma once
// The name a file is written under before it is renamed onto its target, the same on every
// system; each atomic writer hands in only its process's id. A plain header.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace os {

// A temporary name may be this long even beside a shorter target; every file system we write to
// takes names of this length.
constexpr std::size_t kShortNameLimit = 32;

// A hidden name beside place: "." and place's own name, cut so that the whole is never longer
// than that name or kShortNameLimit, whichever is more, then "~" and six letters or digits, the
// lowest base-36 digits of mix (lowest first). So a target whose name is legal always has a legal
// temporary name. Lengths count the system's own characters (bytes on POSIX, UTF-16 units on
// Windows).
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& place, std::uint64_t mix);

// A number for TemporaryNameBeside that differs from call to call, within the process (a counter)
// and between processes (their id and the clock).
std::uint64_t TemporaryNameMix(std::uint64_t processId);

} // namespace os
