#pragma once
// Replay files: read whole and checked before a run plays them, written whole or not at all when a
// recording run ends.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "replay/ReplayFormat.h"

namespace replay {

// The largest replay file a program reads. A day of frames at 60 a second, a key pressed in every
// one, deflates to far less.
constexpr std::size_t kMaxFileSize = 64 * 1024 * 1024;

class File {
public:
    // Reads the file and checks the whole replay in it; raises EReplayFile naming the file and
    // what is wrong with it (one it cannot read included).
    static File Read(const std::filesystem::path& path);

    const Header& GetHeader() const { return header_; }
    // The replay's frames from its start, inflated as they are read; the file object must
    // outlive it.
    std::unique_ptr<ByteSource> Frames() const;

private:
    File(std::vector<std::uint8_t> compressed, Header header);
    std::vector<std::uint8_t> compressed_;
    Header header_;
};

// Deflates a recorded replay into path, atomically: after any failure, however it ends, the path
// holds its old content or none. Raises os::EFileWrite.
void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> replay);

} // namespace replay
