// The program in a web page. The page (web/site/dxtest-page.js) starts a session, runs one turn per
// animation frame, forwards its keyboard and mouse events, and ends the session; each call hands
// back the session it was given at the start, so nothing here is global.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <emscripten/emscripten.h>

#include "shell/Main.h"
#include "shell/ProgramOptions.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/web/WebBackend.h"

namespace {

// The page downloads the logs from here; it also carries them over into the next start.
constexpr char kLogDirectory[] = "/logs";

struct WebSession {
    WebSession(int frameLimit, TShellOptions options)
        : Backend(frameLimit), Adapter(Backend), Program(Adapter, std::move(options))
    {
    }

    platform::WebBackend Backend;
    platform::DxAdapter Adapter;
    TProgram Program;
    // Why the page's parameters were refused (as the desktop refuses its command line, with exit
    // code 2); the program then never starts.
    std::string Refusal;
};

constexpr int kRefusedExitCode = 2;

} // namespace

extern "C" {

// Starts the program: seeded from the clock unless hasSeed, ending by itself after frameLimit
// frames when that is above 0, spelling text (UTF-8; null: the usual title) and starting in the
// sandbox when sandbox is not 0. A text the title cannot spell is refused before anything starts
// (dxweb_refusal says why). The session stays until dxweb_destroy, also once the program has ended.
EMSCRIPTEN_KEEPALIVE WebSession* dxweb_start(int hasSeed, std::uint32_t seed, int frameLimit, const char* text,
                                             int sandbox)
{
    std::error_code ignored; // a missing folder shows as the error log's own failure
    std::filesystem::create_directories(kLogDirectory, ignored);
    setenv("DXTEST_LOG_DIR", kLogDirectory, 1);

    TShellOptions options;
    if (hasSeed != 0)
        options.Seed = seed;
    options.Sandbox = sandbox != 0;
    std::string refusal;
    if (text != nullptr)
        refusal = TitleTextFromUtf8(text, options.TitleText);
    auto* session = new WebSession(frameLimit, std::move(options));
    if (refusal.empty())
        session->Program.Start();
    else
        session->Refusal = std::move(refusal);
    return session;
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
