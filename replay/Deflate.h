#pragma once
// A replay file is its bytes in one zlib stream (deflate, RFC 1950), the form the browsers'
// CompressionStream("deflate") reads and writes too.

#include <cstdint>
#include <span>
#include <vector>

#include <zlib.h>

#include "replay/ReplayFormat.h"

namespace replay {

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> bytes);

// Inflates a file's bytes as they are read, a window at a time: however far a stream would
// inflate, no more than the window is held at once.
class InflateSource final : public ByteSource {
public:
    explicit InflateSource(std::span<const std::uint8_t> compressed);
    ~InflateSource() override;
    InflateSource(const InflateSource&) = delete;
    InflateSource& operator=(const InflateSource&) = delete;

    bool Read(std::span<std::uint8_t> out) override;
    bool AtEnd() override;

private:
    // More output into the window; false at the stream's end.
    bool Refill();

    std::span<const std::uint8_t> compressed_;
    z_stream stream_{};
    std::vector<std::uint8_t> window_;
    std::size_t windowStart_ = 0;
    std::size_t windowEnd_ = 0;
    bool ended_ = false;    // no more output will come
    bool complete_ = false; // the stream ended as a whole stream does
};

} // namespace replay
