#include "backends/sdl/ScanCodes.h"

#include <map>
#include <set>
#include <vector>

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

namespace {

using platform::ToSet1ScanCode;

struct Case {
    SDL_Scancode Sdl;
    std::uint8_t Set1;
};

TEST(ScanCodes, TranslatesToSet1)
{
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},         {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_P, 0x19},           {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_A, 0x1E},           {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x2A},      {SDL_SCANCODE_BACKSLASH, 0x2B},   {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_M, 0x32},           {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_LALT, 0x38},        {SDL_SCANCODE_SPACE, 0x39},       {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F10, 0x44},         {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
        {SDL_SCANCODE_SCROLLLOCK, 0x46},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_F11, 0x57},         {SDL_SCANCODE_F12, 0x58},
        // Keypad
        {SDL_SCANCODE_KP_7, 0x47},        {SDL_SCANCODE_KP_8, 0x48},        {SDL_SCANCODE_KP_9, 0x49},
        {SDL_SCANCODE_KP_MINUS, 0x4A},    {SDL_SCANCODE_KP_4, 0x4B},        {SDL_SCANCODE_KP_5, 0x4C},
        {SDL_SCANCODE_KP_6, 0x4D},        {SDL_SCANCODE_KP_PLUS, 0x4E},     {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_3, 0x51},        {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},   {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        // Extended keys at 0x80 + code
        {SDL_SCANCODE_KP_ENTER, 0x9C},    {SDL_SCANCODE_RCTRL, 0x9D},       {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},        {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_UP, 0xC8},          {SDL_SCANCODE_PAGEUP, 0xC9},      {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},       {SDL_SCANCODE_END, 0xCF},         {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},    {SDL_SCANCODE_INSERT, 0xD2},      {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_LGUI, 0xDB},        {SDL_SCANCODE_RGUI, 0xDC},        {SDL_SCANCODE_APPLICATION, 0xDD},
    };
    for (const Case& key : cases)
        EXPECT_EQ(ToSet1ScanCode(key.Sdl), key.Set1) << SDL_GetScancodeName(key.Sdl);
}

// Two SDL codes for one key share a code on purpose; any other shared code would make two keys
// indistinguishable to the program.
TEST(ScanCodes, NoTwoKeysShareACodeUnlessTheyAreOneKey)
{
    const std::map<std::uint8_t, std::set<int>> intended = {
        {0x2B, {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH}},
        {0xA0, {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE}},
    };
    std::map<std::uint8_t, std::set<int>> keysByCode;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const std::uint8_t code = ToSet1ScanCode(static_cast<SDL_Scancode>(scancode));
        if (code != 0)
            keysByCode[code].insert(scancode);
    }
    for (const auto& [code, keys] : keysByCode) {
        if (keys.size() < 2)
            continue;
        const auto expected = intended.find(code);
        ASSERT_NE(expected, intended.end()) << "code 0x" << std::hex << int{code} << " is shared";
        EXPECT_EQ(keys, expected->second) << "code 0x" << std::hex << int{code};
    }
}

TEST(ScanCodes, KeysWithoutACodeGiveZero)
{
    const std::vector<int> unknown = {
        SDL_SCANCODE_UNKNOWN, 1, 2, 3, // reserved by the USB tables
        SDL_SCANCODE_KP_00, SDL_SCANCODE_KP_HEXADECIMAL, SDL_SCANCODE_MODE, SDL_SCANCODE_ENDCALL,
        SDL_NUM_SCANCODES - 1, SDL_NUM_SCANCODES, SDL_NUM_SCANCODES + 100,
    };
    for (const int scancode : unknown)
        EXPECT_EQ(ToSet1ScanCode(static_cast<SDL_Scancode>(scancode)), 0) << scancode;
}

} // namespace
