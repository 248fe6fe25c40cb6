#include "shell/platform/sdl/SdlPlatform.h"

#include <cstdio>

#include <SDL2/SDL.h>

#include "shell/platform/sdl/SdlBackend.h"
#include "shell/platform/sdl/SdlDirectDraw.h"
#include "shell/platform/sdl/SdlInput.h"
#include "shell/platform/sdl/Signals.h"
#include "shell/platform/sdl/StandardError.h"

namespace platform {

namespace {

constexpr const char* kWindowlessAdvice = "dxtest-render draws the frames without a window";

} // namespace

SdlPlatform::SdlPlatform() : backend_(std::make_shared<SdlBackend>()) {}

SdlPlatform::~SdlPlatform()
{
    backend_->ShutDown();
}

HRESULT SdlPlatform::DirectDrawCreate(Ref<DirectDraw>& object)
{
    std::string error;
    if (!backend_->StartVideo(error)) {
        WriteStandardError(error + "; " + kWindowlessAdvice);
        return DDERR_NODIRECTDRAWHW;
    }
    // Without a display SDL quietly takes a driver that shows nothing; the program would then run
    // blind until Esc that nobody can press.
    if (backend_->DriverShowsNothing() && !backend_->DriverWasAskedFor()) {
        WriteStandardError(std::string("no display found (SDL fell back to its '") + backend_->DriverName() +
                           "' video driver); there is no screen to show the picture on; " + kWindowlessAdvice);
        return DDERR_NODIRECTDRAWHW;
    }
    object = Ref<DirectDraw>::Adopt(new SdlDirectDraw(backend_));
    return DD_OK;
}

HRESULT SdlPlatform::DirectInputCreate(std::uint32_t version, Ref<DirectInput>& object)
{
    if (version != kDirectInputVersion)
        return DDERR_INVALIDPARAMS;
    std::string error;
    if (!backend_->StartVideo(error)) { // keys and the mouse come with SDL's video
        WriteStandardError(error);
        return DIERR_NOTINITIALIZED;
    }
    object = Ref<DirectInput>::Adopt(new SdlDirectInput(backend_));
    return DI_OK;
}

bool SdlPlatform::FindWindow(std::string_view className)
{
    return InstanceLock::IsHeld(className);
}

bool SdlPlatform::RegisterClass(std::string_view className, WindowProcedure procedure)
{
    return classes_.emplace(std::string(className), std::move(procedure)).second;
}

Window* SdlPlatform::CreateWindow(std::string_view className, std::string_view title, int x, int y, int width,
                                  int height)
{
    if (classes_.find(className) == classes_.end()) {
        WriteStandardError("the window class " + std::string(className) + " is not registered");
        return nullptr;
    }
    std::string error;
    if (!instanceLock_.Take(className, error)) {
        WriteStandardError(error);
        return nullptr;
    }
    Window* window =
        backend_->OpenMainWindow(std::string(className), std::string(title), x, y, width, height, error);
    if (window == nullptr)
        WriteStandardError(error);
    return window;
}

// Nothing to paint ahead: the window is hidden until the display mode is set, and from then on
// every present paints it.
void SdlPlatform::UpdateWindow(Window& /*window*/) {}

void SdlPlatform::ShowCursor(bool show)
{
    if (backend_->VideoStarted() && !backend_->IsShutDown())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::ProcessMessages()
{
    backend_->PumpEvents();
    if (!backend_->TakeCloseRequest())
        return;
    const Window* window = backend_->MainWindow();
    if (window == nullptr)
        return;
    const auto windowClass = classes_.find(window->ClassName());
    if (windowClass != classes_.end() && windowClass->second)
        windowClass->second(WindowMessage::Close);
}

void SdlPlatform::SetDisplayLossHandler(DisplayLossHandler handler)
{
    backend_->OnDisplayLoss() = std::move(handler);
}

void SdlPlatform::ShowErrorReport(std::string_view title, std::string_view text, int exitCode)
{
    std::string line(title);
    line.append(": ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    // A message box waits for the user, so only where someone can see it: never with a driver
    // that shows nothing.
    if (!boxCanBeSeen_) {
        std::string error;
        boxCanBeSeen_ = !backend_->IsShutDown() && backend_->StartVideo(error) && !backend_->DriverShowsNothing();
    }
    // The box may wait for a long time, and SDL draws it from a forked process that inherits
    // whatever is open: the window, the display connection and the single-instance key go first,
    // or a box left behind would keep every later start from running. The box opens its own
    // connection.
    backend_->ShutDown();
    instanceLock_.Release();
    if (!*boxCanBeSeen_)
        return;
    const EndOnSignalWhileWaiting endOnSignal(exitCode);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(title).c_str(), std::string(text).c_str(), nullptr);
}

} // namespace platform
