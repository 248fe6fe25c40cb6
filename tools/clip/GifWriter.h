#pragma once
// Pictures into an animated GIF (giflib), looping forever. Each frame has a palette of its own
// (Quantiser: exact where the picture has at most 256 colours) and stores only the rectangle that
// changed, its unchanged pixels transparent (a picture equal to the one before stores one
// transparent pixel: every picture keeps a frame of its own and its time).
// Quantising and compressing run on worker threads, frames in any order; the file is the same
// whatever the number of workers.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace clip {

class GifWriter {
public:
    // workers: threads of its own (0: everything on the caller's thread, inside Add and Finish).
    GifWriter(int width, int height, unsigned workers);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // The next picture (X1R5G5B5, row after row), shown until endMs (a multiple of 10 ms after the
    // last picture's end). Copies it; waits while the workers are too far behind. Raises
    // std::runtime_error, also for an error a worker met.
    void Add(std::span<const std::uint16_t> picture, std::uint64_t endMs);

    // The whole file once every picture is added; raises std::runtime_error (also when no picture
    // was added). Takes no pictures after this.
    std::vector<std::uint8_t> Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace clip
