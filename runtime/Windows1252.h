#pragma once
// Windows-1252, the character set of the program's texts and of both fonts' codes. It is Latin-1
// but for 0x80..0x9F, where it has typographic characters and leaves five codes unassigned.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace windows1252 {

// The Unicode characters of 0x80..0x9F; 0 marks an unassigned code.
constexpr std::array<char32_t, 32> kRow8And9 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80..0x87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 0x88..0x8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90..0x97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 0x98..0x9F
};

// The Unicode character of a code; none for the five unassigned ones.
constexpr std::optional<char32_t> ToUnicode(unsigned char code)
{
    if (code < 0x80 || code > 0x9F)
        return code;
    const char32_t character = kRow8And9[code - 0x80U];
    return character == 0 ? std::nullopt : std::optional<char32_t>(character);
}

// The code of a Unicode character; none for a character outside the set.
std::optional<unsigned char> FromUnicode(char32_t character);

// UTF-8 text as Windows-1252, one byte a character. False, with error saying which character (or
// which byte, for text that is not UTF-8) and where, when it cannot be converted whole.
bool FromUtf8(std::string_view utf8, std::string& text, std::string& error);

// Typed UTF-8 text as Windows-1252: the characters outside the set (and bytes that are not UTF-8)
// are dropped, the others kept in order.
std::string FromTypedUtf8(std::string_view utf8);

} // namespace windows1252
