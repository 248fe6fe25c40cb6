// The program in a web page. The page (web/site/dxtest-page.js) starts a session, runs one turn per
// animation frame, forwards its keyboard and mouse events, and ends the session; each call hands
// back the session it was given at the start, so nothing here is global. Every run is recorded in
// memory, and a session may play a replay from its first frame (web/site/dxtest-replay.js carries
// the bytes: it inflates and deflates them, so the page needs no zlib).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <emscripten/emscripten.h>

#include "dxtest/Version.h"
#include "replay/ReplayFormat.h"
#include "programs/common/Replays.h"
#include "world/scene/Sandkasten.h"
#include "shell/Main.h"
#include "shell/ProgramOptions.h"
#include "platform/DxAdapter.h"
#include "backends/web/KeyCodes.h"
#include "programs/web/Shortcuts.h"
#include "backends/web/WebBackend.h"

namespace {

// The page downloads the logs from here; it also carries them over into the next start.
constexpr char kLogDirectory[] = "/logs";

struct WebSession {
    // played: a replay's uncompressed bytes to play from the first frame, or none; refusal: why
    // the page's parameters cannot be run (empty: they can). A replay that is not one this program
    // can play is refused too, before anything starts.
    WebSession(int frameLimit, platform::PictureForm form, TShellOptions options, std::vector<std::uint8_t> played,
               std::string refusal)
        : Backend(frameLimit, form), Replays(Backend, kDxtestVersion), Adapter(Replays.Backend()),
          Played(std::move(played)), Refusal(std::move(refusal)), Program(Adapter, WithReplays(std::move(options)))
    {
    }

    platform::WebBackend Backend;
    replay::Replays Replays;
    platform::DxAdapter Adapter;
    std::vector<std::uint8_t> Played; // what the replay's source reads, for the whole run
    // Why the page's parameters were refused (as the desktop refuses its command line, with exit
    // code 2); the program then never starts.
    std::string Refusal;
    // Why a played replay stopped the run, for the page to show; empty while it is in step.
    std::string OutOfStep;
    std::vector<std::uint8_t> Recording; // the last recording handed to the page
    // The sandbox's flow stands in the frame drawn last: the page's Pause shows it.
    bool FlowPaused = false;
    // The sandbox's colour in the frame drawn last (0 random): the page's palette shows it.
    int Colour = 0;
    TProgram Program;

private:
    // Plays the replay given, records the run from its first frame (the played frames and the
    // user's after them) and keeps the reason a replay goes out of step.
    TShellOptions WithReplays(TShellOptions options)
    {
        if (!Played.empty() && Refusal.empty()) {
            try {
                replay::MemorySource whole(Played);
                const replay::Header header = replay::Validate(whole);
                // The page runs at the display's rate, whatever the replay was recorded at.
                Replays.Play(std::make_unique<replay::MemorySource>(Played), header, options, true);
            } catch (const replay::EReplayFile& error) {
                Refusal = error.what();
            }
        }
        if (!Refusal.empty())
            return options;
        Replays.Record(options);
        Replays.Attach(options);
        options.SceneDrawn = [this, hashes = std::move(options.SceneDrawn)](const TMasseEngine& scene,
                                                                            const std::uint8_t* pixels,
                                                                            std::int32_t pitch) {
            const auto* sandbox = dynamic_cast<const TSandkasten*>(&scene);
            FlowPaused = sandbox != nullptr && sandbox->Angehalten();
            if (sandbox != nullptr)
                Colour = sandbox->Farbwahl();
            try {
                hashes(scene, pixels, pitch);
            } catch (const replay::EReplayOutOfStep& error) {
                OutOfStep = error.what();
                throw;
            }
        };
        return options;
    }
};

constexpr int kRefusedExitCode = 2;

// pictureWords not 0: the page colours the picture's own words itself (WebGL); else it takes RGBA.
WebSession* StartSession(int pictureWords, int frameLimit, TShellOptions options, std::vector<std::uint8_t> played,
                         std::string refusal)
{
    const auto form = pictureWords != 0 ? platform::PictureForm::PictureWords : platform::PictureForm::CanvasBytes;
    std::error_code ignored; // a missing folder shows as the error log's own failure
    std::filesystem::create_directories(kLogDirectory, ignored);
    setenv("DXTEST_LOG_DIR", kLogDirectory, 1);
    auto* session = new WebSession(frameLimit, form, std::move(options), std::move(played), std::move(refusal));
    if (session->Refusal.empty())
        session->Program.Start();
    return session;
}

} // namespace

extern "C" {

// Every start takes pictureWords first: 0 when the page's canvas takes RGBA bytes (a 2D canvas), 1
// when it takes the picture's 16-bit words and colours them through dxweb_palette (WebGL).

// Starts the program: seeded from the clock unless hasSeed, ending by itself after frameLimit
// frames when that is above 0, spelling text (UTF-8; null: the usual title) and starting in the
// sandbox when sandbox is not 0. A text the title cannot spell is refused before anything starts
// (dxweb_refusal says why). The session stays until dxweb_destroy, also once the program has ended.
EMSCRIPTEN_KEEPALIVE WebSession* dxweb_start(int pictureWords, int hasSeed, std::uint32_t seed, int frameLimit,
                                             const char* text, int sandbox)
{
    TShellOptions options;
    if (hasSeed != 0)
        options.Seed = seed;
    options.Sandbox = sandbox != 0;
    std::string refusal;
    if (text != nullptr)
        refusal = TitleTextFromUtf8(text, options.TitleText);
    return StartSession(pictureWords, frameLimit, std::move(options), {}, std::move(refusal));
}

// Starts the program playing a replay: size bytes at bytes, uncompressed, which the session copies.
// The replay chooses the seed, the scene and the title's text; after its last frame the user takes
// over. A replay this program cannot play is refused before anything starts (dxweb_refusal).
EMSCRIPTEN_KEEPALIVE WebSession* dxweb_start_replay(int pictureWords, const std::uint8_t* bytes, std::size_t size,
                                                    int frameLimit)
{
    std::vector<std::uint8_t> played(bytes, bytes + size);
    std::string refusal = played.empty() ? "the replay is empty" : "";
    return StartSession(pictureWords, frameLimit, {}, std::move(played), std::move(refusal));
}

// Whether this program can play a replay (size bytes at bytes, uncompressed), without starting
// anything: the page asks before it ends the run on view, so that a file or link that cannot be
// played leaves that run alone. Writes why it cannot (cut to fit capacity, with its terminating zero)
// and gives 0; gives 1 when it can.
EMSCRIPTEN_KEEPALIVE int dxweb_check_replay(const std::uint8_t* bytes, std::size_t size, char* reason,
                                            std::size_t capacity)
{
    std::string refusal;
    if (size == 0) {
        refusal = "the replay is empty";
    } else {
        try {
            replay::MemorySource whole(std::span<const std::uint8_t>(bytes, size));
            replay::Validate(whole);
        } catch (const replay::EReplayFile& error) {
            refusal = error.what();
        }
    }
    if (refusal.empty())
        return 1;
    if (capacity > 0) {
        const std::size_t length = std::min(refusal.size(), capacity - 1);
        refusal.copy(reason, length);
        reason[length] = '\0';
    }
    return 0;
}

// A session refused before it could begin, for what the page refuses itself (a replay it cannot
// inflate): it never starts and ends with exit code 2, as every refusal does.
EMSCRIPTEN_KEEPALIVE WebSession* dxweb_start_refused(int pictureWords, const char* refusal)
{
    return StartSession(pictureWords, 0, {}, {}, refusal);
}

// The RGBA word of each of the 32768 picture colours, for the page's WebGL shader.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* dxweb_palette()
{
    return platform::CanvasPalette().data();
}

// The next frame is hashed, so that the recording, taken once that frame is done, ends there.
EMSCRIPTEN_KEEPALIVE void dxweb_request_checkpoint(WebSession* session)
{
    session->Replays.RequestCheckpoint();
}

// The run's recording so far (up to its newest hashed frame: see dxweb_request_checkpoint),
// uncompressed, in a buffer the session keeps until the next call (dxweb_recording_size gives its
// length); the recording goes on.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* dxweb_recording(WebSession* session)
{
    session->Recording = session->Replays.RecordedSoFar();
    return session->Recording.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t dxweb_recording_size(WebSession* session)
{
    return session->Recording.size();
}

// Where a replay plays: the frames played so far, and of how many; both 0 once the user has taken
// over (or when none plays).
EMSCRIPTEN_KEEPALIVE std::uint32_t dxweb_replay_frame(WebSession* session)
{
    return session->Replays.GetSession().FramesPlayed();
}

EMSCRIPTEN_KEEPALIVE std::uint32_t dxweb_replay_frames(WebSession* session)
{
    return session->Replays.GetSession().FramesToPlay();
}

// Why a played replay stopped the run ("replay out of step at frame N"); empty when it did not.
EMSCRIPTEN_KEEPALIVE const char* dxweb_replay_out_of_step(WebSession* session)
{
    return session->OutOfStep.c_str();
}

// Why the session's parameters were refused; empty when they were not.
EMSCRIPTEN_KEEPALIVE const char* dxweb_refusal(WebSession* session)
{
    return session->Refusal.c_str();
}

EMSCRIPTEN_KEEPALIVE int dxweb_is_running(WebSession* session)
{
    return session->Refusal.empty() && !session->Program.Ended() ? 1 : 0;
}

// One turn of the main loop; 0 once the program has ended.
EMSCRIPTEN_KEEPALIVE int dxweb_frame(WebSession* session)
{
    return session->Program.Turn() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int dxweb_exit_code(WebSession* session)
{
    return session->Refusal.empty() ? session->Program.ExitCode() : kRefusedExitCode;
}

EMSCRIPTEN_KEEPALIVE void dxweb_destroy(WebSession* session)
{
    delete session;
}

// 1 while the sandbox shows: the page then reports the pointer where it is over the picture instead
// of locking it for the title's relative motion, and names the other scene on its switch.
EMSCRIPTEN_KEEPALIVE int dxweb_sandbox_shown(WebSession* session)
{
    return session->Backend.TypedTextWanted() ? 1 : 0;
}

// 1 while the sandbox's flow stands (its pause), as of the last frame drawn.
EMSCRIPTEN_KEEPALIVE int dxweb_flow_paused(WebSession* session)
{
    return session->FlowPaused ? 1 : 0;
}

// The KeyboardEvent.code names of every key the program knows, separated by spaces.
EMSCRIPTEN_KEEPALIVE const char* dxweb_key_codes()
{
    static const std::string names = platform::KnownKeyCodes();
    return names.c_str();
}

// The sandbox's Ctrl shortcuts, which the page passes to the program instead of the browser.
EMSCRIPTEN_KEEPALIVE const char* dxweb_shortcuts()
{
    static const std::string shortcuts = SandboxShortcuts();
    return shortcuts.c_str();
}

// The sandbox's colour: 0 random, k the palette's colour k (F2 moves it on by one).
EMSCRIPTEN_KEEPALIVE int dxweb_colour(WebSession* session)
{
    return session->Colour;
}

// A key by its KeyboardEvent.code; 1 when the program knows the key.
EMSCRIPTEN_KEEPALIVE int dxweb_key(WebSession* session, const char* code, int down)
{
    return session->Backend.KeyEvent(code, down != 0) ? 1 : 0;
}

// Characters typed (UTF-8), for the sandbox's letters; those outside the Windows-1252 set are
// dropped, as the desktop drops them.
EMSCRIPTEN_KEEPALIVE void dxweb_typed_text(WebSession* session, const char* utf8)
{
    session->Backend.TypedText(utf8);
}

EMSCRIPTEN_KEEPALIVE void dxweb_mouse_motion(WebSession* session, std::int32_t dx, std::int32_t dy)
{
    session->Backend.MouseMotion(dx, dy);
}

// Where the pointer is over the picture, in picture coordinates (0..639, 0..479); inside 0: away
// from it. The sandbox's cursor follows it.
EMSCRIPTEN_KEEPALIVE void dxweb_pointer(WebSession* session, std::int32_t x, std::int32_t y, int inside)
{
    const bool onPicture = inside != 0 && x >= 0 && x < platform::kScreenWidth && y >= 0 && y < platform::kScreenHeight;
    session->Backend.PointerAt(onPicture ? std::optional(platform::PicturePoint{x, y}) : std::nullopt);
}

EMSCRIPTEN_KEEPALIVE void dxweb_wheel(WebSession* session, std::int32_t notches)
{
    session->Backend.Wheel(notches);
}

EMSCRIPTEN_KEEPALIVE void dxweb_mouse_button(WebSession* session, int button, int down)
{
    session->Backend.MouseButton(button, down != 0);
}

EMSCRIPTEN_KEEPALIVE void dxweb_release_all(WebSession* session)
{
    session->Backend.ReleaseAll();
}

} // extern "C"
