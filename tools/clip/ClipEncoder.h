#pragma once
// A clip of a run: pictures in, an animated GIF or WebP out. A plain library (the standard library,
// giflib and libwebp; no platform, no files): a program hands it each picture as it is drawn and
// the time it stops being shown (clip::Schedule decides both), from whichever one thread it likes,
// and writes the bytes Finish returns where it likes. With workers the encoding runs on threads of
// its own, so a program that plays on while its clip is made loses only what Add costs: a copy of
// the picture, or a wait while the workers are behind.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tools/clip/ClipTiming.h"

namespace clip {

enum class Format { Gif, Webp };

struct Settings {
    Format Kind = Format::Gif;
    std::optional<int> WebpQuality; // 0 to 100: lossy WebP; none: lossless
    unsigned Workers = 0;           // encoding threads; 0: all on the caller's thread
    int Width = 640;
    int Height = 480;
};

// The format's time unit and shortest display time, for the Schedule.
TimeUnits UnitsOf(Format format);

class Encoder {
public:
    explicit Encoder(const Settings& settings);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // The next picture (X1R5G5B5, row after row), shown until endMs, a time of the format's unit
    // after the last picture's end. Raises std::runtime_error, also for an error met by a worker.
    void Add(std::span<const std::uint16_t> picture, std::uint64_t endMs);

    // The whole file once every picture is added; raises std::runtime_error (also when no picture
    // was added).
    std::vector<std::uint8_t> Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace clip
