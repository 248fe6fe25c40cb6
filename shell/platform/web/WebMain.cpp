// The program in a web page. The page (web/site/dxtest-page.js) starts a session, runs one turn per
// animation frame, forwards its keyboard and mouse events, and ends the session; each call hands
// back the session it was given at the start, so nothing here is global.

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <emscripten/emscripten.h>

#include "shell/Main.h"
#include "shell/platform/DxAdapter.h"
#include "shell/platform/web/WebBackend.h"

namespace {

// The page downloads the logs from here; it also carries them over into the next start.
constexpr char kLogDirectory[] = "/logs";

struct WebSession {
    WebSession(int frameLimit, std::optional<std::uint32_t> seed)
        : Backend(frameLimit), Adapter(Backend), Program(Adapter, seed)
    {
    }

    platform::WebBackend Backend;
    platform::DxAdapter Adapter;
    TProgram Program;
};

} // namespace

extern "C" {

// Starts the program: seeded from the clock unless hasSeed, ending by itself after frameLimit
// frames when that is above 0. The session stays until dxweb_destroy, also once the program has
// ended.
EMSCRIPTEN_KEEPALIVE WebSession* dxweb_start(int hasSeed, std::uint32_t seed, int frameLimit)
{
    std::error_code ignored; // a missing folder shows as the error log's own failure
    std::filesystem::create_directories(kLogDirectory, ignored);
    setenv("DXTEST_LOG_DIR", kLogDirectory, 1);

    auto* session = new WebSession(frameLimit, hasSeed != 0 ? std::optional<std::uint32_t>(seed) : std::nullopt);
    session->Program.Start();
    return session;
}

EMSCRIPTEN_KEEPALIVE int dxweb_is_running(WebSession* session)
{
    return session->Program.Ended() ? 0 : 1;
}

// One turn of the main loop; 0 once the program has ended.
EMSCRIPTEN_KEEPALIVE int dxweb_frame(WebSession* session)
{
    return session->Program.Turn() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int dxweb_exit_code(WebSession* session)
{
    return session->Program.ExitCode();
}

EMSCRIPTEN_KEEPALIVE void dxweb_destroy(WebSession* session)
{
    delete session;
}

// A key by its KeyboardEvent.code; 1 when the program knows the key.
EMSCRIPTEN_KEEPALIVE int dxweb_key(WebSession* session, const char* code, int down)
{
    return session->Backend.KeyEvent(code, down != 0) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void dxweb_mouse_motion(WebSession* session, std::int32_t dx, std::int32_t dy)
{
    session->Backend.MouseMotion(dx, dy);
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
