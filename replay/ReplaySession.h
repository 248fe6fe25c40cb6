#pragma once
// A replay's place in a run: a Backend between the adapter and the real backend, so that a played
// frame's input reaches every reader of the frame as a live one would, and the shell's hook after
// each scene step, where the hashes are made, stored and compared.
//
// While a replay plays, the live input is ignored but for Esc, the close request, the loss of the
// display and the program's own keys (kProgramKeys: help, screenshot, the replay's pace); after
// its last frame the user takes over and the run goes on live. A recording
// takes every frame's input as the frame saw it, the played ones included.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "world/engine/MEngine.h"
#include "os/Os.h"
#include "replay/ReplayFormat.h"
#include "runtime/Errors.h"
#include "platform/Backend.h"

namespace replay {

// The exit code of a run whose replay went out of step.
constexpr int kOutOfStepExitCode = 3;

// A played frame's scene differs from the one recorded: the run stops with kOutOfStepExitCode.
class EReplayOutOfStep : public EEndsRun {
public:
    explicit EReplayOutOfStep(std::string message) : EEndsRun(std::move(message), kOutOfStepExitCode) {}
};

class Session final : public platform::Backend {
public:
    // programVersion: this program's, named when a played replay goes out of step. now: the steady
    // clock in nanoseconds, which times a recording's mean frame rate.
    Session(platform::Backend& live, std::string programVersion,
            std::function<std::int64_t()> now = os::SteadyNanoseconds);

    // Plays the replay source holds (validated already) from the next frame on; the source must
    // outlive the playing.
    void Play(ByteSource& source);
    // Records every frame from the next one on into a replay with this header.
    void Record(Header header);

    const std::string& ProgramVersion() const { return programVersion_; }

    // Whether a replay is playing, and where: frames played so far of how many.
    bool Playing() const { return reader_.has_value(); }
    std::uint32_t FramesPlayed() const { return reader_ ? reader_->FramesRead() : 0; }
    std::uint32_t FramesToPlay() const { return reader_ ? reader_->GetHeader().FrameCount : 0; }

    // After each frame's scene step, with the grid and the picture as the scene left them: compares
    // a played frame's stored hashes (EReplayOutOfStep when they differ) and records the frame.
    // A recording hashes every 60th frame and a frame whose input may end the run (Esc, the close
    // request, the display lost); a run that ends otherwise (an error) ends its replay at the
    // newest 60th frame.
    void SceneDrawn(const TMasseEngine& scene, const std::uint8_t* pixels, std::int32_t pitch);
    // The next frame is hashed too, so that what is recorded once it is done ends there (a page
    // shares a run after the frame that follows the user's asking).
    void RequestCheckpoint() { checkpointRequested_ = true; }
    // The frame being recorded is hashed too (called before its scene is drawn), so that what is
    // recorded once it is done ends with it.
    void HashThisFrame() { hashThisFrame_ = true; }
    // The live backend's input of the newest poll, also while a replay plays.
    const platform::InputSnapshot& LiveInput() const { return liveInput_; }

    bool Recording() const { return writer_.has_value(); }
    std::uint32_t FramesRecorded() const { return writer_ ? writer_->FrameCount() : 0; }
    // The replay of the frames recorded so far, uncompressed, with their mean frame rate (up to the
    // newest frame with hashes: see SceneDrawn); the recording goes on.
    std::vector<std::uint8_t> RecordedSoFar() const;
    // Ends the recording: the replay, uncompressed.
    std::vector<std::uint8_t> FinishRecording();

    // --- Backend: everything goes to the live backend; the input is the replay's while it plays.
    bool InstanceRunning(std::string_view key) override { return live_.InstanceRunning(key); }
    bool ClaimInstance(std::string_view key) override { return live_.ClaimInstance(key); }
    bool OpenWindow(std::string_view title) override { return live_.OpenWindow(title); }
    platform::DisplayStart StartDisplay() override { return live_.StartDisplay(); }
    bool ShowFullScreen() override { return live_.ShowFullScreen(); }
    void Hide() override { live_.Hide(); }
    void SetDisplayLossHandler(platform::DisplayLossHandler handler) override
    {
        live_.SetDisplayLossHandler(std::move(handler));
    }
    platform::PresentResult Present(const std::uint16_t* picture, int pitch) override
    {
        return live_.Present(picture, pitch);
    }
    void PollInput(platform::InputSnapshot& snapshot) override;
    bool CaptureMouse(bool capture) override { return live_.CaptureMouse(capture); }
    void ShowCursor(bool show) override { live_.ShowCursor(show); }
    void WantTypedText(bool want) override { live_.WantTypedText(want); }
    void ShowMessageBox(std::string_view title, std::string_view text, int exitCode) override
    {
        live_.ShowMessageBox(title, text, exitCode);
    }

private:
    platform::Backend& live_;
    std::string programVersion_;
    std::uint32_t frame_ = 0; // frames polled

    std::optional<Reader> reader_;
    std::string recordedBy_;
    std::optional<Checkpoint> expected_; // the played frame's stored hashes

    std::optional<Writer> writer_;
    platform::InputSnapshot frameInput_; // what the frame being recorded saw
    bool hashFrame_ = false;             // the frame being recorded is hashed
    bool checkpointRequested_ = false;
    bool hashThisFrame_ = false;
    platform::InputSnapshot liveInput_;
    std::function<std::int64_t()> now_;
    std::int64_t recordingStarted_ = 0;  // the clock at the recording's first frame
};

} // namespace replay
