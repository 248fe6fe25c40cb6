#pragma once
// Pictures into an animated WebP (libwebp's animation encoder), looping forever: lossless, where
// every decoded pixel equals the picture, or lossy at a quality. The encoder stores only the
// rectangle that changed, and a picture equal to the one before lengthens that one.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace clip {

class WebpWriter {
public:
    // lossyQuality: 0 to 100, none for lossless.
    WebpWriter(int width, int height, std::optional<int> lossyQuality);
    ~WebpWriter();
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    // The next picture (X1R5G5B5, row after row), shown until endMs (after the last picture's end).
    // Raises std::runtime_error.
    void Add(std::span<const std::uint16_t> picture, std::uint64_t endMs);

    // The whole file, once every picture is added; raises std::runtime_error (also when no
    // picture was added). Takes no pictures after this.
    std::vector<std::uint8_t> Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace clip
