#include "shell/platform/text/TextRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::ColourRef;
using platform::MakeColourRef;
using platform::TextRenderer;

constexpr std::uint16_t kUntouched = 0xABCD; // bit 15 set: no drawn pixel can look like it
constexpr ColourRef kBlack = 0;
constexpr ColourRef kYellow = 0x0000FFFF;
constexpr std::uint16_t kYellowPixel = (31 << 10) | (31 << 5);

// A picture whose rows may be longer than its width.
struct Picture {
    Picture(int width, int height, int pitchInPixels)
        : Width(width), Height(height), PitchInPixels(pitchInPixels),
          Pixels(static_cast<std::size_t>(pitchInPixels) * height, kUntouched)
    {
    }
    std::uint16_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * PitchInPixels + x)]; }
    void Draw(TextRenderer& renderer, int x, int y, std::string_view text, ColourRef background = kBlack,
              ColourRef foreground = kYellow)
    {
        renderer.Draw(Pixels.data(), PitchInPixels * 2, Width, Height, x, y, text, background, foreground);
    }
    int Count(std::uint16_t value) const
    {
        int count = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                count += At(x, y) == value ? 1 : 0;
        return count;
    }

    int Width, Height, PitchInPixels;
    std::vector<std::uint16_t> Pixels;
};

class TextRendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        renderer_ = TextRenderer::Open(error);
        ASSERT_NE(renderer_, nullptr) << error;
    }
    std::unique_ptr<TextRenderer> renderer_;
};

TEST(TextRendererOpen, MissingFontIsNamedInTheError)
{
    std::string error;
    EXPECT_EQ(TextRenderer::Open(error, "/nonexistent/NoSuchFont.ttf"), nullptr);
    EXPECT_NE(error.find("/nonexistent/NoSuchFont.ttf"), std::string::npos) << error;
}

TEST_F(TextRendererTest, DrawsYellowOnBlackCellsAboutSixteenPixelsHigh)
{
    Picture picture(640, 480, 640);
    picture.Draw(*renderer_, 0, 460, "Zeit: 123");

    int lowest = -1;
    int rightmost = -1;
    for (int y = 0; y < picture.Height; ++y) {
        for (int x = 0; x < picture.Width; ++x) {
            const std::uint16_t pixel = picture.At(x, y);
            if (pixel == kUntouched)
                continue;
            lowest = std::max(lowest, y);
            rightmost = std::max(rightmost, x);
            const int red = (pixel >> 10) & 31, green = (pixel >> 5) & 31, blue = pixel & 31;
            EXPECT_EQ(pixel & 0x8000, 0);
            EXPECT_EQ(blue, 0); // every shade lies between black and yellow
            EXPECT_LE(std::abs(red - green), 1);
        }
    }
    EXPECT_EQ(picture.At(0, 460), 0) << "the cell's top-left corner is background";
    EXPECT_EQ(picture.At(0, 459), kUntouched);
    EXPECT_GE(lowest, 460 + 13);
    EXPECT_LE(lowest, 460 + 17);
    EXPECT_GT(rightmost, 9 * 6) << "nine characters";
    EXPECT_GT(picture.Count(kYellowPixel), 20);
}

TEST_F(TextRendererTest, BackgroundFillsTheCell)
{
    Picture picture(64, 32, 64);
    picture.Draw(*renderer_, 2, 3, "  ", MakeColourRef(255, 0, 0), kYellow);
    const std::uint16_t red = 31 << 10;
    EXPECT_EQ(picture.At(2, 3), red);
    EXPECT_EQ(picture.At(9, 10), red);
    EXPECT_EQ(picture.At(1, 3), kUntouched);
    EXPECT_EQ(picture.At(2, 2), kUntouched);
    EXPECT_EQ(picture.Count(red) + picture.Count(kUntouched), 64 * 32);
}

TEST_F(TextRendererTest, EmptyTextDrawsNothing)
{
    Picture picture(64, 32, 64);
    picture.Draw(*renderer_, 0, 0, "");
    EXPECT_EQ(picture.Count(kUntouched), 64 * 32);
}

// The text hangs over every edge of a small picture whose rows are padded: nothing may land
// outside the picture or in the padding (the sanitizer builds catch writes beyond the block).
TEST_F(TextRendererTest, ClipsToThePictureAndKeepsThePadding)
{
    struct Case {
        int X, Y;
    };
    for (const Case& position : {Case{-5, -7}, Case{15, 4}, Case{-100, 0}, Case{0, -100}, Case{20, 10}}) {
        Picture picture(20, 10, 24);
        picture.Draw(*renderer_, position.X, position.Y, "WWWWWWWW");
        for (int y = 0; y < picture.Height; ++y) {
            for (int x = picture.Width; x < picture.PitchInPixels; ++x) {
                ASSERT_EQ(picture.At(x, y), kUntouched) << position.X << "," << position.Y;
            }
        }
        for (int y = 0; y < picture.Height; ++y) {
            for (int x = 0; x < picture.Width; ++x) {
                const bool covered = x >= position.X && y >= position.Y;
                if (!covered) {
                    ASSERT_EQ(picture.At(x, y), kUntouched) << x << "," << y;
                }
            }
        }
    }
}

// Bytes above 0x7F are Windows-1252 characters, not broken UTF-8 (which would all come out as the
// same replacement glyph): each draws its own glyph, and the unassigned 0x81 draws the replacement.
TEST_F(TextRendererTest, DrawsWindows1252Characters)
{
    std::set<std::vector<std::uint16_t>> glyphs;
    for (const std::string_view text : {"\x80", "\xE4", "\xFC", "\x9F", "\x81", "?"}) {
        Picture picture(32, 32, 32);
        picture.Draw(*renderer_, 0, 0, text);
        const int inked = 32 * 32 - picture.Count(kUntouched) - picture.Count(0);
        EXPECT_GT(inked, 10) << static_cast<int>(static_cast<unsigned char>(text[0]));
        glyphs.insert(picture.Pixels);
    }
    EXPECT_EQ(glyphs.size(), 6U);
}

} // namespace
