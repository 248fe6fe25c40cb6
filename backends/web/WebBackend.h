#pragma once
// The target in a web page: the picture goes to the page's 640 x 480 canvas, keyboard and mouse
// come from the page's events, error boxes become a dialog in the page. The page
// (web/site/dxtest-page.js) drives the frames and owns everything the browser shows; the calls into
// it are in web/dxtest-library.js.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Backend.h"
#include "platform/InputState.h"

namespace platform {

// How the page takes the pictures: converted here into the RGBA bytes a 2D canvas puts, or as the
// picture's own 16-bit words, which the page's WebGL shader colours through CanvasPalette().
enum class PictureForm { CanvasBytes, PictureWords };

// The RGBA word (bytes R, G, B, A in memory) of each of the 32768 picture colours.
const std::vector<std::uint32_t>& CanvasPalette();

class WebBackend final : public Backend {
public:
    // frameLimit > 0: after that many pictures the backend asks to close, so the program ends with
    // that picture left on the canvas.
    WebBackend(int frameLimit, PictureForm form);

    // A page has no other instance to fear (each has its own file system and canvas); its canvas
    // is always there, cannot vanish under a call and shows its own cursor while the pointer is
    // free: the instance key, StartDisplay, SetDisplayLossHandler and ShowCursor are the Backend's
    // defaults.
    bool OpenWindow(std::string_view title) override;
    // The browser grants full screen only to a user's gesture: the page shows the picture scaled
    // in its window and offers full screen itself (a button and Alt+Enter).
    bool ShowFullScreen() override { return true; }
    void Hide() override;
    PresentResult Present(const std::uint16_t* picture, int pitch) override;
    void PollInput(InputSnapshot& snapshot) override;
    void WantTypedText(bool want) override;
    // Pointer lock, too, needs the user's click: the page asks for it on a click into the canvas
    // and reports motion only while it holds it.
    bool CaptureMouse(bool capture) override
    {
        if (capture)
            input_.ForgetMotion();
        return true;
    }
    // Not modal in a page: the dialog stays while the program ends behind it (the page shows the
    // exit code with its note that the program has ended).
    void ShowMessageBox(std::string_view title, std::string_view text, int exitCode) override;

    // --- the page's events
    // A key by its KeyboardEvent.code; false for a key the program has no scan code for.
    bool KeyEvent(std::string_view code, bool down);
    void MouseMotion(std::int32_t dx, std::int32_t dy);
    // The pointer over the picture, in picture coordinates (the canvas's scaling taken out by the
    // page), or away from it.
    void PointerAt(std::optional<PicturePoint> point) { input_.PointerAt(point); }
    // Notches of the wheel, away from the user positive.
    void Wheel(std::int32_t notches) { input_.Wheel(notches); }
    // Buttons in the mouse state's order: 0 left, 1 right, 2 middle, 3 the first side button.
    void MouseButton(int button, bool down);
    // The page lost the focus: no key-up will come for the keys held now.
    void ReleaseAll();
    // Characters a key typed (UTF-8); kept for the next poll while typed text is wanted.
    void TypedText(std::string_view utf8);
    // The shell wants typed characters exactly while the sandbox shows (the title reads keys only).
    bool TypedTextWanted() const { return typedTextWanted_; }

private:
    int frameLimit_;
    PictureForm form_;
    int presented_ = 0;
    std::vector<std::uint32_t> canvas_; // the picture as a 2D canvas takes it (CanvasBytes only)
    std::vector<std::uint16_t> shown_;  // the picture as it was last handed to the page
    InputState input_;
    bool typedTextWanted_ = false;
};

} // namespace platform
