#include "shell/platform/text/TextRenderer.h"

#include <algorithm>
#include <array>

#include <SDL2/SDL_ttf.h>

namespace platform {

namespace {

// DejaVu Sans Mono at 13 points gives lines 16 pixels high, the height of the system font that the
// HUD positions (0, 0) and (0, 460) were laid out for.
constexpr int kPointSize = 13;

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned slots become U+FFFD.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, kReplacementCharacter, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kReplacementCharacter, 0x017D, kReplacementCharacter,
    kReplacementCharacter, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kReplacementCharacter, 0x017E, 0x0178,
};

char32_t Windows1252ToCodePoint(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kWindows1252High[byte - 0x80];
    return byte;
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        // Every code point of Windows-1252 lies in the basic multilingual plane.
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string Windows1252ToUtf8(std::string_view text)
{
    std::string utf8;
    utf8.reserve(text.size() * 3);
    for (const char byte : text)
        AppendUtf8(utf8, Windows1252ToCodePoint(static_cast<unsigned char>(byte)));
    return utf8;
}

SDL_Color ToSdlColour(ColourRef colour)
{
    return SDL_Color{static_cast<Uint8>(colour & 0xFFU), static_cast<Uint8>((colour >> 8U) & 0xFFU),
                     static_cast<Uint8>((colour >> 16U) & 0xFFU), 0xFF};
}

std::uint16_t ToX1R5G5B5(const SDL_Color& colour)
{
    return static_cast<std::uint16_t>(((colour.r >> 3U) << 10U) | ((colour.g >> 3U) << 5U) | (colour.b >> 3U));
}

class TtfTextRenderer final : public TextRenderer {
public:
    explicit TtfTextRenderer(TTF_Font* font) : font_(font) {}
    ~TtfTextRenderer() override
    {
        TTF_CloseFont(font_);
        TTF_Quit();
    }
    TtfTextRenderer(const TtfTextRenderer&) = delete;
    TtfTextRenderer& operator=(const TtfTextRenderer&) = delete;

    void Draw(std::uint16_t* pixels, int pitch, int width, int height, int x, int y, std::string_view text,
              ColourRef background, ColourRef foreground) override
    {
        if (text.empty())
            return;
        const std::string utf8 = Windows1252ToUtf8(text);
        SDL_Surface* rendered =
            TTF_RenderUTF8_Shaded(font_, utf8.c_str(), ToSdlColour(foreground), ToSdlColour(background));
        if (rendered == nullptr)
            return; // nothing that can be drawn (a zero-width text)
        CopyShaded(*rendered, pixels, pitch, width, height, x, y);
        SDL_FreeSurface(rendered);
    }

private:
    // The shaded rendering is 8 bits per pixel whose palette runs from the background to the text
    // colour; each palette entry is converted once, then every pixel is a table look-up.
    static void CopyShaded(const SDL_Surface& rendered, std::uint16_t* pixels, int pitch, int width, int height,
                           int x, int y)
    {
        const SDL_Palette* palette = rendered.format->palette;
        if (rendered.format->BytesPerPixel != 1 || palette == nullptr)
            return;
        std::array<std::uint16_t, 256> toPixel{};
        for (int index = 0; index < palette->ncolors && index < 256; ++index)
            toPixel[static_cast<std::size_t>(index)] = ToX1R5G5B5(palette->colors[index]);

        const int firstColumn = std::max(0, -x);
        const int lastColumn = std::min(rendered.w, width - x); // exclusive
        const int firstRow = std::max(0, -y);
        const int lastRow = std::min(rendered.h, height - y); // exclusive
        auto* const base = reinterpret_cast<unsigned char*>(pixels);
        const auto* const source = static_cast<const unsigned char*>(rendered.pixels);
        for (int row = firstRow; row < lastRow; ++row) {
            const unsigned char* from = source + static_cast<std::ptrdiff_t>(row) * rendered.pitch;
            auto* to = reinterpret_cast<std::uint16_t*>(base + static_cast<std::ptrdiff_t>(y + row) * pitch);
            for (int column = firstColumn; column < lastColumn; ++column)
                to[x + column] = toPixel[from[column]];
        }
    }

    TTF_Font* font_;
};

} // namespace

std::unique_ptr<TextRenderer> TextRenderer::Open(std::string& error, const char* fontPath)
{
    if (TTF_Init() != 0) {
        error = std::string("the font library could not be started: ") + TTF_GetError();
        return nullptr;
    }
    TTF_Font* font = TTF_OpenFont(fontPath, kPointSize);
    if (font == nullptr) {
        error = std::string("cannot open the HUD font ") + fontPath + " (" + TTF_GetError() +
                "); it comes with the Debian package fonts-dejavu-core";
        TTF_Quit();
        return nullptr;
    }
    return std::make_unique<TtfTextRenderer>(font);
}

} // namespace platform
