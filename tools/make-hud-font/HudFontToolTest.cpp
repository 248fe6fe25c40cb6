// The atlas compiled into the programs draws exactly what SDL2_ttf drew for the HUD before it:
// every HUD line, every code alone, all of them in one line and every pair of codes, in two
// colour pairs. And the tool, run as a developer runs it, makes the committed atlas.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/text/HudFont.h"
#include "tests/TestSupport.h"
#include "tools/make-hud-font/TtfHudFont.h"

extern char** environ;

namespace {

using platform::ColourRef;
using platform::HudFont;
using platform::MakeColourRef;

constexpr std::uint16_t kUntouched = 0xABCD; // bit 15 set: no drawn pixel can look like it

struct ColourPair {
    ColourRef Background, Foreground;
};
// The HUD's yellow on black, and a pair whose channels run both up and down.
constexpr ColourPair kColourPairs[] = {{0x000000, 0x00FFFF},
                                       {MakeColourRef(250, 3, 128), MakeColourRef(10, 200, 37)}};

struct Picture {
    Picture(int width, int height) : Width(width), Height(height), Pixels(static_cast<std::size_t>(width * height), kUntouched) {}
    int Width, Height;
    std::vector<std::uint16_t> Pixels;
};

// How the HUD was drawn before the atlas: SDL2_ttf's shaded text, each level through the
// rendering's own palette, clipped to the picture.
void DrawAsSdlTtfDid(const hudfont::ShadedText& shaded, Picture& picture, int x, int y)
{
    for (int row = std::max(0, -y); row < std::min(shaded.Height, picture.Height - y); ++row)
        for (int column = std::max(0, -x); column < std::min(shaded.Width, picture.Width - x); ++column)
            picture.Pixels[static_cast<std::size_t>((y + row) * picture.Width + x + column)] =
                shaded.LevelPixels[shaded.Level(column, row)];
}

class HudFontToolTest : public testing::Test {
protected:
    // Draws the text both ways at x, y and compares every pixel word.
    void ExpectSameAsSdlTtf(std::string_view text, int width, int height, int x, int y, const ColourPair& colours)
    {
        Picture expected(width, height), drawn(width, height);
        DrawAsSdlTtfDid(ttf_.Render(text, colours.Background, colours.Foreground), expected, x, y);
        font_.Draw(drawn.Pixels.data(), width * 2, width, height, x, y, text, colours.Background, colours.Foreground);
        ASSERT_EQ(drawn.Pixels, expected.Pixels) << "text '" << text << "' (" << text.size() << " bytes) at " << x << ","
                                                 << y << " on " << std::hex << colours.Background;
    }

    const hudfont::TtfHudFont ttf_;
    const HudFont font_; // the atlas compiled in
};

TEST_F(HudFontToolTest, EveryHudLineIsWhatSdlTtfDrew)
{
    const std::string_view lines[] = {
        "0 FPS; <Messung...> nSPF       ",
        "60 FPS; 16.7 nSPF       ",
        "1234 FPS; 0.8 nSPF       ",
        "59 FPS; 123456.9 nSPF from the scene      ",
        "Zeit: 0",
        "Zeit: 1",
        "Zeit: 65535",
        "Zeit: 4711",
    };
    for (const ColourPair& colours : kColourPairs) {
        for (const std::string_view line : lines) {
            ExpectSameAsSdlTtf(line, 640, 480, 0, 0, colours);
            ExpectSameAsSdlTtf(line, 640, 480, 0, 460, colours);
        }
        ExpectSameAsSdlTtf(std::string(100, 'W'), 640, 480, 0, 470, colours); // clipped right and below
    }
}

TEST_F(HudFontToolTest, EveryCodeAloneAndAllInOneLineAreWhatSdlTtfDrew)
{
    std::string everyCode;
    for (int code = 1; code < 256; ++code)
        everyCode.push_back(static_cast<char>(code));
    for (const ColourPair& colours : kColourPairs) {
        for (const char code : everyCode)
            ExpectSameAsSdlTtf(std::string(1, code), 8, 16, 0, 0, colours);
        ExpectSameAsSdlTtf(everyCode, 255 * 8, 16, 0, 0, colours);
    }
}

// Cells side by side make up a text only if SDL2_ttf neither kerns, nor overlaps, nor shapes a
// code by its neighbour: every ordered pair of codes shows that.
TEST_F(HudFontToolTest, EveryPairOfCodesIsWhatSdlTtfDrew)
{
    for (int first = 1; first < 256 && !HasFatalFailure(); ++first)
        for (int second = 1; second < 256 && !HasFatalFailure(); ++second)
            ExpectSameAsSdlTtf(std::string{static_cast<char>(first), static_cast<char>(second)}, 16, 16, 0, 0,
                               kColourPairs[0]);
}

// ---------------------------------------------------------------- the tool itself

// Runs make-hud-font with the arguments, its output thrown away; returns its exit code.
int RunTool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), DXTEST_MAKE_HUD_FONT);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class MakeHudFontTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::temp_directory_path() /
                     ("make-hud-font-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    std::filesystem::path directory_;
};

TEST_F(MakeHudFontTest, MakesTheCommittedAtlas)
{
    const std::filesystem::path out = directory_ / "hud-font.atlas";
    ASSERT_EQ(RunTool({"--out", out.string()}), 0);
    const std::string made = ReadWholeFile(out);
    EXPECT_EQ(made, ReadWholeFile(DXTEST_HUD_FONT_ATLAS)) << "remake data/hud-font.atlas with make-hud-font";
    const auto baked = HudFont::BakedAtlas();
    EXPECT_TRUE(std::equal(made.begin(), made.end(), baked.begin(), baked.end(),
                           [](char madeByte, std::uint8_t bakedByte) { return static_cast<std::uint8_t>(madeByte) == bakedByte; }))
        << "the build compiled in another atlas";
}

TEST_F(MakeHudFontTest, RefusesBadCommandLinesAndMissingFonts)
{
    const std::string out = (directory_ / "hud-font.atlas").string();
    struct Case {
        std::vector<std::string> Arguments;
        int ExitCode;
    };
    const Case cases[] = {
        {{}, 2},
        {{"--out"}, 2},
        {{"--out", out, "--out", out}, 2},
        {{"--out", out, "--size", "14"}, 2},
        {{"--font", (directory_ / "missing.ttf").string(), "--out", out}, 1},
        {{"--out", (directory_ / "missing" / "hud-font.atlas").string()}, 1},
    };
    for (const Case& sample : cases) {
        EXPECT_EQ(RunTool(sample.Arguments), sample.ExitCode) << testing::PrintToString(sample.Arguments);
        EXPECT_FALSE(std::filesystem::exists(out)) << testing::PrintToString(sample.Arguments);
    }
}

} // namespace
