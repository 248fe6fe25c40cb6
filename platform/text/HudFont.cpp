/*
 * Draws single-byte text from an atlas of coverage bytes onto 16-bit pixels. The constructor
 * checks the atlas layout once and raises on a mismatch, which lets Advance and Draw index it
 * without further checks. Draw measures the text, clips it to the picture, blends one pixel value
 * for each coverage level, then copies the cells through that table from left to right.
 */
#include "platform/text/HudFont.h"

#include <algorithm>
#include <array>
#include <string>

#include "runtime/Errors.h"
#include "platform/PixelFormat.h"

namespace platform {

namespace {

[[noreturn]] void RaiseBadAtlas(const std::string& what)
{
    throw Exception("not a HUD font atlas: " + what);
}

// One channel of a coverage level, at 8 bits; the division truncates toward zero.
constexpr std::uint32_t ShadeChannel(ColourRef background, ColourRef foreground, unsigned shift, int coverage)
{
    // Signed, because the text colour may be darker: from 200 to 100 at coverage 128 gives 200 +
    // (-12800 / 255) = 150.
    const int from = static_cast<int>((background >> shift) & 0xFFU);
    const int to = static_cast<int>((foreground >> shift) & 0xFFU);
    return static_cast<std::uint32_t>(from + coverage * (to - from) / 255);
}

} // namespace

HudFont::HudFont(std::span<const std::uint8_t> atlas) : atlas_(atlas)
{
    // Tested first because the checks below read bytes 0 to 7.
    if (atlas.size() < hud_atlas::kHeaderSize)
        RaiseBadAtlas("shorter than its header");
    if (!std::equal(std::begin(hud_atlas::kMagic), std::end(hud_atlas::kMagic), atlas.begin(),
                    [](char expected, std::uint8_t byte) { return static_cast<std::uint8_t>(expected) == byte; }))
        RaiseBadAtlas("wrong signature");
    if (atlas[4] != hud_atlas::kVersion || atlas[7] != 0)
        RaiseBadAtlas("format version " + std::to_string(atlas[4]) + " is not " + std::to_string(hud_atlas::kVersion));
    cellWidth_ = atlas[5];
    cellHeight_ = atlas[6];
    if (cellWidth_ == 0 || cellHeight_ == 0)
        RaiseBadAtlas("empty cells");
    if (atlas.size() != hud_atlas::SizeFor(cellWidth_, cellHeight_))
        RaiseBadAtlas(std::to_string(atlas.size()) + " bytes instead of " +
                      std::to_string(hud_atlas::SizeFor(cellWidth_, cellHeight_)));
    const auto advances = atlas.subspan(hud_atlas::kAdvancesOffset, hud_atlas::kCodeCount);
    // Draw reads as many columns of a cell row as the advance says, so a wider one would run into
    // the next row, or past the atlas in the last cell.
    if (std::any_of(advances.begin(), advances.end(), [this](std::uint8_t advance) { return advance > cellWidth_; }))
        RaiseBadAtlas("an advance wider than the cell");
    cellBytes_ = static_cast<std::size_t>(cellWidth_) * static_cast<std::size_t>(cellHeight_);
}

std::int64_t HudFont::TextWidth(std::string_view text) const
{
    std::int64_t width = 0;
    for (const char code : text)
        width += Advance(static_cast<unsigned char>(code));
    return width;
}

void HudFont::Draw(std::uint16_t* pixels, int pitch, int width, int height, int x, int y, std::string_view text,
                   ColourRef background, ColourRef foreground) const
{
    const std::int64_t textWidth = TextWidth(text);
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + textWidth, width); // exclusive
    // Rows are counted within the cell: with y = -3 drawing starts at row 3, and with y = 470 on a
    // 480-row picture it stops before row 10.
    const std::int64_t firstRow = std::max<std::int64_t>(-std::int64_t{y}, 0);
    const std::int64_t lastRow = std::min<std::int64_t>(cellHeight_, std::int64_t{height} - y); // exclusive
    if (left >= right || firstRow >= lastRow)
        return;

    // Each coverage level's pixel: the shades run from the background to the text colour.
    std::array<std::uint16_t, 256> shade{};
    for (int coverage = 0; coverage < 256; ++coverage)
        shade[static_cast<std::size_t>(coverage)] =
            ToX1R5G5B5(ShadeChannel(background, foreground, 0, coverage), ShadeChannel(background, foreground, 8, coverage),
                       ShadeChannel(background, foreground, 16, coverage));

    auto* const base = reinterpret_cast<unsigned char*>(pixels);
    std::int64_t pen = x;
    for (const char character : text) {
        const auto code = static_cast<unsigned char>(character);
        const std::int64_t cellLeft = pen;
        pen += Advance(code);
        // The cell ends left of the picture, but the pen has already moved on for the next one.
        if (pen <= left)
            continue;
        const std::int64_t from = std::max(cellLeft, left);
        const std::int64_t to = std::min(pen, right);
        const std::uint8_t* const cell = &atlas_[hud_atlas::kCellsOffset + code * cellBytes_];
        for (std::int64_t row = firstRow; row < lastRow; ++row) {
            // Skips the columns clipped on the left: at x = -5 with an advance of 8, columns 5 to
            // 7 land on pixels 0 to 2.
            const std::uint8_t* const coverage = cell + row * cellWidth_ + (from - cellLeft);
            // The pitch is in bytes, so it is applied to the byte pointer; from counts pixels and
            // is added after the cast.
            auto* const line = reinterpret_cast<std::uint16_t*>(base + (y + row) * pitch) + from;
            for (std::int64_t column = 0; column < to - from; ++column)
                line[column] = shade[coverage[column]];
        }
        if (pen >= right)
            break;
    }
}

} // namespace platform
