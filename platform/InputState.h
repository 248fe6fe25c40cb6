#pragma once
// What a target gathers from its events between two polls, and hands over as one snapshot. A key
// or button that went down and up again in that time is still seen down once, or a short tap of
// Esc would never reach the program, and every press is counted, so that quick taps are not lost.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/InputSnapshot.h"

namespace platform {

class InputState {
public:
    // Keys by set-1 scan code; code 0 (a key without one) is ignored. A key-down for a key that is
    // down already (the key's repeat) is no new press.
    void KeyDown(std::uint8_t code);
    void KeyUp(std::uint8_t code);
    // Buttons as DirectInput numbers them: 0 the left, 1 the right, 2 the middle one; others are
    // ignored.
    void ButtonDown(int button);
    void ButtonUp(int button);
    // Every key and button up, as when the window loses the focus and no release will come;
    // presses not taken yet are still reported once.
    void ReleaseAll();

    void Motion(std::int32_t dx, std::int32_t dy);
    // Notches of the wheel, away from the user positive.
    void Wheel(std::int32_t notches) { wheel_ += notches; }
    // The pointer over the picture, or (nullopt) away from it.
    void PointerAt(std::optional<PicturePoint> point) { pointer_ = point; }
    // Typed characters, Windows-1252.
    void Type(std::string_view text) { text_ += text; }
    void RequestClose() { closeRequested_ = true; }
    // Forgets the motion gathered so far: relative motion counts from here on.
    void ForgetMotion() { motionX_ = motionY_ = 0; }
    void ForgetText() { text_.clear(); }

    // Everything since the previous take, into snapshot (the display-loss flag is the target's
    // own); the presses, the motion, the text and the close request start anew.
    void Take(InputSnapshot& snapshot);

private:
    std::array<bool, 256> keyDown_{};
    std::array<std::uint8_t, 256> keyPresses_{};
    static constexpr std::size_t kButtons = 3;
    std::array<bool, kButtons> buttonDown_{};
    std::array<std::uint8_t, kButtons> buttonPresses_{};
    std::int32_t motionX_ = 0;
    std::int32_t motionY_ = 0;
    std::int32_t wheel_ = 0;
    std::optional<PicturePoint> pointer_;
    std::string text_;
    bool closeRequested_ = false;
};

} // namespace platform
