// A clip of a recorded run in a web page: the page's clip worker (web/site/dxtest-clip.js) hands a
// replay's bytes to this small WebAssembly module, which plays them without a display, as the
// desktop's F9 does, and gives the clip's pictures one by one with the time each ends: as RGBA for
// the browser's own video encoder, or straight into an animated GIF where the browser has none.
// Everything is on the worker's one thread; the worker asks for one picture at a time, so that it
// can report progress and be stopped between two.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>

#include "dxtest/Version.h"
#include "replay/ReplayFormat.h"
#include "programs/common/Replays.h"
#include "runtime/Process.h"
#include "shell/Main.h"
#include "shell/Shell.h"
#include "platform/DxAdapter.h"
#include "platform/PixelFormat.h"
#include "backends/headless/HeadlessBackend.h"
#include "tools/clip/ClipEncoder.h"
#include "tools/clip/ReplayClip.h"

namespace {

constexpr std::size_t kPixels = static_cast<std::size_t>(platform::kScreenWidth) * platform::kScreenHeight;

// The replay played before anything is made: what cannot be played is refused at the start.
struct Played {
    explicit Played(std::vector<std::uint8_t> bytes) : Bytes(std::move(bytes))
    {
        replay::MemorySource whole(Bytes);
        Header = replay::Validate(whole);
    }
    std::vector<std::uint8_t> Bytes;
    replay::Header Header;
};

struct WebClip {
    WebClip(std::vector<std::uint8_t> bytes, bool gif)
        : Replay(std::move(bytes)), Replays(Backend, kDxtestVersion), Options(PlayedOptions()),
          Adapter(Replays.Backend()), Shell(Adapter, std::move(Options)),
          Pictures({.Frames = Replay.Header.FrameCount,
                    .MilliFramesPerSecond = Replay.Header.MilliFramesPerSecond != 0 ? Replay.Header.MilliFramesPerSecond
                                                                                    : 60000,
                    .OutputFramesPerSecond = clip::kReplayClipFramesPerSecond},
                   // A video could time its pictures to the millisecond; it takes the GIF's pictures
                   // and times instead, so that a clip is the same whichever form the browser allows.
                   clip::UnitsOf(clip::Format::Gif))
    {
        if (gif)
            Gif.emplace(clip::Settings{.Kind = clip::Format::Gif, .WebpQuality = std::nullopt, .Workers = 0});
        else
            Rgba.resize(kPixels);
        Shell.InitAll();
    }

    // Plays on to the next picture of the clip: true with it taken (Rgba filled, or added to the
    // GIF) and EndMs set; false once the replay has been played through.
    bool Next()
    {
        while (Frame < Replay.Header.FrameCount) {
            Shell.Frame();
            ++Frame;
            if (const std::optional<std::uint64_t> end = Pictures.Take(Frame)) {
                EndMs = *end;
                const std::vector<std::uint16_t>& picture = Backend.PresentedPicture();
                if (Gif)
                    Gif->Add(picture, EndMs);
                else
                    ToRgba(picture);
                return true;
            }
        }
        return false;
    }

    Played Replay;
    platform::HeadlessBackend Backend;
    replay::Replays Replays;
    TShellOptions Options;
    platform::DxAdapter Adapter;
    TShell Shell;
    clip::Schedule Pictures;
    std::optional<clip::Encoder> Gif;
    std::vector<std::uint32_t> Rgba; // the last picture as a canvas takes it: bytes R, G, B, A
    std::uint32_t Frame = 0;
    std::uint64_t EndMs = 0;
    std::vector<std::uint8_t> File; // the finished GIF

private:
    // The live run has logged whatever the played one would log.
    static void LeaveTheLogToTheLiveRun(std::string_view) {}

    TShellOptions PlayedOptions()
    {
        TShellOptions options{.Hud = false, .ErrorLog = LeaveTheLogToTheLiveRun};
        // No pace: the frames come as fast as the worker asks for them.
        Replays.Play(std::make_unique<replay::MemorySource>(Replay.Bytes), Replay.Header, options, true);
        Replays.Attach(options);
        return options;
    }

    void ToRgba(const std::vector<std::uint16_t>& picture)
    {
        static constexpr std::array<std::uint32_t, 1U << 15U> kWordOf = [] {
            std::array<std::uint32_t, 1U << 15U> words{};
            for (std::uint32_t pixel = 0; pixel < words.size(); ++pixel) {
                const platform::Rgb8 colour = platform::WidenPixel(static_cast<std::uint16_t>(pixel));
                words[pixel] = 0xFF000000U | (std::uint32_t{colour.Blue} << 16U) | (std::uint32_t{colour.Green} << 8U) |
                               colour.Red;
            }
            return words;
        }();
        for (std::size_t at = 0; at < kPixels; ++at)
            Rgba[at] = kWordOf[picture[at] & 0x7FFFU];
    }
};

// A clip being made and why its last step failed (the worker shows it), with the program's modules
// the played run needs (the shading table, the error log in the module's own memory, the glyphs
// the worker put into its file system).
struct WebClipJob {
    WebClipJob() : Modules(Table) {}
    // The worker ends with its one clip: what a finaliser would report goes nowhere.
    ~WebClipJob()
    {
        Clip.reset();
        try {
            Modules.Finalise();
        } catch (const std::exception&) {
        }
    }
    WebClipJob(const WebClipJob&) = delete;
    WebClipJob& operator=(const WebClipJob&) = delete;

    std::array<TModuleEntry, 3> Table = ProgramModules("font.mtx");
    TModules Modules;
    std::unique_ptr<WebClip> Clip;
    std::string Error;
};

} // namespace

extern "C" {

// A clip of the replay (size bytes at bytes, uncompressed; copied): gif not 0 makes an animated
// GIF, else the pictures are handed out as RGBA. A replay that cannot be played gives a job without
// a clip: dxclip_ready is 0 and dxclip_error says why.
EMSCRIPTEN_KEEPALIVE WebClipJob* dxclip_open(const std::uint8_t* bytes, std::size_t size, int gif)
{
    auto* job = new WebClipJob;
    try {
        job->Modules.Initialise();
        job->Clip = std::make_unique<WebClip>(std::vector<std::uint8_t>(bytes, bytes + size), gif != 0);
    } catch (const replay::EReplayFile& error) {
        job->Error = std::string("the replay cannot be played: ") + error.what();
    } catch (const std::exception& error) {
        job->Error = error.what();
    }
    return job;
}

EMSCRIPTEN_KEEPALIVE int dxclip_ready(const WebClipJob* job) { return job->Clip ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* dxclip_error(const WebClipJob* job) { return job->Error.c_str(); }

// The replay's frames, and how many of them have been played.
EMSCRIPTEN_KEEPALIVE std::uint32_t dxclip_frames(const WebClipJob* job) { return job->Clip->Replay.Header.FrameCount; }
EMSCRIPTEN_KEEPALIVE std::uint32_t dxclip_played(const WebClipJob* job) { return job->Clip->Frame; }

// Plays on to the next picture: 1 with it taken, 0 once the replay is played through, -1 on an
// error (dxclip_error).
EMSCRIPTEN_KEEPALIVE int dxclip_next(WebClipJob* job)
{
    try {
        return job->Clip->Next() ? 1 : 0;
    } catch (const std::exception& error) {
        job->Error = error.what();
        return -1;
    }
}

// When the last picture taken stops being shown, in milliseconds from the clip's start.
EMSCRIPTEN_KEEPALIVE double dxclip_end_ms(const WebClipJob* job) { return static_cast<double>(job->Clip->EndMs); }

// The last picture taken, 640 x 480 RGBA (a clip that makes no GIF).
EMSCRIPTEN_KEEPALIVE const std::uint32_t* dxclip_rgba(const WebClipJob* job) { return job->Clip->Rgba.data(); }

// The GIF once every picture is in: its address (null on an error, dxclip_error) and size.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* dxclip_finish_gif(WebClipJob* job)
{
    try {
        job->Clip->File = job->Clip->Gif->Finish();
        return job->Clip->File.data();
    } catch (const std::exception& error) {
        job->Error = error.what();
        return nullptr;
    }
}
EMSCRIPTEN_KEEPALIVE std::size_t dxclip_gif_size(const WebClipJob* job) { return job->Clip->File.size(); }

EMSCRIPTEN_KEEPALIVE void dxclip_destroy(WebClipJob* job) { delete job; }

} // extern "C"
