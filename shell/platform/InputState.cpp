#include "shell/platform/InputState.h"

namespace platform {

namespace {

constexpr std::uint8_t kDown = 0x80;

template <std::size_t Count>
void ReadAndForgetPresses(const std::array<bool, Count>& down, std::array<bool, Count>& pressedSinceRead,
                          std::uint8_t* state)
{
    for (std::size_t index = 0; index < Count; ++index) {
        state[index] = (down[index] || pressedSinceRead[index]) ? kDown : 0;
        pressedSinceRead[index] = false;
    }
}

bool IsButton(int button)
{
    return button >= 0 && button < InputState::kButtonCount;
}

} // namespace

void InputState::KeyDown(std::uint8_t code)
{
    if (code == 0)
        return;
    keyDown_[code] = true;
    keyPressedSinceRead_[code] = true;
}

void InputState::KeyUp(std::uint8_t code)
{
    keyDown_[code] = false;
}

void InputState::ButtonDown(int button)
{
    if (!IsButton(button))
        return;
    buttonDown_[static_cast<std::size_t>(button)] = true;
    buttonPressedSinceRead_[static_cast<std::size_t>(button)] = true;
}

void InputState::ButtonUp(int button)
{
    if (IsButton(button))
        buttonDown_[static_cast<std::size_t>(button)] = false;
}

void InputState::ReleaseAll()
{
    keyDown_.fill(false);
    buttonDown_.fill(false);
}

void InputState::ReadKeys(std::uint8_t* state)
{
    ReadAndForgetPresses(keyDown_, keyPressedSinceRead_, state);
}

void InputState::ReadButtons(std::uint8_t* state)
{
    ReadAndForgetPresses(buttonDown_, buttonPressedSinceRead_, state);
}

} // namespace platform
