#include "runtime/Windows1252.h"

#include <cstdio>

namespace windows1252 {

namespace {

std::string CodePointName(char32_t character)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

// Decodes the UTF-8 sequence at text[at]; advances at past it. None for a malformed sequence, an
// overlong form, a surrogate or a value beyond U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        value = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        value = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        value = lead & 0x07U;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < static_cast<std::size_t>(length))
        return std::nullopt;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        if ((next & 0xC0U) != 0x80U)
            return std::nullopt;
        value = (value << 6U) | (next & 0x3FU);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    at += static_cast<std::size_t>(length);
    return value;
}

} // namespace

std::optional<unsigned char> FromUnicode(char32_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<unsigned char>(character);
    for (std::size_t index = 0; index < kRow8And9.size(); ++index)
        if (kRow8And9[index] != 0 && kRow8And9[index] == character)
            return static_cast<unsigned char>(0x80 + index);
    return std::nullopt;
}

bool FromUtf8(std::string_view utf8, std::string& text, std::string& error)
{
    text.clear();
    std::size_t at = 0;
    for (std::size_t number = 1; at < utf8.size(); ++number) {
        const std::size_t start = at;
        const std::optional<char32_t> character = DecodeUtf8(utf8, at);
        if (!character) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(utf8[start])));
            error = "character " + std::to_string(number) + " is not valid UTF-8 (byte " + byte + ")";
            return false;
        }
        const std::optional<unsigned char> code = FromUnicode(*character);
        if (!code) {
            error = "character " + std::to_string(number) + " (" + CodePointName(*character) + " '" +
                    std::string(utf8.substr(start, at - start)) + "') is not in the Windows-1252 set";
            return false;
        }
        text.push_back(static_cast<char>(*code));
    }
    return true;
}

std::string FromTypedUtf8(std::string_view utf8)
{
    std::string typed;
    std::string character;
    std::string error;
    for (std::size_t next = 0; next < utf8.size();) {
        std::size_t end = next + 1;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0U) == 0x80U)
            ++end;
        if (FromUtf8(utf8.substr(next, end - next), character, error))
            typed += character;
        next = end;
    }
    return typed;
}

} // namespace windows1252
