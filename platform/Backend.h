#pragma once
// The one thing a target implements: a 640 x 480 picture output, the keyboard and the mouse, a
// blocking message box and the single-instance key. Everything the program knows of display and
// input (DirectDraw, surfaces, DirectInput devices, the window procedure) is DxAdapter, written
// once over this interface for every target.
//
// A target adds one class derived from Backend (SDL2: sdl/SdlBackend; in memory for tests and the
// renderer: headless/HeadlessBackend) and a main that hands it to the adapter. One thread calls
// every operation; none of them may throw. The optional ones have a default that does what a
// target without the thing needs (no other instance, a display that is always there and cannot
// vanish, no cursor of its own, no input method); a target overrides only what it has.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/InputSnapshot.h"

namespace platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// A colour as the HUD text takes it: 0x00BBGGRR.
using ColourRef = std::uint32_t;

// Ends the program at once, as after an error in a frame, because the display is gone inside a
// call that cannot return to the program; gives the exit code the process is to end with.
using DisplayLossHandler = std::function<int()>;

enum class DisplayStart {
    Ready,
    NoDisplay, // there is no screen to show a picture on (a headless machine)
    Failed,    // there is one, but the output cannot be set up
};

enum class PresentResult { Shown, Lost, Failed };

class Backend {
public:
    // --- single instance, keyed by the window class name; by default every run stands alone
    // True when the key is held, by another process or by this one.
    virtual bool InstanceRunning(std::string_view /*key*/) { return false; }
    // Takes the key for the life of the backend; false (with a note on standard error) when it is
    // held already or cannot be taken.
    virtual bool ClaimInstance(std::string_view /*key*/) { return true; }

    // --- the picture output
    // Opens the output with its title, not yet visible. False (with a note) when it cannot be made.
    virtual bool OpenWindow(std::string_view title) = 0;
    // Makes sure a screen is there to show pictures on (called once the window is open); by
    // default it always is.
    virtual DisplayStart StartDisplay() { return DisplayStart::Ready; }
    // Shows the output full screen on the desktop, in front, ready to present; the picture is
    // scaled by whole multiples where the screen is large enough, with its aspect kept. The target
    // offers its own switch to a 640 x 480 window and back (Alt+Enter on a desktop). False (with a
    // note) when that cannot be done.
    virtual bool ShowFullScreen() = 0;
    // Leaves full screen and hides the output again.
    virtual void Hide() = 0;
    // Where a display can vanish under a call (a broken connection to a display server), the
    // target runs handler (while one is set) and ends the process with its exit code. By default
    // the display cannot vanish, and the handler is never run.
    virtual void SetDisplayLossHandler(DisplayLossHandler /*handler*/) {}
    // Shows the 640 x 480 picture of X1R5G5B5 words whose rows lie pitch bytes apart.
    virtual PresentResult Present(const std::uint16_t* picture, int pitch) = 0;

    // --- input
    // Handles what has happened since the previous poll and fills snapshot with it, every field
    // anew. Called once a frame, at its start.
    virtual void PollInput(InputSnapshot& snapshot) = 0;
    // While captured the mouse pointer is held by the output and only its motion is reported, from
    // the capture on. False when the target cannot capture it.
    virtual bool CaptureMouse(bool capture) = 0;
    // Shows or hides the system's mouse pointer over the output; by default the target has none
    // of its own to hide.
    virtual void ShowCursor(bool /*show*/) {}
    // Typed characters (InputSnapshot::Text) are gathered only while they are wanted: an input
    // method that composes them may hold keys back, so a target without one may ignore this.
    virtual void WantTypedText(bool /*want*/) {}

    // --- the user
    // The report of an error that ends the process with exitCode: shows text in a modal box titled
    // title and waits until the user closes it; does nothing where no one could see it. Whatever
    // the process no longer needs (the window, the display, the single-instance key) is let go of
    // before the box waits, and a process ended while it waits ends with exitCode. The caller has
    // written the text to standard error already.
    virtual void ShowMessageBox(std::string_view title, std::string_view text, int exitCode) = 0;

protected:
    ~Backend() = default;
};

} // namespace platform
