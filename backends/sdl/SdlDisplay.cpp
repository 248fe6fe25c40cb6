/*
 * Owns the SDL window, renderer and texture, and carries each picture through them to the screen.
 * The window is opened first, hidden; the presenter is built on it and can be closed separately.
 * Present converts the picture into the texture and draws that, with SDL's logical size doing the
 * placing and scaling. A device reset only sets a flag, which the next IsLost or Present acts on;
 * if the texture cannot be made again, lost_ holds until a presenter is opened anew.
 */
#include "backends/sdl/SdlDisplay.h"

#include "backends/sdl/PixelConversion.h"
#include "backends/sdl/StandardError.h"
#include "backends/sdl/X11Window.h"

namespace platform {

namespace {

// SDL_GetError gives the latest message, so this has to run before another SDL call can replace
// it.
std::string SdlFailure(const char* what)
{
    return std::string(what) + ": " + SDL_GetError();
}

} // namespace

SdlDisplay::~SdlDisplay()
{
    Close();
}

bool SdlDisplay::OpenWindow(const std::string& title, int x, int y, int width, int height, std::string& error)
{
    window_ = SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (window_ == nullptr) {
        error = SdlFailure("the window cannot be created");
        return false;
    }
    return true;
}

bool SdlDisplay::EnterFullScreen(std::string& error)
{
    if (window_ == nullptr) {
        error = "there is no window to show";
        return false;
    }
    // Full screen is set while the window is still hidden, so it first appears at its final size.
    if (!SetFullScreen(error))
        return false;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    return true;
}

void SdlDisplay::Hide()
{
    if (window_ == nullptr || mode_ == Mode::Hidden)
        return;
    SDL_SetWindowFullscreen(window_, 0);
    SDL_HideWindow(window_);
    mode_ = Mode::Hidden;
}

void SdlDisplay::ToggleFullScreen()
{
    // A hidden window matches neither branch, so the toggle cannot bring it up.
    if (mode_ == Mode::FullScreen) {
        SetWindowed();
    } else if (mode_ == Mode::Windowed) {
        std::string error;
        if (!SetFullScreen(error))
            WriteStandardError(error); // the window stays as it is
    }
}

bool SdlDisplay::SetFullScreen(std::string& error)
{
    SDL_SetWindowResizable(window_, SDL_FALSE);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        error = SdlFailure("full screen cannot be set");
        return false;
    }
    // Set only after SDL has agreed, so a failed switch leaves the mode at its former value.
    mode_ = Mode::FullScreen;
    UpdateScaling();
    return true;
}

void SdlDisplay::SetWindowed()
{
    // Full screen is left first, so that the size and position below apply to the ordinary window.
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowResizable(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, kScreenWidth, kScreenHeight);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    mode_ = Mode::Windowed;
    UpdateScaling();
}

void SdlDisplay::OnSizeChanged()
{
    UpdateScaling();
}

bool SdlDisplay::PictureAt(int windowX, int windowY, int& pictureX, int& pictureY) const
{
    if (renderer_ == nullptr)
        return false;
    float x = 0;
    float y = 0;
    // The result is in picture pixels, with the bars around the picture falling outside its range.
    // In a 1920 x 1080 window the scale is 2 and the picture starts at (320, 60), so window point
    // (330, 70) gives (5, 5).
    SDL_RenderWindowToLogical(renderer_, windowX, windowY, &x, &y);
    // Tested before the casts, which would round -0.5 up to 0 and count a point in the bar as on
    // the picture.
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight)
        return false;
    pictureX = static_cast<int>(x);
    pictureY = static_cast<int>(y);
    return true;
}

void SdlDisplay::OnDeviceReset()
{
    textureReset_ = true;
}

// Whole multiples keep every picture pixel the same size; a window smaller than the picture gets
// the picture scaled down instead of cut off. Place and scale follow the size the window really
// has: where SDL's idea of it is wrong, SDL learns the real one and reports it as a size change,
// which brings the layout here again.
void SdlDisplay::UpdateScaling()
{
    if (window_ == nullptr || ReportRealSizeToSdl(window_) || renderer_ == nullptr)
        return;
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0)
        return;
    // Both sides must fit: 1920 x 1080 gets whole multiples, but 600 x 480 is too narrow and is
    // scaled by 0.9375.
    const bool fits = width >= kScreenWidth && height >= kScreenHeight;
    SDL_RenderSetIntegerScale(renderer_, fits ? SDL_TRUE : SDL_FALSE);
}

bool SdlDisplay::OpenPresenter(std::string& error)
{
    if (window_ == nullptr) {
        error = "there is no window to draw on";
        return false;
    }
    // SDL reads this hint when it creates a renderer, so setting it later would not affect this
    // one.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        error = SdlFailure("no renderer can draw on the window");
        return false;
    }
    if (SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight) != 0 || !CreateTexture()) {
        // The message is taken before ClosePresenter, whose SDL calls might overwrite it.
        error = SdlFailure("the screen texture cannot be set up");
        ClosePresenter();
        return false;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    UpdateScaling();
    lost_ = false;
    textureReset_ = false;
    return true;
}

bool SdlDisplay::CreateTexture()
{
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                 kScreenHeight);
    // A failure here can leave texture_ set; ClosePresenter still destroys it.
    return texture_ != nullptr && SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest) == 0;
}

void SdlDisplay::ClosePresenter()
{
    // The texture goes before its renderer, because destroying a renderer frees its textures too
    // and would leave texture_ dangling. Nulling both pointers lets this run again without effect.
    if (texture_ != nullptr)
        SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (renderer_ != nullptr)
        SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
}

bool SdlDisplay::RecreateTextureAfterReset()
{
    if (!textureReset_)
        return true;
    // Cleared before the attempt, so a failure is recorded in lost_ instead of being retried and
    // reported on each call.
    textureReset_ = false;
    if (texture_ != nullptr)
        SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (!CreateTexture()) {
        WriteStandardError(SdlFailure("the screen texture cannot be made again"));
        lost_ = true;
        return false;
    }
    return true;
}

bool SdlDisplay::IsLost()
{
    // Asking can itself rebuild the texture, so a poll finds out about a loss without waiting for
    // the next present.
    return renderer_ == nullptr || !RecreateTextureAfterReset() || lost_;
}

PresentResult SdlDisplay::Present(const std::uint16_t* picture, int pitch)
{
    if (renderer_ == nullptr || lost_ || !RecreateTextureAfterReset())
        return PresentResult::Lost;
    void* texturePixels = nullptr;
    int texturePitch = 0;
    // The locked memory is for writing only and its old content is not kept, so the whole picture
    // is converted each time. SDL chooses the row pitch, which may exceed the 2560 bytes of 640
    // pixels.
    if (SDL_LockTexture(texture_, nullptr, &texturePixels, &texturePitch) != 0) {
        WriteStandardError(SdlFailure("the screen texture cannot be locked"));
        // Unlike Lost, this leaves the presenter's state alone, and a later present tries the lock
        // again.
        return PresentResult::Failed;
    }
    ConvertToXrgb8888(picture, pitch, static_cast<std::uint32_t*>(texturePixels), texturePitch, kScreenWidth,
                      kScreenHeight);
    SDL_UnlockTexture(texture_);
    // The clear paints the bars black; the copy covers only the picture's area, and the back
    // buffer's content is undefined after a present.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return PresentResult::Shown;
}

void SdlDisplay::Close()
{
    // The renderer draws on the window, so it has to go first.
    ClosePresenter();
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    window_ = nullptr;
    mode_ = Mode::Hidden;
}

} // namespace platform
