#pragma once
// The window and what puts the picture on it: a renderer and one streaming texture. The 640 x 480
// picture is scaled to the window with its aspect kept, by whole multiples where the window is
// large enough, without smoothing. No vertical sync: frames run as fast as they complete.

#include <cstdint>
#include <string>

#include <SDL2/SDL.h>

#include "platform/Backend.h"

namespace platform {

class SdlDisplay {
public:
    SdlDisplay() = default;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;
    ~SdlDisplay();

    // A pop-up window without a frame, not yet visible. False with the reason in error.
    bool OpenWindow(const std::string& title, int x, int y, int width, int height, std::string& error);
    bool HasWindow() const { return window_ != nullptr; }
    SDL_Window* SdlWindow() const { return window_; }

    // The display mode is set: the window covers the desktop, shown and in front.
    bool EnterFullScreen(std::string& error);
    // The display mode is restored: the window leaves full screen and is hidden again.
    void Hide();
    // Alt+Enter: between full screen and a 640 x 480 window; nothing while no mode is set.
    void ToggleFullScreen();
    void OnSizeChanged();
    // The renderer lost its textures; the next present recreates the texture and uploads anew.
    void OnDeviceReset();

    bool OpenPresenter(std::string& error);
    void ClosePresenter();
    bool HasPresenter() const { return renderer_ != nullptr; }

    // The picture's pixel under a point of the window (in the window's coordinates) as the
    // picture is laid out now; false where the point is off the picture or nothing is shown.
    bool PictureAt(int windowX, int windowY, int& pictureX, int& pictureY) const;

    // Shows the 640 x 480 picture whose rows lie pitch bytes apart.
    PresentResult Present(const std::uint16_t* picture, int pitch);
    // True when the texture is gone and cannot be made again.
    bool IsLost();

    // The presenter, then the window.
    void Close();

private:
    enum class Mode { Hidden, FullScreen, Windowed };

    bool CreateTexture();
    bool RecreateTextureAfterReset();
    void UpdateScaling();
    bool SetFullScreen(std::string& error);
    void SetWindowed();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    Mode mode_ = Mode::Hidden;
    bool textureReset_ = false;
    bool lost_ = false;
};

} // namespace platform
