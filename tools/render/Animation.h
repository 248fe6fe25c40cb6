#pragma once
// The pictures of a run as one lossless animated WebP, through libwebp's animation encoder.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Collects 640 x 480 X1R5G5B5 pictures into an animation that shows each for the same time and
// loops forever. Lossless: every decoded pixel equals the PNG of the same picture. A picture equal
// to the one before is not stored again; the one before is shown that much longer.
class AnimationEncoder {
public:
    explicit AnimationEncoder(std::uint32_t delayMs);
    ~AnimationEncoder();
    AnimationEncoder(const AnimationEncoder&) = delete;
    AnimationEncoder& operator=(const AnimationEncoder&) = delete;

    // Encodes the picture as the next frame; raises std::runtime_error.
    void Add(std::span<const std::uint16_t> picture);

    // The whole file, once every picture is added; raises std::runtime_error (also when no
    // picture was added). The encoder takes no pictures after this.
    std::vector<std::uint8_t> Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};
