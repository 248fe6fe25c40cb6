#pragma once
// The HUD's text without a font library at run time: a monospaced font baked at build time into
// an atlas of coverage bytes, one cell per Windows-1252 code (tools/make-hud-font makes it,
// data/hud-font.atlas holds it, the build compiles it in). Drawing it is plain integer work on a
// 16-bit X1R5G5B5 picture, so every target shows the same pixels.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Platform.h"

namespace platform {

// The atlas, byte by byte:
//   "HUDF", the format version, the cell width, the cell height (also the line height), a zero;
//   256 advances, one a code: the columns of its cell the code takes, 0 when it draws nothing;
//   256 cells of cell width x cell height coverage bytes (0 background .. 255 text colour), row
//   after row from the top, each row from the left.
// A code's cell lies right at its pen position, so the cells of a text never overlap.
namespace hud_atlas {
constexpr char kMagic[4] = {'H', 'U', 'D', 'F'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kCodeCount = 256;
constexpr std::size_t kAdvancesOffset = kHeaderSize;
constexpr std::size_t kCellsOffset = kAdvancesOffset + kCodeCount;
constexpr std::size_t SizeFor(int cellWidth, int cellHeight)
{
    return kCellsOffset + kCodeCount * static_cast<std::size_t>(cellWidth) * static_cast<std::size_t>(cellHeight);
}
} // namespace hud_atlas

class HudFont {
public:
    // The atlas the build compiled in.
    static std::span<const std::uint8_t> BakedAtlas();

    // Keeps a view of the atlas, which must outlive the font. Raises Exception when the bytes are
    // not an atlas of the layout above.
    explicit HudFont(std::span<const std::uint8_t> atlas = BakedAtlas());

    int CellWidth() const { return cellWidth_; }
    int LineHeight() const { return cellHeight_; }
    int Advance(unsigned char code) const { return atlas_[hud_atlas::kAdvancesOffset + code]; }
    // The columns a text takes: the sum of its codes' advances.
    std::int64_t TextWidth(std::string_view text) const;

    // Draws Windows-1252 text with its top-left corner at x, y onto the width x height picture
    // whose rows lie pitch bytes apart, clipped to it. Every pixel of the text's cells is painted
    // (opaque background): each 8-bit channel becomes background + coverage x (text colour -
    // background) / 255, then the picture's 5 bits. A text that takes no columns draws nothing.
    void Draw(std::uint16_t* pixels, int pitch, int width, int height, int x, int y, std::string_view text,
              ColourRef background, ColourRef foreground) const;

private:
    std::span<const std::uint8_t> atlas_;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    std::size_t cellBytes_ = 0;
};

} // namespace platform
