#pragma once
// Reading a file whole, up to a limit, over any system's read call: the loop, the short reads and
// the limit are the same on every system, so they are written once here and each system's file
// hands in only its call. A plain header.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace os {

// What one read call gave: the bytes it read (0 at the end of the file), or the errno of its
// failure (Bytes is then 0).
struct ReadChunk {
    std::size_t Bytes = 0;
    int Error = 0;
};

// Fills at most size bytes at into from the file, where the previous call stopped.
using ReadCall = std::function<ReadChunk(std::uint8_t* into, std::size_t size)>;

// No call asks for more than this: Windows' reads count in an int.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

// Calls read until limit bytes are in or the file ends, and returns what it read. A call
// interrupted by a signal (EINTR) is made again; any other failure raises EInOutError naming
// file. The buffer grows with what arrives, so a generous limit costs nothing for a small file.
std::vector<std::uint8_t> ReadUpTo(const std::filesystem::path& file, std::size_t limit, const ReadCall& read);

} // namespace os
