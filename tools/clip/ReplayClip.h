#pragma once
// A clip of a recorded run, made beside the live one: the replay is played without a display on a
// thread of its own (at the lower priority, so that the live run keeps its pace) and its pictures,
// the scene alone, encoded as they come. The desktop's F9 hands the run so far to it.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "programs/common/Keeper.h"
#include "tools/clip/ClipEncoder.h"

namespace clip {

// The clip's own rate: enough for the masses' flow, and half the pictures of a 60 frames a
// second run.
constexpr std::uint32_t kReplayClipFramesPerSecond = 30;

class ReplayClip final : public replay::ClipJob {
public:
    // replay: the bytes of a recording (uncompressed); version: the program's, as a player names it.
    ReplayClip(std::vector<std::uint8_t> replay, std::string version, Format format = Format::Gif);
    // Stops the clip at its next frame and waits for the thread.
    ~ReplayClip() override;
    ReplayClip(const ReplayClip&) = delete;
    ReplayClip& operator=(const ReplayClip&) = delete;

    std::pair<std::uint32_t, std::uint32_t> Progress() const override { return {played_, total_}; }
    bool Finished() const override { return finished_; }
    std::vector<std::uint8_t> TakeClip() override;

private:
    void Make();

    std::vector<std::uint8_t> replay_;
    std::string version_;
    Format format_;
    std::atomic<std::uint32_t> played_ = 0;
    std::atomic<std::uint32_t> total_ = 0;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> finished_ = false;
    std::vector<std::uint8_t> clip_;
    std::exception_ptr error_;
    std::thread thread_;
};

} // namespace clip
