/*
 * Reads in rounds into a buffer sized ahead of the data, and trims it to the filled count at the
 * end.
 */
#include "os/ReadLoop.h"

#include <algorithm>
#include <cerrno>

#include "os/Os.h"

namespace os {
namespace {

// The first buffer's size; it doubles while the file goes on.
constexpr std::size_t kFirstBuffer = 64 * 1024;

} // namespace

std::vector<std::uint8_t> ReadUpTo(const std::filesystem::path& file, std::size_t limit, const ReadCall& read)
{
    std::vector<std::uint8_t> bytes(std::min(limit, kFirstBuffer));
    std::size_t filled = 0;
    while (filled < limit) {
        // Comparing with half the limit keeps the doubling from overflowing or passing the limit:
        // with a limit of 100 KiB, 64 KiB is more than 50 KiB, so the buffer goes straight to 100
        // KiB.
        if (filled == bytes.size())
            bytes.resize(bytes.size() > limit / 2 ? limit : bytes.size() * 2);
        const std::size_t room = std::min(bytes.size() - filled, kLargestRead);
        const ReadChunk got = read(bytes.data() + filled, room);
        if (got.Error == EINTR)
            continue;
        if (got.Error != 0)
            RaiseFileError(file, got.Error);
        if (got.Bytes == 0)
            break;
        filled += std::min(got.Bytes, room);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace os
