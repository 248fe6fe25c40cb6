#include "replay/ReplaySession.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "world/engine/ScanCodes.h"
#include "os/Os.h"
#include "replay/StateHash.h"

namespace replay {

Session::Session(platform::Backend& live, std::string programVersion, std::function<std::int64_t()> now)
    : live_(live), programVersion_(std::move(programVersion)), now_(std::move(now))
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
    liveInput_ = snapshot;
    ++frame_;
    if (reader_) {
        platform::InputSnapshot played;
        if (reader_->NextFrame(played, expected_)) {
            played.Keys[kScanEsc] = snapshot.Keys[kScanEsc];
            played.KeyPresses[kScanEsc] = snapshot.KeyPresses[kScanEsc];
            for (const std::uint8_t key : kProgramKeys) {
                played.Keys[key] = snapshot.Keys[key];
                played.KeyPresses[key] = snapshot.KeyPresses[key];
            }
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
            recordingStarted_ = now_();
        frameInput_ = snapshot;
        const bool mayEndRun = snapshot.Keys[kScanEsc] != 0 || snapshot.KeyPresses[kScanEsc] != 0 ||
                               snapshot.CloseRequested || snapshot.DisplayLost;
        hashFrame_ = (writer_->FrameCount() + 1) % kCheckpointInterval == 0 || mayEndRun || checkpointRequested_;
        checkpointRequested_ = false;
    }
}

void Session::SceneDrawn(const TMasseEngine& scene, const std::uint8_t* pixels, std::int32_t pitch)
{
    const bool recordHashes = writer_ && (hashFrame_ || hashThisFrame_);
    hashThisFrame_ = false;
    std::optional<Checkpoint> actual;
    if (expected_ || recordHashes)
        actual = HashState(scene.Zellen, pixels, pitch);
    if (expected_) {
        const bool inStep = *actual == *expected_;
        expected_.reset();
        if (!inStep) {
            std::string message = "replay out of step at frame " + std::to_string(frame_);
            if (recordedBy_ != programVersion_)
                message += " (recorded by version " + recordedBy_ + ", played by version " + programVersion_ + ")";
            throw EReplayOutOfStep(message);
        }
    }
    if (writer_)
        writer_->AddFrame(frameInput_, recordHashes ? actual : std::nullopt);
}

std::vector<std::uint8_t> Session::RecordedSoFar() const
{
    if (!writer_)
        return {};
    const std::uint32_t frames = writer_->FrameCount();
    const double seconds = static_cast<double>(now_() - recordingStarted_) / 1e9;
    const double rate = frames > 1 && seconds > 0 ? frames / seconds : 0.0;
    Writer finished = *writer_; // the newest frame stays pending in the one that goes on
    return finished.Finish(static_cast<std::uint32_t>(std::lround(std::min(rate, 1e6) * 1000.0)));
}

std::vector<std::uint8_t> Session::FinishRecording()
{
    std::vector<std::uint8_t> bytes = RecordedSoFar();
    writer_.reset();
    return bytes;
}

} // namespace replay
