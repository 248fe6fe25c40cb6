// The HUD's text drawn from the baked atlas: exact pixel words, clipping, and the atlas's checks.
// That the atlas reproduces SDL2_ttf's rendering is tested beside its generator
// (tools/make-hud-font).

#include "platform/text/HudFont.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/Errors.h"

namespace {

using platform::ColourRef;
using platform::HudFont;
using platform::MakeColourRef;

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
    void Draw(const HudFont& font, int x, int y, std::string_view text, ColourRef background = kBlack,
              ColourRef foreground = kYellow)
    {
        font.Draw(Pixels.data(), PitchInPixels * 2, Width, Height, x, y, text, background, foreground);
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

// An atlas made up for a test: every code's advance and coverage given by functions.
std::vector<std::uint8_t> MakeAtlas(int cellWidth, int cellHeight, const std::function<int(int code)>& advance,
                                    const std::function<int(int code, int column, int row)>& coverage)
{
    std::vector<std::uint8_t> atlas = {'H', 'U', 'D', 'F', 1, static_cast<std::uint8_t>(cellWidth),
                                       static_cast<std::uint8_t>(cellHeight), 0};
    for (int code = 0; code < 256; ++code)
        atlas.push_back(static_cast<std::uint8_t>(advance(code)));
    for (int code = 0; code < 256; ++code)
        for (int row = 0; row < cellHeight; ++row)
            for (int column = 0; column < cellWidth; ++column)
                atlas.push_back(static_cast<std::uint8_t>(coverage(code, column, row)));
    return atlas;
}

std::uint64_t Fnv1a(const std::vector<std::uint16_t>& pixels)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint16_t pixel : pixels) {
        for (const unsigned byte : {pixel & 0xFFU, static_cast<unsigned>(pixel >> 8U)}) {
            hash ^= byte;
            hash *= 1099511628211ULL;
        }
    }
    return hash;
}

TEST(HudFontTest, TheBakedAtlasIsMonospacedSixteenPixelLines)
{
    const HudFont font;
    EXPECT_EQ(font.CellWidth(), 8);
    EXPECT_EQ(font.LineHeight(), 16);
    for (int code = 0; code < 256; ++code) {
        // NUL and the soft hyphen take no room; every other code one cell.
        const int expected = code == 0x00 || code == 0xAD ? 0 : 8;
        EXPECT_EQ(font.Advance(static_cast<unsigned char>(code)), expected) << code;
    }
}

// Each channel at 8 bits: background + coverage x (text - background) / 255, truncated toward
// zero, then its top five bits. Coverage 3 tells truncation from rounding down: red gives 248
// (31) rather than 247 (30).
TEST(HudFontTest, ShadesRunFromTheBackgroundToTheTextColour)
{
    constexpr int kLevels[] = {0, 1, 3, 128, 255};
    const std::vector<std::uint8_t> atlas = MakeAtlas(
        5, 1, [](int code) { return code == 'a' ? 5 : 0; },
        [&](int code, int column, int) { return code == 'a' ? kLevels[column] : 0; });
    const HudFont font(atlas);
    struct Case {
        ColourRef Background, Foreground;
        std::uint16_t Expected[5];
    };
    const Case cases[] = {
        {kBlack, kYellow, {0x0000, 0x0000, 0x0000, (16 << 10) | (16 << 5), kYellowPixel}},
        {MakeColourRef(250, 3, 128),
         MakeColourRef(10, 200, 37),
         {(31 << 10) | 16, (31 << 10) | 16, (31 << 10) | 15, (16 << 10) | (12 << 5) | 10, (1 << 10) | (25 << 5) | 4}},
    };
    for (const Case& sample : cases) {
        Picture picture(5, 1, 5);
        picture.Draw(font, 0, 0, "a", sample.Background, sample.Foreground);
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(picture.At(column, 0), sample.Expected[column]) << "coverage " << kLevels[column];
    }
}

TEST(HudFontTest, CellsLieSideBySideAndCodesWithoutAdvanceTakeNoRoom)
{
    // 'a' is solid, 'b' empty, 'z' solid but without advance; cells are 3 wide, 'a' and 'b' take 2.
    const std::vector<std::uint8_t> atlas = MakeAtlas(
        3, 2, [](int code) { return code == 'a' || code == 'b' ? 2 : 0; },
        [](int code, int, int) { return code == 'a' || code == 'z' ? 255 : 0; });
    const HudFont font(atlas);
    Picture picture(8, 3, 8);
    picture.Draw(font, 1, 1, "azbza");
    const std::uint16_t o = kUntouched, Y = kYellowPixel;
    const std::vector<std::uint16_t> expected = {
        o, o, o, o, o, o, o, o, //
        o, Y, Y, 0, 0, Y, Y, o, //
        o, Y, Y, 0, 0, Y, Y, o,
    };
    EXPECT_EQ(picture.Pixels, expected);
    EXPECT_EQ(font.TextWidth("azbza"), 6);
}

// The two HUD lines as the program draws them, pinned word for word (the generator's test shows
// that these are SDL2_ttf's pixels).
TEST(HudFontTest, TheHudLinesArePinned)
{
    const HudFont font;
    Picture picture(640, 480, 640);
    picture.Draw(font, 0, 0, "60 FPS; 16.7 nSPF       ");
    picture.Draw(font, 0, 460, "Zeit: 65535");

    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inText = (y < 16 && x < 24 * 8) || (y >= 460 && y < 476 && x < 11 * 8);
            ASSERT_EQ(picture.At(x, y) != kUntouched, inText) << x << "," << y;
        }
    }
    EXPECT_EQ(picture.At(0, 0), 0);
    EXPECT_EQ(picture.Count(kYellowPixel), 116);
    EXPECT_EQ(Fnv1a(picture.Pixels), 16221989251856568244ULL);
}

TEST(HudFontTest, BackgroundFillsTheCells)
{
    const HudFont font;
    Picture picture(64, 32, 64);
    picture.Draw(font, 2, 3, "  ", MakeColourRef(255, 0, 0), kYellow);
    const std::uint16_t red = 31 << 10;
    EXPECT_EQ(picture.Count(red), 16 * 16);
    EXPECT_EQ(picture.At(2, 3), red);
    EXPECT_EQ(picture.At(17, 18), red);
    EXPECT_EQ(picture.Count(red) + picture.Count(kUntouched), 64 * 32);
}

TEST(HudFontTest, TextThatTakesNoRoomDrawsNothing)
{
    const HudFont font;
    for (const std::string_view text : {std::string_view(""), std::string_view("\xAD"), std::string_view("\0", 1)}) {
        Picture picture(64, 32, 64);
        picture.Draw(font, 0, 0, text);
        EXPECT_EQ(picture.Count(kUntouched), 64 * 32) << text.size();
    }
}

// A NUL is a code like any other (it draws nothing), not the end of the text.
TEST(HudFontTest, NulDoesNotEndTheText)
{
    const HudFont font;
    Picture withNul(64, 16, 64), without(64, 16, 64);
    withNul.Draw(font, 0, 0, std::string_view("A\0B", 3));
    without.Draw(font, 0, 0, "AB");
    EXPECT_EQ(withNul.Pixels, without.Pixels);
}

// The text hangs over every edge of a small picture whose rows are padded: what lands inside is
// exactly the part of the unclipped text that belongs there, and nothing lands outside or in the
// padding (the sanitizer builds also catch writes beyond the block).
TEST(HudFontTest, ClipsToThePictureAndKeepsThePadding)
{
    const HudFont font;
    constexpr std::string_view kText = "W\xE4lder";
    Picture whole(6 * 8, 16, 6 * 8);
    whole.Draw(font, 0, 0, kText);

    struct Case {
        int X, Y;
    };
    const Case cases[] = {{-5, -7}, {15, 4},  {-40, 0},      {0, -15},      {19, 9},       {20, 10},
                          {-48, 0}, {0, -16}, {INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MAX}, {INT_MIN, INT_MIN}};
    for (const Case& position : cases) {
        Picture picture(20, 10, 24);
        picture.Draw(font, position.X, position.Y, kText);
        for (int y = 0; y < picture.Height; ++y) {
            for (int x = 0; x < picture.PitchInPixels; ++x) {
                const long long textX = static_cast<long long>(x) - position.X;
                const long long textY = static_cast<long long>(y) - position.Y;
                const bool inText = x < picture.Width && textX >= 0 && textX < whole.Width && textY >= 0 &&
                                    textY < whole.Height;
                const std::uint16_t expected =
                    inText ? whole.At(static_cast<int>(textX), static_cast<int>(textY)) : kUntouched;
                ASSERT_EQ(picture.At(x, y), expected) << "text at " << position.X << "," << position.Y
                                                      << ", pixel " << x << "," << y;
            }
        }
    }
}

// Bytes above 0x7F are Windows-1252 characters, each with its own glyph; the five unassigned codes
// all show the replacement glyph.
TEST(HudFontTest, DrawsWindows1252Characters)
{
    const HudFont font;
    auto drawn = [&](std::string_view text) {
        Picture picture(8, 16, 8);
        picture.Draw(font, 0, 0, text);
        return picture.Pixels;
    };
    std::set<std::vector<std::uint16_t>> glyphs;
    for (const std::string_view text : {"\x80", "\xE4", "\xFC", "\x9F", "\x81", "?", "\x8A", "\x9A"}) {
        const std::vector<std::uint16_t> pixels = drawn(text);
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](std::uint16_t pixel) { return pixel != 0; }), 10)
            << static_cast<int>(static_cast<unsigned char>(text[0]));
        glyphs.insert(pixels);
    }
    EXPECT_EQ(glyphs.size(), 8U);
    for (const std::string_view unassigned : {"\x8D", "\x8F", "\x90", "\x9D"})
        EXPECT_EQ(drawn(unassigned), drawn("\x81"));
}

TEST(HudFontTest, BytesThatAreNoAtlasAreRefused)
{
    const std::vector<std::uint8_t> good = MakeAtlas(
        2, 3, [](int) { return 2; }, [](int, int, int) { return 7; });
    ASSERT_NO_THROW(HudFont{good});
    struct Case {
        const char* What;
        std::function<void(std::vector<std::uint8_t>&)> Spoil;
    };
    const Case cases[] = {
        {"empty", [](auto& bytes) { bytes.clear(); }},
        {"header cut short", [](auto& bytes) { bytes.resize(7); }},
        {"another signature", [](auto& bytes) { bytes[0] = 'X'; }},
        {"another version", [](auto& bytes) { bytes[4] = 2; }},
        {"reserved byte set", [](auto& bytes) { bytes[7] = 1; }},
        {"cells without columns", [](auto& bytes) { bytes[5] = 0; }},
        {"cells without rows", [](auto& bytes) { bytes[6] = 0; }},
        {"taller cells than the bytes hold", [](auto& bytes) { bytes[6] = 4; }},
        {"a byte missing", [](auto& bytes) { bytes.pop_back(); }},
        {"a byte too many", [](auto& bytes) { bytes.push_back(0); }},
        {"an advance wider than the cell", [](auto& bytes) { bytes[8 + 'x'] = 3; }},
    };
    for (const Case& sample : cases) {
        std::vector<std::uint8_t> bytes = good;
        sample.Spoil(bytes);
        EXPECT_THROW(HudFont{bytes}, Exception) << sample.What;
    }
}

} // namespace
