#pragma once
// Key and button state as the input devices report it. Events arrive between two polls; a key or
// button that went down and up again in that time must still be seen down once, or a short tap of
// Esc would never reach the program.

#include <array>
#include <cstdint>

namespace platform {

class InputState {
public:
    static constexpr int kButtonCount = 4;

    // Keys by set-1 scan code; code 0 (a key without one) is ignored.
    void KeyDown(std::uint8_t code);
    void KeyUp(std::uint8_t code);
    // Buttons in the mouse state's order: 0 left, 1 right, 2 middle, 3 the first side button.
    void ButtonDown(int button);
    void ButtonUp(int button);
    // Every key and button up, as when the window loses the focus and no release will come;
    // presses not read yet are still reported once.
    void ReleaseAll();

    // 0x80 for every key that is down or went down since the previous read, else 0.
    void ReadKeys(std::uint8_t* state);
    // The same for the buttons.
    void ReadButtons(std::uint8_t* state);

private:
    std::array<bool, 256> keyDown_{};
    std::array<bool, 256> keyPressedSinceRead_{};
    std::array<bool, kButtonCount> buttonDown_{};
    std::array<bool, kButtonCount> buttonPressedSinceRead_{};
};

} // namespace platform
