#include "shell/platform/InputState.h"

#include <array>

#include <gtest/gtest.h>

namespace {

using platform::InputState;

constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kUp = 0xC8;

std::array<std::uint8_t, 256> ReadKeys(InputState& input)
{
    std::array<std::uint8_t, 256> state{};
    state.fill(0x55); // every byte must be written
    input.ReadKeys(state.data());
    return state;
}

TEST(InputState, KeyTappedBetweenTwoReadsIsSeenDownOnce)
{
    InputState input;
    input.KeyDown(kEsc);
    input.KeyUp(kEsc);
    EXPECT_EQ(ReadKeys(input)[kEsc], 0x80);
    EXPECT_EQ(ReadKeys(input)[kEsc], 0x00);
}

TEST(InputState, HeldKeyStaysDownUntilReleased)
{
    InputState input;
    input.KeyDown(kUp);
    EXPECT_EQ(ReadKeys(input)[kUp], 0x80);
    EXPECT_EQ(ReadKeys(input)[kUp], 0x80);
    input.KeyUp(kUp);
    EXPECT_EQ(ReadKeys(input)[kUp], 0x00);
}

TEST(InputState, OnlyPressedKeysAreDown)
{
    InputState input;
    input.KeyDown(kEsc);
    input.KeyDown(0); // a key without a set-1 code
    const auto state = ReadKeys(input);
    for (std::size_t code = 0; code < state.size(); ++code)
        EXPECT_EQ(state[code], code == kEsc ? 0x80 : 0x00) << code;
}

TEST(InputState, ButtonsLatchLikeKeys)
{
    InputState input;
    input.ButtonDown(0);
    input.ButtonUp(0);
    input.ButtonDown(2);
    input.ButtonDown(InputState::kButtonCount); // no slot: ignored
    input.ButtonDown(-1);

    std::array<std::uint8_t, InputState::kButtonCount> buttons{};
    input.ReadButtons(buttons.data());
    EXPECT_EQ(buttons, (std::array<std::uint8_t, 4>{0x80, 0x00, 0x80, 0x00}));
    input.ReadButtons(buttons.data());
    EXPECT_EQ(buttons, (std::array<std::uint8_t, 4>{0x00, 0x00, 0x80, 0x00}));
}

TEST(InputState, ReleasingAllKeepsPressesNotYetReadOnce)
{
    // The window lost the focus with Up held and Esc tapped: no key-up will come for Up.
    InputState input;
    input.KeyDown(kUp);
    input.KeyDown(kEsc);
    input.ButtonDown(0);
    input.ReleaseAll();
    EXPECT_EQ(ReadKeys(input)[kEsc], 0x80);
    std::array<std::uint8_t, InputState::kButtonCount> buttons{};
    input.ReadButtons(buttons.data());
    EXPECT_EQ(buttons[0], 0x80);

    EXPECT_EQ(ReadKeys(input), (std::array<std::uint8_t, 256>{}));
    input.ReadButtons(buttons.data());
    EXPECT_EQ(buttons[0], 0x00);
}

} // namespace
