/*
 * Gathers key, button and motion events between two reads and hands them over as one snapshot. A
 * press sets a held flag and raises a count; Take reports down when either says so, then clears
 * the counts but keeps the held flags, so a quick tap shows once and a held key keeps showing.
 */
#include "shell/platform/InputState.h"

#include <utility>

namespace platform {

namespace {

void CountPress(std::uint8_t& presses)
{
    // Stops at 255, because a wrap to 0 would make a tapped key look untouched in Take.
    if (presses < 255)
        ++presses;
}

} // namespace

void InputState::KeyDown(std::uint8_t code)
{
    // A repeated event for a held key adds no press.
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
    if (button != 0 || buttonDown_)
        return;
    buttonDown_ = true;
    CountPress(buttonPresses_);
}

void InputState::ButtonUp(int button)
{
    if (button == 0)
        buttonDown_ = false;
}

void InputState::ReleaseAll()
{
    keyDown_.fill(false);
    buttonDown_ = false;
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
    snapshot.Button = buttonDown_ || buttonPresses_ != 0 ? InputSnapshot::kDown : 0;
    snapshot.ButtonPresses = std::exchange(buttonPresses_, 0);
    snapshot.MotionX = std::exchange(motionX_, 0);
    snapshot.MotionY = std::exchange(motionY_, 0);
    snapshot.Wheel = std::exchange(wheel_, 0);
    snapshot.Pointer = pointer_;
    snapshot.Text = std::exchange(text_, {});
    snapshot.CloseRequested = std::exchange(closeRequested_, false);
}

} // namespace platform
