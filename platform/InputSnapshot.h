#pragma once
// One frame's input: what happened at the keyboard, the mouse and the window since the previous
// frame, polled once at the frame's start. Everything in that frame reads this one record, so no
// reader can take a press away from another.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A point of the 640 x 480 picture: the target's scaling and letterbox are taken out.
struct PicturePoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const PicturePoint&, const PicturePoint&) = default;
};

struct InputSnapshot {
    static constexpr std::uint8_t kDown = 0x80;

    // By set-1 scan code (extended keys at 0x80 + code; Esc is 1): kDown for a key that is down or
    // went down since the previous poll, so that a tap between two polls is still seen once.
    std::array<std::uint8_t, 256> Keys{};
    // How often each key went down since the previous poll (a held key's repeats do not count);
    // at most 255.
    std::array<std::uint8_t, 256> KeyPresses{};
    std::int32_t MotionX = 0; // relative mouse motion, in the device's own units, not scaled
    std::int32_t MotionY = 0;
    std::uint8_t Button = 0;        // the left button: kDown while down or pressed since the poll before
    std::uint8_t ButtonPresses = 0; // how often it went down since then, at most 255
    std::uint8_t RightButton = 0;   // the right and the middle button, as the left one
    std::uint8_t RightButtonPresses = 0;
    std::uint8_t MiddleButton = 0;
    std::uint8_t MiddleButtonPresses = 0;
    std::int32_t Wheel = 0;         // the wheel's notches since the previous poll, away from the user > 0
    // Where the pointer is over the picture, where the target knows it (not while the mouse is
    // captured for relative motion, nor when it is outside the picture).
    std::optional<PicturePoint> Pointer;
    std::string Text;            // characters typed, in Windows-1252, in the order they were typed
    bool CloseRequested = false; // the user closed the window (or pressed the target's close key)
    bool DisplayLost = false;    // the picture can no longer be shown

    friend bool operator==(const InputSnapshot&, const InputSnapshot&) = default;
};

} // namespace platform
