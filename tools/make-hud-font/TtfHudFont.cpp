/*
 * Turns Windows-1252 text into coverage bytes by letting SDL2_ttf draw it on an 8-bit surface and
 * copying out the palette indices. The constructor starts SDL2_ttf and opens the font; Render
 * widens the text to UCS-2, measures it and then draws it; the destructor undoes the constructor's
 * two steps in reverse.
 */
#include "tools/make-hud-font/TtfHudFont.h"

#include <stdexcept>

#include <SDL2/SDL_ttf.h>

#include "platform/PixelFormat.h"
#include "runtime/Windows1252.h"

namespace hudfont {

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// A ColourRef keeps red in its lowest byte, so 0x0000FF becomes r = 255, g = 0, b = 0. Bits above
// the 24th are dropped.
SDL_Color ToSdlColour(platform::ColourRef colour)
{
    return SDL_Color{static_cast<Uint8>(colour & 0xFFU), static_cast<Uint8>((colour >> 8U) & 0xFFU),
                     static_cast<Uint8>((colour >> 16U) & 0xFFU), 0xFF};
}

// Every Windows-1252 character lies in the basic multilingual plane, so UCS-2 holds the text.
std::vector<Uint16> ToUcs2(std::string_view text)
{
    std::vector<Uint16> ucs2;
    ucs2.reserve(text.size() + 1);
    for (const char byte : text) {
        // SDL2_ttf reads up to the first zero unit, so a NUL in the middle would silently cut the
        // text short.
        if (byte == '\0')
            throw std::invalid_argument("SDL2_ttf cannot draw a NUL inside a text");
        ucs2.push_back(static_cast<Uint16>(
            windows1252::ToUnicode(static_cast<unsigned char>(byte)).value_or(kReplacementCharacter)));
    }
    ucs2.push_back(0);
    return ucs2;
}

} // namespace

TtfHudFont::TtfHudFont(const std::string& fontPath)
{
    if (TTF_Init() != 0)
        throw std::runtime_error(std::string("SDL2_ttf could not be started: ") + TTF_GetError());
    font_ = TTF_OpenFont(fontPath.c_str(), kPointSize);
    if (font_ == nullptr) {
        // Copied before TTF_Quit, which could disturb the library's error text. The destructor
        // does not run when a constructor throws, so TTF_Quit has to be called here to balance
        // TTF_Init.
        const std::string error = TTF_GetError();
        TTF_Quit();
        const bool standardFont = fontPath == kDefaultFontPath;
        throw std::runtime_error("cannot open the font " + fontPath + " (" + error + ")" +
                                 (standardFont ? "; it comes with the Debian package fonts-dejavu-core" : ""));
    }
}

TtfHudFont::~TtfHudFont()
{
    // The font must be closed while the library is still running.
    TTF_CloseFont(font_);
    TTF_Quit();
}

int TtfHudFont::LineHeight() const
{
    return TTF_FontHeight(font_);
}

ShadedText TtfHudFont::Render(std::string_view text, platform::ColourRef background,
                              platform::ColourRef foreground) const
{
    ShadedText shaded;
    if (text.empty())
        return shaded;
    const std::vector<Uint16> ucs2 = ToUcs2(text);
    int width = 0;
    if (TTF_SizeUNICODE(font_, ucs2.data(), &width, nullptr) != 0)
        throw std::runtime_error(std::string("SDL2_ttf cannot measure a text: ") + TTF_GetError());
    // SDL2_ttf treats drawing a text of zero width as an error, so such a text leaves here with
    // Width and Height 0 and both vectors empty.
    if (width == 0)
        return shaded;
    SDL_Surface* const surface =
        TTF_RenderUNICODE_Shaded(font_, ucs2.data(), ToSdlColour(foreground), ToSdlColour(background));
    if (surface == nullptr)
        throw std::runtime_error(std::string("SDL2_ttf cannot draw a text: ") + TTF_GetError());
    const SDL_Palette* const palette = surface->format->palette;
    if (surface->format->BytesPerPixel != 1 || palette == nullptr || palette->ncolors != 256) {
        SDL_FreeSurface(surface);
        throw std::runtime_error("SDL2_ttf's shaded text is not 8-bit with 256 shades");
    }
    shaded.Width = surface->w;
    shaded.Height = surface->h;
    for (int row = 0; row < surface->h; ++row) {
        // Rows start pitch bytes apart, which can be more than the width. Copying only w bytes of
        // each packs Levels tightly, as Level() expects with row * Width + column.
        const auto* const line = static_cast<const std::uint8_t*>(surface->pixels) + row * surface->pitch;
        shaded.Levels.insert(shaded.Levels.end(), line, line + surface->w);
    }
    for (int level = 0; level < palette->ncolors; ++level) {
        const SDL_Color& colour = palette->colors[level];
        shaded.LevelPixels.push_back(platform::ToX1R5G5B5(colour.r, colour.g, colour.b));
    }
    SDL_FreeSurface(surface);
    return shaded;
}

} // namespace hudfont
