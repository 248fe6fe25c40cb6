#include <string>

#include <gtest/gtest.h>

#include "runtime/Windows1252.h"

namespace {

TEST(Windows1252Test, Utf8TextBecomesOneByteACharacterOrAClearError)
{
    struct Case {
        std::string Utf8;
        bool Converts;
        std::string Expected; // the bytes, or a part of the error
    };
    const Case cases[] = {
        {"", true, ""},
        {"Das ist ein Test", true, "Das ist ein Test"},
        {"Grüße", true, "Gr\xFC\xDF" "e"},
        {"\xE2\x82\xAC \xC5\xA0 \xE2\x84\xA2 \xC5\xB8", true, "\x80 \x8A \x99 \x9F"}, // € Š ™ Ÿ
        {"\xC2\xA0\xC3\xBF", true, "\xA0\xFF"},                                        // no-break space, ÿ
        {"a\xE4\xB8\xAD", false, "character 2 (U+4E2D"},                               // 中
        {"\xC2\x81", false, "character 1 (U+0081"},  // a C1 control: 0x81 is unassigned in the set
        {"\xF0\x9F\x98\x80", false, "U+1F600"},
        {"ab\xFF", false, "character 3 is not valid UTF-8 (byte 0xFF)"},
        {"\xC3", false, "not valid UTF-8 (byte 0xC3)"},         // cut short
        {"\xC0\xAF", false, "not valid UTF-8"},                 // overlong '/'
        {"\xED\xA0\x80", false, "not valid UTF-8"},             // a surrogate
        {"\xF4\x90\x80\x80", false, "not valid UTF-8"},         // beyond U+10FFFF
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Utf8);
        std::string text = "left over";
        std::string error;
        ASSERT_EQ(windows1252::FromUtf8(test.Utf8, text, error), test.Converts) << error;
        if (test.Converts)
            EXPECT_EQ(text, test.Expected);
        else
            EXPECT_NE(error.find(test.Expected), std::string::npos) << error;
    }
}

TEST(Windows1252Test, EveryAssignedCodeComesBackFromItsCharacter)
{
    for (int code = 0; code < 256; ++code) {
        const auto character = windows1252::ToUnicode(static_cast<unsigned char>(code));
        if (!character)
            continue;
        EXPECT_EQ(windows1252::FromUnicode(*character), static_cast<unsigned char>(code)) << code;
    }
    EXPECT_FALSE(windows1252::FromUnicode(0x80).has_value());
    EXPECT_FALSE(windows1252::FromUnicode(0x100).has_value());
}

// Typed characters keep what the set has and drop the rest, each on its own: one character outside
// the set (or a broken byte) loses nothing around it.
TEST(Windows1252Test, TypedTextKeepsTheCharactersOfTheSetAndDropsTheOthers)
{
    struct Case {
        std::string_view Utf8;
        std::string_view Expected;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xC3\xA4\xE2\x82\xAC", "\xE4\x80"},          // ä and the euro sign
        {"a\xE2\x86\x92" "b", "ab"},                     // an arrow is outside the set
        {"\xF0\x9F\x98\x80x", "x"},                      // so is a four-byte character
        {"a\xFF" "b\xC3", "ab"},                         // bytes that are not UTF-8, one cut short at the end
        {"\xE2\x82", ""},                                // a character cut short
    };
    for (const Case& test : cases)
        EXPECT_EQ(windows1252::FromTypedUtf8(test.Utf8), test.Expected) << test.Utf8;
}

} // namespace
