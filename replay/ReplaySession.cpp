#include "replay/ReplaySession.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "os/Os.h"
#include "replay/StateHash.h"

namespace replay {

namespace {
constexpr std::uint8_t kScanEsc = 0x01;
}

Session::Session(platform::Backend& live, std::string programVersion)
    : live_(live), programVersion_(std::move(programVersion))
{
}

void Session::Play(ByteSource& source)
{
    reader_.emplace(source);
    recordedBy_ = reader_->GetHeader().ProgramVersion;
    expected_.reset();
}

void Session::Record(Header header)
{
    writer_.emplace(std::move(header));
}

void Session::PollInput(platform::InputSnapshot& snapshot)
{
    live_.PollInput(snapshot);
    ++frame_;
    if (reader_) {
        platform::InputSnapshot played;
        if (reader_->NextFrame(played, expected_)) {
            played.Keys[kScanEsc] = snapshot.Keys[kScanEsc];
            played.KeyPresses[kScanEsc] = snapshot.KeyPresses[kScanEsc];
            played.CloseRequested = snapshot.CloseRequested;
            played.DisplayLost = snapshot.DisplayLost;
            snapshot = std::move(played);
        } else {
            reader_.reset(); // the replay is over: the user takes over from here
            expected_.reset();
        }
    }
    if (writer_) {
        if (writer_->FrameCount() == 0)
            recordingStarted_ = os::SteadyNanoseconds();
        frameInput_ = snapshot;
    }
}

void Session::SceneDrawn(const TMasseEngine& scene, const std::uint8_t* pixels, std::int32_t pitch)
{
    if (!expected_ && !writer_)
        return;
    const Checkpoint actual = HashState(scene.Zellen, pixels, pitch);
    if (expected_) {
        const bool inStep = actual == *expected_;
        expected_.reset();
        if (!inStep) {
            std::string message = "replay out of step at frame " + std::to_string(frame_);
            if (recordedBy_ != programVersion_)
                message += " (recorded by version " + recordedBy_ + ", played by version " + programVersion_ + ")";
            throw EReplayOutOfStep(message);
        }
    }
    if (writer_)
        writer_->AddFrame(frameInput_, actual);
}

std::vector<std::uint8_t> Session::FinishRecording()
{
    if (!writer_)
        return {};
    const std::uint32_t frames = writer_->FrameCount();
    const double seconds = static_cast<double>(os::SteadyNanoseconds() - recordingStarted_) / 1e9;
    const double rate = frames > 1 && seconds > 0 ? frames / seconds : 0.0;
    std::vector<std::uint8_t> bytes =
        writer_->Finish(static_cast<std::uint32_t>(std::lround(std::min(rate, 1e6) * 1000.0)));
    writer_.reset();
    return bytes;
}

} // namespace replay
