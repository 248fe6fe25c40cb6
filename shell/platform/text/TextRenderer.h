#pragma once
// Text onto a 16-bit X1R5G5B5 picture with a real TrueType font (SDL2_ttf), opaque background
// cells; both backends' device contexts draw through it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/platform/Platform.h"

namespace platform {

class TextRenderer {
public:
    // The HUD font: DejaVu Sans Mono from Debian's fonts-dejavu-core, about 16 pixels high.
    static constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

    // Null, with a message in error that names the missing file, when the font cannot be opened.
    static std::unique_ptr<TextRenderer> Open(std::string& error, const char* fontPath = kFontPath);

    virtual ~TextRenderer() = default;

    // Draws single-byte (Windows-1252) text with its top-left corner at x, y, clipped to the
    // width x height picture whose rows lie pitch bytes apart.
    virtual void Draw(std::uint16_t* pixels, int pitch, int width, int height, int x, int y,
                      std::string_view text, ColourRef background, ColourRef foreground) = 0;
};

} // namespace platform
