// The replay's state hashes: values worked out by hand from their definition (docs/replay-format.md)
// for small cases, and a change of one cell or one pixel anywhere, the last ones included, changes
// them, while a cell's padding byte does not.

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "replay/StateHash.h"

namespace {

using replay::HashGrid;
using replay::HashPicture;

constexpr std::int32_t kPitch = kGridWidth * 2;

std::unique_ptr<TZellen> EmptyGrid()
{
    auto cells = std::make_unique<TZellen>();
    cells->fill(TZelle{0, 0});
    return cells;
}

std::vector<std::uint8_t> EmptyPicture()
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(kPitch) * kGridHeight, 0);
}

TZelle& Cell(TZellen& cells, int x, int y)
{
    return cells[static_cast<std::size_t>(y) * kGridWidth + static_cast<std::size_t>(x)];
}

void SetPixel(std::vector<std::uint8_t>& picture, int x, int y, std::uint16_t word)
{
    std::memcpy(&picture[static_cast<std::size_t>(y) * kPitch + 2 * static_cast<std::size_t>(x)], &word, 2);
}

// The expected values were worked out apart from this code, by a short script that follows the
// format's text word by word (eight FNV-1a lanes over 64-bit words, folded into one more).
TEST(StateHash, EqualsTheValuesWorkedOutFromItsDefinition)
{
    auto cells = EmptyGrid();
    EXPECT_EQ(HashGrid(*cells), 0xC1915A520AC8808DULL);
    Cell(*cells, 0, 0) = TZelle{1, 0x1234};
    Cell(*cells, 3, 5) = TZelle{255, 0xFFFF};
    Cell(*cells, kGridWidth - 1, kGridHeight - 1) = TZelle{2, 7};
    EXPECT_EQ(HashGrid(*cells), 0xB62DD9642C79361CULL);

    std::vector<std::uint8_t> picture = EmptyPicture();
    EXPECT_EQ(HashPicture(picture.data(), kPitch), 0x66F8A77D5A60048DULL);
    SetPixel(picture, 0, 0, 10714);
    SetPixel(picture, 1, 1, 0x0421);
    SetPixel(picture, kGridWidth - 1, kGridHeight - 1, 0x7FFF);
    EXPECT_EQ(HashPicture(picture.data(), kPitch), 0x796BA1F15B45F3A7ULL);
}

TEST(StateHash, OneCellsOwnerOrHeightChangesTheGridHashButItsPaddingDoesNot)
{
    auto cells = EmptyGrid();
    const std::uint64_t empty = HashGrid(*cells);
    struct Change {
        int X, Y;
        TZelle Cell;
    };
    const Change changes[] = {
        {0, 0, {0, 1}},     {0, 0, {1, 0}},     {kGridWidth - 1, kGridHeight - 1, {0, 1}},
        {kGridWidth - 1, kGridHeight - 1, {1, 0}}, {kGridWidth - 1, 0, {0, 0x8000}}, {0, kGridHeight - 1, {128, 0}},
        {17, 33, {0, 0xFFFF}},
    };
    for (const Change& change : changes) {
        auto changed = EmptyGrid();
        Cell(*changed, change.X, change.Y) = change.Cell;
        EXPECT_NE(HashGrid(*changed), empty) << change.X << "," << change.Y;
    }

    // The byte between owner and height is padding: whatever it holds, the hash is the same.
    for (const std::size_t at : {std::size_t{0}, std::size_t{kGridCells - 1}}) {
        auto padded = EmptyGrid();
        std::uint8_t* raw = reinterpret_cast<std::uint8_t*>(&(*padded)[at]);
        raw[1] = 0xA5;
        EXPECT_EQ(HashGrid(*padded), empty) << "cell " << at;
    }
}

TEST(StateHash, OnePixelAnywhereChangesThePictureHashAndThePitchIsRespected)
{
    const std::vector<std::uint8_t> picture = EmptyPicture();
    const std::uint64_t empty = HashPicture(picture.data(), kPitch);
    for (const auto& [x, y] : {std::pair{0, 0}, {kGridWidth - 1, 0}, {0, kGridHeight - 1},
                               {kGridWidth - 1, kGridHeight - 1}, {321, 240}}) {
        std::vector<std::uint8_t> changed = picture;
        SetPixel(changed, x, y, 1);
        EXPECT_NE(HashPicture(changed.data(), kPitch), empty) << x << "," << y;
    }

    // Rows further apart than the picture is wide: what lies between them is no part of it.
    constexpr std::int32_t kWidePitch = kPitch + 64;
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(kWidePitch) * kGridHeight, 0xEE);
    for (int y = 0; y < kGridHeight; ++y)
        std::memset(&wide[static_cast<std::size_t>(y) * kWidePitch], 0, kPitch);
    EXPECT_EQ(HashPicture(wide.data(), kWidePitch), empty);
}

} // namespace
