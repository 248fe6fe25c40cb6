/*
 * Feeds key, button, motion, wheel, text and pointer events to an InputState and checks the
 * snapshots it hands out. Events gather between two calls of Take, and one Take stands for one
 * frame. Presses, motion, wheel, text and the close request are handed over once and then start
 * again from nothing, while held keys, held buttons and the pointer's place carry over. A key or
 * button pressed and released between two Takes still reads as down in the next snapshot, so a
 * quick tap is not lost.
 */
#include "platform/InputState.h"

#include <array>

#include <gtest/gtest.h>

namespace {

using platform::InputSnapshot;
using platform::InputState;
using platform::PicturePoint;

constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kUp = 0xC8;

// The snapshot starts with filler that the tests would notice: 0x55 is neither the 0x80 of a key
// that is down nor the 0x00 of one that is up.
InputSnapshot Take(InputState& input)
{
    InputSnapshot snapshot;
    snapshot.Keys.fill(0x55); // every field must be written
    snapshot.KeyPresses.fill(0x55);
    snapshot.MotionX = snapshot.MotionY = snapshot.Wheel = 99;
    snapshot.Button = snapshot.ButtonPresses = 0x55;
    snapshot.Pointer = PicturePoint{7, 7};
    snapshot.Text = "stale";
    snapshot.CloseRequested = true;
    input.Take(snapshot);
    return snapshot;
}

TEST(InputState, KeyTappedBetweenTwoTakesIsSeenDownOnce)
{
    InputState input;
    input.KeyDown(kEsc);
    input.KeyUp(kEsc);
    const InputSnapshot first = Take(input);
    EXPECT_EQ(first.Keys[kEsc], 0x80);
    EXPECT_EQ(first.KeyPresses[kEsc], 1);
    const InputSnapshot second = Take(input);
    EXPECT_EQ(second.Keys[kEsc], 0x00);
    EXPECT_EQ(second.KeyPresses[kEsc], 0);
}

TEST(InputState, HeldKeyStaysDownUntilReleasedAndItsRepeatsAreNoPresses)
{
    InputState input;
    input.KeyDown(kUp);
    input.KeyDown(kUp); // the key's repeat
    EXPECT_EQ(Take(input).KeyPresses[kUp], 1);
    // The key is still held from before the last Take, so this is a repeat too and adds no press.
    input.KeyDown(kUp);
    const InputSnapshot held = Take(input);
    EXPECT_EQ(held.Keys[kUp], 0x80);
    EXPECT_EQ(held.KeyPresses[kUp], 0);
    input.KeyUp(kUp);
    EXPECT_EQ(Take(input).Keys[kUp], 0x00);
}

// Two taps between two frames are two presses in that frame's snapshot, the key still down once.
TEST(InputState, EveryTapBetweenTwoTakesIsCountedUpTo255)
{
    InputState input;
    for (int tap = 0; tap < 2; ++tap) {
        input.KeyDown(kEsc);
        input.KeyUp(kEsc);
    }
    const InputSnapshot two = Take(input);
    EXPECT_EQ(two.Keys[kEsc], 0x80);
    EXPECT_EQ(two.KeyPresses[kEsc], 2);

    // The count stops at 255; wrapping in eight bits would leave 300 - 256 = 44.
    for (int tap = 0; tap < 300; ++tap) {
        input.ButtonDown(0);
        input.ButtonUp(0);
    }
    const InputSnapshot many = Take(input);
    EXPECT_EQ(many.Button, 0x80);
    EXPECT_EQ(many.ButtonPresses, 255);
}

TEST(InputState, OnlyPressedKeysAreDownAndEachButtonCountsForItself)
{
    InputState input;
    input.KeyDown(kEsc);
    // Must leave entry 0 untouched, which the loop below checks along with the other codes.
    input.KeyDown(0); // a key without a set-1 code
    input.ButtonDown(1); // the right button, tapped twice
    input.ButtonUp(1);
    input.ButtonDown(1);
    input.ButtonUp(1);
    input.ButtonDown(2); // the middle one, held
    input.ButtonDown(3); // a side button: ignored
    input.ButtonDown(-1);
    const InputSnapshot snapshot = Take(input);
    for (std::size_t code = 0; code < snapshot.Keys.size(); ++code) {
        EXPECT_EQ(snapshot.Keys[code], code == kEsc ? 0x80 : 0x00) << code;
        EXPECT_EQ(snapshot.KeyPresses[code], code == kEsc ? 1 : 0) << code;
    }
    EXPECT_EQ(snapshot.Button, 0x00);
    EXPECT_EQ(snapshot.ButtonPresses, 0);
    EXPECT_EQ(snapshot.RightButton, 0x80);
    EXPECT_EQ(snapshot.RightButtonPresses, 2);
    EXPECT_EQ(snapshot.MiddleButton, 0x80);
    EXPECT_EQ(snapshot.MiddleButtonPresses, 1);
    // The right button was up again before the first Take, so its tap is used up; the middle one
    // is still held but brings no new press.
    const InputSnapshot next = Take(input);
    EXPECT_EQ(next.RightButton, 0x00);
    EXPECT_EQ(next.MiddleButton, 0x80);
    EXPECT_EQ(next.MiddleButtonPresses, 0);
}

TEST(InputState, ReleasingAllKeepsPressesNotYetTakenOnce)
{
    // The window lost the focus with Up held and Esc tapped: no key-up will come for Up.
    InputState input;
    input.KeyDown(kUp);
    input.KeyDown(kEsc);
    input.ButtonDown(0);
    // Lets go of what is held but keeps the presses waiting for the next Take. Without it Up would
    // still read as down in the second snapshot.
    input.ReleaseAll();
    const InputSnapshot first = Take(input);
    EXPECT_EQ(first.Keys[kEsc], 0x80);
    EXPECT_EQ(first.Button, 0x80);

    const InputSnapshot second = Take(input);
    EXPECT_EQ(second.Keys, (std::array<std::uint8_t, 256>{}));
    EXPECT_EQ(second.Button, 0x00);
}

TEST(InputState, MotionWheelTextAndCloseAreTakenOnceThePointerStays)
{
    InputState input;
    input.Motion(3, -4);
    input.Motion(10, 1);
    input.Wheel(2);
    input.Wheel(-5);
    input.PointerAt(PicturePoint{12, 34});
    input.Type("Ha");
    input.Type("llo");
    input.RequestClose();
    const InputSnapshot first = Take(input);
    EXPECT_EQ(first.MotionX, 13);
    EXPECT_EQ(first.MotionY, -3);
    EXPECT_EQ(first.Wheel, -3);
    EXPECT_EQ(first.Pointer, (PicturePoint{12, 34}));
    EXPECT_EQ(first.Text, "Hallo");
    EXPECT_TRUE(first.CloseRequested);

    const InputSnapshot second = Take(input);
    EXPECT_EQ(second.MotionX, 0);
    EXPECT_EQ(second.MotionY, 0);
    EXPECT_EQ(second.Wheel, 0);
    EXPECT_EQ(second.Pointer, (PicturePoint{12, 34})) << "the pointer is where it was left";
    EXPECT_EQ(second.Text, "");
    EXPECT_FALSE(second.CloseRequested);

    // Motion not yet taken is dropped, so the third snapshot has none. The pointer would stay at
    // 12, 34 if it were not cleared with nullopt.
    input.Motion(5, 5);
    input.ForgetMotion();
    input.PointerAt(std::nullopt);
    const InputSnapshot third = Take(input);
    EXPECT_EQ(third.MotionX, 0);
    EXPECT_FALSE(third.Pointer.has_value());
}

} // namespace
