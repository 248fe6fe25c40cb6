// The browser's key names to set-1 scan codes: the page's keyboard must reach the scene with the
// same codes as the desktop's.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "backends/web/KeyCodes.h"

namespace {

struct KeyCase {
    std::string_view Code;
    std::uint8_t Set1;
};

// Shown in the test's name: the browser's name of the key, quoted so that an empty one shows too.
void PrintTo(const KeyCase& key, std::ostream* out)
{
    *out << '"' << key.Code << '"';
}

class KeyCodesTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyCodesTest, TranslatesTheBrowsersNameToTheScanCode)
{
    EXPECT_EQ(platform::Set1ScanCodeOfKey(GetParam().Code), GetParam().Set1) << GetParam().Code;
}

INSTANTIATE_TEST_SUITE_P(
    EveryBlockOfTheKeyboard, KeyCodesTest,
    ::testing::Values(
        KeyCase{"Escape", 0x01}, // the key that ends the program
        KeyCase{"Digit1", 0x02}, KeyCase{"Digit0", 0x0B}, KeyCase{"KeyQ", 0x10}, KeyCase{"KeyP", 0x19},
        KeyCase{"KeyA", 0x1E}, KeyCase{"KeyL", 0x26}, KeyCase{"KeyZ", 0x2C}, KeyCase{"KeyM", 0x32},
        KeyCase{"Enter", 0x1C}, KeyCase{"Space", 0x39}, KeyCase{"ShiftLeft", 0x2A}, KeyCase{"ShiftRight", 0x36},
        KeyCase{"ControlLeft", 0x1D}, KeyCase{"AltLeft", 0x38}, KeyCase{"F1", 0x3B}, KeyCase{"F10", 0x44},
        KeyCase{"F11", 0x57}, KeyCase{"F12", 0x58}, KeyCase{"F13", 0x64}, KeyCase{"F24", 0x76},
        KeyCase{"Numpad7", 0x47}, KeyCase{"Numpad0", 0x52}, KeyCase{"NumpadDecimal", 0x53},
        KeyCase{"IntlBackslash", 0x56}, KeyCase{"IntlRo", 0x73}, KeyCase{"IntlYen", 0x7D},
        // Extended keys sit at 0x80 + their code, apart from their plain twins.
        KeyCase{"NumpadEnter", 0x9C}, KeyCase{"ControlRight", 0x9D}, KeyCase{"AltRight", 0xB8},
        KeyCase{"NumpadDivide", 0xB5}, KeyCase{"ArrowUp", 0xC8}, KeyCase{"ArrowLeft", 0xCB},
        KeyCase{"ArrowRight", 0xCD}, KeyCase{"ArrowDown", 0xD0}, KeyCase{"Insert", 0xD2},
        KeyCase{"Delete", 0xD3}, KeyCase{"MetaLeft", 0xDB}, KeyCase{"ContextMenu", 0xDD},
        KeyCase{"Pause", 0xC5}, KeyCase{"PrintScreen", 0xB7},
        // Older browsers' names for the same keys.
        KeyCase{"OSLeft", 0xDB}, KeyCase{"OSRight", 0xDC}, KeyCase{"VolumeMute", 0xA0},
        // Keys without a scan code, and names the browser never sends.
        KeyCase{"Fn", 0}, KeyCase{"Unidentified", 0}, KeyCase{"", 0}, KeyCase{"escape", 0},
        KeyCase{"Escape ", 0}, KeyCase{"KeyAA", 0}));

TEST(KeyCodesTable, GivesEveryLetterItsOwnCode)
{
    // The letters run in the keyboard's rows, so a slip in the table shows as a repeated code.
    bool seen[256] = {};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const char name[] = {'K', 'e', 'y', letter};
        const std::uint8_t code = platform::Set1ScanCodeOfKey(std::string_view(name, sizeof name));
        ASSERT_NE(code, 0) << letter;
        EXPECT_FALSE(seen[code]) << letter;
        seen[code] = true;
    }
}

// The page decides from this list, on its own thread, which keys to keep from the browser.
TEST(KeyCodesTable, ListsEveryKnownNameOnce)
{
    const std::string names = platform::KnownKeyCodes();
    std::vector<std::string> listed;
    for (std::size_t at = 0; at <= names.size();) {
        const std::size_t end = std::min(names.find(' ', at), names.size());
        listed.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    for (const std::string& name : listed)
        EXPECT_NE(platform::Set1ScanCodeOfKey(name), 0) << name;
    for (const char* name : {"Escape", "KeyZ", "Pause", "F6", "ArrowRight", "Lang1", "OSLeft"})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Fn"), 0);
}

} // namespace
