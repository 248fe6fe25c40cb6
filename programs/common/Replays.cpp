/*
 * Puts a session between the live backend and the program, and copies the start settings between a
 * replay's header and the shell's options. Play and Record may change options, so they come before
 * Attach, which chains the session onto the scene hook.
 */
#include "programs/common/Replays.h"

#include <algorithm>
#include <utility>

namespace replay {

Replays::Replays(platform::Backend& live, std::string programVersion, std::function<std::int64_t()> now)
    : session_(live, std::move(programVersion), std::move(now))
{
}

void Replays::Play(std::unique_ptr<ByteSource> source, const Header& header, TShellOptions& options, bool keepFrameRate)
{
    // The session plays from a reference, so the source is kept here for as long as it may be
    // read.
    played_ = std::move(source);
    session_.Play(*played_);
    options.Seed = header.Seed;
    options.Sandbox = header.Scene == StartScene::Sandbox;
    options.TitleText = header.TitleText;
    if (!keepFrameRate && header.MilliFramesPerSecond != 0)
        options.FramesPerSecond = PlaybackFramesPerSecond(header);
}

void Replays::Record(TShellOptions& options)
{
    // Written back into options, so that the shell starts from the same seed the header records.
    if (!options.Seed)
        options.Seed = MillisecondsSinceMidnightUtc();
    session_.Record(Header{.ProgramVersion = session_.ProgramVersion(),
                           .Seed = *options.Seed,
                           .Scene = options.Sandbox ? StartScene::Sandbox : StartScene::Title,
                           .TitleText = options.TitleText});
}

void Replays::Attach(TShellOptions& options)
{
    options.SceneDrawn = [this, before = std::move(options.SceneDrawn)](const TMasseEngine& scene,
                                                                         const std::uint8_t* pixels, std::int32_t pitch) {
        if (before)
            before(scene, pixels, pitch);
        session_.SceneDrawn(scene, pixels, pitch);
    };
    options.ReplayPosition = [this]() -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        if (!session_.Playing())
            return std::nullopt;
        return std::pair{session_.FramesPlayed(), session_.FramesToPlay()};
    };
}

std::uint32_t PlaybackFramesPerSecond(const Header& header)
{
    // Rounds to the nearest whole rate: 59,940 gives 60,440 / 1000 = 60. A rate of 400 gives 0,
    // which the clamp raises to 1.
    return std::clamp<std::uint32_t>((header.MilliFramesPerSecond + 500) / 1000, 1, 1000);
}

} // namespace replay
