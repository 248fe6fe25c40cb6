/*
 * Loads a compressed replay into memory and proves it playable by inflating and checking it once
 * from start to end before a File is made of it. Frames then inflates the same bytes again for
 * playing, and WriteFile goes the other way.
 */
#include "replay/ReplayFile.h"

#include <string>
#include <utility>

#include "os/AtomicFile.h"
#include "os/Os.h"
#include "replay/Deflate.h"
#include "runtime/Errors.h"

namespace replay {

File::File(std::vector<std::uint8_t> compressed, Header header)
    : compressed_(std::move(compressed)), header_(std::move(header))
{
}

File File::Read(const std::filesystem::path& path)
{
    const std::string name = os::DisplayName(path);
    std::vector<std::uint8_t> compressed;
    try {
        // One byte more than the limit is asked for, so that the size check below can tell a file
        // at the limit from one over it.
        compressed = os::ReadRegularFile(path, kMaxFileSize + 1);
    } catch (const EInOutError& error) {
        throw EReplayFile(error.Message());
    }
    if (compressed.size() > kMaxFileSize)
        throw EReplayFile(name + ": the file is too large for a replay (over " +
                          std::to_string(kMaxFileSize / (1024 * 1024)) + " MiB)");
    try {
        InflateSource source(compressed);
        Header header = Validate(source);
        // source still views these bytes, so it must not be read after the move; the header is its
        // own copy by then.
        return File(std::move(compressed), std::move(header));
    } catch (const EReplayFile& error) {
        throw EReplayFile(name + ": " + error.what());
    }
}

std::unique_ptr<ByteSource> File::Frames() const
{
    return std::make_unique<InflateSource>(compressed_);
}

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> replay)
{
    os::WriteFileAtomically(path, Deflate(replay));
}

} // namespace replay
