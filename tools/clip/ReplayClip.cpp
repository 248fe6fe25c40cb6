/*
 * Plays a recorded run again on a thread of its own, against a headless backend, and encodes the
 * pictures it presents into a clip held in memory. The constructor starts that thread, and the
 * destructor stops and joins it. The outcome, clip or exception, is stored before finished_ is
 * set, and TakeClip refuses to touch it earlier.
 */
#include "tools/clip/ReplayClip.h"

#include <stdexcept>

#include "os/Os.h"
#include "replay/ReplayFormat.h"
#include "programs/common/Replays.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "backends/headless/HeadlessBackend.h"

namespace clip {

namespace {

// The live run has logged whatever the played one would log: the same frames, the same masses.
void LeaveTheLogToTheLiveRun(std::string_view) {}

} // namespace

// Make may run before this constructor returns, so the members it uses must be declared ahead of
// thread_.
ReplayClip::ReplayClip(std::vector<std::uint8_t> replay, std::string version, Format format)
    : replay_(std::move(replay)), version_(std::move(version)), format_(format), thread_([this] { Make(); })
{
}

ReplayClip::~ReplayClip()
{
    // Make looks at this only between frames, so the join still waits out a frame, or the
    // encoder's Finish, already under way.
    stop_ = true;
    thread_.join();
}

std::vector<std::uint8_t> ReplayClip::TakeClip()
{
    if (!finished_)
        throw std::logic_error("the clip is not finished");
    if (error_)
        std::rethrow_exception(error_);
    // Moved out, so the clip can be taken only once; a stored error is raised at each call.
    return std::move(clip_);
}

void ReplayClip::Make()
{
    os::LowerThisThreadsPriority();
    try {
        replay::MemorySource whole(replay_);
        const replay::Header header = replay::Validate(whole);
        total_ = header.FrameCount;

        platform::HeadlessBackend backend;
        replay::Replays replays(backend, version_);
        TShellOptions options{.Hud = false, .ErrorLog = LeaveTheLogToTheLiveRun};
        // No pace: the frames come as fast as the thread gets them.
        replays.Play(std::make_unique<replay::MemorySource>(replay_), header, options, true);
        replays.Attach(options);
        platform::DxAdapter adapter(replays.Backend());
        TShell shell(adapter, std::move(options));
        shell.InitAll();

        // A rate of 0 in the header is taken as 60000, that is 60 frames a second.
        Schedule pictures({.Frames = header.FrameCount,
                           .MilliFramesPerSecond = header.MilliFramesPerSecond != 0 ? header.MilliFramesPerSecond : 60000,
                           .OutputFramesPerSecond = kReplayClipFramesPerSecond},
                          UnitsOf(format_));
        Encoder encoder({.Kind = format_, .WebpQuality = std::nullopt, .Workers = 0});
        for (std::uint32_t frame = 1; frame <= header.FrameCount; ++frame) {
            if (stop_)
                throw std::runtime_error("the clip was stopped");
            shell.Frame();
            // A frame without an end time is played but adds no picture.
            if (const std::optional<std::uint64_t> endMs = pictures.Take(frame))
                encoder.Add(backend.PresentedPicture(), *endMs);
            played_ = frame;
        }
        clip_ = encoder.Finish();
    } catch (...) {
        // An exception leaving the thread's function would end the whole program, so it is kept
        // for TakeClip to raise.
        error_ = std::current_exception();
    }
    finished_ = true;
}

} // namespace clip
