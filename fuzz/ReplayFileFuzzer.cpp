// Fuzzes the replay reader with any file, as the programs read one: inflated a window at a time,
// then every frame read. A file is either played through or refused with EReplayFile; anything
// else (a crash, another error, a leak, memory beyond the window and one frame) is a fault. The
// same bytes are read once more as an inflated stream, so the frames themselves are reached too.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

#include "replay/Deflate.h"
#include "replay/ReplayFormat.h"

namespace {

void ReadWhole(replay::ByteSource& source)
{
    try {
        replay::Validate(source);
    } catch (const replay::EReplayFile&) {
        // refused with a message: what a damaged file must get
    } catch (const std::exception& error) {
        std::fprintf(stderr, "replay reader fault: %s\n", error.what());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    replay::InflateSource compressed(bytes);
    ReadWhole(compressed);
    replay::MemorySource plain(bytes);
    ReadWhole(plain);
    return 0;
}
