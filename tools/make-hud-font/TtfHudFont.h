#pragma once
// The HUD font as SDL2_ttf draws it: DejaVu Sans Mono at 13 points, shaded (opaque background).
// The atlas is baked from it, and the atlas's test compares against it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

struct _TTF_Font;

namespace hudfont {

// Debian's fonts-dejavu-core. 13 points give lines 16 pixels high, the height of the system font
// that the HUD positions (0, 0) and (0, 460) were laid out for.
constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int kPointSize = 13;

// One shaded rendering: a coverage level per pixel (0 background .. 255 text colour), row after
// row, and the 16-bit pixel SDL2_ttf's palette gives each level.
struct ShadedText {
    int Width = 0; // 0: the text takes no room and SDL2_ttf draws nothing
    int Height = 0;
    std::vector<std::uint8_t> Levels;
    std::vector<std::uint16_t> LevelPixels;

    std::uint8_t Level(int column, int row) const { return Levels[static_cast<std::size_t>(row * Width + column)]; }
};

class TtfHudFont {
public:
    // Raises std::runtime_error naming the file when the font cannot be opened.
    explicit TtfHudFont(const std::string& fontPath = kDefaultFontPath);
    ~TtfHudFont();
    TtfHudFont(const TtfHudFont&) = delete;
    TtfHudFont& operator=(const TtfHudFont&) = delete;

    int LineHeight() const;

    // Windows-1252 text (no NUL) as SDL2_ttf renders it; the five unassigned codes draw U+FFFD.
    ShadedText Render(std::string_view text, platform::ColourRef background = 0,
                      platform::ColourRef foreground = 0xFFFFFF) const;

private:
    _TTF_Font* font_ = nullptr;
};

} // namespace hudfont
