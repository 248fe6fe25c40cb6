/*
 * Collects input events as they arrive and turns them into one snapshot at each poll. The event
 * methods keep two records per key or button: whether it is down now, which lasts until a release,
 * and how often it went down, which Take reads and clears. Take reports a key as down if either
 * record says so.
 */
#include "platform/InputState.h"

#include <utility>

namespace platform {

namespace {

void CountPress(std::uint8_t& presses)
{
    // Stops at 255, since wrapping to 0 would hide a key tapped 256 times and released: Take would
    // find neither a press nor a held key.
    if (presses < 255)
        ++presses;
}

} // namespace

void InputState::KeyDown(std::uint8_t code)
{
    if (code == 0 || keyDown_[code])
        return;
    keyDown_[code] = true;
    CountPress(keyPresses_[code]);
}

void InputState::KeyUp(std::uint8_t code)
{
    keyDown_[code] = false;
}

void InputState::ButtonDown(int button)
{
    if (button < 0 || button >= static_cast<int>(kButtons))
        return;
    const auto index = static_cast<std::size_t>(button);
    if (buttonDown_[index])
        return;
    buttonDown_[index] = true;
    CountPress(buttonPresses_[index]);
}

void InputState::ButtonUp(int button)
{
    if (button >= 0 && button < static_cast<int>(kButtons))
        buttonDown_[static_cast<std::size_t>(button)] = false;
}

void InputState::ReleaseAll()
{
    keyDown_.fill(false);
    buttonDown_.fill(false);
}

void InputState::Motion(std::int32_t dx, std::int32_t dy)
{
    motionX_ += dx;
    motionY_ += dy;
}

void InputState::Take(InputSnapshot& snapshot)
{
    for (std::size_t code = 0; code < keyDown_.size(); ++code) {
        snapshot.Keys[code] = keyDown_[code] || keyPresses_[code] != 0 ? InputSnapshot::kDown : 0;
        snapshot.KeyPresses[code] = keyPresses_[code];
    }
    keyPresses_.fill(0);
    const auto take = [this](std::size_t button, std::uint8_t& state, std::uint8_t& presses) {
        state = buttonDown_[button] || buttonPresses_[button] != 0 ? InputSnapshot::kDown : 0;
        presses = std::exchange(buttonPresses_[button], 0);
    };
    take(0, snapshot.Button, snapshot.ButtonPresses);
    take(1, snapshot.RightButton, snapshot.RightButtonPresses);
    take(2, snapshot.MiddleButton, snapshot.MiddleButtonPresses);
    snapshot.MotionX = std::exchange(motionX_, 0);
    snapshot.MotionY = std::exchange(motionY_, 0);
    snapshot.Wheel = std::exchange(wheel_, 0);
    // Copied, not cleared: the position holds until PointerAt changes it, so a resting mouse is
    // still reported.
    snapshot.Pointer = pointer_;
    snapshot.Text = std::exchange(text_, {});
    snapshot.CloseRequested = std::exchange(closeRequested_, false);
}

} // namespace platform
